// Who a runner of a file is: the same name on the same leg is the same
// person whatever ids two systems gave her, a whole name goes before a
// family name alone, namesakes the file cannot tell apart keep their own
// values, and an entry id on two entries takes neither. What belongs to a
// runner moves with her also off a leg the team's new category drops, and a
// value typed on a leg without a name that nobody takes is named. Team file,
// entry list and runner file, through the import windows.

#include "PersonRuleFixture.h"

#include "platform/db/Database.h"

#include <QSqlQuery>

using namespace rdesk;
using namespace rdesk::test::personrule;

namespace {


// A runner taken over from the runner archive at the desk keeps her name
// and leg while the entry system's file gives her its own id: she is the
// same person, the file's id replaces the archive's, and nothing typed for
// her goes.
TEST_F(PersonMatch, TheSameNameOnTheSameLegIsOnePersonWhateverItsIds)
{
    for (const KindCase &k : AllKinds) {
        SCOPED_TRACE(k.name);
        freshEvent();
        entryIdFive();
        setRunner(2, {{QStringLiteral("DBIdNr"), QStringLiteral("A-17")}, {QStringLiteral("SIKartenNr"), 4711},
                      {QStringLiteral("MietSIKarte"), true}, {QStringLiteral("Jgg"), 85}, {QStringLiteral("Text1"), QStringLiteral("frei")}});
        const Run run = read(k.kind, file(k.kind, {{1, "Alt1", "Vor"}, {2, "Alt2", "Vor", "E-5"}, {3, "Alt3", "Vor"}}));
        EXPECT_EQ(runner(5, 2, "DBIdNr"), "E-5") << shown(run);
        EXPECT_EQ(runner(5, 2, "SIKartenNr"), "4711");
        EXPECT_EQ(runner(5, 2, "MietSIKarte"), "True");
        EXPECT_EQ(runner(5, 2, "Jgg"), "85");
        EXPECT_EQ(runner(5, 2, "Text1"), "frei");
        EXPECT_FALSE(hasRow(run.rows, QStringLiteral("Alt2"), gone())) << shown(run);
    }
}

// Two runners of one family name, and the file leaves out one given name:
// the runner it names wholly is found first, wherever he stood, and the
// other is the one named by the family name alone.
TEST_F(PersonMatch, AWholeNameGoesBeforeAFamilyNameAlone)
{
    for (const KindCase &k : AllKinds) {
        SCOPED_TRACE(k.name);
        freshEvent();
        entryIdFive();
        setRunner(1, {{QStringLiteral("Name"), QStringLiteral("Muster")}, {QStringLiteral("Vorname"), QStringLiteral("Anna")},
                      {QStringLiteral("SIKartenNr"), 111}});
        setRunner(2, {{QStringLiteral("Name"), QStringLiteral("Muster")}, {QStringLiteral("Vorname"), QStringLiteral("Hans")},
                      {QStringLiteral("SIKartenNr"), 222}});
        // Hans now runs leg 1, named by his family name alone; Anna leg 2
        const Run run = read(k.kind, file(k.kind, {{1, "Muster", ""}, {2, "Muster", "Anna"}, {3, "Alt3", "Vor"}}));
        EXPECT_EQ(runner(5, 1, "Vorname"), "Hans") << shown(run);
        EXPECT_EQ(runner(5, 1, "SIKartenNr"), "222");
        EXPECT_EQ(runner(5, 2, "Vorname"), "Anna");
        EXPECT_EQ(runner(5, 2, "SIKartenNr"), "111");
        EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
    }
}

// A file that names one of two namesakes for a third leg cannot say which
// of them it means: it says so, each namesake keeps his own values on his
// leg, the runner of the file takes none, and no card stands on two legs.
TEST_F(PersonMatch, NamesakesTheFileCannotTellApartKeepTheirValues)
{
    const QString unclear =
        QStringLiteral("Laeufer der Datei nicht eindeutig: die gleichnamigen Laeufer behalten ihre Angaben, er uebernimmt keine");
    for (const KindCase &k : {AllKinds[1], AllKinds[2]}) {
        SCOPED_TRACE(k.name);
        freshEvent();
        entryIdFive();
        for (int leg : {1, 2})
            setRunner(leg, {{QStringLiteral("Name"), QStringLiteral("Muster")}, {QStringLiteral("Vorname"), QStringLiteral("Anna")},
                            {QStringLiteral("SIKartenNr"), 110 + leg}});
        setRunner(3, {{QStringLiteral("SIKartenNr"), 333}});
        // an entry list leaves the legs it does not give as they are
        const Run run = read(k.kind, file(k.kind, {{3, "Muster", "Anna"}}));
        EXPECT_EQ(cardsOfTeamFive(), (QStringList{"111", "112", "-1"})) << shown(run);
        EXPECT_EQ(runner(5, 3, "Name"), "Muster");
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Muster Anna (%1 1: Muster Anna; %1 2: Muster Anna)").arg(Translate("Strecke")),
                           unclear))
            << shown(run);
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Alt3 Vor, %1 333").arg(Translate("Chip")), gone())) << shown(run);
    }
}

