#pragma once
// Who the persons and the teams of a read file are: one rule for the team
// window and the runner window and for every kind of file (team file, entry
// list, runner file, runner lines of an entry list). The persons of the
// whole event are read once per read, with their look-ups by name and id;
// every runner of the file is decided at once, before a row is written, and
// the teams of an entry list likewise. Not included outside
// src/entries/imports.
//
// Names. The spelling the event stores decides first, in two stages over
// the whole event: every runner of the file is first the person whose name
// he spells alike (blanks around it and letter case aside, cut to its
// field), or whose own id he carries with her name; only the runners and
// persons left over are matched by a name folded as other systems write it
// ("Müller" as "Mueller", "Ørsted" as "Oersted", `foldedName`). A person
// found by her spelling is nobody else's, and a runner found by it claims
// nobody he fits more loosely. Neither stage depends on the order of the
// file's runners or entries.
//
// Persons (`matchEventPersons`). A runner of the file is a stored person by,
// best first: her id with her whole name (spelled or folded); the name as
// she is spelled; the folded name; the same database id where the names do
// not contradict it (the family or the given name alike); the family name
// where one side gives no given name, whatever ids two systems gave her. An
// id whose two names both differ from the person's is no identity
// (`TPersonMatch::contradicted`). At each of these, persons of the runner's
// own team come before persons of other teams, the person on his own leg
// first (by the folded name only where she is the only person he fits so);
// off it he takes a person only where each is the other's only fit. A
// person of another team is found only where the file frees her: her team is
// read too, gives her leg to another runner (or its category drops it), and
// no runner of her team still to be found fits her (by her spelling, while
// spellings are matched). Two runners who fit one person by id or by the
// family name take nothing of hers, whatever their legs; two persons one
// runner fits alike neither (`TPersonMatch::folded` where he fits them by
// the folded name only).
// Nobody takes a person the file cannot tell, at no later step either; where
// the file gives such a person's leg to another runner, her team's rows
// cannot hold everyone and the team stays as it was (`displaced`), and so
// does the team of each runner who may be her (a runner of another team
// taken for nobody would be one new, and the next read would find him).
//
// Teams (`findEntryTeams`). A line of an entry list means the stored team of
// its club whose runners it names; its entry id, class and designation and
// its start number only tell teams apart and find a team whose runners it
// does not name (its runners all new). Evidence is weighed for all entries
// at once: each runner of the team the entry names counts more than any
// single key of the entry that agrees with the team (only the entry id,
// class and designation together outweigh one runner), so a start number or
// an entry id that points at a team whose runners the line does not name
// decides nothing where another team's runners are named (a contradiction,
// named in the protocol). A runner names the persons of his whole name in
// the two stages above: one whom a runner of the file names by her spelling
// (or her id) is named by no other runner's folded name. Where two entries
// weigh alike for one team, what they say decides, not their order in the
// file.

#include "data/PersonNames.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <climits>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

namespace rdesk::db {
class Database;
}

