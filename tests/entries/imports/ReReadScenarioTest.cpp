// Seeded scenarios of a file read again: a random event with values typed on
// random runners (some with a stored card read-out, some named with umlauts,
// some legs with a finish), a file made of the stored state by random
// changes, read through the team window (entry list, team file) or the runner
// window (runner file, entry list), then once more unchanged, then with the
// same runners through the other window. The changes: legs exchanged or
// rotated; runners moved to another team or replaced, also runners whose
// card was read out; two teams exchanging runners without cards; newcomers
// named like another team's runner; namesakes with and without given names;
// folded twins ("Müller Jan" and "Mueller Jan") in one team and in two
// clubs, exchanged, one leaving, or both written folded; spelling corrected
// with and without an id; names transliterated ("Müller", "Mueller",
// "Ørsted", "Oersted") or in capitals; ids of another system; an id given to
// another name (a newcomer, a team mate, two runners' ids swapped, the other
// system's id equal by chance); two runners of the file fitting one person
// by her id, one on her leg; the family name alone with another system's id;
// two runners of the file by a family name one stored person fits; a team
// moved to a category with fewer or more legs, also one the list does not
// name by its entry id; designation and category changed together for a
// team read from a team file; entry ids changed, left out, swapped between
// teams (also with a team renamed and moved) or on two entries; teams read
// from a team file whose start numbers were drawn again, and the entry
// system's own start numbers; cards swapped between teams or given to a
// runner who holds none; legs left out. Now and then another desk takes the
// event file's write lock before the runner window's last step (the
// read-outs it links).
//
// The oracle (ReReadOracle.h) decides from the file and what was typed who
// each runner of the file is among the persons of the whole event, not from
// the import's code, and which stored team each team of the file is (a list
// by the runners of its club it names, else by its entry id, class and
// designation, start number; a team file and a runner file by start
// number). It asks after each read: every person the file places, or leaves
// where she is, holds every value the file does not give anew on her row
// (a value deleted from her is a fault whatever the protocol says); no typed
// value stands on the row of another person; a person the file places
// nowhere in the event loses her values only with a row naming them; a card
// read-out stays with the person whose card it read (or goes with the card
// the file gives another, or is unlinked with a row); an id the names
// contradict, and runners the file cannot tell apart, are rows, their
// persons keep their values (or the team stays as it was, with a row, where
// its rows cannot hold everyone); a leg with a finish or a read-out that
// gets another runner is a row; no team is made twice; the count rows equal
// the rows the read changed; no address or read-out link points at nothing
// and a card on two runners is named; the second read, and the other
// window, write no row.
//
// RDESK_IMPORT_SCENARIOS sets the number of scenarios (default 200),
// RDESK_IMPORT_SEED the first seed.

#include "ImportWindowFixture.h"
#include "ReReadOracle.h"

#include "../../data/HeldWriteLock.h" // ShortBusyWait

#include "data/EventUi.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

using namespace rdesk;

namespace {
namespace reread {

using namespace rdesk::test::reread;

constexpr int Kats = 3;

enum class Path { TeamList, TeamFile, RunnerFile, RunnerList };

const char *pathName(Path p)
{
    switch (p) {
    case Path::TeamList:
        return "team window, entry list";
    case Path::TeamFile:
        return "team window, team file";
    case Path::RunnerFile:
        return "runner window, runner file";
    case Path::RunnerList:
        return "runner window, entry list";
    }
    return "";
}

// A person of the event and what was typed for her (-1, empty: nothing).
struct Person
{
    int id = 0;
    QString family, given, dbId, text1;
    int card = -1, year = -1, num1 = -1, street = 0; // street: "Weg <street>" of her address
    bool rented = false, female = false, readOut = false;
};

// A leg as stored: its person (0: nobody yet, "N.N.", maybe with a card
// the desk knew).
struct Slot
{
    int person = 0;
    int card = -1;
    bool rented = false;
};

struct Team
{
    int id = 0, startNr = 0, club = 0, kat = 0;
    QString bez, entryId; // entryId empty: a team read from a team file
    QList<Slot> legs;
    QList<int> finish; // Ziel of each leg (0: none)
};

// A runner the file gives for a leg, as the file writes him; `who` is the
// person the generator meant (> 0 a stored one, < 0 a newcomer), for its
// own changes only: the oracle decides who he is from the names and ids.
struct Entry
{
    int who = 0;
    QString family, given, id, card;
    bool omitted = false; // the file leaves the leg out: it stays as it is
};

struct FileTeam
{
    int team = 0; // index into the teams
    int kat = 0;
    QString entryId, bez;
    int bib = 0; // the start number an entry list gives the team (0: none)
    QList<Entry> legs;
};

struct Scenario
{
    Path path = Path::TeamList;
    int legsOf[Kats + 1] = {};
    QList<Team> teams;
    QHash<int, Person> persons;
    QList<FileTeam> file;
    QStringList changes; // the changes made, for the failure message
    int nextNewcomer = -1;
    int nextCard = 300000;
    int nextEntryId = 1;
    bool doubledId = false;
    bool lock = false; // another desk locks the file before the runner window's last step
};

QString pad(int n)
{
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

// A name written the other way: umlauts transliterated, or the
// transliteration written with umlauts.
QString transliterated(QString text)
{
    static const QRegularExpression umlauts(QStringLiteral("[äöüßÄÖÜøæåØÆÅ]"));
    if (text.contains(umlauts)) {
        for (const auto &[from, to] : {std::pair{"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"ß", "ss"}, {"Ä", "Ae"},
                                       {"Ö", "Oe"}, {"Ü", "Ue"}, {"ø", "oe"}, {"æ", "ae"}, {"å", "aa"}, {"Ø", "Oe"},
                                       {"Æ", "Ae"}, {"Å", "Aa"}})
            text.replace(QString::fromUtf8(from), QLatin1String(to));
        return text;
    }
    for (const auto &[from, to] : {std::pair{"ue", "ü"}, {"oe", "ö"}, {"ss", "ß"}})
        text.replace(QLatin1String(from), QString::fromUtf8(to));
    return text;
}

// The progress box of the import windows. A run armed with `atLastLine`
// calls it at its last line, before the run's last step.
class ImportBox final : public IProgressBox
{
public:
    explicit ImportBox(std::function<void()> atLastLine) : m_atLastLine(std::move(atLastLine)) {}
    void Show() override {}
    void Hide() override {}
    void SetRange(int, int max) override
    {
        m_max = max;
        m_steps = 0;
    }
    void StepIt() override
    {
        if (++m_steps == m_max && m_atLastLine)
            std::exchange(m_atLastLine, {})();
    }
    void SetText(const QString &text) override { m_text = text; }
    QString Text() const override { return m_text; }
    void SetSubText(const QString &) override {}

private:
    std::function<void()> m_atLastLine;
    int m_max = -1, m_steps = 0;
    QString m_text;
};
class ImportUi final : public IEventUi
{
public:
    std::unique_ptr<IProgressBox> CreateProgressBox(const QString &, const QString &) override
    {
        return std::make_unique<ImportBox>(std::exchange(atLastLine, {}));
    }
    TNameSplitChoice AskNameSplit(const QStringList &) override { return nsNachnameVorname; }
    void EditEventSettings(const QString &) override {}

    std::function<void()> atLastLine; // for the next box only
};
ImportUi &importUi()
{
    static ImportUi ui;
    return ui;
}

// Another desk on the event file, in the middle of its own work: it holds
// the file's write lock; where this desk is in the middle of a write itself,
// it holds a read, which keeps this desk's write from being committed. Until
// it goes.
class OtherDesk
{
public:
    explicit OtherDesk(const QString &file)
    {
        sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        db::registerCollations(m_db); // the indexes of the tables sort by them
        m_holds = exec("BEGIN EXCLUSIVE") || (exec("BEGIN") && exec("SELECT COUNT(*) FROM TeilnSt"));
    }
    ~OtherDesk()
    {
        exec("ROLLBACK");
        sqlite3_close_v2(m_db);
    }
    OtherDesk(const OtherDesk &) = delete;
    OtherDesk &operator=(const OtherDesk &) = delete;
    bool holds() const { return m_holds; }

private:
    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    sqlite3 *m_db = nullptr;
    bool m_holds = false;
};

using Leg = QPair<int, int>; // team id, leg

class ReReadScenarios : public test::ImportWindowFixture
{
protected:
    ReReadScenarios()
    {
        // the event object again, with the progress box of these runs
        makeDaten({&importUi()});
        EXPECT_EQ(open(1), 0);
    }

    std::mt19937 rng;
    int random(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(int percent) { return random(100) < percent; }

    // ---- the event ---------------------------------------------------------

    Scenario makeEvent(Path path)
    {
        Scenario s;
        s.path = path;
        for (int k = 1; k <= Kats; ++k)
            s.legsOf[k] = 1 + random(k == 1 ? 10 : 4);
        const int teams = 2 + random(3);
        int nextPerson = 1;
        for (int t = 0; t < teams; ++t) {
            Team team;
            team.id = t + 1;
            team.startNr = 11 + t;
            team.club = 1 + random(2);
            team.kat = 1 + random(Kats);
            team.bez = QStringLiteral("T%1").arg(t + 1);
            team.entryId = QStringLiteral("E%1").arg(t + 1);
            for (int leg = 0; leg < s.legsOf[team.kat]; ++leg) {
                Slot slot;
                if (chance(15)) {
                    if (chance(40)) {
                        slot.card = 290000 + team.id * 10 + leg;
                        slot.rented = chance(50);
                    }
                } else {
                    Person p;
                    p.id = nextPerson++;
                    p.family = QStringLiteral("Fam") + pad(p.id);
                    p.given = QStringLiteral("Vor") + pad(p.id);
                    if (chance(15)) {
                        static const char *const families[] = {"Müller", "Mueller", "Strauß", "Strauss", "Ørsted", "Åberg"};
                        p.family = QString::fromUtf8(families[random(6)]) + pad(p.id);
                        p.given = QString::fromUtf8(chance(50) ? "Jörg" : "Joerg") + pad(p.id);
                    }
                    if (chance(60))
                        p.card = 200000 + p.id * 3;
                    p.rented = p.card > 0 && chance(40);
                    p.readOut = p.card > 0 && chance(35);
                    if (chance(50))
                        p.year = 50 + random(50);
                    p.female = chance(40);
                    if (chance(60))
                        p.dbId = (chance(50) ? QStringLiteral("A-") : QStringLiteral("E-")) + pad(p.id);
                    if (chance(40))
                        p.num1 = 5000 + p.id;
                    if (chance(40))
                        p.text1 = QStringLiteral("t") + pad(p.id);
                    if (chance(30))
                        p.street = p.id;
                    s.persons.insert(p.id, p);
                    slot.person = p.id;
                }
                team.legs.append(slot);
            }
            // after the race: legs with a finish
            const bool ran = chance(30);
            for (int leg = 0; leg < team.legs.size(); ++leg)
                team.finish << (ran && chance(70) ? 40000 + 3000 * leg + random(1000) : 0);
            s.teams.append(team);
        }
        return s;
    }

    // The event's tables hold the scenario's event and nothing else.
    void store(const Scenario &s)
    {
        const auto d = db::Database::open(daten->EventFolder);
        db::Transaction tx(*d);
        for (const char *table : {"Teiln", "TeilnSt", "SITeiln", "Adress", "Club", "Kat"})
            d->run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        for (int k = 1; k <= Kats; ++k)
            addKat(k, QStringLiteral("K%1").arg(k), s.legsOf[k]);
        for (int c = 1; c <= 2; ++c)
            addClub(c, QStringLiteral("Ort%1").arg(c), QStringLiteral("C%1").arg(c));
        int runnerId = 0;
        for (const Team &team : s.teams) {
            QVariantMap row{{QStringLiteral("IdNr"), team.id},   {QStringLiteral("StartNr"), team.startNr},
                            {QStringLiteral("KatNr"), team.kat}, {QStringLiteral("ClubNr"), team.club},
                            {QStringLiteral("StBez"), team.bez}, {QStringLiteral("Text3"), team.entryId}};
            for (int leg = 1; leg <= team.finish.size(); ++leg)
                if (team.finish.at(leg - 1) > 0)
                    row.insert(QStringLiteral("Ziel%1").arg(leg), team.finish.at(leg - 1));
            add(QStringLiteral("Teiln"), row);
            for (int leg = 1; leg <= team.legs.size(); ++leg) {
                const Slot &slot = team.legs.at(leg - 1);
                QVariantMap v{{QStringLiteral("IdNr"), ++runnerId}, {QStringLiteral("StIdNr"), team.id}, {QStringLiteral("LNr"), leg}};
                if (slot.person == 0) {
                    v.insert(QStringLiteral("Name"), Translate(QStringLiteral("N.N.")));
                    v.insert(QStringLiteral("SIKartenNr"), slot.card);
                    v.insert(QStringLiteral("MietSIKarte"), slot.rented);
                } else {
                    const Person &p = s.persons.value(slot.person);
                    v.insert(QStringLiteral("Name"), p.family);
                    v.insert(QStringLiteral("Vorname"), p.given);
                    v.insert(QStringLiteral("SIKartenNr"), p.card);
                    v.insert(QStringLiteral("MietSIKarte"), p.rented);
                    v.insert(QStringLiteral("Jgg"), p.year);
                    v.insert(QStringLiteral("Maennlich"), !p.female);
                    v.insert(QStringLiteral("DBIdNr"), p.dbId);
                    v.insert(QStringLiteral("Num1"), p.num1);
                    v.insert(QStringLiteral("Text1"), p.text1);
                    if (p.street > 0) {
                        add(QStringLiteral("Adress"), {{QStringLiteral("Name"), p.family + u' ' + p.given},
                                                       {QStringLiteral("Strasse"), QStringLiteral("Weg ") + pad(p.street)},
                                                       {QStringLiteral("Ort"), QStringLiteral("Ort")}});
                        v.insert(QStringLiteral("AdressIdNr"), d->scalar(QStringLiteral("SELECT MAX(IdNr) FROM Adress")).toInt());
                    }
                    if (p.readOut)
                        add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), runnerId}, {QStringLiteral("SIKartenNr"), p.card}});
                }
                add(QStringLiteral("TeilnSt"), v);
            }
        }
        tx.commit();
    }