// One entry id on two entries of a list: the file cannot say which of them
// is the team that keeps the id, so neither is taken, in the team window and
// the runner window, each with a row; the team of the id keeps its runners.
// The first entry is another team's (it would have overwritten the team), or
// gives no runner (the runner window's lines would have known one entry).
TEST_F(PersonMatch, AnEntryIdOnTwoEntriesTakesNeither)
{
    const auto person = [](const char *family, int leg) {
        return QStringLiteral("<Person><PersonName><Family>%1</Family><Given>Vor</Given></PersonName></Person>"
                              "<TeamSequence>%2</TeamSequence>")
            .arg(QLatin1String(family))
            .arg(leg);
    };
    const QString ownEntry = entry("E5", "OLZ Zürich alt", person("Alt2", 1) + person("Alt1", 2));
    const struct
    {
        const char *what;
        QString first;
        QStringList refused; // runners named in refused lines
    } cases[] = {
        {"another team's entry first", entry("E5", "OLZ Zürich zwei", person("Neu1", 1) + person("Neu2", 2)), {"Neu1", "Alt2"}},
        {"an entry without runners first", entry("E5", "OLZ Zürich zwei", {}), {"Alt2"}},
    };
    for (const auto &c : cases) {
        const QString list = write("twice.xml", doc(olz(c.first + ownEntry)));
        for (const bool runners : {false, true}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(runners ? "runner window" : "team window");
            freshEvent();
            entryIdFive();
            setRunner(1, {{QStringLiteral("SIKartenNr"), 4711}});
            const int teams = rows("Teiln");
            const Run run = runners ? importRunners(list, ifXML) : importTeams(list);
            EXPECT_EQ(rows("Teiln"), teams) << shown(run);
            EXPECT_EQ(runner(5, 1, "Name"), "Alt1");
            EXPECT_EQ(runner(5, 1, "SIKartenNr"), "4711");
            EXPECT_EQ(runner(5, 2, "Name"), "Alt2");
            const QString refused = runners ? QStringLiteral("Id der Meldung doppelt in der Datei: Laeufer nicht importiert")
                                            : QStringLiteral("Id der Meldung doppelt in der Datei: Staffel nicht importiert");
            for (const QString &name : c.refused)
                EXPECT_TRUE(hasRow(run.rows, name, refused)) << name.toStdString() << '\n' << shown(run);
            if (!runners) {
                EXPECT_EQ(run.staffeln.value(2), "2") << shown(run);
            }
        }
    }
}

// A team moved to a category with fewer legs while the file moves the
// runner of a dropped leg to a kept one: her address and her card read-out
// move with her (no link points at nothing), and she is named neither as
// removed nor as standing twice.
TEST_F(PersonMatch, ARunnerMovedOffADroppedLegKeepsHerAddressAndReadOut)
{
    for (const KindCase &k : {AllKinds[0], AllKinds[1]}) {
        SCOPED_TRACE(k.name);
        freshEvent();
        entryIdFive();
        const int address = addAddress(QStringLiteral("Alt3 Vor"), QStringLiteral("Bern"));
        setRunner(3, {{QStringLiteral("AdressIdNr"), address}, {QStringLiteral("SIKartenNr"), 700003}});
        add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), runner(5, 3, "IdNr").toInt()}, {QStringLiteral("SIKartenNr"), 700003}});
        const Run run = read(k.kind, file(k.kind, {{1, "Alt3", "Vor"}, {2, "Alt2", "Vor"}}, 2));
        EXPECT_EQ(runner(5, 3, "Name"), "<none>") << shown(run);
        EXPECT_EQ(runner(5, 1, "Name"), "Alt3");
        EXPECT_EQ(runner(5, 1, "AdressIdNr"), QString::number(address));
        EXPECT_EQ(field("Adress", "IdNr", address, "Ort"), "Bern");
        EXPECT_EQ(runner(5, 1, "SIKartenNr"), "700003");
        EXPECT_EQ(field("SITeiln", "SIKartenNr", 700003, "IdNr"), runner(5, 1, "IdNr"));
        EXPECT_FALSE(has(run.rows, Translate(QStringLiteral("Laeufer entfernt: die Kategorie hat weniger Strecken")))) << shown(run);
        EXPECT_FALSE(has(run.rows, QStringLiteral("er steht zweimal"))) << shown(run);
    }
}

// A team moved to a category with fewer legs: the runner the leg sync
// removes is named with everything typed for him, not his card alone.
TEST_F(PersonMatch, ARunnerTheLegSyncRemovesIsNamedWithWhatWasTypedForHim)
{
    for (const KindCase &k : {AllKinds[0], AllKinds[1]}) {
        SCOPED_TRACE(k.name);
        freshEvent();
        entryIdFive();
        setRunner(3, {{QStringLiteral("SIKartenNr"), 700003}, {QStringLiteral("DBIdNr"), QStringLiteral("A-3")},
                      {QStringLiteral("Text1"), QStringLiteral("frei")}, {QStringLiteral("Jgg"), 77}});
        const Run run = read(k.kind, file(k.kind, {{1, "Alt1", "Vor"}, {2, "Alt2", "Vor"}}, 2));
        EXPECT_TRUE(hasRow(run.rows,
                           QStringLiteral("%1 3: Alt3 Vor, %2 700003, Id A-3, %3 77, Text1 frei")
                               .arg(Translate("Strecke"), Translate("Chip"), Translate("Jg")),
                           QStringLiteral("Laeufer entfernt: die Kategorie hat weniger Strecken")))
            << shown(run);
    }
}

