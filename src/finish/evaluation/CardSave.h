#pragma once
// Saving an evaluated card: the checks before the save (order of the punch
// times, agreement of the chosen status with the punch check) and the save
// itself, which writes the card row in `SITeiln` and the leg's finish,
// changeover and status in the team row of `Teiln` in one transaction: either
// both are stored or neither is. The runner table is never written here.
//
// The finish and changeover follow the evaluation kind of the finish rule
// (finish/readout/FinishRule.h).
//
// A leg status the status list of the window cannot show (6 to 9, the
// event's own statuses) is kept: the window passes it on unchanged, and a
// status below 0 (nothing chosen) keeps the stored value.

#include "devices/cards/SIKartenDB.h"
#include "platform/Errors.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

namespace rdesk {

struct TProtocolSettings;

namespace db {
class DataSet;
class Table;
}

// The punch time that a control counted as punched gets (no real time; the
// order check does not compare it with its successor).
constexpr WKZeit NullPunchTime = 36000100;

// The tables the evaluation writes (those of its window).
struct TEvalTables
{
    db::Table &Teiln;
    db::Table &TeilnSt;
    db::Table &Kat;
    db::Table &SITeiln;
    db::Table &BahnTeil;
    db::Table &PosReserv;
};

// The display settings of the card records and the event's finish settings.
struct TEvalSettings
{
    std::uint8_t TimeFormat = 0;
    bool ShowClockTime = false;
    WKZeit ZeroTime = 0;
    double ZeroDate = 0;
    TCardOptions Options;
    // The card's finish punch is the finish (and can be edited).
    bool FinishFromCard() const { return Options.UseFinish && Options.FinishType == 0; }
};

// What the display of a runner was made from, as it was stored then: his
// card row (every stored field; none without a card) and the fields of his
// leg in the team row that a save shows or writes (Start n, Ziel n, NcKen n
// and Start n+1). A save and the chip commands compare them with the rows
// as stored when they write: where another window or desk changed them
// meanwhile, nothing is written (EChangedMeanwhile).
struct TEvalStored
{
    int RunnerId = -1;           // -1: nothing to compare
    int TeamId = -1;
    int Leg = -1;
    bool HasCard = false;
    QVector<QVariant> Card;      // the card row
    QVector<QVariant> LegFields; // empty when the team row is gone
    bool operator==(const TEvalStored &other) const = default;
};

// The card or the leg of a runner changed since the window showed it (a card
// read again at the finish, a finish typed at the finish desk, another
// desk): nothing was written. The message says so; the window then shows
// the rows as they are now.
class EChangedMeanwhile : public EUserError
{
public:
    EChangedMeanwhile();
};

// The stored state of runner `runnerId` of team `teamId` on leg `leg`, read
// through the cursors of `tables` (they are moved to his card row and his
// team row).
TEvalStored StoredStateOf(TEvalTables &tables, int runnerId, int teamId, int leg);
// Raises EChangedMeanwhile when the rows of `shown` are no longer stored as
// they were shown: the card and team cursors are read again first. Called
// inside the writing transaction, so that nothing changes them before the
// write.
void CheckStoredAsShown(TEvalTables &tables, const TEvalStored &shown);

// What the window hands a save.
struct TEvalSaveInput
{
    int RunnerId = -1;          // the runner's IdNr (the card row's key)
    int TeamId = -1;            // the runner's team
    int Leg = 1;                // LNr of the runner
    bool CardEmpty = false;     // nothing on display: only the team fields are written
    bool FinishFromCard = false;// the card's finish punch is editable (UseFinish, FinishType 0)
    WKZeit Start = NoTime;      // the leg's start (shown, never typed)
    WKZeit CardFinish = NoTime; // the card's finish punch as typed
    WKZeit TypedFinish = NoTime;// the team's finish of the leg as typed
    bool FinishTyped = false;   // the user typed the team's finish (else the stored one stays)
    bool CardFinishTyped = false;// the user typed the card's finish punch
    // The finish the card gave the leg when it was shown (NoTime: none). A
    // stored finish other than this one was typed and is kept unless the
    // user types another.
    WKZeit ShownCardFinish = NoTime;
    int Status = 0;             // 0..9; below 0: keep the stored status
    bool MoveMode = false;      // saved by a chip move or swap
    // A chip move gave the runner this card: whether its finish is the leg's
    // follows the card arrival's rule, by the event's finish settings here.
    bool ChipMoved = false;
    bool UseFinish = false;
    int FinishType = 0;
    // The rows as the window showed them (a save of a chip move reads them
    // itself and leaves this empty).
    TEvalStored Shown;
};

// What the window shows of the runner on display, read from the tables when
// he is shown. The card record beside it holds his card.
struct TEvalShown
{
    int RunnerId = -1;
    int TeamId = -1;
    int Leg = -1;
    int Chip = -1;               // SIKartenNr of the runner (-1 none)
    QString Name;                // in the chosen name layout
    QString CourseText;          // variant " / " course name, or the no-course text
    QString CourseKm;            // the length with one decimal ("" without course)
    QString CourseHm;            // the climb ("" without course)
    QStringList CourseLines;     // an empty first line, then "i\tcode" per control
    WKZeit Start = NoTime;       // the leg's start
    WKZeit Ziel = NoTime;        // the team's finish of the leg as stored
    WKZeit CardFinish = NoTime;  // the finish the card gave its leg (FinishCardGave)
    WKZeit LegTime = NoTime;
    int Status = 0;              // the leg's status as stored (0..9)
    TEvalStored Stored;          // the rows this display was made from
};

// The user's changes to the runner on display since he was shown. A save
// takes a typed time only where the user typed it and keeps every other
// value as stored, so a time format shorter than a stored time (no seconds,
// no tenths) never cuts it.
struct TEvalEdits
{
    std::optional<WKZeit> FinishPunch; // the card's finish punch
    std::optional<WKZeit> Finish;      // the team's finish of the leg
};

// The text of a course without controls (untranslated).
QString NoCourseText();

// Loads the stored card of runner `runnerId` into `card` (LoadRunnerCard)
// and what the window shows of him: `bahnen` gives the course's name, the
// name is in `nameLayout`. Raises EUserError ("Datenbank inkonsistent")
// when the runner, his team or his leg is missing.
TEvalShown ShowRunner(TEvalTables &tables, db::DataSet &bahnen, const TEvalSettings &settings, int nameLayout,
                      TDBSITeilnSatz &card, int runnerId);

// True when nothing of a card is on display: no special punch time, no read
// or edit time, no punch, and no finish punch typed.
bool InputEmpty(const TSITeilnSatz &card, const TEvalEdits &edits);

// The verdict of the card on display.
enum class TCardVerdict { Missing, Mispunched, OK };
TCardVerdict CardVerdict(const TSITeilnSatz &card, const TEvalEdits &edits);

// The status after a punch change of a changed record: a mispunch makes it
// "Fehlst" (3); a clean card turns "Fehlst" into "OK" (0) and keeps others.
int StatusFollowingCheck(bool mispunched, int status);

// The save of the runner on display with the chosen `status`: the card's
// finish punch and the team's finish as typed where the user typed them,
// else as stored.
TEvalSaveInput SaveInputOf(const TEvalShown &shown, const TSITeilnSatz &card, const TEvalEdits &edits, int status,
                           const TEvalSettings &settings, bool moveMode);

// True when the times of `punches` (card order) are out of order against
// each other, against the leg start or against the finish. A punch with the
// null time is not compared with its successor nor with the finish. Punches
// of `leftOutCode` (an Emit card's reading unit, code 250) are left out.
bool PunchOrderFaulty(const TTeilnStempelList &punches, WKZeit start, WKZeit finish, int leftOutCode = -1);

// True when the status agrees with the punch check: a mispunched card with a
// status other than OK, or a clean card with OK.
bool StatusMatchesCodeCheck(bool mispunched, int status);

// The checks and preparation before a save (the window caption titles the
// questions). False when the user refused the save. Prepares the card (last
// edit time `now` as day number, finish punch, start and finish) unless the
// card is empty; in move mode the status follows the punch check and the
// order question is not asked.
bool CheckBeforeSave(TDBSITeilnSatz &card, TEvalSaveInput &in, const QString &caption, double now);

// Writes the card row and the team fields of the leg in one transaction.
// Raises on failure (nothing is stored then; the cursors are refreshed),
// EChangedMeanwhile when the rows are no longer stored as `in.Shown` says.
// `step` is called between the writes, inside the transaction (tests fail a
// save there).
// What a save did not write as asked.
struct TEvalSaved
{
    // The card's finish that no leg takes: not taken (NoTime: none). It
    // lies before the leg's start, or (`RefusedLongLeg`) 12 hours or more
    // after it in an event of less than 12 hours.
    WKZeit RefusedFinish = NoTime;
    bool RefusedLongLeg = false;
    // The next leg keeps a finish before the changeover: its start stayed.
    bool NextStartKept = false;
};
TEvalSaved SaveEvaluation(TEvalTables &tables, TDBSITeilnSatz &card, const TEvalSaveInput &in,
                          const std::function<void(const char *)> &step = {});
// The message of a save that did not write all it was asked to (empty:
// none; translated).
QString EvalSavedText(const TEvalSaved &saved, const TProtocolSettings &settings);

// Loads the stored card of runner `runnerId` (the runner and team cursors
// are put on the runner and its team) with the course of the runner's leg
// and variant and the spare controls, sets the leg's start and the team's
// finish and runs the punch check. False when the runner or the team is
// missing. A runner without a stored card gives an empty record.
bool LoadRunnerCard(TEvalTables &tables, const TEvalSettings &settings, TDBSITeilnSatz &card, int runnerId);

// The course of the runner on which `tables.TeilnSt` stands (team cursor on
// its team) and the spare controls, loaded into `card`.
void LoadBahn(TEvalTables &tables, TDBSITeilnSatz &card);

// True when the card record holds nothing read: no special punch time, no
// read or edit time and no punch.
bool CardIsEmpty(const TSITeilnSatz &card);

// The finish a card gives its leg where the card arrival takes finishes from
// the cards: its finish punch, evaluated against the leg's start as the
// arrival does (call after SetStartFinish); NoTime for a card without a
// finish punch, which gives the leg no finish of its own.
WKZeit CardFinishOf(const TSITeilnSatz &card);

// The finish the stored card in `card` gave its leg (loaded and evaluated):
// the one recorded when it was stored (LegFinish), whatever the leg's start
// and the event's finish settings are now; for a card stored before that
// was recorded, CardFinishOf.
WKZeit FinishCardGave(const TDBSITeilnSatz &card);

// Saves runner `runnerId` as a chip move does: the stored card reloaded, the
// status from the punch check, no questions (used inside the move's
// transaction). The leg gets the finish the card arrival would give it for
// this card, unless it holds a finish of its own: one other than
// `formerCardFinish`, the finish the card the runner had before gave it
// (FinishCardGave; NoTime when he had none).
// What the save did not write as asked comes back (SaveEvaluation).
TEvalSaved SaveMovedRunner(TEvalTables &tables, const TEvalSettings &settings, int runnerId, double now,
                           WKZeit formerCardFinish, const std::function<void(const char *)> &step = {});

// Shared helpers of the evaluation's writers.
namespace evaluation {
int IntOf(db::Table &t, const QString &field);
WKZeit TimeOf(db::Table &t, const QString &field);
// Puts the cursor on the row with IdNr `id`; false when there is none.
bool LocateId(db::Table &t, int id);
// Puts `t` into edit state; a row changed by another desk since the cursor
// read it is re-read first (the refreshed row is then edited).
void EditFresh(db::Table &t, int id);
// Cancels open edits and re-reads the tables after a rolled-back write.
void ForgetRolledBack(std::initializer_list<db::Table *> tables);
} // namespace evaluation

} // namespace rdesk