    // ---- the file ----------------------------------------------------------

    Entry entryOf(Scenario &s, const Slot &slot)
    {
        if (slot.person == 0)
            return newcomer(s);
        const Person &p = s.persons.value(slot.person);
        Entry e{p.id, p.family, p.given};
        if (chance(70))
            e.id = p.dbId;
        if (p.card > 0 && chance(60))
            e.card = QString::number(p.card);
        return e;
    }
    Entry newcomer(Scenario &s, const QString &family = {}, const QString &given = QStringLiteral("Vor"))
    {
        Entry e{s.nextNewcomer, family.isEmpty() ? QStringLiteral("Neu") + pad(-s.nextNewcomer) : family, given};
        --s.nextNewcomer;
        if (chance(25))
            e.card = QString::number(s.nextCard++);
        return e;
    }
    bool lists() const { return m_path == Path::TeamList || m_path == Path::RunnerList; }
    bool runners() const { return m_path == Path::RunnerFile || m_path == Path::RunnerList; }

    // The file of the stored state, then changed at random. An entry list
    // names each team so that the file can tell which it is (the team of its
    // club whose runners it names, else the one keeping its entry id, of its
    // class and designation, of its start number): changes after which it
    // cannot are drawn again (some change the event: it is made anew each
    // time), and after a few tries the file stays as the event is.
    void makeFile(Scenario &s)
    {
        const Scenario event = s;
        for (int attempt = 0;; ++attempt) {
            s = event;
            const bool bibs = lists() && chance(40);
            for (int t = 0; t < s.teams.size(); ++t) {
                if (chance(15) && (!s.file.isEmpty() || t + 1 < s.teams.size()))
                    continue; // a team the file does not give (one at least it gives)
                const Team &team = s.teams.at(t);
                FileTeam f{t, team.kat, team.entryId, team.bez, bibs ? team.startNr : 0, {}};
                for (const Slot &slot : team.legs) {
                    Entry e = entryOf(s, slot);
                    // an entry list and a runner file leave out a leg now and then
                    e.omitted = (runners() || lists()) && chance(slot.person == 0 ? 50 : 5);
                    f.legs.append(e);
                }
                s.file.append(f);
            }
            const int changes = attempt < 8 ? 1 + random(3) : 0;
            for (int i = 0; i < changes; ++i)
                change(s);
            // the file's order of teams (an entry list groups them by club)
            std::shuffle(s.file.begin(), s.file.end(), rng);
            bool told = true;
            QSet<int> found;
            for (FileTeam &f : s.file) {
                if (!lists())
                    break;
                int team = resolve(s, f, true);
                if (team != f.team && f.bib == 0) {
                    f.bib = s.teams.at(f.team).startNr;
                    team = resolve(s, f, true);
                }
                told = told && team == f.team && !found.contains(team);
                found.insert(team);
            }
            if (told || changes == 0)
                break;
        }
        // now and then another desk locks the file at the runner window's
        // last line
        s.lock = runners() && chance(20)
                 && std::any_of(s.file.begin(), s.file.end(), [](const FileTeam &f) { return !givenLegs(f).isEmpty(); });
    }

    // The entries of `f` that give a stored person of its own team (with an
    // id typed for her: `withId`), as indices.
    static QList<int> ownPersons(const Scenario &s, const FileTeam &f, bool withId = false)
    {
        QList<int> found;
        const int team = s.teams.at(f.team).id;
        for (int i = 0; i < f.legs.size(); ++i) {
            const Entry &e = f.legs[i];
            if (!e.omitted && e.who > 0 && teamOf(s, e.who) == team && (!withId || !s.persons.value(e.who).dbId.isEmpty()))
                found << i;
        }
        return found;
    }
    static QList<int> givenLegs(const FileTeam &t)
    {
        QList<int> legs;
        for (int i = 0; i < t.legs.size(); ++i)
            if (!t.legs[i].omitted)
                legs << i;
        return legs;
    }
    int pick(const QList<int> &from) { return from[random(int(from.size()))]; }
    // The leg `a` of `f` moved to a leg of another team, a newcomer taking
    // it; false when there is none to take him (a newcomer named like a
    // runner of the team he goes to would be that runner).
    bool moveToOtherTeam(Scenario &s, FileTeam &f, int a)
    {
        FileTeam &to = s.file[random(int(s.file.size()))];
        const QList<int> toLegs = givenLegs(to);
        if (&to == &f || toLegs.isEmpty())
            return false;
        const Team &target = s.teams.at(to.team);
        if (std::any_of(target.legs.begin(), target.legs.end(), [&](const Slot &slot) {
                return slot.person > 0 && folded(s.persons.value(slot.person).family, 24) == folded(f.legs[a].family, 24);
            }))
            return false;
        const int b = pick(toLegs);
        to.legs[b] = f.legs[a];
        f.legs[a] = newcomer(s);
        s.changes << QStringLiteral("leg %1 of %2 moved to leg %3 of %4").arg(a + 1).arg(f.entryId).arg(b + 1).arg(to.entryId);
        return true;
    }
    // A team moved to another category: its runners on the legs it keeps,
    // in any order, newcomers on the new ones.
    bool changeCategory(Scenario &s, FileTeam &f)
    {
        const int kat = 1 + random(Kats);
        if (runners() || kat == f.kat)
            return false;
        QList<Entry> all = f.legs;
        std::shuffle(all.begin(), all.end(), rng);
        QList<Entry> moved;
        for (int i = 0; i < s.legsOf[kat]; ++i) {
            Entry e = i < all.size() ? all[i] : newcomer(s);
            e.omitted = false;
            moved << e;
        }
        s.changes << QStringLiteral("%1 moved from K%2 to K%3").arg(s.teams.at(f.team).bez).arg(f.kat).arg(kat);
        f.legs = moved;
        f.kat = kat;
        return true;
    }

