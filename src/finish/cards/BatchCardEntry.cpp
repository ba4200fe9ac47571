/*
 * Enters batches of card readouts, from a chip log file or from station cards, into the team,
 * runner and card tables. Each source method runs inside run, which opens group transactions on
 * demand, and loads a card into two records: m_log keeps the readout for rows and the chip log,
 * m_eval is checked against a course and saved. enterCard then lets storeCard find the owner,
 * choose the leg and write the tables in a nested transaction. Result rows and chip log records
 * are held back until their group is committed, so a group that fails can still be reported as not
 * stored.
 */
#include "finish/cards/BatchCardEntry.h"

#include "finish/readout/CardProtocol.h"
#include "finish/readout/FinishRule.h"

#include "data/Allgemein.h"
#include "data/Lookups.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/RunnerChips.h"
#include "data/TableChecks.h"
#include "platform/DateFormat.h"
#include "platform/Errors.h"
#include "platform/db/Table.h"
#include "report/RptGrids.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <optional>

namespace rdesk {

namespace {

const QString IdNr = QStringLiteral("IdNr");

int intOf(db::DataSet &t, const QString &field)
{
    // A null field becomes -1, so callers can treat missing ids, legs and numbers like values that
    // match nothing.
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

} // namespace

// The cards' own transactions are savepoints inside a batch transaction
// that is committed at least every half second and when the entry ends:
// a failing card is rolled back alone, and a synced commit per card would
// cost more than entering the card. A transaction left open (the entry
// failed) is rolled back.
class TBatchCommit
{
public:
    TBatchCommit(db::Database &db, qint64 everyMs) : m_db(db), m_everyMs(everyMs) {}
    // True when the card begins a group: its transaction holds the write
    // lock from here to its commit, no other desk commits meanwhile.
    bool BeforeCard()
    {
        // A card that finds a transaction open joins that group. The caller gets false and does
        // not look again for changes of other desks.
        if (m_tx)
            return false;
        m_tx.emplace(m_db);
        // The clock starts with the group, not with the batch, so Due measures how long the write
        // lock has been held.
        m_timer.start();
        return true;
    }
    // This is polled only between cards, so a group can overrun by one card. With a limit of 500
    // ms, a card ending at 490 ms lets the next one join, and the commit follows after that one.
    bool Due() const { return m_tx && m_timer.elapsed() >= m_everyMs; }
    void Commit()
    {
        // Without an open group this does nothing, so run can commit at its end even if the last
        // card has just closed its group.
        if (m_tx) {
            m_tx->commit();
            m_tx.reset();
        }
    }
    void Rollback() { m_tx.reset(); }

private:
    db::Database &m_db;
    qint64 m_everyMs;
    std::optional<db::Transaction> m_tx;
    QElapsedTimer m_timer;
};

// The working values of one card.
struct TBatchCardEntry::Owner
{
    // Here -1 means not found yet. storeCard and its helpers fill the values step by step, and
    // swapLeg may still move runnerId and leg to another runner of the team.
    int teamId = -1;
    int runnerId = -1;
    int leg = -1;
    int legCount = UnknownCategoryLegs;
    bool alreadyStored = false;
    bool reserve = false;
    int startNr = -1;
    WKZeit refusedFinish = NoTime; // the card's finish no leg takes (PlaceCardFinish), not taken
    bool refusedLongLeg = false;   // ... because it makes a leg of 12 hours or more in a short event
};

TBatchCardEntry::TBatchCardEntry(TArrivalTables tables, TArrivalSettings settings)
    : m_t(tables), m_settings(std::move(settings))
{
}

TBatchCardEntry::~TBatchCardEntry() = default;

void TBatchCardEntry::newRecords()
{
    // One pair of records serves the whole batch. Each source therefore calls Init and sets
    // Options again before filling them for the next card.
    const TArrivalSettings &s = m_settings;
    m_log = std::make_unique<TTxtSITeilnSatz>(-1, s.TimeFormat, s.ZeroDate, s.ZeroTime, s.ShowClockTime);
    m_eval = std::make_unique<TDBSITeilnSatz>(-1, s.TimeFormat, s.ZeroDate, s.ZeroTime, s.ShowClockTime);
    m_log->Options = s.Options;
    m_eval->Options = s.Options;
}

bool TBatchCardEntry::progress(int done, int total, TBatchResult &result)
{
    // The commit comes before the question whether to go on. Cancelling only ends the source's
    // loop; run then commits what is still open, so cards entered before the cancel stay entered.
    if (m_commit && m_commit->Due())
        commitGroup();
    if (Progress && !Progress(done, total)) {
        result.Cancelled = true;
        return false;
    }
    return true;
}

// ---- The sources ------------------------------------------------------------------------------

TBatchResult TBatchCardEntry::run(const std::function<void(TBatchResult &)> &body)
{
    TBatchResult result;
    newRecords();
    TBatchCommit commit(*m_t.Teiln.GetDatabase(), GroupMs);
    m_commit = &commit;
    // m_commit points to a local object. This guard is declared after it and so destroyed before
    // it, which clears the pointer on return and on an exception. In the catch block below the
    // pointer is still set, as abandonGroup needs it.
    struct Forget
    {
        TBatchCommit *&c;
        ~Forget() { c = nullptr; }
    } forget{m_commit};
    m_groupRows.clear();
    m_groupLog.clear();
    m_groupEntered = 0;
    try {
        body(result);
        // The last commit stands inside the try block so that its failure also turns the group's
        // rows into failures.
        commitGroup();
    } catch (...) {
        abandonGroup(result);
        throw;
    }
    return result;
}

// The open group is committed; then its rows are handed over and its
// station cards appended to the chip log.
void TBatchCardEntry::commitGroup()
{
    step("commit");
    m_watch.Seen(m_t); // the group's own writes
    m_commit->Commit();
    // Zeroed directly after the commit: if a later step throws, abandonGroup must not take
    // committed cards off the Entered count.
    m_groupEntered = 0;
    handOverRows();
    if (!m_groupLog.isEmpty()) {
        const QList<QByteArray> records = std::move(m_groupLog);
        m_groupLog.clear();
        // A failing log append is shown but not passed on. The cards are already committed, and an
        // exception here would end the whole batch.
        try {
            AppendChipLogRecords(m_settings.ChipLogFile, records);
        } catch (...) {
            presentError(std::current_exception());
        }
    }
}

// The open group could not be committed: rolled back, its cards listed as
// not stored, nothing of them logged.
void TBatchCardEntry::abandonGroup(TBatchResult &result)
{
    // The rollback must come first, because the tables are refreshed next and have to read the
    // state without the group.
    m_commit->Rollback();
    forgetRolledBack();
    for (TBatchRow &r : m_groupRows) {
        // Rows with Found false were rejected and counted before the group broke down. They keep
        // their own text and are not counted again.
        if (!r.Found)
            continue;
        r.Found = false;
        r.Text = QLatin1String(NotStoredText);
        r.Cause.clear();
        // The line was made for an entered card, so it is made again. With Found false,
        // BatchRowText stops before the team columns and needs no cursor on a team.
        r.Line = RowText ? RowText(r) : QString();
    }
    // Moves just the group's entered cards to the failures. With Entered 20 and Failed 2, a group
    // of four entered cards and one rejected card gives 16 and 6; the rejected one is already
    // among the 2.
    result.Entered -= m_groupEntered;
    result.Failed += m_groupEntered;
    m_groupEntered = 0;
    m_groupLog.clear();
    handOverRows();
}

void TBatchCardEntry::handOverRows()
{
    std::vector<TBatchRow> rows;
    // The list is emptied before the first callback, so an exception from Row cannot lead to the
    // same rows being handed over twice.
    rows.swap(m_groupRows);
    if (Row)
        for (const TBatchRow &r : rows)
            Row(r);
}

TBatchResult TBatchCardEntry::EnterLogFile(const QString &fileName)
{
    return run([&](TBatchResult &result) {
        TCardFile file;
        file.File.setFileName(fileName);
        // The exception leaves through run, which finds an empty group, changes no counts and
        // passes it on to the caller.
        if (!file.File.open(QIODevice::ReadOnly))
            throw EUserError(Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")) + QLatin1Char(' ')
                             + fileName);
        const qint64 count = file.RecordCount();
        const TArrivalSettings &s = m_settings;
        const QByteArray event = ChipLogEventMark(s.EventId);
        for (qint64 i = 0; i < count; ++i) {
            m_log->Init(s.TimeFormat, s.ZeroTime, s.ZeroDate, s.ShowClockTime);
            m_log->Options = s.Options;
            m_log->RecNo = std::int32_t(i);
            m_log->ReadRecord(file);
            // Such a record is counted but gets no row. The other records are sorted by their
            // event mark: a different mark is refused, an empty one passes only with
            // EnterCardsWithoutEvent, and only then is m_eval prepared.
            if (m_log->SIKartenNr == -5) {
                ++result.Skipped;
            } else if (!m_log->EventMark.isEmpty() && m_log->EventMark != event) {
                row(false, QLatin1String(OtherEventText), nullptr);
                ++result.OtherEvent;
            } else if (m_log->EventMark.isEmpty() && !EnterCardsWithoutEvent) {
                row(false, QLatin1String(NoEventText), nullptr);
                ++result.NoEvent;
            } else {
                m_eval->Init(s.TimeFormat, s.ZeroTime, s.ZeroDate, s.ShowClockTime);
                m_eval->Options = s.Options;
                if (m_eval->Assign(*m_log)) {
                    if (m_eval->IsEmit()) // the log holds the cards of both systems
                        m_eval->TakeFinishControl();
                    enterCard(TKind::LogFile, result);
                } else {
                    row(false, QStringLiteral("Fehlerhafter Chip"), nullptr);
                    ++result.Failed;
                }
            }
            if (!progress(int(i + 1), int(count), result))
                break;
        }
    });
}

TBatchResult TBatchCardEntry::EnterStationCardsSI(const std::vector<const TControlCard *> &cards)
{
    return run([&](TBatchResult &result) {
        const TArrivalSettings &s = m_settings;
        int done = 0;
        for (const TControlCard *card : cards) {
            m_log->Init(s.TimeFormat, s.ZeroTime, s.ZeroDate, s.ShowClockTime);
            m_eval->Init(s.TimeFormat, s.ZeroTime, s.ZeroDate, s.ShowClockTime);
            m_log->Options = s.Options;
            m_eval->Options = s.Options;
            bool ok = card && card->IsValid();
            if (ok) {
                // Both records are filled from the same card, because enterCard judges and saves
                // m_eval but takes the chip number, the row and the log record from m_log.
                ok = m_log->FillFromControlCard(*card) && m_eval->FillFromControlCard(*card);
            } else if (card) {
                // row takes the chip number from m_log, so an unreadable card can still be
                // identified in the list. A null card has no number to give.
                m_log->SIKartenNr = card->CardNumber;
            }
            if (ok) {
                enterCard(TKind::Station, result);
            } else {
                row(false, QStringLiteral("Fehlerhafter Chip"), nullptr);
                ++result.Failed;
            }
            if (!progress(++done, int(cards.size()), result))
                break;
        }
    });
}

TBatchResult TBatchCardEntry::EnterStationCardsEmit(const QList<TEmitControlCard> &cards, std::optional<QDate> day)
{
    return run([&](TBatchResult &result) {
        const TArrivalSettings &s = m_settings;
        int done = 0;
        for (const TEmitControlCard &card : cards) {
            // Counted before the day filter so that done keeps step with the total. If the first
            // three of ten cards are skipped, the first progress report is 4 of 10.
            ++done;
            // Once a day is given, a card without a valid read time is skipped as well, since it
            // cannot be assigned to that day.
            if (day && (!card.ReadTime.isValid() || card.ReadTime.date() != *day)) {
                ++result.Skipped;
                continue;
            }
            m_log->Init(s.TimeFormat, s.ZeroTime, s.ZeroDate, s.ShowClockTime);
            m_eval->Init(s.TimeFormat, s.ZeroTime, s.ZeroDate, s.ShowClockTime);
            m_log->Options = s.Options;
            m_eval->Options = s.Options;
            if (m_log->FillFromEmitCard(card) && m_eval->FillFromEmitCard(card)) {
                m_eval->TakeFinishControl();
                // The row and the chip log record take the read time from m_log, so it has to
                // follow the value m_eval holds after TakeFinishControl.
                m_log->SILesezeit = m_eval->SILesezeit;
                enterCard(TKind::Station, result);
            } else {
                m_log->SIKartenNr = card.CardNo;
                row(false, QStringLiteral("Fehlerhafter Chip"), nullptr);
                ++result.Failed;
            }
            if (!progress(done, int(cards.size()), result))
                break;
        }
    });
}

// ---- One card ---------------------------------------------------------------------------------

void TBatchCardEntry::step(const char *name) const
{
    if (WriteStep)
        WriteStep(name, m_log ? m_log->SIKartenNr : -1);
}

bool TBatchCardEntry::locateId(db::Table &table, int id)
{
    return table.Locate(IdNr, id);
}

bool TBatchCardEntry::locateRunner(int teamId, int leg)
{
    // This moves the runner cursor. Callers read IdNr or SIKartenNr from it afterwards and have to
    // go back to their own runner if they reject the leg.
    return m_t.TeilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg});
}

