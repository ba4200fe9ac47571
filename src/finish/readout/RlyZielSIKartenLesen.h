#pragma once
// The finish read-out window "Chips lesen": it creates the reader driver of
// the event's chip system (Emit for ChipSystem 0, SportIdent otherwise), hands
// every card the driver reads to the card arrival, shows each stored card in
// its bottom panel and the live protocol, queues and prints the quick-result
// sections, and lists and empties the event's chip log file.
//
// Cards the driver delivers while a command of the window runs (the chip log
// report, a question of the arrival) wait in the arrival's queue and are
// handled when the command has ended; none is dropped.

#include "finish/readout/CardArrival.h"
#include "finish/readout/CardProtocol.h"
#include "finish/readout/QuickResults.h"

#include "devices/emit/EmitDriv.h"
#include "frame/childfrm.h"
#include "report/RptGrids.h"
#include "platform/db/Table.h"

#include <QPointer>

#include <exception>
#include <functional>
#include <memory>

namespace Ui {
class TRlyZielSIKartenLesenForm;
}

class QAction;
class QMenu;
class QTimer;
class QToolButton;

namespace rdesk {

class TBatchCardEntry;
struct TBatchResult;
class TReportPreview;
class TSIV3LeseTreiber;
class TTxtSITeilnSatz;
class TXstTreiber;

class TRlyZielSIKartenLesenForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5010;

    TRlyZielSIKartenLesenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyZielSIKartenLesenForm() override;

    // ---- Tables -----------------------------------------------------------------------------------
    db::Table TeilnStDB, KatDB, ClubDB, BahnenDB, BahnteilDB, SITeilnDB, PosReservDB, SILostDB;
    // The team of the card being stored: a cursor of its own, apart from the
    // window's record handling on ChildDB.
    db::Table CardTeilnDB;

    // ---- Hooks ------------------------------------------------------------------------------------
    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void SetCaption() override;
    void TranslateForm() override;
    void UpdateActions() override;
    void RefreshData() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;
    void FillLabels() override;

    // ---- Own operations ---------------------------------------------------------------------------
    // The live protocol's layout (report 0); a missing one stops the opening.
    void LoadLogLayout();
    // A card stored by the arrival: bottom panel, protocol rows, quick results.
    void LogCard(const TStoredCard &stored);
    // The driver's "cards ready": takes the cards and lets the arrival run.
    void DrvData();
    void DrvError();
    // Quick results.
    void ClearSchnellw();
    void PrintSchnellw();
    void AutoSettings();
    void UpdateAutoCaption(bool showCount);
    void fld_SchnellwModusClick();
    // Commands.
    void miZielSchnellwertungClick();
    void miSIRestartClick();
    void miCommCfgClick();
    void miSICfgClick();
    void miLogReportClick();
    void miLogDeleteClick();
    // The log file report (report mode 7).
    void ReportLogFile();
    // The text of a time in the window's format.
    QString ZeitText(WKZeit t) const;

    // ---- State ------------------------------------------------------------------------------------
    bool IsEmit() const { return m_emit; }
    bool Busy() const { return m_busy; }
    TCardArrival *Arrival() const { return m_arrival.get(); }
    TReportGrid *ReportGrid = nullptr;         // the live protocol
    TReportPreview *ReportGridView = nullptr;
    TSchnellwSortList Schnellw;
    int SchnellwModus = smWarteschlange;
    int SectionsPerSheet = 0;
    bool ShowLabelDialog = true;
    QString ChipLogFile;                        // the event's chip log
    QString ChosenLogFile;                      // the file the log commands use
    int PunchColumns = 0;                       // of the log file report
    TSIV3LeseTreiber *SIDriver() const;
    TEmitTreiber *EmitDriver() const { return m_emitDriver; }

    // Replaceable steps (tests drive them): the chip owner dialog, the
    // processing settings dialog, the label layout choice of the automatic
    // mode (true and the file on OK) and the choice of a chip log file.
    std::function<void(const TOwnerCard &card, int &startNr, int &leg)> OwnerDialog;
    std::function<void()> ProcessingDialog;
    std::function<bool(QString &layoutFile)> ChooseAutoLayout;
    std::function<bool(QString &file)> ChooseLogFile;

