// What an import does not take is said: an entry id given to two teams, a
// card number that cannot be read, leg groups a team line gives beyond its
// category or after an empty group, clubs "Loeschen und neu erzeugen"
// deletes; "Keine Fehler" only where no row follows; a person without sex
// keeps his; a team file in UTF-16 is read.

#include "ImportWindowFixture.h"

#include <QStringEncoder>

using namespace rdesk;

namespace {

class DroppedValues : public test::ImportWindowFixture
{
protected:
    static QString person(const QString &family, int leg, const QString &more = {}, const QString &sex = {})
    {
        return QStringLiteral("<Person%1><PersonName><Family>%2</Family><Given>Vor</Given></PersonName></Person>%3"
                              "<TeamSequence>%4</TeamSequence>")
            .arg(sex.isEmpty() ? QString() : QStringLiteral(" sex=\"%1\"").arg(sex), family, more)
            .arg(leg);
    }
    static QString card(const QString &id)
    {
        return QStringLiteral("<CCard><CCardId>%1</CCardId><PunchingUnitType value=\"SI\"/></CCard>").arg(id);
    }
    static Columns team(int startNr, int katNr, const char *bez = "alt")
    {
        return {{TcStnr, QString::number(startNr)}, {TcBez, QLatin1String(bez)}, {TcClubNr, "7"}, {TcKatNr, QString::number(katNr)}};
    }
    static Columns leg(const QString &name, const QString &chip = {})
    {
        return {{LcName, name}, {LcVorname, name.isEmpty() ? QString() : QStringLiteral("Vor")}, {LcChip, chip}};
    }
    int teams() { return rows("Teiln"); }
};

// One entry id on two teams of a list: both teams are refused with a row
// (the file cannot say which of them keeps the id); the corrected list read
// next makes each team once.
TEST_F(DroppedValues, AnEntryIdOnTwoTeamsRefusesBoth)
{
    const int before = teams();
    Run run = importTeams(write("twice.xml", doc(olz(entry("E1", "OLZ Zürich Eins", person("Anna", 1), "D21")
                                                     + entry("E1", "OLZ Zürich Zwei", person("Berta", 1), "D21")))));
    EXPECT_EQ(run.staffeln, (QStringList{"0", "0", "2"})) << shown(run);
    for (const char *name : {"Anna", "Berta"})
        EXPECT_TRUE(hasRow(run.rows, QLatin1String(name), QStringLiteral("Id der Meldung doppelt in der Datei: Staffel nicht importiert")))
            << shown(run);
    EXPECT_EQ(teams(), before);
    run = importTeams(write("fixed.xml", doc(olz(entry("E1", "OLZ Zürich Eins", person("Anna", 1), "D21")
                                                 + entry("E2", "OLZ Zürich Zwei", person("Berta", 1), "D21")))));
    EXPECT_EQ(teams(), before + 2) << shown(run);
    EXPECT_EQ(field("Teiln", "Text3", "E1", "StBez"), "Eins");
    EXPECT_EQ(field("Teiln", "Text3", "E2", "StBez"), "Zwei");
}

// A person without the sex attribute gives no value: the runner typed as a
// woman stays one; a new runner gets the default.
TEST_F(DroppedValues, APersonWithoutSexKeepsTheStoredOne)
{
    setRow("Teiln", QStringLiteral("StartNr"), 5, {{QStringLiteral("Text3"), QStringLiteral("E5")}});
    setRow("TeilnSt", QStringLiteral("IdNr"), runner(5, 1, "IdNr").toInt(), {{QStringLiteral("Maennlich"), false}});
    const Run run = importTeams(write("nosex.xml", doc(olz(entry("E5", "OLZ Zürich alt", person("Alt1", 1) + person("Alt2", 2)
                                                                                            + person("Alt3", 3))
                                                           + entry("E9", "OLZ Zürich neu", person("Neu", 1), "D21")))));
    EXPECT_EQ(runner(5, 1, "Maennlich"), "False") << shown(run);
    EXPECT_EQ(field("Teiln", "Text3", "E9", "IdNr"), field("TeilnSt", "Name", "Neu", "StIdNr"));
    EXPECT_EQ(field("TeilnSt", "Name", "Neu", "Maennlich"), "True");
}

// A card number that cannot be read is named with the runner, in the team
// file and the runner file as in the entry list; the typed card stays.
TEST_F(DroppedValues, ACardNumberThatCannotBeReadIsNamed)
{
    const QString unreadable = QStringLiteral("Chipnummer ist keine Zahl: nicht importiert");
    for (const char *text : {"12A45", "99999999999", "-5", "8 04 002"}) {
        const QString chip = QLatin1String(text);
        const struct
        {
            const char *name;
            TInterfaceFormat kind;
            QByteArray file;
            bool runners;
        } kinds[] = {
            {"teams.csv", ifCSV, teamFile({teamLine(team(5, 1), {leg("Alt1", chip)})}), false},
            {"list.xml", ifXML, doc(olz(entry("E5", "OLZ Zürich alt", person("Alt1", 1, card(chip))))), false},
            {"runners.csv", ifCSV,
             (daten->WriteTeilnStHeader(TInterfaceOptions{}) + QStringLiteral("\r\n5;1;Alt1;Vor;;;%1;;;;;;;;;;;\r\n").arg(chip))
                 .toUtf8(),
             true},
        };
        for (const auto &k : kinds) {
            SCOPED_TRACE(text);
            SCOPED_TRACE(k.name);
            freshEvent();
            setRow("Teiln", QStringLiteral("StartNr"), 5, {{QStringLiteral("Text3"), QStringLiteral("E5")}});
            setRow("TeilnSt", QStringLiteral("IdNr"), runner(5, 1, "IdNr").toInt(), {{QStringLiteral("SIKartenNr"), 4242}});
            const QString path = write(k.name, k.file);
            const Run run = k.runners ? importRunners(path, k.kind) : importTeams(path, k.kind);
            EXPECT_TRUE(hasRow(run.rows, chip, unreadable)) << shown(run);
            EXPECT_EQ(runner(5, 1, "SIKartenNr"), "4242");
        }
    }
}

// Leg groups of a team line the import does not take are named: a group
// beyond the category's legs that gives a card but no name, a runner after
// an empty group, values of a group without name, year and card.
TEST_F(DroppedValues, LegGroupsTheImportDoesNotTakeAreNamed)
{
    const QString strecke = Translate(QStringLiteral("Strecke"));
    Columns sexOnly{{LcSex, Translate(QStringLiteral("W_Female"))}};
    const struct
    {
        const char *what;
        QString line;
        QString text, message;
    } cases[] = {
        {"a card beyond the legs", teamLine(team(31, 2), {leg("Eins"), leg("Zwei"), leg({}, "123")}),
         QStringLiteral("%1 3: %2 123").arg(strecke, Translate("Chip")),
         QStringLiteral("Strecke gibt es in der Kategorie nicht: Laeufer nicht importiert")},
        {"a runner after an empty group", teamLine(team(32, 1), {leg("Eins"), leg({}), leg("Drei", "77")}),
         QStringLiteral("%1 3: Drei Vor, %2 77").arg(strecke, Translate("Chip")),
         QStringLiteral("Laeufer nach einer leeren Strecke nicht importiert")},
        {"a sex without runner", teamLine(team(33, 1), {leg("Eins"), sexOnly}),
         QStringLiteral("%1 2: %2").arg(strecke, Translate(QStringLiteral("W_Female"))),
         QStringLiteral("Angaben ohne Namen, Jahrgang und Chip nicht importiert")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Run run = importTeams(write("legs.csv", teamFile({c.line})), ifCSV);
        EXPECT_TRUE(hasRow(run.rows, c.text, c.message)) << shown(run);
    }
}

// "Loeschen und neu erzeugen" of the clubs deletes a club nothing needs and
// names it with each value typed for it; a club that holds an address stays,
// with its address, and a row says why; a club of the file stays.
TEST_F(DroppedValues, AClubTheClubChoiceDeletesIsNamedWithItsValuesAndOneWithAnAddressStays)
{
    for (const char *action : {"rb_TeilnAddUpdate", "rb_TeilnNeu"}) {
        SCOPED_TRACE(action);
        freshEvent();
        const int address = addAddress(QStringLiteral("Kontakt"), QStringLiteral("Bern"));
        add(QStringLiteral("Club"), {{QStringLiteral("ClubNr"), 8}, {QStringLiteral("Ort"), QStringLiteral("Bern")},
                                     {QStringLiteral("Abk"), QStringLiteral("OLB")}, {QStringLiteral("AdressIdNr"), address}});
        add(QStringLiteral("Club"), {{QStringLiteral("ClubNr"), 9}, {QStringLiteral("Ort"), QStringLiteral("Thun")},
                                     {QStringLiteral("Abk"), QStringLiteral("OLT")}, {QStringLiteral("Text2"), QStringLiteral("Kasse")}});
        const Run run = importTeams(write("clubs.csv", teamFile({teamLine(
                                                           {{TcStnr, "5"}, {TcBez, "alt"}, {TcClubNr, "7"}, {TcAbk, "OLZ"},
                                                            {TcOrt, QStringLiteral("Zürich")}, {TcKatNr, "1"}},
                                                           {leg("Alt1"), leg("Alt2"), leg("Alt3")})})),
                                    ifCSV, action, "rb_WKImportClubNeu");
        EXPECT_EQ(field("Club", "ClubNr", 8, "AdressIdNr"), QString::number(address)) << shown(run);
        EXPECT_EQ(field("Adress", "IdNr", address, "Name"), QStringLiteral("Kontakt"));
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("8 OLB Bern"), QStringLiteral("Verein hat eine Adresse: nicht geloescht")))
            << shown(run);
        EXPECT_EQ(field("Club", "ClubNr", 9, "Ort"), "<none>");
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("9 OLT Thun"), QStringLiteral("Verein geloescht: keine Staffel nennt ihn")))
            << shown(run);
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("9 %1: Kasse").arg(Translate(QStringLiteral("Club_Text2"))),
                           QStringLiteral("Angabe nicht uebernommen: Verein geloescht")))
            << shown(run);
        EXPECT_NE(field("Club", "ClubNr", 7, "Ort"), "<none>");
        EXPECT_FALSE(hasRow(run.rows, QStringLiteral("7 OLZ"), QStringLiteral("Verein geloescht: keine Staffel nennt ihn")))
            << shown(run);
    }
}

