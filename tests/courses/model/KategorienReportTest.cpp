// The reports of the leg-courses window with the shipped layouts: the courses
// of each category with its interface file, the teams and runners of each
// course, the runners passing each control.

#include "courses/model/KatBahnReports.h"
#include "courses/model/RlyBahnKategorien.h"
#include "courses/model/RlyBerBahnTz.h"

#include "courses/support/CourseReportFixture.h"
#include "data/WKInterface.h"
#include "entries/dialogs/BerKat.h"
#include "frame/BerAusw.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "support/QtTestHelpers.h"

#include <QAction>
#include <QPointer>

using namespace rdesk;

namespace {

class KategorienReports : public test::CourseReportFixture
{
protected:
    KategorienReports()
    {
        add("PosBes", {{"CodeNr", 1}, {"PTyp", 1}, {"PBes", "Start"}});
        for (int code = 31; code <= 36; ++code)
            add("PosBes", {{"CodeNr", code}, {"PBes", QStringLiteral("Posten %1").arg(code)}});
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn A"}, {"AnzTb", 1}, {"AnzVar", 2}, {"StartCodeNr", 1}});
        add("Bahnen", {{"BahnNr", 2}, {"Bez", "Bahn B"}, {"AnzTb", 1}, {"AnzVar", 1}});
        part(1, 1, "A", {31, 32, 33});
        part(2, 1, "B", {31, 34, 31}); // 31 twice on variant B
        part(3, 2, "A", {35, 36});
        // Herren: Bahn A on legs 1 and 3, Bahn B on leg 2; Damen: leg 2 without
        // course, so leg 3 is not looked at.
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 3}, {"BahnNr1", 1},
                    {"BahnNr2", 2}, {"BahnNr3", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 3}, {"BahnNr1", 2},
                    {"BahnNr2", -1}, {"BahnNr3", 1}});
        for (int id = 1; id <= 7; ++id)
            add("Teiln", {{"IdNr", id}, {"KatNr", id <= 5 ? 1 : 2}, {"StartNr", id}});
        // Team 1 runs A, A and B on its three legs; a runner of a team that is gone counts for nothing.
        runner(1, 1, "A");
        runner(1, 2, "A");
        runner(1, 3, "B");
        runner(99, 1, "A");
    }
    ~KategorienReports() override
    {
        if (window)
            delete window.data();
    }
    void part(int id, int bahnNr, const char *var, const QList<int> &codes)
    {
        QList<std::pair<QString, QVariant>> values{{"IdNr", id}, {"BahnNr", bahnNr}, {"TbNr", 1}, {"Var", var}};
        for (int k = 0; k < codes.size(); ++k)
            values.append({QStringLiteral("CodeNr%1").arg(k + 1), codes[k]});
        values.append({QStringLiteral("CodeNr%1").arg(codes.size() + 1), -1});
        add("BahnTeil", values);
    }
    void runner(int team, int leg, const char *var)
    {
        static int id = 0;
        add("TeilnSt", {{"IdNr", ++id}, {"StIdNr", team}, {"LNr", leg}, {"Var", var}});
    }
    TRlyBahnKategorienForm &openWindow()
    {
        window = new TRlyBahnKategorienForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    QPointer<TRlyBahnKategorienForm> window;
};