namespace rdesk::mldimport {

// The comparison of names and ids every writer of runners shares
// (data/PersonNames.h).
using rdesk::DbIdSize;
using rdesk::foldedName;
using rdesk::GivenSize;
using rdesk::NameSize;
using rdesk::spelledName;
using rdesk::TNameKeys;
using rdesk::TPersonFit;

// What is stored for a runner that belongs to the person, not to the leg:
// card, rented flag, year, sex, database id, free fields, address, archive
// link and the chip she is registered with where the finish desk moved
// another's card to her (data/RunnerChips.h; NULL: her card is it). A file
// read again moves these with the person.
inline constexpr const char *PersonFields[] = {"SIKartenNr", "MietSIKarte", "DBIdNr",     "Jgg",        "Maennlich",
                                               "Num1",       "Num2",        "Text1",      "Text2",      "AdressIdNr",
                                               "ArchivIdNr", "SIKartenNrGemeldet"};
inline constexpr int PersonFieldCount = int(std::size(PersonFields));
// Their places in PersonFields.
enum PersonField {
    PfCard,
    PfRented,
    PfDbId,
    PfYear,
    PfMale,
    PfNum1,
    PfNum2,
    PfText1,
    PfText2,
    PfAddress,
    PfArchive,
    PfRegistered
};

// A stored runner row: the person of a leg of a team.
struct TRunnerPerson
{
    int rowId = 0, team = 0, leg = 0;
    QString name, vorname;
    // The read-out of a card linked to her row (the engine's row number of
    // the SITeiln row; 0: none) and its card.
    qint64 readOut = 0;
    int readOutCard = -1;
    // A value of PersonFields (`field`: a PersonField); a null QVariant for
    // NULL. Texts (the database id, the free texts) as texts, the others as
    // numbers.
    QVariant value(int field) const;
    bool isNull(int field) const { return m_null & (1u << field); }
    void setValue(int field, const QVariant &value);
    // setValue of a value that is not NULL: a text field's text, a number
    // field's number.
    void setText(int field, QString text);
    void setNumber(int field, qint64 number);
    QString dbId() const { return m_texts[textOf(PfDbId)]; }
    int card() const { return isNull(PfCard) ? -1 : int(m_numbers[PfCard]); }
    // No one yet: no id and no name but "N.N.".
    bool nobody() const;
    // "name vorname" as the protocol names her.
    QString shown() const { return (name + u' ' + vorname).trimmed(); }
    static bool isText(int field) { return field == PfDbId || field == PfText1 || field == PfText2; }

private:
    static int textOf(int field) { return field == PfDbId ? 0 : field == PfText1 ? 1 : 2; }
    qint64 m_numbers[PersonFieldCount] = {};
    QString m_texts[3];
    quint16 m_null = 0;
};

// The persons of the event as a read finds them (read once per read), with
// their look-ups. A person is known by her index.
class TEventPersons
{
public:
    // Every runner row of the event with its read-out (one statement).
    void Load(db::Database &d);
    // The runner rows of one team as they stand now.
    void LoadTeam(db::Database &d, int teamId);
    void Set(QList<TRunnerPerson> persons);

