// Seeded scenarios of a file read again: a random event with values typed on
// random runners, a file made of the stored state by random changes (legs
// exchanged or rotated, runners moved to another team or replaced, newcomers
// named like another team's runner, namesakes with and without given names,
// spelling corrected with and without an id, ids of another system, a team
// moved to a category with fewer or more legs, an entry id on two entries,
// cards swapped between teams or given to a runner who holds none, legs left
// out), read through the team window (entry list, team file) or the runner
// window (runner file, entry list), then read once more unchanged.
//
// The oracle knows what the file means (who runs each leg) but nothing of
// how the import finds a person. After each read: no typed value stands on
// the row of another person (only persons the file cannot tell apart may
// share theirs); every typed value that is not kept is named in the protocol
// with the person it belonged to; the count rows equal the rows the read
// changed; no address or read-out link points at nothing and a card on two
// runners is named; the second read writes no row.
//
// RDESK_IMPORT_SCENARIOS sets the number of scenarios (default 200),
// RDESK_IMPORT_SEED the first seed.

#include "ImportWindowFixture.h"

#include "platform/db/Database.h"

#include <QSqlQuery>
#include <QRegularExpression>
#include <QSqlRecord>

#include <cstring>

#include <random>

using namespace rdesk;

namespace {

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
    QString bez, entryId;
    QList<Slot> legs;
};

// A runner the file gives for a leg: a stored person (> 0) or a newcomer
// (< 0), as the file writes him.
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
    QString entryId;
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
    bool doubledId = false;
};

QString pad(int n)
{
    return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
}

