#pragma once
// "Laeufer importieren": fills in the runners of teams that already exist in
// the open event (names, year, sex, chip, rented flag, database id, address)
// from a runner interface file (CSV or SSD) or an IOF XML entry list, one
// line per leg of a team, found by start number and leg number. Teams,
// categories and clubs are never changed. Every line is one transaction.

#include "entries/imports/MldImportFormBase.h"
#include "entries/imports/MldImportRunners.h"

#include <memory>

namespace Ui {
class TRlyMldImportLaeuferForm;
}

namespace rdesk {

class TRlyMldImportLaeuferForm : public TMldImportFormBase
{
    Q_OBJECT

public:
    TRlyMldImportLaeuferForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyMldImportLaeuferForm() override;

    void CreateChild() override;
    bool AskReportRange() override;
    void SwitchToWorkMode() override;

    void InitView();
    // Checks and stores the options, checks the format line (a question when
    // it does not fit), opens and locks the tables; false after its message.
    bool StartImport();
    const TMldLaeuferCounts &Counts() const { return m_counts; }

protected:
    void RunImport() override;
    void CloseImportTables() override;

private:
    std::unique_ptr<Ui::TRlyMldImportLaeuferForm> ui;
    std::unique_ptr<TMldLaeuferImport> m_import;
    TMldLaeuferCounts m_counts;
};

} // namespace rdesk
