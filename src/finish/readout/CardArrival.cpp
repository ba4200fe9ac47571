#include "finish/readout/CardArrival.h"

#include "finish/readout/FinishRule.h"

#include "data/Allgemein.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/RunnerChips.h"
#include "data/TableChecks.h"
#include "devices/cards/SIKartenTXT.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QSqlQuery>

#include <sys/file.h>

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace rdesk {

namespace {

// A brief wait for another desk's lock whose milliseconds waited are added
// to `total` when it ends, however it ends.
class CountedLockWait
{
public:
    CountedLockWait(int ms, qint64 &total) : m_wait(ms), m_total(total) {}
    ~CountedLockWait() { m_total += m_wait.WaitedMs(); }
    CountedLockWait(const CountedLockWait &) = delete;
    CountedLockWait &operator=(const CountedLockWait &) = delete;

private:
    db::LockWaitBudget m_wait;
    qint64 &m_total;
};

const QString IdNr = QStringLiteral("IdNr");

int intOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

WKZeit timeOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? NoTime : f.AsInteger();
}

void cancelEdit(db::Table &t)
{
    if (t.State() == db::dsEdit || t.State() == db::dsInsert)
        t.Cancel();
}

QString badCardText()
{
    return QStringLiteral("Fehlerhafter Chip.\\\\nLesen Sie diesen Chip noch einmal!");
}

} // namespace

// The course a card record was checked against (what ClearCourse clears),
// kept while the record is loaded again.
struct TCardArrival::Course
{
    QString name;
    double km = 0;
    std::int16_t hm = 0;
    TCourseCodeList codes;
    TCourseCodeList freeCodes;
    std::int32_t checkType = 0;
    bool noCourse = false;

    static Course Of(const TSITeilnSatz &card)
    {
        return {card.CourseName, card.CourseKm, card.CourseHm, card.CourseCodes,
                card.FreeCodes,  card.CodeCheckTyp, card.NoCourse};
    }
    void GiveTo(TSITeilnSatz &card) const
    {
        card.CourseName = name;
        card.CourseKm = km;
        card.CourseHm = hm;
        card.CourseCodes = codes;
        card.FreeCodes = freeCodes;
        card.CodeCheckTyp = checkType;
        card.NoCourse = noCourse;
    }
};

struct TCardArrival::Courses
{
    std::map<std::pair<int, QString>, Course> byLegCourse;   // (BahnNr, Var)
};

bool TWaitingCard::IsEmit() const
{
    return Emit.has_value() || (FromLog() && LogEmit);
}

int TWaitingCard::ChipNumber() const
{
    if (Emit)
        return Emit->CardNo;
    if (FromLog())
        return LogChip;
    return SI ? SI->CardNumber : -1;
}

// The working values of one card.
struct TCardArrival::Owner
{
    int startNr = -1;
    int leg = -1;
    bool found = false;
    bool byStartNr = false;
    bool fromLaterLeg = false;
    bool alreadyStored = false;
    bool reserve = false;        // a new reserve place takes the card
    bool noSwap = false;
    bool startNrNotFound = false; // the last lookup by the start number entered found no runner
    int teamId = -1;
    int runnerId = -1;
    int katNr = -1;
};

TCardArrival::TCardArrival(TArrivalTables tables, TArrivalSettings settings)
    : m_t(tables), m_settings(std::move(settings))
{
}

TCardArrival::~TCardArrival()
{
    if (m_cardFieldsHook != 0)
        m_t.SITeiln.BeforeClose.remove(m_cardFieldsHook);
}

TSITeilnFields &TCardArrival::cardFields()
{
    if (!m_cardFields) {
        m_cardFields = std::make_unique<TSITeilnFields>(m_t.SITeiln);
        // The fields go with the table's closing.
        if (m_cardFieldsHook == 0)
            m_cardFieldsHook = m_t.SITeiln.BeforeClose.add([this](db::DataSet &) { m_cardFields.reset(); });
    }
    return *m_cardFields;
}

void TCardArrival::Add(TWaitingCard card)
{
    m_queue.push_back(Queued{std::move(card), nullptr, Clock::instance().now()});
}

int TCardArrival::WaitingNotKept() const
{
    return int(std::count_if(m_queue.begin(), m_queue.end(), [](const Queued &q) { return !q.Card.Kept(); }));
}

