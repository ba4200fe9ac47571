// The window of the courses of the legs of each category, offscreen.

#include "courses/model/Iofsym.h"
#include "courses/model/RlyBahnKategorien.h"

#include "data/PmDBComp.h"
#include "data/WKDatenFixture.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include "support/KeyboardUser.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPointer>

using namespace rdesk;

namespace {

class KategorienWindow : public test::WKDatenFixture
{
protected:
    KategorienWindow()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        const QString f = eventFolder(1);
        for (auto [nr, var] : {std::pair{1, 4}, std::pair{2, 3}, std::pair{3, 2}})
            addRow(f, QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), nr}, {QStringLiteral("Bez"), QStringLiteral("Bahn %1").arg(nr)},
                                                 {QStringLiteral("AnzTb"), 2}, {QStringLiteral("AnzVar"), var}});
        addRow(f, QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 1}, {QStringLiteral("KatKurz"), QStringLiteral("H21")},
                                          {QStringLiteral("KatLang"), QStringLiteral("Herren")}, {QStringLiteral("AnzL"), 4}});
    }
    ~KategorienWindow() override
    {
        if (window)
            delete window.data();
    }
    TRlyBahnKategorienForm &openWindow()
    {
        window = new TRlyBahnKategorienForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated()); // not shown: no font notice
        return *window;
    }
    static int leg(TRlyBahnKategorienForm &w, int n)
    {
        return FieldAsIntDef(w.ChildDB.FieldByName(QStringLiteral("BahnNr%1").arg(n)));
    }
    QPointer<TRlyBahnKategorienForm> window;
};

} // namespace