    // One random change of the file (or, for namesakes, of the event).
    void change(Scenario &s)
    {
        if (s.file.isEmpty())
            return;
        FileTeam &f = s.file[random(int(s.file.size()))];
        const QList<int> legs = givenLegs(f);
        // folded twins and the entry system's start numbers twice as often
        // (their conditions leave out many files)
        static constexpr int again[] = {22, 23, 25};
        const int kind = random(34);
        switch (kind < 31 ? kind : again[kind - 31]) {
        case 0:
            s.changes << QStringLiteral("keep");
            break;
        case 1:
            if (legs.size() >= 2) {
                const int a = pick(legs), b = pick(legs);
                std::swap(f.legs[a], f.legs[b]);
                s.changes << QStringLiteral("exchange legs %1 and %2 of %3").arg(a + 1).arg(b + 1).arg(f.entryId);
            }
            break;
        case 2:
            if (legs.size() >= 3) {
                const Entry first = f.legs[legs[0]];
                f.legs[legs[0]] = f.legs[legs[1]];
                f.legs[legs[1]] = f.legs[legs[2]];
                f.legs[legs[2]] = first;
                s.changes << QStringLiteral("rotate legs %1, %2, %3 of %4").arg(legs[0] + 1).arg(legs[1] + 1).arg(legs[2] + 1).arg(f.entryId);
            }
            break;
        case 3:
            // a runner moved to another team; a newcomer takes his leg
            if (!legs.isEmpty())
                moveToOtherTeam(s, f, pick(legs));
            break;
        case 4:
            if (!legs.isEmpty()) {
                const int a = pick(legs);
                f.legs[a] = newcomer(s);
                s.changes << QStringLiteral("leg %1 of %2 replaced by a newcomer").arg(a + 1).arg(f.entryId);
            }
            break;
        case 5: {
            // a newcomer named like a runner of another team
            const Team &own = s.teams.at(f.team);
            QList<int> others;
            for (const Team &t : s.teams)
                for (const Slot &slot : t.legs)
                    if (&t != &own && slot.person > 0)
                        others << slot.person;
            if (legs.isEmpty() || others.isEmpty())
                break;
            const Person &p = s.persons.value(pick(others));
            const int a = pick(legs);
            f.legs[a] = newcomer(s, p.family, p.given);
            s.changes << QStringLiteral("leg %1 of %2: a newcomer named %3 %4").arg(a + 1).arg(f.entryId, p.family, p.given);
            break;
        }
        case 6: {
            // two namesakes of the team (the event's), the file leaving out
            // the given name of one or both
            QList<int> persons = ownPersons(s, f);
            if (persons.size() < 2)
                break;
            std::shuffle(persons.begin(), persons.end(), rng);
            Entry &a = f.legs[persons[0]], &b = f.legs[persons[1]];
            Person &pa = s.persons[a.who], &pb = s.persons[b.who];
            const bool sameGiven = chance(40);
            rename(s, pb, pa.family, sameGiven ? pa.given : pb.given);
            if (chance(50))
                a.given.clear();
            if (chance(50))
                b.given.clear();
            s.changes << QStringLiteral("namesakes %1 %2 / %3 %4 in %5 (file: \"%6\", \"%7\")")
                             .arg(pa.family, pa.given, pb.family, pb.given, f.entryId, a.given, b.given);
            break;
        }
        case 7:
            if (!legs.isEmpty()) {
                Entry &e = f.legs[pick(legs)];
                if (e.who <= 0)
                    break;
                e.family.prepend(u'P');
                const bool id = chance(50);
                e.id = id ? s.persons.value(e.who).dbId : QString();
                s.changes << QStringLiteral("spelling of %1 corrected %2 id").arg(e.family, id ? "with" : "without");
            }
            break;
        case 8:
            for (Entry &e : f.legs)
                if (e.who > 0)
                    e.id = QStringLiteral("X-") + pad(e.who);
            s.changes << QStringLiteral("ids of another system in %1").arg(f.entryId);
            break;
        case 9:
            changeCategory(s, f);
            break;
        case 10: {
            // an entry id on two entries (once: a second change could leave
            // the id on one entry of another team, which the file then says
            // is that team)
            if (!lists() || s.file.size() < 2 || s.doubledId)
                break;
            FileTeam &other = s.file[random(int(s.file.size()))];
            if (&other == &f || other.entryId.isEmpty())
                break;
            s.doubledId = true;
            f.entryId = other.entryId;
            s.changes << QStringLiteral("%1 given the entry id %2").arg(s.teams.at(f.team).entryId, other.entryId);
            break;
        }
        case 11: {
            // a card swapped between two teams
            FileTeam &to = s.file[random(int(s.file.size()))];
            if (&to == &f)
                break;
            const auto withCard = [&](FileTeam &t) -> Entry * {
                for (Entry &e : t.legs)
                    if (!e.omitted && e.who > 0 && s.persons.value(e.who).card > 0)
                        return &e;
                return nullptr;
            };
            Entry *a = withCard(f), *b = withCard(to);
            if (!a || !b)
                break;
            a->card = QString::number(s.persons.value(b->who).card);
            b->card = QString::number(s.persons.value(a->who).card);
            s.changes << QStringLiteral("cards of %1 and %2 swapped").arg(a->family, b->family);
            break;
        }
        case 12:
            for (int i : legs) {
                Entry &e = f.legs[i];
                if (e.who > 0 && s.persons.value(e.who).card <= 0 && e.card.isEmpty()) {
                    e.card = QString::number(s.nextCard++);
                    s.changes << QStringLiteral("card %1 given to %2").arg(e.card, e.family);
                    break;
                }
            }
            break;
        case 13: {
            // a newcomer whose id (of the entry system) equals the id typed
            // at the desk for a team mate; now and then on her own leg
            const QList<int> mates = ownPersons(s, f, true);
            if (mates.isEmpty() || legs.size() < 2)
                break;
            const int m = pick(mates);
            const Person &p = s.persons.value(f.legs[m].who);
            QList<int> others = legs;
            if (!chance(30))
                others.removeOne(m);
            const int a = pick(others);
            f.legs[a] = newcomer(s);
            f.legs[a].id = p.dbId;
            s.changes << QStringLiteral("leg %1 of %2: a newcomer with the id %3 of %4").arg(a + 1).arg(f.entryId, p.dbId, p.family);
            break;
        }
        case 14: {
            // a team mate given her id: the other system's id of one equal
            // to the id of another by chance
            const QList<int> mates = ownPersons(s, f, true);
            QList<int> all = ownPersons(s, f);
            if (mates.isEmpty() || all.size() < 2)
                break;
            const int m = pick(mates);
            all.removeOne(m);
            const int o = pick(all);
            const Person &p = s.persons.value(f.legs[m].who);
            f.legs[o].id = p.dbId;
            if (chance(50))
                f.legs[m].id = QStringLiteral("X-") + pad(p.id);
            s.changes << QStringLiteral("%1 given the id %2 of %3 (hers: \"%4\")").arg(f.legs[o].family, p.dbId, p.family, f.legs[m].id);
            break;
        }
        case 15: {
            // the ids of two runners swapped
            QList<int> mates = ownPersons(s, f, true);
            if (mates.size() < 2)
                break;
            std::shuffle(mates.begin(), mates.end(), rng);
            Entry &a = f.legs[mates[0]], &b = f.legs[mates[1]];
            a.id = s.persons.value(b.who).dbId;
            b.id = s.persons.value(a.who).dbId;
            s.changes << QStringLiteral("ids of %1 and %2 swapped").arg(a.family, b.family);
            break;
        }
        case 16: {
            // the family name alone with the id of another system, on her
            // own leg or moved
            const QList<int> own = ownPersons(s, f);
            if (own.isEmpty())
                break;
            const int a = pick(own);
            f.legs[a].given.clear();
            f.legs[a].id = QStringLiteral("X-") + pad(f.legs[a].who);
            QString moved;
            if (legs.size() >= 2 && chance(40)) {
                const int b = pick(legs);
                std::swap(f.legs[a], f.legs[b]);
                moved = QStringLiteral(", on leg %1").arg(b + 1);
            }
            s.changes << QStringLiteral("%1 by her family name alone with the id X-%2%3").arg(s.persons.value(f.legs[a].who).family, pad(f.legs[a].who), moved);
            break;
        }
        case 17: {
            // two runners of the file by a family name one stored person
            // fits, neither on her leg: hers left out or given to a newcomer
            const QList<int> own = ownPersons(s, f);
            if (own.isEmpty() || legs.size() < 3)
                break;
            const int m = pick(own);
            const Person &p = s.persons.value(f.legs[m].who);
            if (legOf(s, p.id) != m + 1)
                break;
            QList<int> others = legs;
            others.removeOne(m);
            std::shuffle(others.begin(), others.end(), rng);
            for (int i = 0; i < 2; ++i) {
                f.legs[others[i]] = Entry{s.nextNewcomer--, p.family, QString()};
            }
            const bool leftOut = (runners() || lists()) && chance(60);
            if (leftOut)
                f.legs[m].omitted = true;
            else
                f.legs[m] = newcomer(s);
            s.changes << QStringLiteral("legs %1 and %2 of %3: \"%4\", leg %5 %6")
                             .arg(others[0] + 1)
                             .arg(others[1] + 1)
                             .arg(f.entryId, p.family)
                             .arg(m + 1)
                             .arg(leftOut ? "left out" : "to a newcomer");
            break;
        }
        case 18: {
            // a runner whose card was read out leaves her leg
            QList<int> read;
            for (int i : ownPersons(s, f))
                if (s.persons.value(f.legs[i].who).readOut)
                    read << i;
            if (read.isEmpty())
                break;
            const int a = pick(read);
            const QString family = f.legs[a].family;
            switch (random(3)) {
            case 0:
                f.legs[a] = newcomer(s);
                s.changes << QStringLiteral("%1 (read out) replaced by a newcomer").arg(family);
                break;
            case 1: {
                const int b = pick(legs);
                const bool card = chance(50);
                if (card)
                    f.legs[a].card = QString::number(s.nextCard++);
                std::swap(f.legs[a], f.legs[b]);
                s.changes << QStringLiteral("%1 (read out) to leg %2%3").arg(family).arg(b + 1).arg(card ? " with a new card" : "");
                break;
            }
            default:
                moveToOtherTeam(s, f, a);
            }
            break;
        }
        case 19:
            // a list that does not name the team by its entry id (none, or
            // another), maybe in another category
            if (lists()) {
                const QString was = f.entryId;
                f.entryId = chance(50) ? QString() : QStringLiteral("N%1").arg(s.nextEntryId++);
                s.changes << QStringLiteral("%1 given as \"%2\"").arg(was, f.entryId);
                changeCategory(s, f);
            }
            break;
        case 20: {
            // entry ids swapped between two teams
            FileTeam &other = s.file[random(int(s.file.size()))];
            if (!lists() || &other == &f)
                break;
            std::swap(f.entryId, other.entryId);
            s.changes << QStringLiteral("entry ids %1 and %2 swapped").arg(f.entryId, other.entryId);
            break;
        }
        case 21: {
            // names written the other way ("Müller", "Mueller"), maybe in capitals
            QList<int> umlauts;
            for (int i : legs)
                if (transliterated(f.legs[i].family) != f.legs[i].family || transliterated(f.legs[i].given) != f.legs[i].given)
                    umlauts << i;
            if (umlauts.isEmpty())
                break;
            Entry &e = f.legs[pick(umlauts)];
            const QString was = e.family + u' ' + e.given;
            e.family = transliterated(e.family);
            e.given = transliterated(e.given);
            if (chance(30))
                e.family = e.family.toUpper();
            s.changes << QStringLiteral("%1 written \"%2 %3\"").arg(was, e.family, e.given);
            break;
        }
        case 22: {
            // folded twins in one team: "Müller Jan" and "Mueller Jan" (the
            // event's), exchanged, one leaving while the other takes his leg,
            // or both written as other systems write them
            QList<int> persons = ownPersons(s, f);
            if (persons.size() < 2)
                break;
            std::shuffle(persons.begin(), persons.end(), rng);
            const int a = persons[0], b = persons[1];
            const auto [spelling, written] = twinNames(random(4));
            const QString n = pad(f.legs[a].who);
            rename(s, s.persons[f.legs[a].who], spelling + n, QStringLiteral("Jan") + n);
            rename(s, s.persons[f.legs[b].who], written + n, QStringLiteral("Jan") + n);
            switch (random(4)) {
            case 0:
                std::swap(f.legs[a], f.legs[b]);
                s.changes << QStringLiteral("twins %1 and %2 exchanged in %3").arg(spelling + n, written + n, f.entryId);
                break;
            case 1:
                f.legs[a] = f.legs[b];
                f.legs[b] = newcomer(s);
                s.changes << QStringLiteral("twin %1 leaves %2, %3 to his leg").arg(spelling + n, f.entryId, written + n);
                break;
            case 2:
                f.legs[a].family = written + n;
                s.changes << QStringLiteral("twins %1 and %2 in %3 both written %2").arg(spelling + n, written + n, f.entryId);
                break;
            default:
                s.changes << QStringLiteral("twins %1 and %2 in %3").arg(spelling + n, written + n, f.entryId);
            }
            break;
        }
        case 23: {
            // folded twins of two clubs ("Jäger Lea", "Jaeger Lea"), now and
            // then the second taking the first's leg in her club
            FileTeam &g = s.file[random(int(s.file.size()))];
            if (&g == &f || s.teams.at(g.team).club == s.teams.at(f.team).club)
                break;
            const QList<int> mine = ownPersons(s, f), theirs = ownPersons(s, g);
            if (mine.isEmpty() || theirs.isEmpty())
                break;
            const int a = pick(mine), b = pick(theirs);
            const auto [spelling, written] = twinNames(random(4));
            const QString n = pad(f.legs[a].who);
            rename(s, s.persons[f.legs[a].who], spelling + n, QStringLiteral("Lea") + n);
            rename(s, s.persons[g.legs[b].who], written + n, QStringLiteral("Lea") + n);
            const bool moves = chance(60);
            if (moves) {
                f.legs[a] = g.legs[b];
                g.legs[b] = newcomer(s);
            }
            s.changes << QStringLiteral("twins %1 (%2) and %3 (%4)%5")
                             .arg(spelling + n, f.entryId, written + n, g.entryId, moves ? QStringLiteral(", the second to the first's leg") : QString());
            break;
        }
        case 24: {
            // teams read from a team file (no entry id kept), their start
            // numbers drawn again in the program; the list gives the old ones
            if (!lists())
                break;
            QList<int> numbers;
            for (const Team &t : std::as_const(s.teams))
                numbers << t.startNr;
            for (FileTeam &g : s.file)
                g.bib = s.teams.at(g.team).startNr;
            std::shuffle(numbers.begin(), numbers.end(), rng);
            for (int t = 0; t < s.teams.size(); ++t) {
                s.teams[t].startNr = numbers[t];
                s.teams[t].entryId.clear();
            }
            s.changes << QStringLiteral("teams from a team file, start numbers drawn again");
            break;
        }
        case 25: {
            // the entry system's own start numbers
            if (!lists())
                break;
            QList<int> numbers;
            for (int i = 0; i < s.file.size(); ++i)
                numbers << (chance(50) ? 11 + i : 101 + i);
            std::shuffle(numbers.begin(), numbers.end(), rng);
            for (int i = 0; i < s.file.size(); ++i)
                s.file[i].bib = numbers[i];
            s.changes << QStringLiteral("the entry system's start numbers");
            break;
        }
        case 26: {
            // entry ids exchanged (the teams keep theirs: an earlier list
            // exchanged them), and the list renames one team and moves it
            FileTeam &other = s.file[random(int(s.file.size()))];
            if (!lists() || &other == &f)
                break;
            std::swap(f.entryId, other.entryId);
            f.bez = QStringLiteral("N") + pad(s.nextEntryId++);
            changeCategory(s, f);
            s.changes << QStringLiteral("entry ids %1 and %2 swapped, %1 renamed %3").arg(f.entryId, other.entryId, f.bez);
            break;
        }
        case 27: {
            // designation and category changed together, for a team read from
            // a team file, no start number
            if (!lists())
                break;
            s.teams[f.team].entryId.clear();
            f.bib = 0;
            f.bez = QStringLiteral("N") + pad(s.nextEntryId++);
            changeCategory(s, f);
            s.changes << QStringLiteral("%1 from a team file renamed %2").arg(s.teams.at(f.team).bez, f.bez);
            break;
        }
        case 28: {
            // two teams exchange runners, the file gives no cards
            FileTeam &g = s.file[random(int(s.file.size()))];
            const QList<int> mine = ownPersons(s, f), theirs = ownPersons(s, g);
            if (&g == &f || mine.isEmpty() || theirs.isEmpty())
                break;
            const int a = pick(mine), b = pick(theirs);
            std::swap(f.legs[a], g.legs[b]);
            f.legs[a].card.clear();
            g.legs[b].card.clear();
            s.changes << QStringLiteral("leg %1 of %2 and leg %3 of %4 exchanged without cards").arg(a + 1).arg(f.entryId).arg(b + 1).arg(g.entryId);
            break;
        }
        case 29: {
            // two runners of the file fitting one person by her id, one on
            // her leg: the family name with another given name there, the
            // given name with another family name elsewhere
            const QList<int> mates = ownPersons(s, f, true);
            if (mates.isEmpty() || legs.size() < 2)
                break;
            const int m = pick(mates);
            const Person &p = s.persons.value(f.legs[m].who);
            if (legOf(s, p.id) != m + 1)
                break;
            QList<int> others = legs;
            others.removeOne(m);
            const int o = pick(others);
            f.legs[m].given = QStringLiteral("Berta") + pad(p.id);
            f.legs[m].id = p.dbId;
            f.legs[o] = Entry{s.nextNewcomer--, QStringLiteral("Schulz") + pad(p.id), p.given, p.dbId};
            s.changes << QStringLiteral("%1 %2 and Schulz%3 %4 both with the id %5").arg(p.family, f.legs[m].given, pad(p.id), p.given, p.dbId);
            break;
        }
        case 30: {
            // after the race: every leg of the team has a finish, and two of
            // its runners exchange their legs
            Team &team = s.teams[f.team];
            for (int leg = 0; leg < team.finish.size(); ++leg)
                team.finish[leg] = 40000 + 3000 * leg;
            if (legs.size() >= 2) {
                const int a = pick(legs), b = pick(legs);
                std::swap(f.legs[a], f.legs[b]);
            }
            s.changes << QStringLiteral("%1 has run, two legs exchanged").arg(f.entryId);
            break;
        }
        }
    }
    // The two spellings of a pair of folded twins.
    static std::pair<QString, QString> twinNames(int which)
    {
        static const char *const pairs[][2] = {{"Müller", "Mueller"}, {"Jäger", "Jaeger"}, {"Ørsted", "Oersted"}, {"Åberg", "Aaberg"}};
        return {QString::fromUtf8(pairs[which][0]), QString::fromUtf8(pairs[which][1])};
    }
    // A person of the event renamed (before it is stored), in every entry
    // of the file that names her as she was.
    static void rename(Scenario &s, Person &p, const QString &family, const QString &given)
    {
        for (FileTeam &f : s.file)
            for (Entry &e : f.legs)
                if (e.who == p.id) {
                    e.family = family;
                    e.given = given;
                }
        p.family = family;
        p.given = given;
    }

