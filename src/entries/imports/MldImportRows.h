#pragma once
// What the line rules of the entry imports share inside this part: small
// helpers on the rows of the tables, and the tables and the team index of
// the team import. Not included outside src/entries/imports.

#include "entries/imports/MldImportLines.h"

#include "data/TableChecks.h"
#include "platform/db/DataSet.h"
#include "platform/db/Table.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <iterator>
#include <optional>
#include <vector>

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

// What is stored for a runner that belongs to the person, not to the leg:
// card, rented flag, year, sex, database id, free fields, address and
// archive link. A file read again moves these with the person.
inline constexpr const char *PersonFields[] = {"SIKartenNr", "MietSIKarte", "DBIdNr", "Jgg", "Maennlich", "Num1",
                                               "Num2",       "Text1",       "Text2",  "AdressIdNr", "ArchivIdNr"};
inline constexpr int PersonFieldCount = int(std::size(PersonFields));
// Their places in PersonFields.
enum PersonField { PfCard, PfRented, PfDbId, PfYear, PfMale, PfNum1, PfNum2, PfText1, PfText2, PfAddress, PfArchive };
struct TRunnerPerson
{
    int rowId = 0, leg = 0;
    QString name, vorname;
    QVariant values[PersonFieldCount]; // in the order of PersonFields; a null QVariant for NULL
    // The read-out of a card linked to her row (the engine's row number of
    // the SITeiln row; 0: none) and its card.
    qint64 readOut = 0;
    int readOutCard = -1;
    QString dbId() const { return values[PfDbId].toString(); }
    int card() const { return values[PfCard].isNull() ? -1 : values[PfCard].toInt(); }
    // No one yet: no id and no name but "N.N.".
    bool nobody() const;
};
// The runners of a team as stored, in leg order.
QList<TRunnerPerson> loadTeamPersons(db::Database &d, int teamId);
// The runners of every team as stored, by team, in leg order (one read
// for a run that meets many teams).
QHash<int, QList<TRunnerPerson>> loadAllTeamPersons(db::Database &d);
// The widths of the runner's name fields and database id.
inline constexpr int NameSize = 24, GivenSize = 16, DbIdSize = 10;
// A name as the import compares it: blanks trimmed, cut to its field,
// letter case aside, and the German umlauts and sharp s spelled out
// ("Müller" is "Mueller").
QString foldedName(const QString &text, int size);
// A runner's whole name as the import compares it ("family|given", each
// folded): the key by which the runners of a file's entry find a team.
QString wholeNameKey(const QString &name, const QString &vorname);
// Whether one of the stored `persons` has one of the whole names `keys`.
bool anyHasName(const QList<TRunnerPerson> &persons, const QStringList &keys);
// How a file's runner (names and database id of a line) fits a stored
// person, best first:
// - Name: the whole name (family and given name alike), whatever ids the
//   two have: ids of two systems do not contradict a name;
// - Id: the same database id where the names do not contradict it (the
//   family name or the given name alike, or one side gives no name);
// - FamilyName: the family name where one of them gives no given name; on
//   the runner's own leg (`ownLeg`) whatever their ids, elsewhere only where
//   their ids do not differ.
// A runner of the file without name and id fits nobody.
enum class TPersonFit { Name, Id, FamilyName, None };
TPersonFit personFit(const TRunnerPerson &p, const QString &name, const QString &vorname, const QString &dbId,
                     bool ownLeg);
inline bool samePerson(const TRunnerPerson &p, const QString &name, const QString &vorname, const QString &dbId)
{
    return personFit(p, name, vorname, dbId, true) != TPersonFit::None;
}
// Whether the file's runner carries the person's database id under a name
// that contradicts hers (family and given name both differ): an id given
// to another person is no identity.
bool idContradicts(const TRunnerPerson &p, const QString &name, const QString &vorname, const QString &dbId);
// A runner the file gives for one leg of a team.
struct TFileRunner
{
    int leg = 0;
    QString name, vorname, dbId;
};
// Who a runner of the file is among the stored persons of his team: an
// index into them, or -1 (a newcomer, or one the file cannot tell: then
// `namesakes` holds the persons he fits equally well, none of whom he is
// taken for, and `shared` says another runner of the file fits one of them
// as well). `contradicted`: persons whose id he carries under another name.
struct TPersonMatch
{
    int person = -1;
    QList<int> namesakes;
    bool shared = false;
    QList<int> contradicted;
};
// Finds every runner of the file among the stored persons (nobody "N.N."
// is none of them), each person for one runner at most: by whole name
// first, then by id, then by family name, and within each the person on
// the runner's own leg before one on another leg. Off his own leg a runner
// takes a person only where he fits her alone and she fits no other runner
// as well; where two persons fit one runner, or two runners one person,
// nobody takes those persons, at no later step either.
QList<TPersonMatch> matchPersons(const QList<TRunnerPerson> &persons, const QList<TFileRunner> &runners);
// The persons the file may still mean (namesakes of a runner it cannot
// tell) whose leg it gives to another runner (`givenLegs`) or whose leg goes
// with the team's category (beyond `legs`): the team's rows cannot keep them
// and place that runner as well.
QList<int> displacedNamesakes(const QList<TRunnerPerson> &persons, const QList<TPersonMatch> &matches,
                              const QSet<int> &givenLegs, int legs);
