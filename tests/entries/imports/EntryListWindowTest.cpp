// Entry lists and team files of other programs through the import windows:
// clubs keep their names, entries find their own teams and get no start
// number from their ids, each person goes on its leg, a club's address is
// one person's, an unchanged list changes no address, and CSV files in UTF-8
// are read as UTF-8.

#include "ImportFixture.h"

#include "data/AppCfgAllg.h"
#include "entries/imports/RlyMldImport.h"
#include "entries/imports/RlyMldImportLaeufer.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QLineEdit>
#include <QRadioButton>

using namespace rdesk;

namespace {

class EntryListWindow : public test::ImportFixture
{
protected:
    EntryListWindow()
    {
        fillEvent();
        EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, 2140, 1));
        EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, 2150, 1));
        UrAppCfg->CSVDelim = 1;
        UrAppCfg->CSVStringDelim = 0;
    }

    // The file written as it stands.
    QString write(const char *name, const QByteArray &bytes)
    {
        const QString file = folder.file(QLatin1String(name));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    static QByteArray doc(const QString &body)
    {
        return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList>")
                + body + QStringLiteral("</EntryList>"))
            .toUtf8();
    }
    static QString club(int id, const QString &name, const QString &shortName, const QString &more = {})
    {
        return QStringLiteral("<Club><ClubId>%1</ClubId><Name>%2</Name><ShortName>%3</ShortName>"
                              "<CountryId value=\"FIN\"/>%4</Club>")
            .arg(id)
            .arg(name, shortName, more);
    }
    // A person with its leg (0: no TeamSequence).
    static QString person(const QString &family, int leg = 0)
    {
        return QStringLiteral("<Person sex=\"M\"><PersonName><Family>%1</Family><Given>V</Given></PersonName>"
                              "<PersonId>0</PersonId></Person>%2")
            .arg(family, leg > 0 ? QStringLiteral("<TeamSequence>%1</TeamSequence>").arg(leg) : QString());
    }
    static QString entry(const QString &entryId, const QString &teamName, const QString &persons,
                         const QString &kat = QStringLiteral("H21"))
    {
        return QStringLiteral("<Entry>%1<TeamName>%2</TeamName>%3<EntryClass><ClassShortName>%4</ClassShortName>"
                              "</EntryClass><EntryDate><Date>2026-05-01</Date></EntryDate></Entry>")
            .arg(entryId.isEmpty() ? QString() : QStringLiteral("<EntryId>%1</EntryId>").arg(entryId), teamName,
                 persons, kat);
    }
    static QString olz(const QString &entries)
    {
        return QStringLiteral("<ClubEntry>") + club(7, QStringLiteral("OLZ Zürich"), QStringLiteral("OLZ"))
               + entries + QStringLiteral("</ClubEntry>");
    }

    struct Run
    {
        QStringList rows;     // the protocol as shown
        QStringList messages; // cell 2 of its message rows
        QStringList staffeln; // the count row "Staffeln"
    };
    // One run of the team import window over `file` with the team action
    // `action` (the object name of its button).
    Run importTeams(const QString &file, TInterfaceFormat kind = ifXML, const char *action = "rb_TeilnAddUpdate")
    {
        TRlyMldImportForm w(nullptr, nullptr);
        EXPECT_TRUE(w.EnsureCreated());
        w.SetKind(kind);
        w.findChild<QRadioButton *>(QLatin1String(action))->setChecked(true);
        w.findChild<QRadioButton *>(QStringLiteral("rb_WKImportClubUse"))->setChecked(true);
        w.ImportFileEdit()->setText(file);
        EXPECT_TRUE(runGuarded([&] { w.miReportClick(); }));
        EXPECT_TRUE(w.IsReportMode());
        return {rowsOf(w), w.Messages(), w.CountRow(QStringLiteral("Staffeln"))};
    }
    Run importRunners(const QString &file, TInterfaceFormat kind)
    {
        TRlyMldImportLaeuferForm w(nullptr, nullptr);
        EXPECT_TRUE(w.EnsureCreated());
        w.SetKind(kind);
        w.ImportFileEdit()->setText(file);
        EXPECT_TRUE(runGuarded([&] { w.miReportClick(); }));
        EXPECT_TRUE(w.IsReportMode());
        return {rowsOf(w), w.Messages(), {}};
    }
    // The rows of the protocol (blank rows left out).
    static QStringList rowsOf(TChildFormAllg &w)
    {
        QStringList rows;
        for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i) {
            const QString row = w.ChildDBReport->Rows.Text(i);
            if (!row.trimmed().isEmpty())
                rows << row;
        }
        return rows;
    }
    static bool has(const QStringList &rows, const QString &text)
    {
        return std::any_of(rows.begin(), rows.end(), [&](const QString &r) { return r.contains(text); });
    }
    // The row that holds both texts.
    static bool hasRow(const QStringList &rows, const QString &text, const QString &message)
    {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const QString &r) { return r.contains(text) && r.contains(Translate(message)); });
    }
    static std::string shown(const Run &r) { return r.rows.join(u'\n').toStdString(); }
    QString address(int clubNr, const char *name)
    {
        return field("Adress", "IdNr", field("Club", "ClubNr", clubNr, "AdressIdNr").toInt(), name);
    }

    test::ScriptedMessageService service;
};