TEST_F(KategorienWindow, LegOneFillsEveryLegOnlyWithAsManyVariantsAsLegs)
{
    TRlyBahnKategorienForm &w = openWindow();
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("BahnNr1")).SetText(QStringLiteral("Bahn 2")); // 3 variants
    EXPECT_EQ(leg(w, 2), -1);
    w.ChildDB.FieldByName(QStringLiteral("BahnNr1")).SetText(QStringLiteral("Bahn 1")); // 4 variants
    EXPECT_EQ((QList<int>{leg(w, 1), leg(w, 2), leg(w, 3), leg(w, 4)}), (QList<int>{1, 1, 1, 1}));
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("BahnNr2")).DisplayText(), QStringLiteral("Bahn 1"));
    w.miPostClick();
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr4")).toInt(), 1);

    // Emptying leg 2 is refused on saving.
    w.ClearLeg(2);
    EXPECT_EQ(leg(w, 2), -1);
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    // Course 3 (2 variants) on two legs and course 2 (3 variants) on two: the question names 3.
    w.ChildDB.FieldByName(QStringLiteral("BahnNr1")).SetAsInteger(3);
    w.ChildDB.FieldByName(QStringLiteral("BahnNr2")).SetAsInteger(2);
    w.ChildDB.FieldByName(QStringLiteral("BahnNr3")).SetAsInteger(3);
    w.ChildDB.FieldByName(QStringLiteral("BahnNr4")).SetAsInteger(2);
    messages.answer(mrNo, QStringLiteral("Anzahl Varianten dieser Bahn: 3"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    EXPECT_EQ(w.ChildDB.State(), db::dsEdit);
    messages.answer(mrYes, QStringLiteral("Anzahl Varianten dieser Bahn: 3"));
    w.miPostClick();
    EXPECT_EQ(w.ChildDB.State(), db::dsBrowse);

    w.resize(760, 300);
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_kategorien.png")));
}

// Sets the installed font families for one test.
struct FontFamilies
{
    explicit FontFamilies(const QStringList &families)
        : saved(InstalledFontFamilies)
    {
        InstalledFontFamilies = [families] { return families; };
    }
    ~FontFamilies() { InstalledFontFamilies = saved; }
    std::function<QStringList()> saved;
};

// The font notice comes once the window is on the screen, over it, with
// blanks around the font names; the window opens all the same.
TEST_F(KategorienWindow, TheFontNoticeComesWhenTheWindowIsShown)
{
    const FontFamilies fonts({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    window = new TRlyBahnKategorienForm(nullptr, nullptr);
    messages.answer(mrOk, QStringLiteral("wird der Font \"ARIAL Narrow\" benoetigt."));
    window->show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(test::eventually([&] { return messages.pendingAnswers() == 0; }));
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.last().caption, QStringLiteral("Fehler"));
    window->hide();
    window->show(); // once per opening
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.shown().size(), 1);
}

// ---- Typed like a user ----------------------------------------------------------------------
namespace {

class KategorienTyped : public KategorienWindow, public ::testing::WithParamInterface<const char *>
{
protected:
    KategorienTyped()
        : locale(GetParam())
    {
        // Courses whose names sort before the numbered ones, and two that
        // differ only at their end.
        const QString f = eventFolder(1);
        addRow(f, QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 4}, {QStringLiteral("Bez"), QStringLiteral("Abendlauf")},
                                             {QStringLiteral("AnzTb"), 1}, {QStringLiteral("AnzVar"), 1}});
        addRow(f, QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 5}, {QStringLiteral("Bez"), QStringLiteral("Bahn A Herren Elite 21")},
                                             {QStringLiteral("AnzTb"), 1}, {QStringLiteral("AnzVar"), 3}});
        addRow(f, QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 6}, {QStringLiteral("Bez"), QStringLiteral("Bahn B Herren Elite 21")},
                                             {QStringLiteral("AnzTb"), 1}, {QStringLiteral("AnzVar"), 3}});
        addRow(f, QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 2}, {QStringLiteral("KatKurz"), QStringLiteral("D21")},
                                          {QStringLiteral("KatLang"), QStringLiteral("Damen")}, {QStringLiteral("AnzL"), 3}});
    }

    // Shows the window active, with the font notice answered where the
    // description fonts are missing.
    void showWindow(TRlyBahnKategorienForm &w)
    {
        messages.allowUnexpected(true); // the font notice where the fonts are missing
        ASSERT_TRUE(test::showActive(w));
        QTest::qWait(100);
        messages.allowUnexpected(false);
        messages.clear();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void goToLeg(TRlyBahnKategorienForm &w, int leg)
    {
        TPmDBGrid *grid = w.Grid;
        grid->setFocus();
        grid->SelectField(QStringLiteral("BahnNr%1").arg(leg));
    }
    int stored(int katNr, int leg)
    {
        return value(eventFolder(1), QStringLiteral("Kat"), QStringLiteral("KatNr"), katNr,
                     QStringLiteral("BahnNr%1").arg(leg)).toInt();
    }

    test::ScopedLocale locale;
};

} // namespace

TEST_P(KategorienTyped, ATypedCourseNumberPicksThatCourse)
{
    TRlyBahnKategorienForm &w = openWindow();
    w.resize(900, 300);
    showWindow(w);
    // H21 runs 4 legs: course 1 (4 variants) typed on leg 1 goes on every leg.
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("KatNr"), 1));
    goToLeg(w, 1);
    test::typeText(QStringLiteral("1"));
    test::pressKey(Qt::Key_Return); // in the drop-down: takes the course
    EXPECT_EQ(leg(w, 1), 1);
    if (w.ChildDB.State() != db::dsBrowse)
        test::pressKey(Qt::Key_Return); // in the grid: posts
    EXPECT_TRUE(test::eventually([&] { return w.ChildDB.State() == db::dsBrowse; }));
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(stored(1, n), 1) << "leg " << n;

    // D21 runs 3 legs: course 5 on each, typed leg by leg; 3 variants, no question.
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("KatNr"), 2));
    for (int n = 1; n <= 3; ++n) {
        goToLeg(w, n);
        test::typeText(QStringLiteral("5"));
        test::pressKey(Qt::Key_Tab);
    }
    test::pressKey(Qt::Key_Return);
    EXPECT_TRUE(test::eventually([&] { return w.ChildDB.State() == db::dsBrowse; }));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(stored(2, n), 5) << "leg " << n;
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("BahnNr1")).DisplayText(), QStringLiteral("Bahn A Herren Elite 21"));
    EXPECT_EQ(messages.shown().size(), 0);
}

