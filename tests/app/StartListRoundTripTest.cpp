// The program's own IOF XML start list read back by the team import: into a
// new event it gives the same teams, runners, clubs and start numbers; into
// the event it came from it changes nothing. The written list is valid
// against the standard's document type.

#include "../entries/imports/ImportFixture.h"

#include "data/AppCfgAllg.h"
#include "platform/db/Database.h"
#include "report/RptGrids.h"
#include "startlists/lists/StlListRows.h"
#include "support/TestFolder.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

using namespace rdesk;

namespace {

class StartListRoundTrip : public test::ImportFixture
{
protected:
    StartListRoundTrip()
    {
        fillEvent();
        // clubs with and without abbreviation and nation, a team without
        // designation, a vacant place, runners with chips, person ids,
        // women and names with markup characters
        add(QStringLiteral("Club"), {{QStringLiteral("ClubNr"), 9}, {QStringLiteral("Ort"), QStringLiteral("Säntis & Co")},
                                     {QStringLiteral("Abk"), QStringLiteral("OLG")}, {QStringLiteral("Nat"), QStringLiteral("SUI")}});
        add(QStringLiteral("Club"), {{QStringLiteral("ClubNr"), 11}, {QStringLiteral("Ort"), QStringLiteral("Thun")}});
        addTeam(2, 6, 1, 9, QStringLiteral("Herren"));
        addTeam(3, 11, 2, 9);
        addTeam(4, 12, 2, 11, QStringLiteral("2"));
        addTeam(6, 14, 2, 0);
        int id = 10;
        for (int team : {2, 3, 4, 6}) {
            const int legs = team == 2 ? 3 : 2;
            for (int leg = 1; leg <= legs; ++leg, ++id)
                add(QStringLiteral("TeilnSt"),
                    {{QStringLiteral("IdNr"), id}, {QStringLiteral("StIdNr"), team}, {QStringLiteral("LNr"), leg},
                     {QStringLiteral("Name"), team == 6 ? QStringLiteral("N.N.") : QStringLiteral("N<%1>").arg(id)},
                     {QStringLiteral("Vorname"), team == 6 ? QString() : QStringLiteral("Zoë")},
                     {QStringLiteral("Jgg"), 70 + leg}, {QStringLiteral("Maennlich"), leg != 2},
                     {QStringLiteral("SIKartenNr"), team == 6 ? -1 : 5000 + id},
                     {QStringLiteral("DBIdNr"), team == 6 ? QString() : QStringLiteral("ID%1").arg(id)}});
        }
    }

    // The start list by category as the start-list window writes it.
    QByteArray startList()
    {
        db::Table &teiln = table(QStringLiteral("Teiln"));
        db::Table &teilnSt = table(QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
        db::Table &club = table(QStringLiteral("Club"));
        db::Table &kat = table(QStringLiteral("Kat"));
        db::Table &bahnen = table(QStringLiteral("Bahnen"));
        db::Table &bahnTeil = table(QStringLiteral("BahnTeil"));
        TReportGrid grid;
        TStlListRows rows(grid, teiln, teilnSt, kat, club, bahnen);
        rows.Format.timeFormat = SSMMSS;
        rows.ReportKategorien({1, 2});
        EXPECT_EQ(rows.Listed.size(), 5u);
        const QString file = folder.file(QStringLiteral("start.xml"));
        EXPECT_TRUE(WriteStartListXml(file, smKategorien, rows.Listed, *daten, SSMMSS, teiln, teilnSt, club, kat,
                                      bahnen, bahnTeil));
        for (db::Table *t : {&teiln, &teilnSt, &club, &kat, &bahnen, &bahnTeil})
            t->Close();
        return readFile(file);
    }

    // The rows of the event as a text: teams by start number, their
    // runners by leg, the clubs that have teams. The start list carries no
    // year of birth (only the year is known, which is no date), and a new
    // event has its own free fields, fees and row numbers: only what the
    // list carries is compared there, and vacant places are left out (the
    // team import takes no team of the vacant club: the draw makes them).
    QString snapshot(bool withIds)
    {
        auto d = db::Database::open(daten->EventFolder);
        QString out;
        const auto dump = [&](const QString &sql) {
            QSqlQuery q = d->run(sql);
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i).toString();
                out += row.join(u'|') + u'\n';
            }
        };
        dump(withIds ? QStringLiteral("SELECT StartNr, StBez, ClubNr, KatNr, Num1, Text1, IstStartgeld, Bezahlt, AKKen, IdNr "
                                      "FROM Teiln ORDER BY StartNr")
                     : QStringLiteral("SELECT StartNr, StBez, ClubNr, KatNr FROM Teiln WHERE ClubNr <> 0 ORDER BY StartNr"));
        dump(QStringLiteral("SELECT t.StartNr, s.LNr, s.Name, s.Vorname, s.Maennlich, s.SIKartenNr, s.DBIdNr, s.MietSIKarte%1 "
                            "FROM TeilnSt s JOIN Teiln t ON t.IdNr = s.StIdNr %2 ORDER BY t.StartNr, s.LNr")
                 .arg(withIds ? QStringLiteral(", s.Jgg, s.IdNr") : QString(),
                      withIds ? QString() : QStringLiteral("WHERE t.ClubNr <> 0")));
        dump(QStringLiteral("SELECT ClubNr, Ort, Abk, Nat%1 FROM Club WHERE ClubNr IN (SELECT ClubNr FROM Teiln) AND ClubNr <> 0 "
                            "ORDER BY ClubNr")
                 .arg(withIds ? QStringLiteral(", Num1, Text1, AdressIdNr") : QString()));
        return out;
    }

