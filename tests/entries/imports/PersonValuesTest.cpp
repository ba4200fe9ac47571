// What was typed for a runner belongs to the person, not to the leg row: a
// file read again that keeps a runner on his leg, moves him to another leg,
// exchanges him with a team mate, moves him to another team (where he keeps
// his values) or replaces him by a newcomer leaves each typed value with its
// person or names it in the protocol, never gives it to another. A card another runner of the event
// holds stays his, said with both runners.

#include "ImportWindowFixture.h"

#include "platform/db/Database.h"

#include <QSqlQuery>

using namespace rdesk;

namespace {

class PersonValues : public test::ImportWindowFixture
{
protected:
    // The values typed for a runner (field, value as stored, as read back).
    struct Typed
    {
        const char *field;
        QVariant value;
        QString shown;
    };
    // The typed values of each person of teams 5 and 6, and what a runner
    // row holds when nothing was typed for him.
    static QList<Typed> typedFor(int n)
    {
        return {{"SIKartenNr", 100000 + n, QString::number(100000 + n)},
                {"MietSIKarte", n % 2 == 1, n % 2 == 1 ? QStringLiteral("True") : QStringLiteral("False")},
                {"Jgg", 70 + n, QString::number(70 + n)},
                {"Maennlich", n % 2 == 0, n % 2 == 0 ? QStringLiteral("True") : QStringLiteral("False")},
                {"DBIdNr", QStringLiteral("P%1").arg(n), QStringLiteral("P%1").arg(n)},
                {"Num1", 10 + n, QString::number(10 + n)},
                {"Text1", QStringLiteral("frei%1").arg(n), QStringLiteral("frei%1").arg(n)}};
    }
    static QStringList untyped() { return {"-1", "False", "-1", "True", "", "-1", ""}; }

    // Team 6 of club 7 next to team 5, each runner with his typed values:
    // Alt1..Alt3 (persons 1..3) in team 5, Sechs1..Sechs3 (4..6) in team 6.
    void typeEverything()
    {
        addTeam(2, 6, 1, 7, QStringLiteral("zwei"));
        for (int leg = 1; leg <= 3; ++leg)
            addRunner(10 + leg, 2, leg, QStringLiteral("Sechs%1").arg(leg), QStringLiteral("Vor"), -1);
        setRow("Teiln", QStringLiteral("StartNr"), 5, {{QStringLiteral("Text3"), QStringLiteral("E5")}});
        setRow("Teiln", QStringLiteral("StartNr"), 6, {{QStringLiteral("Text3"), QStringLiteral("E6")}});
        for (int n = 1; n <= 6; ++n) {
            QVariantMap values;
            for (const Typed &t : typedFor(n))
                values.insert(QLatin1String(t.field), t.value);
            setRow("TeilnSt", QStringLiteral("IdNr"), runner(n <= 3 ? 5 : 6, (n - 1) % 3 + 1, "IdNr").toInt(), values);
        }
    }
    static int personOf(const QString &name)
    {
        if (name.startsWith(QLatin1String("Alt")))
            return name.mid(3).toInt();
        if (name.startsWith(QLatin1String("Sechs")))
            return 3 + name.mid(5).toInt();
        return 0; // a newcomer
    }