int TCardArrival::TakeOverKept()
{
    m_refusedKept.clear();
    TKeptCards *kept = keptCards();
    if (!kept)
        return 0;
    std::deque<Queued> taken;
    const QList<TKeptCard> cards = kept->TakeOver();
    for (const TKeptCard &k : kept->Refused()) {
        TTxtSITeilnSatz record(-1, m_settings.TimeFormat, m_settings.ZeroDate, m_settings.ZeroTime,
                               m_settings.ShowClockTime);
        m_refusedKept.append(DecodeChipLogRecord(record, k.Record) ? record.SIKartenNr : -1);
    }
    for (const TKeptCard &k : cards) {
        const bool queued = std::any_of(m_queue.begin(), m_queue.end(),
                                        [&k](const Queued &q) { return q.Card.KeptNote == k.Note; });
        if (queued)
            continue;
        TTxtSITeilnSatz record(-1, m_settings.TimeFormat, m_settings.ZeroDate, m_settings.ZeroTime,
                               m_settings.ShowClockTime);
        if (!DecodeChipLogRecord(record, k.Record)) {
            kept->Drop(k.Note); // the log holds it as read
            continue;
        }
        TWaitingCard card;
        card.LogRecord = k.Record;
        card.LogChip = record.SIKartenNr;
        card.LogEmit = record.IsEmit();
        card.KeptNote = k.Note;
        card.ReadTime = record.SILesezeit;
        Queued q{std::move(card), nullptr, Clock::instance().now()};
        q.TakenOver = true;
        taken.push_back(std::move(q));
    }
    const int count = int(taken.size());
    m_queue.insert(m_queue.begin(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    return count;
}

void TCardArrival::SetLastChip(int chip)
{
    if (chip != m_lastChip)
        m_lastChipSeen = QDateTime();
    m_lastChip = chip;
}

void TCardArrival::Run()
{
    if (m_running)
        return;
    m_running = true;
    m_lastStored = false;
    // Cards that waited already are safe in the chip log: a try again waits
    // only a little.
    m_waitMs = m_lockWait && !m_queue.empty() ? LockRetryWaitMs : LockWaitMs;
    m_lockWait = false;
    struct Done
    {
        bool &running;
        ~Done() { running = false; }
    } done{m_running};
    while (!m_queue.empty()) {
        // Nothing is asked and nothing waits in the long busy wait while
        // another desk holds the write lock: the card waits in the queue,
        // kept safe in the chip log.
        if (!writable()) {
            keepWaiting();
            m_lockWait = true;
            return;
        }
        Queued q = std::move(m_queue.front());
        m_queue.pop_front();
        m_cardStored = false;
        m_heldAlready = false;
        if (!handle(q)) {
            m_queue.push_front(std::move(q));
            keepWaiting();
            m_lockWait = true;
            return;
        }
        if (!m_cardStored)
            doneWithKept(q.Card); // left: the log keeps it as read
        if (q.TakenOver)
            tookOver(q);
    }
}

// A card taken over is handled: once the last of them is, the arrival says
// what became of them.
void TCardArrival::tookOver(const Queued &q)
{
    m_takenOver.append(TTakenOverCard{q.Card.ChipNumber(), m_cardStored || m_heldAlready ? m_storedFor : QString(),
                                      m_heldAlready});
    if (std::any_of(m_queue.begin(), m_queue.end(), [](const Queued &w) { return w.TakenOver; }))
        return;
    const QList<TTakenOverCard> cards = std::exchange(m_takenOver, {});
    if (TookOver) {
        front();
        TookOver(cards);
        front();
    }
}

// ---- Cards kept in the chip log while they wait -----------------------------------------------

TKeptCards *TCardArrival::keptCards()
{
    if (m_settings.ChipLogFile.isEmpty())
        return nullptr;
    if (!m_kept || m_kept->ChipLogFile() != m_settings.ChipLogFile || m_keptEvent != m_settings.EventId) {
        m_kept = std::make_unique<TKeptCards>(m_settings.ChipLogFile, m_settings.EventId);
        m_keptEvent = m_settings.EventId;
    }
    return m_kept.get();
}

// Every waiting card is kept safe in the chip log and acknowledged (its
// runner hears the station and goes), once. A card that cannot be read
// whole is not: it is read again. An Emit card that comes again while it
// lies on the reader is the same read-out and is left.
void TCardArrival::keepWaiting()
{
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        Queued &q = *it;
        const TWaitingCard &card = q.Card;
        if (card.Kept() || q.KeepFailed || (!card.IsEmit() && !(card.SI && card.SI->IsValid()))) {
            ++it;
            continue;
        }
        if (card.IsEmit()) {
            const auto earlier = std::find_if(m_queue.begin(), it, [&](const Queued &e) {
                return e.Card.IsEmit() && e.Card.ChipNumber() == card.ChipNumber() && e.Seen.isValid()
                       && q.Seen.isValid() && e.Seen.msecsTo(q.Seen) < EmitRepeatMs && e.Seen <= q.Seen;
            });
            if (earlier != it) {
                earlier->Seen = q.Seen;
                it = m_queue.erase(it);
                continue;
            }
            if (!q.Settled && repeatOfLastCard(card)) {
                it = m_queue.erase(it);
                continue;
            }
        }
        if (!keep(q)) {
            q.KeepFailed = true;
        } else if (!card.IsEmit() && Acknowledge) {
            Acknowledge(true);
        }
        ++it;
    }
}

// Appends the card to the chip log as read (no owner yet) and notes it.
bool TCardArrival::keep(Queued &q)
{
    TKeptCards *kept = keptCards();
    if (!kept)
        return false;
    try {
        readEventTiming();
        TTxtSITeilnSatz log(-1, m_settings.TimeFormat, m_settings.ZeroDate, m_settings.ZeroTime,
                            m_settings.ShowClockTime);
        fill(log, q.Card);
        log.SetStartFinish(NoTime, NoTime);
        log.CardStartNo = -1;
        log.LogByte = 0;
        log.RecNo = -1;
        log.EventMark = ChipLogEventMark(m_settings.EventId);
        const double readTime = log.SILesezeit;
        const qint64 note = kept->Keep(log.EncodeRecord());
        if (note < 0)
            return false;
        q.Card.KeptNote = note;
        q.Card.ReadTime = readTime;
        return true;
    } catch (...) {
        logDiscardedError("TCardArrival::keep");
        return false;
    }
}

void TCardArrival::doneWithKept(const TWaitingCard &card)
{
    if (card.Kept() && m_kept)
        m_kept->Drop(card.KeptNote);
}

// A card a desk that ended had kept: the event holds it already when that
// desk stored it and ended before it could say so. The runner it was stored
// for, -1 when the event does not hold it.
int TCardArrival::storedAlready(const TWaitingCard &card)
{
    if (!card.FromLog() || !(card.ReadTime > 0))
        return -1;
    const QVariant row = m_t.SITeiln.GetDatabase()->scalar(
        QStringLiteral("SELECT IdNr FROM SITeiln WHERE SIKartenNr = ? AND (SILesezeit = ? OR SIManzeit = ?) LIMIT 1"),
        QVariantList{card.ChipNumber(), card.ReadTime, card.ReadTime}, QStringLiteral("SITeiln"));
    return row.isValid() && !row.isNull() ? row.toInt() : -1;
}

// The card is in the event for `runnerId` already: the arrival says for
// whom, and its record in the chip log gets that owner where the log still
// holds it as read.
void TCardArrival::heldAlready(const TWaitingCard &card, int runnerId)
{
    Owner o;
    o.runnerId = runnerId;
    if (locateId(m_t.TeilnSt, runnerId)) {
        o.leg = intOf(m_t.TeilnSt, QStringLiteral("LNr"));
        o.teamId = intOf(m_t.TeilnSt, QStringLiteral("StIdNr"));
        if (locateId(m_t.Teiln, o.teamId)) {
            o.katNr = intOf(m_t.Teiln, QStringLiteral("KatNr"));
            o.reserve = o.katNr == ReserveKatNr;
            o.startNr = o.reserve ? -1 : intOf(m_t.Teiln, QStringLiteral("StartNr"));
        }
        locateId(m_t.TeilnSt, runnerId);
        m_storedFor = questionTitle(o);
    } else {
        m_storedFor = Translate(QStringLiteral("Laeufer")) + QLatin1Char(' ') + QString::number(runnerId);
    }
    m_heldAlready = true;
    if (!card.Kept() || !m_kept)
        return;
    try {
        TTxtSITeilnSatz log(-1, m_settings.TimeFormat, m_settings.ZeroDate, m_settings.ZeroTime,
                            m_settings.ShowClockTime);
        fill(log, card);
        log.SetStartFinish(NoTime, NoTime);
        log.CardStartNo = o.startNr;
        log.LogByte = std::uint8_t(std::max(0, o.leg));
        log.EventMark = ChipLogEventMark(m_settings.EventId);
        m_kept->StoredBefore(card.KeptNote, log.EncodeRecord());
    } catch (...) {
        logDiscardedError("TCardArrival::heldAlready"); // the log keeps it as read
    }
}

// Whether the write lock of the event can be had now: taken and given back
// at once, waiting for it only briefly.
bool TCardArrival::writable()
{
    const auto db = m_t.Teiln.GetDatabase();
    if (!db || db->inTransaction())
        return true;
    try {
        const CountedLockWait wait(m_waitMs, m_lockWaitedMs); // never the long busy wait on this thread
        {
            // Waiting, the card claims its turn: a desk that writes in one
            // transaction after another (the card check of a large event)
            // lets it pass at its next one instead of taking the lock again.
            const db::BusyWait::Turn turn = db->writeTurn();
            db->execute(QStringLiteral("BEGIN IMMEDIATE"));
        }
        db->execute(QStringLiteral("ROLLBACK"));
        return true;
    } catch (...) {
        if (IsLockError(std::current_exception()))
            return false;
        throw;
    }
}

void TCardArrival::readEventTiming()
{
    if (!m_settings.EventTiming)
        return;
    const TEventTiming timing = m_settings.EventTiming();
    m_settings.ZeroTime = timing.ZeroTime;
    m_settings.ZeroDate = timing.ZeroDate;
    m_settings.Options = timing.Options;
}

// ---- One card ---------------------------------------------------------------------------------

void TCardArrival::front() const
{
    if (ToFront)
        ToFront();
}

bool TCardArrival::ask(const QString &caption, const QString &text)
{
    front();
    const bool yes = AskYesNo(caption, text);
    front();
    return yes;
}

// The same card read again right after it was stored: a SportIdent card
// within one batch is acknowledged again; an Emit card within the few
// seconds of one read-out (a later read of the chip is a card of its own).
bool TCardArrival::repeatOfLastCard(const TWaitingCard &card)
{
    if (card.ChipNumber() != m_lastChip)
        return false;
    if (!card.IsEmit())
        return m_lastStored;
    const QDateTime now = Clock::instance().now();
    if (!m_lastChipSeen.isValid() || m_lastChipSeen.msecsTo(now) >= EmitRepeatMs || m_lastChipSeen > now)
        return false;
    m_lastChipSeen = now;
    return true;
}

bool TCardArrival::handle(Queued &q)
{
    const TWaitingCard &card = q.Card;
    if (!card.IsEmit() && !card.FromLog() && !(card.SI && card.SI->IsValid())) {
        front();
        ShowError(badCardText());
        return true;
    }
    if (!q.Settled && repeatOfLastCard(card)) {
        if (!card.IsEmit() && !card.Kept() && Acknowledge)
            Acknowledge(true);
        return true;
    }
    m_lastStored = false;
    try {
        readEventTiming();
        refreshWhenChanged();
        if (const int holder = storedAlready(card); holder > 0) {
            heldAlready(card, holder);
            return true;
        }
        if (!q.Settled) {
            auto o = std::make_shared<Owner>();
            if (!findOwner(card, *o))
                return true;
            q.Settled = o;
        }
        Owner o = *q.Settled;
        store(card, o);
    } catch (const ESilentAbort &) {
        forgetRolledBack();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        forgetRolledBack();
        if (IsLockError(error))
            return false; // another desk took the lock meanwhile: the card waits
        const QString cause = errorText(error);
        front();
        ShowError(Translate(badCardText()) + QStringLiteral("\n\n") + MessageArg(cause));
    }
    return true;
}

bool TCardArrival::findOwner(const TWaitingCard &card, Owner &o)
{
    const int chip = card.ChipNumber();
    for (;;) {
        if (o.byStartNr) {
            o.found = lookupByStartNr(o);
            o.startNrNotFound = !o.found;
        } else {
            o.found = lookupByChip(chip, o);
            if (o.found)
                sharedChipRule(chip, o);
        }
        if (!o.found) {
            if (!askForOwner(card, o, false))
                return false;
            if (o.byStartNr)
                continue;
            return true; // reserve place
        }
        bool again = false;
        if (!questions(card, o, again))
            return false;
        if (!again)
            return true;
    }
}

bool TCardArrival::locateId(db::Table &table, int id)
{
    if (table.Locate(IdNr, id))
        return true;
    table.Refresh();
    return table.Locate(IdNr, id);
}

bool TCardArrival::locateRunner(int teamId, int leg)
{
    return m_t.TeilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg});
}