    // The vacant place of the list is refused with its club, in the protocol.
    void expectOnlyTheVacantPlaceRefused(const TMldImportCounts &c)
    {
        EXPECT_EQ(c.ClubErrors, 1) << messages.join(u'\n').toStdString();
        EXPECT_EQ(c.TeamErrors, 1) << messages.join(u'\n').toStdString(); // its teams
        const QStringList refused = messages.filter(QStringLiteral("Vakant|"));
        EXPECT_EQ(refused.size(), 2) << messages.join(u'\n').toStdString();
        EXPECT_TRUE(refused.value(0).endsWith(QStringLiteral("|Verein (Ort/Abk) doppelt")));
    }

    TMldImportCounts importList(const QByteArray &bytes, int action)
    {
        QStringList lines;
        EXPECT_TRUE(scan(bytes, lines));
        TMldImportOptions o;
        o.teilnAction = action;
        o.xml = true;
        o.format = TMldLineFormat::Xml();
        return importTeams(lines, o);
    }
};

TEST_F(StartListRoundTrip, TheWrittenListIsValidAndCarriesTheClubs)
{
    const QByteArray bytes = startList();
    const QString text = QString::fromLatin1(bytes);
    // every runner carries the club of the team
    EXPECT_EQ(text.count(QStringLiteral("<PersonStart>")), 3 + 3 + 2 + 2 + 2);
    EXPECT_EQ(text.count(QStringLiteral("<ClubId>9</ClubId>")), 3 + 2);
    EXPECT_EQ(text.count(QStringLiteral("<ClubId>0</ClubId>")), 2);
    const QString file = folder.file(QStringLiteral("valid.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const QString dtd = test::refFile(QStringLiteral("iof/IOFdata.dtd"));
    ASSERT_FALSE(dtd.isEmpty()) << "the IOF document type iof/IOFdata.dtd is missing (../shared/ref)";
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint is missing (libxml2-utils)";
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"), dtd, file});
    ASSERT_TRUE(lint.waitForFinished(20000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST_F(StartListRoundTrip, ReadIntoANewEventGivesTheSameTeams)
{
    const QByteArray bytes = startList();
    const QString before = snapshot(false);
    ASSERT_EQ(createEvent(9), 0);
    ASSERT_EQ(open(9), 0);
    addKat(1, QStringLiteral("H21"), 3, 60);
    addKat(2, QStringLiteral("D21"), 2, 50);
    const TMldImportCounts c = importList(bytes, 0);
    EXPECT_EQ(c.TeamsInserted, 4) << messages.join(u'\n').toStdString();
    EXPECT_EQ(c.RunnerErrors, 0) << messages.join(u'\n').toStdString();
    expectOnlyTheVacantPlaceRefused(c);
    EXPECT_EQ(snapshot(false), before);
}

TEST_F(StartListRoundTrip, ReadIntoTheSameEventChangesNothing)
{
    const QByteArray bytes = startList();
    const QString before = snapshot(true);
    for (const int action : {3, 2, 1}) {
        SCOPED_TRACE(action);
        messages.clear();
        const TMldImportCounts c = importList(bytes, action);
        EXPECT_EQ(c.TeamsInserted, 0) << messages.join(u'\n').toStdString();
        EXPECT_EQ(c.TeamsChangedOrFound, 4);
        EXPECT_EQ(c.RunnerErrors, 0) << messages.join(u'\n').toStdString();
        expectOnlyTheVacantPlaceRefused(c);
        EXPECT_EQ(snapshot(true), before);
    }
}

} // namespace
