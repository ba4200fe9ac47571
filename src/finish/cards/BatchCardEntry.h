#pragma once
// Cards entered in a batch: every card of a chip log file, of the backup
// memory of a SportIdent station or of an Emit device is entered into the
// event as if it had just been read at the finish, without any question:
// the runner carrying the chip takes it (a chip without owner is parked on
// a new reserve place), the card is checked against the course of that
// runner's leg, stored in `SITeiln`, and the team's leg status, finish time
// and the next runner's changeover start are written by the rule of the
// card arrival.
//
// A chip log's card is entered only into the event it was read for (the
// event mark of its record): one read for another event (deleted or
// replaced since, or of another number) is never entered, one whose record
// names no event (written before records named their event) only when the
// caller says so (the window asks); each card not entered gets a row that
// names it. Station cards are logged with the event's mark.
//
// Differences from the card arrival: no comparison with the card stored
// last, no owner dialog, no search over the later legs for a shared chip and
// no overwrite questions. A chip log record's leg moves the card to the
// runner of that leg of the same team when that runner carries the chip too,
// and the leg swap of a mispunched card tries every leg in turn. Cards from
// a chip log are not logged again; station cards are appended to the event's
// chip log after they are stored.
//
// Each card is judged against the event as the file holds it when the card
// is stored: when a group's transaction begins (it holds the write lock
// until its commit), what another desk committed since the tables were read
// (the window open for hours, a station read out meanwhile) is read first,
// by the card arrival's rule.
//
// Each card is one transaction: a card that fails leaves nothing written
// (not even its reserve place), gets the row "Fehlerhafter Chip" and the
// entry goes on with the next card. The cards' transactions are grouped
// into commits of at most half a second (and one at the end, also after a
// cancel), so a card is either stored whole or not at all. Progress is
// reported after each card; a cancel stops before the next card and keeps
// every card entered so far.
//
// The protocol rows of a group, and the chip log records of its station
// cards, are handed over only once the group is committed. A commit that
// fails (another desk holding a read transaction, a full disk) rolls the
// group back: its cards are listed "nicht gespeichert", nothing of them is
// logged, the entry stops and the error is raised to the caller, who shows
// it; the cards can be entered again. A write lock that cannot be had for a
// group ends the entry the same way.

#include "finish/readout/CardArrival.h"

#include "devices/cards/SIKartenTXT.h"

#include <QDate>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace rdesk {

class TReportGrid;
class TRunnerChips;
struct TProtocolTables;

// One protocol row of the entry.
struct TBatchRow
{
    // false: no owner; only the card fields and the start number written
    // with the card are shown.
    bool Found = false;
    QString Text;       // untranslated
    // The card as it was read.
    double ReadTime = 0; // read-out date and time (0: none)
    int Chip = -1;
    int CardStartNo = -1; // the start number written with the card
    int TeamId = -1;
    int RunnerId = -1;
    int Leg = -1;
    // Why a card failed, or what of a stored card was not taken (shown
    // below its row, translated).
    QString Cause;
    // The protocol line `RowText` made of the row when the card was entered.
    QString Line;
};

struct TBatchResult
{
    int Entered = 0;     // cards stored
    int Failed = 0;      // rows "Fehlerhafter Chip" and "!!! Eigentuemer nicht gefunden"
    int Skipped = 0;     // unreadable records, cards of another day
    int OtherEvent = 0;  // chip log cards read for another event, not entered
    int NoEvent = 0;     // chip log cards that name no event, not entered
    bool Cancelled = false;
};

// The row texts of chip log cards not entered (untranslated).
inline constexpr char OtherEventText[] = "!!! fuer einen anderen Wettkampf gelesen: nicht eingetragen";
inline constexpr char NoEventText[] = "!!! Wettkampf nicht bekannt (fruehere Version): nicht eingetragen";

// The row text of a card whose commit failed.
inline constexpr char NotStoredText[] = "nicht gespeichert";

