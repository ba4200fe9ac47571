// The courses window on a fixture event, offscreen.

#include "courses/model/RlyBahnBahnen.h"
#include "courses/network/BahnPostenDlg.h"

#include "data/WKDatenFixture.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include "support/KeyboardUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QListWidget>
#include <QPointer>

using namespace rdesk;

namespace {


// Opens an empty event; each test adds the courses, categories and controls it needs before it
// opens the window.
class BahnenWindow : public test::WKDatenFixture
{
protected:
    BahnenWindow()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        // Set once the event is open, so from here on the tests queue an answer for each message
        // they expect.
        messages.allowUnexpected(false);
    }
    ~BahnenWindow() override
    {
        // Tests may delete the window themselves, after which the pointer is null and nothing is
        // left to do here.
        if (window)
            delete window.data();
    }

    // Writes the course row directly to the table and bypasses the window's save. No part rows
    // come with it, so a test that needs them has to save the course through the window first.
    void addCourse(int nr, int anzTb, int anzVar, int zielStr = -1)
    {
        addRow(eventFolder(1), QStringLiteral("Bahnen"),
               {{QStringLiteral("BahnNr"), nr}, {QStringLiteral("Bez"), QStringLiteral("Bahn %1").arg(nr)},
                {QStringLiteral("AnzTb"), anzTb}, {QStringLiteral("AnzVar"), anzVar},
                {QStringLiteral("ZielStr"), zielStr}, {QStringLiteral("ZielTyp"), 1},
                {QStringLiteral("StartCodeNr"), -1}});
    }

    // Keeps track of one window only. Delete the current one before calling this again, otherwise
    // the destructor no longer reaches it.
    TRlyBahnBahnenForm &openWindow()
    {
        window = new TRlyBahnBahnenForm(nullptr, nullptr);
        // The font notice comes only once a window is on the screen.
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }

    // "1A 1B ..." of the part grid's rows.
    static QString partRows(TRlyBahnBahnenForm &w)
    {
        QStringList rows;
        // Reads the display text by row number instead of stepping through the records, so the
        // helper does not itself move the current part.
        for (int r = 0; r < w.BahnTeilDB.RecordCount(); ++r)
            rows << w.BahnTeilDB.DisplayTextAt(r, w.BahnTeilDB.FieldByName(QStringLiteral("TV")).Index());
        return rows.join(u' ');
    }

    // Changes one field and leaves the record in edit, so several calls can be collected into one
    // save. Setting a field to the value it already has still opens an edit, which tests use to
    // have the part rows written.
    void setCourse(TRlyBahnBahnenForm &w, const char *field, int value)
    {
        if (w.ChildDB.State() == db::dsBrowse)
            w.ChildDB.Edit();
        w.ChildDB.FieldByName(QLatin1String(field)).SetAsInteger(value);
    }

    QPointer<TRlyBahnBahnenForm> window;
};

} // namespace

TEST_F(BahnenWindow, NewCoursesAreNumberedAndTakeTheValuesOfTheCurrentCourse)
{
    TRlyBahnBahnenForm &w = openWindow();
    // There is no course to copy from, so the number starts at 1 and the number of variants stays
    // at -1, which the save below refuses as incomplete.
    w.miInsertClick();
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("BahnNr")).AsInteger(), 1);
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("Bez")).AsString(), QStringLiteral("Bahn 1"));
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("ZielTyp")).AsInteger(), 0);
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("AnzVar")).AsInteger(), -1);
    EXPECT_TRUE(w.BahnteilDBGrid->isHidden());
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    // The unfinished record is dropped before the window is deleted. Deleting it also clears the
    // pointer, which lets the test open a second window.
    w.miCancelClick();
    delete window.data();

    addCourse(1, 1, 1);
    // Course 2 differs from its neighbours in parts, variants and ZielStr, so the copied values
    // can only have come from it.
    addCourse(2, 2, 3, 150);
    addCourse(7, 1, 1);
    TRlyBahnBahnenForm &again = openWindow();
    ASSERT_TRUE(again.ChildDB.Locate(QStringLiteral("BahnNr"), 2));
    again.miInsertClick();
    // The new number is the highest one plus 1, here 7 + 1 = 8. The gap between 2 and 7 is not
    // filled.
    EXPECT_EQ(again.ChildDB.FieldByName(QStringLiteral("BahnNr")).AsInteger(), 8);
    EXPECT_EQ(again.ChildDB.FieldByName(QStringLiteral("AnzTb")).AsInteger(), 2);
    EXPECT_EQ(again.ChildDB.FieldByName(QStringLiteral("AnzVar")).AsInteger(), 3);
    EXPECT_EQ(again.ChildDB.FieldByName(QStringLiteral("ZielStr")).AsInteger(), 150);
    EXPECT_EQ(again.ChildDB.FieldByName(QStringLiteral("ZielTyp")).DisplayText(), QStringLiteral("auffangend"));
    again.miPostClick();
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 8, QStringLiteral("AnzVar")).toInt(), 3);
    EXPECT_EQ(again.ChildDB.State(), db::dsInsert); // continuous entry: the next course
    EXPECT_EQ(again.ChildDB.FieldByName(QStringLiteral("BahnNr")).AsInteger(), 9);
    // Saving course 8 has already begun course 9, which has to be cancelled so that no
    // half-entered record remains.
    again.miCancelClick();
}

