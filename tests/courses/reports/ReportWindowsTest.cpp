// The reports of the courses window and of the distribution window, offscreen,
// with the shipped factory layouts.

#include "courses/descriptions/IOFSheetBox.h"
#include "courses/forking/RlyBahnVerteilung.h"
#include "courses/forking/RlyBerKombi.h"
#include "courses/model/RlyBahnBahnen.h"
#include "courses/reports/BahnReports.h"

#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKDatenFixture.h"
#include "frame/BerAusw.h"
#include "frame/PmDBGrid.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPointer>

using namespace rdesk;

namespace {

class ReportWindows : public test::WKDatenFixture
{
protected:
    ReportWindows()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        messages.allowUnexpected(true); // the text font of the descriptions may be missing
        const QString f = eventFolder(1);
        for (int code = 31; code <= 36; ++code)
            addRow(f, QStringLiteral("PosBes"), {{QStringLiteral("CodeNr"), code},
                                                 {QStringLiteral("PBes"), QStringLiteral("Posten %1").arg(code)}});
        addRow(f, QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 1}, {QStringLiteral("Bez"), QStringLiteral("Lang")},
                                             {QStringLiteral("AnzTb"), 2}, {QStringLiteral("AnzVar"), 2},
                                             {QStringLiteral("ZielStr"), 80}, {QStringLiteral("ZielTyp"), 0},
                                             {QStringLiteral("StartCodeNr"), -1}});
        int id = 0;
        auto part = [&](int tb, const char *var, QList<int> codes) {
            QVariantMap row{{QStringLiteral("IdNr"), ++id}, {QStringLiteral("BahnNr"), 1}, {QStringLiteral("TbNr"), tb},
                            {QStringLiteral("Var"), QString::fromLatin1(var)}, {QStringLiteral("BahnKm"), 1.5},
                            {QStringLiteral("BahnHm"), 20}};
            for (int k = 0; k < codes.size(); ++k)
                row.insert(QStringLiteral("CodeNr%1").arg(k + 1), codes.at(k));
            addRow(f, QStringLiteral("BahnTeil"), row);
        };
        part(1, "A", {31, 32});
        part(1, "B", {33});
        part(2, "A", {34, 35});
        part(2, "B", {36});
        addRow(f, QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 1}, {QStringLiteral("KatKurz"), QStringLiteral("H21")},
                                          {QStringLiteral("KatLang"), QStringLiteral("Herren 21")},
                                          {QStringLiteral("AnzL"), 2}, {QStringLiteral("BahnNr1"), 1},
                                          {QStringLiteral("BahnNr2"), 1}});
        const QStringList vars{"AB", "BA", "AA", "BB"};
        int runner = 0;
        for (int team = 1; team <= 2; ++team) {
            addRow(f, QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), team}, {QStringLiteral("KatNr"), 1},
                                                {QStringLiteral("StartNr"), 100 + team}, {QStringLiteral("ClubNr"), -1},
                                                {QStringLiteral("StBez"), QStringLiteral("Team %1").arg(team)}});
            for (int leg = 1; leg <= 2; ++leg) {
                addRow(f, QStringLiteral("TeilnSt"), {{QStringLiteral("IdNr"), ++runner}, {QStringLiteral("StIdNr"), team},
                                                      {QStringLiteral("LNr"), leg},
                                                      {QStringLiteral("Var"), vars.at(runner - 1)},
                                                      {QStringLiteral("Name"), QStringLiteral("Laeufer%1").arg(runner)}});
            }
        }
        for (int report = 1; report <= 3; ++report)
            EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, 3020, report));
        for (int report = 1; report <= 5; ++report)
            EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, 3080, report));
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    }

    static QStringList lineRows(const TReportGrid &g)
    {
        QStringList rows;
        for (int i = 0; i < g.Rows.Count(); ++i)
            rows << g.Rows.Text(i);
        return rows;
    }
};

} // namespace

TEST_F(ReportWindows, CoursesWindowListsCoursesAndDrawsTheirDescriptions)
{
    QPointer<TRlyBahnBahnenForm> w = new TRlyBahnBahnenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    w->CreateRangeDialog();
    w->ReportNumber = 1;
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    const QStringList rows = lineRows(*w->ChildDBReport);
    EXPECT_TRUE(rows.contains(Translate(QStringLiteral("Anzahl Bahnen gesamt:")) + QStringLiteral("  1/1")))
        << rows.join(u'|').toStdString();
    EXPECT_EQ(w->ListedCourses(), std::vector<int>{1});
    w->miReportEndeClick();

    // Symbol sheets of every combination.
    w->KombiRangeDialog->ShowKombis();
    w->KombiRangeDialog->Frame()->Grid()->SelectAllRows();
    w->ReportNumber = 2;
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IOFBox->List());
    EXPECT_EQ(w->IOFBox->List()->Count(), 4);
    EXPECT_FALSE(w->IOFBox->isHidden());
    w->resize(900, 700);
    EXPECT_TRUE(w->grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_bahnen_sheets.png")));
    const QString pdf = folder.file(QStringLiteral("bahnen_sheets.pdf"));
    w->ChildDBReport->PrinterName = pdf;
    w->AskPrintDialog = false;
    w->miPrintClick();
    EXPECT_TRUE(QFile::exists(pdf));
    w->miReportEndeClick();
    EXPECT_TRUE(w->IOFBox->isHidden());
    EXPECT_EQ(w->IOFBox->List(), nullptr) << "the sheets are released with the report";

    // The text descriptions.
    w->ReportNumber = 3;
    w->SwitchToReportMode();
    EXPECT_TRUE(lineRows(*w->ChildDBReport).contains(QStringLiteral("1\t(31)\tPosten 31\t")))
        << lineRows(*w->ChildDBReport).join(u'|').toStdString();
    w->miReportEndeClick();
    delete w.data();
}

TEST_F(ReportWindows, DistributionWindowCountsChecksAndDescribesEachRunner)
{
    QPointer<TRlyBahnVerteilungForm> w = new TRlyBahnVerteilungForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    w->CreateRangeDialog();

    w->ReportNumber = 2;
    w->SwitchToReportMode();
    QStringList rows = lineRows(*w->ChildDBReport);
    // AB on leg 1, BA on leg 2, AA on leg 1, BB on leg 2: four combinations, one runner each.
    int counted = 0;
    for (const QString &r : rows)
        if (r.startsWith(QStringLiteral("AA\t")) || r.startsWith(QStringLiteral("AB\t"))
            || r.startsWith(QStringLiteral("BA\t")) || r.startsWith(QStringLiteral("BB\t")))
            ++counted;
    EXPECT_EQ(counted, 4) << rows.join(u'|').toStdString();
    w->miReportEndeClick();

    w->ReportNumber = 4;
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IOFBox->List());
    EXPECT_EQ(w->IOFBox->List()->Count(), 4) << "one sheet per leg runner";
    w->resize(900, 700);
    EXPECT_TRUE(w->grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_verteilung_sheets.png")));
    w->miReportEndeClick();
    EXPECT_EQ(w->IOFBox->List(), nullptr);

    w->ReportNumber = 5;
    w->SwitchToReportMode();
    rows = lineRows(*w->ChildDBReport);
    EXPECT_TRUE(rows.contains(QStringLiteral("1\t(31)\tPosten 31\t"))) << rows.join(u'|').toStdString();
    w->miReportEndeClick();
    delete w.data();
}