bool TCardArrival::lookupByStartNr(Owner &o)
{
    if (o.startNr <= 0)
        return false;
    if (!m_t.Teiln.Locate(QStringLiteral("StartNr"), o.startNr)) {
        m_t.Teiln.Refresh();
        if (!m_t.Teiln.Locate(QStringLiteral("StartNr"), o.startNr))
            return false;
    }
    const int team = intOf(m_t.Teiln, IdNr);
    if (!locateRunner(team, o.leg))
        return false;
    o.teamId = team;
    o.runnerId = intOf(m_t.TeilnSt, IdNr);
    o.katNr = intOf(m_t.Teiln, QStringLiteral("KatNr"));
    return true;
}

bool TCardArrival::lookupByChip(int chip, Owner &o)
{
    o.byStartNr = true; // every later lookup of this card goes by start number
    if (chip <= 0)
        return false;
    // The runner cursor runs in id order, so the search yields the lowest
    // id of the runners who carry the chip.
    if (!m_t.TeilnSt.Locate(QStringLiteral("SIKartenNr"), chip))
        return false;
    const int team = intOf(m_t.TeilnSt, QStringLiteral("StIdNr"));
    if (!locateId(m_t.Teiln, team))
        return false;
    o.teamId = team;
    o.runnerId = intOf(m_t.TeilnSt, IdNr);
    o.leg = intOf(m_t.TeilnSt, QStringLiteral("LNr"));
    o.startNr = intOf(m_t.Teiln, QStringLiteral("StartNr"));
    o.katNr = intOf(m_t.Teiln, QStringLiteral("KatNr"));
    return true;
}