// "+++ Keine Fehler" after the scan of an entry list stands only where no
// row follows: not above the row of a card given to two runners. Team and
// runner import alike.
TEST_F(DroppedValues, NoErrorsOnlyWhereNoRowFollows)
{
    const auto team = [](const char *id, const char *name, const QString &first, const QString &chip) {
        return entry(QLatin1String(id), QStringLiteral("OLZ Zürich ") + QLatin1String(name),
                     QStringLiteral("<BibNumber>4%1</BibNumber>").arg(QLatin1String(id).mid(1)) + person(first, 1, card(chip), "F")
                         + person(first + QStringLiteral("Zwei"), 2, {}, "F"),
                     "D21");
    };
    const QString clean = doc(olz(team("E1", "Eins", "Anna", "4711") + team("E2", "Zwei", "Berta", "4712")));
    const QString twice = doc(olz(team("E1", "Eins", "Anna", "4711") + team("E2", "Zwei", "Berta", "4711")));
    const struct
    {
        const char *what;
        QString file;
        bool noErrors;
    } cases[] = {{"clean", clean, true}, {"a card twice", twice, false}};
    for (const bool runners : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(runners ? "runner import" : "team import");
            SCOPED_TRACE(c.what);
            freshEvent();
            if (runners)
                importTeams(write("teams.xml", clean.toUtf8()));
            const QString path = write("list.xml", c.file.toUtf8());
            const Run run = runners ? importRunners(path, ifXML) : importTeams(path);
            EXPECT_EQ(has(run.rows, QStringLiteral("+++ ") + Translate(QStringLiteral("Keine Fehler"))), c.noErrors)
                << shown(run);
        }
    }
}