// The row waits with its group; its line is made now, while the tables
// stand on the card's team and runner.
void TBatchCardEntry::row(bool found, const QString &text, const Owner *o, const QString &cause)
{
    TBatchRow r;
    r.Found = found;
    r.Text = text;
    r.ReadTime = m_log->SILesezeit;
    r.Chip = m_log->SIKartenNr;
    r.CardStartNo = m_log->CardStartNo;
    r.Cause = cause;
    // Without an owner the ids keep their defaults, and the row carries only what the card itself
    // tells.
    if (o) {
        r.TeamId = o->teamId;
        r.RunnerId = o->runnerId;
        r.Leg = o->leg;
    }
    if (RowText)
        r.Line = RowText(r);
    m_groupRows.push_back(std::move(r));
}

void TBatchCardEntry::enterCard(TKind kind, TBatchResult &result)
{
    // A group's write lock that cannot be had ends the entry (no card of
    // it is the cause).
    if (m_commit && m_commit->BeforeCard())
        m_lookAgain = true;
    // From here each card ends in exactly one row and one count: an exception or a missing owner
    // counts as failed, everything else as entered. A failure stays with its card and the batch
    // goes on.
    Owner o;
    bool stored = false;
    try {
        stored = storeCard(kind, o);
    } catch (...) {
        const QString cause = errorText(std::current_exception());
        // The card's own transaction is already undone when this handler runs, but the cursors may
        // still show its writes or stand in an edit.
        forgetRolledBack();
        row(false, QStringLiteral("Fehlerhafter Chip"), nullptr, cause);
        ++result.Failed;
        return;
    }
    if (!stored) {
        row(false, QStringLiteral("!!! Eigentuemer nicht gefunden"), nullptr);
        ++result.Failed;
        return;
    }
    ++result.Entered;
    // Counted apart from the total so that abandonGroup knows how many entries to take back.
    ++m_groupEntered;
    // Storing has moved the cursors. They must stand on the final team and runner before row is
    // called, because the line is made from them.
    locateId(m_t.Teiln, o.teamId);
    locateId(m_t.TeilnSt, o.runnerId);
    const QString text = o.reserve
                             ? QStringLiteral("eingefuegt in Reserveplatz")
                             : (o.alreadyStored ? QStringLiteral("ueberschrieben") : QStringLiteral("neu eingetragen"));
    QString cause;
    // A refused finish does not reject the card. It is stored and listed as entered, with the
    // reason as its cause.
    if (o.refusedFinish != NoTime) {
        TProtocolSettings s;
        s.TimeFormat = m_settings.TimeFormat;
        s.Absolute = m_settings.ShowClockTime;
        s.ZeroTime = m_settings.ZeroTime;
        cause = RefusedFinishText(s, o.refusedFinish, o.refusedLongLeg);
    }
    row(true, text, &o, cause);
    // Only station cards are appended; cards entered from a log file are not written to the log
    // again.
    if (kind == TKind::Station && !m_settings.ChipLogFile.isEmpty()) {
        // The card goes to the chip log with the team's start number and
        // the leg that finally took it, once its group is committed.
        m_log->SetStartFinish(NoTime, NoTime);
        // row has already copied the card's own start number, so overwriting it here changes only
        // the log record. A card on a reserve place gets -1.
        m_log->CardStartNo = o.reserve ? -1 : o.startNr;
        // legFromRecord reads this byte when the log is entered later, and so finds the leg again
        // even if the chip is registered for several legs.
        m_log->LogByte = std::uint8_t(o.leg);
        m_log->EventMark = ChipLogEventMark(m_settings.EventId);
        m_groupLog.append(m_log->EncodeRecord());
    }
}