void TCardArrival::sharedChipRule(int chip, Owner &o)
{
    if (!LocateCard(o.runnerId, cardFields()))
        return;
    for (int k = o.leg + 1; k <= MaxLegs; ++k) {
        if (!locateRunner(o.teamId, k))
            break;
        const int other = intOf(m_t.TeilnSt, QStringLiteral("SIKartenNr"));
        const int runner = intOf(m_t.TeilnSt, IdNr);
        if (other <= 0) {
            o.leg = k;
            o.fromLaterLeg = true;
            o.found = false; // a proposal: the owner dialog asks
            return;
        }
        if (other == chip && !LocateCard(runner, cardFields())) {
            o.leg = k;
            o.fromLaterLeg = true;
            o.runnerId = runner;
            return;
        }
    }
    // No later leg takes the card: the first owner keeps it.
    locateId(m_t.TeilnSt, o.runnerId);
}

TOwnerCard TCardArrival::ownerCard(const TWaitingCard &card) const
{
    TOwnerCard c;
    c.Chip = card.ChipNumber();
    TTxtSITeilnSatz record(-1, m_settings.TimeFormat, m_settings.ZeroDate, m_settings.ZeroTime,
                           m_settings.ShowClockTime);
    fill(record, card);
    record.SetStartFinish(NoTime, NoTime);
    c.Start = record.StartRec.Time;
    c.Finish = record.FinishRec.Time;
    c.Punches = record.Punches.Count();
    return c;
}

bool TCardArrival::askForOwner(const TWaitingCard &card, Owner &o, bool reserveQuestionAlways)
{
    if (m_settings.SilentMode && !reserveQuestionAlways) {
        o.startNr = -1;
    } else if (AskOwner) {
        TOwnerCard shown = ownerCard(card);
        shown.StartNrNotFound = o.startNrNotFound;
        front();
        AskOwner(shown, o.startNr, o.leg);
        front();
    } else {
        o.startNr = -1;
        o.leg = -1;
    }
    if (o.startNr > 0) {
        o.byStartNr = true;
        return true;
    }
    if (!m_settings.SilentMode || reserveQuestionAlways) {
        if (!ask(QStringLiteral("Chip nicht gefunden"),
                 QStringLiteral("Soll dieser Chip einstweilen auf einem Reserveplatz zwischengespeichert werden?")))
            return false;
    }
    o.byStartNr = false;
    o.reserve = true;
    o.found = true;
    o.leg = 1;
    o.startNr = -1;
    return true;
}

QString TCardArrival::questionTitle(const Owner &o) const
{
    QString title;
    if (o.startNr > 0)
        title = Translate(QStringLiteral("Stnr")) + QLatin1Char(' ') + QString::number(o.startNr);
    if (o.leg > 0)
        title += QStringLiteral("  ") + Translate(QStringLiteral("Lnr")) + QLatin1Char(' ') + QString::number(o.leg);
    title += QStringLiteral("  ") + PersonName(m_t.TeilnSt, m_settings.NameLayout);
    return title.trimmed();
}

// The questions about cards already read; false leaves the card. `again`
// asks for another lookup by the start number entered.
bool TCardArrival::questions(const TWaitingCard &card, Owner &o, bool &again)
{
    const int chip = card.ChipNumber();
    again = false;
    const bool reserveTeam = o.katNr == ReserveKatNr;
    o.alreadyStored = LocateCard(o.runnerId, cardFields());
    locateId(m_t.TeilnSt, o.runnerId);
    if (o.alreadyStored && !reserveTeam) {
        if (!ask(questionTitle(o),
                 QStringLiteral("Fuer diesen Laeufer wurde bereits ein Chip eingelesen.\\\\nDieser wird jetzt "
                                "ueberschrieben."))) {
            if (!askForOwner(card, o, true))
                return false;
            if (o.byStartNr) {
                again = true;
                return true;
            }
            o.noSwap = true;
            return true;
        }
    }
    if (!o.fromLaterLeg && !reserveTeam) {
        bool other = false;
        {
            // given back before a question is asked: no read lock stays
            // a read-out without runner (IdNr below 0) is nobody's
            db::StatementCache::Loan q = m_t.SITeiln.GetDatabase()->statement(
                QStringLiteral("SELECT IdNr FROM SITeiln WHERE SIKartenNr = ? AND IdNr <> ? AND IdNr > 0 LIMIT 1"),
                QStringLiteral("SITeiln"));
            q->bindInt(0, chip);
            q->bindInt(1, o.runnerId);
            other = q->step() && !q->value(0).isNull();
        }
        if (other) {
            o.alreadyStored = true;
            locateId(m_t.TeilnSt, o.runnerId);
            if (!ask(questionTitle(o),
                     QStringLiteral("Dieser Chip wurde bereits fuer einen anderen Laeufer eingelesen.\\\\n"
                                    "Trotzdem fuer diesen Laeufer lesen?")))
                return false;
        }
    }
    return true;
}

// ---- Storing ----------------------------------------------------------------------------------

void TCardArrival::step(const char *name) const
{
    if (WriteStep)
        WriteStep(name);
}

void TCardArrival::fill(TSITeilnSatz &record, const TWaitingCard &card) const
{
    record.Init(m_settings.TimeFormat, m_settings.ZeroTime, m_settings.ZeroDate, m_settings.ShowClockTime);
    record.Options = m_settings.Options;
    bool ok = false;
    if (card.FromLog()) {
        // as the entry of a chip log file takes a record (the log holds the
        // cards of both systems), counted once as this read
        ok = DecodeChipLogRecord(record, card.LogRecord);
        if (ok && record.IsEmit())
            record.TakeFinishControl();
        record.SICnt = 0;
    } else {
        ok = card.IsEmit() ? record.FillFromEmitCard(*card.Emit) : record.FillFromControlCard(*card.SI);
    }
    if (!ok)
        throw EUserError(Translate(QStringLiteral("Der Chip konnte nicht gelesen werden.")));
    // A card kept in the chip log keeps the read-out time the log holds.
    if (card.ReadTime > 0)
        record.SILesezeit = card.ReadTime;
}

