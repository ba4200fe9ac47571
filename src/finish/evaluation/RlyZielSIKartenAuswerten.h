#pragma once
// The card evaluation window "Chips auswerten": the relay teams in a grid
// and, below, one runner of the current team with the course of his leg and
// variant beside the punches of his stored card, the card's special punches,
// its read and edit times and the leg's start, finish, time and status. The
// organiser corrects punches and status and saves the evaluation, counts a
// control as punched, chooses the Emit reference punch, and deletes, moves
// or swaps chips.
//
// The window holds the window: its form (RlyZielSIKartenAuswerten.ui), its
// menus and what it shows; its chip commands are in EvalWindowChips.cpp, its
// report, batch and label commands in EvalWindowReports.cpp. The rules live
// in the units beside it: CardSave
// (the runner shown, the user's changes, the checks and the save in one
// transaction), CardEdit (punch edits, the punch menu and which commands
// are open), ChipMove (delete, move, swap, each one transaction) and
// EvalReport (report cells, report and label settings, the team grid's
// cells). The window reads and writes through cursors of its own
// (CardTeilnDB, RptTeilnStDB), so that the team grid and the team's runner
// cursor keep their places while it writes.
//
// A leg status the status list cannot show (6 to 9, the event's own) is
// shown as an extra item and kept unless the user chooses another.

#include "finish/evaluation/ChipMove.h"
#include "finish/reports/CardBatchChecks.h"

#include "frame/childfrm.h"
#include "platform/db/Table.h"

#include <QColor>

#include <exception>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class QToolButton;
class QWidget;

namespace Ui {
class TRlyZielSIKartenAuswertenForm;
}

namespace rdesk {

class TBatchProgressBox;
class TBereichRlyZielProtForm;
class TSIStempelForm;

class TRlyZielSIKartenAuswertenForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5070;
    // How often the window looks whether other windows of the desk stored
    // rows it shows. A read or write of the window waits for another desk's
    // lock only the moment of the frame's user commands (BriefLockWaitMs)
    // before the window says so in its status line and waits on by itself
    // (the runner is shown once the lock is gone).
    static constexpr int FollowMs = 1000;

    TRlyZielSIKartenAuswertenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyZielSIKartenAuswertenForm() override;

    // ---- Tables ------------------------------------------------------------------------------
    db::Table KatDB, KatCalcDB, ClubDB, BahnenDB, BahnteilDB, TeilnStDB, RptTeilnStDB, SITeilnDB, PosReservDB;
    // The team row the evaluation writes (apart from the grid's cursor).
    db::Table CardTeilnDB;

    // ---- Hooks -------------------------------------------------------------------------------
    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void PlaceWindow() override;
    void FocusFirstField() override;
    void UpdateActions() override;
    void RefreshData() override;
    void BeforePostCheck() override;
    void PostRecord() override;
    void CancelRecord() override;
    void DeleteRecord() override;
    void miSuchenClick() override;
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;
    void FillLabels() override;

    // ---- Own operations ----------------------------------------------------------------------
    virtual void ShowBahn();
    virtual void UpdateTimeControls();
    virtual void ShowChipStatus();
    virtual bool StatusMatchesCodeCheck() const;
    virtual bool InputEmpty() const;
    void ShowTeamLaeufer(int leg);
    // The runner row of a report (layout line 1) for leg `leg` of the team
    // on which RptDB stands, from the report card record `card`.
    virtual void AddTeilnFields(int leg, QString &row, const TSITeilnSatz &card);
    // Puts the course of the leg and variant of the runner on which `runner`
    // stands (team row `team`) and the spare controls into `card`.
    virtual void LoadBahn(TDBSITeilnSatz &card, db::Table &team, db::Table &runner);
    // The chips report lists only the cards edited here ("Nur bearbeitete
    // Chips").
    bool EditedOnly = false;
    QString ZeitText(WKZeit t) const;
    void SetupTimeEdits();

