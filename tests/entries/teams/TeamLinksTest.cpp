// The team entry window's links: club commands, the runner's address, the
// archive window beside it, the tool buttons of its own commands and the
// focus colour of the grids.

#include "TeamWindowFixture.h"

#include "../../frame/ModalDriver.h"
#include "support/QtTestHelpers.h"
#include "ui_RlyMldTeilnehmer.h"

#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "entries/master/AdressDlg.h"
#include "entries/master/ClubDlg.h"
#include "entries/master/NavArchivSuchen.h"
#include "entries/master/NavMldDirClubArchiv.h"
#include "frame/PmDBGrid.h"

#include "ui_AdressDlg.h"
#include "ui_ClubDlg.h"
#include "ui_NavMldDirClubArchiv.h"

#include <QApplication>
#include <QHeaderView>
#include <QToolButton>

using namespace rdesk;

namespace {

// Checks what the window's commands do to the current team or leg, starting from one stored team
// of club 12 with four legs named "N.N.". The rows are in the tables before a window exists, so
// each test first sets the configuration it needs and then calls openWindow(). Modal dialogs are
// answered by a handler registered with whenModal before the command that opens them. A value
// handed back by a dialog leaves the row in edit, and it is stored only by miPostClick().
class TeamLinks : public test::TeamWindowFixture
{
protected:
    TeamLinks()
    {
        addTeam(1, 1, 1, 12, QStringLiteral("Eins"));
        for (int leg = 1; leg <= 4; ++leg)
            addRunner(10 + leg, 1, leg, QStringLiteral("N.N."));
    }
    // Reads the window's current team row, so while that row is in edit it gives the new club
    // number before it has been posted.
    int teamClub() { return w().ChildDB.FieldByName(QStringLiteral("ClubNr")).AsInteger(); }
};

} // namespace

TEST_F(TeamLinks, ANewClubFromTheClubDialogBecomesTheTeamsClub)
{
    openWindow();
    int made = -1;
    // Registered before the trigger, because the trigger returns only after the dialog has closed.
    // `made` starts at -1, so the check for a number above 0 also fails when no dialog appeared.
    test::whenModal<TClubForm>([&made](TClubForm &dialog) {
        EXPECT_TRUE(dialog.IsNew());
        dialog.OkClicked();
        made = dialog.ClubNr;
    });
    w().miMldClubNeu->trigger();
    ASSERT_GT(made, 0);
    // The new club is only entered into the team row. The count in "Teiln" is therefore taken
    // after the post, when one team carries the number.
    EXPECT_EQ(w().ChildDB.State(), db::dsEdit);
    EXPECT_EQ(teamClub(), made);
    EXPECT_FALSE(w().ClubDialogOpen);
    w().miPostClick();
    EXPECT_EQ(w().ChildDB.State(), db::dsBrowse);
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("ClubNr"), made), 1);
    // a cancelled dialog changes nothing
    test::whenModal<TClubForm>([](TClubForm &dialog) { dialog.CancelClicked(); });
    w().miMldClubNeu->trigger();
    EXPECT_EQ(w().ChildDB.State(), db::dsBrowse);
    EXPECT_EQ(teamClub(), made);
}

TEST_F(TeamLinks, TheClubOfTheTeamIsEditedInTheClubDialog)
{
    openWindow();
    EXPECT_TRUE(w().miMldClubEdit->isEnabled());
    test::whenModal<TClubForm>([](TClubForm &dialog) {
        EXPECT_FALSE(dialog.IsNew());
        // The dialog must open on the club of the current team, which is 12 from the fixture, and
        // not on a new record.
        EXPECT_EQ(dialog.ui->fld_ClubNr->text(), QStringLiteral("12"));
        dialog.ui->fld_ClubOrt->setText(QStringLiteral("Müllheim-Dorf"));
        dialog.Binding.UpdateRecord();
        dialog.OkClicked();
    });
    w().miMldClubEdit->trigger();
    // Unlike a new club, an edited one leaves the team row in browse: its club number stays 12 and
    // only the club's own record changes. The name is looked up through the window's ClubDB, so
    // the window must see the new town too.
    EXPECT_EQ(w().ChildDB.State(), db::dsBrowse);
    EXPECT_EQ(ClubNameById(12, w().ClubDB), QStringLiteral("OLM Müllheim-Dorf"));
    // while a team is edited the club cannot be edited
    w().ChildDB.Edit();
    // The enabled states are worked out in UpdateActions(), so it is called by hand after the
    // state change. The commands for a new and an archived club stay enabled because their result
    // goes into the row being edited.
    w().UpdateActions();
    EXPECT_FALSE(w().miMldClubEdit->isEnabled());
    EXPECT_TRUE(w().miMldClubNeu->isEnabled());
    EXPECT_TRUE(w().miMldClubArchiv->isEnabled());
    w().ChildDB.Cancel();
}

