#pragma once
// What the line rules of the entry imports share inside this part: small
// helpers on the rows of the tables, and the tables and the team index of
// the team import. Not included outside src/entries/imports.

#include "entries/imports/EntryMatcher.h"
#include "entries/imports/MldImportFiles.h"
#include "entries/imports/MldImportLegs.h"

#include "data/RunnerChips.h"
#include "data/TableChecks.h"
#include "platform/db/DataSet.h"
#include "platform/db/Table.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace rdesk {
class TRlyWKDaten;
}

namespace rdesk::mldimport {

db::Field &fld(db::DataSet &t, const char *name);

// Thrown inside a line to end the step that failed; the failure text is set
// before each step.
struct ELineFailed
{
};

// A money value in either decimal notation; 0 when it is not a number.
double readMoney(const QString &text);
bool isNumber(const QString &text);
// Cancels an open edit; a failure is logged.
void cancelEdit(db::DataSet &t);
// Whether the current runner row takes a runner that an entry list gives by
// its id alone: the row is that runner already, or nobody yet (no name but
// "N.N.", no id). Any other runner stays.
bool takesRunnerById(db::DataSet &runner, const QString &dbId);
void openTable(db::Table &t, TRlyWKDaten &daten, const QString &name, const QString &index = {}, bool archive = false);
// The address fields of a line, in the order of its columns.
inline constexpr const char *AddressFields[8] = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};
// The values the current address row takes from the eight address texts
// of a line: the line's address replaces the stored one, field by field;
// where it is the same person's (the line or the row names nobody, or both
// the same), a field the line leaves empty keeps what was typed. A new row
// (`isNew`) takes the texts as they are.
QStringList addressValues(const db::DataSet &adress, bool isNew, const QString *texts);
// Whether `values` differ from the address row as it is stored (texts cut
// to their fields).
bool addressDiffers(const db::DataSet &adress, const QStringList &values);
// The translation of "W_Female" in capitals.
QString femaleWord();
// A card number column: its number (0 for an empty column or "0", which
// give no card), or -1 for a text that is no card number ("12A45", "-5",
// a number too large, digits with blanks between them).
int readCard(const QString &text);

// The protocol row of a team the file leaves as it is for them: the team
// (`team`, `text`) and the persons (those of another team with its start
// number).
void reportDisplaced(db::Database &d, const TEventPersons &persons, const QList<int> &displaced, int team,
                     const QString &text, const std::function<void(const QString &text, const QString &message)> &row);
// Says what the file could not tell of a runner of `team` (`text`: his leg
// and name): the persons he fits alike with others, none of whom he is taken
// for, and the persons whose id he carries under another name.
void reportNamesakes(db::Database &d, const TEventPersons &persons, const TPersonMatch &match, int team,
                     const QString &text, const QString &fileId,
                     const std::function<void(const QString &text, const QString &message)> &row);
// Writes the person's values into the runner row in edit; null: the values
// of a runner nobody typed anything for (a newcomer).
void applyPerson(db::DataSet &runner, const TRunnerPerson *person);
// The values typed for the person, for the protocol (", Chip 4711,
// gemietet, Id A-1, Jg 85, weiblich, ..."); empty when none.
QString describePerson(db::Database &d, const TRunnerPerson &p);

// Writes into the runner row in edit who the file places on its leg when
// he is not the runner stored there: `moved`, a person of the event from
// another leg (of this team or another), with what was typed for him; else
// a newcomer (`moved` null) with the values of a new row, named "N.N." until
// the file's name is written when the file gives none (`fileName` empty).
void takeOverPerson(db::DataSet &runner, const TRunnerPerson *moved, const QString &fileName);

class TReadOutLinks;

// Where one read of a file put the persons of the event, for the whole run:
// the lines note what they do, and after the last line `Finish` names what
// the protocol must say and moves the read-outs with their persons. A person
// is known by her runner row as it was when the run began.
class TEventPlacement
{
public:
    // `persons`: the persons of the event as the run read them, which stay
    // while it runs (others are copied when met).
    void Clear(const TEventPersons *persons = nullptr);
    // The team as the protocol names it (start number, club, designation).
    void SetTeamText(int team, const QString &text);
    QString LegText(int team, int leg) const;
    // The person as she stood before the line that meets her first.
    void Meet(const TRunnerPerson &p);
    // The runner row of a leg the run gave a runner of the file.
    void Given(int rowId) { m_given.insert(rowId); }
    // The person stays on her row.
    void Keep(const TRunnerPerson &p);
    // The person goes to the row of `leg` of `team` (her own row is given to
    // another or stays, as the file says).
    void Move(const TRunnerPerson &p, int rowId, int team, int leg);
    // The person's row goes to another runner: `by` as the file names him.
    void Replace(const TRunnerPerson &p, const QString &by);
    // The leg sync removes the person's row (named at once); `aside`: the
    // number her read-out was linked to meanwhile (0: none).
    void Removed(const TRunnerPerson &p, int aside);
    // Whether the run placed the person on a row, hers or another.
    bool Placed(int rowId) const { return m_taken.contains(rowId); }

