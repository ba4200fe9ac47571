// The finish read-out window's batch commands: "Log-Datei" > "Eintragen"
// enters every card of a chip log file (report mode 8); "Lesegeraet
// auslesen" shows the station read-out window of the event's chip system
// and enters the cards of every save in it (report mode 9). Both run with
// the window's busy flag set: cards the finish reader delivers meanwhile
// wait in the card arrival's queue and are handled when the command ends.

#include "finish/readout/RlyZielSIKartenLesen.h"

#include "finish/cards/BatchCardEntry.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "devices/emit/NavZielEmitStationenAuslesen.h"
#include "devices/sportident/DeviceWindow.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "devices/stations/NavZielSIStationenAuslesen.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"
#include "platform/db/DbError.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QToolButton>

namespace rdesk {

namespace {

const char *const Reminder = "Bitte ueberpruefen Sie alle Staffeln mit Fehlstempeln!";

QAction *batchAction(QObject *owner, const QString &text, const char *name, const QString &hint = {})
{
    auto *a = new QAction(text, owner);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) {
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    return a;
}

// The progress box of a batch; cancelling stops before the next card.
class TBatchProgressBox
{
public:
    TBatchProgressBox(QWidget *owner, const QString &title)
        : m_box(Translate(QStringLiteral("Chips werden eingetragen ...")), Translate(QStringLiteral("Abbrechen")), 0,
                100, owner)
    {
        m_box.setWindowTitle(title);
        m_box.setObjectName(QStringLiteral("BatchProgress"));
        m_box.setWindowModality(Qt::WindowModal);
        m_box.setMinimumDuration(500);
        m_box.setAutoClose(false);
        m_box.setAutoReset(false);
    }
    bool operator()(int done, int total)
    {
        if (m_box.maximum() != total)
            m_box.setMaximum(std::max(total, 1));
        // Drawing every card would cost more than entering it.
        if (done == total || done - m_shown >= 25) {
            m_shown = done;
            m_box.setValue(done);
            QCoreApplication::processEvents();
        }
        return !m_box.wasCanceled();
    }

private:
    QProgressDialog m_box;
    int m_shown = 0;
};

void beep()
{
    QApplication::beep();
}

// The cause of a failure as the protocol lists it (database errors in the
// words of the program's database messages).
QString causeText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const db::EDBEngineError &e) {
        return Translate(DbErrorMessage(e.ErrorCode(), e.Detail())).replace(QLatin1Char('\n'), QLatin1Char(' '));
    } catch (...) {
        return errorText(error);
    }
}

} // namespace

void TRlyZielSIKartenLesenForm::CreateBatchCommands()
{
    miLogEintragen = batchAction(this, QStringLiteral("&Eintragen"), "miLogEintragen");
    miLogDatei->insertAction(miLogLoeschen, miLogEintragen);
    const QString hint = QStringLiteral("Chips aus einem Lesegeraet auslesen und in den Wettkampf eintragen");
    miSIStationenAuslesen = batchAction(this, QStringLiteral("Lese&geraet auslesen"), "miSIStationenAuslesen", hint);
    miBearbeiten->insertAction(miLogDatei->menuAction(), miSIStationenAuslesen);
    tbSIStationenAusLesen = AddWorkToolButton(miSIStationenAuslesen, QStringLiteral("tbSIStationenAusLesen"), 6);
    tbEmitStationenAusLesen = AddWorkToolButton(miSIStationenAuslesen, QStringLiteral("tbEmitStationenAusLesen"), 7);
    connect(miLogEintragen, &QAction::triggered, this, [this] { runGuarded([this] { miLogEnterClick(); }); });
    connect(miSIStationenAuslesen, &QAction::triggered, this,
            [this] { runGuarded([this] { miSIStationenAuslesenClick(); }); });
}

void TRlyZielSIKartenLesenForm::AddReportTextRow(const QString &text)
{
    // A bold row over the whole width of the protocol.
    ChildDBReport->AddRow(QString(QChar(1)) + text);
}

// ---- Chip log file -------------------------------------------------------------------------------

void TRlyZielSIKartenLesenForm::miLogEnterClick()
{
    // under another desk's lock the user is told so before she chooses a file
    if (!CanLeaveRecord() || !DataReadable())
        return;
    m_busy = true;
    struct EndCommand
    {
        TRlyZielSIKartenLesenForm *w;
        ~EndCommand()
        {
            w->m_busy = false;
            // The cards read meanwhile are handled now.
            runGuarded([this] {
                w->DrvData();
                w->runArrival();
            });
        }
    } end{this};
    QString file = ChosenLogFile;
    if (!ChooseLogFile(file))
        return;
    if (!AskLogEntry(file, LogEntryNoEvent))
        return;
    ChosenLogFile = file;
    LogEntryPending = true;
    ReportNumber = 8;
    ReportTitle = Translate(QStringLiteral("Chips aus der Log-Datei eintragen"));
    if (!CardFileValid(ChosenLogFile)) {
        ShowError(QStringLiteral("Die Log-Datei stammt aus einer aelteren Version."));
        return;
    }
    SwitchToReportMode();
}