TEST_F(TeamLinks, AClubTakenFromTheArchiveBecomesTheTeamsClub)
{
    add(QStringLiteral("ArClub"),
        {{QStringLiteral("ClubNr"), 44}, {QStringLiteral("Ort"), QStringLiteral("Aarau")},
         {QStringLiteral("Abk"), QStringLiteral("OLA")}},
        true);
    openWindow();
    test::whenModal<TNavMldDirClubArchivForm>([](TNavMldDirClubArchivForm &dialog) {
        // The list shows the town before the abbreviation, "Aarau OLA", while ClubNameById gives
        // "OLA Aarau". A text that is not found gives index -1, which selects nothing.
        dialog.ui->fld_Club->setCurrentIndex(dialog.ui->fld_Club->findText(QStringLiteral("Aarau OLA")));
        dialog.OkClicked();
    });
    w().miMldClubArchiv->trigger();
    EXPECT_EQ(w().ChildDB.State(), db::dsEdit);
    // Compared by name, so the test does not depend on the club keeping its archive number 44 in
    // the event.
    EXPECT_EQ(ClubNameById(teamClub(), w().ClubDB), QStringLiteral("OLA Aarau"));
    w().miPostClick();
    EXPECT_EQ(w().ChildDB.State(), db::dsBrowse);
}

TEST_F(TeamLinks, TheAddressColumnOpensTheAddressDialogOnlyWithAddressesShown)
{
    // The setting is changed again below while the same window stays open, so it has to be read at
    // the click and not when the window is built.
    NavAppCfg->IndAddress = false;
    openWindow();
    w().TeilnStDBGridEditButtonClick(); // no dialog: nothing happens
    EXPECT_EQ(w().TeilnStDB.State(), db::dsBrowse);

    NavAppCfg->IndAddress = true;
    test::whenModal<TAdressForm>([](TAdressForm &dialog) {
        dialog.ui->fld_Name->setText(QStringLiteral("Jörg Müller"));
        dialog.OkClicked();
    });
    w().TeilnStDBGridEditButtonClick();
    EXPECT_EQ(w().TeilnStDB.State(), db::dsEdit);
    // The id of the new address is in the leg's row before the post. After it, one leg refers to
    // the id and one address has the name.
    const int id = w().TeilnStDB.FieldByName(QStringLiteral("AdressIdNr")).AsInteger();
    ASSERT_GT(id, 0);
    w().miPostClick();
    EXPECT_EQ(w().TeilnStDB.State(), db::dsBrowse);
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("AdressIdNr"), id), 1);
    EXPECT_EQ(count(QStringLiteral("Adress"), QStringLiteral("Name"), QStringLiteral("Jörg Müller")), 1);
    EXPECT_TRUE(AdressById(id, w().AdressDB, true).startsWith(QStringLiteral("Jörg Müller, ")));
}

