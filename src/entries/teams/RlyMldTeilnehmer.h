#pragma once
// The team entry window: the relay teams of the open event in the upper
// grid and the runner of each leg of the current team below. Runners are
// entered by hand, by a chip read at the entry desk, or taken over from the
// runner archive; the runner rows of a team always match the legs of its
// category (only the event database object's SyncTeilnSt creates or deletes
// them, and a team is posted together with that adjustment or not at all).
//
// Files: RlyMldTeilnehmer.cpp (tables, view, commands), TeamRules.cpp (the
// editing rules of teams and runners), EntryDesk.cpp (chip reading, chip
// searches, archive take-over), TeamLinks.cpp (club and address dialogs,
// the archive window, grid focus colours), TeamReports.cpp (reports, labels,
// interface files, the IOF XML entry list).

#include "frame/childfrm.h"
#include "platform/db/MemTable.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class TRlyMldTeilnehmerForm;
}

class QAction;
class QToolButton;

namespace rdesk {

class ILabelJob;
class TBerAuswFrame;
class TBereichAdressForm;
class TBereichMeldungTzForm;
class TBereichRlyTeilnForm;
class TDetailRows;
class TEmitTreiber;
class TNavArchivSuchenForm;
class TPmDBAutoInc;
class TPmDBGrid;
class TPmFieldEXBoolean;
class TPmFieldEXClub;
class TPmFieldEXCurrency;
class TPmFieldEXInteger;
class TPmFieldEXKatKurz;
class TRunnerChips;
class TSIV3LeseTreiber;
class TXstTreiber;

class TRlyMldTeilnehmerForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int EntryHelpContext = 2010;

    TRlyMldTeilnehmerForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyMldTeilnehmerForm() override;

    // ---- Framework hooks -----------------------------------------------------
    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void RememberWorkPanelSize() override;
    void UpdateActions() override;
    void RefreshData() override;
    void FocusFirstField() override;
    void BeforePostCheck() override;
    void BeforeDeleteCheck() override;
    void CancelRecord() override;
    void PostRecord() override;
    void DeleteRecord() override;
    void CloseTables() override;
    void SaveGridLayout() override;
    void LoadGridLayout() override;
    void ResetGridLayout() override;
    void ChildSrcDataChange() override;
    void ChildDBBeforeInsert() override;
    void ChildDBNewRecord() override;
    void ChildDBAfterPost() override;
    void ChildDBAfterCancel() override;
    void miSuchenClick() override;
    void ChildSrcUpdateData() override;
    // Reports, labels and interface files (TeamReports.cpp).
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    bool InterfaceOption() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;
    void ReportRowHook(QString &text) override;
    void FillLabels() override;
    void FillOneLabel() override;
    void WriteInterfaceFile() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;
    QString XmlListName() const override { return QStringLiteral("EntryList"); }
    void miReportEndeClick() override;

    // ---- Own operations --------------------------------------------------------
    // The checks of an edited runner row before it is posted (silent abort
    // after a refusal's message).
    virtual void CheckRunnerRow();
    // Fills the current runner row from the archive runner ArchivTeilnDB
    // stands on (the row is in edit state).
    virtual void CopyArchiveRunner();
    // Writes the last chip number into the current runner row (see EntryDesk.cpp).
    virtual void SetCardNumber();
    // The fee of the team's category: 0 without a category, the choice of the
    // fee dialog when the category has a second fee (-1: cancelled), else
    // its fee.
    virtual double ChooseFee();
    // The IOF XML entry list of the report's teams, grouped by club.
    virtual void WriteEntryListXml();
    virtual void BuildReportByTeam();
    virtual void BuildReportByClub();
    virtual void BuildReportByCategory();
    // A runner row (line 2) of RptTeilnStDB's current runner.
    virtual void RunnerReportRow();
    // A rented-chip row (line 1) of RptTeilnStDB's current runner of RptDB's team.
    virtual void RentedChipRow();
    // The club header of ClubDB's current club as a title row.
    virtual void ClubHeaderRow();
    // The label of the row store's current entry, written into `job`.
    void FillEntryLabel(ILabelJob &job);

    // Report commands: "Meldungen", "Teilnehmerzahlen", "Gemietete Chips", "Adressen".
    void miReportClick();
    void miMldTeilnehmerzahlenClick();
    void miRptRentedClick();
    void miRptAdressenClick();
    void miInterfaceReportLegsOnlyClick();
    void miInterfaceReportStandardClick();
    void miSendEMailsClick();
    // Club commands and the runner's address.
    void miMldClubNeuClick();
    void miMldClubEditClick();
    void miMldClubArchivClick();
    // A club text typed into the team grid that begins no club's text: the
    // question whether to enter a new club (then "Neuer Verein" opens once
    // the cell editor has closed); the team keeps its club meanwhile.
    void UnknownClub(const QString &text);
    void TeilnStDBGridEditButtonClick();
    // The archive window beside this one.
    void miMldMitArchivClick();
    void ShowArchiveWindow();
    void ArchiveWindowClosed();
    void WMArchiveReset();
    // F4: to the archive window when it is shown.
    void FocusArchive();
    // The fixed column of a grid: button face while it has the focus, button
    // highlight otherwise.
    void GridFocusChanged(TPmDBGrid *grid, bool focused);
    void FocusWidgetChanged(QWidget *now);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // True while the new team is one the program opened itself (the next
    // team of a continuous entry, the team after the last runner of the team
    // before) and it holds nothing but what the program proposed (start
    // number, category, club, fee, defaults): such a team is not saved.
    bool EmptyNextTeam();
    // True when another team of the same club and category has the same
    // designation (an edited team only when one of the three changed).
    bool IsDuplicateTeam();