    QString fileText(const Scenario &s, Path path) const
    {
        if (path == Path::TeamFile) {
            QStringList lines;
            for (const FileTeam &f : s.file) {
                const Team &team = s.teams.at(f.team);
                QList<Columns> groups;
                for (const Entry &e : f.legs)
                    groups << Columns{{LcName, e.family}, {LcVorname, e.given}, {LcChip, e.card}, {LcDbId, e.id}};
                lines << teamLine({{TcStnr, QString::number(team.startNr)}, {TcBez, f.bez}, {TcClubNr, QString::number(team.club)},
                                   {TcKatNr, QString::number(f.kat)}},
                                  groups);
            }
            return QString::fromUtf8(teamFile(lines));
        }
        if (path == Path::RunnerFile) {
            QString text = daten->WriteTeilnStHeader(TInterfaceOptions{}) + QStringLiteral("\r\n");
            for (const FileTeam &f : s.file)
                for (int leg = 1; leg <= f.legs.size(); ++leg) {
                    const Entry &e = f.legs.at(leg - 1);
                    if (!e.omitted)
                        text += QStringLiteral("%1;%2;%3;%4;;;%5;;%6;;;;;;;;\r\n")
                                    .arg(s.teams.at(f.team).startNr)
                                    .arg(leg)
                                    .arg(e.family, e.given, e.card, e.id);
                }
            return text;
        }
        QString body;
        for (int club = 1; club <= 2; ++club) {
            QString entries;
            for (const FileTeam &f : s.file) {
                const Team &team = s.teams.at(f.team);
                if (team.club != club)
                    continue;
                QString persons;
                for (int leg = 1; leg <= f.legs.size(); ++leg) {
                    const Entry &e = f.legs.at(leg - 1);
                    if (e.omitted)
                        continue;
                    persons += QStringLiteral("<Person><PersonName><Family>%1</Family>%2</PersonName>%3</Person>%4"
                                              "<TeamSequence>%5</TeamSequence>")
                                   .arg(e.family,
                                        e.given.isEmpty() ? QString() : QStringLiteral("<Given>%1</Given>").arg(e.given),
                                        e.id.isEmpty() ? QString() : QStringLiteral("<PersonId>%1</PersonId>").arg(e.id),
                                        e.card.isEmpty() ? QString()
                                                         : QStringLiteral("<CCard><CCardId>%1</CCardId><PunchingUnitType "
                                                                          "value=\"SI\"/></CCard>")
                                                               .arg(e.card))
                                   .arg(leg);
                }
                entries += QStringLiteral("<Entry>%1%2<TeamName>C%3 Ort%3 %4</TeamName>%5"
                                          "<EntryClass><ClassShortName>K%6</ClassShortName></EntryClass></Entry>")
                               .arg(f.entryId.isEmpty() ? QString() : QStringLiteral("<EntryId>%1</EntryId>").arg(f.entryId),
                                    f.bib > 0 ? QStringLiteral("<BibNumber>%1</BibNumber>").arg(f.bib) : QString())
                               .arg(club)
                               .arg(f.bez, persons)
                               .arg(f.kat);
            }
            if (!entries.isEmpty())
                body += QStringLiteral("<ClubEntry><Club><ClubId>%1</ClubId><Name>C%1 Ort%1</Name><ShortName>C%1</ShortName>"
                                       "</Club>%2</ClubEntry>")
                            .arg(club)
                            .arg(entries);
        }
        return QString::fromUtf8(doc(body));
    }

    // A read through the window of `path`; with `lockAtEnd` another desk
    // locks the event file at the run's last line and holds it until the
    // window is done (`locked`: whether it did).
    Run read(Path path, const QString &file, bool lockAtEnd = false, bool *locked = nullptr)
    {
        std::optional<OtherDesk> desk;
        std::optional<test::ShortBusyWait> wait;
        if (lockAtEnd) {
            wait.emplace(30);
            importUi().atLastLine = [&] { desk.emplace(daten->EventFolder + QStringLiteral("/rdesk.db")); };
        }
        reportExpected = !lockAtEnd;
        Run run;
        switch (path) {
        case Path::TeamList:
            run = importTeams(file, ifXML);
            break;
        case Path::TeamFile:
            run = importTeams(file, ifCSV);
            break;
        case Path::RunnerFile:
            run = importRunners(file, ifCSV);
            break;
        case Path::RunnerList:
            run = importRunners(file, ifXML);
            break;
        }
        importUi().atLastLine = {};
        reportExpected = true;
        if (locked)
            *locked = desk && desk->holds();
        return run;
    }

    // ---- what the tables hold ----------------------------------------------

    struct Row
    {
        int id = 0, team = 0, leg = 0;
        QString name, vorname, dbId, text1;
        int card = -1, year = -1, num1 = -1, address = -1;
        bool rented = false, male = true;
        QString all; // every column, for the change count
    };
    struct Tables
    {
        QList<Row> runners;
        QHash<int, QString> teams;     // IdNr -> every column
        QHash<int, QString> addresses; // IdNr -> street
        QHash<int, int> readOuts;      // card -> runner row
        QStringList versions;
        QString clubsAddressLinks;

