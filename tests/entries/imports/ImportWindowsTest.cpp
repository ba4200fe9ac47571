// The two import windows: options, checks before anything changes, a broken
// entry list that leaves the event as it was, and the protocol.

#include "ImportFixture.h"

#include "data/AppCfgAllg.h"
#include "entries/imports/RlyMldImport.h"
#include "entries/imports/RlyMldImportLaeufer.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"
#include "support/ScriptedMessageService.h"

#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace rdesk;

namespace {

// Drives the team and the runner import window against a small filled event, the way a user would:
// set the options and the file, click, read the protocol. A test creates the window, calls its
// click handler through run, and then compares the protocol rows, the counts and the stored rows.
// Answers to message boxes are queued in service before the click that raises them, and
// pendingAnswers() being 0 at the end proves that each was asked for. The delimiters live in the
// shared UrAppCfg, so InitView follows a change to them.
class ImportWindows : public test::ImportFixture
{
protected:
    ImportWindows()
    {
        // The event the tests measure against: one team with start number 5, three runner rows
        // ("Alt1" on leg 1), one card read-out and a club 7 whose Text1 is "frei".
        fillEvent();
        // the factory layouts of the protocols
        EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, 2140, 1));
        // The fatal ASSERT_ macros cannot be used in a constructor, so a layout that fails to
        // install is only recorded and the test body still runs.
        EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, 2150, 1));
    }
    // True does not mean that something was imported: the click on a missing file returns true as
    // well. Whether the import got as far as its protocol is told by IsReportMode().
    static bool run(const std::function<void()> &handler) { return runGuarded(handler); }
    static void screenshot(QWidget &w, const char *name)
    {
        w.show();
        // A failed ASSERT_ leaves this helper only; the calling test goes on without its picture.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + QLatin1String(name)));
    }
    // Copies the texts, so a list taken before a refresh or another import can still be compared
    // afterwards.
    static QStringList reportRows(TChildFormAllg &w)
    {
        QStringList rows;
        for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i)
            rows << w.ChildDBReport->Rows.Text(i);
        return rows;
    }
    // A new fixture object is built for each test, so no queued answer carries over from one test
    // to the next.
    test::ScriptedMessageService service;
};

TEST_F(ImportWindows, TeamImportRunsTheGoldenFileOnceAndShowsItsProtocol)
{
    TRlyMldImportForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    // The test leaves the radio buttons alone, so the whole import below depends on this
    // preselected choice.
    EXPECT_TRUE(w.findChild<QRadioButton *>(QStringLiteral("rb_TeilnAddUpdate"))->isChecked());
    screenshot(w, "mld_import.png");
    // Nothing creates this file in the folder, so the click has to stop at the file check, before
    // the protocol is opened.
    w.ImportFileEdit()->setText(folder.file(QStringLiteral("missing.csv")));
    service.answer(mrOk, QStringLiteral("Datei nicht gefunden"));
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    EXPECT_FALSE(w.IsReportMode());

    UrAppCfg->CSVDelim = 1;
    UrAppCfg->CSVStringDelim = 0;
    // The window was created before the delimiters were changed; InitView comes after them so that
    // the import does not start from the earlier view.
    w.InitView();
    w.ImportFileEdit()->setText(golden("teams.csv"));
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    ASSERT_TRUE(w.IsReportMode());
    screenshot(w, "mld_import_protokoll.png");
    // One team is new and one is already known; the first two cells of the "Staffeln" row have to
    // show the same 1 and 1.
    EXPECT_EQ(w.Counts().TeamsInserted, 1);
    EXPECT_EQ(w.Counts().TeamsChangedOrFound, 1);
    EXPECT_EQ(w.CountRow(QStringLiteral("Staffeln")), (QStringList{"1", "1", "3"}));
    EXPECT_EQ(w.CountRow(QStringLiteral("Club-Nr. geaendert")), (QStringList{"0", "", ""}));
    EXPECT_TRUE(w.Messages().contains(Translate(QStringLiteral("Kategorie unbekannt"))));
    EXPECT_EQ(NavAppCfg->EvImportTeilnAction, 3);
    EXPECT_EQ(w.ChildDBReport->CSV, golden("teams.csv"));
    const QStringList shown = reportRows(w);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const QString &r) { return r.contains(QLatin1String("Kategorie unbekannt")); }))
        << shown.join(u'/').toStdString();
    // a refresh of the protocol does not import again
    w.RefreshReport();
    // An import started by the refresh could leave its mark in two places, so both are checked:
    // the protocol keeps its length, and the event keeps two teams, the one it began with plus the
    // one inserted.
    EXPECT_EQ(reportRows(w).size(), shown.size());
    EXPECT_EQ(rows("Teiln"), 2);
    w.miReportEndeClick();
    EXPECT_FALSE(w.IsReportMode());
    EXPECT_EQ(service.pendingAnswers(), 0);
}