TEST_F(BahnenWindow, SavingPartsAndVariantsAdjustsThePartRows)
{
    addCourse(1, 1, 1);
    TRlyBahnBahnenForm &w = openWindow();
    EXPECT_EQ(partRows(w), QString()); // rows are made when a course is saved
    setCourse(w, "AnzTb", 3);
    setCourse(w, "AnzVar", 2);
    w.miPostClick();
    // One row per part and variant: 3 parts in 2 variants give 6 rows, ordered by part and then by
    // letter.
    EXPECT_EQ(partRows(w), QStringLiteral("1A 1B 2A 2B 3A 3B"));
    // Shrinks one number and grows the other in a single save, so the rows of part 3 have to go
    // while 1C and 2C are added.
    setCourse(w, "AnzTb", 2);
    setCourse(w, "AnzVar", 3);
    w.miPostClick();
    EXPECT_EQ(partRows(w), QStringLiteral("1A 1B 1C 2A 2B 2C"));
    // The number of combinations is variants to the power of parts, 3^2 = 9.
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("AnzKombi2")).AsInteger(), 9);

    // Range of the variants.
    setCourse(w, "AnzVar", 11);
    messages.answer(mrOk, QStringLiteral("Erlaubte Werte: 1 - 10"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    w.miCancelClick();
}

TEST_F(BahnenWindow, ACourseInUseCanNeitherBeRenumberedNorDeleted)
{
    addCourse(1, 2, 2);
    addCourse(2, 1, 1);
    // Both legs run course 1, which makes it the course in use. Course 2 appears in no category
    // and stays free.
    addRow(eventFolder(1), QStringLiteral("Kat"),
           {{QStringLiteral("KatNr"), 1}, {QStringLiteral("KatKurz"), QStringLiteral("H21")}, {QStringLiteral("AnzL"), 2},
            {QStringLiteral("BahnNr1"), 1}, {QStringLiteral("BahnNr2"), 1}});
    TRlyBahnBahnenForm &w = openWindow();
    setCourse(w, "AnzTb", 2); // write the rows of course 1
    w.ChildDB.Post();
    ASSERT_EQ(partRows(w), QStringLiteral("1A 1B 2A 2B"));

    setCourse(w, "BahnNr", 5);
    messages.answer(mrOk, QStringLiteral("Bahn wird noch verwendet"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    w.miCancelClick();

    // Two messages follow each other, so the answers are queued in that order: first the
    // confirmation, then the refusal. Both courses and all part rows must still be there
    // afterwards.
    messages.answer(mrYes, QStringLiteral("Bahn wirklich loeschen?"));
    messages.answer(mrOk, QStringLiteral("Bahn wird noch verwendet"));
    runGuarded([&] { w.miDeleteClick(); });
    EXPECT_EQ(w.ChildDB.RecordCount(), 2);
    EXPECT_EQ(partRows(w), QStringLiteral("1A 1B 2A 2B"));

    // Course 2 is free: renumbering takes its part rows along, deleting removes them.
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("BahnNr"), 2));
    // Gives course 2 two variants so that it owns the rows 1A and 1B, which the renumbering to 6
    // has to carry along.
    setCourse(w, "AnzVar", 2);
    w.miPostClick();
    setCourse(w, "BahnNr", 6);
    w.miPostClick();
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("BahnNr"), 6));
    EXPECT_EQ(partRows(w), QStringLiteral("1A 1B"));
    messages.answer(mrYes, QStringLiteral("Bahn wirklich loeschen?"));
    w.miDeleteClick();
    // Looks under the new and the old number, since rows left behind by the renumbering would
    // still be stored under 2.
    EXPECT_FALSE(value(eventFolder(1), QStringLiteral("BahnTeil"), QStringLiteral("BahnNr"), 6, QStringLiteral("IdNr")).isValid());
    EXPECT_FALSE(value(eventFolder(1), QStringLiteral("BahnTeil"), QStringLiteral("BahnNr"), 2, QStringLiteral("IdNr")).isValid());
}