    // Commands.
    void btn_TeilnStUpClick();
    void btn_TeilnStDownClick();
    void miStempelAendernClick();
    void miStempelEinfuegenClick();
    void miStempelLoeschenClick();
    void miSIPostenEinfuegenEinzelnClick();
    void miSIKartesuchenClick();
    void miSIKarteVerschiebenClick();
    void btn_VerschiebenClick();
    void btn_TauschenClick();
    void btn_AbbrechenClick();
    void btn_Switch250Click(bool down);
    void miSICfgClick();
    // "Aktuelle Schnellwertung": the quick-result section of the runner on
    // display as a label (report mode 11).
    void miSIaktSchnellwertungClick();
    // "Auswahl": the quick-result sections of the runners marked in the
    // range dialog (report mode 12).
    void miSISchnellwertungClick();
    // The report and batch commands: report mode `mode` (1 to 5) with its
    // title; modes 1 and 2 ask for the runners in the range dialog first.
    void RunReport(int mode, bool editedOnly = false);
    // The range dialog of the card reports (null when its tables could not
    // be opened).
    TBereichRlyZielProtForm *RangeDialog() const { return m_range; }
    // The progress box of the batch run in progress (null between runs).
    TBatchProgressBox *ProgressBox() const { return m_progress; }

    // ---- State -------------------------------------------------------------------------------
    bool IsEmit() const { return m_emit; }
    bool MoveMode() const { return m_moveMode; }
    const TChipSource &MoveSource() const { return m_source; }
    TDBSITeilnSatz &Card() const { return *m_card; }
    // The runner on display as shown, and the user's changes since.
    const TEvalShown &Shown() const { return m_shown; }
    TEvalEdits Edits() const;
    int ReferenceIndex() const { return m_refIndex; }
    int RunnerId() const;
    int TeamId() const;
    int Leg() const;
    // The status shown (0..9; -1 none).
    int ShownStatus() const;
    // The selected punch index (list line - 1; -1 for the empty first line
    // or no selection).
    int PunchIndex() const;
    // The colour of punch list line `line` (invalid: the normal text colour).
    QColor PunchLineColor(int line) const;
    // The punch menu's state for line `line`: false when the line is a
    // missing control (the menu does not open).
    bool PreparePunchMenu(int line);
    TEvalSettings Settings() const;

    // Replaceable steps (tests drive them): the punch dialog, the code
    // dialog of "Posten einfuegen", the chip number of "Chip suchen", the
    // processing settings dialog and the clock of the last-edit time.
    std::function<bool(TSIStempelForm &dialog)> RunPunchDialog;
    std::function<int()> AskCode;
    std::function<int()> AskChip;
    std::function<void()> ProcessingDialog;
    std::function<double()> Now;
    // The code of "Posten werten" (-1: cancelled), the two times of
    // "Pruefstempel ueberpruefen" (false: cancelled), and a look at every
    // step of a batch run before the progress box takes it.
    std::function<int()> AskBatchCode;
    std::function<bool(WKZeit &minimum, WKZeit &maximum)> AskCheckTimes;
    std::function<void(int done, int total)> OnProgress;
    // What the last batch run did, and the runners whose quick-result
    // sections the last label job held.
    TBatchOutcome LastOutcome;
    QList<int> LastLabelRunners;

    // ---- Controls ----------------------------------------------------------------------------
    // The form (RlyZielSIKartenAuswerten.ui).
    std::unique_ptr<Ui::TRlyZielSIKartenAuswertenForm> ui;

