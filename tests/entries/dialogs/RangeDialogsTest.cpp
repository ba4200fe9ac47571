// The range dialogs: what each offers, the marks, OK refused without a
// mark in the visible frame, the club filter and the address kinds.

#include "../EntriesFixture.h"

#include "entries/dialogs/BerAdress.h"
#include "entries/dialogs/BerClub.h"
#include "entries/dialogs/BerKat.h"
#include "entries/dialogs/BerMeldTz.h"
#include "entries/dialogs/RlyBerTeiln.h"
#include "frame/BerAusw.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include "ui_BerAdress.h"
#include "ui_BerClub.h"
#include "ui_BerMeldTz.h"
#include "ui_RlyBerTeiln.h"

#include <QDir>

using namespace rdesk;

namespace {

// Gives the range dialogs three categories, three clubs and three teams whose numbers and names
// sort differently, so a change of index shows in the row order. Club 0 is the vacant one, and
// team 2 has no start number. Answers are queued in the base fixture's `messages` before a refusal
// is provoked.
class RangeDialogs : public test::EntriesFixture
{
protected:
    RangeDialogs()
    {
        addKat(1, QStringLiteral("H21"), 3);
        addKat(2, QStringLiteral("D21"), 3);
        addKat(3, QStringLiteral("Öffen"), 2);
        addClub(0, QStringLiteral("Vakant"), QString());
        addClub(7, QStringLiteral("Zürich"), QStringLiteral("OLZ"));
        addClub(12, QStringLiteral("Müllheim"), QStringLiteral("OLM"));
        addTeam(1, 12, 1, 12, QStringLiteral("1"));
        addTeam(2, -1, 2, 7);
        addTeam(3, 5, 3, 12, QStringLiteral("2"));
    }

    // Presses OK the way the program does. A refusal leaves OkClicked() as an error, which
    // runGuarded turns into a message; the caller must have queued an answer for it. Only a result
    // of 1 counts as accepted.
    template <class Dialog>
    static bool ok(Dialog &dialog)
    {
        runGuarded([&] { dialog.OkClicked(); });
        return dialog.result() == 1;
    }
    // Reads the display text, so the tests compare what the user sees, such as a club name in
    // place of its number.
    static QStringList column(TBerAuswFrame *frame, int col)
    {
        QStringList out;
        TPmDBGridModel *m = frame->Grid()->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->data(m->index(r, col), Qt::DisplayRole).toString();
        return out;
    }
    static QStringList titles(TBerAuswFrame *frame)
    {
        QStringList out;
        TPmDBGridModel *m = frame->Grid()->Model();
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return out;
    }
};

} // namespace

TEST_F(RangeDialogs, CategoriesStartAllMarkedAndOkNeedsAMark)
{
    TBereichKatForm dialog(nullptr, false);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kategorien auswaehlen"));
    EXPECT_EQ(titles(dialog.Frame()), (QStringList{QStringLiteral("Nr"), QStringLiteral("Kurz"), QStringLiteral("Lang")}));
    EXPECT_EQ(dialog.Frame()->IndexCombo()->Keys(), (QStringList{QString(), QStringLiteral("KatKurz")}));
    dialog.FormShow();
    // The counter shows marked rows before all rows.
    EXPECT_EQ(dialog.Frame()->CounterText(), QStringLiteral("3/3"));
    EXPECT_TRUE(ok(dialog));

    dialog.Frame()->IndexCombo()->SelectIndex(QStringLiteral("KatKurz"));
    EXPECT_EQ(column(dialog.Frame(), 1), (QStringList{QStringLiteral("D21"), QStringLiteral("H21"), QStringLiteral("Öffen")}));
    // The marks belong to the records and not to row positions, so all three survive the new sort
    // order.
    EXPECT_EQ(TBereichDialog::MarkedCount(dialog.Frame()), 3);
    // The position counts from 0 among the marked rows in the current order: D21, H21, Öffen, so 2
    // leads to category 3.
    TBereichDialog::GotoMarked(dialog.Frame(), 2);
    EXPECT_EQ(dialog.KatDB.FieldByName(QStringLiteral("KatNr")).AsInteger(), 3);

    // With all rows marked the button clears the marks.
    dialog.Frame()->btn_AllesClick();
    EXPECT_EQ(dialog.Frame()->CounterText(), QStringLiteral("0/3"));
    messages.answer(mrOk, QStringLiteral("Keine Kategorie ausgewaehlt"));
    EXPECT_FALSE(ok(dialog));
    // The earlier OK had left a result of 1; after the refusal it must be 0, or the caller would
    // take the dialog as accepted.
    EXPECT_EQ(dialog.result(), 0);
}