bool TBatchCardEntry::findOwner(int chip, Owner &o)
{
    // Only positive chip numbers are looked up. If the runner is found but the team is not, the
    // card goes on to a reserve place as if the chip were unknown.
    if (chip > 0 && m_t.TeilnSt.Locate(QStringLiteral("SIKartenNr"), chip)) {
        const int team = intOf(m_t.TeilnSt, QStringLiteral("StIdNr"));
        const int runner = intOf(m_t.TeilnSt, IdNr);
        if (locateId(m_t.Teiln, team)) {
            o.teamId = team;
            o.runnerId = runner;
            locateId(m_t.TeilnSt, runner);
            return true;
        }
    }
    int runner = -1;
    try {
        // With no reserve place to be had, the error is only logged and the result is false, which
        // enterCard reports as an owner not found.
        runner = RlyWKDaten->AddReserveRunner(m_t.Teiln, m_t.TeilnSt);
    } catch (...) {
        logDiscardedError("TBatchCardEntry: no reserve place");
        runner = -1;
    }
    if (runner <= 0)
        return false;
    o.reserve = true;
    o.runnerId = runner;
    if (!locateId(m_t.TeilnSt, runner))
        return false;
    o.teamId = intOf(m_t.TeilnSt, QStringLiteral("StIdNr"));
    step("reserve");
    return locateId(m_t.Teiln, o.teamId);
}