// LoadLegBahn, the course of a course and variant read once while the event
// stays as it is: the cursors the card is checked with are read again before
// each card when anything changed, and the kept courses go then too.
void TCardArrival::loadBahn(TDBSITeilnSatz &card)
{
    card.ClearCourse();
    const int katNr = intOf(m_t.Teiln, QStringLiteral("KatNr"));
    const int leg = intOf(m_t.TeilnSt, QStringLiteral("LNr"));
    if (leg < 1 || leg > MaxLegs || !m_t.Kat.Locate(QStringLiteral("KatNr"), katNr))
        return; // no course, so no spare control either
    static const std::array<QString, MaxLegs> bahnNrFields = [] {
        std::array<QString, MaxLegs> names;
        for (int n = 1; n <= MaxLegs; ++n)
            names[std::size_t(n - 1)] = QStringLiteral("BahnNr%1").arg(n);
        return names;
    }();
    const int bahnNr = intOf(m_t.Kat, bahnNrFields[std::size_t(leg - 1)]);
    if (bahnNr <= 0)
        return;
    const std::pair<int, QString> key{bahnNr, m_t.TeilnSt.FieldByName(QStringLiteral("Var")).AsString()};
    if (!m_courses)
        m_courses = std::make_unique<Courses>();
    const auto kept = m_courses->byLegCourse.find(key);
    if (kept != m_courses->byLegCourse.end()) {
        kept->second.GiveTo(card);
        return;
    }
    card.LoadLegCourse(bahnNr, key.second, m_t.BahnTeil);
    card.LoadSpareCodes(m_t.PosReserv);
    m_courses->byLegCourse.emplace(key, Course::Of(card));
}

void TCardArrival::mispunchSwap(Owner &o, int chip, TRunnerChips &chips)
{
    TDBSITeilnSatz &card = *m_eval;
    int legCount = 11;
    if (m_t.Kat.Locate(QStringLiteral("KatNr"), o.katNr))
        legCount = intOf(m_t.Kat, QStringLiteral("AnzL"));
    if (card.CheckResult() != TCheckResult::Mispunched || o.alreadyStored || o.noSwap || o.reserve
        || legCount <= 0)
        return;
    const int original = o.runnerId;
    bool restore = true;
    for (int k = 1; k <= legCount && k <= MaxLegs; ++k) {
        if (!locateRunner(o.teamId, k))
            break;
        const int runner = intOf(m_t.TeilnSt, IdNr);
        if (LocateCard(runner, cardFields()))
            continue;
        locateRunner(o.teamId, k);
        card.RecNo = runner;
        loadBahn(card);
        card.CheckPunches();
        if (card.CheckResult() == TCheckResult::Mispunched)
            break;
        if (card.CheckResult() != TCheckResult::OK)
            break;
        if (runner == original)
            break;
        // Clean on leg k: the runners exchange their chips (settled when
        // the card is stored).
        chips.Register(original, chips.Registered(runner));
        chips.Register(runner, chip);
        step("swap");
        o.runnerId = runner;
        o.leg = k;
        restore = false;
        break;
    }
    if (restore) {
        locateId(m_t.TeilnSt, original);
        card.RecNo = original;
        loadBahn(card);
        card.CheckPunches();
    } else {
        locateId(m_t.TeilnSt, o.runnerId);
    }
}

void TCardArrival::store(const TWaitingCard &card, Owner &o)
{
    const int chip = card.ChipNumber();
    if (!m_eval)
        m_eval = std::make_unique<TDBSITeilnSatz>(-1, m_settings.TimeFormat, m_settings.ZeroDate,
                                                   m_settings.ZeroTime, m_settings.ShowClockTime);
    TDBSITeilnSatz &eval = *m_eval;
    double logReadTime = 0;
    TSITimeRecord logReference;
    std::vector<TRejudgedLeg> rejudged;
    WKZeit refused = NoTime;
    bool refusedLongLeg = false;
    // Decoded before the transaction: a card that cannot be taken over
    // holds no lock while its message is shown.
    fill(eval, card);
    {
        // Another desk's lock is waited for only briefly: the card then
        // waits in the queue instead of the user-interface thread.
        const CountedLockWait wait(m_waitMs, m_lockWaitedMs); // never the long busy wait on this thread
        db::Transaction tx(*m_t.Teiln.GetDatabase());
        // What another desk committed while a question was open or this
        // desk waited for its lock is read now: no other desk commits until
        // the card is stored, so it is judged against the file as it is.
        refreshWhenChanged();
        if (o.reserve) {
            o.runnerId = RlyWKDaten->AddReserveRunner(m_t.Teiln, m_t.TeilnSt);
            if (o.runnerId <= 0)
                return;
            o.teamId = intOf(m_t.Teiln, IdNr);
            o.katNr = ReserveKatNr;
            o.leg = 1;
            step("reserve");
        }
        if (!locateId(m_t.Teiln, o.teamId) || !locateId(m_t.TeilnSt, o.runnerId))
            throw EUserError(Translate(QStringLiteral("Datenbank inkonsistent")));

        TRunnerChips chips(m_t.TeilnSt, m_t.SITeiln);
        chips.Touch(o.runnerId);
        eval.RecNo = o.runnerId;
        loadBahn(eval);
        eval.CheckPunches();
        mispunchSwap(o, chip, chips);
        locateId(m_t.Teiln, o.teamId);

        // Emit: a card read again keeps its first read-out time, and counts
        // on the card's clock as that read did.
        if (card.IsEmit() && m_t.SITeiln.Locate(IdNr, o.runnerId)
            && intOf(m_t.SITeiln, QStringLiteral("SIKartenNr")) == chip) {
            const double first = m_t.SITeiln.FieldByName(QStringLiteral("SILesezeit")).AsFloat();
            if (first > 0) {
                const bool storedEmit = intOf(m_t.SITeiln, QStringLiteral("SCVersion")) == SCEmit;
                const TSITimeRecord reference{
                    quint16(std::max(0, intOf(m_t.SITeiln, QStringLiteral("SILastPostenP")))),
                    storedEmit ? intOf(m_t.SITeiln, QStringLiteral("SILastPostenTag")) : -1,
                    storedEmit ? timeOf(m_t.SITeiln, QStringLiteral("SILastPosten")) : NoTime};
                const double again = eval.SILesezeit;
                if (CountFromFirstRead(eval, first, reference))
                    eval.SIManzeit = again;
            }
        }
        logReadTime = eval.SILesezeit;
        logReference = eval.LastRec;

        const int leg = o.leg;
        const TPlacedFinish cardFinish = ReadCardLegFinish(eval, m_t, leg);
        refused = cardFinish.Refused;
        refusedLongLeg = cardFinish.LongLeg;
        eval.ResetPositions();
        const bool mispunched = eval.CheckResult() == TCheckResult::Mispunched;
        eval.LegFinish = ArrivalLegFinish(m_t, o.runnerId, leg, eval, cardFinish.Finish, m_settings.Options);
        if (!eval.SaveToDataset(cardFields()))
            silentAbort();
        DropSameReadOutsWithoutRunner(m_t.SITeiln, o.runnerId);
        step("card");

        chips.Touch(o.runnerId); // the runner the mispunch swap gave the card
        chips.Settle();
        step("runner");

        rejudged = WriteCardLeg(m_t, o.teamId, leg, mispunched, cardFinish,
                                TEventTiming{m_settings.ZeroTime, m_settings.ZeroDate, m_settings.Options});
        step("team");
        m_watch.Seen(m_t);
        tx.commit();
        step("committed");
    }
    locateId(m_t.TeilnSt, o.runnerId);
    m_storedFor = questionTitle(o);

    // The stored record holds card times now: reload it for the report. Its
    // course is the one it was checked against in the transaction (the
    // card's writes change no course, variant nor spare control).
    const Course course = Course::Of(eval);
    eval.Init(m_settings.TimeFormat, m_settings.ZeroTime, m_settings.ZeroDate, m_settings.ShowClockTime);
    eval.RecNo = o.runnerId;
    eval.LoadFromDataset(cardFields());
    course.GiveTo(eval);
    const WKZeit start = RlyWKDaten->LegStartTime(o.leg, m_t.Teiln, m_t.Kat);
    eval.SetStartFinish(start, timeOf(m_t.Teiln, QStringLiteral("Ziel%1").arg(o.leg)));
    eval.CheckPunches();
    eval.ResetPositions(); // the missing controls, for the protocol

    const bool logged = appendLog(card, o, logReadTime, logReference);
    m_cardStored = true;
    m_lastStored = true;
    m_lastChip = chip;
    m_lastChipSeen = Clock::instance().now();
    // A card kept while it waited was acknowledged then.
    if (!card.IsEmit() && !card.Kept() && Acknowledge)
        Acknowledge(true);
    if (Stored) {
        locateId(m_t.Teiln, o.teamId);
        locateId(m_t.TeilnSt, o.runnerId);
        Stored(TStoredCard{eval, o.teamId, o.runnerId, o.leg, o.reserve, logged, card.IsEmit(), rejudged, refused,
                           refusedLongLeg});
    }
}

