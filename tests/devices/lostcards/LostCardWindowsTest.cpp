// The lost-card window, its event check and search, and the import window.

#include "devices/lostcards/NavSILostImport.h"
#include "devices/lostcards/RlySILost.h"
#include "devices/stations/BerTable.h"

#include "data/AppCfgAllg.h"
#include "data/WKDatenFixture.h"
#include "frame/PmComp.h"
#include "frame/ShortDate.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"
#include "support/QtTestHelpers.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// Turns a calendar day into the day number of the date fields, counted from 30 December 1899: 31
// December 1899 gives 1, 1 January 1900 gives 2. The result is a whole number, so it equals a
// stored date that carries no time of day.
double days(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// Appends one row and posts it at once, so a table opened elsewhere can read it. A field that is
// not named keeps what Append put there.
void putRow(db::Table &t, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    t.Append();
    for (const auto &v : values)
        t.FieldByName(QLatin1String(v.first)).SetValue(v.second);
    t.Post();
}

// Collects the texts of the rows of exactly one kind, in grid order. The tests pass rkData for
// message rows and rkLine + 1 for table rows, whose cells are separated by tabs.
QStringList rowsOf(const TReportGrid &grid, int kind)
{
    QStringList rows;
    for (int i = 0; i < grid.Rows.Count(); ++i) {
        if (grid.Rows.Kind(i) == kind)
            rows << grid.Rows.Text(i);
    }
    return rows;
}

// Works on the lost-card list through two table objects: the window's own ChildDB and the
// fixture's "lost". Neither follows the other by itself, so a test refreshes the one it reads
// after writing through the other.
class LostCardWindowsTest : public WKDatenFixture
{
protected:
    // makeDaten has to come first because cfg and daten are used right after it, and the event
    // must be created before it can be opened. The ASSERTs stop the set-up at the first step that
    // fails.
    void SetUp() override
    {
        makeDaten();
        cfg->Name = QStringLiteral("Stadtstaffel");
        // Ten hours in tenths of a second (36000 per hour). With a category start of 0 this is
        // what makes the event check print 10:00:00.
        cfg->ZT = 10 * 36000;
        ASSERT_EQ(createEvent(1), 0);
        ASSERT_EQ(open(1), 0);
        // The list of lost cards lies in the archive folder and is shared by events, whereas
        // eventTable opens its tables in the folder of event 1.
        lost.SetDatabaseName(daten->ArchiveFolder);
        lost.SetTableName(QStringLiteral("SILost"));
        lost.Open();
    }
    void TearDown() override
    {
        // A QPointer turns null when its window has been destroyed, and deleting null does
        // nothing. So this also fits tests that open just one of the two windows.
        delete window.data();
        delete import.data();
    }

    void addLost(int card, double date, const QString &text)
    {
        lost.Append();
        lost.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(card);
        lost.FieldByName(QStringLiteral("Datum")).SetAsDateTime(date);
        lost.FieldByName(QStringLiteral("Text")).SetAsString(text);
        lost.Post();
    }
    // Opens a further table object on every call and hands out a reference to it. The objects are
    // held by unique_ptr, so earlier references stay valid when the vector grows, until the
    // fixture is destroyed.
    db::Table &eventTable(const char *name)
    {
        auto t = std::make_unique<db::Table>();
        t->SetDatabaseName(eventFolder(1));
        t->SetTableName(QString::fromLatin1(name));
        t->Open();
        tables.push_back(std::move(t));
        return *tables.back();
    }
    // ExecDialog is replaced before EnsureCreated, so that a dialog is answered with true instead
    // of waiting for a user.
    TRlySILostForm &openWindow()
    {
        window = new TRlySILostForm(nullptr, nullptr);
        window->ExecDialog = [](QWidget &) { return true; };
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }

    // Each answer() queues a reply together with a part of the text the message must show. A count
    // of 0 pending answers at the end of a test proves that the expected messages really came up.
    ScriptedMessageService messages;
    db::Table lost;
    std::vector<std::unique_ptr<db::Table>> tables;
    QPointer<TRlySILostForm> window;
    QPointer<TNavSILostImportForm> import;
};

} // namespace