    // Shows the runners of the current team (not while a team is inserted);
    // false when another desk's lock keeps them from being read (the runner
    // grid shows none meanwhile and they are read once the lock is gone).
    bool ShowTeamRunners();
    // True when the runner rows are those of the current team.
    bool RunnersShown() const;
    // Moves the person on the current leg one leg up or down.
    void btn_TeilnStUpClick(bool up);
    // The runner grid's delete command: the runner row goes with its address
    // and read-out, and the leg comes back at once with an empty runner.
    void TeilnStDeleteClick();
    // Entry desk (EntryDesk.cpp).
    void WMDrvData();
    // A chip number arrived from the driver; Emit repeats of the last chip
    // are dropped.
    void ChipArrived(int chipNumber, bool fromEmit);
    void miMldJumpSIClick();
    void miSIKartesuchenClick();
    void miSIRestartClick();
    void miCommCfgClick();
    // The archive window hands its current runner over (ArchivTeilnDB stands on it).
    void TakeArchiveRunner();
    // View and options.
    void ShowGridColumnClick(QAction *item);
    void miMldQuickEnterClick();
    void miMldInsertFilterClick();
    void miUseArchivClubNrClick();
    void miSetArchivGemietetClick();
    // Preset layouts: 0 "ohne Archiv", 1 "mit Archiv", 2 "Nach der Auslosung".
    void SetPresetLayout(int preset);
    // F8: between the team and the runner grid.
    void SwitchGrid();

    // The fee choice of a category with two fees (`kat` stands on it); the
    // chosen fee or -1 (the fee choice dialog; tests replace it).
    std::function<double(db::DataSet &kat)> AskStartgeld;
    // The chip number dialog of the chip search (-1: cancelled).
    std::function<int()> AskChipNumberHook;

    // ---- Components ---------------------------------------------------------------
    db::Table TeilnStDB, RptTeilnStDB, KatDB, ClubDB, AdressDB, RptAdressDB, SITeilnDB, BahnenDB;
    db::Table ArchivTeilnDB, ArchivClubDB, ArchivKatDB, ArchivAdressDB;
    TPmDBGrid *ChildDBGrid = nullptr;
    TPmDBGrid *TeilnStDBGrid = nullptr;
    std::unique_ptr<Ui::TRlyMldTeilnehmerForm> ui;
    QAction *miSIKartesuchen = nullptr, *miMldJumpSI = nullptr, *miSIRestart = nullptr, *miCommCfg = nullptr;
    QAction *miMldQuickEnter = nullptr, *miMldInsertFilter = nullptr, *miUseArchivClubNr = nullptr;
    QAction *miSetArchivGemietet = nullptr, *miTeilnStDelete = nullptr;
    QAction *miSetPreLayoutOhne = nullptr, *miSetPreLayout = nullptr, *miSetLateLayout = nullptr;
    QAction *miMldClubNeu = nullptr, *miMldClubEdit = nullptr, *miMldClubArchiv = nullptr, *miMldMitArchiv = nullptr;
    QAction *miReport2 = nullptr, *miRptRented = nullptr, *miRptAdressen = nullptr, *miMldTeilnehmerzahlen = nullptr;
    QAction *miInterfaceReportStandard = nullptr, *miInterfaceReportLegsOnly = nullptr, *miSendEMails = nullptr;
    QList<QAction *> ViewItems;
    // The tool buttons of the window's own commands, by object name.
    QList<QToolButton *> OwnToolButtons;
    // The three range dialogs of the reports (made once, kept).
    TBereichRlyTeilnForm *RangeTeams = nullptr;
    TBereichMeldungTzForm *RangeCounts = nullptr;
    TBereichAdressForm *RangeAdress = nullptr;
    db::MemTable EMailMemDB;
    // Set while the club dialog of "Neuer Verein" is open.
    bool ClubDialogOpen = false;
    // Set while "Strecken einzeln" writes its interface file.
    bool LegsOnly = false;
    // The report whose rows were last built (1, 11, 12, 2, 21, 3, 31, 32, 4).
    int ReportKind = 1;

