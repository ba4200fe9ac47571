// The reports of the control network with the shipped layouts: the control
// list and the courses and categories of each control.

#include "courses/network/BerPosten.h"
#include "courses/network/PostenReports.h"
#include "courses/network/RlyBahnPosBes.h"

#include "courses/support/CourseReportFixture.h"
#include "frame/BerAusw.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "support/QtTestHelpers.h"

#include <QAction>
#include <algorithm>
#include <QFontDatabase>
#include <QPointer>

using namespace rdesk;

namespace {

// Event with four controls, two courses and six categories, laid out so that each report rule
// shows up in the rows: a control used by no course (32), one used by a single course (31), one
// used by both (33), and five categories on Bahn A, one more than fits into a row of four.
class PostennetzReports : public test::CourseReportFixture
{
protected:
    PostennetzReports()
    {
        add("PosBes", {{"CodeNr", 1}, {"PTyp", 1}, {"PBes", "Start"}});
        for (int code : {31, 32, 33})
            add("PosBes", {{"CodeNr", code}, {"PBes", QStringLiteral("Posten %1").arg(code)}});
        // Bahn A names control 1 as its start. The course report still lists no course under
        // control 1, as it goes by the codes in the course parts.
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn A"}, {"AnzTb", 1}, {"AnzVar", 2}, {"StartCodeNr", 1}});
        add("Bahnen", {{"BahnNr", 2}, {"Bez", "Bahn B"}, {"AnzTb", 1}, {"AnzVar", 1}});
        // 32 stands after an empty entry: not used. 31 in both variants of Bahn A: Bahn A once.
        part(1, 1, "A", {31, 0, 32});
        part(2, 1, "B", {31, 33});
        part(3, 2, "A", {33});
        const char *names[] = {"Damen", "Herren", "Junioren", "Juniorinnen", "Senioren"};
        for (int nr = 1; nr <= 5; ++nr)
            add("Kat", {{"KatNr", nr}, {"KatLang", names[nr - 1]}, {"AnzL", 2}, {"BahnNr1", 1}, {"BahnNr2", nr == 2 ? 2 : 1}});
        // Herren run Bahn B on two legs: listed once.
        add("Kat", {{"KatNr", 6}, {"KatLang", "Herren B"}, {"AnzL", 2}, {"BahnNr1", 2}, {"BahnNr2", 2}});
    }
    // The window goes first, while the fixture's tables still exist: this body runs before the
    // base class is torn down. The QPointer is null if the window was deleted earlier, so it is
    // not deleted twice.
    ~PostennetzReports() override
    {
        if (window)
            delete window.data();
    }
    // Writes the codes to CodeNr1, CodeNr2 and so on in list order; a 0 in the list is stored as a
    // 0 and keeps its place.
    void part(int id, int bahnNr, const char *var, const QList<int> &codes)
    {
        QList<std::pair<QString, QVariant>> values{{"IdNr", id}, {"BahnNr", bahnNr}, {"TbNr", 1}, {"Var", var}};
        for (int k = 0; k < codes.size(); ++k)
            values.append({QStringLiteral("CodeNr%1").arg(k + 1), codes[k]});
        add("BahnTeil", values);
    }
    TRlyBahnPostennetzForm &openWindow()
    {
        window = new TRlyBahnPostennetzForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    QPointer<TRlyBahnPostennetzForm> window;
};

TEST_F(PostennetzReports, TheListOfTheMarkedControlsWithTheirNumber)
{
    TRlyBahnPostennetzForm &w = openWindow();
    // The handler has to be in place before the click, since miReportClick runs the range dialog
    // modally and only returns when it is closed.
    onNextModal([this](QDialog &d) {
        auto &range = static_cast<TBereichPostenForm &>(d);
        range.Frame()->btn_AllesClick(); // clears the marks
        // With no control marked, OK must fail with this message and leave the dialog open, so the
        // user can correct the marks and press OK again, as the next lines do.
        messages.answer(mrOk, QStringLiteral("Kein Posten ausgewaehlt"));
        EXPECT_FALSE(runGuarded([&] { range.OkClicked(); }));
        EXPECT_TRUE(range.isVisible());
        range.Frame()->btn_AllesClick(); // all again
        range.OkClicked();
    });
    w.miReportClick();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(w.ReportNumber, 1);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Postennetz"));
    // The closing line counts listed against existing controls, here 4 of 4.
    EXPECT_EQ(rows(*w.ChildDBReport),
              (QStringList{"1: 1 | Start", "1: 31 | Posten 31", "1: 32 | Posten 32", "1: 33 | Posten 33", "-",
                           "1:  | Anzahl Posten gesamt:  4/4", "-"}));
    EXPECT_TRUE(w.ChildDBReport->Line(1).Used);
    EXPECT_FALSE(w.miInterfaceReport->isVisible());
    EXPECT_FALSE(w.miLabelReport->isVisible());
    screenshot(w, QStringLiteral("courses_postennetz_report1.png"));
    w.miReportEndeClick();
}

TEST_F(PostennetzReports, CoursesAndCategoriesOfEachControl)
{
    TRlyBahnPostennetzForm &w = openWindow();
    EXPECT_TRUE(w.miRptBahnen->isEnabled());
    // Accepted as it opens, with the marks untouched; the 4/4 in the closing line shows that this
    // takes in every control.
    onNextModal([](QDialog &d) { d.accept(); });
    w.miRptBahnenClick();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(w.ReportNumber, 3);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Uebersicht Bahnen/Kategorien pro Posten"));
    const QStringList bahnA{"2: 1 | Bahn A", "3: Damen | Herren | Junioren | Juniorinnen", "3: Senioren |  |  | "};
    QStringList expected{"keep 10", "1: 1 | Start", "-", "keep 10", "1: 31 | Posten 31"};
    expected << bahnA << "-" << "keep 10" << "1: 32 | Posten 32" << "-" << "keep 10" << "1: 33 | Posten 33" << bahnA
             << "2: 2 | Bahn B" << "3: Herren | Herren B |  | " << "-" << "-" << "1:  | Anzahl Posten gesamt:  4/4"
             << "-";
    EXPECT_EQ(rows(*w.ChildDBReport), expected);
    screenshot(w, QStringLiteral("courses_postennetz_report3.png"));
    w.miReportEndeClick();
}

// A layout whose line 3 has no category column: the category rows are left
// out, and the report comes to its end.
TEST_F(PostennetzReports, ALayoutWithoutCategoryColumnsStillEnds)
{
    // The shipped layout is read from Default and the changed copy is saved one folder up, under
    // the same name. That copy has to exist before the report is built, because the report is
    // expected to use it instead of the shipped one.
    TReportGrid layout;
    ASSERT_TRUE(layout.LoadLayout(app->ReportDir + QStringLiteral("/Default/003010003.rpf")));
    layout.Line(3).Clear();
    ASSERT_TRUE(layout.SaveLayout(app->ReportDir + QStringLiteral("/003010003.rpf")));
    TRlyBahnPostennetzForm &w = openWindow();
    onNextModal([](QDialog &d) { d.accept(); });
    w.miRptBahnenClick();
    ASSERT_TRUE(w.IsReportMode());
    const QStringList r = rows(*w.ChildDBReport);
    // Courses must still appear, or the missing category rows would prove nothing.
    EXPECT_TRUE(r.contains(QStringLiteral("2: 2 | Bahn B")));
    EXPECT_FALSE(std::any_of(r.begin(), r.end(), [](const QString &row) { return row.startsWith(QLatin1String("3:")); }));
    w.miReportEndeClick();
}

TEST(PostenReports, NamesAreSetOutInRowsThatAlwaysTakeOne)
{
    const QStringList names{"A", "B", "C", "D", "E"};
    // Five names in rows of two give 2, 2 and 1; the last row is short and not padded.
    EXPECT_EQ(NamesInRows(names, 2), (QList<QStringList>{{"A", "B"}, {"C", "D"}, {"E"}}));
    EXPECT_EQ(NamesInRows(names, 5), (QList<QStringList>{names}));
    // A width of zero or less gives no rows at all, so a caller stepping through the rows comes to
    // an end.
    EXPECT_TRUE(NamesInRows(names, 0).isEmpty());
    EXPECT_TRUE(NamesInRows(names, -3).isEmpty());
    EXPECT_TRUE(NamesInRows({}, 4).isEmpty());
}

} // namespace
