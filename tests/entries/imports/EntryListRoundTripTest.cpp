// The program's own entry list read back: into a new event it gives the
// same teams, runners and clubs, each team keeping its entry id (the start
// number the program wrote); into the same event it changes nothing,
// whatever the team action. The written list is valid
// against the standard's document type.

#include "ImportFixture.h"

#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/WKInterface.h"
#include "data/WKInterfaceXml.h"
#include "platform/db/Database.h"
#include "support/TestFolder.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

using namespace rdesk;

namespace {

class EntryListRoundTrip : public test::ImportFixture
{
protected:
    EntryListRoundTrip()
    {
        fillEvent();
        // a second club with two teams, one without designation, and the
        // standard's names that carry markup characters
        add(QStringLiteral("Club"), {{QStringLiteral("ClubNr"), 9}, {QStringLiteral("Ort"), QStringLiteral("Säntis & Co")},
                                     {QStringLiteral("Abk"), QStringLiteral("OLG")}, {QStringLiteral("Nat"), QStringLiteral("SUI")}});
        addTeam(2, 6, 1, 9, QStringLiteral("Herren"));
        addTeam(3, 11, 2, 9);
        addTeam(4, 12, 2, 7, QStringLiteral("2"));
        int id = 10;
        for (int team : {2, 3, 4}) {
            const int legs = team == 2 ? 3 : 2;
            for (int leg = 1; leg <= legs; ++leg, ++id)
                add(QStringLiteral("TeilnSt"),
                    {{QStringLiteral("IdNr"), id}, {QStringLiteral("StIdNr"), team}, {QStringLiteral("LNr"), leg},
                     {QStringLiteral("Name"), QStringLiteral("N<%1>").arg(id)}, {QStringLiteral("Vorname"), QStringLiteral("Zoë")},
                     {QStringLiteral("Jgg"), 70 + leg}, {QStringLiteral("Maennlich"), leg != 2},
                     {QStringLiteral("SIKartenNr"), 5000 + id}, {QStringLiteral("DBIdNr"), QStringLiteral("ID%1").arg(id)}});
        }
    }