// "Loeschen und neu erzeugen" with a broken entry list: the scan fails before
// anything is deleted.
TEST_F(ImportWindows, ABrokenEntryListLeavesTeamsRunnersAndCardsInPlace)
{
    // All four rounds of this test write to this one path, so the window keeps its file name,
    // format and options from round to round.
    const QString file = folder.file(QStringLiteral("broken.xml"));
    {
        // The block ends the life of the QFile, which flushes and closes it before the window
        // reads the path. WriteOnly truncates, so nothing of an earlier round remains in the later
        // ones.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The text breaks off inside the closing tag of the entry, after a complete club and team
        // name. An import that deleted or stored while reading would already have touched the
        // event when the error turns up.
        out.write("<?xml version=\"1.0\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList><ClubEntry>"
                  "<Club><ClubId>3</ClubId><Name>X</Name></Club><Entry><TeamName>T</TeamName></Entr");
    }
    TRlyMldImportForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    // Both options that delete are chosen, for teams and for clubs, so that rows surviving below
    // prove the scan came first.
    w.findChild<QRadioButton *>(QStringLiteral("rb_TeilnNeu"))->setChecked(true);
    w.findChild<QRadioButton *>(QStringLiteral("rb_WKImportClubNeu"))->setChecked(true);
    w.SetKind(ifXML);
    w.ImportFileEdit()->setText(file);
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    // Unlike a missing file, a broken one does open the protocol, which is where the user learns
    // why the import stopped.
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(rows("Teiln"), 1);
    EXPECT_EQ(rows("TeilnSt"), 3);
    EXPECT_EQ(rows("SITeiln"), 1);
    // Text1 is not in the file, so a club deleted and created anew would have lost it.
    EXPECT_EQ(field("Club", "ClubNr", 7, "Text1"), "frei");
    const QStringList first = reportRows(w);
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const QString &r) {
        return r.contains(Translate(QStringLiteral("XML-Import wurde abgebrochen")));
    })) << first.join(u'/').toStdString();

    // without a document type the message says so
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<?xml version=\"1.0\"?>\n<EntryList><ClubEntry/></EntryList>");
    }
    // The protocol of the previous round is closed first, so that the next click starts an import
    // from the options view again.
    w.miReportEndeClick();
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    const QStringList second = reportRows(w);
    EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](const QString &r) {
        return r.contains(Translate(QStringLiteral("Die XML-Datei hat keine DOCTYPE-Angabe")));
    })) << second.join(u'/').toStdString();
    EXPECT_EQ(rows("Teiln"), 1);

    // a second document type, then an empty tag: the reader's refusal stays
    // inside the scan (or the document is refused as not well-formed), the
    // protocol says the import stopped
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // A document type may stand only before the root element. The check below accepts a
        // refusal at either stage, since it looks for the stop message and not for the place that
        // raised it.
        out.write("<?xml version=\"1.0\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList><ClubEntry>"
                  "<!DOCTYPE Other SYSTEM \"IOFdata.dtd\"><Address street=\"x\"/></ClubEntry></EntryList>");
    }
    w.miReportEndeClick();
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    const QStringList third = reportRows(w);
    EXPECT_TRUE(std::any_of(third.begin(), third.end(), [](const QString &r) {
        return r.contains(Translate(QStringLiteral("XML-Import wurde abgebrochen")));
    })) << third.join(u'/').toStdString();
    EXPECT_EQ(rows("Teiln"), 1);

    // a well-formed entry list of which nothing can be stored, with "delete
    // and recreate": the old teams stay, the protocol says so
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The only element under the root is an address, with no club entry around it, so the scan
        // succeeds but yields no team. The deleting options are still set from the first round.
        out.write("<?xml version=\"1.0\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList><Address/></EntryList>");
    }
    w.miReportEndeClick();
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    const QStringList fourth = reportRows(w);
    EXPECT_TRUE(std::any_of(fourth.begin(), fourth.end(), [](const QString &r) {
        return r.contains(
            Translate(QStringLiteral("Es wurde keine Staffel importiert. Die bisherigen Daten bleiben unveraendert.")));
    })) << fourth.join(u'/').toStdString();
    EXPECT_EQ(rows("Teiln"), 1);
    // With one team and three runners still stored, the deletion must depend on there being
    // something to import, not merely on a readable file.
    EXPECT_EQ(rows("TeilnSt"), 3);
}