TEST_F(BahnenWindow, ThePartSequenceEditorNumbersControlsAndStopsAtSixtyFour)
{
    addCourse(1, 1, 1);
    // The types are mixed on purpose: code 1 has type 1 and is left out of the list, code 12 has
    // type 2 and appears in angle brackets, and the other two are ordinary entries.
    for (auto [code, typ] : {std::pair{1, 1}, std::pair{12, 2}, std::pair{31, 0}, std::pair{45, 0}})
        addRow(eventFolder(1), QStringLiteral("PosBes"),
               {{QStringLiteral("CodeNr"), code}, {QStringLiteral("PBes"), QStringLiteral("Posten %1").arg(code)},
                {QStringLiteral("PTyp"), typ}});
    TRlyBahnBahnenForm &w = openWindow();
    // The value does not change, but the save it triggers creates the part row 1A that the dialog
    // needs.
    setCourse(w, "AnzTb", 1);
    w.miPostClick();
    ASSERT_EQ(partRows(w), QStringLiteral("1A"));

    TBahnPostenForm &dialog = *w.BahnPostenForm;
    // Called directly so that the dialog loads its lists without being put on the screen.
    dialog.FormShow();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Posten fuer 1A"));
    EXPECT_EQ(dialog.AlleEntries(), (QStringList{"  <12>", "    31", "    45"})); // no start codes
    // A first argument of -1 means the control comes from the list of all controls. A last
    // argument of -1 appends it, while 0 puts it in front.
    EXPECT_TRUE(dialog.DropOnBahn(-1, QStringLiteral("31"), -1));
    EXPECT_TRUE(dialog.DropOnBahn(-1, QStringLiteral("<12>"), -1));
    EXPECT_TRUE(dialog.DropOnBahn(-1, QStringLiteral("45"), -1));
    // Code 12 takes a place in the sequence but no number, so 45 is control 2 although it is the
    // third entry.
    EXPECT_EQ(dialog.BahnEntries(), (QStringList{"     1    31", "        <12>", "     2    45"}));
    // Adds 61 entries in front of the three existing ones until the limit of 64 is reached. That
    // pushes 31 from place 1 to 62 and the first 45 from place 3 to 64, which the stored fields
    // are checked for below.
    while (!dialog.Folge().Full())
        dialog.DropOnBahn(-1, QStringLiteral("45"), 0);
    EXPECT_FALSE(dialog.DropOnBahn(-1, QStringLiteral("31"), 0));
    EXPECT_FALSE(dialog.DropOnBahn(2, QString(), 0)); // a move within a full list is refused too
    EXPECT_EQ(dialog.BahnEntries().size(), 64);
    dialog.btn_OKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The stored fields are read only after both steps: OK in the dialog, then saving the course
    // in the window.
    w.miPostClick();
    const QVariant last = value(eventFolder(1), QStringLiteral("BahnTeil"), QStringLiteral("BahnNr"), 1,
                                QStringLiteral("CodeNr64"));
    EXPECT_EQ(last.toInt(), 45);
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("BahnTeil"), QStringLiteral("BahnNr"), 1, QStringLiteral("CodeNr62")).toInt(), 31);
    EXPECT_TRUE(w.BahnTeilDB.FieldByName(QStringLiteral("Posten")).AsString().startsWith(QStringLiteral("45 45")));

    w.resize(640, 420);
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_bahnen.png")));
    dialog.resize(320, 420);
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_bahnposten.png")));
}