// A team file in UTF-16, as a spreadsheet's "Unicode text" writes it (with
// its byte-order mark), and without the mark: read with its umlauts, the
// character set named.
TEST_F(DroppedValues, AUtf16TeamFileIsRead)
{
    const QString text = QString::fromUtf8(
        teamFile({teamLine({{TcStnr, "31"}, {TcBez, QStringLiteral("Bär")}, {TcAbk, "OLG"}, {TcOrt, QStringLiteral("Säntis")},
                            {TcKatNr, "2"}},
                           {leg(QStringLiteral("Jürg")), leg(QStringLiteral("Zoë"))})}));
    const struct
    {
        const char *what;
        QStringConverter::Encoding encoding;
        bool bom;
        const char *name;
    } cases[] = {{"LE with BOM", QStringConverter::Utf16LE, true, "UTF-16 LE"},
                 {"BE with BOM", QStringConverter::Utf16BE, true, "UTF-16 BE"},
                 {"LE without BOM", QStringConverter::Utf16LE, false, "UTF-16 LE"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        freshEvent();
        QStringEncoder encoder(c.encoding, c.bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QByteArray bytes = encoder.encode(text);
        const Run run = importTeams(write("unicode.txt", bytes), ifCSV);
        EXPECT_EQ(runner(31, 1, "Name"), QStringLiteral("Jürg")) << shown(run);
        EXPECT_EQ(runner(31, 2, "Name"), QStringLiteral("Zoë"));
        EXPECT_EQ(field("Teiln", "StartNr", 31, "StBez"), QStringLiteral("Bär"));
        EXPECT_TRUE(has(run.rows, Translate(QStringLiteral("Zeichensatz der Datei")) + QStringLiteral(": ")
                                      + QLatin1String(c.name)))
            << shown(run);
    }
}

} // namespace
