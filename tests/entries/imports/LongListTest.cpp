// An entry list of the size of a real relay read again through the team
// window: 60 clubs of five teams each (300 teams of 3, 4, 5 and 7 legs,
// some runners named like others, "Müller Jan" and "Mueller Jan" among them),
// read into the event, each runner given a value of his own in the program
// (a free field), then read again with runners exchanged between legs,
// newcomers for some legs and runners exchanged between two teams of one
// club. Each team of the list is the stored team of its entry id, each leg
// holds the runner the list gives with the value typed for him, and nothing
// else is written; "Nur neue hinzufuegen" with a few new teams adds those and
// leaves every other team as it is, and the runner window over the same
// list writes nothing. The lists are long enough that finding the teams of
// all entries at once works on more entries than a small fixture has (the
// sanitizer build runs these tests too).

#include "ImportWindowFixture.h"

#include "platform/db/Database.h"

#include <QSqlQuery>

using namespace rdesk;

namespace {

constexpr int Clubs = 60;
constexpr int TeamsPerClub = 5;

const struct
{
    int nr;
    const char *kurz;
    int legs;
} Categories[] = {{11, "K3", 3}, {12, "K4", 4}, {13, "K5", 5}, {14, "K7", 7}};

// A runner as the list gives him.
struct ListRunner
{
    QString family, given, id;
    int card = 0;
};
struct ListTeam
{
    int club = 0;
    QString name, kat, entryId;
    QList<ListRunner> legs;
};

QString clubName(int club)
{
    static const char *const places[] = {"Nord", "Süd", "Öst", "Wäst", "Mitte"};
    return QStringLiteral("OK %1 %2").arg(QString::fromUtf8(places[club % 5])).arg(club);
}

// The list as first read: every runner of his own, with id and card; every
// 41st is "Müller Jan" or "Mueller Jan" (the same name written the two ways
// in several clubs, each with an id of his own).
QList<ListTeam> firstList()
{
    static const char *const families[] = {"Müller", "Virtanen", "Öberg", "Korhonen", "Weiß", "Ålund", "Nieminen", "Zürcher"};
    QList<ListTeam> teams;
    int person = 0;
    for (int c = 0; c < Clubs; ++c) {
        for (int k = 0; k < TeamsPerClub; ++k) {
            const int n = int(teams.size());
            const auto &kat = Categories[n % 4];
            ListTeam t;
            t.club = 101 + c;
            t.name = clubName(t.club) + u' ' + QString::number(k + 1);
            t.kat = QLatin1String(kat.kurz);
            t.entryId = QStringLiteral("E%1").arg(1000 + n);
            for (int leg = 1; leg <= kat.legs; ++leg) {
                ++person;
                ListRunner r;
                if (person % 41 == 0) {
                    r.family = QString::fromUtf8(person % 82 == 0 ? "Müller" : "Mueller");
                    r.given = QStringLiteral("Jan");
                } else {
                    r.family = QString::fromUtf8(families[person % 8]) + QString::number(person);
                    r.given = QString::fromUtf8(person % 3 == 0 ? "Jörg" : "Anna");
                }
                r.id = QStringLiteral("P%1").arg(person);
                r.card = 100000 + person;
                t.legs.append(r);
            }
            teams.append(t);
        }
    }
    return teams;
}

// The list read again: in every tenth team legs 1 and 2 exchanged, in every
// fifteenth the last leg to a newcomer, and every 25th team exchanges its
// leg-2 runner with the next team of its club.
QList<ListTeam> secondList(QList<ListTeam> teams)
{
    for (int n = 0; n < teams.size(); ++n) {
        QList<ListRunner> &legs = teams[n].legs;
        if (n % 10 == 1)
            std::swap(legs[0], legs[1]);
        if (n % 15 == 4)
            legs.last() = ListRunner{QStringLiteral("Neu%1").arg(n), QStringLiteral("Vor"), QStringLiteral("N%1").arg(n),
                                     300000 + n};
    }
    for (int n = 7; n < teams.size(); n += 25) {
        if (n % TeamsPerClub + 1 < TeamsPerClub) {
            const ListRunner leaving = teams.at(n).legs.at(1);
            teams[n].legs[1] = teams.at(n + 1).legs.at(1);
            teams[n + 1].legs[1] = leaving;
        }
    }
    return teams;
}

QByteArray entryList(const QList<ListTeam> &teams)
{
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList>");
    for (int i = 0; i < teams.size();) {
        const int club = teams.at(i).club;
        x += QStringLiteral("<ClubEntry><Club><ClubId>%1</ClubId><Name>%2</Name><ShortName>%2</ShortName>"
                            "<CountryId value=\"FIN\"/></Club>\n")
                 .arg(club)
                 .arg(clubName(club));
        for (; i < teams.size() && teams.at(i).club == club; ++i) {
            const ListTeam &t = teams.at(i);
            x += QStringLiteral("<Entry><EntryId>%1</EntryId><TeamName>%2</TeamName>").arg(t.entryId, t.name);
            for (int leg = 1; leg <= t.legs.size(); ++leg) {
                const ListRunner &r = t.legs.at(leg - 1);
                x += QStringLiteral("<Person sex=\"M\"><PersonName><Family>%1</Family><Given>%2</Given></PersonName>"
                                    "<PersonId>%3</PersonId></Person><CCard><CCardId>%4</CCardId>"
                                    "<PunchingUnitType value=\"SI\"/></CCard><TeamSequence>%5</TeamSequence>\n")
                         .arg(r.family, r.given, r.id)
                         .arg(r.card)
                         .arg(leg);
            }
            x += QStringLiteral("<EntryClass><ClassShortName>%1</ClassShortName></EntryClass></Entry>\n").arg(t.kat);
        }
        x += QStringLiteral("</ClubEntry>\n");
    }
    return (x + QStringLiteral("</EntryList>\n")).toUtf8();
}

class LongEntryList : public test::ImportWindowFixture
{
protected:
    LongEntryList()
    {
        for (const auto &k : Categories)
            addKat(k.nr, QLatin1String(k.kurz), k.legs);
    }