// Entry systems give a club's whole name and a short name that often does
// not fit the abbreviation field: the club keeps its whole name as place and
// no abbreviation. Two clubs whose places are cut to the same text are told
// apart by an abbreviation, never refused; reading the list again finds
// every club unchanged.
TEST_F(EntryListWindow, ClubNamesOfEntrySystemsAreKeptWhole)
{
    const QString oberes = QStringLiteral("Orientierungslaufverein Oberes");
    struct Club
    {
        int id;
        QString name, shortName;
        QString abk, ort;
    };
    const Club clubs[] = {
        {501, QStringLiteral("Pohjois-Hämeen Rasti ry"), QStringLiteral("Pohjois-Hämeen Rasti"), {},
         QStringLiteral("Pohjois-Hämeen Rasti ry")},
        // its short name cuts to the same ten characters
        {502, QStringLiteral("Pohjois-Hämeen Suunnistajat ry"), QStringLiteral("Pohjois-Hämeen Suunnistajat"), {},
         QStringLiteral("Pohjois-Hämeen Suunnistajat ry")},
        {503, oberes + QStringLiteral(" Emmental"), oberes + QStringLiteral(" Emmental"), {}, oberes},
        // its name cuts to the same place as the one before
        {504, oberes + QStringLiteral(" Entlebuch"), oberes + QStringLiteral(" Entlebuch"), QStringLiteral("2"), oberes},
        // a short name that fits: abbreviation and place
        {505, QStringLiteral("OK Pan, Århus"), QStringLiteral("OK Pan"), QStringLiteral("OK Pan"), QStringLiteral("Århus")},
    };
    QString body;
    for (const Club &c : clubs)
        body += QStringLiteral("<ClubEntry>") + club(c.id, c.name, c.shortName)
                + entry({}, c.shortName + QStringLiteral(" 1"), person(QStringLiteral("L%1").arg(c.id)))
                + QStringLiteral("</ClubEntry>");
    const QString file = write("clubs.xml", doc(body));
    for (const int pass : {1, 2}) {
        SCOPED_TRACE(pass);
        const Run run = importTeams(file);
        EXPECT_FALSE(run.messages.contains(Translate(QStringLiteral("Verein (Ort/Abk) doppelt")))) << shown(run);
        EXPECT_FALSE(run.messages.contains(Translate(QStringLiteral("Verein geaendert")))) << shown(run);
        EXPECT_EQ(run.staffeln, pass == 1 ? (QStringList{"5", "0", "0"}) : (QStringList{"0", "5", "0"})) << shown(run);
        for (const Club &c : clubs) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(field("Club", "ClubNr", c.id, "Abk"), c.abk);
            EXPECT_EQ(field("Club", "ClubNr", c.id, "Ort"), c.ort);
            EXPECT_EQ(field("Teiln", "ClubNr", c.id, "StBez"), "1");
        }
        if (pass == 1) {
            // the cut names are listed in full, the abbreviation given is said
            EXPECT_TRUE(hasRow(run.rows, oberes + QStringLiteral(" Entlebuch"),
                               QStringLiteral("Text zu lang fuer das Feld: gekuerzt gespeichert")))
                << shown(run);
            EXPECT_TRUE(hasRow(run.rows, QStringLiteral("504 2 ") + oberes,
                               QStringLiteral("Name gekuerzt gleich wie bei einem anderen Verein: Abkuerzung vergeben")))
                << shown(run);
        }
    }
}