// The protocol row of a team the file leaves as it is for them: the team
// (`text`) and the persons.
void reportDisplaced(const QList<TRunnerPerson> &persons, const QList<int> &displaced, const QString &text,
                     const std::function<void(const QString &text, const QString &message)> &row);
// Says what the file could not tell of a runner (`text`: his leg and name):
// the persons he fits alike with others, none of whom he is taken for, and
// the persons whose id he carries under another name.
void reportNamesakes(const QList<TRunnerPerson> &persons, const TPersonMatch &match, const QString &text,
                     const QString &fileId, const std::function<void(const QString &text, const QString &message)> &row);
// Writes the person's values into the runner row in edit; null: the values
// of a runner nobody typed anything for (a newcomer).
void applyPerson(db::DataSet &runner, const TRunnerPerson *person);
// The values typed for the person, for the protocol (", Chip 4711,
// gemietet, Id A-1, Jg 85, weiblich, ..."); empty when none.
QString describePerson(db::Database &d, const TRunnerPerson &p);

// Writes into the runner row in edit who the file places on its leg when
// he is not the runner stored there: `moved`, a person of the team from
// another leg, with what was typed for him; else a newcomer (`moved` null)
// with the values of a new row, named "N.N." until the file's name is
// written when the file gives none (`fileName` empty).
void takeOverPerson(db::DataSet &runner, const TRunnerPerson *moved, const QString &fileName);

// Where one read of a file put the runners a team had.
struct TTeamPlacement
{
    QList<TRunnerPerson> before;      // the team's runners as they stood
    QSet<int> taken;                  // persons of `before` the file placed
    QSet<int> replaced;               // legs the file gave to another person
    QSet<int> given;                  // legs the file gave a runner
    QList<std::pair<int, int>> moves; // persons of `before` placed on another leg, and that leg

    // The person of `before` on `leg`; -1 for none.
    int onLeg(int leg) const;
    // After the file: each person whose leg it gave to another and whom it
    // placed on no other leg (legs up to `legs`) is named with what was typed
    // for him, and his address deleted where no runner row points at it any
    // more; each person it moved to another leg while it left his own leg
    // alone (he stands on both) is named.
    void reportAfterRun(db::Database &d, db::Table &adress, int legs, const std::function<QString(int leg)> &legText,
                        const std::function<void(const QString &text, const QString &message)> &row) const;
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
// A read-out taken off a runner row the leg sync deletes is linked to this
// number less the row's until the end of the run; read-outs linked to no
// runner have numbers from -1 down, above it.
inline constexpr int ReadOutOffRow = -1000000000;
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
    // none in her team), unless the run gives its card to a runner.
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
// The read-outs of the persons of a team the run took off their rows
// (`placement`): each goes with her to the row of the leg the run gave her in
// the team, or is linked to no runner (`links`). `rowOfLeg`: the team's runner
// row of a leg after the run (-1: none).
void departReadOuts(const TTeamPlacement &placement, TReadOutLinks &links, const std::function<int(int leg)> &rowOfLeg,
                    const std::function<QString(const TRunnerPerson &p)> &who);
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

} // namespace rdesk::mldimport

namespace rdesk {

struct TMldImport::Tables
{
    db::Table teiln, teilnSt, siTeiln, adress, club, kat, arClub, arAdress;
    // New teams and runners are numbered by the import itself (its own
    // numbering components): the next numbers, read once per run (0: not
    // yet read), and the card numbers of the stored read-outs.
    int nextTeamId = 0, nextRunnerId = 0;
    mldimport::TReadOutLinks links;
    std::optional<QSet<int>> cardsBeforeRun; // the cards runners held when the run began
    // The runners of the teams as stored at the start of the run, by team;
    // a team's are taken out when its line reads them.
    std::optional<QHash<int, QList<mldimport::TRunnerPerson>>> persons;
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

// The teams of the event as an entry list finds them, read once per run:
// by the entry id they keep (Text3), by club, category and designation (in
// start-number order), by start number and club, by club and designation
// in any category, and how many teams have each start number.
struct TMldImport::TeamIndex
{
    QHash<QString, QList<int>> byEntryId;
    QHash<QString, QList<int>> byName;
    QHash<QString, QList<int>> byStartNr; // start number and club
    QHash<QString, QList<int>> byClubName; // club and designation
    QHash<int, QString> entryIdOf;
    QHash<int, std::pair<int, QString>> clubAndName; // club and designation of each team
    QHash<int, int> startNrOf;
    QHash<int, int> startNumbers; // start number -> teams
    int highestStartNr = 0;

    static QString nameKey(int clubNr, int katNr, const QString &stBez)
    {
        return QString::number(clubNr) + u'|' + QString::number(katNr) + u'|' + stBez;
    }
    void addStartNr(int startNr, int delta)
    {
        if (startNr <= 0)
            return;
        startNumbers[startNr] += delta;
        highestStartNr = std::max(highestStartNr, startNr);
    }
};

} // namespace rdesk