TEST_F(BahnenWindow, StartCodesMustBeKnownStartsAndReadCardsAreRecalled)
{
    addCourse(1, 1, 1);
    addRow(eventFolder(1), QStringLiteral("PosBes"), {{QStringLiteral("CodeNr"), 3}, {QStringLiteral("PBes"), QStringLiteral("S")},
                                                      {QStringLiteral("PTyp"), 1}});
    // One card that has been read is enough to set CardsRead, and from then on each successful
    // save brings up the reminder.
    addRow(eventFolder(1), QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), 1}, {QStringLiteral("SIKartenNr"), 4711}});
    TRlyBahnBahnenForm &w = openWindow();
    EXPECT_TRUE(w.CardsRead);
    struct Case
    {
        int start;
        const char *message; // empty: saved
    };
    // 0 and -1 pass without being a known control, and 3 passes because it is listed as a start. 4
    // lies within 1 - 9 but is unknown. 12 is unknown too, yet it gets the message about the
    // range, so the range is checked first.
    for (const Case &c : {Case{0, ""}, Case{-1, ""}, Case{3, ""}, Case{4, "Code-Nr. unbekannt"},
                          Case{12, "Fuer den Start sind die Codenummern 1 - 9 reserviert."}}) {
        setCourse(w, "StartCodeNr", c.start);
        if (*c.message) {
            messages.answer(mrOk, QLatin1String(c.message));
            EXPECT_FALSE(runGuarded([&] { w.miPostClick(); })) << c.start;
            // Drops the refused value so that the next case begins with a fresh edit.
            w.miCancelClick();
        } else {
            // A saved case has a message as well, the reminder about cards already read, so an
            // answer is queued on both branches.
            messages.answer(mrOk, QStringLiteral("Es wurden bereits Chips eingelesen."));
            w.miPostClick();
            EXPECT_EQ(w.ChildDB.State(), db::dsBrowse) << c.start;
        }
        EXPECT_EQ(messages.pendingAnswers(), 0) << c.start;
    }
}

// ---- Typed like a user ----------------------------------------------------------------------
namespace {

// Runs each typed test once per locale, with the locale name as the parameter.
class BahnenTyped : public BahnenWindow, public ::testing::WithParamInterface<const char *>
{
protected:
    BahnenTyped()
        : locale(GetParam())
    {
    }

    // Unexpected messages are tolerated only while the window first appears. After that the list
    // is cleared, so a test can demand that no message was shown at all.
    void showWindow(TRlyBahnBahnenForm &w)
    {
        messages.allowUnexpected(true); // the font notice where the fonts are missing
        ASSERT_TRUE(test::showActive(w));
        QTest::qWait(100);
        messages.allowUnexpected(false);
        messages.clear();
        // A notice may have taken the activation away, and without it the simulated keys would not
        // reach the grid.
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // Looks the length up by course number alone. That is enough here because each course has a
    // single part in a single variant and so only one row.
    double storedLength(int bahnNr)
    {
        return value(eventFolder(1), QStringLiteral("BahnTeil"), QStringLiteral("BahnNr"), bahnNr,
                     QStringLiteral("BahnKm")).toDouble();
    }
    // The course number of the row the course grid shows as current.
    static int courseShown(TRlyBahnBahnenForm &w)
    {
        // Asks the grid for its current row instead of the record cursor, so that a test can
        // notice when the two drift apart.
        const int row = w.Grid->currentIndex().row();
        return w.ChildDB.DisplayTextAt(row, w.ChildDB.FieldByName(QStringLiteral("BahnNr")).Index()).toInt();
    }

    // A member of the fixture, so the locale is in place before the test body opens a window.
    test::ScopedLocale locale;
};

} // namespace

TEST_P(BahnenTyped, APartLengthLandsOnTheCourseShownAfterANewCourseWasLeftWithEscape)
{
    addCourse(1, 1, 1);
    addCourse(2, 1, 1);
    TRlyBahnBahnenForm &w = openWindow();
    for (int nr : {1, 2}) { // the part rows
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("BahnNr"), nr));
        // Saves the unchanged value so that each course gets its part row 1A, where the length
        // will be typed.
        setCourse(w, "AnzTb", 1);
        w.miPostClick();
    }
    w.resize(700, 420);
    showWindow(w);
    // A new course left with Escape, then a click on the course wanted.
    for (int target : {1, 2}) {
        // Starts on the other course, 2 for target 1 and 1 for target 2, so that the later click
        // really has to change the course.
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("BahnNr"), 3 - target));
        w.Grid->setFocus();
        test::pressKey(Qt::Key_Insert);
        ASSERT_EQ(w.ChildDB.State(), db::dsInsert);
        test::pressKey(Qt::Key_Escape);
        // The part grid is hidden while a new course is entered, so the wait covers both the end
        // of the insert and the return of that grid.
        ASSERT_TRUE(test::eventually([&] { return w.ChildDB.State() == db::dsBrowse && w.BahnteilDBGrid->isVisible(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(courseShown(w), w.ChildDB.FieldByName(QStringLiteral("BahnNr")).AsInteger());
        // The grid lists courses 1 and 2 in order, so course n is in row n - 1.
        const QModelIndex cell = w.Grid->Model()->index(target - 1, 1);
        QTest::mouseClick(w.Grid->viewport(), Qt::LeftButton, {}, w.Grid->visualRect(cell).center());
        QTest::qWait(20);
        ASSERT_EQ(courseShown(w), target);
        EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("BahnNr")).AsInteger(), target);
        // The part rows must have followed the click. If they still belonged to the other course,
        // the length typed next would be stored there.
        ASSERT_EQ(w.BahnTeilDB.RecordCount(), 1);
        EXPECT_EQ(w.BahnTeilDB.FieldByName(QStringLiteral("BahnNr")).AsInteger(), target);

        // F8 into the parts, the length of part 1A typed and posted.
        w.Grid->setFocus();
        test::pressKey(Qt::Key_F8);
        ASSERT_TRUE(w.BahnteilDBGrid->hasFocus());
        w.BahnteilDBGrid->SelectField(QStringLiteral("BahnKm"));
        // Types 5 for course 1 and 6 for course 2. The different values reveal a length that ended
        // up on the wrong course.
        test::typeText(QStringLiteral("%1").arg(target + 4));
        test::pressKey(Qt::Key_Return);
        EXPECT_TRUE(test::eventually([&] { return w.ChildDB.State() == db::dsBrowse; }));
        EXPECT_DOUBLE_EQ(storedLength(target), target + 4) << "course " << target;
        // The insert left with Escape must not have added a course.
        EXPECT_EQ(w.ChildDB.RecordCount(), 2);
    }
    EXPECT_EQ(messages.shown().size(), 0);
}

