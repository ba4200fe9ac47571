#pragma once
// "Meldungen importieren": relay teams with the runners of their legs and
// their clubs from a team interface file (CSV or SSD) or an IOF XML entry
// list into the open event. Work mode shows the options; "Import" checks
// them, locks the tables and switches to report mode, where the import runs
// once and its protocol (messages of the lines, counts) can be printed.
//
// The file is read (an XML list scanned) before anything changes; emptying
// the old data and the import then run as one transaction, so a file that
// cannot be read leaves the event as it was.

#include "entries/imports/MldImportFormBase.h"
#include "entries/imports/MldImportLines.h"

#include <memory>

namespace Ui {
class TRlyMldImportForm;
}

namespace rdesk {

class TRlyMldImportForm : public TMldImportFormBase
{
    Q_OBJECT

public:
    TRlyMldImportForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyMldImportForm() override;

    void CreateChild() override;
    // The checks of the "Import" command before report mode.
    bool AskReportRange() override;
    void SwitchToWorkMode() override;

    void InitView();
    // Checks and stores the options, checks the format line, opens and locks
    // the tables; false after its message (or a No).
    bool StartImport();
    // The options shown.
    TMldImportOptions OptionsShown() const;
    const TMldImportCounts &Counts() const { return m_counts; }

protected:
    void RunImport() override;
    void CloseImportTables() override;

private:
    void importXmlFile();
    // The protocol line of a run that stored nothing (the old data stay).
    void addRolledBack();
    void importFile();
    void addCounts();

    std::unique_ptr<Ui::TRlyMldImportForm> ui;
    std::unique_ptr<TMldImport> m_import;
    TMldImportCounts m_counts;
};

} // namespace rdesk
