// The runner import's line rules: golden runner files in CSV and SSD, one
// transaction per line, and runner lines made from an IOF XML entry list.

#include "ImportFixture.h"

#include "data/StartNumbers.h"
#include "platform/db/Database.h"

using namespace rdesk;

namespace {

// Each test starts on the filled event with two more teams that share start number 9, so a line
// for that number has no single team to go to.
class RunnerImport : public test::ImportFixture
{
protected:
    RunnerImport()
    {
        fillEvent();
        twoTeamsNumberNine();
    }
    // Two teams with start number 9, as in an event from before the unique
    // index of the start numbers.
    void twoTeamsNumberNine()
    {
        // The index must go first: while it stands, the second team with number 9 cannot be
        // stored.
        db::Database::open(daten->EventFolder)->run(QStringLiteral("DROP INDEX %1").arg(db::quoteIdent(StartNrUniqueIndex)));
        addTeam(2, 9, 2, 7);
        addTeam(3, 9, 2, 7);
        // The runner gets the fixed id 20, since start number 9 would not tell which of the two
        // teams is meant when his row is read back.
        addRunner(20, 2, 1, QStringLiteral("Neun"));
    }
    // Runs the lines from index `first` on: 1 passes over the header line of a golden file, 0
    // takes the lines of an entry list, which have none. Messages are added to those already
    // collected, so a test with several runs clears them in between.
    TMldLaeuferCounts importRunners(const QStringList &lines, int first, const TMldLineFormat &format)
    {
        TMldLaeuferImport run(*daten, format);
        run.OnMessage = [this](const QString &text, const QString &m) { messages << text + u'|' + m; };
        EXPECT_TRUE(run.OpenTables());
        run.Run(lines, first, nullptr);
        return run.Counts();
    }
};

TEST_F(RunnerImport, GoldenRunnerFilesFillInTheLegs)
{
    for (const bool ssd : {false, true}) {
        SCOPED_TRACE(ssd ? "SSD" : "CSV");
        // The SSD round needs the event as it was before the CSV round; otherwise its rows would
        // already hold the values of the file and the counts would differ.
        freshEvent();
        twoTeamsNumberNine();
        messages.clear();
        TMldLineFormat format;
        format.ssd = ssd;
        const TMldLaeuferCounts c = importRunners(goldenLines(ssd ? "runners.ssd" : "runners.csv"), 1, format);
        EXPECT_EQ(c.Lines, 7);
        // The changed runners include the unchanged one: 3 taken and 4 refused make the 7 lines,
        // and only legs 1 and 3 of team 5 get new values.
        EXPECT_EQ(c.RunnersChanged, 3);
        EXPECT_EQ(c.RunnersUnchanged, 1); // the line with start and leg only
        EXPECT_EQ(c.RunnerErrors, 4);
        EXPECT_EQ(c.AddressesChanged, 1);
        QStringList failures;
        // Keeps the reason after the first bar, in the order of the refused lines.
        for (const QString &m : messages)
            failures << m.section(u'|', 1);
        EXPECT_EQ(failures, (QStringList{"Startnummer nicht eindeutig", "Laeufer nicht gefunden",
                                         "Laeufer nicht gefunden", "Startnummer unbekannt"}));
        EXPECT_EQ(runner(5, 1, "Name"), "Muster");
        EXPECT_EQ(runner(5, 1, "Jgg"), "85");
        EXPECT_EQ(runner(5, 1, "SIKartenNr"), "700002");
        EXPECT_EQ(runner(5, 1, "MietSIKarte"), "True");
        EXPECT_EQ(runner(5, 1, "DBIdNr"), "DB9");
        const int adr = runner(5, 1, "AdressIdNr").toInt();
        EXPECT_EQ(field("Adress", "IdNr", adr, "EMail"), "max@example.org");
        EXPECT_EQ(field("Adress", "IdNr", adr, "Ort"), QStringLiteral("Zürich"));
        EXPECT_EQ(runner(5, 2, "Name"), "Alt2"); // a line with start and leg only
        EXPECT_EQ(runner(5, 3, "Name"), "Frau");
        EXPECT_EQ(runner(5, 3, "Maennlich"), "False"); // "w" in any case
        EXPECT_EQ(runner(5, 3, "Jgg"), "-1"); // unchanged
        EXPECT_EQ(field("TeilnSt", "IdNr", 20, "Name"), "Neun"); // the doubled number wrote nothing
    }
}

TEST_F(RunnerImport, EntryListPersonsGoToTheLegsInOrder)
{
    // Neither person names a leg, so their order in the entry decides: Eins goes to leg 1, Zwei to
    // leg 2.
    const QByteArray document = "<?xml version=\"1.0\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList>"
                                "<ClubEntry><Club><ClubId>7</ClubId></Club><Entry><BibNumber>5</BibNumber>"
                                "<Person><PersonName><Family>Eins</Family></PersonName></Person>"
                                "<Person sex=\"F\"><PersonName><Family>Zwei</Family></PersonName></Person>"
                                "</Entry></ClubEntry></EntryList>";
    QStringList lines;
    ASSERT_TRUE(scan(document, lines, true));
    const TMldLaeuferCounts c = importRunners(lines, 0, TMldLineFormat::Xml());
    EXPECT_EQ(c.Lines, 2);
    EXPECT_EQ(c.RunnersChanged, 2) << messages.join(u'\n').toStdString();
    EXPECT_EQ(runner(5, 1, "Name"), "Eins");
    EXPECT_EQ(runner(5, 2, "Name"), "Zwei");
    EXPECT_EQ(runner(5, 2, "Maennlich"), "False");
    // The entry has no third person, so leg 3 keeps its runner.
    EXPECT_EQ(runner(5, 3, "Name"), "Alt3");
}

} // namespace