// The entry id is the entry's own: it is kept with the team (free field
// Text3) and never taken for a start number. An entry whose id equals the
// start number of another team is a new team, also with "Nur neue
// hinzufuegen"; after a draw has renumbered the teams, reading the list
// again changes each entry's own team, and the paid flag stays where it was.
TEST_F(EntryListWindow, EntriesFindTheirOwnTeamsNeverAnotherTeamsStartNumber)
{
    // team 5 of club 7 ("alt") is in the event; the entry with id 5 is another team
    const QString file = write("olz.xml", doc(olz(entry(QStringLiteral("5"), QStringLiteral("OLZ Zürich Neu"),
                                                        person(QStringLiteral("Anna")) + person(QStringLiteral("Beat")))
                                                  + entry(QStringLiteral("6"), QStringLiteral("OLZ Zürich Zwei"),
                                                          person(QStringLiteral("Cora")) + person(QStringLiteral("Dino"))))));
    Run run = importTeams(file, ifXML, "rb_TeilnAdd");
    EXPECT_EQ(run.staffeln, (QStringList{"2", "0", "0"})) << shown(run);
    EXPECT_EQ(field("Teiln", "StartNr", 5, "StBez"), "alt");
    EXPECT_EQ(runner(5, 1, "Name"), "Alt1");
    EXPECT_EQ(field("Teiln", "Text3", "5", "StBez"), "Neu");
    EXPECT_EQ(field("Teiln", "Text3", "6", "StBez"), "Zwei");
    // the next free start numbers, not the ids
    EXPECT_EQ(field("Teiln", "Text3", "5", "StartNr"), "6");
    EXPECT_EQ(field("Teiln", "Text3", "6", "StartNr"), "7");

    // the draw gives the two teams each other's numbers; "Neu" has paid
    {
        db::Table &teiln = table(QStringLiteral("Teiln"));
        for (const auto &[id, startNr, paid] : {std::tuple{"5", 99, true}, std::tuple{"6", 6, false}, std::tuple{"5", 7, true}}) {
            ASSERT_TRUE(teiln.Locate(QStringLiteral("Text3"), QString::fromLatin1(id)));
            teiln.Edit();
            teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(startNr);
            teiln.FieldByName(QStringLiteral("Bezahlt")).SetAsBoolean(paid);
            teiln.Post();
        }
        teiln.Close();
    }
    run = importTeams(file);
    EXPECT_EQ(run.staffeln, (QStringList{"0", "2", "0"})) << shown(run);
    EXPECT_EQ(field("Teiln", "StartNr", 5, "StBez"), "alt");
    EXPECT_EQ(runner(5, 1, "Name"), "Alt1");
    EXPECT_EQ(field("Teiln", "StartNr", 7, "StBez"), "Neu");
    EXPECT_EQ(runner(7, 1, "Name"), "Anna");
    EXPECT_EQ(field("Teiln", "StartNr", 7, "Bezahlt"), "True");
    EXPECT_EQ(field("Teiln", "StartNr", 6, "StBez"), "Zwei");
    EXPECT_EQ(runner(6, 2, "Name"), "Dino");
    EXPECT_EQ(field("Teiln", "StartNr", 6, "Bezahlt"), "False");
    EXPECT_EQ(rows("Teiln"), 3);
}

