#pragma once
// The report windows of the start lists and of the restart lists: they list
// teams of the event with their runners, categories, clubs and courses and
// edit nothing. What both share lives here: the output choices "Zeitformat"
// and "Namen", the range dialog shown before each report, the list of the
// teams of the last report with their report rows, the team interface file
// (IOF XML for category and course lists), the labels with one label per
// runner and the club list e-mailed to the clubs.

#include "frame/childfrm.h"
#include "startlists/lists/StlListRows.h"

#include <memory>

namespace Ui {
class TRlyStlListenForm;
}

class QToolButton;

namespace rdesk {

class ILabelJob;
class TBereichRlyStartlistenForm;
class TStlLabelFill;

class TStlListWindow : public TChildForm
{
    Q_OBJECT

public:
    TStlListWindow(QWidget *owner, IMainFormUtil *mainFormUtil, int helpContext);
    ~TStlListWindow() override;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    bool AskReportRange() override;
    bool InterfaceOption() override { return XmlMode() != 0; }
    void WriteInterfaceFile() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;
    QString XmlListName() const override { return QStringLiteral("StartList"); }
    void FillLabels() override;

    // Takes the kind of list and what it covers from the range dialog.
    virtual void TakeRange() = 0;
    TStlFormat Format() const;
    // Absolute clock times take a clock-time format.
    void fld_StartzeitFormatChange();
    // "EMail" (club lists only): each club gets its own part of the report.
    void miSendEMailsClick();
    // The labels of the teams of the last report into `job`, a label begun
    // for each team.
    void FillLabelsInto(ILabelJob &job);

    std::unique_ptr<Ui::TRlyStlListenForm> ui;
    db::Table RptTeilnStDB, KatDB, ClubDB, BahnenDB, BahnteilDB, AdressDB;
    db::MemTable EMailMemDB;
    QAction *miSendEMails = nullptr;
    QToolButton *tbSendEMails = nullptr;
    int Mode = smKategorien;

protected:
    virtual TBereichRlyStartlistenForm *RangeDialog() const = 0;
    // The kind of IOF XML start list (category or course list) the window
    // writes in the current mode; 0 when it writes none.
    virtual int XmlMode() const = 0;
    // The labels of one listed team; its first label is begun.
    virtual void FillTeamLabels(TStlLabelFill &fill, int idNr) = 0;
    // Records the listed teams of a report with the report row of each.
    void ListTeams(const std::vector<int> &ids, const std::vector<int> &rows);
    // The tables of a report, opened with empty filter expressions.
    void OpenReportTables();
    void CloseReportTables();
};

} // namespace rdesk