// A runner named with everything typed for him makes a long text: the
// protocol holds all of it (the team window goes on in a row of its own).
TEST_F(PersonMatch, ALongTextOfTheProtocolIsKeptWhole)
{
    for (const KindCase &k : AllKinds) {
        SCOPED_TRACE(k.name);
        freshEvent();
        entryIdFive();
        const int address = addAddress(QStringLiteral("Alt1 Vor"), QStringLiteral("Sankt Gallen Nord"));
        setRunner(1, {{QStringLiteral("SIKartenNr"), 4711}, {QStringLiteral("MietSIKarte"), true},
                      {QStringLiteral("DBIdNr"), QStringLiteral("ABCDEFGHIJ")}, {QStringLiteral("Jgg"), 85},
                      {QStringLiteral("Maennlich"), false}, {QStringLiteral("Num1"), 12345}, {QStringLiteral("Num2"), 23456},
                      {QStringLiteral("Text1"), QStringLiteral("aaaaaaaaaaaaaaaaaaaa")},
                      {QStringLiteral("Text2"), QStringLiteral("bbbbbbbbbbbbbbbbbbbb")}, {QStringLiteral("AdressIdNr"), address}});
        const Run run = read(k.kind, file(k.kind, {{1, "Neu", "Vor"}, {2, "Alt2", "Vor"}, {3, "Alt3", "Vor"}}));
        // the first cells of the rows, one after the other
        QString protocol;
        for (const QString &row : run.rows)
            protocol += row.section(u'\t', 0, 0);
        EXPECT_TRUE(protocol.contains(QStringLiteral("Text2 bbbbbbbbbbbbbbbbbbbb, %1 Alt1 Vor Sankt Gallen Nord")
                                          .arg(Translate(QStringLiteral("Adresse")))))
            << shown(run);
    }
}

// Two runners with read-outs of their cards exchange their legs: the
// read-outs are exchanged with them, and every leg of the team is read.
TEST_F(PersonMatch, RunnersExchangingTheirLegsTakeTheirReadOutsAlong)
{
    for (const KindCase &k : AllKinds) {
        SCOPED_TRACE(k.name);
        freshEvent();
        entryIdFive();
        for (int leg : {1, 2}) {
            setRunner(leg, {{QStringLiteral("SIKartenNr"), 110 + leg}});
            add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), runner(5, leg, "IdNr").toInt()}, {QStringLiteral("SIKartenNr"), 110 + leg}});
        }
        const Run run = read(k.kind, file(k.kind, {{1, "Alt2", "Vor", "", "112"}, {2, "Alt1", "Vor", "", "111"}, {3, "Neu", "Vor"}}));
        EXPECT_EQ(cardsOfTeamFive(), (QStringList{"112", "111", "-1"})) << shown(run);
        EXPECT_EQ(field("SITeiln", "SIKartenNr", 111, "IdNr"), runner(5, 2, "IdNr"));
        EXPECT_EQ(field("SITeiln", "SIKartenNr", 112, "IdNr"), runner(5, 1, "IdNr"));
        EXPECT_EQ(runner(5, 3, "Name"), "Neu");
        EXPECT_FALSE(has(run.rows, Translate(QStringLiteral("Fehlerhafte Chipnr.")))) << shown(run);
    }
}

// A card and rented flag typed on a leg whose runner the desk did not know
// ("N.N."), and the file moves a team mate with his own card there: the
// values nobody takes are named, and the list's scan says no "Keine Fehler"
// above it.
TEST_F(PersonMatch, AValueTypedOnALegWithoutANameThatNobodyTakesIsNamed)
{
    for (const KindCase &k : AllKinds) {
        SCOPED_TRACE(k.name);
        freshEvent();
        entryIdFive();
        setRunner(1, {{QStringLiteral("SIKartenNr"), 111}});
        setRunner(2, {{QStringLiteral("Name"), Translate(QStringLiteral("N.N."))}, {QStringLiteral("Vorname"), QString()},
                      {QStringLiteral("SIKartenNr"), 555}, {QStringLiteral("MietSIKarte"), true}});
        const Run run = read(k.kind, file(k.kind, {{1, "Neu", "Vor"}, {2, "Alt1", "Vor"}, {3, "Alt3", "Vor"}}));
        EXPECT_EQ(cardsOfTeamFive(), (QStringList{"-1", "111", "-1"})) << shown(run);
        EXPECT_TRUE(hasRow(run.rows,
                           QStringLiteral("%1 2: %2, %3 555, %4").arg(Translate("Strecke"), Translate("N.N."), Translate("Chip"),
                                                                     Translate("gemietet")),
                           QStringLiteral("Angaben einer Strecke ohne Namen: kein Laeufer der Datei uebernimmt sie, geloescht")))
            << shown(run);
        EXPECT_FALSE(has(run.rows, QStringLiteral("+++ ") + Translate(QStringLiteral("Keine Fehler")))) << shown(run);
    }
}

// A file read a second time changes nothing and writes no row: not the
// runner whose card another runner keeps (given and taken back before), not
// the read-out of a card the file gives its holder.
TEST_F(PersonMatch, AReadAgainWritesNoRow)
{
    const auto versions = [this] {
        QStringList all;
        const auto d = db::Database::open(daten->EventFolder);
        for (const char *table : {"Teiln", "TeilnSt", "SITeiln", "Adress", "Club"}) {
            QSqlQuery q = d->run(QStringLiteral("SELECT \"_rid\", \"_ver\" FROM %1 ORDER BY \"_rid\"").arg(QLatin1String(table)));
            while (q.next())
                all << QLatin1String(table) + u':' + q.value(0).toString() + u':' + q.value(1).toString();
        }
        return all;
    };
    for (const KindCase &k : AllKinds) {
        SCOPED_TRACE(k.name);
        freshEvent();
        entryIdFive();
        // team 6 holds the card the file gives Alt2; Alt1's card has a read-out
        addTeam(2, 6, 1, 7, QStringLiteral("zwei"));
        addRunner(11, 2, 1, QStringLiteral("Sechs1"), QStringLiteral("Vor"), 4242);
        setRunner(1, {{QStringLiteral("SIKartenNr"), 111}});
        add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), runner(5, 1, "IdNr").toInt()}, {QStringLiteral("SIKartenNr"), 111}});
        const QString path = file(k.kind, {{1, "Alt1", "Vor", "", "111"}, {2, "Alt2", "Vor", "", "4242"}, {3, "Alt3", "Vor"}});
        Run run = read(k.kind, path);
        EXPECT_EQ(field("TeilnSt", "IdNr", 11, "SIKartenNr"), "4242") << shown(run);
        EXPECT_TRUE(has(run.rows, QStringLiteral("4242: 6, %1 1: Sechs1 Vor").arg(Translate("Strecke")))) << shown(run);
        const QStringList before = versions();
        run = read(k.kind, path);
        EXPECT_EQ(versions(), before) << shown(run);
        EXPECT_EQ(run.laeufers.value(k.kind == Kind::RunnerCsv ? 0 : 1), "0") << shown(run);
    }
}