class ReReadScenarios : public test::ImportWindowFixture
{
protected:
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
                    if (chance(60))
                        p.card = 200000 + p.id * 3;
                    p.rented = p.card > 0 && chance(40);
                    p.readOut = p.card > 0 && chance(20);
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
            add(QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), team.id}, {QStringLiteral("StartNr"), team.startNr},
                                          {QStringLiteral("KatNr"), team.kat}, {QStringLiteral("ClubNr"), team.club},
                                          {QStringLiteral("StBez"), team.bez}, {QStringLiteral("Text3"), team.entryId}});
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
            return newcomer(s, QStringLiteral("Neu") + pad(-s.nextNewcomer), QStringLiteral("Vor"));
        const Person &p = s.persons.value(slot.person);
        Entry e{p.id, p.family, p.given};
        if (chance(70))
            e.id = p.dbId;
        if (p.card > 0 && chance(60))
            e.card = QString::number(p.card);
        return e;
    }
    Entry newcomer(Scenario &s, const QString &family, const QString &given)
    {
        Entry e{s.nextNewcomer--, family, given};
        if (chance(25))
            e.card = QString::number(s.nextCard++);
        return e;
    }
    bool lists() const { return m_path == Path::TeamList || m_path == Path::RunnerList; }
    bool runners() const { return m_path == Path::RunnerFile || m_path == Path::RunnerList; }

    // The file of the stored state, then changed at random.
    void makeFile(Scenario &s)
    {
        for (int t = 0; t < s.teams.size(); ++t) {
            if (chance(15) && s.file.size() + 1 < s.teams.size())
                continue; // a team the file does not give
            const Team &team = s.teams.at(t);
            FileTeam f{t, team.kat, team.entryId, {}};
            for (const Slot &slot : team.legs) {
                Entry e = entryOf(s, slot);
                // an entry list and a runner file leave out a leg now and then
                e.omitted = (runners() || lists()) && chance(slot.person == 0 ? 50 : 5);
                f.legs.append(e);
            }
            s.file.append(f);
        }
        const int changes = 1 + random(3);
        for (int i = 0; i < changes; ++i)
            change(s);
        // the file's order of teams (an entry list groups them by club)
        std::shuffle(s.file.begin(), s.file.end(), rng);
        // A runner whom the file names so that it fits nobody of his team
        // (his spelling corrected without his id) is a newcomer as far as
        // the file tells.
        for (FileTeam &f : s.file)
            for (Entry &e : f.legs) {
                if (e.who <= 0)
                    continue;
                const Person &p = s.persons.value(e.who);
                if (e.family.compare(p.family, Qt::CaseInsensitive) != 0 && (e.id.isEmpty() || e.id != p.dbId))
                    e.who = s.nextNewcomer--;
            }
    }

    // One random change of the file (or, for namesakes, of the event).
    void change(Scenario &s)
    {
        if (s.file.isEmpty())
            return;
        FileTeam &f = s.file[random(int(s.file.size()))];
        const auto given = [](const FileTeam &t) {
            QList<int> legs;
            for (int i = 0; i < t.legs.size(); ++i)
                if (!t.legs[i].omitted)
                    legs << i;
            return legs;
        };
        const QList<int> legs = given(f);
        switch (random(13)) {
        case 0:
            s.changes << QStringLiteral("keep");
            break;
        case 1:
            if (legs.size() >= 2) {
                const int a = legs[random(int(legs.size()))], b = legs[random(int(legs.size()))];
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
        case 3: {
            // a runner moved to another team; a newcomer takes his leg
            FileTeam &to = s.file[random(int(s.file.size()))];
            const QList<int> toLegs = given(to);
            if (&to == &f || legs.isEmpty() || toLegs.isEmpty())
                break;
            const int a = legs[random(int(legs.size()))], b = toLegs[random(int(toLegs.size()))];
            // (a newcomer named like a runner of the team he goes to would
            // be that runner as far as the file tells)
            const Team &target = s.teams.at(to.team);
            if (std::any_of(target.legs.begin(), target.legs.end(), [&](const Slot &slot) {
                    return slot.person > 0 && s.persons.value(slot.person).family == f.legs[a].family;
                }))
                break;
            to.legs[b] = f.legs[a];
            f.legs[a] = newcomer(s, QStringLiteral("Neu") + pad(-s.nextNewcomer), QStringLiteral("Vor"));
            s.changes << QStringLiteral("leg %1 of %2 moved to leg %3 of %4").arg(a + 1).arg(f.entryId).arg(b + 1).arg(to.entryId);
            break;
        }
        case 4:
            if (!legs.isEmpty()) {
                const int a = legs[random(int(legs.size()))];
                f.legs[a] = newcomer(s, QStringLiteral("Neu") + pad(-s.nextNewcomer), QStringLiteral("Vor"));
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
            const Person &p = s.persons.value(others[random(int(others.size()))]);
            const int a = legs[random(int(legs.size()))];
            f.legs[a] = newcomer(s, p.family, p.given);
            s.changes << QStringLiteral("leg %1 of %2: a newcomer named %3 %4").arg(a + 1).arg(f.entryId, p.family, p.given);
            break;
        }
        case 6: {
            // two namesakes of the team (the event's), the file leaving out
            // the given name of one or both
            QList<int> persons; // stored in this team (a runner moved in is a newcomer here)
            for (int i : legs)
                if (f.legs[i].who > 0 && teamOf(s, f.legs[i].who) == s.teams.at(f.team).id)
                    persons << i;
            if (persons.size() < 2)
                break;
            std::shuffle(persons.begin(), persons.end(), rng);
            Entry &a = f.legs[persons[0]], &b = f.legs[persons[1]];
            Person &pa = s.persons[a.who], &pb = s.persons[b.who];
            const bool sameGiven = chance(40);
            rename(s, pb, pa.family, sameGiven ? pa.given : pb.given);
            b.family = pb.family;
            b.given = pb.given;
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
                Entry &e = f.legs[legs[random(int(legs.size()))]];
                if (e.who <= 0)
                    break;
                e.family.replace(QStringLiteral("Fam"), QStringLiteral("Pham"));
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
        case 9: {
            // a team moved to another category: its runners on the legs it
            // keeps, in any order, newcomers on the new ones
            if (runners())
                break;
            const int kat = 1 + random(Kats);
            const int count = s.legsOf[kat];
            if (kat == f.kat)
                break;
            QList<Entry> all = f.legs;
            std::shuffle(all.begin(), all.end(), rng);
            QList<Entry> moved;
            for (int i = 0; i < count; ++i) {
                Entry e = i < all.size() ? all[i] : newcomer(s, QStringLiteral("Neu") + pad(-s.nextNewcomer), QStringLiteral("Vor"));
                e.omitted = false;
                moved << e;
            }
            s.changes << QStringLiteral("%1 moved from K%2 to K%3").arg(f.entryId).arg(f.kat).arg(kat);
            f.legs = moved;
            f.kat = kat;
            break;
        }
        case 10: {
            // an entry id on two entries (once: a second change could leave
            // the id on one entry of another team, which the file then says
            // is that team)
            if (!lists() || s.file.size() < 2 || s.doubledId)
                break;
            FileTeam &other = s.file[random(int(s.file.size()))];
            if (&other == &f)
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
        }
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

    QString fileText(const Scenario &s) const
    {
        if (m_path == Path::TeamFile) {
            QStringList lines;
            for (const FileTeam &f : s.file) {
                const Team &team = s.teams.at(f.team);
                QList<Columns> groups;
                for (const Entry &e : f.legs)
                    groups << Columns{{LcName, e.family}, {LcVorname, e.given}, {LcChip, e.card}, {LcDbId, e.id}};
                lines << teamLine({{TcStnr, QString::number(team.startNr)}, {TcBez, team.bez}, {TcClubNr, QString::number(team.club)},
                                   {TcKatNr, QString::number(f.kat)}},
                                  groups);
            }
            return QString::fromUtf8(teamFile(lines));
        }
        if (m_path == Path::RunnerFile) {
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
                entries += QStringLiteral("<Entry><EntryId>%1</EntryId><TeamName>C%2 Ort%2 %3</TeamName>%4"
                                          "<EntryClass><ClassShortName>K%5</ClassShortName></EntryClass></Entry>")
                               .arg(f.entryId)
                               .arg(club)
                               .arg(team.bez, persons)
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

    Run read(const QString &path)
    {
        switch (m_path) {
        case Path::TeamList:
            return importTeams(path, ifXML);
        case Path::TeamFile:
            return importTeams(path, ifCSV);
        case Path::RunnerFile:
            return importRunners(path, ifCSV);
        case Path::RunnerList:
            return importRunners(path, ifXML);
        }
        return {};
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
            t.readOuts.insert(q.value(0).toInt(), q.value(1).toInt());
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

    // Who the file means on each leg after the read: a stored person (> 0),
    // a newcomer (< 0), nobody yet (0); by team id and leg.
    QHash<QPair<int, int>, int> meant(const Scenario &s, QSet<int> &refused) const
    {
        QHash<QPair<int, int>, int> who;
        for (const Team &team : s.teams)
            for (int leg = 1; leg <= team.legs.size(); ++leg)
                who.insert({team.id, leg}, team.legs.at(leg - 1).person);
        // an entry id on two entries: the file cannot say which team it is
        QHash<QString, int> ids;
        if (lists())
            for (const FileTeam &f : s.file)
                ++ids[f.entryId];
        for (const FileTeam &f : s.file) {
            const Team &team = s.teams.at(f.team);
            if (ids.value(f.entryId) > 1) {
                refused.insert(f.team);
                continue;
            }
            if (f.kat != team.kat) {
                for (int leg = 1; leg <= team.legs.size(); ++leg)
                    who.remove({team.id, leg});
                for (int leg = 1; leg <= f.legs.size(); ++leg)
                    who.insert({team.id, leg}, 0);
            }
            for (int leg = 1; leg <= f.legs.size(); ++leg)
                if (!f.legs.at(leg - 1).omitted)
                    who.insert({team.id, leg}, f.legs.at(leg - 1).who);
        }
        return who;
    }
    // The file's entry for the runner on a leg (null: the file does not give it).
    static const Entry *entryFor(const Scenario &s, const QSet<int> &refused, int teamId, int leg)
    {
        for (const FileTeam &f : s.file)
            if (s.teams.at(f.team).id == teamId && !refused.contains(f.team) && leg <= f.legs.size()
                && !f.legs.at(leg - 1).omitted)
                return &f.legs.at(leg - 1);
        return nullptr;
    }
    static int teamOf(const Scenario &s, int person)
    {
        for (const Team &t : s.teams)
            for (const Slot &slot : t.legs)
                if (slot.person == person)
                    return t.id;
        return 0;
    }
    // Whether the value of the stored person `owner` may stand on the row
    // of `runner`, whom the file means there: the file cannot tell them
    // apart. They are of one team and one family name; the file's entry for
    // the runner does not name him by his own id, and its given name is left
    // out or the owner's; and where it leaves it out, no other entry of the
    // team names the owner by his id or his whole name (that one is he).
    static bool alike(const Scenario &s, int owner, int runner)
    {
        if (owner == runner)
            return true;
        const int team = teamOf(s, owner);
        if (owner <= 0 || runner <= 0 || team != teamOf(s, runner))
            return false;
        const Person &po = s.persons.value(owner), &pr = s.persons.value(runner);
        if (po.family.compare(pr.family, Qt::CaseInsensitive) != 0)
            return false;
        const FileTeam *file = nullptr;
        const Entry *er = nullptr;
        for (const FileTeam &f : s.file)
            if (s.teams.at(f.team).id == team) {
                file = &f;
                for (const Entry &e : f.legs)
                    if (!e.omitted && e.who == runner)
                        er = &e;
            }
        if (!er || (!er->id.isEmpty() && er->id == pr.dbId))
            return false;
        if (!er->given.isEmpty())
            return er->given.compare(po.given, Qt::CaseInsensitive) == 0;
        for (const Entry &e : file->legs) {
            if (e.omitted || &e == er)
                continue;
            const bool byId = !e.id.isEmpty() && e.id == po.dbId;
            const bool byName = e.family.compare(po.family, Qt::CaseInsensitive) == 0 && !e.given.isEmpty()
                                && e.given.compare(po.given, Qt::CaseInsensitive) == 0;
            if (byId || byName)
                return false;
        }
        return true;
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

    // The checks of one read; a list of what went wrong.
    QStringList check(const Scenario &s, const Tables &before, const Tables &after, const Run &run)
    {
        QStringList wrong;
        QSet<int> refused;
        const QHash<QPair<int, int>, int> who = meant(s, refused);
        // the rows of the protocol, each with the next (a long text goes on
        // in a row of its own)
        QStringList rows;
        for (int i = 0; i < run.rows.size(); ++i)
            rows << run.rows.at(i).section(u'\t', 0, 0)
                        + (i + 1 < run.rows.size() ? run.rows.at(i + 1).section(u'\t', 0, 0) : QString()) + u'\t'
                        + run.rows.at(i);
        const auto named = [&](const QString &a, const QString &b) {
            return std::any_of(rows.begin(), rows.end(), [&](const QString &r) { return r.contains(a) && r.contains(b); });
        };
        QHash<QPair<int, int>, const Row *> rowAt;
        for (const Row &r : after.runners)
            rowAt.insert({r.team, r.leg}, &r);
        QHash<QPair<int, int>, const Row *> rowBefore;
        for (const Row &r : before.runners)
            rowBefore.insert({r.team, r.leg}, &r);
        // the rows of the teams are those the file means
        for (auto it = who.cbegin(); it != who.cend(); ++it)
            if (!rowAt.contains(it.key()))
                wrong << QStringLiteral("no runner row for team %1, leg %2").arg(it.key().first).arg(it.key().second);
        for (const Row &r : after.runners)
            if (!who.contains({r.team, r.leg}))
                wrong << QStringLiteral("a runner row the file does not mean: team %1, leg %2").arg(r.team).arg(r.leg);

        // (1) no typed value on a row of another person
        for (const Team &team : s.teams) {
            for (int leg = 1; leg <= team.legs.size(); ++leg) {
                const Slot &slot = team.legs.at(leg - 1);
                QList<std::pair<int, QList<Typed>>> owners; // person (0: the unnamed leg) and values
                if (slot.person > 0)
                    owners.append({slot.person, typedFor(s.persons.value(slot.person))});
                else if (slot.card > 0) {
                    Person nn;
                    nn.card = slot.card;
                    nn.rented = slot.rented;
                    owners.append({0, typedFor(nn)});
                }
                for (const auto &[owner, values] : owners) {
                    bool keptSomewhere = false;
                    for (const Typed &v : values) {
                        // where the value stands now, and whether that row's
                        // runner may hold it
                        bool kept = false;
                        for (const Row &r : after.runners) {
                            const int runner = who.value({r.team, r.leg}, 0);
                            const bool unique = strcmp(v.what, "year") != 0 && strcmp(v.what, "rented") != 0
                                                && strcmp(v.what, "female") != 0;
                            if (valueOf(r, v.what, after) != v.value)
                                continue;
                            const Entry *e = entryFor(s, refused, r.team, r.leg);
                            const bool fileGives = e && ((strcmp(v.what, "card") == 0 && e->card == v.value)
                                                         || (strcmp(v.what, "id") == 0 && e->id == v.value));
                            bool mayHold;
                            if (owner > 0)
                                mayHold = r.team == team.id && runner > 0 && alike(s, owner, runner);
                            else // an unnamed leg's values: its own row, where nobody or a newcomer runs
                                mayHold = r.team == team.id && r.leg == leg && (runner <= 0 || teamOf(s, runner) != team.id);
                            if (mayHold) {
                                kept = true;
                            } else if (unique && !fileGives) {
                                wrong << QStringLiteral("%1 %2 of %3 stands on team %4, leg %5 (%6 %7)")
                                             .arg(QLatin1String(v.what), v.value,
                                                  owner > 0 ? s.persons.value(owner).family : QStringLiteral("N.N."))
                                             .arg(r.team)
                                             .arg(r.leg)
                                             .arg(r.name, r.vorname);
                            }
                        }
                        keptSomewhere = keptSomewhere || kept;
                        // (2) a value not kept is named, with its person,
                        // unless the file gives the person a value of its own
                        if (kept)
                            continue;
                        // (the runner an unnamed leg's values belong to is
                        // the newcomer the file names there)
                        bool replaced = false;
                        for (auto it = who.cbegin(); it != who.cend(); ++it) {
                            const bool his = owner > 0 ? it.value() == owner
                                                       : it.key() == qMakePair(team.id, leg)
                                                             && (it.value() < 0 || teamOf(s, it.value()) != team.id);
                            if (!his)
                                continue;
                            const Entry *e = entryFor(s, refused, it.key().first, it.key().second);
                            replaced = replaced || (e && ((strcmp(v.what, "card") == 0 && !e->card.isEmpty())
                                                          || (strcmp(v.what, "id") == 0 && !e->id.isEmpty())));
                        }
                        const QString person = owner > 0 ? s.persons.value(owner).family : Translate(QStringLiteral("N.N."));
                        if (!replaced && !named(person, v.named))
                            wrong << QStringLiteral("%1 %2 of %3 (team %4, leg %5) dropped without a word")
                                         .arg(QLatin1String(v.what), v.value, person)
                                         .arg(team.id)
                                         .arg(leg);
                    }
                    Q_UNUSED(keptSomewhere);
                }
            }
        }

        // (3) no link points at nothing; a card on two runners is named
        QHash<int, int> rowIds;
        QHash<int, int> holders;
        for (const Row &r : after.runners) {
            rowIds.insert(r.id, 1);
            if (r.address > 0 && !after.addresses.contains(r.address))
                wrong << QStringLiteral("team %1, leg %2 points at address %3, which is gone").arg(r.team).arg(r.leg).arg(r.address);
            if (r.card > 0)
                ++holders[r.card];
        }
        for (auto it = after.readOuts.cbegin(); it != after.readOuts.cend(); ++it)
            if (it.value() > 0 && !rowIds.contains(it.value()))
                wrong << QStringLiteral("the read-out of card %1 points at runner row %2, which is gone").arg(it.key()).arg(it.value());
        for (auto it = before.readOuts.cbegin(); it != before.readOuts.cend(); ++it)
            if (!after.readOuts.contains(it.key()) && !named(QString::number(it.key()), QString()))
                wrong << QStringLiteral("the read-out of card %1 is gone without a word").arg(it.key());
        if (after.clubsAddressLinks != QLatin1String("0"))
            wrong << QStringLiteral("a club points at an address that is gone");
        for (auto it = holders.cbegin(); it != holders.cend(); ++it)
            if (it.value() > 1 && !named(QString::number(it.key()), QString()))
                wrong << QStringLiteral("card %1 on %2 runners without a word").arg(it.key()).arg(it.value());

        // (4) the counts are the rows the read changed
        int teamsInserted = 0, teamsChanged = 0, runnersOfNew = 0, runnersChanged = 0;
        for (auto it = after.teams.cbegin(); it != after.teams.cend(); ++it) {
            if (!before.teams.contains(it.key()))
                ++teamsInserted;
            else if (before.teams.value(it.key()) != it.value())
                ++teamsChanged;
        }
        for (const Row &r : after.runners) {
            const Row *old = nullptr;
            for (const Row &b : before.runners)
                if (b.id == r.id)
                    old = &b;
            if (!before.teams.contains(r.team))
                ++runnersOfNew;
            else if (!old || old->all != r.all)
                ++runnersChanged;
        }
        int teamErrors = 0, runnerErrors = 0;
        for (const FileTeam &f : s.file)
            if (refused.contains(f.team)) {
                ++teamErrors;
                for (const Entry &e : f.legs)
                    runnerErrors += e.omitted ? 0 : 1;
            }
        const QStringList teams{QString::number(teamsInserted), QString::number(teamsChanged), QString::number(teamErrors)};
        const QStringList runnersTeamWindow{QString::number(runnersOfNew), QString::number(runnersChanged), QStringLiteral("0")};
        const QStringList runnersRunnerWindow{QString::number(runnersChanged), QString::number(runnerErrors)};
        if (!runners() && run.staffeln != teams)
            wrong << QStringLiteral("count row Staffeln %1, the tables %2").arg(run.staffeln.join(u'/'), teams.join(u'/'));
        if (!runners() && run.laeufers != runnersTeamWindow)
            wrong << QStringLiteral("count row Laeufers %1, the tables %2").arg(run.laeufers.join(u'/'), runnersTeamWindow.join(u'/'));
        if (runners() && run.laeufers.mid(0, 2) != runnersRunnerWindow)
            wrong << QStringLiteral("count row Laeufers %1, the tables %2").arg(run.laeufers.join(u'/'), runnersRunnerWindow.join(u'/'));
        return wrong;
    }

    QString describe(const Scenario &s, const QString &file, const Run &run) const
    {
        QStringList text{QStringLiteral("path: ") + QLatin1String(pathName(s.path)), QStringLiteral("changes: ") + s.changes.join(QStringLiteral("; "))};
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
                legs << p.family + u' ' + p.given + QStringLiteral(" [") + values.join(QStringLiteral(", ")) + u']';
            }
            text << QStringLiteral("team %1 (%2, K%3, %4): ").arg(t.id).arg(t.startNr).arg(t.kat).arg(t.entryId) + legs.join(QStringLiteral(" | "));
        }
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

TEST_F(ReReadScenarios, NoTypedValueGoesToAnotherPersonOrIsDroppedWithoutAWord)
{
    const int scenarios = envNumber("RDESK_IMPORT_SCENARIOS", 200);
    const int firstSeed = envNumber("RDESK_IMPORT_SEED", 1);
    int failed = 0;
    QHash<QString, int> kinds; // what went wrong, by its first words
    for (int n = 0; n < scenarios; ++n) {
        const int seed = firstSeed + n;
        rng.seed(std::uint32_t(seed));
        m_path = Path(seed % 4);
        Scenario s = makeEvent(m_path);
        makeFile(s);
        store(s);
        const QString text = fileText(s);
        const QString path = write(m_path == Path::TeamFile || m_path == Path::RunnerFile ? "scenario.csv" : "scenario.xml",
                                   text.toUtf8());
        const Tables before = snapshot();
        const Run first = read(path);
        const Tables afterFirst = snapshot();
        QStringList wrong = check(s, before, afterFirst, first);
        // once more, unchanged: nothing is written
        const Run second = read(path);
        const Tables afterSecond = snapshot();
        if (afterSecond.versions != afterFirst.versions)
            wrong << QStringLiteral("the second read wrote rows");
        const QStringList zero = runners() ? QStringList{"0"} : QStringList{"0", "0"};
        if (second.laeufers.mid(0, zero.size()) != zero || (!runners() && second.staffeln.mid(0, 2) != zero))
            wrong << QStringLiteral("the second read counts changes: Staffeln %1, Laeufers %2")
                         .arg(second.staffeln.join(u'/'), second.laeufers.join(u'/'));
        if (wrong.isEmpty())
            continue;
        for (const QString &w : std::as_const(wrong))
            ++kinds[QString(w).remove(QRegularExpression(QStringLiteral("[0-9]+|\\(.*\\)|[A-Z][a-z]*[0-9-]+")))];
        // the first few in full
        if (++failed <= 3)
            ADD_FAILURE() << "seed " << seed << ":\n  " << wrong.join(QStringLiteral("\n  ")).toStdString() << "\n"
                          << describe(s, text, first).toStdString();
    }
    QStringList summary;
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        summary << QStringLiteral("%1 x %2").arg(it.value()).arg(it.key());
    EXPECT_EQ(failed, 0) << "scenarios failed of " << scenarios << ":\n  " << summary.join(QStringLiteral("\n  ")).toStdString();
    RecordProperty("scenarios", scenarios);
}

} // namespace
