// The forking distribution window and the dialog of the automatic distribution, offscreen.

#include "courses/forking/KombiAutoDlg.h"
#include "courses/forking/RlyBahnVerteilung.h"

#include "data/WKDatenFixture.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "support/KeyboardUser.h"

#include <QDir>
#include <QFontDatabase>
#include <QPointer>
#include <QTest>

using namespace rdesk;

namespace {

// Sets up category H21 with six teams of three legs. Legs 1 and 3 share the forked course 1, while
// leg 2 runs course 2, which has a single variant. All runners start without a string, so each
// string found later was put there by the window.
class VerteilungWindow : public test::WKDatenFixture
{
protected:
    VerteilungWindow()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        const QString f = eventFolder(1);
        addRow(f, QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 1}, {QStringLiteral("Bez"), QStringLiteral("Lang")},
                                             {QStringLiteral("AnzTb"), 2}, {QStringLiteral("AnzVar"), 2}});
        addRow(f, QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 2}, {QStringLiteral("Bez"), QStringLiteral("Kurz")},
                                             {QStringLiteral("AnzTb"), 2}, {QStringLiteral("AnzVar"), 1}});
        addRow(f, QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 1}, {QStringLiteral("KatKurz"), QStringLiteral("H21")},
                                          {QStringLiteral("AnzL"), 3}, {QStringLiteral("BahnNr1"), 1},
                                          {QStringLiteral("BahnNr2"), 2}, {QStringLiteral("BahnNr3"), 1}});
        // Runner ids run on across the teams: leg 1 of team 2 is runner 4, and the last one is 18.
        int runner = 0;
        for (int team = 1; team <= 6; ++team) {
            addRow(f, QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), team}, {QStringLiteral("KatNr"), 1},
                                                {QStringLiteral("StartNr"), 100 + team}, {QStringLiteral("ClubNr"), -1}});
            for (int leg = 1; leg <= 3; ++leg)
                addRow(f, QStringLiteral("TeilnSt"), {{QStringLiteral("IdNr"), ++runner}, {QStringLiteral("StIdNr"), team},
                                                      {QStringLiteral("LNr"), leg}, {QStringLiteral("Var"), QString()}});
        }
    }
    // A second category "D21": two legs on one course of one part in two
    // variants, four teams (7 to 10) without strings.
    void addD21()
    {
        // The tests call this before openWindow, so the second category is already there when the
        // window loads its data.
        const QString f = eventFolder(1);
        addRow(f, QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 3}, {QStringLiteral("Bez"), QStringLiteral("Einzel")},
                                             {QStringLiteral("AnzTb"), 1}, {QStringLiteral("AnzVar"), 2}});
        addRow(f, QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 2}, {QStringLiteral("KatKurz"), QStringLiteral("D21")},
                                          {QStringLiteral("AnzL"), 2}, {QStringLiteral("BahnNr1"), 3},
                                          {QStringLiteral("BahnNr2"), 3}});
        // Starts at 100 so that the first runner is 101 and cannot collide with the 18 runners of
        // H21.
        int runner = 100;
        for (int team = 7; team <= 10; ++team) {
            addRow(f, QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), team}, {QStringLiteral("KatNr"), 2},
                                                {QStringLiteral("StartNr"), 100 + team}, {QStringLiteral("ClubNr"), -1}});
            for (int leg = 1; leg <= 2; ++leg)
                addRow(f, QStringLiteral("TeilnSt"), {{QStringLiteral("IdNr"), ++runner}, {QStringLiteral("StIdNr"), team},
                                                      {QStringLiteral("LNr"), leg}, {QStringLiteral("Var"), QString()}});
        }
    }
    ~VerteilungWindow() override
    {
        // The pointer turns null when a test has already deleted the window, so it is not deleted
        // twice. This body runs before the base fixture is destroyed, so the window goes first.
        if (window)
            delete window.data();
    }

    // The fixture tracks a single window. A test that wants another one has to delete the first
    // before calling this again, or the destructor will miss it.
    TRlyBahnVerteilungForm &openWindow()
    {
        window = new TRlyBahnVerteilungForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }

    // Enters the strings through SetText, the first for Var1, the second for Var2 and so on, and
    // leaves the record unsaved. The caller decides how it is posted.
    void type(TRlyBahnVerteilungForm &w, QStringList vars)
    {
        // After a refused save the record is still being edited, so a second call carries on with
        // the same edit instead of starting a new one.
        if (w.ChildDB.State() == db::dsBrowse)
            w.ChildDB.Edit();
        for (int leg = 1; leg <= vars.size(); ++leg)
            w.ChildDB.FieldByName(QStringLiteral("Var%1").arg(leg)).SetText(vars.at(leg - 1));
    }

    // Reads the strings of a team from TeilnSt through a table of its own. It shows what was
    // really saved, not what the window holds in an open edit.
    QStringList stored(int team)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.SetIndexName(QStringLiteral("StLNr"));
        t.Open();
        // The same team number as lower and upper limit cuts the index down to the runners of this
        // team. The rows then come in leg order, which the expected lists depend on.
        t.SetRange({team}, {team});
        QStringList vars;
        for (t.First(); !t.Eof(); t.Next())
            vars << t.FieldByName(QStringLiteral("Var")).AsString();
        return vars;
    }

    QPointer<TRlyBahnVerteilungForm> window;
};

} // namespace