        const Row *at(int team, int leg) const
        {
            for (const Row &r : runners)
                if (r.team == team && r.leg == leg)
                    return &r;
            return nullptr;
        }
        const Row *byId(int id) const
        {
            for (const Row &r : runners)
                if (r.id == id)
                    return &r;
            return nullptr;
        }
    };
    Tables snapshot()
    {
        Tables t;
        const auto d = db::Database::open(daten->EventFolder);
        const auto allColumns = [](const QSqlQuery &q) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                if (!q.record().fieldName(i).startsWith(u'_'))
                    values << q.value(i).toString();
            return values.join(u'|');
        };
        for (QSqlQuery q = d->run(QStringLiteral("SELECT * FROM TeilnSt ORDER BY StIdNr, LNr")); q.next();) {
            Row r;
            const auto v = [&](const char *name) { return q.value(QLatin1String(name)); };
            const auto number = [&](const char *name) { return v(name).isNull() ? -1 : v(name).toInt(); };
            r.id = number("IdNr");
            r.team = number("StIdNr");
            r.leg = number("LNr");
            r.name = v("Name").toString();
            r.vorname = v("Vorname").toString();
            r.dbId = v("DBIdNr").toString();
            r.text1 = v("Text1").toString();
            r.card = number("SIKartenNr");
            r.year = number("Jgg");
            r.num1 = number("Num1");
            r.address = number("AdressIdNr");
            r.rented = v("MietSIKarte").toBool();
            r.male = v("Maennlich").isNull() || v("Maennlich").toBool();
            r.all = allColumns(q);
            t.runners << r;
        }
        for (QSqlQuery q = d->run(QStringLiteral("SELECT * FROM Teiln")); q.next();)
            t.teams.insert(q.value(QStringLiteral("IdNr")).toInt(), allColumns(q));
        for (QSqlQuery q = d->run(QStringLiteral("SELECT IdNr, COALESCE(Strasse, '') FROM Adress")); q.next();)
            t.addresses.insert(q.value(0).toInt(), q.value(1).toString());
        for (QSqlQuery q = d->run(QStringLiteral("SELECT SIKartenNr, IdNr FROM SITeiln")); q.next();)
            t.readOuts.insert(q.value(0).toInt(), q.value(1).isNull() ? 0 : q.value(1).toInt());
        for (const char *table : {"Teiln", "TeilnSt", "SITeiln", "Adress", "Club"})
            for (QSqlQuery q = d->run(QStringLiteral("SELECT \"_rid\", \"_ver\" FROM %1").arg(QLatin1String(table))); q.next();)
                t.versions << QLatin1String(table) + u':' + q.value(0).toString() + u':' + q.value(1).toString();
        for (QSqlQuery q = d->run(QStringLiteral("SELECT COUNT(*) FROM Club c WHERE c.AdressIdNr > 0 AND NOT EXISTS "
                                                 "(SELECT 1 FROM Adress a WHERE a.IdNr = c.AdressIdNr)"));
             q.next();)
            t.clubsAddressLinks = q.value(0).toString();
        return t;
    }

    // ---- the oracle --------------------------------------------------------

    static int teamOf(const Scenario &s, int person)
    {
        for (const Team &t : s.teams)
            for (const Slot &slot : t.legs)
                if (slot.person == person)
                    return t.id;
        return 0;
    }
    static int legOf(const Scenario &s, int person)
    {
        for (const Team &t : s.teams)
            for (int leg = 1; leg <= t.legs.size(); ++leg)
                if (t.legs.at(leg - 1).person == person)
                    return leg;
        return 0;
    }
    // The persons of the event.
    static QList<KnownRunner> knownOf(const Scenario &s)
    {
        QList<KnownRunner> known;
        for (const Team &team : s.teams)
            for (int leg = 1; leg <= team.legs.size(); ++leg)
                if (const int id = team.legs.at(leg - 1).person; id > 0) {
                    const Person &p = s.persons.value(id);
                    known.append({id, team.id, leg, p.family, p.given, p.dbId});
                }
        return known;
    }
    // How a runner of the file names a stored person by her whole name: by
    // her id with her name, as she is spelled, as other systems write it.
    static Tier wholeName(const Entry &e, const Person &p)
    {
        if (e.omitted || e.family.isEmpty() || folded(e.family, 24) != folded(p.family, 24)
            || folded(e.given, 16) != folded(p.given, 16))
            return Tier::None;
        if (!idKey(e.id).isEmpty() && idKey(e.id) == idKey(p.dbId))
            return Tier::IdName;
        return spelled(e.family, 24) == spelled(p.family, 24) && spelled(e.given, 16) == spelled(p.given, 16) ? Tier::Name
                                                                                                            : Tier::Folded;
    }
    // The stored persons each runner of the list names by her whole name, as
    // the persons are found: one whom a runner names by her id with her name,
    // or by her spelling, is named by no runner who writes her name the
    // other way, and a runner who names one so names nobody he names only
    // so. The runners of entries whose id stands on two (`doubledFound`
    // false: such entries say no team) name nobody.
    static QHash<const Entry *, QSet<int>> namedPersons(const Scenario &s, bool doubledFound)
    {
        QList<const Entry *> runners;
        for (const FileTeam &f : s.file) {
            int onEntries = 0;
            for (const FileTeam &g : s.file)
                onEntries += !f.entryId.isEmpty() && g.entryId == f.entryId ? 1 : 0;
            if (onEntries > 1 && !doubledFound)
                continue;
            for (const Entry &e : f.legs)
                runners << &e;
        }
        QList<Person> stored;
        for (const Team &t : s.teams)
            for (const Slot &slot : t.legs)
                if (slot.person > 0)
                    stored << s.persons.value(slot.person);
        QHash<int, Tier> best;
        for (const Entry *e : std::as_const(runners))
            for (const Person &p : std::as_const(stored))
                if (const Tier t = wholeName(*e, p); t != Tier::None && t < best.value(p.id, Tier::None))
                    best.insert(p.id, t);
        QHash<const Entry *, QSet<int>> named;
        for (const Entry *e : std::as_const(runners)) {
            Tier his = Tier::None;
            for (const Person &p : std::as_const(stored))
                if (const Tier t = wholeName(*e, p); t != Tier::None && t == best.value(p.id))
                    his = std::min(his, t);
            for (const Person &p : std::as_const(stored))
                if (const Tier t = wholeName(*e, p); t != Tier::None && t == best.value(p.id) && t == his)
                    named[e].insert(p.id);
        }
        return named;
    }

    // The stored team (an index into the teams) a team of the file names:
    // the team window's team file and the runner file by start number; an
    // entry list the team of its club whose runners it names most (two alike:
    // none it can tell), else the team of its club that keeps its entry id,
    // of its class and designation, of its start number. -1: an entry id on
    // two entries, which says no team (unless `doubledFound`: the team found
    // by the rest), -2: none, -3: two teams it names alike.
    int resolve(const Scenario &s, const FileTeam &f, bool doubledFound) const
    {
        if (!lists())
            return f.team;
        int onEntries = 0;
        for (const FileTeam &g : s.file)
            onEntries += !f.entryId.isEmpty() && g.entryId == f.entryId ? 1 : 0;
        if (onEntries > 1 && !doubledFound)
            return -1;
        const int club = s.teams.at(f.team).club;
        const QHash<const Entry *, QSet<int>> named = namedPersons(s, doubledFound);
        int best = -2, most = 0;
        bool alike = false;
        for (int t = 0; t < s.teams.size(); ++t) {
            const Team &team = s.teams.at(t);
            if (team.club != club)
                continue;
            int names = 0;
            for (const Slot &slot : team.legs)
                if (slot.person > 0
                    && std::any_of(f.legs.begin(), f.legs.end(),
                                   [&](const Entry &e) { return named.value(&e).contains(slot.person); }))
                    ++names;
            if (names > most) {
                best = t;
                most = names;
                alike = false;
            } else if (names > 0 && names == most) {
                alike = true;
            }
        }
        if (most > 0)
            return alike ? -3 : best;
        for (int t = 0; t < s.teams.size(); ++t)
            if (s.teams.at(t).club == club && !f.entryId.isEmpty() && s.teams.at(t).entryId == f.entryId)
                return t;
        int first = -2;
        for (int t = 0; t < s.teams.size(); ++t) {
            const Team &team = s.teams.at(t);
            if (team.club == club && team.kat == f.kat && team.bez == f.bez
                && (first < 0 || team.startNr < s.teams.at(first).startNr))
                first = t;
        }
        if (first >= 0)
            return first;
        for (int t = 0; t < s.teams.size(); ++t)
            if (s.teams.at(t).club == club && f.bib > 0 && s.teams.at(t).startNr == f.bib)
                return t;
        return -2;
    }

    // The choices the rule leaves open: a person the file cannot tell at
    // one tier found at a later one or not; the teams of an entry id on two
    // entries refused or found by the rest of what the list says.
    struct Variant
    {
        bool untoldTaken = false, doubledFound = false;
    };
    struct Contradiction
    {
        int team;
        QString id, runner, person;
    };
    // What the file means, read as a variant has it.
    struct Expectation
    {
        QHash<Leg, int> who;             // a stored person (> 0), a runner the file names anew (< 0), nobody (0)
        QHash<Leg, const Entry *> entry; // the file's runner of the leg
        QHash<int, Leg> home;            // where each person the file places (or leaves) holds her values
        QHash<int, int> legs;            // team id -> its legs
        QSet<int> untold;                // persons the file cannot tell apart from another
        QSet<int> untoldTeams;           // teams with such persons or runners
        QSet<int> mustStay;              // teams whose rows cannot hold everyone
        QSet<int> refused;               // indices into the file
        QList<Contradiction> contradictions;
        QList<std::pair<int, QString>> untoldRunners; // team, family name
        int refusedLines = 0;                         // runner lines of refused teams
        QStringList decisions;                        // for the failure message
    };
    Expectation expect(const Scenario &s, Variant v) const
    {
        Expectation x;
        for (const Team &team : s.teams) {
            x.legs.insert(team.id, int(team.legs.size()));
            for (int leg = 1; leg <= team.legs.size(); ++leg) {
                const int person = team.legs.at(leg - 1).person;
                x.who.insert({team.id, leg}, person);
                if (person > 0)
                    x.home.insert(person, {team.id, leg});
            }
        }
        // the teams of the file and their runners, decided for the whole
        // event at once
        QList<FileRunner> runners;
        QList<std::pair<int, int>> from; // file team and leg of each runner
        QHash<int, ReadTeam> read;
        QHash<int, int> fileOf; // team id -> the file team read into it
        for (int i = 0; i < s.file.size(); ++i) {
            const FileTeam &f = s.file.at(i);
            const int t = resolve(s, f, v.doubledFound);
            if (t < 0) {
                x.refused.insert(i);
                x.refusedLines += int(givenLegs(f).size());
                x.decisions << QStringLiteral("%1: refused").arg(f.entryId);
                continue;
            }
            const Team &team = s.teams.at(t);
            fileOf.insert(team.id, i);
            ReadTeam &r = read[team.id];
            r.legs = s.legsOf[f.kat];
            for (int leg = 1; leg <= f.legs.size(); ++leg) {
                const Entry &e = f.legs.at(leg - 1);
                if (e.omitted)
                    continue;
                r.given.insert(leg);
                runners.append({team.id, leg, e.family, e.given, e.id});
                from.append({i, leg});
            }
        }
        const QList<KnownRunner> known = knownOf(s);
        const Identity id = identify(known, runners, read, v.untoldTaken);
        x.mustStay = id.stays;
        x.untoldTeams += id.stays;
        // the teams read change their legs as their category says; their
        // persons whose legs the file gives or drops are where it places them
        for (auto it = read.cbegin(); it != read.cend(); ++it) {
            const int team = it.key();
            if (id.stays.contains(team))
                continue;
            const int was = x.legs.value(team);
            if (it->legs != was) {
                // a leg the file leaves out keeps its runner where the
                // category keeps the leg
                QHash<int, int> kept;
                for (int leg = 1; leg <= was; ++leg) {
                    if (leg <= it->legs && !it->given.contains(leg))
                        kept.insert(leg, x.who.value({team, leg}));
                    x.who.remove({team, leg});
                }
                for (int leg = 1; leg <= it->legs; ++leg)
                    x.who.insert({team, leg}, kept.value(leg, 0));
                x.legs.insert(team, it->legs);
            }
            for (const KnownRunner &k : known)
                if (k.team == team && (k.leg > it->legs || it->given.contains(k.leg)))
                    x.home.remove(k.person);
        }
        QHash<int, QStringList> decided;
        for (int r = 0; r < runners.size(); ++r) {
            const int team = runners[r].team;
            if (id.stays.contains(team))
                continue;
            const auto &[i, leg] = from[r];
            const int person = id.person[r];
            x.who.insert({team, leg}, person > 0 ? person : -(1000 * (i + 1) + leg));
            x.entry.insert({team, leg}, &s.file.at(i).legs.at(leg - 1));
            if (person > 0)
                x.home.insert(person, {team, leg});
            if (person < 0) {
                x.untoldRunners.append({team, runners[r].family});
                x.untoldTeams.insert(team);
            }
            decided[team] << QStringLiteral("%1 %2").arg(leg).arg(person > 0   ? s.persons.value(person).family
                                                                  : person < 0 ? QStringLiteral("?")
                                                                               : QStringLiteral("new"));
        }
        for (int u : id.untold) {
            x.untold.insert(u);
            x.untoldTeams.insert(teamOf(s, u));
        }
        for (const auto &[r, person] : id.contradicted)
            x.contradictions.append({runners[r].team, runners[r].id, runners[r].family, s.persons.value(person).family});
        for (auto it = decided.cbegin(); it != decided.cend(); ++it)
            x.decisions << QStringLiteral("team %1: %2").arg(it.key()).arg(it.value().join(QStringLiteral(", ")));
        for (int team : id.stays)
            x.decisions << QStringLiteral("team %1 stays").arg(team);
        return x;
    }