// A new team's runner given a card another runner keeps: his row is written
// once, as his team mate's, not given the card and then taken it back.
TEST_F(PersonMatch, ANewTeamsRunnerWhoseCardAnotherKeepsIsWrittenOnce)
{
    const QString person = QStringLiteral("<Person><PersonName><Family>%1</Family><Given>Vor</Given></PersonName></Person>%2"
                                          "<TeamSequence>%3</TeamSequence>");
    const QString card = QStringLiteral("<CCard><CCardId>4711</CCardId><PunchingUnitType value=\"SI\"/></CCard>");
    const struct
    {
        const char *name;
        TInterfaceFormat kind;
        QByteArray file;
    } kinds[] = {
        {"teams.csv", ifCSV,
         teamFile({teamLine({{TcStnr, "31"}, {TcBez, "neu"}, {TcClubNr, "7"}, {TcKatNr, "2"}},
                            {{{LcName, "Neu1"}, {LcVorname, "Vor"}, {LcChip, "4711"}}, {{LcName, "Neu2"}, {LcVorname, "Vor"}}})})},
        {"list.xml", ifXML,
         doc(olz(entry("E31", "OLZ Zürich neu", person.arg("Neu1", card).arg(1) + person.arg("Neu2", QString()).arg(2), "D21")))},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        freshEvent();
        setRunner(1, {{QStringLiteral("SIKartenNr"), 4711}});
        const Run run = importTeams(write(k.name, k.file), k.kind);
        EXPECT_EQ(runner(5, 1, "SIKartenNr"), "4711") << shown(run);
        EXPECT_EQ(field("TeilnSt", "Name", "Neu1", "SIKartenNr"), "-1");
        const auto version = [this](const char *name) {
            return db::Database::open(daten->EventFolder)
                ->scalar(QStringLiteral("SELECT \"_ver\" FROM TeilnSt WHERE Name = ?"), {QLatin1String(name)})
                .toInt();
        };
        EXPECT_EQ(version("Neu1"), version("Neu2"));
    }
}


// An id the file gives to a person of another name is no identity: the
// names decide, each person keeps what was typed for her, the file's ids
// replace the stored ones, and a row names the id that two names carry. A
// newcomer with the archive id typed at the desk for a team mate, two ids
// swapped, and the other system's id of Anna equal to the stored id of Hans.
TEST_F(PersonRule, AnIdOfAnotherNameCarriesNoValues)
{
    const struct
    {
        const char *what;
        QList<FileLeg> file;
        QList<QStringList> expected; // legs 1 to 3
        QString named;               // the runner the contradiction row names
    } cases[] = {
        {"a newcomer with a team mate's id",
         {{1, "Alt1", "Anna"}, {2, "Alt2", "Hans"}, {3, "Neu", "Nora", "A-1"}},
         {person("Alt1", "Anna", 111, "A-1"), person("Alt2", "Hans", 222, "A-2"), newcomer("Neu", "Nora", "A-1")},
         QStringLiteral("Neu Nora, Id A-1")},
        {"two ids swapped",
         {{1, "Alt1", "Anna", "A-2"}, {2, "Alt2", "Hans", "A-1"}, {3, "Alt3", "Cora"}},
         {person("Alt1", "Anna", 111, "A-2"), person("Alt2", "Hans", 222, "A-1"), person("Alt3", "Cora", 333, "A-3")},
         QStringLiteral("Alt1 Anna, Id A-2")},
        {"the other system's id of one equal to the stored id of another",
         {{1, "Alt1", "Anna", "E-5"}, {2, "Alt2", "Hans", "A-1"}, {3, "Alt3", "Cora"}},
         {person("Alt1", "Anna", 111, "E-5"), person("Alt2", "Hans", 222, "A-1"), person("Alt3", "Cora", 333, "A-3")},
         QStringLiteral("Alt2 Hans, Id A-1")},
    };
    const QString given[] = {QStringLiteral("Anna"), QStringLiteral("Hans"), QStringLiteral("Cora")};
    for (const auto &c : cases) {
        eachPath(c.what, [&](Kind kind) {
            for (int leg = 1; leg <= 3; ++leg) {
                QVariantMap values = typedValues(111 * leg, QStringLiteral("A-%1").arg(leg));
                values.insert(QStringLiteral("Vorname"), given[leg - 1]);
                setRunner(leg, values);
            }
            const Run run = read(kind, file(kind, c.file));
            for (int leg = 1; leg <= 3; ++leg)
                EXPECT_EQ(stored(leg), c.expected.at(leg - 1)) << "leg " << leg << '\n' << shown(run);
            EXPECT_TRUE(hasRow(run.rows, c.named, contradiction())) << shown(run);
        });
    }
}