// The event's own three categories must not show up: the list holds just the one row added to the
// archive.
TEST_F(RangeDialogs, ArchiveCategoriesComeFromTheArchive)
{
    add(QStringLiteral("ArKat"), {{QStringLiteral("KatNr"), 9}, {QStringLiteral("KatKurz"), QStringLiteral("HE")}}, true);
    TBereichKatForm dialog(nullptr, true);
    EXPECT_EQ(dialog.KatDB.TableName(), QStringLiteral("ArKat"));
    EXPECT_EQ(column(dialog.Frame(), 1), QStringList{QStringLiteral("HE")});
}

TEST_F(RangeDialogs, ClubListsLeaveOutTheVacantClubOnceFilteringIsOn)
{
    TBereichClubForm dialog(nullptr, false);
    EXPECT_EQ(dialog.ClubDB.RecordCount(), 3);
    // The filter is off at first and all three clubs are counted. It is switched on before
    // FormShow(), so marks and counter cover only the two clubs left.
    dialog.ClubDB.SetFiltered(true);
    dialog.FormShow();
    EXPECT_EQ(column(dialog.Frame(), 0), (QStringList{QStringLiteral("7"), QStringLiteral("12")}));
    EXPECT_EQ(dialog.Frame()->CounterText(), QStringLiteral("2/2"));
    dialog.Frame()->IndexCombo()->SelectIndex(QStringLiteral("OrtAbk"));
    EXPECT_EQ(column(dialog.Frame(), 2), (QStringList{QStringLiteral("Müllheim"), QStringLiteral("Zürich")}));

    dialog.ui->fld_ShowAdresse2->setChecked(true);
    // With only the second box ticked, the numbers passed to ShowAddress() must be told apart.
    EXPECT_FALSE(dialog.ShowAddress(1));
    EXPECT_TRUE(dialog.ShowAddress(2));
    dialog.HideAddressOptions();
    EXPECT_TRUE(dialog.ui->gb_Adressen->isHidden());

    // This dialog has its own ClubDB, and the same filter has to work there.
    TBereichRlyTeilnForm teams(nullptr);
    teams.ClubDB.SetFiltered(true);
    EXPECT_EQ(teams.ClubDB.RecordCount(), 2);
}

TEST_F(RangeDialogs, OnlyTheVisibleFrameNeedsAMark)
{
    TBereichMeldungTzForm dialog(nullptr, false);
    EXPECT_TRUE(dialog.ByCategory());
    EXPECT_FALSE(dialog.ui->fr_Kat->isHidden());
    EXPECT_TRUE(dialog.ui->fr_Club->isHidden());
    dialog.ui->fr_Club->btn_AllesClick(); // hidden frame without marks
    EXPECT_TRUE(ok(dialog));

    // The club frame still has no marks from the click above. OK passed while it was hidden and
    // must be refused now that it is shown, so changing the type does not set marks again.
    dialog.rb_TypClubClick();
    EXPECT_TRUE(dialog.ui->fr_Kat->isHidden());
    EXPECT_EQ(dialog.VisibleFrame(), dialog.ui->fr_Club);
    messages.answer(mrOk, QStringLiteral("Kein Verein ausgewaehlt"));
    EXPECT_FALSE(ok(dialog));
}

TEST_F(RangeDialogs, TeamReportTypesShowTheirFramesAndTheTeamGridShowsNames)
{
    // Set before the dialog is built, which takes its choice of names from it.
    RlyAppCfg->PrintNames = true;
    TBereichRlyTeilnForm dialog(nullptr);
    EXPECT_TRUE(dialog.MitNamen());
    EXPECT_EQ(dialog.SubIndexName(), QStringLiteral("StartNr"));
    EXPECT_EQ(dialog.ui->fr_Teiln->IndexCombo()->currentText(), QStringLiteral("Startnr."));

    struct Case
    {
        void (TBereichRlyTeilnForm::*click)();
        bool kat, club, teams, sub;
    };
    // Each type shows one of the three frames. The group for the order within a team is hidden
    // only when single teams are chosen.
    for (const Case &c : {Case{&TBereichRlyTeilnForm::rb_TypTeilnClick, false, false, true, false},
                          Case{&TBereichRlyTeilnForm::rb_TypClubClick, false, true, false, true},
                          Case{&TBereichRlyTeilnForm::rb_TypKatClick, true, false, false, true}}) {
        (dialog.*c.click)();
        EXPECT_EQ(!dialog.ui->fr_Kat->isHidden(), c.kat);
        EXPECT_EQ(!dialog.ui->fr_Club->isHidden(), c.club);
        EXPECT_EQ(!dialog.ui->fr_Teiln->isHidden(), c.teams);
        EXPECT_EQ(!dialog.ui->gb_UTeiln->isHidden(), c.sub);
    }
    // The loop ended with the category type, so the team frame has to be brought back before it is
    // checked.
    dialog.rb_TypTeilnClick();
    EXPECT_TRUE(dialog.SingleTeams());
    TBerAuswFrame *teams = dialog.ui->fr_Teiln;
    EXPECT_EQ(titles(teams), (QStringList{QStringLiteral("Stnr"), QStringLiteral("Kategorie"), QStringLiteral("Verein"),
                                          QStringLiteral("Bez")}));
    // The rows are in start number order: -1, 5, 12, that is teams 2, 3 and 1. The -1 is shown as
    // an empty cell.
    EXPECT_EQ(column(teams, 0), (QStringList{QString(), QStringLiteral("5"), QStringLiteral("12")}));
    EXPECT_EQ(column(teams, 1), (QStringList{QStringLiteral("D21"), QStringLiteral("Öffen"), QStringLiteral("H21")}));
    EXPECT_EQ(column(teams, 2), (QStringList{QStringLiteral("OLZ Zürich"), QStringLiteral("OLM Müllheim"),
                                             QStringLiteral("OLM Müllheim")}));
    teams->btn_AllesClick();
    messages.answer(mrOk, QStringLiteral("Keine Staffel ausgewaehlt"));
    EXPECT_FALSE(ok(dialog));
    // Rows count from 0, so this marks the second row, start number 5. It is then the only mark,
    // and GotoMarked(0) must land on team 3.
    teams->Grid()->GridMouseDown(1, Qt::NoModifier);
    EXPECT_TRUE(ok(dialog));
    TBereichDialog::GotoMarked(teams, 0);
    EXPECT_EQ(dialog.TeilnDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), 3);
}