    // After the last line: each person whose row went to another and whom the
    // run placed nowhere in the event is named with what was typed for her,
    // and her address deleted where no runner row points at it any more; each
    // person moved to another leg while her own stayed (she stands on both)
    // is named, and each moved to another team; each leg with a finish or a
    // read-out that now has another runner is named (its finish and status
    // stay); the read-out of a person who left her row goes with her, else
    // to no runner (`links`).
    void Finish(db::Database &d, db::Table &adress, TReadOutLinks &links,
                const std::function<void(const QString &text, const QString &message)> &row) const;

private:
    struct Place
    {
        int rowId = 0, team = 0, leg = 0;
    };
    QHash<int, QString> m_teamTexts;
    mutable QString m_legWord; // "Strecke", translated once per run
    const TEventPersons *m_persons = nullptr;
    std::deque<TRunnerPerson> m_copies;        // persons met that are not of m_persons
    QHash<int, const TRunnerPerson *> m_before; // by runner row
    QList<int> m_order;                 // runner rows in the order met
    QSet<int> m_given, m_taken;
    QHash<int, Place> m_placedOn;   // persons on another row
    QHash<int, QString> m_replaced; // persons whose row went to another: by whom
    QHash<int, int> m_removed;      // persons the leg sync removed: where their read-out waits (0: none)
};

// The card of the runner row in edit as `given` notes it: whether the card
// is all the edit changes, and the card stored before.
void noteCardChange(db::DataSet &runner, TMldGivenCard &given);
// Whether a runner row other than `rowId` holds `chip` that the run did
// not write there (`byRun`: card and row of each card the run wrote). A
// card so held is given only at the end of the run, when it is known
// whether the holder lets go of it: a run that changes nothing writes no
// row twice.
bool cardHeldByAnother(db::Database &d, int chip, int rowId, const QSet<QPair<int, int>> &byRun);
// The read-outs a run links to runners: the read-out of a card the file
// gives a runner, and that of a runner's card he takes to another leg. They
// are linked at the end of the run, all at once, so that two runners who
// exchange their cards exchange their read-outs too; a runner row with a
// read-out of its own that stays where it is keeps it, and the other stays
// where it was, with a protocol row.
// A read-out belongs to the person whose card it read: where a person leaves
// the row her read-out is linked to (another runner takes her leg, the leg
// goes with the category), the read-out goes to the runner the file gives
// its card (who may be the one now on her row), else with her to her new
// row in the team, or else it is linked to no runner (a number of its own
// below 0, as a read-out of a card nobody held when it was read), with a
// protocol row; it is never left on the row of another person. A file that
// gives its card to a runner later links it again.
// A read-out taken off a runner row the leg sync deletes is linked to
// `ReadOutOffRow` less the row's until the end of the run (RunnerChips.h).
class TReadOutLinks
{
public:
    void Clear()
    {
        m_links.clear();
        m_departures.clear();
    }
    // `fromRow`: only a read-out linked to that runner row (-1: the first
    // read-out of the card, wherever it is linked).
    void Add(int chip, int rowId, const QString &runner, int fromRow = -1);
    // The read-out `readOut` (SITeiln's row number), linked to `fromRow`,
    // belongs to a person who leaves that row: to `toRow`, her new row (-1:
    // none in the event), unless the run gives its card to a runner.
    // `runner`: the person as the protocol names her.
    void Depart(qint64 readOut, int fromRow, int toRow, const QString &runner);
    // Links those whose runner row still holds the card, and moves the
    // read-outs of persons who left their rows.
    void Apply(db::Database &d, db::Table &siTeiln,
               const std::function<void(const QString &text, const QString &message)> &row) const;
    // The runners whose read-outs the links and departures would move (for
    // the protocol when they cannot be moved).
    QStringList Runners() const;

private:
    struct Link
    {
        int chip = 0, rowId = 0, fromRow = -1;
        QString runner;
    };
    struct Departure
    {
        qint64 readOut = 0;
        int fromRow = 0, toRow = -1;
        QString runner;
    };
    QList<Link> m_links;
    QList<Departure> m_departures;
};
// One card on two runners after a run: where another runner of the event
// held the card before and still holds it, he keeps it and the runner the
// file gave it to keeps his own (or none); each is a protocol row naming
// both. `heldBack` are the cards given while another runner held them:
// written now where nobody keeps them (a holder the run gives another card
// lets go of his). `given` are the cards written during the run: cards it
// gave to several runners and nobody held before stay with all of them
// (the file's own rows name them). Answers by how much the number of rows
// left as they were before the run changes. A card given now has its
// read-out linked with the `links`.
int settleGivenCards(db::Database &d, db::Table &teilnSt, const QList<TMldGivenCard> &given,
                     const QList<TMldGivenCard> &heldBack, TReadOutLinks &links,
                     const std::function<void(const QString &text, const QString &message)> &row);