// Her name as another system writes it, on her own leg and with its own
// id: the family name alone, umlauts spelled out, other capitals and
// blanks. The same person, who keeps what was typed for her and takes the
// file's id.
TEST_F(PersonRule, HerNameAsAnotherSystemWritesItOnHerLegIsHer)
{
    const struct
    {
        const char *what;
        FileLeg leg;
        const char *storedName;
    } cases[] = {
        {"the family name alone", {2, "Alt2", "", "E-2"}, "Alt2"},
        {"umlauts spelled out", {2, "Mueller", "Juergen", "E-2"}, "Müller"},
        {"capitals and blanks", {2, " MÜLLER ", "jürgen", "E-2"}, "Müller"},
    };
    for (const auto &c : cases) {
        eachPath(c.what, [&](Kind kind) {
            const QString given = c.leg.vorname.isEmpty() ? QStringLiteral("Vor") : QStringLiteral("Jürgen");
            QVariantMap values = typedValues(222, QStringLiteral("A-2"));
            values.insert(QStringLiteral("Name"), QString::fromUtf8(c.storedName));
            values.insert(QStringLiteral("Vorname"), given);
            setRunner(2, values);
            const Run run = read(kind, file(kind, {{1, "Alt1", "Vor"}, c.leg, {3, "Alt3", "Vor"}}));
            const QStringList now = stored(2);
            EXPECT_EQ(now.mid(2), person({}, {}, 222, "E-2").mid(2)) << shown(run);
            EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
        });
    }
}

// Two runners of the file whom the family name alone fits to one stored
// person off her leg: neither takes her values, a row says so, and she
// keeps them on her leg, which the file leaves alone.
TEST_F(PersonRule, TwoRunnersFittingOnePersonTakeNothingOfHer)
{
    eachPath(
        "",
        [&](Kind kind) {
            setRunner(3, {{QStringLiteral("Name"), QStringLiteral("Meier")}, {QStringLiteral("Vorname"), QStringLiteral("Anna")}});
            setRunner(3, typedValues(333, QStringLiteral("A-3")));
            const Run run = read(kind, file(kind, {{1, "Meier", ""}, {2, "Meier", ""}}));
            EXPECT_EQ(stored(1), newcomer("Meier", "", "")) << shown(run);
            EXPECT_EQ(stored(2), newcomer("Meier", "", ""));
            EXPECT_EQ(stored(3), person("Meier", "Anna", 333, "A-3"));
            EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Meier (%1 3: Meier Anna)").arg(Translate("Strecke")),
                               QStringLiteral("Mehrere Laeufer der Datei passen auf denselben Laeufer: er behaelt seine Angaben, "
                                              "keiner uebernimmt sie")))
                << shown(run);
        },
        {EveryPath[1], EveryPath[2], EveryPath[3]});
}

// Persons the file may still mean (namesakes it cannot tell apart, or one
// person two runners of the file fit alike) whose legs it gives to someone
// else: the team's rows cannot hold both, so the team's runners stay as
// they are, all of them, and a row names the team and the persons. Nothing
// is counted as changed.
TEST_F(PersonRule, APersonTheFileMayStillMeanKeepsEveryValue)
{
    const struct
    {
        const char *what;
        QList<std::pair<int, QString>> names; // stored given names, by leg (family name "Keller"/"Meier")
        QList<FileLeg> file;
    } cases[] = {
        {"namesakes on legs 1 and 3", {{1, "Hans"}, {3, "Hans"}},
         {{1, "Neu", "Vor"}, {2, "Keller", "Hans"}, {3, "Neu", "Nora"}}},
        {"two runners fitting the runner of leg 3", {{3, "Anna"}},
         {{1, "Keller", ""}, {2, "Keller", ""}, {3, "Neu", "Nora"}}},
    };
    for (const auto &c : cases) {
        eachPath(c.what, [&](Kind kind) {
            for (int leg = 1; leg <= 3; ++leg)
                setRunner(leg, typedValues(111 * leg, QStringLiteral("A-%1").arg(leg)));
            for (const auto &[leg, given] : c.names)
                setRunner(leg, {{QStringLiteral("Name"), QStringLiteral("Keller")}, {QStringLiteral("Vorname"), given}});
            QList<QStringList> before;
            for (int leg = 1; leg <= 3; ++leg)
                before << stored(leg);
            const Run run = read(kind, file(kind, c.file));
            for (int leg = 1; leg <= 3; ++leg)
                EXPECT_EQ(stored(leg), before.at(leg - 1)) << "leg " << leg << '\n' << shown(run);
            EXPECT_TRUE(hasRow(run.rows, QStringLiteral("%1 3: Keller").arg(Translate("Strecke")), displaced())) << shown(run);
            EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
            if (runnerWindow(kind)) {
                EXPECT_EQ(run.laeufers, (QStringList{"0", "3", ""})) << shown(run);
            } else {
                EXPECT_EQ(run.staffeln, (QStringList{"0", "0", "1"})) << shown(run);
                EXPECT_EQ(run.laeufers.mid(0, 2), (QStringList{"0", "0"})) << shown(run);
            }
        });
    }
}