    struct Typed
    {
        const char *what;
        QString value;  // as it stands in a row of the tables
        QString named;  // as the protocol names it
    };
    // The values typed for a stored person (or for an unnamed leg), each
    // with how the protocol names it.
    static QList<Typed> typedFor(const Person &p)
    {
        QList<Typed> v;
        if (p.card > 0)
            v.append({"card", QString::number(p.card), QString::number(p.card)});
        if (!p.dbId.isEmpty())
            v.append({"id", p.dbId, QStringLiteral("Id ") + p.dbId});
        if (p.num1 >= 0)
            v.append({"num1", QString::number(p.num1), QStringLiteral("Num1 ") + QString::number(p.num1)});
        if (!p.text1.isEmpty())
            v.append({"text1", p.text1, QStringLiteral("Text1 ") + p.text1});
        if (p.street > 0)
            v.append({"address", QStringLiteral("Weg ") + pad(p.street), QStringLiteral("Weg ") + pad(p.street)});
        if (p.year >= 0)
            v.append({"year", QString::number(p.year), Translate(QStringLiteral("Jg")) + u' ' + QString::number(p.year)});
        if (p.rented)
            v.append({"rented", QStringLiteral("1"), Translate(QStringLiteral("gemietet"))});
        if (p.female)
            v.append({"female", QStringLiteral("1"), Translate(QStringLiteral("weiblich"))});
        return v;
    }
    // Values that tell a person from any other.
    static bool telling(const char *what)
    {
        return strcmp(what, "year") != 0 && strcmp(what, "rented") != 0 && strcmp(what, "female") != 0;
    }
    static QString valueOf(const Row &r, const char *what, const Tables &t)
    {
        const QString w = QLatin1String(what);
        if (w == QLatin1String("card"))
            return QString::number(r.card);
        if (w == QLatin1String("id"))
            return r.dbId;
        if (w == QLatin1String("num1"))
            return QString::number(r.num1);
        if (w == QLatin1String("text1"))
            return r.text1;
        if (w == QLatin1String("address"))
            return t.addresses.value(r.address);
        if (w == QLatin1String("year"))
            return QString::number(r.year);
        if (w == QLatin1String("rented"))
            return r.rented ? QStringLiteral("1") : QString();
        return r.male ? QString() : QStringLiteral("1");
    }
    // Whether the file's runner gets this value from the file (a card or an
    // id of its own; `value` empty: any).
    static bool fileGives(const Entry *e, const char *what, const QString &value = {})
    {
        if (!e)
            return false;
        const QString given = strcmp(what, "card") == 0 ? e->card : strcmp(what, "id") == 0 ? e->id : QString();
        return !given.isEmpty() && (value.isEmpty() || given == value);
    }