// The questions before the cards of the chip log `file` are entered: what
// the log holds of other events is never entered and is named; whether the
// cards may overwrite cards of the event; and, for cards whose records name
// no event (written before the records named their event), whether they are
// entered too (`noEvent`; the answer proposed is No). False: nothing is entered.
bool TRlyZielSIKartenLesenForm::AskLogEntry(const QString &file, bool &noEvent)
{
    const QString caption = QStringLiteral("Chips aus der Log-Datei eintragen");
    const QString overwrite =
        QStringLiteral("Die Chips aus der Log-Datei werden evtl. im Wettkampf vorhandene Chips ueberschreiben.");
    noEvent = false;
    // a file of another size is refused after the question, as before
    const TChipLogEvents events = ChipLogEvents(file, ChipLogEventMark(arrivalSettings().EventId));
    const QString lineBreak = QStringLiteral("\\n");
    QString others;
    if (!events.OtherEvent.isEmpty())
        others = Translate(QStringLiteral("Chips der Log-Datei, die fuer einen anderen Wettkampf gelesen wurden, "
                                          "werden nicht eingetragen:"))
                 + QLatin1Char(' ') + QString::number(events.OtherEvent.size()) + lineBreak
                 + MessageArg(ChipsLine(events.OtherEvent));
    if (events.ThisEvent == 0 && events.NoEvent.isEmpty() && !others.isEmpty()) {
        ShowInfo(caption, others); // nothing of the file is this event's
        return false;
    }
    if (!AskYesNo(caption, others.isEmpty() ? overwrite : Translate(overwrite) + lineBreak + lineBreak + others))
        return false;
    if (!events.NoEvent.isEmpty())
        noEvent = AskYesNoDefaultNo(
            caption, Translate(QStringLiteral("Chips der Log-Datei nennen ihren Wettkampf nicht (mit einer frueheren "
                                              "Version geschrieben); ob sie fuer diesen Wettkampf gelesen wurden, "
                                              "ist nicht bekannt:"))
                         + QLatin1Char(' ') + QString::number(events.NoEvent.size()) + lineBreak
                         + MessageArg(ChipsLine(events.NoEvent)) + lineBreak
                         + Translate(QStringLiteral("Auch diese Chips eintragen?")));
    return true;
}

// The protocol rows of a batch: made while each card is entered, shown once
// the card is committed (or known not to be stored).
void TRlyZielSIKartenLesenForm::batchRows(TBatchCardEntry &entry)
{
    TReportGrid &grid = *ChildDBReport;
    const int nameLayout = protocolSettings().NameLayout;
    entry.RowText = [this, &grid, nameLayout](const TBatchRow &r) {
        return BatchRowText(grid, TProtocolTables{CardTeilnDB, TeilnStDB, KatDB, ClubDB}, r, nameLayout);
    };
    entry.Row = [&grid](const TBatchRow &r) {
        grid.AddLineRow(1, r.Line);
        if (!r.Cause.isEmpty())
            grid.AddRow(QStringLiteral("     ") + r.Cause);
    };
}

// A batch whose cards could not all be committed: the protocol says so
// below the rows of the cards not stored, the cause is shown, and the
// cards can be entered again.
void TRlyZielSIKartenLesenForm::batchNotStored(std::exception_ptr error)
{
    TReportGrid &grid = *ChildDBReport;
    BatchEntered = 0;
    BatchFailed = 0;
    BatchCancelled = false;
    CardTeilnDB.Refresh();
    TeilnStDB.Refresh();
    SITeilnDB.Refresh();
    grid.AddBlankRow();
    grid.AddRow(QStringLiteral("+++ ") + Translate(QStringLiteral("Speichern fehlgeschlagen: das Eintragen wurde "
                                                                  "abgebrochen. Bitte tragen Sie die Chips noch "
                                                                  "einmal ein.")),
                true);
    grid.AddRow(QStringLiteral("     ") + causeText(error));
    BatchRows = grid.Rows;
    presentError(error);
}

void TRlyZielSIKartenLesenForm::RestoreBatchRows()
{
    TReportGrid &grid = *ChildDBReport;
    for (int i = 0; i < BatchRows.Count(); ++i)
        grid.Rows.AddRow(BatchRows.Text(i), BatchRows.Kind(i));
    grid.AddRow(QString(), true);
}