TEST_P(BahnenTyped, EnterInTheListOfAllControlsAddsTheControlAndKeepsTheDialogOpen)
{
    addCourse(1, 1, 1);
    for (int code : {31, 45})
        addRow(eventFolder(1), QStringLiteral("PosBes"),
               {{QStringLiteral("CodeNr"), code}, {QStringLiteral("PBes"), QStringLiteral("Posten %1").arg(code)},
                {QStringLiteral("PTyp"), 0}});
    TRlyBahnBahnenForm &w = openWindow();
    setCourse(w, "AnzTb", 1);
    w.miPostClick();
    TBahnPostenForm &dialog = *w.BahnPostenForm;
    ASSERT_TRUE(test::showActive(dialog));
    auto *alle = dialog.findChild<QListWidget *>(QStringLiteral("fld_Alle"));
    ASSERT_NE(alle, nullptr);
    alle->setFocus();
    // Row 1 is control 45 and row 0 is 31. Adding them in this order shows that the sequence
    // follows the key presses and not the order of the list.
    alle->setCurrentRow(1);
    test::pressKey(Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    alle->setCurrentRow(0);
    // Key_Enter is the key on the numeric keypad, which Qt reports separately from Key_Return, so
    // both are tried.
    test::pressKey(Qt::Key_Enter);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.BahnEntries(), (QStringList{"     1    45", "     2    31"}));
    // Enter in the part's list is the dialog's OK.
    dialog.findChild<QListWidget *>(QStringLiteral("fld_Bahn"))->setFocus();
    test::pressKey(Qt::Key_Return);
    EXPECT_TRUE(test::eventually([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Accepting the dialog comes first; the sequence is looked up in the table after the course
    // itself has been saved.
    w.miPostClick();
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("BahnTeil"), QStringLiteral("BahnNr"), 1, QStringLiteral("CodeNr1")).toInt(), 45);
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("BahnTeil"), QStringLiteral("BahnNr"), 1, QStringLiteral("CodeNr2")).toInt(), 31);
}

// Both typed tests run under the plain C locale and under German settings, where number entry uses
// a decimal comma.
INSTANTIATE_TEST_SUITE_P(Locales, BahnenTyped, ::testing::Values("C", "de_DE"));