TEST_F(TeamLinks, TheArchiveWindowHandsItsRunnerOverAndReportsItsEnd)
{
    add(QStringLiteral("ArTeiln"),
        {{QStringLiteral("IdNr"), 5}, {QStringLiteral("Name"), QStringLiteral("Aebi")},
         {QStringLiteral("Vorname"), QStringLiteral("Urs")},
         {QStringLiteral("SIKartenNr"), 4711}},
        true);
    NavAppCfg->Archive = false;
    NavAppCfg->QuickEnterMode = false; // the row stays in edit after the take-over
    openWindow();
    EXPECT_TRUE(w().ArchiveWindow.isNull());
    EXPECT_FALSE(w().miMldMitArchiv->isChecked());
    w().miMldMitArchiv->trigger();
    ASSERT_FALSE(w().ArchiveWindow.isNull());
    EXPECT_TRUE(NavAppCfg->Archive);
    EXPECT_FALSE(w().miMldMitArchiv->isChecked()); // the click leaves the check mark
    // The key hints are tied to the archive window: they appear with it and must be gone again
    // once it has closed.
    EXPECT_EQ(w().StatusPanelText(1), QStringLiteral("<F4>: zum Archiv; <F8>: Staffeln<->Laeufer"));
    // the archive's current runner onto the current leg
    ASSERT_EQ(w().ArchiveWindow->ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), 5);
    ASSERT_EQ(w().ArchivTeilnDB.RecordCount(), 1);
    emit w().ArchiveWindow->ArchiveInsert();
    // Waited for instead of checked right after the emit, so the test holds whether the signal is
    // handled at once or later from the event loop.
    EXPECT_TRUE(test::eventually([&] {
        return w().TeilnStDB.FieldByName(QStringLiteral("Name")).AsString() == QLatin1String("Aebi");
    }));
    EXPECT_EQ(w().TeilnStDB.FieldByName(QStringLiteral("SIKartenNr")).AsInteger(), 4711);
    w().miCancelClick();
    EXPECT_EQ(w().ChildDB.State(), db::dsBrowse);
    // while a new team is entered the archive window is hidden
    w().ArchiveWindow->show();
    // Set by hand because the trigger above left the action unchecked. With the mark set,
    // cancelling the new team brings the hidden archive window back.
    w().miMldMitArchiv->setChecked(true);
    w().miInsertClick();
    EXPECT_FALSE(w().ArchiveWindow->isVisible());
    w().miCancelClick();
    EXPECT_TRUE(w().ArchiveWindow->isVisible());
    // the archive window closes itself: the entry window forgets it
    w().ArchiveWindow->close();
    // The pointer becomes null when the window is destroyed, which can come after close() has
    // returned.
    EXPECT_TRUE(test::eventually([&] { return w().ArchiveWindow.isNull(); }));
    EXPECT_TRUE(w().StatusPanelText(1).isEmpty());
}

TEST_F(TeamLinks, TheWindowsOwnCommandsHaveToolButtons)
{
    openWindow();
    const std::pair<const char *, QAction *> buttons[] = {
        {"tbMldTeilnehmerzahlen", w().miMldTeilnehmerzahlen},
        {"tbSIKarteSuchen", w().miSIKartesuchen},
        {"tbMldClubNeu", w().miMldClubNeu},
        {"tbMldClubEdit", w().miMldClubEdit},
        {"tbMldClubArchiv", w().miMldClubArchiv},
        {"tbSIRestart", w().miSIRestart},
        {"tbCommCfg", w().miCommCfg},
        {"tbSendEMails", w().miSendEMails},
    };
    for (const auto &[name, action] : buttons) {
        SCOPED_TRACE(name);
        auto *b = w().findChild<QToolButton *>(QLatin1String(name));
        ASSERT_NE(b, nullptr);
        // Checked before the comparison, since two empty tool tips would be equal as well.
        EXPECT_FALSE(b->toolTip().isEmpty());
        EXPECT_EQ(b->toolTip(), action->toolTip());
        // Switching the action and looking at the button shows that the two are linked and do not
        // merely carry the same text.
        action->setEnabled(false);
        EXPECT_FALSE(b->isEnabled());
        action->setEnabled(true);
        EXPECT_TRUE(b->isEnabled());
    }
    EXPECT_EQ(w().tbSuchen->toolTip(), QStringLiteral("Staffel suchen"));
    EXPECT_NE(w().tbInterfaceReport->menu(), nullptr);
}

TEST_F(TeamLinks, TheFocusedGridShowsItsFixedColumnInButtonFace)
{
    openWindow();
    const QColor face = QApplication::palette().color(QPalette::Button);
    const QColor highlight = QApplication::palette().color(QPalette::Light);
    auto fixed = [](TPmDBGrid *g) { return g->verticalHeader()->palette().color(QPalette::Button); };
    // Called directly, so the test needs neither a visible window nor real keyboard focus. The
    // second call goes the other way, to show that the grid losing the focus gets its light colour
    // back.
    w().FocusWidgetChanged(w().TeilnStDBGrid);
    EXPECT_EQ(fixed(w().TeilnStDBGrid), face);
    EXPECT_EQ(fixed(w().ChildDBGrid), highlight);
    w().FocusWidgetChanged(w().ChildDBGrid);
    EXPECT_EQ(fixed(w().ChildDBGrid), face);
    EXPECT_EQ(fixed(w().TeilnStDBGrid), highlight);
}