// Each person goes on the leg its TeamSequence gives, whatever its place in
// the file; a leg the file leaves out stays empty, a leg the category does
// not have is not imported, and the protocol says both.
TEST_F(EntryListWindow, EachPersonGoesOnTheLegItsTeamSequenceGives)
{
    const QString file =
        write("legs.xml", doc(olz(entry(QStringLiteral("21"), QStringLiteral("OLZ Zürich Folge"),
                                        person(QStringLiteral("Drei"), 3) + person(QStringLiteral("Zwei"), 2))
                                  + entry(QStringLiteral("22"), QStringLiteral("OLZ Zürich Damen"),
                                          person(QStringLiteral("Eins"), 1) + person(QStringLiteral("Zwo"), 2)
                                              + person(QStringLiteral("Dritte"), 3),
                                          QStringLiteral("D21")))));
    const Run run = importTeams(file);
    EXPECT_EQ(run.staffeln, (QStringList{"2", "0", "0"})) << shown(run);
    const int folge = field("Teiln", "Text3", "21", "StartNr").toInt();
    EXPECT_EQ(runner(folge, 1, "Name"), Translate(QStringLiteral("N.N.")));
    EXPECT_EQ(runner(folge, 2, "Name"), "Zwei");
    EXPECT_EQ(runner(folge, 3, "Name"), "Drei");
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("OLZ Zürich Folge, ") + Translate(QStringLiteral("Strecke")) + QStringLiteral(" 1"),
                       QStringLiteral("Kein Laeufer fuer diese Strecke in der Datei")))
        << shown(run);
    const int damen = field("Teiln", "Text3", "22", "StartNr").toInt();
    EXPECT_EQ(runner(damen, 1, "Name"), "Eins");
    EXPECT_EQ(runner(damen, 2, "Name"), "Zwo");
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Dritte V"),
                       QStringLiteral("Strecke gibt es in der Kategorie nicht: Laeufer nicht importiert")))
        << shown(run);
}

// A club with several contact persons: one person becomes the club's
// address, with that person's own address and telephone (the club's own
// where the person has none); the file's entry contact goes first, else the
// club's contact for entries, else its first one. Every other person is
// listed, and a name cut to its field is said.
TEST_F(EntryListWindow, TheClubsAddressIsOnePersonsTheOtherContactsAreListed)
{
    const QString example = test::requireRefFile(QStringLiteral("iof/EntryList_example3.xml"));
    ASSERT_TRUE(QFile::exists(example)) << "the IOF reference examples are missing: " << example.toStdString();
    Run run = importTeams(example);
    EXPECT_EQ(address(3390, "Name"), "Ejsing Sten");
    EXPECT_EQ(address(3390, "Strasse"), "Elsdyrvej 5");
    EXPECT_EQ(address(3390, "PLZ"), "8270");
    EXPECT_EQ(address(3390, "Ort"), QStringLiteral("Højbjerg"));
    EXPECT_EQ(address(3390, "Tel"), "+45 26172819");
    EXPECT_EQ(address(3390, "EMail"), "sten.ejsing@mail.dk");
    const QString listed = QStringLiteral("Weitere Kontaktperson des Vereins: nicht als Adresse uebernommen");
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Fenger-Grøn Morten, +45 2671880, mfg@mi.au.dk"), listed)) << shown(run);
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Arildsen Finn"), listed)) << shown(run);
    EXPECT_FALSE(hasRow(run.rows, QStringLiteral("Ejsing Sten"), listed)) << shown(run);

    // no contact of the club entry: the club's contact for entries, whose
    // name is longer than the field, with the club's own address
    const QString contacts =
        QStringLiteral("<Address street=\"Clubweg 1\" city=\"Bern\" zipCode=\"3000\"/><Tele phoneNumber=\"031 000\"/>"
                       "<Contact><Person><PersonName><Family>Meier</Family><Given>Max</Given></PersonName>"
                       "<PersonId>1</PersonId><Tele mailAddress=\"max@example.org\"/></Person>"
                       "<ContactType value=\"official\"/></Contact>"
                       "<Contact><Person><PersonName><Family>Schneider-Lüdenscheidt</Family><Given>Annemarie</Given>"
                       "</PersonName><PersonId>2</PersonId></Person><ContactType value=\"entry\"/></Contact>");
    run = importTeams(write("contacts.xml", doc(QStringLiteral("<ClubEntry>")
                                                + club(8, QStringLiteral("OL Bern"), QStringLiteral("OLB"), contacts)
                                                + QStringLiteral("</ClubEntry>"))));
    EXPECT_EQ(address(8, "Name"), QStringLiteral("Schneider-Lüdenscheidt A"));
    EXPECT_EQ(address(8, "Strasse"), "Clubweg 1");
    EXPECT_EQ(address(8, "Tel"), "031 000");
    EXPECT_EQ(address(8, "EMail"), "");
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Schneider-Lüdenscheidt Annemarie"),
                       QStringLiteral("Text zu lang fuer das Feld: gekuerzt gespeichert")))
        << shown(run);
    EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Meier Max, max@example.org"), listed)) << shown(run);
}