TEST_F(LostCardWindowsTest, NewEntriesTakeTheDateOfTheCurrentRowAndMustBeComplete)
{
    // The clock stands at noon, yet the proposed date must equal the whole day number: the time of
    // day is cut off. The list is still empty, so there is no earlier row to take a date from.
    FixedClock clock(QDateTime(QDate(2026, 6, 10), QTime(12, 0)));
    ScopedClock useClock(&clock);
    TRlySILostForm &w = openWindow();
    w.miInsertClick();
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("Datum")).AsDateTime(), days(2026, 6, 10));
    w.ChildDB.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(4711);
    // The text is still missing, so posting is refused by ESilentAbort. The row stays in insert
    // state with its card number, which is why the next lines can complete it instead of starting
    // again.
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_THROW(w.miPostClick(), ESilentAbort);
    w.ChildDB.FieldByName(QStringLiteral("Text")).SetAsString(QStringLiteral("im Wald verloren"));
    w.ChildDB.FieldByName(QStringLiteral("Datum")).SetAsDateTime(days(2026, 3, 1));
    w.miPostClick();
    lost.Refresh();
    EXPECT_EQ(lost.RecordCount(), 1);

    // Continuous entry: the next entry follows at once and proposes the date
    // of the row before, 1 March.
    ASSERT_EQ(w.ChildDB.State(), db::dsInsert);
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("Datum")).AsDateTime(), days(2026, 3, 1));
    // Card 4711 is already in the list, so this second entry is refused even though it is
    // complete. Cancelling then drops it, and the count stays at 1.
    w.ChildDB.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(4711);
    w.ChildDB.FieldByName(QStringLiteral("Text")).SetAsString(QStringLiteral("noch einmal"));
    messages.answer(mrOk, QStringLiteral("Dieser Chip wurde bereits einem anderen Laeufer zugeordnet."));
    EXPECT_THROW(w.miPostClick(), ESilentAbort);
    w.miCancelClick();
    lost.Refresh();
    EXPECT_EQ(lost.RecordCount(), 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);

    // The search by card number: not found, the nearest row.
    addLost(5000, days(2026, 3, 2), QStringLiteral("Start"));
    // addLost wrote through the other table object, so the window has to read the list again
    // before it can find card 5000.
    w.ChildDB.Refresh();
    TSuchSILostForm search(&w, w.ChildDB);
    // The list holds 4711 and 5000. 4711 is closer to 4800 (89 against 200), but the cursor must
    // end on 5000, the next higher number.
    search.fld_Chip->setText(QStringLiteral("4800"));
    messages.answer(mrOk, QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden"));
    search.btn_OKClick();
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("SIKartenNr")).AsInteger(), 5000);

    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    // Saving an image does not create its folder, so the path is made first.
    QDir().mkpath(dir);
    w.show();
    EXPECT_TRUE(w.grab().save(dir + QStringLiteral("/lost_cards_window.png")));
}

