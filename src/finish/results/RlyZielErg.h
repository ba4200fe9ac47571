#pragma once
// "Ergebnisse": the results window of the finish. It edits nothing; each of
// its commands asks for the range of a list ("Bericht auswaehlen") and builds
// it in report mode: provisional, official and split-time results, the
// winners, the statistics and the automatic provisional list. Every listed
// team is recorded in `ReportMemDB` (IdNr, Platz, LNr, Diff), which labels,
// interface files and the e-mail of the club lists walk.

#include "finish/results/ErgListRows.h"
#include "finish/results/ErgLists.h"
#include "data/EventUi.h"
#include "finish/results/ErgTextExport.h"
#include "frame/childfrm.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace Ui {
class TRlyZielErgForm;
}

class QTimer;
class QToolButton;

namespace rdesk {

class TBereichRlyErgebnisForm;
class TErgRows;

class TRlyZielErgForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5050;

    TRlyZielErgForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyZielErgForm() override;

    // ---- Window life ---------------------------------------------------------------
    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void CreateRangeDialog() override;
    void UpdateActions() override;
    bool AskReportRange() override;
    void ConfigureReportGrid() override;
    bool InterfaceOption() override;
    void BuildReport() override;
    void FillLabels() override;
    void FillOneLabel() override;
    // The interface file of the listed teams: one line per team with its
    // runners (CSV or fixed columns). The IOF XML result list is a writer of
    // its own; without it the XML choice says that it is not there.
    void WriteInterfaceFile() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;
    // The IOF XML result list, when a writer is wired in (null: none yet).
    static std::function<void(TRlyZielErgForm &)> &XmlResultWriter();
    // The interface files' view of the window: its tables, mode, time format.
    TErgExportContext ExportContext(const TInterfaceOptions &options);

    // ---- Commands of the work mode (base mode, then the range) -----------------------
    void miReportClick();          // "Vorlaeufig"
    void miERgAutoClick();         // "Automatisch"
    void miErgListenClick();       // "Offiziell"
    void miSiegerlisteClick();     // "Sieger"
    void miERgSIListenClick();     // "Zwischenzeiten"
    void miERgStatistikClick();    // "Statistik": at once, without a range
    void miSendEMailsClick();      // "EMail" (club lists)
    void fld_LargeFontClick();
    void fld_NotstartamEndeClick();

    // ---- Automatic printing of provisional results ---------------------------------
    // "Automatisch": the list, its first output (with the dialogs), then an
    // output without dialogs every interval until report mode is left.
    void ScheduleErgAuto();
    void ErgAutoTimerTick();
    void RefreshReport() override;
    void miReportEndeClick() override;
    void miSetErgautoIntervallClick();   // "Intervall"
    void miErgautoResetClick();          // "Zuruecksetzen": the standing's categories are printed again
    // Outputs by hand: the automatic timer pauses while they run. Print and
    // labels show their dialog when the list was not printed yet (or their
    // ask flag is set); a cancelled dialog clears PrintedOnce. Publish and
    // interface file chosen while the automatic printing runs decide whether
    // every following automatic print repeats them (without a dialog).
    void miDruckerReportClick();
    void PrintLabels() override;
    void miPublishReportClick();
    void miInterfaceReportClick();
    // True while an automatic output (rebuild, print, publish, interface
    // file) of this window runs.
    bool AutoOutputRunning() const { return m_autoOutput; }
    // The progress box of a list that takes longer than a second to build
    // (the split-time lists); tests put their own.
    std::function<std::unique_ptr<IProgressBox>()> ProgressBoxMaker;
    // The clock of the schedule (tests set their own).
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };
    QTimer *ErgAutoTimer = nullptr;
    QTimer *ClockTimer = nullptr;
    QDateTime NextPrint;
    bool PrintedOnce = false;
    bool RepeatPublish = false, RepeatInterface = false;
    QAction *miSetErgautoIntervall = nullptr, *miErgautoReset = nullptr;

    // The detailed report mode of a base mode from the range dialog's answers
    // and the large-print boxes.
    int DetailedMode(int baseMode) const;

    // One line per report mode: the list builder, or none while the list is
    // not part of this program (the mode then says so and builds nothing).
    using TBuilder = std::function<void(TRlyZielErgForm &)>;
    struct TDispatchLine
    {
        int mode;
        const char *name;
        TBuilder build;
    };
    static std::vector<TDispatchLine> &DispatchTable();

    // The visible columns of layout line 1 with the split-time field.
    int CountSplitColumns() const;

    // ---- What the list builders read ---------------------------------------------------
    TErgListTables ListTables();
    TErgListOptions ListOptions() const;
    // What the runner, split-time, course and extended lists read of the window.
    TErgRowListTables RowListTables();
    TErgCardSetup CardSetup() const;
    int NameLayout() const;
    bool CourseNoNotStarted() const;   // "keine N Ang" of the course page
    TErgRows &Rows() { return *m_rows; }

    std::unique_ptr<Ui::TRlyZielErgForm> ui;
    TBereichRlyErgebnisForm *Range = nullptr;
    db::Table RptTeilnStDB, KatDB, ClubDB, AdressDB, BahnenDB, BahnteilDB, SITeilnDB, PosReservDB;
    db::MemTable ReportDB, KombiDB, EMailMemDB;
    int ReportMode = 0;
    int SelLeg = 0;
    int SplitColumns = 0;
    QAction *miERgAuto = nullptr, *miErgListen = nullptr, *miSiegerliste = nullptr, *miERgSIListen = nullptr;
    QAction *miERgStatistik = nullptr, *miSendEMails = nullptr;
    QToolButton *tbErgAuto = nullptr, *tbErglisten = nullptr, *tbSiegerliste = nullptr, *tbErgSIListen = nullptr;
    QToolButton *tbErgEmitListen = nullptr, *tbErgStatistik = nullptr, *tbSendEMails = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void startList(int baseMode, const QString &title);
    // The print of the report on the layout's printer; false when its dialog
    // was cancelled.
    bool printReport();
    // Publish and interface file of the framework, with the timer paused.
    void publish();
    void writeInterface();
    void labelReportClick();   // "Etiketten" by hand
    // The outputs of one automatic print (without dialogs where their ask
    // flags are cleared).
    void autoCycleOutputs();
    // The output of an automatic print: labels or the report, as chosen.
    void autoOutput();
    void openReportTables();
    void closeReportTables();

    std::unique_ptr<TErgRows> m_rows;
    int m_pendingBase = 0;
    bool m_splitWarned = false;
    bool m_autoOutput = false;       // an automatic output of this window runs
    bool m_closeAfterOutput = false; // closing was asked for while it ran
};

} // namespace rdesk