    // The checks of one read as one variant reads the file; a list of what
    // went wrong, each "<kind>: <what>". `lockHit`: another desk held the
    // file over the run's last step; `boxShown`: the run showed an error.
    QStringList check(const Scenario &s, const Expectation &expected, const Tables &before, const Tables &after,
                      const Run &run, bool lockHit, bool boxShown) const
    {
        QStringList wrong;
        Expectation x = expected;
        // the rows of the protocol, each with the next (a long text goes on
        // in a row of its own)
        QStringList rows;
        for (int i = 0; i < run.rows.size(); ++i)
            rows << run.rows.at(i).section(u'\t', 0, 0)
                        + (i + 1 < run.rows.size() ? run.rows.at(i + 1).section(u'\t', 0, 0) : QString()) + u'\t'
                        + run.rows.at(i);
        const auto named = [&](const QString &a, const QString &b) {
            return std::any_of(rows.begin(), rows.end(), [&](const QString &r) {
                return r.contains(a, Qt::CaseInsensitive) && r.contains(b, Qt::CaseInsensitive);
            });
        };
        const auto namesTeam = [&](const Team &team) {
            QStringList names{QString::number(team.startNr), QRegularExpression::escape(team.bez)};
            if (!team.entryId.isEmpty())
                names << team.entryId;
            for (const FileTeam &f : s.file)
                if (s.teams.at(f.team).id == team.id)
                    names << QRegularExpression::escape(f.bez);
            const QRegularExpression words(QStringLiteral("\\b(%1)\\b").arg(names.join(u'|')));
            return std::any_of(run.rows.begin(), run.rows.end(), [&](const QString &r) { return r.contains(words); });
        };

        // A team with runners the file cannot tell apart may stay as it was,
        // with a row naming it; where one of them loses her leg it must.
        QSet<int> left; // teams left as they were
        for (const Team &team : s.teams) {
            if (!x.untoldTeams.contains(team.id))
                continue;
            QStringList was, is;
            for (const Row &r : before.runners)
                if (r.team == team.id)
                    was << QString::number(r.id) + r.all;
            for (const Row &r : after.runners)
                if (r.team == team.id)
                    is << QString::number(r.id) + r.all;
            if (was == is && namesTeam(team)) {
                left.insert(team.id);
                x.legs.insert(team.id, int(team.legs.size()));
                for (auto it = x.who.begin(); it != x.who.end();)
                    it = it.key().first == team.id ? x.who.erase(it) : std::next(it);
                for (auto it = x.entry.begin(); it != x.entry.end();)
                    it = it.key().first == team.id ? x.entry.erase(it) : std::next(it);
                for (int leg = 1; leg <= team.legs.size(); ++leg) {
                    const int person = team.legs.at(leg - 1).person;
                    x.who.insert({team.id, leg}, person);
                    if (person > 0)
                        x.home.insert(person, {team.id, leg});
                }
                x.untoldRunners.erase(std::remove_if(x.untoldRunners.begin(), x.untoldRunners.end(),
                                                     [&](const auto &u) { return u.first == team.id; }),
                                      x.untoldRunners.end());
                x.mustStay.remove(team.id);
            } else if (x.mustStay.contains(team.id)) {
                QStringList persons;
                for (int u : std::as_const(x.untold))
                    if (teamOf(s, u) == team.id && !x.home.contains(u))
                        persons << s.persons.value(u).family + u' ' + s.persons.value(u).given;
                wrong << QStringLiteral("team to stay as it was: the file cannot tell %1 of team %2 from another and gives her leg "
                                        "to another runner; the team changed, or no row names it")
                             .arg(persons.join(QStringLiteral(", ")))
                             .arg(team.id);
            }
        }

        // the rows of the teams are those the file means; no team is made anew
        for (auto it = x.who.cbegin(); it != x.who.cend(); ++it)
            if (it.key().second <= x.legs.value(it.key().first) && !after.at(it.key().first, it.key().second))
                wrong << QStringLiteral("rows of a team: no runner row for team %1, leg %2").arg(it.key().first).arg(it.key().second);
        for (const Row &r : after.runners)
            if (before.teams.contains(r.team) && r.leg > x.legs.value(r.team))
                wrong << QStringLiteral("rows of a team: a runner row the file does not mean: team %1, leg %2").arg(r.team).arg(r.leg);
        for (auto it = after.teams.cbegin(); it != after.teams.cend(); ++it) {
            if (before.teams.contains(it.key()))
                continue;
            QStringList names;
            for (const Row &r : after.runners)
                if (r.team == it.key())
                    names << r.name;
            wrong << QStringLiteral("second team: team %1 made anew (%2), each team of the file is one the event has")
                         .arg(it.key())
                         .arg(names.join(QStringLiteral(", ")));
        }

        // each leg holds the runner the file means, by name
        for (const Row &r : after.runners) {
            const Leg leg{r.team, r.leg};
            if (!x.who.contains(leg))
                continue;
            const int who = x.who.value(leg);
            const Entry *e = x.entry.value(leg);
            const Team *team = nullptr;
            for (const Team &t : s.teams)
                team = t.id == r.team ? &t : team;
            QString family;
            if (e && !e->family.isEmpty())
                family = e->family;
            else if (who > 0)
                family = s.persons.value(who).family;
            else if (who == 0 && team && r.leg <= team->legs.size() && team->legs.at(r.leg - 1).person == 0)
                family = Translate(QStringLiteral("N.N."));
            if (!family.isEmpty() && folded(r.name, 24) != folded(family, 24))
                wrong << QStringLiteral("name on a leg: team %1, leg %2 holds %3 %4, the file means %5 there")
                             .arg(r.team)
                             .arg(r.leg)
                             .arg(r.name, r.vorname, family);
        }

        // no read leaves the same runners on two teams (unless the file
        // names them so)
        const auto runnersOf = [&](int team, bool expectedOnes) {
            QStringList names;
            if (!expectedOnes) {
                for (const Row &r : after.runners)
                    if (r.team == team && r.name != Translate(QStringLiteral("N.N.")) && !r.name.isEmpty())
                        names << folded(r.name, 24) + u' ' + folded(r.vorname, 16);
            } else {
                for (int leg = 1; leg <= x.legs.value(team); ++leg) {
                    const int who = x.who.value({team, leg});
                    const Entry *e = x.entry.value({team, leg});
                    if (e)
                        names << folded(e->family, 24) + u' ' + folded(e->given, 16);
                    else if (who > 0)
                        names << folded(s.persons.value(who).family, 24) + u' ' + folded(s.persons.value(who).given, 16);
                }
            }
            names.sort();
            return names;
        };
        for (auto a = after.teams.cbegin(); a != after.teams.cend(); ++a)
            for (auto b = std::next(a); b != after.teams.cend(); ++b) {
                const QStringList names = runnersOf(a.key(), false);
                if (names.size() >= 2 && names == runnersOf(b.key(), false)
                    && !(before.teams.contains(a.key()) && before.teams.contains(b.key()) && runnersOf(a.key(), true) == runnersOf(b.key(), true)))
                    wrong << QStringLiteral("runners on two teams: teams %1 and %2 both hold %3").arg(a.key()).arg(b.key()).arg(names.join(QStringLiteral(", ")));
            }

        // (1) no typed value on the row of another person
        struct Owner
        {
            int person; // 0: the unnamed leg `leg`
            Leg leg;
            Typed value;
        };
        QMultiHash<QString, Owner> owners; // "what|value"
        for (const Team &team : s.teams)
            for (int leg = 1; leg <= team.legs.size(); ++leg) {
                const Slot &slot = team.legs.at(leg - 1);
                Person nn;
                nn.card = slot.card;
                nn.rented = slot.rented;
                for (const Typed &v : typedFor(slot.person > 0 ? s.persons.value(slot.person) : nn))
                    if (telling(v.what))
                        owners.insert(QLatin1String(v.what) + u'|' + v.value, {slot.person, {team.id, leg}, v});
            }
        for (const Row &r : after.runners) {
            if (!x.who.contains({r.team, r.leg}))
                continue;
            const int runner = x.who.value({r.team, r.leg});
            const Entry *e = x.entry.value({r.team, r.leg});
            for (const char *what : {"card", "id", "num1", "text1", "address"}) {
                const QString value = valueOf(r, what, after);
                for (auto it = owners.constFind(QLatin1String(what) + u'|' + value); it != owners.cend() && it.key() == QLatin1String(what) + u'|' + value; ++it) {
                    const Owner &o = it.value();
                    // an unnamed leg's values: its own row, where nobody or
                    // a runner the file names anew runs
                    const bool mayHold = o.person > 0 ? runner == o.person : o.leg == Leg{r.team, r.leg} && runner <= 0;
                    if (mayHold || fileGives(e, what, value))
                        continue;
                    wrong << QStringLiteral("value on another person's row: %1 %2 of %3 stands on team %4, leg %5 (%6 %7)")
                                 .arg(QLatin1String(what), value,
                                      o.person > 0 ? s.persons.value(o.person).family : QStringLiteral("N.N."))
                                 .arg(r.team)
                                 .arg(r.leg)
                                 .arg(r.name, r.vorname);
                }
            }
        }

        // (2) a person the file places, or leaves where she is, keeps every
        // value the file does not give her anew, on her row
        for (auto it = x.home.cbegin(); it != x.home.cend(); ++it) {
            const Person &p = s.persons.value(it.key());
            const Row *r = after.at(it.value().first, it.value().second);
            if (!r)
                continue;
            const Entry *e = x.entry.value(it.value());
            for (const Typed &v : typedFor(p))
                if (valueOf(*r, v.what, after) != v.value && !fileGives(e, v.what))
                    wrong << QStringLiteral("value lost from a person the file places: %1 of %2 %3 (team %4, leg %5) is %6")
                                 .arg(v.named, p.family, p.given)
                                 .arg(it.value().first)
                                 .arg(it.value().second)
                                 .arg(valueOf(*r, v.what, after).isEmpty() ? QStringLiteral("gone")
                                                                           : QStringLiteral("\"%1\"").arg(valueOf(*r, v.what, after)));
        }
        // a person the file places nowhere in her team loses her values
        // only with a row naming them
        for (auto it = s.persons.cbegin(); it != s.persons.cend(); ++it) {
            if (x.home.contains(it.key()))
                continue;
            const Person &p = it.value();
            for (const Typed &v : typedFor(p))
                if (!named(p.family, v.named))
                    wrong << QStringLiteral("value dropped without a row: %1 of %2 %3 (team %4, leg %5)")
                                 .arg(v.named, p.family, p.given)
                                 .arg(teamOf(s, p.id))
                                 .arg(legOf(s, p.id));
        }
        // the values of an unnamed leg stay on it with a runner the file
        // names anew, else are named (unless the file gives him his own)
        for (const Team &team : s.teams)
            for (int leg = 1; leg <= team.legs.size(); ++leg) {
                const Slot &slot = team.legs.at(leg - 1);
                if (slot.person > 0 || slot.card <= 0)
                    continue;
                Person nn;
                nn.card = slot.card;
                nn.rented = slot.rented;
                const Row *r = after.at(team.id, leg);
                const bool own = r && x.who.contains({team.id, leg}) && x.who.value({team.id, leg}) <= 0;
                const Entry *e = own ? x.entry.value({team.id, leg}) : nullptr;
                for (const Typed &v : typedFor(nn))
                    if (!(own && valueOf(*r, v.what, after) == v.value) && !fileGives(e, v.what)
                        && !named(Translate(QStringLiteral("N.N.")), v.named))
                        wrong << QStringLiteral("value dropped without a row: %1 of N.N. (team %2, leg %3)").arg(v.named).arg(team.id).arg(leg);
            }

        // (3) a read-out goes with the person whose card it read, or with
        // the card to the runner the file gives it, or is unlinked with a row
        QStringList stranded;
        for (auto it = s.persons.cbegin(); it != s.persons.cend(); ++it) {
            const Person &p = it.value();
            if (!p.readOut)
                continue;
            const QString card = QString::number(p.card);
            if (!after.readOuts.contains(p.card)) {
                if (!named(card, QString()))
                    wrong << QStringLiteral("read-out gone without a row: card %1 of %2").arg(card, p.family);
                continue;
            }
            const int rowId = after.readOuts.value(p.card);
            const Row *r = after.byId(rowId);
            if (rowId <= 0 || !r) {
                if (rowId <= 0 && !named(card, QString()))
                    wrong << QStringLiteral("read-out unlinked without a row: card %1 of %2").arg(card, p.family);
                continue; // a link to a row that is gone: below
            }
            const Leg leg{r->team, r->leg};
            if (x.who.value(leg, INT_MIN) == p.id || fileGives(x.entry.value(leg), "card", card))
                continue;
            const QString text = QStringLiteral("the read-out of card %1 of %2 %3 stays on team %4, leg %5 (%6 %7)")
                                     .arg(card, p.family, p.given)
                                     .arg(r->team)
                                     .arg(r->leg)
                                     .arg(r->name, r->vorname);
            if (lockHit && (named(card, QString()) || named(p.family, QString())))
                stranded << text;
            else
                wrong << QStringLiteral("read-out on another person's row: ") + text;
        }

        // (4) an id the names contradict, and runners the file cannot tell
        // apart, are rows
        for (const Contradiction &c : std::as_const(x.contradictions)) {
            if (!left.contains(c.team) && !named(c.id, c.runner) && !named(c.id, c.person))
                wrong << QStringLiteral("id contradiction without a row: the file gives %1 the id %2 of %3 (team %4)")
                      .arg(c.runner, c.id, c.person)
                      .arg(c.team);
        }
        for (const auto &[team, family] : std::as_const(x.untoldRunners))
            if (!named(family, QString()))
                wrong << QStringLiteral("namesakes without a row: the file cannot tell who %1 of team %2 is").arg(family).arg(team);

        // (5) a leg with a finish or a read-out whose runner the read changes
        // is named: the finish and status of the leg stay
        for (const Team &team : s.teams) {
            if (left.contains(team.id))
                continue;
            for (int leg = 1; leg <= team.legs.size(); ++leg) {
                const int person = team.legs.at(leg - 1).person;
                if (person <= 0)
                    continue;
                const Person &p = s.persons.value(person);
                const bool finished = team.finish.value(leg - 1) > 0;
                const auto now = x.who.constFind({team.id, leg});
                if ((!finished && !p.readOut) || now == x.who.cend() || now.value() == person)
                    continue;
                if (!named(p.family + u' ' + p.given + QStringLiteral(" -> "), QStringLiteral("Strecke hat schon")))
                    wrong << QStringLiteral("after the race: team %1, leg %2 (%3) gets another runner without a row naming it")
                                 .arg(team.id)
                                 .arg(leg)
                                 .arg(finished ? QStringLiteral("finish") : QStringLiteral("read-out"));
            }
        }

        // (6) no link points at nothing; a card on two runners is named
        QSet<int> rowIds;
        QHash<int, int> holders;
        for (const Row &r : after.runners) {
            rowIds.insert(r.id);
            if (r.address > 0 && !after.addresses.contains(r.address))
                wrong << QStringLiteral("links: team %1, leg %2 points at address %3, which is gone").arg(r.team).arg(r.leg).arg(r.address);
            if (r.card > 0)
                ++holders[r.card];
        }
        for (auto it = after.readOuts.cbegin(); it != after.readOuts.cend(); ++it)
            if (it.value() > 0 && !rowIds.contains(it.value()))
                wrong << QStringLiteral("links: the read-out of card %1 points at runner row %2, which is gone").arg(it.key()).arg(it.value());
        if (after.clubsAddressLinks != QLatin1String("0"))
            wrong << QStringLiteral("links: a club points at an address that is gone");
        for (auto it = holders.cbegin(); it != holders.cend(); ++it)
            if (it.value() > 1 && !named(QString::number(it.key()), QString()))
                wrong << QStringLiteral("links: card %1 on %2 runners without a row").arg(it.key()).arg(it.value());

        // (7) the counts are the rows the read changed
        int teamsInserted = 0, teamsChanged = 0, runnersOfNew = 0, runnersChanged = 0;
        for (auto it = after.teams.cbegin(); it != after.teams.cend(); ++it) {
            if (!before.teams.contains(it.key()))
                ++teamsInserted;
            else if (before.teams.value(it.key()) != it.value())
                ++teamsChanged;
        }
        for (const Row &r : after.runners) {
            const Row *old = before.byId(r.id);
            if (!before.teams.contains(r.team))
                ++runnersOfNew;
            else if (!old || old->all != r.all)
                ++runnersChanged;
        }
        // a team left as it was may count its runners among the errors
        const bool leftAlone = !left.isEmpty();
        const int teamErrors = int(x.refused.size());
        const auto errorsFit = [&](const QString &count, int least, bool more) {
            return more ? count.toInt() >= least : count == QString::number(least);
        };
        if (!runners()) {
            const QStringList changed{QString::number(teamsInserted), QString::number(teamsChanged)};
            if (run.staffeln.mid(0, 2) != changed || !errorsFit(run.staffeln.value(2), teamErrors, leftAlone))
                wrong << QStringLiteral("count Staffeln: %1, the tables %2/%3").arg(run.staffeln.join(u'/'), changed.join(u'/')).arg(teamErrors);
            const QStringList changedRunners{QString::number(runnersOfNew), QString::number(runnersChanged)};
            if (run.laeufers.mid(0, 2) != changedRunners || !errorsFit(run.laeufers.value(2), 0, leftAlone))
                wrong << QStringLiteral("count Laeufers: %1, the tables %2/0").arg(run.laeufers.join(u'/'), changedRunners.join(u'/'));
        } else {
            // a run the lock broke off with an error shown counts nothing
            const bool more = leftAlone || lockHit;
            if (!(lockHit && boxShown && run.laeufers.isEmpty())
                && (run.laeufers.value(0) != QString::number(runnersChanged) || !errorsFit(run.laeufers.value(1), x.refusedLines, more)))
                wrong << QStringLiteral("count Laeufers: %1, the tables %2/%3").arg(run.laeufers.join(u'/')).arg(runnersChanged).arg(x.refusedLines);
            // what another desk's lock undid is a failure, never "Fehler 0"
            if (!stranded.isEmpty() && run.laeufers.value(1).toInt() <= x.refusedLines && !boxShown)
                wrong << QStringLiteral("lock: read-outs stayed behind and the count shows %1 errors: %2")
                             .arg(run.laeufers.value(1), stranded.join(QStringLiteral("; ")));
        }
        return wrong;
    }