TEST_F(KategorienReports, TheCoursesOfEachCategoryAndTheirInterfaceFile)
{
    TRlyBahnKategorienForm &w = openWindow();
    onNextModal([](QDialog &d) { d.accept(); }); // the category range dialog, every category marked
    w.miReportClick();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(w.ReportNumber, 1);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Zuordnung Kategorie - Bahnen"));
    EXPECT_EQ(rows(*w.ChildDBReport),
              (QStringList{"keep 5", "1: 1 | Herren", "-", "2: 1 | Bahn A", "2: 2 | Bahn B", "2: 3 | Bahn A", "-", "-",
                           "keep 5", "1: 2 | Damen", "-", "2: 1 | Bahn B", "2: 2 | ", "2: 3 | Bahn A", "-", "-"}));
    EXPECT_TRUE(w.ChildDBReport->Line(1).Used);
    EXPECT_TRUE(w.ChildDBReport->Line(2).Used);
    EXPECT_TRUE(w.miInterfaceReport->isEnabled());
    EXPECT_EQ(w.ReportIds(), (std::vector<int>{1, 2}));

    // One line per category listed; a leg without course adds nothing, not even separators.
    TInterfaceOptions csv;
    QString header;
    w.InterfaceHeaderLine(csv, header);
    EXPECT_TRUE(header.startsWith(QStringLiteral("Katnr;Kurz;Lang;Bahnnummer1;Bahn1;Bahnnummer2;Bahn2;"))) << header.toStdString();
    EXPECT_TRUE(header.endsWith(QStringLiteral(";Bahnnummer10;Bahn10"))) << header.toStdString();
    TInterfaceOptions ssd;
    ssd.Format = ifSSD;
    QStringList csvLines, ssdLines;
    for (w.ReportMemDB.First(); !w.ReportMemDB.Eof(); w.ReportMemDB.Next()) {
        QString line;
        w.InterfaceDataLine(csv, line);
        csvLines << line;
        w.InterfaceDataLine(ssd, line);
        ssdLines << line;
    }
    EXPECT_EQ(csvLines, (QStringList{"1;\"H21\";\"Herren\";1;\"Bahn A\";2;\"Bahn B\";1;\"Bahn A\";",
                                     "2;\"D21\";\"Damen\";2;\"Bahn B\";1;\"Bahn A\";"}));
    EXPECT_EQ(ssdLines.value(1), QStringLiteral("    2D21   Damen               ") + QStringLiteral("    2")
                                     + QStringLiteral("Bahn B").leftJustified(30) + QStringLiteral("    1")
                                     + QStringLiteral("Bahn A").leftJustified(30));
    // A category gone since the report: "???".
    db::Table kat;
    daten->AttachTable(kat);
    kat.SetTableName(QStringLiteral("Kat"));
    kat.Open();
    ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), 2));
    kat.Delete();
    w.RptDB.Refresh();
    w.ReportMemDB.Last();
    QString gone;
    w.InterfaceDataLine(csv, gone);
    EXPECT_EQ(gone, QStringLiteral("???"));
    screenshot(w, QStringLiteral("courses_kategorien_report1.png"));
    w.miReportEndeClick();
    EXPECT_FALSE(w.IsReportMode());
}

TEST_F(KategorienReports, TeamsAndRunnersOfEachCourse)
{
    TRlyBahnKategorienForm &w = openWindow();
    EXPECT_TRUE(w.miBahnTeilnehmerzahlen->isEnabled());
    onNextModal([](QDialog &d) { d.accept(); }); // "Bahnen" and "Kategorien einzeln", every course marked
    w.miBahnTeilnehmerzahlenClick();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(w.ReportNumber, 42);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Bahnen/Posten Frequenz"));
    // Herren's five teams run Bahn A on two legs: 5 teams, 10 runners. Bahn B:
    // Herren on leg 2, Damen on leg 1; the category lines by name.
    EXPECT_EQ(rows(*w.ChildDBReport),
              (QStringList{"keep 2", "1: 1 | Bahn A | 5 | 10", "2: Herren | 5 | 10", "-",
                           "keep 3", "1: 2 | Bahn B | 7 | 7", "2: Damen | 2 | 2", "2: Herren | 5 | 5", "-"}));
    EXPECT_TRUE(w.ChildDBReport->Line(1).Used);
    EXPECT_FALSE(w.ChildDBReport->Line(2).Used);
    EXPECT_FALSE(w.miInterfaceReport->isEnabled());
    EXPECT_TRUE(w.miPublishReport->isEnabled());
    screenshot(w, QStringLiteral("courses_kategorien_report42.png"));
    w.miReportEndeClick();

    // Without the category lines; a course no category runs shows 0.
    add("Bahnen", {{"BahnNr", 3}, {"Bez", "Bahn C"}, {"AnzTb", 1}, {"AnzVar", 1}});
    onNextModal([](QDialog &d) {
        auto &range = static_cast<TBereichRlyBahnTzForm &>(d);
        range.SetKatEinzeln(false);
        // Bahn C came after the dialog was made: every course marked again.
        while (TBereichDialog::MarkedCount(range.CourseFrame()) != range.BahnenDB.RecordCount())
            range.CourseFrame()->btn_AllesClick();
        range.OkClicked();
    });
    w.miBahnTeilnehmerzahlenClick();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(rows(*w.ChildDBReport),
              (QStringList{"1: 1 | Bahn A | 5 | 10", "1: 2 | Bahn B | 7 | 7", "1: 3 | Bahn C | 0 | 0"}));
    w.miReportEndeClick();
}