bool TCardArrival::appendLog(const TWaitingCard &card, const Owner &o, double readTime,
                             const TSITimeRecord &reference)
{
    if (m_settings.ChipLogFile.isEmpty())
        return true;
    try {
        TTxtSITeilnSatz log(-1, m_settings.TimeFormat, m_settings.ZeroDate, m_settings.ZeroTime,
                            m_settings.ShowClockTime);
        fill(log, card);
        // The log card counts on the clock of the stored card, so its card
        // times are written as read.
        if (log.IsEmit()) {
            log.LastRec = reference;
            log.CheckRec = reference;
        }
        log.SILesezeit = readTime;
        log.SetStartFinish(NoTime, NoTime);
        log.CardStartNo = o.reserve ? -1 : intOf(m_t.Teiln, QStringLiteral("StartNr"));
        log.LogByte = std::uint8_t(o.leg);
        log.RecNo = -1;
        log.EventMark = ChipLogEventMark(m_settings.EventId);
        if (card.Kept() && m_kept) {
            // in the log since it was kept: its record gets the owner
            m_kept->Stored(card.KeptNote, log.EncodeRecord());
            return true;
        }
        return AppendChipLog(m_settings.ChipLogFile, log);
    } catch (...) {
        presentError(std::current_exception());
        doneWithKept(card); // stored: its kept record stays as it was read
        return false;
    }
}

// ---- What the desk says of cards kept by a desk that ended ---------------------------------------

QStringList TakenOverCardsLines(const QList<TTakenOverCard> &cards)
{
    QStringList lines{Translate(QStringLiteral("Chips, die ein beendetes \"Chips lesen\" dieses Rechners in der "
                                               "Chip-Protokolldatei gesichert hatte, wurden uebernommen:"))
                      + QLatin1Char(' ') + QString::number(cards.size())};
    for (const TTakenOverCard &c : cards) {
        QString line = Translate(QStringLiteral("Chip")) + QLatin1Char(' ') + QString::number(c.Chip)
                       + QStringLiteral(": ")
                       + (c.Owner.isEmpty() ? Translate(QStringLiteral("nicht gespeichert")) : c.Owner);
        if (c.StoredBefore && !c.Owner.isEmpty())
            line += QStringLiteral(" (") + Translate(QStringLiteral("war bereits gespeichert")) + QLatin1Char(')');
        lines << line;
    }
    return lines;
}

QString ChipsLine(const QList<int> &chips)
{
    constexpr int Shown = 20;
    QStringList numbers;
    for (int chip : chips.mid(0, Shown))
        numbers << QString::number(chip);
    if (chips.size() > Shown)
        numbers << QStringLiteral("...");
    return Translate(QStringLiteral("Chip")) + QLatin1Char(' ') + numbers.join(QStringLiteral(", "));
}

QStringList RefusedKeptCardsLines(const QList<int> &chips, const TOtherEventsSetAside &setAside)
{
    QStringList lines;
    if (!chips.isEmpty()) {
        lines << Translate(QStringLiteral("Chips aus der Chip-Protokolldatei wurden fuer einen anderen Wettkampf mit "
                                          "dieser Nummer gelesen (inzwischen geloescht oder ersetzt) und werden nicht "
                                          "in diesen Wettkampf eingetragen:"))
                     + QLatin1Char(' ') + QString::number(chips.size())
              << ChipsLine(chips);
        // where they lie is said below when they were set aside with the log's others
        const bool allSetAside = !setAside.Copy.isEmpty()
                                 && std::all_of(chips.begin(), chips.end(),
                                                [&setAside](int chip) { return setAside.Chips.contains(chip); });
        if (!allSetAside)
            lines << Translate(QStringLiteral("Sie bleiben so, wie sie gelesen wurden, in der Chip-Protokolldatei."));
    }
    if (!setAside.Chips.isEmpty()) {
        lines << Translate(QStringLiteral("Die Chip-Protokolldatei enthielt Chips, die fuer einen anderen Wettkampf "
                                          "mit dieser Nummer gelesen wurden (inzwischen geloescht oder ersetzt):"))
                     + QLatin1Char(' ') + QString::number(setAside.Chips.size())
              << ChipsLine(setAside.Chips);
        if (setAside.Copy.isEmpty())
            lines << Translate(QStringLiteral("Sie konnten nicht beiseitegelegt werden und werden nicht in diesen "
                                              "Wettkampf eingetragen."));
        else
            lines << Translate(QStringLiteral("Sie liegen jetzt, so wie sie gelesen wurden, in der Datei:"))
                         + QLatin1Char(' ') + QDir::toNativeSeparators(setAside.Copy);
    }
    return lines;
}