    int Count() const { return int(m_all.size()); }
    const TRunnerPerson &at(int i) const { return m_all.at(i); }
    // Her name and id as the comparisons read them.
    const TNameKeys &Keys(int i) const { return m_keys.at(i); }
    const QList<TRunnerPerson> &All() const { return m_all; }
    // The persons of a team, in leg order.
    QList<int> OfTeam(int team) const { return m_byTeam.value(team); }
    // The person on a leg of a team; -1 for none.
    int OnLeg(int team, int leg) const { return m_onLeg.value(legKey(team, leg), -1); }
    // The persons (not nobody) a runner of these names and id may be: his
    // spelling, folded names, id and family name.
    QList<int> Candidates(const QString &name, const QString &vorname, const QString &dbId) const;
    QList<int> Candidates(const TNameKeys &keys) const;
    // The persons (not nobody) of the whole name of `keys`, spelled or folded.
    QList<int> WithWholeName(const TNameKeys &keys) const;
    // Lets go of the look-ups by name and id (once who everyone is is
    // decided; the persons, teams and legs stay).
    void DropNameLookups();

private:
    static quint64 legKey(int team, int leg) { return (quint64(quint32(team)) << 32) | quint32(leg); }
    void index();
    QList<TRunnerPerson> m_all;
    QList<TNameKeys> m_keys;
    QHash<int, QList<int>> m_byTeam;
    QHash<quint64, int> m_onLeg;
    // persons (not nobody) by their spelled and folded whole names (a folded
    // one only where it differs), their id, and the family names (spelled
    // and folded) of those without a given name; by the family names of all
    // of them only once a runner without a given name asks (few do)
    QHash<QString, QList<int>> m_byName, m_byFolded, m_byId, m_noGiven, m_noGivenFolded;
    mutable std::optional<std::pair<QHash<QString, QList<int>>, QHash<QString, QList<int>>>> m_byFamily;
};

// The runners of a team as stored, in leg order (one read).
QList<TRunnerPerson> loadTeamPersons(db::Database &d, int teamId);

// How a runner of the file (names and database id of a line) fits a stored
// person (TPersonFit, data/PersonNames.h).
TPersonFit personFit(const TRunnerPerson &p, const QString &name, const QString &vorname, const QString &dbId);
inline bool samePerson(const TRunnerPerson &p, const QString &name, const QString &vorname, const QString &dbId)
{
    return personFit(p, name, vorname, dbId) != TPersonFit::None;
}
// A runner the file gives: the team he is read into (a stored team's IdNr;
// a team the read makes: a number below 0 of its own), his leg, names and
// id.
struct TFileRunner
{
    int team = 0, leg = 0;
    QString name, vorname, dbId;
    // his name and id as compared (filled where empty)
    TNameKeys keys = {};
    const TNameKeys &Keys()
    {
        if (keys.whole.isNull())
            keys = TNameKeys::Of(name, vorname, dbId);
        return keys;
    }
};
// What the file does with a stored team it reads: the legs it gives a
// runner (a runner given by his id alone whom the leg does not take gives
// none) and the legs its category keeps.
struct TFileTeam
{
    QSet<int> givenLegs;
    int legs = INT_MAX;
};
// Who a runner of the file is among the stored persons: an index into them,
// or -1 (a newcomer, or one the file cannot tell: then `namesakes` holds the
// persons he fits equally well, none of whom he is taken for, and `shared`
// says another runner of the file fits one of them as well; `folded` that
// the file names them only as other systems write the name).
// `contradicted`: persons of his team whose id he carries under another
// name.
struct TPersonMatch
{
    int person = -1;
    QList<int> namesakes;
    bool shared = false;
    bool folded = false;
    QList<int> contradicted;
};
struct TEventMatch
{
    QList<TPersonMatch> runners; // one per runner of the file
    // The teams whose rows cannot hold everyone, and the teams of runners
    // who may be one of them, with the persons the file may still mean
    // whose legs it gives to another runner: such a team stays as it was,
    // and none of its runners takes a person. A team of the file not stored
    // yet by its number below 0.
    QHash<int, QList<int>> displaced;
};
// Decides who every runner of the file is, at once (see above). `teams`:
// the stored teams the file reads.
TEventMatch matchEventPersons(const TEventPersons &persons, const QList<TFileRunner> &runners,
                              const QHash<int, TFileTeam> &teams);

// ---- Teams ----------------------------------------------------------------------------------

// A stored team as an entry list finds it.
struct TStoredTeam
{
    int id = 0, startNr = 0, clubNr = -1, katNr = -1;
    QString designation, entryId;
};
// An entry of a list as it names its team: the event's club (-1: none of
// the event), its class (0: unknown), designation (cut to its field), entry
// id, start number (0: none) and runners.
struct TEntryKeys
{
    int clubNr = -1, katNr = 0;
    QString designation, entryId;
    int startNr = 0;
    QList<TFileRunner> runners;
};
// A key of an entry that points at another team than its own.
struct TKeyContradiction
{
    int entry = 0, team = 0;
    bool entryId = false; // else the start number
};
// The stored team each entry means (0: none, the read makes one), each team
// for one entry at most; and the keys that point elsewhere.
struct TEntryTeams
{
    QList<int> team;
    QList<TKeyContradiction> contradictions;
};
TEntryTeams findEntryTeams(const QList<TEntryKeys> &entries, const QList<TStoredTeam> &teams,
                           const TEventPersons &persons);

} // namespace rdesk::mldimport

// Made of Qt's values and numbers alone: moved in memory as they are.
Q_DECLARE_TYPEINFO(rdesk::mldimport::TRunnerPerson, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(rdesk::mldimport::TFileRunner, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(rdesk::mldimport::TPersonMatch, Q_RELOCATABLE_TYPE);