// The runner window cannot give a team a leg its category lacks, so a line
// of such a leg is refused; the person it may mean is still the team's
// runner, and no other line of the file takes her row from her: two lines
// that both fit her leave the team as it is (as the team window does), one
// line that names her leaves her on her leg with her values, named.
TEST_F(PersonRule, APersonTheFilePlacesOnALegTheTeamLacksKeepsHerRow)
{
    const struct
    {
        const char *what;
        QList<FileLeg> file;
        QString message;
    } cases[] = {
        {"two lines fitting her", {{3, "Neu", "Nora"}, {4, "Meier", ""}, {5, "Meier", ""}}, displaced()},
        {"one line naming her",
         {{3, "Neu", "Nora"}, {4, "Meier", "Anna"}},
         QStringLiteral("Bisheriger Laeufer in der Datei auf einer Strecke, die die Staffel nicht hat: er behaelt seine "
                        "Strecke und seine Angaben")},
    };
    for (const auto &c : cases) {
        eachPath(
            c.what,
            [&](Kind kind) {
                for (int leg = 1; leg <= 3; ++leg)
                    setRunner(leg, typedValues(111 * leg, QStringLiteral("A-%1").arg(leg)));
                setRunner(3, {{QStringLiteral("Name"), QStringLiteral("Meier")}, {QStringLiteral("Vorname"), QStringLiteral("Anna")}});
                const QStringList before = stored(3);
                const Run run = read(kind, file(kind, c.file));
                EXPECT_EQ(stored(3), before) << shown(run);
                EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
                EXPECT_TRUE(has(run.rows, Translate(c.message))) << shown(run);
                EXPECT_EQ(run.laeufers.value(0), QStringLiteral("0")) << shown(run);
            },
            {EveryPath[2], EveryPath[3]});
    }
}

// A read-out belongs to the person whose card it read: when she leaves her
// leg it goes with her to the leg the file gives her, and where the file
// gives her none in the team it is linked to no runner, named;
// it never stays on the row of the runner who took her leg. A newcomer takes
// her leg; the family name and her id move her; she rotates with a new card.
TEST_F(PersonRule, AReadOutGoesWithThePersonWhoseCardItRead)
{
    const struct
    {
        const char *what;
        QList<FileLeg> file;
        int to; // the leg her read-out goes to with her (0: a reserve place)
        bool mateReadOut = false; // the runner of leg 2 has a read-out of his own card
    } cases[] = {
        {"a newcomer takes her leg", {{1, "Neu", "Vor"}, {2, "Alt2", "Vor"}, {3, "Alt3", "Vor"}}, 0},
        {"her id moves her", {{1, "Neu", "Vor"}, {2, "Alt1", "", "A-1"}, {3, "Alt3", "Vor"}}, 2},
        {"she rotates with a new card",
         {{1, "Alt3", "Vor"}, {2, "Alt1", "Vor", "", "999"}, {3, "Alt2", "Vor"}},
         2},
        {"her card goes to a team mate who has a read-out of his own",
         {{1, "Neu", "Vor"}, {2, "Alt2", "Vor", "", "111"}, {3, "Alt3", "Vor"}},
         0,
         true},
    };
    for (const auto &c : cases) {
        eachPath(c.what, [&](Kind kind) {
            setRunner(1, typedValues(111, QStringLiteral("A-1")));
            add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), runner(5, 1, "IdNr").toInt()}, {QStringLiteral("SIKartenNr"), 111}});
            if (c.mateReadOut) {
                setRunner(2, {{QStringLiteral("SIKartenNr"), 222}});
                add(QStringLiteral("SITeiln"),
                    {{QStringLiteral("IdNr"), runner(5, 2, "IdNr").toInt()}, {QStringLiteral("SIKartenNr"), 222}});
            }
            const Run run = read(kind, file(kind, c.file));
            const QString at = field("SITeiln", "SIKartenNr", 111, "IdNr");
            if (c.to > 0) {
                EXPECT_EQ(at, runner(5, c.to, "IdNr")) << shown(run);
                EXPECT_EQ(runner(5, c.to, "Name"), "Alt1");
            } else {
                EXPECT_LT(at.toInt(), 0) << shown(run);
                EXPECT_TRUE(hasRow(run.rows, QStringLiteral("%1 1: Alt1 Vor").arg(Translate("Strecke")), unlinked())) << shown(run);
            }
            EXPECT_NE(at, runner(5, 1, "IdNr")) << shown(run);
        });
    }
}

// A card the file gives two runners tells neither that the read-out of the
// card is his: it stays with the runner whose card it read, and a second
// read moves it nowhere (before, it went to one of them and the next read
// to the other).
TEST_F(PersonRule, AReadOutStaysWhereTheFileGivesItsCardToTwoRunners)
{
    const auto readOutVersion = [this] {
        return db::Database::open(daten->EventFolder)
            ->scalar(QStringLiteral("SELECT \"_ver\" FROM SITeiln WHERE SIKartenNr = 111"), {}, QStringLiteral("SITeiln"))
            .toString();
    };
    eachPath("card 111 to two runners", [&](Kind kind) {
        setRunner(1, {{QStringLiteral("SIKartenNr"), 111}});
        add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), runner(5, 1, "IdNr").toInt()}, {QStringLiteral("SIKartenNr"), 111}});
        const QString path =
            file(kind, {{1, "Alt1", "Vor", "", "999"}, {2, "Alt2", "Vor", "", "111"}, {3, "Alt3", "Vor", "", "111"}});
        Run run = read(kind, path);
        EXPECT_EQ(field("SITeiln", "SIKartenNr", 111, "IdNr"), runner(5, 1, "IdNr")) << shown(run);
        const QString version = readOutVersion();
        run = read(kind, path);
        EXPECT_EQ(field("SITeiln", "SIKartenNr", 111, "IdNr"), runner(5, 1, "IdNr")) << shown(run);
        EXPECT_EQ(readOutVersion(), version) << shown(run);
    });
}