// ---- Shared with the batch card writers ---------------------------------------------------------

namespace {

bool usableReference(const TSITimeRecord &r)
{
    return r.Code == EmitReferenceCode && r.Time > 0 && r.Time < NoTime;
}

// Whether the card, filled and not yet normalised, holds a punch made after
// its clock showed `clock`: a control or finish punch, not a reader's.
bool punchedAfter(const TSITeilnSatz &card, WKZeit clock)
{
    for (int i = 0; i < card.Punches.Count(); ++i) {
        const TTeilnStempel &p = *card.Punches[i];
        if (p.Code != EmitReferenceCode && IsValidTime(p.Time) && p.Time > clock)
            return true;
    }
    return IsValidTime(card.FinishRec.Time) && card.FinishRec.Time > clock;
}

// The days by which a first read at `firstReadTime` lies before the day its
// time of day gives it, judged from the card read again (filled, not yet
// normalised): none unless the card was punched after the first read, which
// was then made before the race (a runner trying the reader before his
// start, a check the evening before) and lies as far before this read as
// the real time between the two. A first read that already held the punches
// keeps its time of day, also when this read comes a day or more later.
int firstReadDaysBefore(TSITeilnSatz &card, double firstReadTime, const TSITimeRecord &firstReference)
{
    if (firstReference.Day > 0)
        return firstReference.Day; // settled when the card was read again before
    // Both by their times of day (the card as filled counts no days back).
    const double againReadTime = card.SILesezeit;
    const WKZeit again = card.ReadTimeAsEvent();
    card.SILesezeit = firstReadTime;
    const WKZeit first = card.ReadTimeAsEvent();
    card.SILesezeit = againReadTime;
    const QDateTime firstAt = DaysToDateTime(firstReadTime);
    const QDateTime againAt = DaysToDateTime(againReadTime);
    if (again >= NoTime || first >= NoTime || !firstAt.isValid() || !againAt.isValid())
        return 0;
    const qint64 between = firstAt.msecsTo(againAt) / 100; // tenths
    const qint64 days = qRound64(double(qint64(first) - (qint64(again) - between)) / double(OneDay));
    // An Emit card's clock counts 18 hours at most: no card is punched in
    // the race after a read two days before (the reads' dates are not both
    // right then).
    if (days != 1)
        return 0;
    const WKZeit clockThen = usableReference(firstReference) ? firstReference.Time
                             : usableReference(card.LastRec)  ? WKZeit(card.LastRec.Time - between)
                                                              : NoTime;
    if (clockThen < 0 || !IsValidTime(clockThen) || !punchedAfter(card, clockThen))
        return 0;
    return int(days);
}

} // namespace

bool CountFromFirstRead(TSITeilnSatz &card, double firstReadTime, const TSITimeRecord &firstReference)
{
    if (!card.IsEmit() || !(firstReadTime > 0))
        return false;
    const int daysBefore = firstReadDaysBefore(card, firstReadTime, firstReference);
    TSITimeRecord reference = firstReference;
    if (!usableReference(reference) && usableReference(card.LastRec)) {
        // The first read left no reference punch: this read's own, moved
        // back by the time between the two reads.
        const double againReadTime = card.SILesezeit;
        const WKZeit again = card.ReadTimeAsEvent();
        card.SILesezeit = firstReadTime;
        card.LastRec.Day = daysBefore > 0 ? daysBefore : -1;
        const WKZeit then = card.ReadTimeAsEvent();
        card.SILesezeit = againReadTime;
        card.LastRec.Day = -1;
        reference = card.LastRec;
        if (again >= NoTime || then >= NoTime)
            return false;
        reference.Time -= again - then;
        if (!usableReference(reference))
            return false;
    } else if (!usableReference(reference)) {
        reference = card.LastRec; // no clock on either read
    }
    reference.Day = daysBefore > 0 ? daysBefore : -1;
    card.SILesezeit = firstReadTime;
    card.LastRec = reference;
    card.CheckRec = reference; // card times until normalised
    return true;
}

void LoadLegBahn(TDBSITeilnSatz &card, TArrivalTables &t)
{
    card.ClearCourse();
    const int katNr = intOf(t.Teiln, QStringLiteral("KatNr"));
    const int leg = intOf(t.TeilnSt, QStringLiteral("LNr"));
    if (leg >= 1 && leg <= MaxLegs && t.Kat.Locate(QStringLiteral("KatNr"), katNr)) {
        const int bahnNr = intOf(t.Kat, QStringLiteral("BahnNr%1").arg(leg));
        if (bahnNr > 0)
            card.LoadLegCourse(bahnNr, t.TeilnSt.FieldByName(QStringLiteral("Var")).AsString(), t.BahnTeil);
    }
    card.LoadSpareCodes(t.PosReserv);
}

std::optional<WKZeit> ArrivalLegFinish(TArrivalTables &t, int runnerId, int leg, const TSITeilnSatz &card,
                                       WKZeit cardFinish, const TCardOptions &options)
{
    int legCount = UnknownCategoryLegs;
    if (t.Kat.Locate(QStringLiteral("KatNr"), intOf(t.Teiln, QStringLiteral("KatNr"))))
        legCount = intOf(t.Kat, QStringLiteral("AnzL"));
    if (ArrivalTakesFinish(options.UseFinish, options.FinishType, leg, legCount) && IsValidTime(card.FinishRec.Time))
        return cardFinish;
    if (!t.SITeiln.Locate(IdNr, runnerId))
        return NoTime;
    const db::Field *given = t.SITeiln.FindField(LegFinishField);
    if (!given || given->IsNull())
        return std::nullopt;
    return WKZeit(given->AsInteger());
}

