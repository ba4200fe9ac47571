#pragma once
// The card arrival at the finish: every card a reader driver delivers is
// given to its runner (by chip number, by start number and leg from the
// chip owner dialog, or to a reserve place), checked against the course of
// the runner's leg and variant, stored in `SITeiln`, and the team's leg
// status, finish time and the next runner's changeover start are written.
//
// Cards wait in the arrival's own queue in reading order. `Run` handles the
// queue until it is empty; a card added while a card is handled (a question
// lets the reader deliver) stays queued and is handled next by the running
// call, so nothing read is ever dropped. `Run` called again while it runs
// returns at once.
//
// While another desk holds the event's write lock, the first card waits: it
// stays first in the queue, `Run` returns at once (it never sits in the
// database's long busy wait) and `LockWaiting` tells the window, which runs
// the arrival again a little later. A card whose owner was already settled
// (questions answered) keeps that owner and is only stored then. Every card
// that waits so is kept safe in the chip log at once (TKeptCards) and then
// acknowledged, so that its runner hears the station and goes; once stored
// in the event its log record gets its owner, and a card left is only
// dropped from the list of kept cards. Cards that a desk kept and did not
// store before it ended (closed, killed) are taken over by the next desk
// that opens the log (`TakeOverKept`) and stored as it would have; one that
// the event holds already (the desk ended right after storing it) is not
// stored twice. A kept card is stored only into the event it was read for
// (`TArrivalSettings::EventId`): one read for another event of the same
// number (deleted or replaced since) is refused and named
// (`RefusedKeptChips`). Once the cards taken over are handled, the arrival
// says how many there were and for whom each was stored (`TookOver`).
//
// Each card is one transaction: the reserve place, the chip moves of the
// mispunch swap, the card row, the runner's chip and the team row are
// written together or not at all. Only after the commit is the card
// appended to the chip log, acknowledged to the station and reported
// (`Stored`). A card that fails shows "Fehlerhafter Chip." with the cause,
// nothing of it stays stored, and a new read goes through as a new card.
//
// The arrival asks its questions through the message service and the chip
// owner dialog through `AskOwner`, each after `ToFront` (the window shows
// itself in front, so the question is its own and it stays in front after
// the answer); everything else it needs comes in through the constructor and
// the settings below. It shows no window of its own.

#include "devices/cards/LegRejudge.h"
#include "devices/cards/SIKartenDB.h"
#include "devices/cards/SIKartenTXT.h"
#include "devices/sportident/SIControlCard.h"
#include "devices/emit/EmitRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rdesk {

namespace db {
class Table;
}
class TRunnerChips;

// A card waiting for the arrival: a SportIdent or an Emit card, or a card
// kept in the chip log by a desk that ended before it stored it.
struct TWaitingCard
{
    std::shared_ptr<const TControlCard> SI;
    std::optional<TEmitControlCard> Emit;
    QByteArray LogRecord;    // the kept record of a desk that ended
    int LogChip = -1;        // ... its chip
    bool LogEmit = false;    // ... read by an Emit reader
    // Kept in the chip log while it waited (TKeptCards): its note there and
    // the read-out time the kept record holds, which the card keeps.
    qint64 KeptNote = -1;
    double ReadTime = 0;

    bool IsEmit() const;
    bool Kept() const { return KeptNote >= 0; }
    bool FromLog() const { return !LogRecord.isEmpty(); }
    int ChipNumber() const;
};

// The tables the arrival reads and writes (those of its window).
struct TArrivalTables
{
    db::Table &Teiln;
    db::Table &TeilnSt;
    db::Table &Kat;
    db::Table &SITeiln;
    db::Table &PosReserv;
    db::Table &BahnTeil;
};

// Keeps the cursors of the card writers (the card arrival, the entry of
// cards from a chip log or station memories) as the event file stands. Its
// stamp joins what other connections committed (another desk, another
// program) with what this connection wrote; when it moved since the
// cursors were last read, the categories, teams, runners, cards and spare
// controls are read again. Looked at inside a card's write transaction, no
// other desk can commit until the card is stored: the card is judged
// against the team, runner and card rows as they are in the file.
class TEventChangeWatch
{
public:
    // Reads the tables of `t` again when the event changed since Seen;
    // true when it did.
    bool RefreshWhenChanged(TArrivalTables &t);
    // The cursors stand as the file does now (this connection's own writes
    // made through them).
    void Seen(const TArrivalTables &t);
    // They are read again at the next look (after a rollback).
    void Forget() { m_stamp = -1; }

private:
    static qint64 stamp(const TArrivalTables &t);
    qint64 m_stamp = -1;
};