void TBatchCardEntry::legFromRecord(int chip, Owner &o)
{
    const int recordLeg = m_log->LogByte;
    // Out of range means the record names no usable leg, and an equal leg needs no change. In both
    // cases the runner from findOwner stands.
    if (recordLeg < 1 || recordLeg > MaxLegs || recordLeg == o.leg)
        return;
    // The recorded leg counts only if its runner has this chip. If chip 1234 is on legs 1 and 3
    // and findOwner stopped at leg 1, a record with leg 3 moves the card there. If leg 3 has
    // another chip, leg 1 stays.
    if (locateRunner(o.teamId, recordLeg) && intOf(m_t.TeilnSt, QStringLiteral("SIKartenNr")) == chip) {
        o.runnerId = intOf(m_t.TeilnSt, IdNr);
        o.leg = recordLeg;
        return;
    }
    locateId(m_t.TeilnSt, o.runnerId);
}

// A mispunched card of a runner without a stored card goes to the first leg
// of the team on whose course it is clean; the two runners exchange chips.
void TBatchCardEntry::swapLeg(Owner &o, TRunnerChips &chips)
{
    TDBSITeilnSatz &card = *m_eval;
    // A stored card ties the runner to the chip, so a new readout of it stays on that leg even
    // when mispunched.
    if (card.CheckResult() != TCheckResult::Mispunched || o.alreadyStored || o.legCount <= 0)
        return;
    const int first = o.runnerId;
    for (int j = 1; j <= o.legCount && j <= MaxLegs; ++j) {
        // The search stops at the first missing leg; legs behind a gap are not tried.
        if (!locateRunner(o.teamId, j))
            break;
        const int runner = intOf(m_t.TeilnSt, IdNr);
        // A runner who already has a stored card is passed over, so the swap cannot replace
        // another runner's result.
        if (LocateCard(runner, m_t.SITeiln))
            continue;
        locateRunner(o.teamId, j);
        // The check always judges the course loaded last, so runner, course and check result have
        // to be renewed together for each leg tried.
        card.RecNo = runner;
        LoadLegBahn(card, m_t);
        card.CheckPunches();
        if (card.CheckResult() != TCheckResult::OK)
            continue;
        // Example: chip 501 belongs to the runner of leg 1 but is clean on leg 2, whose runner has
        // 502. Leg 1 gets 502 and leg 2 gets 501. The old chip of leg 2 must be read before it is
        // overwritten.
        if (runner != first) {
            // the runners exchange their chips (settled when the card is stored)
            chips.Register(first, chips.Registered(runner));
            chips.Register(runner, m_log->SIKartenNr);
            step("swap");
        }
        o.runnerId = runner;
        o.leg = j;
        locateId(m_t.TeilnSt, runner);
        return;
    }
    // No leg fits. The record still holds the course of the last leg tried, so the original
    // runner's course is loaded and checked again before the card is saved as mispunched.
    locateId(m_t.TeilnSt, first);
    card.RecNo = first;
    LoadLegBahn(card, m_t);
    card.CheckPunches();
}