TEST_P(KategorienTyped, OnlyTheLegsOfTheCategoriesAreShownAndTheCourseListIsReadable)
{
    TRlyBahnKategorienForm &w = openWindow();
    w.resize(900, 300);
    showWindow(w);
    TPmDBGrid *grid = w.Grid;
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(grid->isColumnHidden(grid->ColumnOfField(QStringLiteral("BahnNr%1").arg(n))), n > 4) << "leg " << n;

    // The drop-down of a leg lists the courses as wide as the longest name.
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("KatNr"), 2));
    goToLeg(w, 1);
    test::pressKey(Qt::Key_F2);
    auto *combo = qobject_cast<QComboBox *>(grid->OpenEditor());
    ASSERT_NE(combo, nullptr);
    const int longest = combo->view()->fontMetrics().horizontalAdvance(QStringLiteral("Bahn B Herren Elite 21"));
    EXPECT_GE(combo->view()->minimumWidth(), longest);
    EXPECT_GE(grid->columnWidth(grid->ColumnOfField(QStringLiteral("BahnNr1"))),
              grid->fontMetrics().horizontalAdvance(QStringLiteral("Bahn B Herren Elite 21")));
    test::pressKey(Qt::Key_Escape);

    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_kategorien_typed_%1.png").arg(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Locales, KategorienTyped, ::testing::Values("C", "de_DE"));
// The text font or a family with its metrics: which installed family the
// descriptions are set in.
TEST(IOFTextFont, AMetricCompatibleFamilyStandsInForTheTextFont)
{
    const struct
    {
        QStringList installed;
        QString family;
    } cases[] = {
        {{"DejaVu Sans", "Arial Narrow", "Liberation Sans Narrow"}, "Arial Narrow"},
        {{"arial narrow"}, "arial narrow"},
        {{"DejaVu Sans", "Liberation Sans Narrow", "Liberation Sans"}, "Liberation Sans Narrow"},
        {{"Nimbus Sans Narrow"}, "Nimbus Sans Narrow"},
        {{"DejaVu Sans", "Liberation Sans", "Arial"}, ""},   // not narrow: other widths
        {{}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IOFTextFontFamily(c.installed), c.family) << c.installed.join(u',').toStdString();
}

// On a desktop with Liberation Sans Narrow the course windows open without
// the notice, and the sheets' text font resolves to it.
TEST_F(KategorienWindow, NoNoticeWhereAMetricCompatibleFontIsInstalled)
{
    const FontFamilies fonts({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans Narrow")});
    window = new TRlyBahnKategorienForm(nullptr, nullptr);
    window->show();
    EXPECT_TRUE(window->isVisible());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(messages.shown().isEmpty()) << messages.shown().first().text.toStdString();
    EXPECT_TRUE(QFont::substitutes(IOFTextFont).contains(QStringLiteral("Liberation Sans Narrow"), Qt::CaseInsensitive));
}

// The same with the font database of this system, when it has the font.
TEST(IOFTextFont, TheSystemsLiberationSansNarrowCounts)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans Narrow"), Qt::CaseInsensitive))
        GTEST_SKIP() << "Liberation Sans Narrow is not installed here";
    test::ScriptedMessageService messages;
    EXPECT_TRUE(CheckIOFFonts());
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_TRUE(QFontInfo(QFont(IOFTextFont)).family().contains(QStringLiteral("Narrow"), Qt::CaseInsensitive))
        << QFontInfo(QFont(IOFTextFont)).family().toStdString();
}