// Where the display of the card settings comes from.
struct TArrivalSettings
{
    bool SilentMode = false;      // cards without owner go to a reserve place without questions
    int NameLayout = 0;           // of the question titles
    std::uint8_t TimeFormat = 0;  // of the card records
    bool ShowClockTime = false;
    WKZeit ZeroTime = 0;          // the event's zero time and date
    double ZeroDate = 0;
    TCardOptions Options;         // the event's finish settings
    QString ChipLogFile;          // the event's chip log (empty: none is written)
    QString EventId;              // the event's identity (WK.CFG Event/EventId)
    // When set, the zero time, its date and the finish settings above are
    // read through it before each card (the window reads the open event's,
    // so a change in the timing settings counts from the next card).
    std::function<TEventTiming()> EventTiming;
};

// What the chip owner dialog shows of the card in question: its chip, its
// start and finish punch (event times, no time when it has none) and the
// number of its punches.
struct TOwnerCard
{
    int Chip = -1;
    WKZeit Start = NoTime;
    WKZeit Finish = NoTime;
    int Punches = 0;
    // The start number entered for the card was not found (otherwise the
    // card has no owner yet, one is proposed, or the overwrite of a stored
    // card was declined).
    bool StartNrNotFound = false;
};

// What the window shows of a stored card. The tables stand on the team and
// the runner of the card when it is reported.
struct TStoredCard
{
    const TDBSITeilnSatz &Card;
    int TeamId = -1;
    int RunnerId = -1;
    int Leg = -1;
    bool Reserve = false;
    bool LogWritten = true;       // false when the chip log could not be appended
    bool Emit = false;
    // The later legs whose SI-card 5 finish the card's changeover placed
    // again.
    std::vector<TRejudgedLeg> Rejudged = {};
    // The card's finish that no leg takes and was not taken (NoTime: none):
    // before the leg's start, or (`RefusedLongLeg`) 12 hours or more after
    // it in an event of less than 12 hours.
    WKZeit RefusedFinish = NoTime;
    bool RefusedLongLeg = false;
};

// A card a desk that ended had kept, as the arrival handled it: `Owner` is
// whom it was stored for (start number, leg and name, as the questions'
// titles name the runner), empty when it was not stored.
struct TTakenOverCard
{
    int Chip = -1;
    QString Owner;
    // The event held it already: the desk that kept it stored it and ended
    // before it could say so (`Owner` is whom it was stored for).
    bool StoredBefore = false;
};

// What the finish desk says of the cards it took over (translated lines):
// how many, then each card and for whom it was stored.
QStringList TakenOverCardsLines(const QList<TTakenOverCard> &cards);
// What it says of kept cards it refused, read for another event of the same
// number: how many, their chips, and that the chip log keeps them; and of
// the cards of other events it set aside from its chip log (`setAside`):
// how many, their chips, and where they lie now.
QStringList RefusedKeptCardsLines(const QList<int> &chips, const TOtherEventsSetAside &setAside = {});
// "Chip" and the chips (the first 20 of them).
QString ChipsLine(const QList<int> &chips);

// The helpers of the arrival that the batch card writers (chip log file,
// station memories) share with it.
//
// The course of the current runner row's leg and variant (the category of
// the current team row) and the event's spare controls.
void LoadLegBahn(TDBSITeilnSatz &card, TArrivalTables &t);
// An Emit card read again, filled and not yet normalised, counts on the
// card's clock as its first read did: it takes the first read-out time with
// the reference punch stored with it (or, when that read stored none, its
// own reference punch moved back by the time between the reads), so its
// punches get the times the first read gave them. A first read made before
// the card was punched (before the race: a runner trying the reader before
// his start, a check the evening before) lies as far before this read as
// the real time between the two, so before the zero time where it was made
// before it, never a day late (`firstReference.Day`, the days stored with a
// card read again before, is kept). False, leaving the card as read, for a
// SportIdent card, no first read-out time, or a reference that cannot be
// placed.
bool CountFromFirstRead(TSITeilnSatz &card, double firstReadTime, const TSITimeRecord &firstReference);
// What a card about to be stored for runner `runnerId` on leg `leg` gives
// the leg (TDBSITeilnSatz::LegFinish), `card` evaluated (SetStartFinish) and
// `cardFinish` its evaluated finish, the team row current: its finish where
// the arrival takes the finish from the card and the card has a finish
// punch; otherwise what the runner's card stored before gave (a card read
// again without finish punch leaves the finish of the earlier read the
// card's, not a typed one), none for a first card.
std::optional<WKZeit> ArrivalLegFinish(TArrivalTables &t, int runnerId, int leg, const TSITeilnSatz &card,
                                       WKZeit cardFinish, const TCardOptions &options);