bool TBatchCardEntry::storeCard(TKind kind, Owner &o)
{
    TDBSITeilnSatz &eval = *m_eval;
    const int chip = m_log->SIKartenNr;
    // Each return or exception before the commit below undoes all writes of this card, including a
    // reserve place just taken.
    db::Transaction tx(*m_t.Teiln.GetDatabase());
    // The first card of a group (the group's transaction holds the write
    // lock, no other desk commits until it is committed) reads what another
    // desk committed since the cursors were read: a start, a mass start, a
    // chip, a card. This card and the group's next ones are judged against it.
    if (m_lookAgain) {
        m_watch.RefreshWhenChanged(m_t);
        m_lookAgain = false;
    }
    // The order from here matters: owner, then leg, then course check, then a possible swap. The
    // finish and the table writes depend on the leg that results.
    if (!findOwner(chip, o))
        return false;
    o.leg = intOf(m_t.TeilnSt, QStringLiteral("LNr"));
    o.legCount = UnknownCategoryLegs;
    if (m_t.Kat.Locate(QStringLiteral("KatNr"), intOf(m_t.Teiln, QStringLiteral("KatNr"))))
        o.legCount = intOf(m_t.Kat, QStringLiteral("AnzL"));
    if (kind == TKind::LogFile)
        legFromRecord(chip, o);
    // Asked before saving, since afterwards a card would always be there. The answer decides
    // between a new and an overwritten entry and blocks swapLeg.
    o.alreadyStored = LocateCard(o.runnerId, m_t.SITeiln);
    TRunnerChips chips(m_t.TeilnSt, m_t.SITeiln);
    chips.Touch(o.runnerId);
    locateId(m_t.TeilnSt, o.runnerId);
    eval.RecNo = o.runnerId;
    LoadLegBahn(eval, m_t);
    eval.CheckPunches();
    swapLeg(o, chips);
    locateId(m_t.Teiln, o.teamId);
    locateId(m_t.TeilnSt, o.runnerId);

    // Read only after swapLeg, because the finish is taken for the leg that finally gets the card.
    const TPlacedFinish cardFinish = ReadCardLegFinish(eval, m_t, o.leg);
    o.refusedFinish = cardFinish.Refused;
    o.refusedLongLeg = cardFinish.LongLeg;
    eval.ResetPositions();
    const bool mispunched = eval.CheckResult() == TCheckResult::Mispunched;
    eval.LegFinish = ArrivalLegFinish(m_t, o.runnerId, o.leg, eval, cardFinish.Finish, m_settings.Options);
    // Throwing instead of returning false keeps the cause apart: false would be reported as an
    // owner not found.
    if (!eval.SaveToDataset(m_t.SITeiln))
        throw EUserError(Translate(QStringLiteral("Der Chip konnte nicht gespeichert werden.")));
    DropSameReadOutsWithoutRunner(m_t.SITeiln, o.runnerId);
    step("card");

    // Repeated because swapLeg may have put another runner in place of the one touched above.
    chips.Touch(o.runnerId);
    chips.Settle();
    step("runner");

    locateId(m_t.Teiln, o.teamId);
    WriteCardLeg(m_t, o.teamId, o.leg, mispunched, cardFinish,
                 TEventTiming{m_settings.ZeroTime, m_settings.ZeroDate, m_settings.Options});
    step("team");
    // The team's category decides, not the way the owner was found. A chip already registered on a
    // reserve team is therefore also reported as a reserve place.
    o.reserve = intOf(m_t.Teiln, QStringLiteral("KatNr")) == ReserveKatNr;
    o.startNr = intOf(m_t.Teiln, QStringLiteral("StartNr"));
    // This ends only the card's nested transaction. The card is lasting once its group is
    // committed.
    tx.commit();
    return true;
}