    // The runners of the list's teams as stored: "entry id|leg|name|given
    // name|id|card|free field", by entry id and leg.
    QStringList stored()
    {
        QStringList rows;
        const auto d = db::Database::open(daten->EventFolder);
        for (QSqlQuery q = d->run(QStringLiteral(
                 "SELECT t.Text3, s.LNr, s.Name, s.Vorname, s.DBIdNr, s.SIKartenNr, COALESCE(s.Text1, '') FROM TeilnSt s "
                 "JOIN Teiln t ON t.IdNr = s.StIdNr WHERE t.Text3 <> '' ORDER BY t.Text3, s.LNr"));
             q.next();) {
            QStringList values;
            for (int i = 0; i < 7; ++i)
                values << q.value(i).toString();
            rows << values.join(u'|');
        }
        return rows;
    }
    // The same as the list gives them, each with the free field typed for
    // him (none for a newcomer).
    static QStringList expected(const QList<ListTeam> &teams, const QSet<QString> &typedFor)
    {
        QStringList rows;
        for (const ListTeam &t : teams)
            for (int leg = 1; leg <= t.legs.size(); ++leg) {
                const ListRunner &r = t.legs.at(leg - 1);
                rows << QStringList{t.entryId,
                                    QString::number(leg),
                                    r.family,
                                    r.given,
                                    r.id,
                                    QString::number(r.card),
                                    typedFor.contains(r.id) ? QStringLiteral("t") + r.id : QString()}
                            .join(u'|');
            }
        rows.sort();
        return rows;
    }
    // Each runner row and team row as written (row and version), and the
    // rows of the other tables a read may write.
    QStringList versions()
    {
        QStringList rows;
        const auto d = db::Database::open(daten->EventFolder);
        for (const char *table : {"Teiln", "TeilnSt", "SITeiln", "Adress", "Club"})
            for (QSqlQuery q = d->run(QStringLiteral("SELECT \"_rid\", \"_ver\" FROM %1").arg(QLatin1String(table)));
                 q.next();)
                rows << QLatin1String(table) + u':' + q.value(0).toString() + u':' + q.value(1).toString();
        return rows;
    }
    // A free field typed in the program for each runner of the event.
    QSet<QString> typeFreeFields()
    {
        const auto d = db::Database::open(daten->EventFolder);
        d->run(QStringLiteral("UPDATE TeilnSt SET Text1 = 't' || DBIdNr WHERE DBIdNr <> ''"));
        QSet<QString> ids;
        for (QSqlQuery q = d->run(QStringLiteral("SELECT DBIdNr FROM TeilnSt WHERE DBIdNr <> ''")); q.next();)
            ids.insert(q.value(0).toString());
        return ids;
    }
};

// The runners of the legs the second list gives another runner.
int legsChanged(const QList<ListTeam> &before, const QList<ListTeam> &after)
{
    int changed = 0;
    for (int n = 0; n < before.size(); ++n)
        for (int leg = 0; leg < before.at(n).legs.size(); ++leg)
            changed += before.at(n).legs.at(leg).id != after.at(n).legs.at(leg).id ? 1 : 0;
    return changed;
}

TEST_F(LongEntryList, ReadAgainEachTeamAndRunnerIsFoundWithTheValuesTypedForHim)
{
    const QList<ListTeam> first = firstList();
    ASSERT_EQ(first.size(), Clubs * TeamsPerClub);
    Run run = importTeams(write("erste.xml", entryList(first)));
    ASSERT_EQ(run.staffeln, (QStringList{QString::number(first.size()), "0", "0"})) << shown(run);
    const QSet<QString> typedFor = typeFreeFields();
    ASSERT_EQ(stored(), expected(first, typedFor));

    // read again unchanged: nothing is written
    const QString again = write("wieder.xml", entryList(first));
    QStringList before = versions();
    run = importTeams(again);
    EXPECT_EQ(run.staffeln, (QStringList{"0", "0", "0"})) << shown(run);
    EXPECT_EQ(run.laeufers, (QStringList{"0", "0", "0"})) << shown(run);
    EXPECT_EQ(run.sameTeams.value(1), QString::number(first.size())) << shown(run);
    EXPECT_EQ(versions(), before);

    // read again with runners exchanged and replaced
    const QList<ListTeam> second = secondList(first);
    const int changed = legsChanged(first, second);
    ASSERT_GT(changed, 40);
    const QString changedFile = write("zweite.xml", entryList(second));
    run = importTeams(changedFile);
    EXPECT_EQ(run.staffeln, (QStringList{"0", "0", "0"})) << shown(run);
    EXPECT_EQ(run.laeufers, (QStringList{"0", QString::number(changed), "0"})) << shown(run);
    EXPECT_EQ(stored(), expected(second, typedFor)) << shown(run);
    EXPECT_EQ(rows("Teiln"), first.size() + 1); // and team 5 of the fixture
    EXPECT_EQ(runner(5, 1, "Name"), "Alt1");

    // the same list through the runner window: nothing is written
    before = versions();
    run = importRunners(changedFile, ifXML);
    EXPECT_EQ(run.laeufers.value(0), "0") << shown(run);
    EXPECT_EQ(run.laeufers.value(1), "0") << shown(run);
    EXPECT_EQ(versions(), before) << shown(run);

    // "Nur neue hinzufuegen" with a new team in every fifth club: those are
    // added, every other team is found and stays as it is
    QList<ListTeam> withNew = second;
    QList<ListTeam> added;
    for (int c = 0; c < Clubs; c += 5) {
        ListTeam t;
        t.club = 101 + c;
        t.name = clubName(t.club) + QStringLiteral(" neu");
        t.kat = QStringLiteral("K3");
        t.entryId = QStringLiteral("F%1").arg(t.club);
        for (int leg = 1; leg <= 3; ++leg)
            t.legs.append(ListRunner{QStringLiteral("Dazu%1x%2").arg(c).arg(leg), QStringLiteral("Vor"),
                                     QStringLiteral("D%1x%2").arg(c).arg(leg), 400000 + c * 10 + leg});
        added.append(t);
        withNew.insert(c * TeamsPerClub + c / 5, t);
    }
    before = versions();
    run = importTeams(write("neue.xml", entryList(withNew)), ifXML, "rb_TeilnAdd");
    EXPECT_EQ(run.staffeln, (QStringList{QString::number(added.size()), QString::number(second.size()), "0"})) << shown(run);
    EXPECT_EQ(run.laeufers.value(0), QString::number(3 * added.size())) << shown(run);
    EXPECT_EQ(stored(), expected(second + added, typedFor)) << shown(run);
    EXPECT_EQ(rows("Teiln"), withNew.size() + 1);
    // the teams found are not written again
    const QStringList after = versions();
    for (const QString &row : std::as_const(before))
        EXPECT_TRUE(after.contains(row)) << row.toStdString() << '\n' << shown(run);
}

} // namespace
