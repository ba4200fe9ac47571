// The draw window: the state of the shown category, moving a team with the
// mouse in a category numbered by categories, the check report and the
// question when closing after a change.

#include "startlists/WindowFixture.h"
#include "startlists/draw/RlyStlErstellen.h"

#include "data/WKCfg.h"

#include <gtest/gtest.h>

using namespace rdesk;

class DrawWindow : public test::StlWindowFixture
{
protected:
    DrawWindow()
    {
        add("Club", {{"ClubNr", 5}, {"Ort", "Bern"}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 3}, {"StartZ1", 0},
                    {"Vakant", 0}, {"StartNr1", 101}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 3}});
        for (int id = 1; id <= 3; ++id)
            add("Teiln", {{"IdNr", id}, {"KatNr", 1}, {"ClubNr", 5}, {"StBez", QString::number(id)},
                          {"StartNr", 100 + id}});
    }
};

TEST_F(DrawWindow, ShowsTheCategoryMovesTeamsAndChecksTheNumbers)
{
    messages.answer(mrOk, "Die Startlisten-Organisation ist fehlerhaft.");
    QPointer<TRlyStlErstellenForm> w = new TRlyStlErstellenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    EXPECT_EQ(w->State(), ksInOrder);
    ASSERT_EQ(w->Grid().rows.size(), 3u);
    EXPECT_EQ(w->Grid().rows[0].name, "Bern 1");
    EXPECT_EQ(w->windowTitle(), "Startliste erstellen [Herren]");
    screenshot(*w, "RlyStlErstellen.png");

    // Team of row 1 onto row 3: the numbers stay on their places.
    w->DropRow(0, 2);
    EXPECT_EQ(stored("Teiln", "IdNr", 2, "StartNr").toInt(), 101);
    EXPECT_EQ(stored("Teiln", "IdNr", 3, "StartNr").toInt(), 102);
    EXPECT_EQ(stored("Teiln", "IdNr", 1, "StartNr").toInt(), 103);
    EXPECT_TRUE(w->Renumbered());

    // A category without start time.
    messages.answer(mrOk, "Fuer diese Kategorie sind keine Vakantplaetze definiert.");
    w->ChildDB.Locate("KatNr", 2);   // the window follows the category cursor
    EXPECT_EQ(w->State(), ksNotOrganised);

    // The check report: no team without number, no gap.
    w->miReportClick();
    ASSERT_TRUE(w->IsReportMode());
    const QString report = reportText(*w->ChildDBReport);
    EXPECT_EQ(report.count("+++ keine Fehler"), 2) << report.toStdString();
    EXPECT_TRUE(report.contains("nach Kategorien"));
    w->miReportEndeClick();
    EXPECT_FALSE(w->Renumbered());   // the report was looked at: no question
    EXPECT_TRUE(closeWindow(w));
}

#include "ui_RlyStlErstellen.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QHeaderView>
#include <QTableWidget>

// Moving a team with the mouse: past the drag distance its number and name
// follow the pointer and its row is marked; the release on another place
// drops it there, and the image goes.
TEST_F(DrawWindow, TheMovedTeamFollowsThePointer)
{
    messages.answer(mrOk, "Die Startlisten-Organisation ist fehlerhaft.");
    QPointer<TRlyStlErstellenForm> w = new TRlyStlErstellenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    w->show();
    QTableWidget &t = *w->ui->tbl_Kat;
    QWidget *viewport = t.viewport();
    const QPoint from = t.visualRect(t.model()->index(0, 1)).center();
    const QPoint to = t.visualRect(t.model()->index(2, 1)).center();
    auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(1, 0), Qt::LeftButton);
    EXPECT_TRUE(!w->DragImage() || !w->DragImage()->isVisible());   // within the drag distance
    send(QEvent::MouseMove, to, Qt::LeftButton);
    ASSERT_NE(w->DragImage(), nullptr);
    EXPECT_TRUE(w->DragImage()->isVisible());
    EXPECT_TRUE(w->DragImage()->text().contains("101  Bern 1")) << w->DragImage()->text().toStdString();
    EXPECT_EQ(t.item(0, 1)->background().color(), QColor(0x00, 0xFF, 0xFF));
    EXPECT_EQ(t.currentRow(), 2);   // the selection follows the pointer
    screenshot(*w, "RlyStlErstellen_Drag.png");
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_FALSE(w->DragImage()->isVisible());
    EXPECT_EQ(stored("Teiln", "IdNr", 1, "StartNr").toInt(), 103);
    EXPECT_EQ(stored("Teiln", "IdNr", 2, "StartNr").toInt(), 101);
    messages.answer(mrCancel, "Zur Sicherheit");   // no check report now
    EXPECT_TRUE(closeWindow(w));
}

// Before the draw: teams entered without start numbers (none is -1) and a
// category whose first number is not set yet. No cell and no prompt shows
// "-1"; the window opens wide enough for its German texts.
TEST_F(DrawWindow, BeforeTheDrawNoNumberShowsAsMinusOne)
{
    add("Kat", {{"KatNr", 3}, {"KatKurz", "M45"}, {"KatLang", "Mixed"}, {"AnzL", 2}, {"StartZ1", 0},
                {"Vakant", 0}, {"StartNr1", -1}});
    for (int id = 10; id <= 11; ++id)
        add("Teiln", {{"IdNr", id}, {"KatNr", 3}, {"ClubNr", 5}, {"StBez", QString::number(id)},
                      {"StartNr", -1}, {"StBlock", -1}});
    messages.answer(mrOk, "Die Startlisten-Organisation ist fehlerhaft.");
    QPointer<TRlyStlErstellenForm> w = new TRlyStlErstellenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    ASSERT_TRUE(w->ChildDB.Locate("KatNr", 3));
    ASSERT_EQ(w->Grid().rows.size(), 2u);
    QTableWidget &t = *w->ui->tbl_Kat;
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c)
            EXPECT_FALSE(t.item(r, c) && t.item(r, c)->text().contains("-1")) << r << "," << c;
    EXPECT_FALSE(w->windowTitle().contains("-1"));
    w->show();
    QCoreApplication::processEvents();
    // Every text of the top panel fits.
    for (const char *name : {"lbl_StlVakant", "lbl_Zeitformat"}) {
        QLabel *label = w->findChild<QLabel *>(QLatin1String(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_GE(label->width(), label->sizeHint().width()) << name;
    }
    for (int c = 0; c < t.columnCount(); ++c)
        EXPECT_GE(t.columnWidth(c), t.horizontalHeader()->fontMetrics().horizontalAdvance(t.horizontalHeaderItem(c)->text()))
            << c;
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w->grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/RlyStlErstellen_BeforeDraw.png")));
    EXPECT_TRUE(closeWindow(w));
}