class TBatchCommit;

class TBatchCardEntry
{
public:
    // `settings`: the time display and zero time of the card records, the
    // event's finish settings and the chip log the station cards are
    // appended to (empty: none).
    TBatchCardEntry(TArrivalTables tables, TArrivalSettings settings);
    ~TBatchCardEntry();
    TBatchCardEntry(const TBatchCardEntry &) = delete;
    TBatchCardEntry &operator=(const TBatchCardEntry &) = delete;

    // Makes the protocol line of a row when its card is entered; the tables
    // stand on the owner's team and runner when `Found` is set.
    std::function<QString(const TBatchRow &)> RowText;
    // A protocol row, handed over once its card is committed (or known not
    // to be stored), in the order of the cards.
    std::function<void(const TBatchRow &)> Row;
    // After each card: false cancels the entry before the next card.
    std::function<bool(int done, int total)> Progress;
    // Called while a card's writes are under way, inside its transaction,
    // and right before each commit ("commit") (tests use it to fail a card
    // or a commit).
    std::function<void(const char *step, int chip)> WriteStep;
    // How long a group of cards stays open before it is committed (tests:
    // 0 commits after every card).
    int GroupMs = 500;
    // Chip log cards whose record names no event are entered too (the
    // user was asked); otherwise they are listed and not entered.
    bool EnterCardsWithoutEvent = false;

    // Every readable record of the chip log file `fileName`. A file that
    // cannot be opened raises EUserError before the first record; a commit
    // that fails raises its error after the rows of its cards (see above).
    TBatchResult EnterLogFile(const QString &fileName);
    // The cards read out of a SportIdent station, in list order.
    TBatchResult EnterStationCardsSI(const std::vector<const TControlCard *> &cards);
    // The cards read out of an Emit device, in list order; with `day` only
    // those read on that day.
    TBatchResult EnterStationCardsEmit(const QList<TEmitControlCard> &cards, std::optional<QDate> day);

private:
    struct Owner;
    enum class TKind { LogFile, Station };

    // Runs `body` over one batch transaction: the last group is committed
    // at the end, a failure rolls the open group back (see above).
    TBatchResult run(const std::function<void(TBatchResult &)> &body);
    void commitGroup();
    void abandonGroup(TBatchResult &result);
    void handOverRows();
    // Enters the card in m_log / m_eval; false when it failed.
    void enterCard(TKind kind, TBatchResult &result);
    bool storeCard(TKind kind, Owner &o);
    bool findOwner(int chip, Owner &o);
    void legFromRecord(int chip, Owner &o);
    void swapLeg(Owner &o, TRunnerChips &chips);
    bool locateId(db::Table &table, int id);
    bool locateRunner(int teamId, int leg);
    void row(bool found, const QString &text, const Owner *o, const QString &cause = {});
    void step(const char *name) const;
    void forgetRolledBack();
    void newRecords();
    bool progress(int done, int total, TBatchResult &result);

    TArrivalTables m_t;
    TArrivalSettings m_settings;
    // The cursors are read again where another desk changed the event
    // since (the first card of each group looks, inside its transaction).
    TEventChangeWatch m_watch;
    bool m_lookAgain = true;
    std::unique_ptr<TTxtSITeilnSatz> m_log;
    std::unique_ptr<TDBSITeilnSatz> m_eval;
    TBatchCommit *m_commit = nullptr;
    // What the open group has entered, handed over or dropped with it.
    std::vector<TBatchRow> m_groupRows;
    QList<QByteArray> m_groupLog;
    int m_groupEntered = 0;
};

// A protocol row of the batch entry (layout line 1): 76 read-out date and
// time, 25 chip, 0 the translated text; with an owner its team and runner
// fields from the current rows of `tables`, else 5 the start number written
// with the card.
QString BatchRowText(const TReportGrid &grid, TProtocolTables tables, const TBatchRow &row, int nameLayout);

} // namespace rdesk
