// The window "Ziel: Weitere Berichte" opened from "Wettkampftag" >
// "Weitere Berichte" in the real main window: each of its four commands
// builds its report over the chosen runners; German screenshots.

#include "../manual/RealFinishProgram.h"

#include "finish/reports/RlyBerProt.h"
#include "finish/reports/RlyZielReports.h"
#include "frame/ModalDriver.h"

#include "report/RptGrids.h"

#include <QToolButton>

namespace rdesk::test {
namespace {

class ZielReportsWindowTest : public RealFinishProgram
{
};

TEST_F(ZielReportsWindowTest, EachCommandBuildsItsReport)
{
    setTeam(1, {{QStringLiteral("Ziel1"), 45 * Minute}, {QStringLiteral("Start2"), 45 * Minute}});
    setTeam(2, {{QStringLiteral("NcKen1"), 2}});
    auto *w = openFromMenu<TRlyZielReportsForm>("miZielReports");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ziel: Weitere Berichte"));
    // SportIdent event: the SportIdent button of the missing chips.
    EXPECT_TRUE(w->findChild<QToolButton *>(QStringLiteral("tbZielSIPruefen"))->isVisibleTo(w));
    EXPECT_FALSE(w->findChild<QToolButton *>(QStringLiteral("tbZielEmitPruefen"))->isVisibleTo(w));
    screenshot(*w, QStringLiteral("RlyZielReports.png"));

    struct Case
    {
        QAction *command;
        QString title, contains;
    };
    const Case cases[] = {
        {w->miReport, QStringLiteral("Zielprotokoll"), QStringLiteral("Brenck")},
        {w->miZielPruefen, QStringLiteral("Pr\u00fcfung fehlende L\u00e4ufer"), QStringLiteral("Zusammenfassung nach Kategorien")},
        {w->miZielSIPruefen, QStringLiteral("Pr\u00fcfung fehlende Chips"), QStringLiteral("Brenck")},
        {w->miRptNC, QStringLiteral("L\u00e4ufer ohne Wertung"), QStringLiteral("Jost")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // every report asks for its runners first: all of them, as marked
        whenModal<TBereichRlyZielProtForm>([](TBereichRlyZielProtForm &d) { d.btn_OKClick(); });
        c.command->trigger();
        ASSERT_TRUE(eventually([&] { return w->IsReportMode(); }));
        EXPECT_EQ(w->windowTitle(), c.title);
        QStringList rows;
        for (int i = 0; i < w->ChildDBReport->Rows.Count(); ++i)
            rows << w->ChildDBReport->Rows.Text(i);
        EXPECT_TRUE(rows.join(u'\n').contains(c.contains)) << rows.join(u'\n').toStdString();
        screenshot(*w, QStringLiteral("RlyZielReports%1.png").arg(++n));
        w->miReportEnde->trigger();
        ASSERT_TRUE(eventually([&] { return !w->IsReportMode(); }));
    }
}

} // namespace
} // namespace rdesk::test