TEST_F(LostCardWindowsTest, EventCheckPrintsTheRunnerCarryingALostCard)
{
    ASSERT_TRUE(InstallFactoryLayout(app->ReportDir, 2120, 2));
    addLost(4711, days(2026, 3, 1), QStringLiteral("verloren"));
    TRlySILostForm &w = openWindow();
    // Nobody carries it.
    w.miRptCheckClick();
    // The check switches the window into report mode. miReportEndeClick leaves it again, so that
    // the second check below starts from the list as the first one did.
    ASSERT_TRUE(w.IsReportMode());
    // Joining with nothing between the rows makes blank rows vanish, so the comparison holds
    // however many blank rows surround the message.
    EXPECT_EQ(rowsOf(*w.ChildDBReport, rkData).join(QString()),
              QStringLiteral("+++ Im Wettkampf werden keine verlorenen Chips verwendet."));
    w.miReportEndeClick();

    putRow(eventTable("Kat"), {{"KatNr", 1}, {"KatKurz", QStringLiteral("H21")}, {"KatLang", QStringLiteral("Herren")},
                               {"AnzL", 3}, {"StartZ1", 0}});
    putRow(eventTable("Teiln"), {{"IdNr", 1}, {"StartNr", 7}, {"KatNr", 1}, {"ClubNr", 0},
                                 {"StBez", QStringLiteral("OL Nord 1")}});
    // The check follows StIdNr 1 to the team with IdNr 1 and from there KatNr 1 to the category.
    // SIKartenNr 4711 is the link to the lost card added at the start.
    putRow(eventTable("TeilnSt"), {{"IdNr", 3}, {"StIdNr", 1}, {"LNr", 3}, {"Name", QStringLiteral("Berg")},
                                   {"Vorname", QStringLiteral("Anna")}, {"SIKartenNr", 4711}});
    w.miRptCheckClick();
    const QStringList rows = rowsOf(*w.ChildDBReport, rkLine + 1);
    ASSERT_EQ(rows.size(), 1);
    // card, start number, leg, runner, team, category, start time, date
    const QStringList cells = rows[0].split(u'\t');
    // The report must have at least eight cells, or reading cells 5 and 6 below would go beyond
    // the list.
    ASSERT_GE(cells.size(), 8) << rows[0].toStdString();
    EXPECT_EQ(cells.mid(0, 4), (QStringList{QStringLiteral("4711"), QStringLiteral("7"), QStringLiteral("3"),
                                            QStringLiteral("Anna Berg")}));
    EXPECT_EQ(cells[5], QStringLiteral("Herren"));
    // The event's 360000 tenths plus the category's StartZ1 of 0 give 10:00:00.
    EXPECT_EQ(cells[6], QStringLiteral("10:00:00"));
    EXPECT_EQ(w.ReportTitle, QStringLiteral("Pruefung des Wettkampfes auf verlorene Chips"));
}