TEST_F(ImportWindows, RunnerImportAsksWhenTheFormatLineDoesNotFit)
{
    TRlyMldImportLaeuferForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    screenshot(w, "mld_import_laeufer.png");
    UrAppCfg->CSVDelim = 1;
    w.InitView();
    w.SetKind(ifCSV);
    const QString file = folder.file(QStringLiteral("runners.csv"));
    QStringList lines = goldenLines("runners.csv");
    // Only the heading is replaced, in a copy; the data lines stay as in the golden file, so they
    // can still be imported once the question is answered with yes.
    lines[0] = QStringLiteral("Name;Leg;Whatever");
    ASSERT_TRUE(writeTextLines(file, lines));
    w.ImportFileEdit()->setText(file);
    service.answer(mrNo, QStringLiteral("Weiter mit dem Import?"));
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    EXPECT_FALSE(w.IsReportMode());
    // Answering no must leave the stored runner untouched; the same cell reads "Muster" after the
    // yes below.
    EXPECT_EQ(runner(5, 1, "Name"), "Alt1");

    service.answer(mrYes, QStringLiteral("Weiter mit dem Import?"));
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    ASSERT_TRUE(w.IsReportMode());
    screenshot(w, "mld_import_laeufer_protokoll.png");
    // This count includes the runner found without a difference: 3 is the 2 of the "Laeufers" row
    // plus the 1 of "Laeufers unveraendert".
    EXPECT_EQ(w.Counts().RunnersChanged, 3);
    // the line with start and leg only changes its runner in nothing
    EXPECT_EQ(w.CountRow(QStringLiteral("Laeufers")), (QStringList{"2", "4", ""}));
    EXPECT_EQ(w.CountRow(QStringLiteral("Laeufers unveraendert")), (QStringList{"1", "", ""}));
    EXPECT_EQ(runner(5, 1, "Name"), "Muster");
    EXPECT_EQ(service.pendingAnswers(), 0);
}

// An entry list with a club entry whose club is named by number only, not
// described in the file and unknown to the event: the protocol lists the
// club and its team; what the reader skipped (a card id that is no number)
// is listed instead of "Keine Fehler"; the entry with a club of its own
// comes in.
TEST_F(ImportWindows, TheProtocolListsWhatTheEntryListReaderSkipped)
{
    const QString file = folder.file(QStringLiteral("skips.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The first club entry has a bare ClubId and no Club element; the second describes club 7,
        // which the event has, and carries the card id "12x". The text is converted to UTF-8 to
        // agree with its declaration.
        out.write(QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList>"
                      "<ClubEntry><ClubId>77</ClubId><Entry><TeamName>Verloren</TeamName><Person><PersonName>"
                      "<Family>Weg</Family><Given>Wanda</Given></PersonName><PersonId>1</PersonId></Person></Entry></ClubEntry>"
                      "<ClubEntry><Club><ClubId>7</ClubId><Name>OLZ Zürich</Name><ShortName>OLZ</ShortName>"
                      "<CountryId value=\"SUI\"/></Club><Entry><EntryId>8</EntryId><TeamName>OLZ Zürich 2</TeamName>"
                      "<Person><PersonName><Family>Da</Family><Given>Dora</Given></PersonName><PersonId>2</PersonId></Person>"
                      "<CCard><CCardId>12x</CCardId></CCard>"
                      "<EntryClass><ClassShortName>H21</ClassShortName></EntryClass></Entry></ClubEntry></EntryList>")
                      .toUtf8());
    }
    TRlyMldImportForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    w.SetKind(ifXML);
    w.ImportFileEdit()->clear();
    // Typing sends key events, so the edit reports user input, which setText does not do. Keys are
    // inserted into the existing text, hence the clear() before.
    QTest::keyClicks(w.ImportFileEdit(), file);
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    ASSERT_TRUE(w.IsReportMode());
    screenshot(w, "mld_import_xml_skipped.png");
    const QStringList shown = reportRows(w);
    const auto has = [&](const QString &text) {
        return std::any_of(shown.begin(), shown.end(), [&](const QString &r) { return r.contains(text); });
    };
    EXPECT_FALSE(has(Translate(QStringLiteral("Keine Fehler")))) << shown.join(u'/').toStdString();
    // Both texts must stand in the same row, so a message listed for another club or team does not
    // count. The message is translated here, whereas has() expects its text already translated.
    const auto hasRow = [&](const QString &text, const QString &message) {
        return std::any_of(shown.begin(), shown.end(),
                           [&](const QString &r) { return r.contains(text) && r.contains(Translate(message)); });
    };
    EXPECT_TRUE(hasRow(QStringLiteral("77"), QStringLiteral("Verein nur mit Nummer angegeben und nicht gefunden")))
        << shown.join(u'/').toStdString();
    EXPECT_TRUE(hasRow(QStringLiteral("\"Verloren\""), QStringLiteral("Staffel wurde nicht importiert")))
        << shown.join(u'/').toStdString();
    EXPECT_TRUE(has(Translate(QStringLiteral("Chipnummer ist keine Zahl: nicht importiert"))));
    // the entry id is kept with the team, the start number is the next free
    EXPECT_EQ(field("Teiln", "Text3", "8", "StBez"), "2");
    // Start number 5 is taken, so the new team gets 6. Its designation "2" is what remains of "OLZ
    // Zürich 2" without the club name.
    EXPECT_EQ(field("Teiln", "Text3", "8", "StartNr"), "6");
    EXPECT_EQ(runner(6, 1, "Name"), "Da");
    EXPECT_EQ(service.pendingAnswers(), 0);
}