// Unlocks and closes the open tables of an import; a failure is logged.
void unlockAndClose(const std::vector<db::Table *> &tables, const char *what);

// The tables of a team import (TMldImport), open while it is.
struct TImportTables
{
    db::Table teiln, teilnSt, siTeiln, adress, club, kat, arClub, arAdress;
    // New teams and runners are numbered by the import itself (its own
    // numbering components): the next numbers, read once per run (0: not
    // yet read), and the card numbers of the stored read-outs.
    int nextTeamId = 0, nextRunnerId = 0;
    TReadOutLinks links;
    // where the run put the persons of the event
    TEventPlacement placement;
    std::optional<QSet<int>> cardsBeforeRun; // the cards runners held when the run began
    std::vector<db::Table *> locked()
    {
        return {&teiln, &siTeiln, &teilnSt, &adress, &club, &kat, &arClub, &arAdress};
    }
    std::vector<db::Table *> all()
    {
        return {&teiln, &teilnSt, &siTeiln, &adress, &club, &kat, &arClub, &arAdress};
    }
    std::shared_ptr<db::Database> database;
};

// The teams of the event as an entry list finds them, read once per run,
// and how many teams have each start number.
struct TTeamIndex
{
    QList<TStoredTeam> teams;
    QHash<int, int> indexOf;      // IdNr -> index into teams
    QHash<int, int> startNumbers; // start number -> teams
    int highestStartNr = 0;

    void addStartNr(int startNr, int delta)
    {
        if (startNr <= 0)
            return;
        startNumbers[startNr] += delta;
        highestStartNr = std::max(highestStartNr, startNr);
    }
};

// A team line of the run as read, and the team it is read into.
struct TTeamLine
{
    QString text;
    int record = 0; // its place among the records of the run
    // the team columns
    QString startText, stBez, block, ak, abk, ort, nat, kurz, feeText, paid;
    QString nums[3], texts[3];
    int startNr = -1, clubNr = -1, katNr = -1, groups = -1;
    QString entryId; // an entry list's: in the column of Text3
    int legsAt = 1;  // where its leg groups begin
    QList<TLegGroup> legs; // as many groups as the category's legs, and every further one
    QList<TNameKeys> keys; // of each leg (from 1): the name and id of its runner as compared, once read
    const TImportCategory *category = nullptr;
    // The plan: the stored team it is read into (0: a new team, or none
    // found where the action takes none), and whether its runners were
    // decided with the whole file's (else when the line is imported,
    // against its team as it stands then: a team read a second time).
    int team = 0;
    bool decided = false;
    bool ignored = false; // a line the plan does not read (no category, a doubled entry id, ...)
    int runnerTeam = 0;   // its team among the runners decided (a new team: a number below 0)
    QList<int> runnerOfLeg; // of each leg (from 1): the index into the plan's runners, -1 for none
    QList<TKeyContradiction> contradictions;
};

// The plan of a team import's run (MldImportPlan.cpp).
struct TImportPlan
{
    QList<TTeamLine> lines;
    TEventPersons persons; // the persons of the event as the run began
    QList<TFileRunner> runners;
    TEventMatch match;
    QSet<int> placed;               // the persons a runner of a team that is read is
};

} // namespace rdesk::mldimport
