#pragma once
// "Daten in den Wettkampf importieren": reads a team interface file (as the
// event export writes it) into the open event. Work mode shows the options;
// "Import" checks them, asks, locks the tables and switches to report mode,
// where the import runs once and its protocol (refused lines, counts) can be
// printed and published. Closing the report returns to the options.
//
// Every line is imported in one transaction (data/WKTeilnDatei.h): a line
// listed as refused has changed nothing.

#include "frame/childfrmAllg.h"

#include "data/WKTeilnDatei.h"

#include <memory>

namespace Ui {
class TRlyWKImportForm;
}

class QLineEdit;
class QRadioButton;

namespace rdesk {

class TReportGrid;

// The columns of an import protocol when no layout file is installed: a title
// (header field 0), line 1 with the line text (field 1) and the message (2),
// line 2 with a name (1) and three counts (2..4). `layoutFile` becomes the
// grid's layout file, so a save writes it.
void UseImportProtocolColumns(TReportGrid &grid, const QString &layoutFile);

class TRlyWKImportForm : public TChildFormAllg
{
    Q_OBJECT

public:
    TRlyWKImportForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyWKImportForm() override;

    // Field ids of the protocol layout: line 1 (refused line, message),
    // line 2 (name and three counts), header field 0.
    enum ProtocolField : int { PfLine = 1, PfMessage = 2, PfName = 1, PfCount1 = 2, PfCount2 = 3, PfCount3 = 4 };

    void CreateChild() override;
    void PlaceWindow() override;
    void UpdateActions() override;
    // Runs the checks of the options before report mode (the "Import" command).
    bool AskReportRange() override;
    void LoadReportLayout() override;
    void ConfigureReportGrid() override;
    // The import (once per "Import") and its protocol.
    void BuildReport() override;
    void SwitchToWorkMode() override;

    // The options shown, from the settings.
    void InitView();
    // CSV or SSD chosen: the delimiter controls and the file name.
    void UpdateFormatControls();
    // Validates and stores the options, checks the file, asks, opens and
    // locks the tables; false after its message (or a No).
    bool CheckImportSettings();
    void ImportFilenameClicked();

    bool IsCSV = true;
    // The file name edit; a radio button of the options by its name.
    QLineEdit *fld_ImportFilename() const;
    QRadioButton *Option(const char *name) const;
    const TTeilnImportCounts &Counts() const { return m_counts; }

private:
    TTeilnImportOptions OptionsShown() const;
    void AddErrorRow(const QString &line, const QString &message);
    void AddCountRow(const QString &name, int a, int b, int c);

    std::unique_ptr<Ui::TRlyWKImportForm> ui;
    std::unique_ptr<TTeilnImport> m_import; // set between the checks and the run
    TTeilnImportCounts m_counts;
    QString m_fileName;
    QList<QPair<QString, QString>> m_refused;
    QList<QPair<QString, QString>> m_teamRows; // teams and runners changed beyond the counts
    QList<QPair<QString, QString>> m_clubRows; // rows of the clubs' option
    QList<QPair<QString, QString>> m_katRows;  // rows of the categories' option
    bool m_ran = false;
    bool m_rolledBack = false; // nothing imported: the old data stay
};

} // namespace rdesk