    // The file of a kind that gives the two teams the runners named (no
    // value but the names), in leg order.
    enum class Kind { TeamCsv, EntryList, RunnerCsv };
    QString file(Kind kind, const QStringList &five, const QStringList &six)
    {
        const QList<std::pair<int, QStringList>> teams{{5, five}, {6, six}};
        if (kind == Kind::TeamCsv) {
            QStringList lines;
            for (const auto &[startNr, names] : teams) {
                QList<Columns> legs;
                for (const QString &name : names)
                    legs << Columns{{LcName, name}, {LcVorname, QStringLiteral("Vor")}};
                lines << teamLine({{TcStnr, QString::number(startNr)}, {TcBez, startNr == 5 ? "alt" : "zwei"},
                                   {TcClubNr, "7"}, {TcKatNr, "1"}},
                                  legs);
            }
            return write("teams.csv", teamFile(lines));
        }
        if (kind == Kind::RunnerCsv) {
            QString text = daten->WriteTeilnStHeader(TInterfaceOptions{}) + QStringLiteral("\r\n");
            for (const auto &[startNr, names] : teams)
                for (int leg = 1; leg <= names.size(); ++leg)
                    text += QStringLiteral("%1;%2;%3;Vor;;;;;;;;;;;;;;\r\n").arg(startNr).arg(leg).arg(names.at(leg - 1));
            return write("runners.csv", text.toUtf8());
        }
        // an entry list gives no sex here: a runner keeps his
        QString entries;
        for (const auto &[startNr, names] : teams) {
            QString persons;
            for (int leg = 1; leg <= names.size(); ++leg)
                persons += QStringLiteral("<Person><PersonName><Family>%1</Family><Given>Vor</Given></PersonName></Person>"
                                          "<TeamSequence>%2</TeamSequence>")
                               .arg(names.at(leg - 1))
                               .arg(leg);
            entries += entry(QStringLiteral("E%1").arg(startNr),
                             QStringLiteral("OLZ Zürich ") + (startNr == 5 ? "alt" : "zwei"), persons);
        }
        return write("list.xml", doc(olz(entries)));
    }
    Run read(Kind kind, const QString &path)
    {
        return kind == Kind::RunnerCsv ? importRunners(path, ifCSV) : importTeams(path, kind == Kind::TeamCsv ? ifCSV : ifXML);
    }
};

// For every typed value and every kind of file: the value is on the leg of
// its person wherever in the event the file places him, a newcomer's leg
// holds none, and a person the file places nowhere is named with his card.
TEST_F(PersonValues, ATypedValueStaysWithItsPersonOrIsNamed)
{
    const QStringList alt{"Alt1", "Alt2", "Alt3"}, sechs{"Sechs1", "Sechs2", "Sechs3"};
    const struct
    {
        const char *what;
        QStringList five, six; // the runners of the legs after the read
        int given = 3;         // the legs of team 5 the file gives
    } cases[] = {
        {"kept on the legs", alt, sechs},
        {"moved to other legs", {"Alt3", "Alt1", "Alt2"}, sechs},
        {"exchanged with a team mate", {"Alt2", "Alt1", "Alt3"}, sechs},
        {"moved to another team", {"Gast", "Alt2", "Alt3"}, {"Alt1", "Sechs2", "Sechs3"}},
        {"replaced by a newcomer", {"Neu", "Alt2", "Alt3"}, sechs},
        // his own leg not given: he stands on both, which is said
        {"moved to a leg while his stays", {"Alt3", "Alt2", "Alt3"}, sechs, 1},
    };
    const struct
    {
        const char *name;
        Kind kind;
    } kinds[] = {{"team file", Kind::TeamCsv}, {"entry list", Kind::EntryList}, {"runner file", Kind::RunnerCsv}};
    for (const auto &k : kinds) {
        for (const auto &c : cases) {
            SCOPED_TRACE(k.name);
            SCOPED_TRACE(c.what);
            freshEvent();
            typeEverything();
            const Run run = read(k.kind, file(k.kind, c.five.mid(0, c.given), c.six));
            EXPECT_EQ(hasRow(run.rows, QStringLiteral("Alt3 Vor -> %1 1").arg(Translate("Strecke")),
                             QStringLiteral("Laeufer in der Datei auf einer anderen Strecke: seine bisherige bleibt, er "
                                            "steht zweimal in der Staffel")),
                      c.given < 3)
                << shown(run);
            for (const auto &[startNr, names, first] :
                 {std::tuple{5, c.five, 1}, std::tuple{6, c.six, 4}}) {
                for (int leg = 1; leg <= 3; ++leg) {
                    const QString name = names.at(leg - 1);
                    EXPECT_EQ(runner(startNr, leg, "Name"), name) << shown(run);
                    // the person's own values wherever the file places him
                    // in the event, a newcomer's none
                    const int n = personOf(name);
                    const QList<Typed> typed = typedFor(n);
                    for (int i = 0; i < typed.size(); ++i)
                        EXPECT_EQ(runner(startNr, leg, typed[i].field), n > 0 ? typed[i].shown : untyped().at(i))
                            << startNr << ", leg " << leg << ' ' << name.toStdString() << ": " << typed[i].field;
                }
                // each person of the team whom the file places nowhere in
                // the event is named with his card
                for (int n = first; n < first + 3; ++n) {
                    const QString name = (n <= 3 ? QStringLiteral("Alt%1") : QStringLiteral("Sechs%1")).arg((n - 1) % 3 + 1);
                    const bool gone = !c.five.contains(name) && !c.six.contains(name);
                    EXPECT_EQ(hasRow(run.rows, QStringLiteral("%1 Vor, %2 %3").arg(name, Translate("Chip")).arg(100000 + n),
                                     QStringLiteral("Laeufer nicht mehr in der Staffel: seine Angaben geloescht")),
                              gone)
                        << name.toStdString() << '\n'
                        << shown(run);
                }
            }
        }
    }
}

// A runner file that gives a runner moved to another leg twice: the second
// line finds him there and keeps his values.
TEST_F(PersonValues, ARunnerGivenTwiceKeepsHisValues)
{
    typeEverything();
    const QString line = QStringLiteral("5;1;Alt2;Vor;;;;;;;;;;;;;;\r\n");
    const Run run = importRunners(
        write("twice.csv", (daten->WriteTeilnStHeader(TInterfaceOptions{}) + QStringLiteral("\r\n") + line + line).toUtf8()),
        ifCSV);
    EXPECT_EQ(runner(5, 1, "Name"), "Alt2") << shown(run);
    EXPECT_EQ(runner(5, 1, "SIKartenNr"), "100002");
    EXPECT_EQ(runner(5, 1, "DBIdNr"), "P2");
}

// A card the file gives to a runner while another runner of the event holds
// it: the holder keeps it, the runner of the file keeps what he had, and the
// protocol names both with that choice; a second read changes nothing. Where
// the file gives the holder another card (even after), the card moves.
TEST_F(PersonValues, ACardAnotherRunnerHoldsStaysHis)
{
    const QString settled = QStringLiteral("Chipnummer hat schon ein anderer Laeufer: der erste behaelt sie, der Laeufer der Datei nicht");
    const auto teamFileOf = [&](const QString &sixCard, const QString &fiveCard) {
        const auto line = [](int startNr, const char *bez, const QString &name, const QString &card) {
            return teamLine({{TcStnr, QString::number(startNr)}, {TcBez, QLatin1String(bez)}, {TcClubNr, "7"}, {TcKatNr, "1"}},
                            {{{LcName, name}, {LcVorname, "Vor"}, {LcChip, card}}});
        };
        // team 6 comes first: its card is given before team 5's line
        return teamFile({line(6, "zwei", "Sechs1", sixCard), line(5, "alt", "Alt1", fiveCard)});
    };
    const struct
    {
        const char *what;
        Kind kind;
        QByteArray file;
        const char *six, *five; // the cards of Sechs1 and Alt1 after the read
        bool named;
    } cases[] = {
        {"team file", Kind::TeamCsv, teamFileOf("100001", ""), "100004", "100001", true},
        {"team file moving the card", Kind::TeamCsv, teamFileOf("100001", "777"), "100001", "777", false},
        {"runner file", Kind::RunnerCsv,
         (daten->WriteTeilnStHeader(TInterfaceOptions{}) + QStringLiteral("\r\n6;1;Sechs1;Vor;;;100001;;;;;;;;;;;\r\n")).toUtf8(),
         "100004", "100001", true},
        {"entry list", Kind::EntryList,
         doc(olz(entry("E6", "OLZ Zürich zwei",
                       "<Person><PersonName><Family>Sechs1</Family><Given>Vor</Given></PersonName></Person>"
                       "<CCard><CCardId>100001</CCardId><PunchingUnitType value=\"SI\"/></CCard><TeamSequence>1</TeamSequence>"))),
         "100004", "100001", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshEvent();
        typeEverything();
        const QString path = write(c.kind == Kind::EntryList ? "cards.xml" : "cards.csv", c.file);
        const Run run = read(c.kind, path);
        EXPECT_EQ(runner(6, 1, "SIKartenNr"), QLatin1String(c.six)) << shown(run);
        EXPECT_EQ(runner(5, 1, "SIKartenNr"), QLatin1String(c.five)) << shown(run);
        EXPECT_EQ(hasRow(run.rows, QStringLiteral("100001: 5, %1 1: Alt1 Vor; 6").arg(Translate("Strecke")), settled)
                      && has(run.rows, QStringLiteral(" 1: Sechs1 Vor\t")),
                  c.named)
            << shown(run);
        // read again: nothing changes
        const auto cards = [&] {
            QStringList all;
            QSqlQuery q = db::Database::open(daten->EventFolder)
                              ->run(QStringLiteral("SELECT IdNr, SIKartenNr, MietSIKarte FROM TeilnSt ORDER BY IdNr"));
            while (q.next())
                all << q.value(0).toString() + u':' + q.value(1).toString() + u':' + q.value(2).toString();
            return all;
        };
        const QStringList before = cards();
        const Run again = read(c.kind, path);
        EXPECT_EQ(cards(), before);
        // and counts no runner as changed
        EXPECT_EQ(again.laeufers.value(c.kind == Kind::RunnerCsv ? 0 : 1), "0") << shown(again);
    }
}

} // namespace