// The team row of `teamId` takes leg `leg`'s result of a stored card: NcKen
// 3 (mispunched) or 0 and the finish-time and changeover rule of the card
// arrival (a team whose category is missing counts 11 legs); posted (inside
// the caller's transaction). A team row changed by another desk since the
// cursor read it is read again first. When the changeover moved the next
// runner's start, the legs after it are judged again
// (RejudgeSi5Finishes); those whose finish moved are returned.
std::vector<TRejudgedLeg> WriteCardLeg(TArrivalTables &t, int teamId, int leg, bool mispunched,
                                       const TPlacedFinish &cardFinish, const TEventTiming &timing);
// The finish the card `card` (filled, its course checked) gives leg `leg` of
// the current team row, as a read places it (PlaceCardFinish): its start
// and finish set against the leg's start and stored finish; the finish of a
// card with a finish punch before the leg's start is refused.
TPlacedFinish ReadCardLegFinish(TDBSITeilnSatz &card, TArrivalTables &t, int leg);
// The card just stored for runner `runnerId` was read before for a runner
// an entry file took off the leg: that read-out without runner (a card row
// whose IdNr is below 0, same chip, same punches) goes, so that the card is
// stored once (inside the caller's transaction).
void DropSameReadOutsWithoutRunner(db::Table &siTeiln, int runnerId);
// Appends `log` to the chip log file `fileName` (RecNo is set to -1 first);
// one append at a time across the desks of this computer. False, with the
// message shown, when it could not be written.
bool AppendChipLog(const QString &fileName, TTxtSITeilnSatz &log);
// Appends records made by `TTxtSITeilnSatz::EncodeRecord` in one go, as
// `AppendChipLog` does.
bool AppendChipLogRecords(const QString &fileName, const QList<QByteArray> &records);

class TCardArrival
{
public:
    TCardArrival(TArrivalTables tables, TArrivalSettings settings);
    ~TCardArrival();
    TCardArrival(const TCardArrival &) = delete;
    TCardArrival &operator=(const TCardArrival &) = delete;

    TArrivalSettings &Settings() { return m_settings; }

    // The chip owner dialog: start number and leg prefilled, -1 and -1 when
    // cancelled.
    std::function<void(const TOwnerCard &card, int &startNr, int &leg)> AskOwner;
    // Called before every question and box of the arrival and after its
    // answer.
    std::function<void()> ToFront;
    // SportIdent: the station's acknowledgement of the card in the field.
    std::function<void(bool ok)> Acknowledge;
    // A card was stored (committed).
    std::function<void(const TStoredCard &)> Stored;
    // The cards taken over (TakeOverKept) are handled: each stored, with its
    // owner, or left.
    std::function<void(const QList<TTakenOverCard> &)> TookOver;
    // Called while a card's writes are under way, inside its transaction,
    // and once more ("committed") right after its commit, before the card
    // is logged and reported (tests use it to fail a card in the middle, or
    // to end a desk there).
    std::function<void(const char *step)> WriteStep;

    void Add(TWaitingCard card);
    bool Busy() const { return m_running; }
    int Waiting() const { return int(m_queue.size()); }
    // Of the waiting cards, those not kept safe in the chip log (a card
    // that could not be read whole, a log that cannot be written).
    int WaitingNotKept() const;
    // Puts the cards that desks which have ended kept in the chip log, and
    // did not store, before the waiting cards; how many. Those read for
    // another event are refused (RefusedKeptChips).
    int TakeOverKept();
    // The chips of the cards the last TakeOverKept refused: read for another
    // event of the same number; they stay in the chip log as read.
    const QList<int> &RefusedKeptChips() const { return m_refusedKept; }
    // Handles the waiting cards until none is left, or until the first one
    // has to wait for another desk's write lock.
    void Run();
    // The first waiting card waits for another desk's write lock (after the
    // last `Run`).
    bool LockWaiting() const { return m_lockWait; }