// The team import window reads the program's own IOF XML start list: the
// teams of its classes come in with their start numbers, runners, chips and
// clubs.
TEST_F(ImportWindows, TheTeamImportReadsAStartList)
{
    const QString file = folder.file(QStringLiteral("startliste.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The start number and the club are given with each runner and not with the team, so the
        // team's 21 and 31 checked below can only come from its runners.
        const QString runner = QStringLiteral(
            "<PersonStart>\r\n<Person sex=\"%1\">\r\n<PersonName>\r\n<Family>%2</Family>\r\n<Given>%3</Given>\r\n"
            "</PersonName>\r\n<PersonId></PersonId>\r\n</Person>\r\n<Club>\r\n<ClubId>31</ClubId>\r\n"
            "<Name>OLG Säntis</Name>\r\n<ShortName>OLG</ShortName>\r\n<CountryId value=\"SUI\"/>\r\n</Club>\r\n"
            "<Start>\r\n<BibNumber>21</BibNumber>\r\n<CCard>\r\n<CCardId>%4</CCardId>\r\n"
            "<PunchingUnitType value=\"SI\"/>\r\n</CCard>\r\n<StartTime>\r\n<Clock>10:00:00</Clock>\r\n</StartTime>\r\n"
            "<TeamSequence>%5</TeamSequence>\r\n<CourseLength></CourseLength>\r\n</Start>\r\n</PersonStart>\r\n");
        // The parts are joined first and converted together, because the declaration promises
        // ISO-8859-1; UTF-8 bytes would spoil "Säntis" and "Rüegg", which are compared below.
        out.write((QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!DOCTYPE StartList SYSTEM \"IOFdata.dtd\">\r\n"
                                  "<StartList>\r\n<IOFVersion version=\"2.0.3\" />\r\n<ClassStart>\r\n"
                                  "<ClassShortName>Kategorie D21</ClassShortName>\r\n<TeamStart>\r\n"
                                  "<TeamName>OLG Säntis Damen</TeamName>\r\n<CountryId value=\"SUI\"/>\r\n")
                   + runner.arg(QStringLiteral("F"), QStringLiteral("Keller"), QStringLiteral("Jana"), QStringLiteral("812345"),
                                QStringLiteral("1"))
                   + runner.arg(QStringLiteral("F"), QStringLiteral("Rüegg"), QStringLiteral("Lea"), QString(), QStringLiteral("2"))
                   + QStringLiteral("</TeamStart>\r\n</ClassStart>\r\n</StartList>\r\n"))
                      .toLatin1());
    }
    TRlyMldImportForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    w.SetKind(ifXML);
    w.ImportFileEdit()->clear();
    QTest::keyClicks(w.ImportFileEdit(), file);
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    ASSERT_TRUE(w.IsReportMode());
    screenshot(w, "mld_import_xml_startlist.png");
    const QStringList shown = reportRows(w);
    // The second runner has an empty card id, which must pass as no card and not as an error.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const QString &r) { return r.contains(Translate(QStringLiteral("Keine Fehler"))); }))
        << shown.join(u'/').toStdString();
    // The team name "OLG Säntis Damen" loses its club name "OLG Säntis", which leaves "Damen".
    EXPECT_EQ(field("Teiln", "StartNr", 21, "StBez"), "Damen");
    EXPECT_EQ(field("Teiln", "StartNr", 21, "ClubNr"), "31");
    EXPECT_EQ(field("Teiln", "StartNr", 21, "KatNr"), "2");
    EXPECT_EQ(field("Club", "ClubNr", 31, "Abk"), "OLG");
    // The club name is stored in two parts: the short name "OLG" goes to Abk and the rest,
    // "Säntis", to Ort.
    EXPECT_EQ(field("Club", "ClubNr", 31, "Ort"), QStringLiteral("Säntis"));
    EXPECT_EQ(field("Club", "ClubNr", 31, "Nat"), "SUI");
    EXPECT_EQ(runner(21, 1, "Name"), "Keller");
    EXPECT_EQ(runner(21, 1, "SIKartenNr"), "812345");
    EXPECT_EQ(runner(21, 2, "Name"), QStringLiteral("Rüegg"));
    EXPECT_EQ(runner(21, 2, "Maennlich"), "False");
    EXPECT_EQ(service.pendingAnswers(), 0);
}

} // namespace