TEST_F(RangeDialogs, AddressesOfferOnlyThoseInUseByTheChosenKind)
{
    // "Niemand" is referred to by no club and no runner, so it must appear under neither kind.
    const int clubAddress = addAddress(QStringLiteral("Club Zürich"));
    const int hans = addAddress(QStringLiteral("Hans Müller"));
    addAddress(QStringLiteral("Niemand"));
    const int eva = addAddress(QStringLiteral("Eva Meier"));
    {
        // The cursor stays open until the fixture ends; Post writes the change before the dialog
        // reads the table.
        db::Table &club = table(QStringLiteral("Club"));
        ASSERT_TRUE(club.Locate(QStringLiteral("ClubNr"), 7));
        club.Edit();
        club.FieldByName(QStringLiteral("AdressIdNr")).SetAsInteger(clubAddress);
        club.Post();
    }
    addRunner(1, 1, 1, QStringLiteral("Müller"), QStringLiteral("Hans"), -1, hans);
    addRunner(2, 1, 2, QStringLiteral("Meier"), QStringLiteral("Eva"), -1, eva);

    TBereichAdressForm dialog(nullptr, false);
    EXPECT_FALSE(dialog.ByRunner());
    dialog.FormShow();
    EXPECT_EQ(column(dialog.Frame(), 0), QStringList{QStringLiteral("Club Zürich")});
    dialog.rb_TypTeilnClick();
    // Runners' addresses come in the order they were entered, until the index on Name puts Eva
    // before Hans.
    EXPECT_EQ(column(dialog.Frame(), 0), (QStringList{QStringLiteral("Hans Müller"), QStringLiteral("Eva Meier")}));
    EXPECT_EQ(dialog.Frame()->CounterText(), QStringLiteral("2/2"));
    dialog.Frame()->IndexCombo()->SelectIndex(QStringLiteral("Name"));
    EXPECT_EQ(column(dialog.Frame(), 0), (QStringList{QStringLiteral("Eva Meier"), QStringLiteral("Hans Müller")}));
    dialog.Frame()->btn_AllesClick();
    messages.answer(mrOk, QStringLiteral("Keine Adresse ausgewaehlt"));
    EXPECT_FALSE(ok(dialog));
    // The marks had just been cleared. Changing the kind builds a new list and marks it
    // completely, so OK passes again without a click in the grid.
    dialog.rb_TypClubClick();
    EXPECT_EQ(dialog.Frame()->CounterText(), QStringLiteral("1/1"));
    EXPECT_TRUE(ok(dialog));

    TBereichAdressForm archive(nullptr, true);
    // The ampersand marks the shortcut key in the button text and is taken out before the
    // comparison.
    EXPECT_EQ(archive.ui->rb_TypTeiln->text().remove(QLatin1Char('&')), QStringLiteral("Laeufers"));
    EXPECT_EQ(archive.AdressDB.TableName(), QStringLiteral("ArAdress"));
}

TEST_F(RangeDialogs, Screenshots)
{
    TBereichRlyTeilnForm dialog(nullptr);
    dialog.show();
    // Saving a picture does not create missing folders, so the folder is made first.
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/TBereichRlyTeilnForm.png")));
    dialog.hide();
}