TEST_F(VerteilungWindow, SavingATeamChecksItsStringsAndWritesTheRunners)
{
    TRlyBahnVerteilungForm &w = openWindow();
    EXPECT_EQ(w.Legs[0].Bez, QStringLiteral("Lang"));
    // Legs 1 and 3 share course 1 (2 variants): examples BA and AB; leg 2 AA.
    type(w, {"ab", "AA", "ab"});
    // Legs 1 and 3 both hold AB, so each part is run twice in one variant. This is a question
    // rather than a refusal, and No has to keep the record in edit with nothing written for legs 1
    // and 3.
    messages.answer(mrNo, QStringLiteral("Varianten fehlen oder kommen doppelt vor"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    EXPECT_EQ(w.ChildDB.State(), db::dsEdit);
    // Leg 2 runs the course of one variant: its runner got A per part when the window opened.
    EXPECT_EQ(stored(1), (QStringList{"", "AA", ""}));
    // Overwrites the same open edit. C is outside the single variant of course 2, which is refused
    // outright without the choice to save anyway.
    type(w, {"AB", "AC", "BA"});
    messages.answer(mrOk, QStringLiteral("Erlaubte Varianten: A - A"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    type(w, {"AB", "AA", "BA"});
    w.miPostClick();
    EXPECT_EQ(w.ChildDB.State(), db::dsBrowse);
    // AB and BA cover both variants in each part, so this save goes through without a message and
    // reaches the three runners.
    EXPECT_EQ(stored(1), (QStringList{"AB", "AA", "BA"}));
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("Var3")).AsString(), QStringLiteral("BA"));
}

TEST_F(VerteilungWindow, TheDistributionCopiesTheTemplatesOfTheFilteredCategory)
{
    TRlyBahnVerteilungForm &w = openWindow();
    w.SetKatFilter(1);
    EXPECT_TRUE(w.miKOmbiAuto->isEnabled());
    // Teams 1 and 2 become two different templates, AB AA BA and BA AA AB, so it shows later which
    // one a team has copied.
    type(w, {"AB", "AA", "BA"});
    w.miPostClick();
    w.ChildDB.Next();
    type(w, {"BA", "AA", "AB"});
    w.miPostClick();

    int templates = 6;
    // Takes the place of the dialog that asks for the number. The lambda holds templates by
    // reference, so changing the variable changes the next answer.
    w.AskTemplates = [&templates](int &n) {
        n = templates;
        return true;
    };
    // Six templates for six teams leave nobody to copy to, so only the message comes and the
    // strings stay as they are.
    messages.answer(mrOk, QStringLiteral("Keine Staffeln mehr zu bearbeiten"));
    w.miKOmbiAutoClick();
    EXPECT_EQ(stored(3), (QStringList{"", "AA", ""}));

    templates = 2;
    w.miKOmbiAutoClick();
    // The templates are dealt out in turn after the first two teams: 3 and 5 copy team 1, 4 and 6
    // copy team 2.
    for (int team : {3, 5})
        EXPECT_EQ(stored(team), (QStringList{"AB", "AA", "BA"})) << team;
    for (int team : {4, 6})
        EXPECT_EQ(stored(team), (QStringList{"BA", "AA", "AB"})) << team;
    // The last edit was on team 2, yet the distribution ends with the cursor on the first row.
    EXPECT_EQ(w.ChildDB.RecNo(), 1);

    // A finish time asks first; No leaves everything as it is.
    addRow(eventFolder(1), QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), 7}, {QStringLiteral("KatNr"), 1},
                                                     {QStringLiteral("Ziel2"), 36000}});
    // The team was added directly to the table, so the window has to reload before it can notice
    // the finish time.
    w.ChildDB.Refresh();
    messages.answer(mrNo, QStringLiteral("Einige Staffeln haben bereits Zielzeiten."));
    w.miKOmbiAutoClick();
    // An answer that no message asked for would still be queued, so 0 proves that the question
    // came up.
    EXPECT_EQ(messages.pendingAnswers(), 0);

    w.resize(760, 460);
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_bahnverteilung.png")));
}

// Only an empty number is refused: 0 takes the first team as the template.
TEST_F(VerteilungWindow, OnlyAnEmptyTemplateCountIsRefused)
{
    struct Case
    {
        const char *text;
        bool accepted;
    };
    for (const Case &c : {Case{"", false}, Case{"0", true}, Case{"2", true}}) {
        TKombiAutoForm dialog(nullptr, -1);
        dialog.SetText(QLatin1String(c.text));
        if (!c.accepted)
            messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
        // The return value is ignored because refused and accepted cases share this line. The
        // dialog result below tells them apart.
        runGuarded([&] { dialog.btn_OKClick(); });
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
    }
}