TEST_F(LostCardWindowsTest, ImportWindowKeepsItsFileSettingsAndListsFaultyLines)
{
    ASSERT_TRUE(InstallFactoryLayout(app->ReportDir, 2130, 1));
    const QString file = folder.file(QStringLiteral("lost.csv"));
    const QString d1 = ShortDateText(days(2026, 3, 1)), d2 = ShortDateText(days(2026, 3, 2));
    // Three lines follow the format line. The first has the separator inside its quoted text, the
    // second has card number 0, which is refused, and the third is plain: two inserted, one
    // faulty. The dates are written with ShortDateText, the form the import reads.
    folder.write(QStringLiteral("lost.csv"), (QStringLiteral("Datum;Chip;Text\r\n") + d1
                                              + QStringLiteral(";4711;\"Wald; Nord\"\r\n") + d2
                                              + QStringLiteral(";0;falsch\r\n") + d2 + QStringLiteral(";5000;Start\r\n"))
                                                 .toUtf8());
    import = new TNavSILostImportForm(nullptr, nullptr);
    // findChild finds the input widgets only after the window has built them, so the test must not
    // go on if this fails.
    ASSERT_TRUE(import->EnsureCreated());
    import->findChild<QComboBox *>(QStringLiteral("fld_CSVDelimiter"))->setCurrentIndex(1); // ";"
    import->findChild<QComboBox *>(QStringLiteral("fld_CSVStringDelimiter"))->setCurrentIndex(2); // "Keins": the double quote still quotes
    import->rb_CSVClick();

    // No such file: nothing changes, the settings stay.
    import->findChild<QLineEdit *>(QStringLiteral("fld_ImportFilename"))->setText(folder.file(QStringLiteral("none.csv")));
    messages.answer(mrOk, QStringLiteral("Datei nicht gefunden"));
    EXPECT_THROW(import->miImportClick(), ESilentAbort);
    // "2" has been chosen in the window but must not be in the settings file yet: an import
    // refused because of its file name does not store the choices.
    EXPECT_NE(IniFile(paths::settingsFile()).readString(QStringLiteral("Files"), QStringLiteral("CSVStringDelim")),
              QStringLiteral("2"));

    import->findChild<QLineEdit *>(QStringLiteral("fld_ImportFilename"))->setText(file);
    import->miImportClick();
    ASSERT_TRUE(import->IsReportMode());
    EXPECT_EQ(import->Result.Inserted, 2);
    EXPECT_EQ(import->Result.Faulty, 1);
    const QStringList faulty = rowsOf(*import->ChildDBReport, rkLine + 1);
    ASSERT_EQ(faulty.size(), 1);
    // The first cell of a faulty row is the line as it stands in the file, separators included.
    // The tab after it ends the cell.
    EXPECT_TRUE(faulty[0].startsWith(d2 + QStringLiteral(";0;falsch\t"))) << faulty[0].toStdString();
    lost.Refresh();
    ASSERT_TRUE(lost.Locate(QStringLiteral("SIKartenNr"), 4711));
    // The semicolon between the quotes belongs to the text and did not split the field.
    EXPECT_EQ(lost.FieldByName(QStringLiteral("Text")).AsString(), QStringLiteral("Wald; Nord"));
    // The file settings were saved for the next import.
    const IniFile ini(paths::settingsFile());
    // The settings hold the index of the chosen entry, not its character: 1 stands for ";" and 2
    // for "Keins".
    EXPECT_EQ(ini.readString(QStringLiteral("Files"), QStringLiteral("CSVDelim")), QStringLiteral("1"));
    EXPECT_EQ(ini.readString(QStringLiteral("Files"), QStringLiteral("CSVStringDelim")), QStringLiteral("2"));
    EXPECT_EQ(messages.pendingAnswers(), 0);

    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    import->miReportEndeClick();
    import->show();
    EXPECT_TRUE(import->grab().save(dir + QStringLiteral("/lost_cards_import_window.png")));
}

// "Loeschen und neu erzeugen" with a file of nothing but its format line is
// refused before anything changes: the list of lost cards stays.
TEST_F(LostCardWindowsTest, ReplacingTheListByAFileOfNoCardIsRefused)
{
    ASSERT_TRUE(InstallFactoryLayout(app->ReportDir, 2130, 1));
    addLost(4711, days(2026, 3, 1), QStringLiteral("Wald"));
    const QString file = folder.file(QStringLiteral("leer.csv"));
    // The file has a valid format line, so the format check alone would let it through. What is
    // refused is the combination of replacing with no card to put in.
    folder.write(QStringLiteral("leer.csv"), QByteArrayLiteral("Datum;Chip;Text\r\n"));
    import = new TNavSILostImportForm(nullptr, nullptr);
    ASSERT_TRUE(import->EnsureCreated());
    import->findChild<QComboBox *>(QStringLiteral("fld_CSVDelimiter"))->setCurrentIndex(1); // ";"
    import->rb_CSVClick();
    import->findChild<QRadioButton *>(QStringLiteral("rb_Replace"))->setChecked(true);
    import->findChild<QLineEdit *>(QStringLiteral("fld_ImportFilename"))->setText(file);
    messages.answer(mrOk, QStringLiteral("Die Liste der verlorenen Chips bleibt unveraendert."));
    EXPECT_THROW(import->miImportClick(), ESilentAbort);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // The refusal comes before the result report, so the window is still in its input state.
    EXPECT_FALSE(import->IsReportMode());
    // Without the refresh this table object could show its own old view of the list and hide a
    // deletion made by the import.
    lost.Refresh();
    EXPECT_EQ(lost.RecordCount(), 1);
    EXPECT_TRUE(lost.Locate(QStringLiteral("SIKartenNr"), 4711));
}
