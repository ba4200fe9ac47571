#pragma once
// "Notstart": runners are put into the mass start of their category or taken
// out of it one by one (start number and leg), and every marked runner is
// listed and taken out again at once.

#include "frame/childfrm.h"

#include <memory>

namespace Ui {
class TRlyStlNotstartForm;
}

namespace rdesk {

class TBereichRlyStartlistenForm;

class TRlyStlNotstartForm : public TChildForm
{
    Q_OBJECT

public:
    TRlyStlNotstartForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyStlNotstartForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    void FocusFirstField() override;
    void PostRecord() override;
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    // Takes the kind of list (1 teams, 2 categories, 4 mass-start times) and
    // the marked records from the range dialog.
    void TakeRange();
    void ConfigureReportGrid() override;
    void BuildReport() override;

    // The set/reset command of the two edits.
    void PostEntry();
    // "Zuruecksetzen": lists every marked runner and takes them out again.
    void miRptResetNotstartClick();
    void fld_StartzeitFormatChange();
    // The edits and the choice of the set/reset command.
    void SetEntry(const QString &startNr, const QString &leg, bool set);
    QString EntryStartNr() const;

    std::unique_ptr<Ui::TRlyStlNotstartForm> ui;
    db::Table RptTeilnStDB, KatDB, ClubDB;
    QAction *miRptResetNotstart = nullptr;
    TBereichRlyStartlistenForm *Range = nullptr;

private:
    void resetAll();
    std::vector<int> m_selection;
};

} // namespace rdesk