TEST_F(KategorienReports, RunnersPassingEachControl)
{
    TRlyBahnKategorienForm &w = openWindow();
    onNextModal([](QDialog &d) {
        static_cast<TBereichRlyBahnTzForm &>(d).SetByControls(true);
        d.accept();
    });
    w.miBahnTeilnehmerzahlenClick();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(w.ReportNumber, 41);
    // The start code once per runner on Bahn A; 31 twice on variant B.
    EXPECT_EQ(rows(*w.ChildDBReport),
              (QStringList{"-", "1: 1 | Start | 2", "1: 31 | Posten 31 | 3", "1: 32 | Posten 32 | 1",
                           "1: 33 | Posten 33 | 1", "1: 34 | Posten 34 | 1", "1: 35 | Posten 35 | 1",
                           "1: 36 | Posten 36 | 1"}));
    screenshot(w, QStringLiteral("courses_kategorien_report41.png"));
    w.miReportEndeClick();
}

TEST_F(KategorienReports, TheRangeDialogRefusesAnEmptySelectionOfTheVisibleFrame)
{
    TRlyBahnKategorienForm &w = openWindow();
    TBereichRlyBahnTzForm &range = *w.TzRange;
    EXPECT_FALSE(range.ByControls());
    EXPECT_TRUE(range.KatEinzeln());
    EXPECT_FALSE(range.CourseFrame()->isHidden());
    EXPECT_TRUE(range.ControlFrame()->isHidden());
    range.CourseFrame()->btn_AllesClick(); // clears every mark
    messages.answer(mrOk, QStringLiteral("Keine Bahn ausgewaehlt"));
    EXPECT_FALSE(runGuarded([&] { range.OkClicked(); }));
    // The control frame still has its marks: with "Postens" OK passes.
    range.SetByControls(true);
    EXPECT_TRUE(range.CourseFrame()->isHidden());
    EXPECT_FALSE(range.ControlFrame()->isHidden());
    EXPECT_EQ(range.MarkedNumbers(), (QList<int>{1, 31, 32, 33, 34, 35, 36}));
    range.ControlFrame()->btn_AllesClick();
    messages.answer(mrOk, QStringLiteral("Kein Posten ausgewaehlt"));
    EXPECT_FALSE(runGuarded([&] { range.OkClicked(); }));
    // Closed without OK: the window stays in work mode.
    onNextModal([](QDialog &d) { d.reject(); });
    w.miBahnTeilnehmerzahlenClick();
    EXPECT_FALSE(w.IsReportMode());
    range.resize(420, 440);
    screenshot(range, QStringLiteral("courses_bereich_bahntz.png"));
}

// The category lines of a course keep character-code order, equal names in
// the order they came.
TEST(KatAnzList, OrdersByTextInCharacterCodeOrder)
{
    TKatAnzList list;
    list.Add(QStringLiteral("Herren"), 1, 1);
    list.Add(QStringLiteral("Damen"), 2, 2);
    list.Add(QStringLiteral("Herren"), 3, 3);
    list.Add(QStringLiteral("damen"), 4, 4); // lower case after upper case
    QStringList order;
    for (int i = 0; i < list.Count(); ++i)
        order << list.Item(i).Text + QString::number(list.Item(i).AnzTeiln);
    EXPECT_EQ(order, (QStringList{"Damen2", "Herren1", "Herren3", "damen4"}));
}

} // namespace