void DropSameReadOutsWithoutRunner(db::Table &siTeiln, int runnerId)
{
    // The same read-out: the same chip with the same finish and every
    // punch's code and time.
    static const QString sql = [] {
        QStringList same{QStringLiteral("o.SIKartenNr = n.SIKartenNr AND o.SIZiel IS n.SIZiel")};
        for (int k = 1; k <= 64; ++k) // the punches a card row holds
            same << QStringLiteral("o.SIP%1 IS n.SIP%1 AND o.SIZeit%1 IS n.SIZeit%1").arg(k);
        return QStringLiteral("SELECT o.IdNr FROM SITeiln o JOIN SITeiln n ON n.IdNr = ? WHERE o.IdNr < 0 AND ")
               + same.join(QStringLiteral(" AND "));
    }();
    QList<int> rows;
    siTeiln.GetDatabase()->eachRow(sql, {runnerId}, QStringLiteral("SITeiln"),
                                   [&](const QSqlQuery &q) { rows.append(q.value(0).toInt()); });
    for (int row : std::as_const(rows)) {
        if (siTeiln.Locate(IdNr, row))
            siTeiln.Delete();
    }
}

TPlacedFinish ReadCardLegFinish(TDBSITeilnSatz &card, TArrivalTables &t, int leg)
{
    const WKZeit start = RlyWKDaten->LegStartTime(leg, t.Teiln, t.Kat);
    const WKZeit ziel = timeOf(t.Teiln, QStringLiteral("Ziel%1").arg(leg));
    card.SetStartFinish(start, ziel);
    WKZeit cardStart = NoTime, cardFinish = NoTime;
    card.GetStartFinish(cardStart, cardFinish);
    // A card without finish punch gives the leg what it holds.
    if (!IsValidTime(card.FinishRec.Time))
        return TPlacedFinish{cardFinish, NoTime};
    return PlaceCardFinish(card, cardFinish, start, ziel, false);
}

std::vector<TRejudgedLeg> WriteCardLeg(TArrivalTables &t, int teamId, int leg, bool mispunched,
                                       const TPlacedFinish &cardFinish, const TEventTiming &timing)
{
    const TCardOptions &options = timing.Options;
    const QString zielField = QStringLiteral("Ziel%1").arg(leg);
    int legCount = UnknownCategoryLegs;
    int restart = -1;
    if (t.Kat.Locate(QStringLiteral("KatNr"), intOf(t.Teiln, QStringLiteral("KatNr")))) {
        legCount = intOf(t.Kat, QStringLiteral("AnzL"));
        restart = intOf(t.Kat, QStringLiteral("RestartStr"));
    }
    try {
        t.Teiln.Edit();
    } catch (const db::EDBEngineError &e) {
        if (e.ErrorCode() != db::ErrRecordChanged)
            throw;
        // Another desk wrote the team since this cursor read it.
        t.Teiln.Refresh();
        if (!t.Teiln.Locate(IdNr, teamId))
            throw;
        t.Teiln.Edit();
    }
    t.Teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg)).SetAsInteger(mispunched ? 3 : 0);
    TFinishRuleInput rule;
    rule.Writer = TFinishWriter::CardArrival;
    rule.Leg = leg;
    rule.LegCount = legCount;
    rule.RestartLeg = restart;
    rule.UseFinish = options.UseFinish;
    rule.FinishType = options.FinishType;
    rule.Ziel = timeOf(t.Teiln, zielField);
    if (leg < MaxLegs)
        rule.NextStart = timeOf(t.Teiln, QStringLiteral("Start%1").arg(leg + 1));
    rule.CardFinish = cardFinish.Finish;
    rule.CardFinishRefused = cardFinish.refused();
    TFinishWritten written = WriteFinishRuleResult(t.Teiln, rule, ApplyFinishRule(rule), timing);
    t.Teiln.Post();
    return std::move(written.Rejudged);
}

bool AppendChipLogRecords(const QString &fileName, const QList<QByteArray> &records)
{
    if (records.isEmpty())
        return true;
    QString name = fileName;
    TCardFile file;
    OpenCardFile(name, file);
    if (::flock(file.File.handle(), LOCK_EX) != 0)
        throw EUserError(FileWriteErrorText(name));
    QFile &f = file.File;
    bool ok = f.size() % ChipLogRecordSize == 0 && f.seek(f.size());
    for (const QByteArray &record : records)
        ok = ok && record.size() == ChipLogRecordSize && f.write(record) == ChipLogRecordSize;
    ok = ok && f.flush();
    f.close();
    if (!ok)
        ShowError(CardNotStoredText());
    return ok;
}

bool AppendChipLog(const QString &fileName, TTxtSITeilnSatz &log)
{
    QString name = fileName;
    log.RecNo = -1;
    TCardFile file;
    OpenCardFile(name, file);
    // Desks of one computer share the log: one append at a time (an
    // advisory lock on the open file, released when it is closed).
    if (::flock(file.File.handle(), LOCK_EX) != 0)
        throw EUserError(FileWriteErrorText(name));
    const bool ok = log.WriteRecord(file);
    file.File.close();
    return ok;
}

// ---- Keeping the cursors current ----------------------------------------------------------------

qint64 TEventChangeWatch::stamp(const TArrivalTables &t)
{
    // What other connections committed (data_version) and what this
    // connection wrote through other cursors (total_changes).
    const auto db = t.Teiln.GetDatabase();
    if (!db)
        return -1;
    const auto value = [&db](const QString &sql) {
        db::StatementCache::Loan q = db->statement(sql);
        return q->step() ? q->intValue(0) : 0;
    };
    const qint64 version = value(QStringLiteral("PRAGMA data_version"));
    const qint64 changes = value(QStringLiteral("SELECT total_changes()"));
    return (version << 32) ^ changes;
}

bool TEventChangeWatch::RefreshWhenChanged(TArrivalTables &t)
{
    const qint64 now = stamp(t);
    if (now == m_stamp)
        return false;
    for (db::Table *table : {&t.Kat, &t.Teiln, &t.TeilnSt, &t.SITeiln, &t.PosReserv})
        table->Refresh();
    m_stamp = stamp(t);
    return true;
}

void TEventChangeWatch::Seen(const TArrivalTables &t)
{
    m_stamp = stamp(t);
}

void TCardArrival::refreshWhenChanged()
{
    if (m_watch.RefreshWhenChanged(m_t))
        m_courses.reset();
}

void TCardArrival::forgetRolledBack()
{
    for (db::Table *t : {&m_t.Teiln, &m_t.TeilnSt, &m_t.SITeiln, &m_t.Kat}) {
        try {
            cancelEdit(*t);
            if (t->Active())
                t->Refresh();
        } catch (...) {
            logDiscardedError("TCardArrival::forgetRolledBack");
        }
    }
    m_courses.reset();
    m_watch.Forget();
}

} // namespace rdesk
