#pragma once
// "SI-Stationen auswerten" of the relay: the station punch window of the
// devices area, where every punch also shows the runner and relay team that
// carry its chip, and two actions find the runners who did not start from
// the punches of the check stations (or of the start stations):
// "Nicht gestartete Laeufer" marks them 1 ("N Ang"), "Nicht gestartete
// Laeufer zuruecksetzen" puts them back to 0. Both list what they would
// change in the window's report and write it only when the user confirms,
// in one transaction.

#include "devices/stations/NavZielSIPostenAuswerten.h"
#include "finish/cards/NotStartedScan.h"

#include <functional>
#include <vector>

class QToolButton;

namespace rdesk {

class TPmNameLayoutCombo;

class TRlyZielSIPostenAuswertenForm : public TNavZielSIPostenAuswertenForm
{
    Q_OBJECT

public:
    TRlyZielSIPostenAuswertenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyZielSIPostenAuswertenForm() override;

    // ---- Operations ---------------------------------------------------------------------------------
    // The zero time and weekday of the relay event.
    void LoadZeroTime() override;
    // Remembers a listed (team, leg).
    virtual void AppendLaeufer(int teamId, int leg);
    // A report row of layout line 1 for the current team and runner.
    virtual void AddLaeuferZeile(QString &row);

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void BuildReport() override;
    void ReportRowHook(QString &row) override;

    // ---- Commands -----------------------------------------------------------------------------------
    void miRptNotStartedClick();
    void miRptNotStartedUndoClick();
    void SetNotStarted();
    void UndoNotStarted();

    // ---- State --------------------------------------------------------------------------------------
    db::Table TeilnDB, TeilnStDB, KatDB, ClubDB, SITeilnDB;
    bool CheckStations = true;
    int NameLayout = 0;
    // The (team, leg) pairs the last action listed.
    std::vector<std::pair<int, int>> Laeufer;
    // The station dialog (tests replace it): true on OK.
    std::function<bool(const QString &caption, bool &checkStations)> AskStation;
    QAction *miRptNotStarted = nullptr, *miRptNotStartedUndo = nullptr;
    QToolButton *tbNotStarted = nullptr, *tbNotStartedUndo = nullptr;
    TPmNameLayoutCombo *fld_NameLayout = nullptr;

private:
    void runAction(bool undo);
    void askStationAndRun();
    // Shows the rows built so far of the report being built, stored rows
    // `first` to `last` in sight; returns the screen rectangle they take
    // (empty while the window is not on the screen).
    QRect ShowRowsBeingBuilt(int first, int last);
    void calcFields(db::DataSet &punch);
    bool locateRunnerOfChip(int chip);
    void addTeamFields(QString &row, bool withFinish);
};

// Binds the main window's "SI-Stationen auswerten" to the relay window.
void RegisterNotStartedWindow(IAreaCommands &areas);

} // namespace rdesk