    // ---- Window state -------------------------------------------------------------
    TSIV3LeseTreiber *SIDriver() const { return m_siDriver; }
    TEmitTreiber *EmitDriver() const { return m_emitDriver; }
    int LastChipNumber = 0;
    int RunnerCountShown = 0;
    int LastPostedClub = -1;
    int LastPostedKat = -1;
    bool AdjustingRunners = false;
    // Set while the runners of a team just entered with the keyboard are
    // entered: Enter in the runner grid posts the runner and goes to the
    // next leg, after the last leg to a new team.
    bool EnteringRunners = false;
    bool LayoutSet = false;
    // The runner archive window beside this one (none while it is closed).
    QPointer<TNavArchivSuchenForm> ArchiveWindow;

private:
    void createActions();
    void createDriver();
    // Points the runner table at the current team and reads its rows.
    void readTeamRunners();
    void setFieldEditors();
    void applyColumnSettings();
    void buildPickLists();
    // The runner rows of the team with `teamId` made to match `legs`, inside
    // the caller's transaction; true when they match afterwards (a failure
    // has been shown).
    bool syncRunners(int teamId, int legs);
    int legsOfCategory(int katNr);
    int runnerRowsOf(int teamId);
    // True when a leg above `legs` of the current team holds a named runner
    // or a stored card read-out.
    bool higherLegsHoldData(int legs);
    int proposedStartNr() const;
    void claimStartNr();
    void teamPostWrite();
    void insertFilterAfterPost();
    void runnerBeforeDelete();
    // The runner post's transaction (its read-out, its row and the chip
    // numbers a typed number freed), from CheckRunnerRow to the row's write.
    void beginRunnerPost(int runner, bool typed);
    void runnerPostWritten();
    void runnerPostFailed();
    void endRunnerPost();
    void postRunner();
    void runnerStateChange();
    void postRunnerAndTeam();
    bool nextLegOrTeam(bool nextTeam);
    void focusRunnerChip();
    bool teamGridHasFocus() const;
    bool runnerGridHasFocus() const;
    void focusRunnerName();
    // EnteringRunners, cleared when the team it was set for is no longer the current one.
    bool enteringRunnersHere();
    void nextRunnerOrTeam();
    QString nn() const;
    QToolButton *ownToolButton(QAction *action, const char *name, int icon);
    void startReport(int first, const QString &caption);
    // Team `IdNr`s of the marked rows of a frame, in its order.
    QList<int> markedKeys(TBerAuswFrame *frame, db::DataSet &table, const QString &field);
    QString categoryStartTime(int katNr);
    void setGroupNumber(QString &row, int n);
    void categoryHeaderRow();
    // The row of RptDB's current team (numbered in its group when n > 0)
    // and, with `runners`, its runners, kept together.
    void addTeamRows(bool runners, int n);
    // The teams of each key (club or category number in `field`), each group
    // under the header `header` writes.
    void buildGroupedReport(const QList<int> &keys, const QString &field, const std::function<void(int key)> &header);
    void buildRented();
    void buildCounts();
    void buildAddresses();
    void clearReportFilters();
    bool withRunners() const;
    int legsOf(int katNr);

    TPmDBAutoInc *m_teamAutoInc = nullptr;
    TPmDBAutoInc *m_runnerAutoInc = nullptr;
    TPmFieldEXInteger *fe_StartNr = nullptr, *fe_StBlock = nullptr, *fe_Jgg = nullptr, *fe_SIKartenNr = nullptr;
    TPmFieldEXInteger *fe_Num[3] = {nullptr, nullptr, nullptr};
    TPmFieldEXKatKurz *fe_KatKurz = nullptr;
    TPmFieldEXClub *fe_Club = nullptr;
    TPmFieldEXCurrency *fe_IstStartgeld = nullptr;
    TPmFieldEXBoolean *fe_Bezahlt = nullptr, *fe_AKKen = nullptr, *fe_MietSIKarte = nullptr, *fe_Maennlich = nullptr;
    TSIV3LeseTreiber *m_siDriver = nullptr;
    TEmitTreiber *m_emitDriver = nullptr;
    std::unique_ptr<db::Transaction> m_postTx;   // a team post and its runner rows
    std::unique_ptr<db::Transaction> m_runnerPostTx; // a runner post with its read-out
    std::unique_ptr<TRunnerChips> m_typedChip;   // the runner whose chip number was typed
    bool m_runnersWrittenAside = false;          // the chip rule wrote runner rows the grid shows stale
    TDetailRows *m_runners = nullptr;            // the runner rows of the current team
    QVariantList m_proposedTeam;                 // the new team's values as proposed
    bool m_teamOpenedItself = false;             // the new team was opened by the program
    bool m_openingNextTeam = false;              // the team after the last runner is opened
    int m_proposedStartNr = -1;
    int m_startNrTakenMeanwhile = -1; // the proposed number another desk took before the post
    int m_proposedKat = -1;
    int m_proposedClub = -1;
    int m_enteringTeam = -1;   // the team whose runners EnteringRunners is about
    bool m_syncFailed = false;
    QMetaObject::Connection m_focusConnection;
};

} // namespace rdesk