void TRlyZielSIKartenLesenForm::EnterLogFileCards()
{
    if (!LogEntryPending) {
        // A rebuild of the report: the protocol of the entry, not a second entry.
        RestoreBatchRows();
        return;
    }
    LogEntryPending = false;
    BatchRows.Clear();
    const bool wasBusy = m_busy;
    m_busy = true;
    struct Idle
    {
        TRlyZielSIKartenLesenForm *w;
        bool was;
        ~Idle() { w->m_busy = was; }
    } idle{this, wasBusy};
    TReportGrid &grid = *ChildDBReport;
    grid.AddBlankRow();
    AddReportTextRow(Translate(QStringLiteral("Datei")) + QStringLiteral(": ") + ChosenLogFile);
    grid.AddBlankRow();

    TBatchCardEntry entry(TArrivalTables{CardTeilnDB, TeilnStDB, KatDB, SITeilnDB, PosReservDB, BahnteilDB},
                          arrivalSettings());
    entry.EnterCardsWithoutEvent = LogEntryNoEvent;
    batchRows(entry);
    std::unique_ptr<TBatchProgressBox> box;
    if (BatchProgress) {
        entry.Progress = BatchProgress;
    } else {
        box = std::make_unique<TBatchProgressBox>(this, ReportTitle);
        entry.Progress = [&box](int done, int total) { return (*box)(done, total); };
    }
    TBatchResult result;
    try {
        result = entry.EnterLogFile(ChosenLogFile);
    } catch (...) {
        box.reset();
        batchNotStored(std::current_exception());
        return;
    }
    box.reset();
    BatchEntered = result.Entered;
    BatchFailed = result.Failed;
    BatchCancelled = result.Cancelled;
    CardTeilnDB.Refresh();
    TeilnStDB.Refresh();
    SITeilnDB.Refresh();
    grid.AddBlankRow();
    if (result.Cancelled)
        grid.AddRow(QStringLiteral("+++ ") + Translate(QStringLiteral("Eintragen abgebrochen")) + QStringLiteral(": ")
                    + QString::number(result.Entered) + QLatin1Char(' ')
                    + Translate(QStringLiteral("Chips eingetragen")));
    if (result.OtherEvent > 0)
        grid.AddRow(QStringLiteral("+++ ")
                    + Translate(QStringLiteral("Chips fuer einen anderen Wettkampf gelesen, nicht eingetragen:"))
                    + QLatin1Char(' ') + QString::number(result.OtherEvent));
    if (result.NoEvent > 0)
        grid.AddRow(QStringLiteral("+++ ")
                    + Translate(QStringLiteral("Chips ohne Wettkampf (fruehere Version), nicht eingetragen:"))
                    + QLatin1Char(' ') + QString::number(result.NoEvent));
    grid.AddRow(QStringLiteral("***** ") + Translate(QLatin1String(Reminder)), true);
    BatchRows = grid.Rows;
    beep();
    ShowInfo(ReportTitle, QLatin1String(Reminder));
}

// ---- Station memories ----------------------------------------------------------------------------

void TRlyZielSIKartenLesenForm::miSIStationenAuslesenClick()
{
    if (!CanLeaveRecord())
        return;
    // Cards the finish reader holds now wait in the arrival's queue.
    m_busy = true;
    DrvData();
    if (SIDriver())
        SIDriver()->ClosePort();
    else if (m_emitDriver)
        m_emitDriver->ClosePort();
    struct EndCommand
    {
        TRlyZielSIKartenLesenForm *w;
        ~EndCommand()
        {
            w->StationReadOut = nullptr;
            runGuarded([this] { w->DrvData(); });
            w->m_busy = false;
            runGuarded([this] {
                w->startSession();
                w->runArrival();
            });
        }
    } end{this};
    ReportNumber = 9;
    ReportTitle = Translate(QStringLiteral("Chips aus dem Lesegeraet eintragen"));
    BatchRows.Clear();
    SwitchToReportMode();
    TChildFormAllg *readOut = nullptr;
    if (m_emit) {
        auto *w = new TNavZielEmitStationenAuslesenForm(this, nullptr);
        connect(w, &TNavZielEmitStationenAuslesenForm::ReadOutSave, this,
                [this] { runGuarded([this] { WMReadoutSave(); }); });
        readOut = w;
    } else {
        auto *w = new TNavZielSIStationenAuslesenForm(this, TNavZielSIStationenAuslesenForm::ReadCards, nullptr);
        connect(w, &TNavZielSIStationenAuslesenForm::ReadOutSave, this,
                [this] { runGuarded([this] { WMReadoutSave(); }); });
        readOut = w;
    }
    StationReadOut = readOut;
    if (ShowReadOut)
        ShowReadOut(readOut);
    else
        RunChildModal(readOut);
}

