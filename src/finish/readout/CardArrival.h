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
// Each card is one transaction: the reserve place, the chip moves of the
// mispunch swap, the card row, the runner's chip and the team row are
// written together or not at all. Only after the commit is the card
// appended to the chip log, acknowledged to the station and reported
// (`Stored`). A card that fails shows "Fehlerhafter Chip." with the cause,
// nothing of it stays stored, and a new read goes through as a new card.
//
// The arrival asks its questions through the message service and the chip
// owner dialog through `AskOwner`; everything else it needs comes in through
// the constructor and the settings below. It shows no window of its own.

#include "devices/cards/SIKartenDB.h"
#include "devices/cards/SIKartenTXT.h"
#include "devices/sportident/SIControlCard.h"
#include "devices/emit/EmitRecords.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace rdesk {

namespace db {
class Table;
}

// A card waiting for the arrival: a SportIdent or an Emit card.
struct TWaitingCard
{
    std::shared_ptr<const TControlCard> SI;
    std::optional<TEmitControlCard> Emit;

    bool IsEmit() const { return Emit.has_value(); }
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
};

// The helpers of the arrival that the batch card writers (chip log file,
// station memories) share with it.
//
// The course of the current runner row's leg and variant (the category of
// the current team row) and the event's spare controls.
void LoadLegBahn(TDBSITeilnSatz &card, TArrivalTables &t);
// The team row of `teamId` takes leg `leg`'s result of a stored card: NcKen
// 3 (mispunched) or 0 and the finish-time and changeover rule of the card
// arrival; posted (inside the caller's transaction). A team row changed by
// another desk since the cursor read it is read again first.
void WriteCardLeg(TArrivalTables &t, int teamId, int leg, bool mispunched, WKZeit cardFinish,
                  const TCardOptions &options);
// Appends `log` to the chip log file `fileName` (RecNo is set to -1 first);
// one append at a time across the desks of this computer. False, with the
// message shown, when it could not be written.
bool AppendChipLog(const QString &fileName, TTxtSITeilnSatz &log);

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
    std::function<void(int &startNr, int &leg)> AskOwner;
    // SportIdent: the station's acknowledgement of the card in the field.
    std::function<void(bool ok)> Acknowledge;
    // A card was stored (committed).
    std::function<void(const TStoredCard &)> Stored;
    // Called while a card's writes are under way, inside its transaction
    // (tests use it to fail a card in the middle).
    std::function<void(const char *step)> WriteStep;

    void Add(TWaitingCard card);
    bool Busy() const { return m_running; }
    int Waiting() const { return int(m_queue.size()); }
    // Handles the waiting cards until none is left.
    void Run();

    // The chip shown as the last stored card, -1 when none. The window
    // shows it; an Emit card with this chip is ignored, a SportIdent card
    // only acknowledged when it is read again right after it was stored.
    int LastChip() const { return m_lastChip; }
    void SetLastChip(int chip) { m_lastChip = chip; }

private:
    struct Owner;

    void handle(const TWaitingCard &card);
    bool findOwner(const TWaitingCard &card, Owner &o);
    bool lookupByStartNr(Owner &o);
    bool lookupByChip(int chip, Owner &o);
    void sharedChipRule(int chip, Owner &o);
    bool askForOwner(Owner &o, bool reserveQuestionAlways);
    bool questions(int chip, Owner &o, bool &restart);
    QString questionTitle(const Owner &o) const;
    void store(const TWaitingCard &card, Owner &o);
    void mispunchSwap(Owner &o, int chip);
    bool locateRunner(int teamId, int leg);
    bool locateId(db::Table &table, int id);
    void loadBahn(TDBSITeilnSatz &card);
    void fill(TSITeilnSatz &record, const TWaitingCard &card) const;
    bool appendLog(const TWaitingCard &card, const Owner &o, double readTime);
    void step(const char *name) const;
    void refreshWhenChanged();
    qint64 changeStamp() const;
    void forgetRolledBack();

    TArrivalTables m_t;
    TArrivalSettings m_settings;
    std::deque<TWaitingCard> m_queue;
    std::unique_ptr<TDBSITeilnSatz> m_eval;
    bool m_running = false;
    bool m_lastStored = false;
    int m_lastChip = -1;
    qint64 m_stamp = -1;
};

} // namespace rdesk