    // The entry list as the entry report writes it: one club entry per club
    // that has teams, its teams in start-number order.
    QByteArray entryList()
    {
        TInterfaceOptions xml = InterfaceOptions(*UrAppCfg, ifXML, QStringLiteral("EntryList"));
        db::Table &teiln = table(QStringLiteral("Teiln"));
        db::Table &teilnSt = table(QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
        db::Table &club = table(QStringLiteral("Club"));
        db::Table &kat = table(QStringLiteral("Kat"));
        db::Table &adress = table(QStringLiteral("Adress"));
        QString document = XmlDocHead(QStringLiteral("EntryList")) + QStringLiteral("\r\n");
        for (club.First(); !club.Eof(); club.Next()) {
            const int nr = club.FieldByName(QStringLiteral("ClubNr")).AsInteger();
            QString teams;
            QList<int> ids;
            for (teiln.First(); !teiln.Eof(); teiln.Next()) {
                if (teiln.FieldByName(QStringLiteral("ClubNr")).AsInteger() == nr)
                    ids << teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
            }
            if (ids.isEmpty())
                continue;
            for (int id : ids) {
                EXPECT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
                teams += XmlTeilnRecord(xml, *daten, SSMMSS, teiln, teilnSt, club, kat, nullptr);
                teams += XmlTeilnStRecord(xml, teiln, teilnSt, kat, adress) + QStringLiteral("\r\n");
            }
            document += XmlOpenTag(QStringLiteral("ClubEntry")) + QStringLiteral("\r\n") + XmlClubElement(club, QString())
                        + QStringLiteral("\r\n") + teams + XmlCloseTag(QStringLiteral("ClubEntry")) + QStringLiteral("\r\n");
        }
        document += XmlDocEnd(QStringLiteral("EntryList"));
        for (db::Table *t : {&teiln, &teilnSt, &club, &kat, &adress})
            t->Close();
        return document.toLatin1();
    }

    // The rows of the event as a text: teams by start number, runners by
    // start number and leg, clubs that have teams. `key` names the team's
    // start number: in an event that read the list, the entry id the team
    // keeps (the program's lists give the start number as the entry id).
    QString snapshot(bool withIds, const QString &key = QStringLiteral("StartNr"))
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
        // a new event has its own free fields, fees and row numbers: only
        // what the list carries is compared there
        const QString number = QStringLiteral("CAST(t.%1 AS INTEGER)").arg(key);
        dump(withIds ? QStringLiteral("SELECT %1 AS k, StBez, ClubNr, KatNr, Num1, Text1, IstStartgeld, Bezahlt, AKKen, IdNr "
                                      "FROM Teiln t ORDER BY k")
                           .arg(number)
                     : QStringLiteral("SELECT %1 AS k, StBez, ClubNr, KatNr FROM Teiln t ORDER BY k").arg(number));
        dump(QStringLiteral("SELECT %2 AS k, s.LNr, s.Name, s.Vorname, s.Jgg, s.Maennlich, s.SIKartenNr, s.DBIdNr, s.MietSIKarte%1 "
                            "FROM TeilnSt s JOIN Teiln t ON t.IdNr = s.StIdNr ORDER BY k, s.LNr")
                 .arg(withIds ? QStringLiteral(", s.IdNr") : QString(), number));
        dump(QStringLiteral("SELECT ClubNr, Ort, Abk, Nat%1 FROM Club WHERE ClubNr IN (SELECT ClubNr FROM Teiln) ORDER BY ClubNr")
                 .arg(withIds ? QStringLiteral(", Num1, Text1, AdressIdNr") : QString()));
        return out;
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

TEST_F(EntryListRoundTrip, TheWrittenListIsValid)
{
    const QByteArray bytes = entryList();
    const QString file = folder.file(QStringLiteral("entries.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const QString dtd = test::requireRefFile(QStringLiteral("iof/IOFdata.dtd"));
    ASSERT_TRUE(QFile::exists(dtd)) << "the IOF document type is missing: " << dtd.toStdString();
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint is not installed";
    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"), dtd, file});
    ASSERT_TRUE(lint.waitForFinished(20000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
}

TEST_F(EntryListRoundTrip, ReadIntoTheSameEventChangesNothing)
{
    const QByteArray bytes = entryList();
    const QString before = snapshot(true);
    for (const int action : {3, 2, 1}) {
        SCOPED_TRACE(action);
        messages.clear();
        const TMldImportCounts c = importList(bytes, action);
        EXPECT_EQ(c.TeamsInserted, 0) << messages.join(u'\n').toStdString();
        EXPECT_EQ(c.TeamsChangedOrFound, 4);
        EXPECT_EQ(c.TeamErrors + c.RunnerErrors + c.ClubErrors, 0) << messages.join(u'\n').toStdString();
        EXPECT_EQ(snapshot(true), before);
    }
}

TEST_F(EntryListRoundTrip, ReadIntoANewEventGivesTheSameTeams)
{
    const QByteArray bytes = entryList();
    const QString before = snapshot(false);
    ASSERT_EQ(createEvent(9), 0);
    ASSERT_EQ(open(9), 0);
    addKat(1, QStringLiteral("H21"), 3, 60);
    addKat(2, QStringLiteral("D21"), 2, 50);
    const TMldImportCounts c = importList(bytes, 3);
    EXPECT_EQ(c.TeamsInserted, 4) << messages.join(u'\n').toStdString();
    EXPECT_EQ(c.TeamErrors + c.RunnerErrors + c.ClubErrors, 0) << messages.join(u'\n').toStdString();
    // the teams by the entry ids they keep: the start numbers the program wrote
    EXPECT_EQ(snapshot(false, QStringLiteral("Text3")), before);
}

} // namespace