// A runner who moves to another team takes the read-out of her card along,
// with her card or without one in the file (she keeps her card); the runner
// who takes her leg does not.
TEST_F(PersonRule, AReadOutGoesWithItsRunnerToAnotherTeam)
{
    for (const bool withCard : {true, false}) {
        eachPath(withCard ? "with her card" : "without a card", [&](Kind kind) {
            addTeam(2, 6, 2, 7, QStringLiteral("zwei"));
            setRow("Teiln", QStringLiteral("StartNr"), 6, {{QStringLiteral("Text3"), QStringLiteral("E6")}});
            addRunner(11, 2, 1, QStringLiteral("Sechs1"), QStringLiteral("Vor"));
            addRunner(12, 2, 2, QStringLiteral("Sechs2"), QStringLiteral("Vor"));
            setRunner(1, {{QStringLiteral("SIKartenNr"), 111}});
            add(QStringLiteral("SITeiln"),
                {{QStringLiteral("IdNr"), runner(5, 1, "IdNr").toInt()}, {QStringLiteral("SIKartenNr"), 111}});
            const QString card = withCard ? QStringLiteral("111") : QString();
            QString path;
            if (kind == Kind::TeamCsv) {
                path = write("teams.csv",
                             teamFile({teamLine({{TcStnr, "5"}, {TcBez, "alt"}, {TcClubNr, "7"}, {TcKatNr, "1"}},
                                                {{{LcName, "Neu"}, {LcVorname, "Vor"}}, {{LcName, "Alt2"}, {LcVorname, "Vor"}},
                                                 {{LcName, "Alt3"}, {LcVorname, "Vor"}}}),
                                       teamLine({{TcStnr, "6"}, {TcBez, "zwei"}, {TcClubNr, "7"}, {TcKatNr, "2"}},
                                                {{{LcName, "Alt1"}, {LcVorname, "Vor"}, {LcChip, card}},
                                                 {{LcName, "Sechs2"}, {LcVorname, "Vor"}}})}));
            } else if (kind == Kind::RunnerCsv) {
                path = write("runners.csv", (daten->WriteTeilnStHeader(TInterfaceOptions{})
                                             + QStringLiteral("\r\n5;1;Neu;Vor;;;;;;;;;;;;;;\r\n6;1;Alt1;Vor;;;%1;;;;;;;;;;;\r\n")
                                                   .arg(card))
                                                .toUtf8());
            } else {
                const QString p = QStringLiteral("<Person><PersonName><Family>%1</Family><Given>Vor</Given></PersonName></Person>"
                                                 "%2<TeamSequence>%3</TeamSequence>");
                const QString cCard =
                    withCard ? QStringLiteral("<CCard><CCardId>111</CCardId><PunchingUnitType value=\"SI\"/></CCard>") : QString();
                path = write("list.xml", doc(olz(entry("E5", "OLZ Zürich alt",
                                                       p.arg("Neu", QString()).arg(1) + p.arg("Alt2", QString()).arg(2)
                                                           + p.arg("Alt3", QString()).arg(3))
                                                 + entry("E6", "OLZ Zürich zwei",
                                                         p.arg("Alt1", cCard).arg(1) + p.arg("Sechs2", QString()).arg(2), "D21"))));
            }
            const Run run = read(kind, path);
            EXPECT_EQ(runner(6, 1, "Name"), "Alt1") << shown(run);
            EXPECT_EQ(runner(6, 1, "SIKartenNr"), "111") << shown(run);
            EXPECT_EQ(field("SITeiln", "SIKartenNr", 111, "IdNr"), runner(6, 1, "IdNr")) << shown(run);
            EXPECT_FALSE(has(run.rows, Translate(unlinked()))) << shown(run);
        });
    }
}