void TBatchCardEntry::forgetRolledBack()
{
    m_watch.Forget();
    // Makes the next card look for changes even in the middle of a group, not just at the start of
    // one.
    m_lookAgain = true;
    for (db::Table *t : {&m_t.Teiln, &m_t.TeilnSt, &m_t.SITeiln, &m_t.Kat}) {
        try {
            // A table left in an edit or insert by the failed card has to drop it before it is
            // read again. Errors are caught per table so that one failure does not keep the others
            // from being refreshed.
            if (t->State() == db::dsEdit || t->State() == db::dsInsert)
                t->Cancel();
            if (t->Active())
                t->Refresh();
        } catch (...) {
            logDiscardedError("TBatchCardEntry::forgetRolledBack");
        }
    }
}

// ---- Protocol rows ----------------------------------------------------------------------------

QString BatchRowText(const TReportGrid &grid, TProtocolTables t, const TBatchRow &r, int nameLayout)
{
    // Start numbers and legs count from 1, so 0 and the -1 of a null field both give an empty
    // cell.
    const auto positive = [](int v) { return v > 0 ? QString::number(v) : QString(); };
    QString row;
    grid.NewLineRow(1, row);
    if (r.ReadTime > 0)
        grid.SetLineCell(1, row, DaysToDateTime(r.ReadTime).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                         zfReadTime, 0);
    if (r.Chip >= 0)
        grid.SetLineCell(1, row, QString::number(r.Chip), zfChip, 0);
    // The row keeps the untranslated text; it is translated only for display.
    grid.SetLineCell(1, row, Translate(r.Text), zfText, 0);
    if (!r.Found) {
        grid.SetLineCell(1, row, positive(r.CardStartNo), zfStartNr, 0);
        return row;
    }
    // From here the cells come from wherever the team and runner cursors stand. The caller must
    // have placed them on the row's team and runner; the ids in the row are not looked up.
    const int katNr = intOf(t.Teiln, QStringLiteral("KatNr"));
    grid.SetLineCell(1, row, TeamDisplayName(t.Teiln, t.Club), zfTeam, 0);
    if (t.Club.Locate(QStringLiteral("ClubNr"), intOf(t.Teiln, QStringLiteral("ClubNr"))))
        grid.SetLineCell(1, row, t.Club.FieldByName(QStringLiteral("Nat")).AsString(), zfNat, 0);
    grid.SetLineCell(1, row, PersonName(t.TeilnSt, nameLayout), zfName, 0);
    grid.SetLineCell(1, row, KatLangById(katNr, t.Kat), zfKatLang, 0);
    grid.SetLineCell(1, row, KatKurzById(katNr, t.Kat), zfKatKurz, 0);
    const int jgg = intOf(t.TeilnSt, QStringLiteral("Jgg"));
    // Shows two digits with a leading zero: 1987 gives 87 and 2005 gives 05.
    if (jgg >= 0)
        grid.SetLineCell(1, row, QStringLiteral("%1").arg(jgg % 100, 2, 10, QLatin1Char('0')), zfJgg, 0);
    grid.SetLineCell(1, row, positive(intOf(t.Teiln, QStringLiteral("StartNr"))), zfStartNr, 0);
    grid.SetLineCell(1, row, positive(intOf(t.TeilnSt, QStringLiteral("LNr"))), zfLeg, 0);
    for (int k = 0; k < 3; ++k) {
        // Fields Text1 to Text3 and Num1 to Num3 go to column ids counted up from zfText1 and
        // zfNum1, so those ids have to stay consecutive.
        grid.SetLineCell(1, row, t.Teiln.FieldByName(QStringLiteral("Text%1").arg(k + 1)).AsString(), zfText1 + k, 0);
        const int num = intOf(t.Teiln, QStringLiteral("Num%1").arg(k + 1));
        // Unlike a start number, 0 is shown here; only null and negative values leave the cell
        // empty.
        grid.SetLineCell(1, row, num >= 0 ? QString::number(num) : QString(), zfNum1 + k, 0);
    }
    return row;
}

} // namespace rdesk
