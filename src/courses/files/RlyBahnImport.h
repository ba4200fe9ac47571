#pragma once
// "Bahnen importieren": courses with their parts, variants and controls from
// a course file (CSV or SSD), IOF XML course data or an OCAD relay export
// (see BahnImport.h). The work panel holds the options; "Import starten"
// checks them, asks before the courses are overwritten and runs the import
// as the window's report, whose rows are the import log and its summary.

#include "courses/files/BahnImport.h"

#include "frame/childfrm.h"

#include <functional>
#include <memory>

namespace Ui {
class TRlyBahnImportForm;
}

namespace rdesk {

class TRlyBahnImportForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 3100;

    TRlyBahnImportForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyBahnImportForm() override;

    void PlaceWindow() override;
    void UpdateActions() override;
    void CloseTables() override;
    void BuildReport() override;
    void ConfigureReportGrid() override;
    void InitView() override;
    void AttachTables() override;
    void OpenTables() override;

    // A row of report line 1: the text (TABs as ";" when TAB is the
    // delimiter) and the message.
    virtual void LogImportRow(const QString &text, const QString &message, QString &row);
    // Checks and keeps the options, the format lines, asks before the
    // courses are overwritten; a silent abort after any refusal.
    virtual void PrepareCourseImport();

    // "Import starten".
    void miImportClick();
    void btn_ImportFilenameClick();
    void UpdateFormatControls();
    void fld_CSVDelimiterClick();

    // The options as chosen.
    TCourseImportOptions Options() const;
    TCourseFileKind Kind() const;

    // The file dialog; tests replace it.
    std::function<QString(const QString &caption, const QString &start, const QString &filter)> AskFileName;

    std::unique_ptr<Ui::TRlyBahnImportForm> ui;
    QAction *miImportStart = nullptr;
    // The counts of the last run.
    TCourseImportCounts Counts;

private:
    void addSummary(const TCourseImport &run);
    void addCountRow(const QString &label, const QList<int> &values);
    std::unique_ptr<TCourseImport> m_import;
    TCourseFileKind m_shownKind = TCourseFileKind::Csv;
    QString m_elapsed;
};

} // namespace rdesk