    // How long a card waits at most for the write lock in one try, and how
    // soon the window tries again. While cards wait (kept safe in the chip
    // log) a try waits only LockRetryWaitMs, so that the desk stands still
    // no longer than that now and then.
    static constexpr int LockWaitMs = 200;
    static constexpr int LockRetryMs = 500;
    static constexpr int LockRetryWaitMs = 25;
    // How long the arrival has waited for another desk's lock so far.
    qint64 LockWaitedMs() const { return m_lockWaitedMs; }
    // An Emit card of the chip stored last, this soon after that chip was
    // last seen, is a repeat of the same read-out and is left.
    static constexpr int EmitRepeatMs = 5000;

    // The chip shown as the last stored card, -1 when none. The window
    // shows it; an Emit card with this chip is left within the few seconds
    // of one read-out, a SportIdent card only acknowledged when it is read
    // again right after it was stored.
    int LastChip() const { return m_lastChip; }
    void SetLastChip(int chip);

private:
    struct Owner;
    struct Queued
    {
        TWaitingCard Card;
        std::shared_ptr<Owner> Settled; // the owner found before the card had to wait
        QDateTime Seen;                 // when it (or its last repeat, Emit) came
        bool KeepFailed = false;        // not kept: it waits unacknowledged
        bool TakenOver = false;         // kept by a desk that ended
    };

    // False: the card has to wait for the write lock.
    bool handle(Queued &q);
    bool writable();
    void keepWaiting();
    bool keep(Queued &q);
    TKeptCards *keptCards();
    void doneWithKept(const TWaitingCard &card);
    void tookOver(const Queued &q);
    int storedAlready(const TWaitingCard &card);
    void heldAlready(const TWaitingCard &card, int runnerId);
    bool repeatOfLastCard(const TWaitingCard &card);
    bool findOwner(const TWaitingCard &card, Owner &o);
    bool lookupByStartNr(Owner &o);
    bool lookupByChip(int chip, Owner &o);
    void sharedChipRule(int chip, Owner &o);
    bool askForOwner(const TWaitingCard &card, Owner &o, bool reserveQuestionAlways);
    bool questions(const TWaitingCard &card, Owner &o, bool &restart);
    bool ask(const QString &caption, const QString &text);
    void front() const;
    TOwnerCard ownerCard(const TWaitingCard &card) const;
    void readEventTiming();
    QString questionTitle(const Owner &o) const;
    void store(const TWaitingCard &card, Owner &o);
    void mispunchSwap(Owner &o, int chip, TRunnerChips &chips);
    bool locateRunner(int teamId, int leg);
    bool locateId(db::Table &table, int id);
    void loadBahn(TDBSITeilnSatz &card);
    void fill(TSITeilnSatz &record, const TWaitingCard &card) const;
    bool appendLog(const TWaitingCard &card, const Owner &o, double readTime, const TSITimeRecord &reference);
    void step(const char *name) const;
    void refreshWhenChanged();
    void forgetRolledBack();
    TSITeilnFields &cardFields();

    TArrivalTables m_t;
    TArrivalSettings m_settings;
    std::deque<Queued> m_queue;
    std::unique_ptr<TDBSITeilnSatz> m_eval;
    // The fields of the card table, found once while it stays open.
    std::unique_ptr<TSITeilnFields> m_cardFields;
    int m_cardFieldsHook = 0;
    // The courses of legs and variants the cards were checked against, with
    // their spare controls, kept until the event changes (refreshWhenChanged).
    struct Course;
    struct Courses;
    std::unique_ptr<Courses> m_courses;
    std::unique_ptr<TKeptCards> m_kept;
    QString m_keptEvent;                 // the event m_kept keeps for
    QList<int> m_refusedKept;
    QList<TTakenOverCard> m_takenOver;   // handled so far
    QString m_storedFor;                 // whom the card stored last was stored for
    bool m_cardStored = false; // the card handled last was stored
    bool m_heldAlready = false; // ... or the event held it already (a card taken over)
    bool m_running = false;
    bool m_lastStored = false;
    bool m_lockWait = false;
    int m_waitMs = LockWaitMs; // of the tries of this run
    qint64 m_lockWaitedMs = 0;
    int m_lastChip = -1;
    QDateTime m_lastChipSeen; // when the chip stored last was stored or repeated
    TEventChangeWatch m_watch;
};

} // namespace rdesk