TEST_F(VerteilungWindow, TheTeamSearchIsOfferedOnlyInASortOrder)
{
    TRlyBahnVerteilungForm &w = openWindow();
    EXPECT_FALSE(w.miSuchen->isEnabled()); // order of entry
    w.fld_indexname->SelectIndex(QStringLiteral("StartNr"));
    // The enabled state is recomputed explicitly, so the check does not depend on when the window
    // would do it by itself.
    w.UpdateActions();
    EXPECT_TRUE(w.miSuchen->isEnabled());
}

// Under "Alle" every category distributes the strings of its own first
// teams; 0 templates count as one; a template without the string of a
// forked leg is named (its copies would lose theirs) and nothing changes.
TEST_F(VerteilungWindow, UnderAllEveryCategoryCopiesItsOwnTemplates)
{
    addD21();
    TRlyBahnVerteilungForm &w = openWindow();
    EXPECT_TRUE(w.miKOmbiAuto->isEnabled());
    int templates = 1;
    w.AskTemplates = [&templates](int &n) {
        n = templates;
        return true;
    };
    // Team 1 has no string for leg 1 yet. Leg 2 is not the one named, since its course of one
    // variant was filled with AA when the window opened.
    messages.answer(mrOk, QStringLiteral("Die Vorlage hat noch keine Variante: H21 101, Strecke 1"));
    w.miKOmbiAutoClick();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // The window moves to the very cell that is missing, team 1 in column Var1, so the string can
    // be typed at once.
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), 1);
    EXPECT_EQ(w.Grid->CurrentColumn(), w.Grid->ColumnOfField(QStringLiteral("Var1")));
    EXPECT_EQ(stored(4), (QStringList{"", "AA", ""}));

    type(w, {"AB", "AA", "BA"});
    w.miPostClick();
    // Team 7 is the first of D21 and therefore its template. Its two legs share a course of one
    // part in two variants, so A and B make a complete pair.
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("IdNr"), 7));
    type(w, {"A", "B"});
    w.miPostClick();
    templates = 0;
    w.miKOmbiAutoClick();
    // With one template per category, teams 2 to 6 copy team 1 and teams 8 to 10 copy team 7.
    // Neither category takes strings from the other.
    for (int team = 1; team <= 6; ++team)
        EXPECT_EQ(stored(team), (QStringList{"AB", "AA", "BA"})) << team;
    for (int team = 7; team <= 10; ++team)
        EXPECT_EQ(stored(team), (QStringList{"A", "B"})) << team;

    w.SetKatFilter(2);
    // The filter leaves the four teams of D21, so four templates leave none to fill.
    templates = 4;
    messages.answer(mrOk, QStringLiteral("Keine Staffeln mehr zu bearbeiten"));
    w.miKOmbiAutoClick();
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// Variants typed into the leg cells of a team stay, however the organiser
// goes from cell to cell: a click into each cell (also the one that has the
// focus already) and typing at once, or Tab.
TEST_F(VerteilungWindow, EveryTypedVariantStays)
{
    addD21();
    TRlyBahnVerteilungForm &w = openWindow();
    w.resize(900, 500);
    // Simulated keys go to the focused widget, so the window has to be shown and active before
    // anything is typed.
    ASSERT_TRUE(test::showActive(w));
    w.SetKatFilter(2);
    auto *grid = w.findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(grid, nullptr);
    // Clicks the middle of the given field's cell in the current row, then handles pending events
    // so that the click has taken effect before the first key arrives.
    const auto click = [&](const char *field) {
        const QModelIndex cell = grid->Model()->index(grid->currentIndex().row(), grid->ColumnOfField(QLatin1String(field)));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QCoreApplication::processEvents();
    };
    struct Case
    {
        const char *how;
        int team;
        // Each variant takes a different route but must end with A in Var1 and B in Var2.
        std::function<void()> typeAB;
    };
    const Case cases[] = {
        {"a click into each cell", 7, [&] { click("Var1"); test::typeText(QStringLiteral("A")); click("Var2"); test::typeText(QStringLiteral("B")); }},
        {"the second cell first", 8, [&] { click("Var2"); test::typeText(QStringLiteral("B")); click("Var1"); test::typeText(QStringLiteral("A")); }},
        {"Tab", 9, [&] { click("Var1"); test::typeText(QStringLiteral("A")); test::pressKey(Qt::Key_Tab); test::typeText(QStringLiteral("B")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("IdNr"), c.team));
        // Every case starts from the same cell. In the first and third case the opening click
        // therefore hits the cell that is already current.
        grid->SelectField(QStringLiteral("Var1"));
        grid->setFocus();
        c.typeAB();
        // Return has to post the whole record, which the next two checks confirm in the window and
        // in the table.
        test::pressKey(Qt::Key_Return);
        EXPECT_EQ(w.ChildDB.State(), db::dsBrowse);
        EXPECT_EQ(stored(c.team), (QStringList{"A", "B"}));
    }
    // A and B form a valid pair, so no case may have raised a message on the way.
    EXPECT_EQ(messages.shown().size(), 0);
}