void TRlyZielSIKartenLesenForm::WMReadoutSave()
{
    struct Done
    {
        TRlyZielSIKartenLesenForm *w;
        bool ok = false;
        ~Done()
        {
            if (auto *si = qobject_cast<TNavZielSIStationenAuslesenForm *>(w->StationReadOut.data()))
                si->SaveDone(ok);
            else if (auto *em = qobject_cast<TNavZielEmitStationenAuslesenForm *>(w->StationReadOut.data()))
                em->SaveFinished(ok);
        }
    } done{this};
    if (m_emit)
        EnterStationCardsEmit();
    else
        EnterStationCardsSI();
    done.ok = true;
}

namespace {

QString fieldText(QObject *w, const char *name)
{
    const auto *e = w ? w->findChild<QLineEdit *>(QLatin1String(name)) : nullptr;
    return e ? e->text() : QString();
}

} // namespace

void TRlyZielSIKartenLesenForm::EnterStationCardsSI()
{
    auto *readOut = qobject_cast<TNavZielSIStationenAuslesenForm *>(StationReadOut.data());
    if (!readOut || !readOut->Driver())
        return;
    TReportGrid &grid = *ChildDBReport;
    grid.AddBlankRow();
    AddReportTextRow(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral("  ")
                     + Translate(QStringLiteral("SI-Station")) + QLatin1Char(' ') + fieldText(readOut, "fld_BoardNumber")
                     + QStringLiteral("  ") + fieldText(readOut, "fld_Funktion") + QLatin1Char(' ')
                     + fieldText(readOut, "fld_CodeNr"));
    grid.AddBlankRow();
    grid.AddRow(QStringLiteral(" "));
    std::vector<const TControlCard *> cards;
    for (const auto &card : readOut->Driver()->ReadCards)
        cards.push_back(card.get());
    if (cards.empty()) {
        grid.AddRow(QString(), true);
        BatchRows = grid.Rows;
        return;
    }
    EnterStationCards([&](TBatchCardEntry &entry) { return entry.EnterStationCardsSI(cards); });
}

void TRlyZielSIKartenLesenForm::EnterStationCardsEmit()
{
    auto *readOut = qobject_cast<TNavZielEmitStationenAuslesenForm *>(StationReadOut.data());
    if (!readOut)
        return;
    TReportGrid &grid = *ChildDBReport;
    grid.AddBlankRow();
    AddReportTextRow(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral("  ")
                     + Translate(QStringLiteral("Emit-Geraet")) + QStringLiteral("  ") + fieldText(readOut, "fld_emTyp")
                     + QStringLiteral("  ") + fieldText(readOut, "fld_MTRId"));
    grid.AddBlankRow();
    grid.AddRow(QStringLiteral(" "));
    const QList<TEmitControlCard> cards = readOut->CardList();
    if (cards.isEmpty()) {
        grid.AddRow(QString(), true);
        BatchRows = grid.Rows;
        return;
    }
    std::optional<QDate> day;
    if (readOut->DateSelected())
        day = readOut->SelectedDate();
    EnterStationCards([&](TBatchCardEntry &entry) { return entry.EnterStationCardsEmit(cards, day); });
}

// Enters a station's cards through `enter` with the read-out window's
// protocol rows and progress, then refreshes the cursors and reminds the
// user to check the read-out.
void TRlyZielSIKartenLesenForm::EnterStationCards(const std::function<TBatchResult(TBatchCardEntry &)> &enter)
{
    TReportGrid &grid = *ChildDBReport;
    const bool wasBusy = m_busy;
    m_busy = true;
    TBatchCardEntry entry(TArrivalTables{CardTeilnDB, TeilnStDB, KatDB, SITeilnDB, PosReservDB, BahnteilDB},
                          arrivalSettings());
    batchRows(entry);
    if (BatchProgress)
        entry.Progress = BatchProgress;
    TBatchResult result;
    try {
        result = enter(entry);
    } catch (...) {
        m_busy = wasBusy;
        batchNotStored(std::current_exception());
        // The read-out window keeps its cards for another save.
        silentAbort();
    }
    m_busy = wasBusy;
    BatchEntered = result.Entered;
    BatchFailed = result.Failed;
    BatchCancelled = result.Cancelled;
    CardTeilnDB.Refresh();
    TeilnStDB.Refresh();
    SITeilnDB.Refresh();
    grid.AddBlankRow();
    grid.AddRow(QStringLiteral("***** ") + Translate(QLatin1String(Reminder)), true);
    BatchRows = grid.Rows;
    beep();
    ShowInfo(ReportTitle, QLatin1String(Reminder));
}

} // namespace rdesk