    QAction *miZielSchnellwertung = nullptr, *miSIRestart = nullptr, *miCommCfg = nullptr, *miSICfg = nullptr;
    QAction *miLogDrucken = nullptr, *miLogPublizieren = nullptr, *miLogLayout = nullptr;
    QAction *miLogBericht = nullptr, *miLogLoeschen = nullptr;
    QMenu *miChipSystem = nullptr, *miLogFenster = nullptr, *miLogDatei = nullptr;
    QToolButton *tbZielSchnellwertung = nullptr;

    // ---- Cards entered in batches (finish/cards/ReadoutBatch.cpp) ----------------------------------
    // "Log-Datei" > "Eintragen" and "Lesegeraet auslesen" with their tool buttons.
    void CreateBatchCommands();
    void miLogEnterClick();
    bool AskLogEntry(const QString &file, bool &noEvent);
    // Report mode 8: the cards of the chosen chip log file.
    void EnterLogFileCards();
    // The station read-out window of the event's chip system, shown modally.
    void miSIStationenAuslesenClick();
    // A save in the station read-out window: its cards are entered.
    void WMReadoutSave();
    void EnterStationCardsSI();
    void EnterStationCardsEmit();
    void EnterStationCards(const std::function<TBatchResult(TBatchCardEntry &)> &enter);
    void batchRows(TBatchCardEntry &entry);
    void batchNotStored(std::exception_ptr error);
    // A header row of the protocol holding `text`.
    void AddReportTextRow(const QString &text);
    QAction *miLogEintragen = nullptr, *miSIStationenAuslesen = nullptr;
    QToolButton *tbSIStationenAusLesen = nullptr, *tbEmitStationenAusLesen = nullptr;
    // The station read-out window while the command shows it.
    QPointer<TChildFormAllg> StationReadOut;
    // Replaceable steps: showing the read-out window modally, and the
    // progress of a batch (false cancels; the default shows a progress box).
    std::function<void(TChildFormAllg *)> ShowReadOut;
    std::function<bool(int done, int total)> BatchProgress;
    // The outcome of the last batch (tests).
    int BatchEntered = 0, BatchFailed = 0;
    bool BatchCancelled = false;
    // The protocol of the batch commands: a rebuild of the report (refresh)
    // shows it again instead of entering the cards once more.
    bool LogEntryPending = false;
    // The entry takes the cards whose records name no event too (asked).
    bool LogEntryNoEvent = false;
    TRptZeilenListe BatchRows;
    void RestoreBatchRows();

    Ui::TRlyZielSIKartenLesenForm *Form() const { return ui.get(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createDriver();
    // Closes the reader's port and frees the driver (the window closes).
    void releaseReader();
    void startSession();
    void reopenEmitReader();
    void checkForkVariants();
    void checkTimingSettings();
    void applyClockFormatRule();
    TProtocolSettings protocolSettings() const;
    TArrivalSettings arrivalSettings() const;
    void runArrival();
    void showLockWait();
    // Tells of the cards of desks that had ended (taken over or refused):
    // in the protocol and in a box.
    void sayOfKeptCards(const QStringList &lines, bool done);
    void bringToFront();
    void fillLogReportCard(TTxtSITeilnSatz &card, bool punchRows);
    QString deviceText() const;
    // Status panel 1: the device is not ready (its port is closed until
    // "Starten" or "Einstellen"), with the time of day; the text without it.
    QString showNotReady();

    std::unique_ptr<Ui::TRlyZielSIKartenLesenForm> ui;
    std::unique_ptr<TCardArrival> m_arrival;
    std::unique_ptr<TXstTreiber, void (*)(TXstTreiber *)> m_siDriver;
    QPointer<TEmitTreiber> m_emitDriver;
    bool m_emit = false;
    bool m_busy = false;
    bool m_closeAsked = false;
    bool m_showingLockWait = false;
    QTimer *m_lockRetry = nullptr;
};

} // namespace rdesk