    // The checks of a read: none wrong in some variant of the rule, else
    // those of the first.
    QStringList judge(const Scenario &s, const Tables &before, const Tables &after, const Run &run, bool lockHit,
                      bool boxShown, Expectation *shown) const
    {
        QStringList first;
        for (const Variant v : {Variant{false, false}, Variant{true, false}, Variant{false, true}, Variant{true, true}}) {
            if (v.doubledFound && !s.doubledId)
                continue;
            const Expectation x = expect(s, v);
            const QStringList wrong = check(s, x, before, after, run, lockHit, boxShown);
            if (!v.untoldTaken && !v.doubledFound)
                *shown = x;
            if (wrong.isEmpty())
                return {};
            if (first.isEmpty())
                first = wrong;
        }
        return first;
    }

    QString describe(const Scenario &s, const QString &file, const Run &run, const Expectation &x) const
    {
        QStringList text{QStringLiteral("path: ") + QLatin1String(pathName(s.path)) + (s.lock ? " (another desk locks before the last step)" : ""),
                         QStringLiteral("changes: ") + s.changes.join(QStringLiteral("; "))};
        for (int k = 1; k <= Kats; ++k)
            text << QStringLiteral("K%1: %2 legs").arg(k).arg(s.legsOf[k]);
        for (const Team &t : s.teams) {
            QStringList legs;
            for (const Slot &slot : t.legs) {
                if (slot.person == 0) {
                    legs << QStringLiteral("N.N.") + (slot.card > 0 ? QStringLiteral(" card %1").arg(slot.card) : QString());
                    continue;
                }
                const Person &p = s.persons.value(slot.person);
                QStringList values;
                for (const Typed &v : typedFor(p))
                    values << v.named;
                if (p.readOut)
                    values << QStringLiteral("read out");
                legs << p.family + u' ' + p.given + QStringLiteral(" [") + values.join(QStringLiteral(", ")) + u']';
            }
            text << QStringLiteral("team %1 (%2, K%3, %4): ").arg(t.id).arg(t.startNr).arg(t.kat).arg(t.entryId) + legs.join(QStringLiteral(" | "));
        }
        text << QStringLiteral("oracle: ") + x.decisions.join(QStringLiteral("; "));
        text << QStringLiteral("file:") << file << QStringLiteral("protocol:") << run.rows;
        return text.join(u'\n');
    }

    Path m_path = Path::TeamList;
};

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

TEST_F(ReReadScenarios, EachPersonTheFileMeansKeepsHerValuesAndNothingGoesToAnother)
{
    const int scenarios = envNumber("RDESK_IMPORT_SCENARIOS", 200);
    const int firstSeed = envNumber("RDESK_IMPORT_SEED", 1);
    int failed = 0;
    struct Kind
    {
        int count = 0, seed = 0, size = INT_MAX;
        QStringList seeds; // the first few
    };
    QMap<QString, Kind> kinds; // what went wrong, by its kind: how often, and the smallest scenario
    for (int n = 0; n < scenarios; ++n) {
        const int seed = firstSeed + n;
        rng.seed(std::uint32_t(seed));
        m_path = Path(seed % 4);
        Scenario s = makeEvent(m_path);
        makeFile(s);
        store(s);
        const QString text = fileText(s, m_path);
        const bool csv = m_path == Path::TeamFile || m_path == Path::RunnerFile;
        const QString path = write(csv ? "scenario.csv" : "scenario.xml", text.toUtf8());
        const Tables before = snapshot();
        bool lockHit = false;
        // (a run broken off by the lock may say so in a box)
        service.allowUnexpected(s.lock);
        const Run first = read(m_path, path, s.lock, &lockHit);
        const bool boxShown = !service.shown().isEmpty();
        service.clear();
        service.allowUnexpected(false);
        const Tables afterFirst = snapshot();
        Expectation shown;
        QStringList wrong = judge(s, before, afterFirst, first, lockHit, boxShown, &shown);
        // a read the lock undid as a whole, and says so, is no fault
        if (lockHit && afterFirst.versions == before.versions && first.laeufers.value(0, QStringLiteral("0")) == QLatin1String("0")
            && (first.laeufers.value(1).toInt() > shown.refusedLines || boxShown))
            wrong.clear();
        if (s.lock && !lockHit)
            wrong << QStringLiteral("lock: the other desk could not take the lock");
        if (!s.lock) {
            // once more, unchanged: nothing is written
            const Run second = read(m_path, path);
            const Tables afterSecond = snapshot();
            if (second.laeufers.isEmpty())
                wrong << QStringLiteral("second read: no count row, the read did not run");
            if (afterSecond.versions != afterFirst.versions)
                wrong << QStringLiteral("second read wrote rows");
            const QStringList zero = runners() ? QStringList{"0"} : QStringList{"0", "0"};
            if (second.laeufers.mid(0, zero.size()) != zero || (!runners() && second.staffeln.mid(0, 2) != zero))
                wrong << QStringLiteral("second read counts changes: Staffeln %1, Laeufers %2")
                             .arg(second.staffeln.join(u'/'), second.laeufers.join(u'/'));
            // the same runners through the other window (every second
            // round of the four paths): nothing is written, where the first
            // read gave every team its runners (a team it left as it was,
            // because its rows cannot hold everyone, is another read for a
            // window that keeps the team's legs)
            std::optional<Path> other;
            if (m_path == Path::TeamList || m_path == Path::RunnerList)
                other = m_path == Path::TeamList ? Path::RunnerList : Path::TeamList;
            else if (m_path == Path::TeamFile)
                other = Path::RunnerFile;
            if (other && (seed / 4) % 2 == 0 && shown.mustStay.isEmpty()) {
                const QString otherFile = write(other == Path::RunnerFile ? "other.csv" : "other.xml", fileText(s, *other).toUtf8());
                const Run third = read(*other, otherFile);
                if (third.laeufers.isEmpty())
                    wrong << QStringLiteral("other window: no count row, the read did not run");
                // the team window stores the entry ids the teams do not keep
                // yet (read from a team file, or kept from an earlier list
                // that gave the ids anew) and the designations and classes
                // a list renamed or changed (the runner window has no place
                // for them): their team rows change, nothing else
                QSet<int> teamsStoringIds;
                if (other == Path::TeamList)
                    for (const FileTeam &f : s.file) {
                        const Team &stored = s.teams.at(f.team);
                        if ((stored.entryId != f.entryId && !f.entryId.isEmpty() && !s.doubledId) || stored.bez != f.bez
                            || stored.kat != f.kat)
                            teamsStoringIds << stored.id;
                    }
                const auto written = [&](const QStringList &versions) {
                    QStringList kept;
                    for (const QString &v : versions)
                        if (!(other == Path::TeamList && v.startsWith(QLatin1String("Teiln:"))))
                            kept << v;
                    return kept;
                };
                const Tables afterThird = snapshot();
                bool otherTeamsWritten = false;
                for (auto it = afterThird.teams.cbegin(); it != afterThird.teams.cend(); ++it)
                    otherTeamsWritten = otherTeamsWritten
                                        || (!teamsStoringIds.contains(it.key()) && afterSecond.teams.value(it.key()) != it.value());
                if ((teamsStoringIds.isEmpty() ? afterThird.versions : written(afterThird.versions))
                        != (teamsStoringIds.isEmpty() ? afterSecond.versions : written(afterSecond.versions))
                    || otherTeamsWritten)
                    wrong << QStringLiteral("other window wrote rows: %1; its protocol:\n    %2")
                                 .arg(QLatin1String(pathName(*other)), third.rows.join(QStringLiteral("\n    ")));
                const bool runnerWindow = other == Path::RunnerFile || other == Path::RunnerList;
                const QStringList none = runnerWindow ? QStringList{"0"} : QStringList{"0", "0"};
                const bool idsStored = third.staffeln.value(0) == QLatin1String("0")
                                       && third.staffeln.value(1).toInt() <= int(teamsStoringIds.size());
                if (third.laeufers.mid(0, none.size()) != none
                    || (!runnerWindow && third.staffeln.mid(0, 2) != none && !idsStored))
                    wrong << QStringLiteral("other window counts changes: Staffeln %1, Laeufers %2")
                                 .arg(third.staffeln.join(u'/'), third.laeufers.join(u'/'));
            }
        }
        if (wrong.isEmpty())
            continue;
        int size = int(s.changes.size()) * 100;
        for (const Team &t : s.teams)
            size += int(t.legs.size());
        QSet<QString> seen;
        for (const QString &w : std::as_const(wrong)) {
            // what another desk's lock brought about is a kind of its own
            const QString kind = (lockHit && !w.startsWith(QLatin1String("lock")) ? QStringLiteral("lock, ") : QString())
                                 + w.section(u':', 0, 0);
            if (seen.contains(kind))
                continue;
            seen.insert(kind);
            Kind &k = kinds[kind];
            if (++k.count <= 8)
                k.seeds << QString::number(seed);
            if (size < k.size) {
                k.size = size;
                k.seed = seed;
            }
        }
        // the first few in full
        if (++failed <= 3)
            ADD_FAILURE() << "seed " << seed << ":\n  " << wrong.join(QStringLiteral("\n  ")).toStdString() << "\n"
                          << describe(s, text, first, shown).toStdString();
    }
    QStringList summary;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        summary << QStringLiteral("%1 scenarios: %2 (smallest: seed %3; seeds %4)")
                       .arg(it.value().count)
                       .arg(it.key())
                       .arg(it.value().seed)
                       .arg(it.value().seeds.join(QStringLiteral(", ")));
    EXPECT_EQ(failed, 0) << "scenarios failed of " << scenarios << ":\n  " << summary.join(QStringLiteral("\n  ")).toStdString();
    RecordProperty("scenarios", scenarios);
}

} // namespace reread
} // namespace