    QMenu *StempelMenu = nullptr;
    QAction *miStempelAendern = nullptr, *miStempelEinfuegen = nullptr, *miStempelLoeschen = nullptr;
    QMenu *miChipSystem = nullptr, *miAktionen = nullptr;
    QAction *miSIaktSchnellwertung = nullptr;
    QAction *miSICfg = nullptr, *miSIPostenEinfuegenEinzeln = nullptr, *miSIKartesuchen = nullptr,
            *miSIKarteVerschieben = nullptr;
    QToolButton *tbSIPostenEinfuegenEinzeln = nullptr, *tbSIKarteVerschieben = nullptr;
    // Reports ("Berichte"; miReport is "Chips"), quick results and actions.
    QMenu *miBerichte = nullptr, *miSchnellwertung = nullptr;
    QAction *miReport2 = nullptr, *miRptEdited = nullptr, *miSIFehlstempel = nullptr, *miSICheckCheckStempel = nullptr;
    QAction *miSISchnellwertung = nullptr, *miSICodeKontrolle = nullptr, *miSIPostenEinfuegen = nullptr;
    QToolButton *tbSIFehlstempel = nullptr, *tbSIPostenEinfuegen = nullptr, *tbSICodeKontrolle = nullptr,
                *tbSICheckCheckStempel = nullptr, *tbSIaktSchnellwertung = nullptr, *tbSISchnellwertung = nullptr,
                *tbSICfg = nullptr;
    // The Emit twins of the SportIdent buttons (one set is shown).
    QToolButton *tbEmitFehlstempel = nullptr, *tbEmitPostenEinfuegen = nullptr, *tbEmitPostenEinfuegenEinzeln = nullptr,
                *tbEmitKarteVerschieben = nullptr, *tbEmitDelete = nullptr, *tbEmitCodeKontrolle = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildReportCommands();
    void connectForm();
    void timeFormatChosen();
    void nameLayoutChosen();
    void punchDoubleClicked();
    void setupGrid();
    void showCourseName(const QString &text);
    void clearDisplay();
    void showVerdict(const QString &text, const QColor &color);
    void showShown();
    void showSpecialPunches();
    void fillStatus(int status);
    void markChanged();
    void finishEdit();
    void editPunch(int index, bool insert);
    void punchesChanged();
    void endMove();
    // Says, with the beep, what saves did not write as asked (a card's
    // finish before its leg's start, a next start kept before a finish): the
    // save of "Speichern", those of a chip move or swap.
    void tellWhatWasNotSaved(const QList<TEvalSaved> &saved);
    void runChipCommand(const std::function<void()> &command);
    QList<TEvalStored> shownAsStored(int runner) const;
    // The runner of the current team (`leg`, or the leg shown last), or no
    // runner while another desk's lock keeps the team's runners unread.
    void showTeamRunner(int leg);
    void showNoRunner();
    void enableRunnerInput(bool runner);
    // Runs `read` waiting only a moment for another desk's lock; false when
    // the lock held it up (the window then waits for it, waitForLock).
    bool readBriefly(const std::function<void()> &read);
    static bool heldByLock(std::exception_ptr error, quint64 giveUpsBefore);
    void waitForLock();
    void lockReleased();
    // The team grid follows the teams other windows of the desk stored, and
    // the runner on display (while unchanged here) his card and leg.
    void followStored();
    void refreshCursors();
    void keepTeamRow();
    // Read-outs without runner go on reserve places, where "Verschieben"
    // gives them to their runner; true when there were any.
    bool parkReadOuts();
    TEvalTables tables();
    void checkSettings();
    void afterBatch();

    std::unique_ptr<TDBSITeilnSatz> m_card;
    TEvalShown m_shown;
    // The user typed into the card's finish punch / the team's finish.
    bool m_typedFinishPunch = false;
    bool m_typedFinish = false;
    TSIStempelForm *m_punchDialog = nullptr;
    bool m_emit = false;
    bool m_moveMode = false;
    bool m_filling = false;
    bool m_opening = true;
    bool m_updating = false;
    bool m_scrolling = false;
    int m_lastLeg = -1;
    int m_refIndex = -1;
    TChipSource m_source;
    TBereichRlyZielProtForm *m_range = nullptr; // owned as a child
    TBatchProgressBox *m_progress = nullptr;
    int m_lastReportTeam = -1;
    TEvalSaveInput m_saveInput; // the save in progress (BeforePostCheck prepares it)
    QTimer *m_follow = nullptr;
    bool m_lockWaiting = false; // a read waits for another desk's lock (status line)
    bool m_saveLocked = false;  // a save on the way to another team met the lock
};

} // namespace rdesk