// Reading an unchanged list again leaves every club address as it is and
// says nothing about it.
TEST_F(EntryListWindow, AnUnchangedListChangesNoAddress)
{
    const QString example = test::requireRefFile(QStringLiteral("iof/EntryList_example3.xml"));
    ASSERT_TRUE(QFile::exists(example)) << "the IOF reference examples are missing: " << example.toStdString();
    Run run = importTeams(example);
    EXPECT_TRUE(run.messages.contains(Translate(QStringLiteral("Adresse neu eingefuegt")))) << shown(run);
    run = importTeams(example);
    EXPECT_FALSE(run.messages.contains(Translate(QStringLiteral("Adresse geaendert")))) << shown(run);
    EXPECT_FALSE(run.messages.contains(Translate(QStringLiteral("Adresse neu eingefuegt")))) << shown(run);
    EXPECT_FALSE(run.messages.contains(Translate(QStringLiteral("Verein geaendert")))) << shown(run);
}

// A team or runner file in UTF-8 without a byte-order mark is read as
// UTF-8; the first row of the protocol says which character set was read.
TEST_F(EntryListWindow, FilesInUtf8WithoutAMarkAreReadAsUtf8)
{
    const QString team = QStringLiteral("Stnr;Bez;Block;AK;Start;Zeit;Wertung;Club-Nr.;Abk;Ort;Nat;Katnr;Kurz;Lang;"
                                        "Strecken;Num1;Num2;Num3;Text1;Text2;Text3;Startgeld;Bezahlt;Nachname;Vorname\r\n"
                                        "5;\"OLZ 1\";;;;;;7;\"OLZ\";\"Zürich\";\"SUI\";1;;;3;;;;;;;;;\"Bärtschi\";\"Zoë\"\r\n");
    const QString runners = QStringLiteral("Stnr;Lnr;Nachname;Vorname\r\n5;2;\"Müller\";\"Jürg\"\r\n");
    const struct
    {
        const char *name;
        QByteArray teams, runners;
        const char *encoding;
    } cases[] = {
        {"utf8", team.toUtf8(), runners.toUtf8(), "UTF-8"},
        {"bom", "\xEF\xBB\xBF" + team.toUtf8(), "\xEF\xBB\xBF" + runners.toUtf8(), "UTF-8 (BOM)"},
        {"win1252", team.toLatin1(), runners.toLatin1(), "Windows-1252"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString row = Translate(QStringLiteral("Zeichensatz der Datei")) + QStringLiteral(": ")
                            + QLatin1String(c.encoding);
        Run run = importTeams(write("teams.csv", c.teams), ifCSV);
        ASSERT_FALSE(run.rows.isEmpty());
        EXPECT_TRUE(run.rows.first().startsWith(row)) << shown(run);
        EXPECT_EQ(runner(5, 1, "Name"), QStringLiteral("Bärtschi"));
        EXPECT_EQ(runner(5, 1, "Vorname"), QStringLiteral("Zoë"));
        run = importRunners(write("runners.csv", c.runners), ifCSV);
        ASSERT_FALSE(run.rows.isEmpty());
        EXPECT_TRUE(run.rows.first().startsWith(row)) << shown(run);
        EXPECT_EQ(runner(5, 2, "Name"), QStringLiteral("Müller"));
        EXPECT_EQ(runner(5, 2, "Vorname"), QStringLiteral("Jürg"));
    }
    EXPECT_EQ(service.pendingAnswers(), 0);
}

} // namespace