// An entry list that moves a team to another category, where the team is
// not found by an entry id (a team made from a team file, a list without
// entry ids, an entry id changed): the list's start number of the team, or
// its club and designation with a runner of the team, find the stored team.
// No second team with the same runners.
TEST_F(PersonRule, AListMovingATeamToAnotherCategoryFindsTheStoredTeam)
{
    const QString person = QStringLiteral("<Person><PersonName><Family>%1</Family><Given>Vor</Given></PersonName></Person>"
                                          "<TeamSequence>%2</TeamSequence>");
    const struct
    {
        const char *what;
        QString storedId, entryId, bib;
        QStringList runners;
    } cases[] = {
        {"a team from a team file, by its start number", {}, "E5", "5", {"Neu1", "Neu2"}},
        {"a list without entry ids, by its runners", {}, {}, {}, {"Alt2", "Neu2"}},
        {"an entry id changed, by its runners", "E5", "E5-2", {}, {"Alt1", "Alt2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshEvent();
        if (!c.storedId.isEmpty())
            setRow("Teiln", QStringLiteral("StartNr"), 5, {{QStringLiteral("Text3"), c.storedId}});
        QString persons;
        for (int leg = 1; leg <= c.runners.size(); ++leg)
            persons += person.arg(c.runners.at(leg - 1)).arg(leg);
        const QString list =
            QStringLiteral("<Entry>%1%2<TeamName>OLZ Zürich alt</TeamName>%3<EntryClass><ClassShortName>D21</ClassShortName>"
                           "</EntryClass></Entry>")
                .arg(c.entryId.isEmpty() ? QString() : QStringLiteral("<EntryId>%1</EntryId>").arg(c.entryId),
                     c.bib.isEmpty() ? QString() : QStringLiteral("<BibNumber>%1</BibNumber>").arg(c.bib), persons);
        const Run run = importTeams(write("moved.xml", doc(olz(list))));
        EXPECT_EQ(rows("Teiln"), 1) << shown(run);
        EXPECT_EQ(field("Teiln", "StartNr", 5, "KatNr"), "2") << shown(run);
        for (int leg = 1; leg <= 2; ++leg)
            EXPECT_EQ(runner(5, leg, "Name"), c.runners.at(leg - 1)) << shown(run);
        EXPECT_EQ(run.staffeln, (QStringList{"0", "1", "0"})) << shown(run);
    }
}

// The count rows say how many runner rows the read changed: a row the leg
// sync makes for a leg the file leaves empty (the team moves to a category
// with more legs) is one, and so is a runner row that the runner file links
// to a new address while leaving the rest as it was. Read again, nothing.
TEST_F(PersonRule, EachCountIsTheRowsTheReadChanged)
{
    const QString person = QStringLiteral("<Person><PersonName><Family>%1</Family><Given>Vor</Given></PersonName></Person>"
                                          "<TeamSequence>%2</TeamSequence>");
    const struct
    {
        const char *what;
        Kind kind;
    } cases[] = {{"team file", Kind::TeamCsv}, {"entry list", Kind::EntryList}, {"runner file with an address", Kind::RunnerCsv}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshEvent();
        entryIdFive();
        addKat(3, QStringLiteral("H4"), 4, 60);
        QString path;
        if (c.kind == Kind::TeamCsv) {
            QList<Columns> groups;
            for (int leg = 1; leg <= 3; ++leg)
                groups << Columns{{LcName, QStringLiteral("Alt%1").arg(leg)}, {LcVorname, "Vor"}};
            path = write("teams.csv",
                         teamFile({teamLine({{TcStnr, "5"}, {TcBez, "alt"}, {TcClubNr, "7"}, {TcKatNr, "3"}}, groups)}));
        } else if (c.kind == Kind::EntryList) {
            path = write("list.xml", doc(olz(entry("E5", "OLZ Zürich alt",
                                                   person.arg("Alt1").arg(1) + person.arg("Alt2").arg(2) + person.arg("Alt3").arg(3),
                                                   "H4"))));
        } else {
            path = write("runners.csv", (daten->WriteTeilnStHeader(TInterfaceOptions{})
                                         + QStringLiteral("\r\n5;2;Alt2;Vor;;;;;;Alt2 Vor;Weg 1;;3000;Bern;;;\r\n"))
                                            .toUtf8());
        }
        Run run = read(c.kind, path);
        if (runnerWindow(c.kind)) {
            EXPECT_NE(runner(5, 2, "AdressIdNr"), "-1") << shown(run);
            EXPECT_EQ(run.laeufers, (QStringList{"1", "0", ""})) << shown(run);
            EXPECT_EQ(run.sameRunners.value(0), "0") << shown(run);
        } else {
            EXPECT_EQ(runner(5, 4, "Name"), Translate(QStringLiteral("N.N."))) << shown(run);
            EXPECT_EQ(run.laeufers, (QStringList{"0", "1", "0"})) << shown(run);
        }
        run = read(c.kind, path);
        EXPECT_EQ(run.laeufers.value(runnerWindow(c.kind) ? 0 : 1), "0") << shown(run);
    }
}

// A list that exchanged the entry ids of two teams: each entry finds its
// own team by club, designation and runners, in both windows; no team takes
// the other's runners and none is made anew.
TEST_F(PersonRule, EntryIdsTheListExchangedFindTheirOwnTeams)
{
    const QString person = QStringLiteral("<Person><PersonName><Family>%1</Family><Given>Vor</Given></PersonName></Person>"
                                          "<TeamSequence>%2</TeamSequence>");
    for (const bool runners : {false, true}) {
        SCOPED_TRACE(runners ? "runner window" : "team window");
        freshEvent();
        entryIdFive();
        addTeam(2, 6, 2, 7, QStringLiteral("zwei"));
        setRow("Teiln", QStringLiteral("StartNr"), 6, {{QStringLiteral("Text3"), QStringLiteral("E6")}});
        addRunner(11, 2, 1, QStringLiteral("Sechs1"), QStringLiteral("Vor"), 611);
        addRunner(12, 2, 2, QStringLiteral("Sechs2"), QStringLiteral("Vor"), 612);
        setRunner(1, {{QStringLiteral("SIKartenNr"), 511}});
        const QString list = write(
            "exchanged.xml",
            doc(olz(entry("E6", "OLZ Zürich alt", person.arg("Alt1").arg(1) + person.arg("Alt2").arg(2) + person.arg("Alt3").arg(3))
                    + entry("E5", "OLZ Zürich zwei", person.arg("Sechs1").arg(1) + person.arg("Sechs2").arg(2), "D21"))));
        const Run run = runners ? importRunners(list, ifXML) : importTeams(list);
        EXPECT_EQ(rows("Teiln"), 2) << shown(run);
        EXPECT_EQ(runner(5, 1, "Name"), "Alt1") << shown(run);
        EXPECT_EQ(runner(5, 1, "SIKartenNr"), "511");
        EXPECT_EQ(runner(6, 1, "Name"), "Sechs1");
        EXPECT_EQ(runner(6, 1, "SIKartenNr"), "611");
        EXPECT_EQ(runner(6, 2, "SIKartenNr"), "612");
        EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
    }
}

} // namespace
