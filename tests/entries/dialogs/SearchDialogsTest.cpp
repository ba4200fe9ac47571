// The search dialogs move the caller's table to the record asked for, in
// the mode of its sort order.

#include "../EntriesFixture.h"

#include "entries/dialogs/SuchClub.h"
#include "entries/dialogs/SuchKat.h"
#include "entries/dialogs/SuchTeiln.h"
#include "platform/Errors.h"
#include "support/QtTestHelpers.h"

#include "ui_SuchClub.h"
#include "ui_SuchKat.h"
#include "ui_SuchTeiln.h"

#include <QComboBox>
#include <QGroupBox>

using namespace rdesk;
using Mode = TSuchTeilnForm::Mode;

namespace {

// The rows are picked so that id order, number order and name order differ. Start numbers run 101,
// 103, 105, 110 for teams 1, 4, 2, 3, and the names mix umlauts, spelled-out umlauts and lower
// case. Changing a row here can move the expected landing row in several tests below.
class SearchDialogs : public test::EntriesFixture
{
protected:
    SearchDialogs()
    {
        addKat(1, QStringLiteral("H21"), 4);
        addKat(2, QStringLiteral("D21"), 3);
        addKat(3, QStringLiteral("Ältere"), 2);
        addKat(4, QStringLiteral("H35"), 3);
        // Club 0 is the vacant club. The search for a negative club number is expected to end on
        // it.
        addClub(0, QStringLiteral("Vakant"), QString());
        addClub(7, QStringLiteral("Zürich"), QStringLiteral("OLZ"));
        addClub(12, QStringLiteral("Müllheim"), QStringLiteral("OLM"));
        addClub(15, QStringLiteral("Murten"), QStringLiteral("OLG"));
        addClub(20, QStringLiteral("aarau"), QStringLiteral("OLA"));
        addTeam(1, 101, 1, 12);
        addTeam(2, 105, 2, 7);
        addTeam(3, 110, 1, 15);
        addTeam(4, 103, 4, 20);
        // Chip order is not id order either: 0 (runner 4), 500100 (1), 500200 (3), 500300 (2),
        // 500400 (5). The gap between 500200 and 500300 is what the missed-chip test aims at.
        addRunner(1, 1, 1, QStringLiteral("Müller"), QStringLiteral("Hans"), 500100);
        addRunner(2, 1, 2, QStringLiteral("Meier"), QStringLiteral("Eva"), 500300);
        addRunner(3, 2, 1, QStringLiteral("Mueller"), QStringLiteral("Uwe"), 500200);
        addRunner(4, 2, 2, QStringLiteral("Özdemir"), QStringLiteral("Ali"), 0);
        addRunner(5, 3, 1, QStringLiteral("Zeller"), QStringLiteral("Ida"), 500400);
    }

    // Runs the OK handler as the button does; true when the dialog closed with 1.
    template <class Dialog>
    static bool ok(Dialog &dialog)
    {
        // The value of runGuarded is dropped on purpose, because a refused entry is recognised by
        // the result of the dialog, which then does not become 1.
        runGuarded([&] { dialog.OkClicked(); });
        return dialog.result() == 1;
    }
};

} // namespace

// Without an index name the dialog works by number; with the KatKurz index it offers the short
// names. Both ways must leave the cursor of the passed table on the category found.
TEST_F(SearchDialogs, CategorySearchShowsTheNumberOrTheSortedShortNamesAndMovesToTheNearest)
{
    db::Table &byNumber = table(QStringLiteral("Kat"));
    TSuchKatForm numbers(nullptr, byNumber);
    // These dialogs are never shown, so isVisible would be false for every field. isHidden tells
    // apart the fields that were hidden explicitly.
    EXPECT_FALSE(numbers.ui->fld_KatNr->isHidden());
    EXPECT_TRUE(numbers.ui->fld_KatKurz->isHidden());
    EXPECT_EQ(numbers.windowTitle(), QStringLiteral("Suche Kategorie"));
    numbers.ui->fld_KatNr->setText(QStringLiteral("3"));
    EXPECT_TRUE(ok(numbers));
    EXPECT_EQ(byNumber.FieldByName(QStringLiteral("KatNr")).AsInteger(), 3);

    struct Case
    {
        const char *typed;
        const char *lands;
    };
    // The sorted order is Ältere, D21, H21, H35. Case is ignored ("h3" finds H35) and Ä counts as
    // A ("ALT" finds Ältere). No name begins with E, so that search goes on to the next one in
    // order, H21.
    for (const Case &c : {Case{"H2", "H21"}, Case{"h3", "H35"}, Case{"a", "Ältere"}, Case{"ALT", "Ältere"},
                          Case{"E", "H21"}}) {
        // The table is requested anew in each pass because the search before has moved the cursor,
        // while the check of the preset counts on the first row, Ältere.
        db::Table &byName = table(QStringLiteral("Kat"), QStringLiteral("KatKurz"));
        TSuchKatForm names(nullptr, byName);
        EXPECT_TRUE(names.ui->fld_KatNr->isHidden());
        ASSERT_EQ(names.ui->fld_KatKurz->count(), 4);
        // The categories were added as H21, D21, Ältere, H35, so this list also proves that the
        // combo is sorted, with Ä before D.
        QStringList items;
        for (int i = 0; i < 4; ++i)
            items << names.ui->fld_KatKurz->itemText(i);
        EXPECT_EQ(items, (QStringList{QStringLiteral("Ältere"), QStringLiteral("D21"), QStringLiteral("H21"),
                                      QStringLiteral("H35")}));
        EXPECT_EQ(names.ui->fld_KatKurz->currentText(), QStringLiteral("Ältere")); // the current category
        // setEditText changes the text only and leaves the current index alone, so the OK handler
        // has to search by what was typed, not by the selected item.
        names.ui->fld_KatKurz->setEditText(QString::fromUtf8(c.typed));
        EXPECT_TRUE(ok(names));
        EXPECT_EQ(byName.FieldByName(QStringLiteral("KatKurz")).AsString(), QString::fromUtf8(c.lands)) << c.typed;
    }
}

TEST_F(SearchDialogs, ClubSearchByPlaceFollowsTheTableOrderAndANegativeNumberSearchesTheVacantClub)
{
    struct Case
    {
        const char *typed;
        int lands;
    };
    // By place the clubs run aarau (20), Müllheim (12), Murten (15), Vakant (0), Zürich (7). "mu"
    // fits two places and takes the first, Müllheim; "MÜR" reads as "mur" and finds Murten; "zz"
    // lies past the end and stays on the last row, Zürich.
    for (const Case &c : {Case{"mu", 12}, Case{"MÜR", 15}, Case{"Mull", 12}, Case{"A", 20}, Case{"zz", 7}}) {
        db::Table &club = table(QStringLiteral("Club"), QStringLiteral("OrtAbk"));
        // Starting on the last row fixes the preset to Zürich and puts most targets before the
        // cursor, so a search that only ran forward from the current row would fail.
        club.Last();
        TSuchClubForm dialog(nullptr, club);
        EXPECT_TRUE(dialog.ui->fld_ClubNr->isHidden());
        EXPECT_EQ(dialog.ui->fld_Club->text(), QStringLiteral("Zürich"));
        dialog.ui->fld_Club->setText(QString::fromUtf8(c.typed));
        EXPECT_TRUE(ok(dialog));
        EXPECT_EQ(club.FieldByName(QStringLiteral("ClubNr")).AsInteger(), c.lands) << c.typed;
    }
    db::Table &byNumber = table(QStringLiteral("Club"));
    byNumber.Last();
    TSuchClubForm dialog(nullptr, byNumber);
    EXPECT_TRUE(dialog.ui->fld_Club->isHidden());
    EXPECT_EQ(dialog.ui->fld_ClubNr->text(), QStringLiteral("20"));
    // -4 is below every club number in the table. The entry is still accepted, and the table goes
    // to club 0.
    dialog.ui->fld_ClubNr->SetValue(-4);
    EXPECT_TRUE(ok(dialog));
    EXPECT_EQ(byNumber.FieldByName(QStringLiteral("ClubNr")).AsInteger(), 0);
}

// ModeOf is static and needs only the name of the sort order and that of the chip field, so no
// tables and no fixture are required.
TEST(SearchTeilnMode, FollowsTheSortOrder)
{
    struct Case
    {
        const char *index;
        const char *chipField;
        Mode mode;
    };
    // A chip index gives chip mode only when it is the chip field in use: SIKartenNr with
    // SIKartenNr2 as chip field gives None. The lower-case "clubnrname" must still give Club. An
    // empty or unlisted name such as StLNr gives None, where the dialog has no input to show.
    for (const Case &c : {Case{"Name", "SIKartenNr", Mode::Name}, Case{"StartNr", "SIKartenNr", Mode::StartNumber},
                          Case{"SIKartenNr", "SIKartenNr", Mode::Chip},
                          Case{"SIKartenNr2", "SIKartenNr2", Mode::Chip},
                          Case{"SIKartenNr", "SIKartenNr2", Mode::None},
                          Case{"DBIdNr", "SIKartenNr", Mode::DatabaseId}, Case{"KatNr", "SIKartenNr", Mode::Category},
                          Case{"ClubNr", "SIKartenNr", Mode::Club}, Case{"ClubIdNr", "SIKartenNr", Mode::Club},
                          Case{"ClubNrKat", "SIKartenNr", Mode::Club}, Case{"clubnrname", "SIKartenNr", Mode::Club},
                          Case{"", "SIKartenNr", Mode::None}, Case{"StLNr", "SIKartenNr", Mode::None}})
        EXPECT_EQ(TSuchTeilnForm::ModeOf(QLatin1String(c.index), QLatin1String(c.chipField)), c.mode) << c.index;
}

TEST_F(SearchDialogs, TeamSearchShowsThePromptAndPresetOfItsModeAndMovesTheTable)
{
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &club = table(QStringLiteral("Club"));
    struct Case
    {
        const char *index;
        const char *prompt;
        const char *preset;   // the input's text or chosen item
        int choose;           // item data to choose (combo modes), or -1
        const char *typed;    // typed text (edit modes)
        int landsOnTeam;
    };
    // By start number, "104" is not taken and the next one up is 105, which is team 2; "999" falls
    // back to the last, 110, which is team 3. Only team 4 is in category 4 and only team 3 belongs
    // to club 15, so the combo cases have one possible target each.
    const Case cases[] = {
        {"StartNr", "Geben Sie die Startnummer ein", "101", -1, "104", 2},
        {"StartNr", "Geben Sie die Startnummer ein", "101", -1, "999", 3}, // past the end: the last
        {"KatNr", "Waehlen Sie die Kategorie", "H21", 4, nullptr, 4},
        {"ClubNrKat", "Waehlen Sie den Verein", "Müllheim OLM", 15, nullptr, 3},
    };
    for (const Case &c : cases) {
        db::Table &teams = table(QStringLiteral("Teiln"), QLatin1String(c.index));
        // Every preset expected above is a value of team 1: start number 101, category 1 (H21) and
        // club 12 (Müllheim OLM). The cursor must stand there before the dialog is built.
        ASSERT_TRUE(teams.Locate(QStringLiteral("IdNr"), 1));
        TSuchTeilnForm dialog(nullptr, teams, club, kat, -1);
        EXPECT_EQ(dialog.ui->fld_Sortierung->title(), QLatin1String(c.prompt)) << c.index;
        if (c.choose >= 0) {
            QComboBox *combo = dialog.SearchMode() == Mode::Category ? dialog.ui->fld_KatKurz : dialog.ui->fld_Club;
            EXPECT_FALSE(combo->isHidden());
            EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.preset));
            // The choice is made by item data, the category or club number, because the position
            // in the sorted list is a different value.
            combo->setCurrentIndex(combo->findData(c.choose));
        } else {
            EXPECT_FALSE(dialog.ui->fld_StartNr->isHidden());
            EXPECT_EQ(dialog.ui->fld_StartNr->text(), QLatin1String(c.preset));
            dialog.ui->fld_StartNr->setText(QLatin1String(c.typed));
        }
        EXPECT_TRUE(ok(dialog));
        EXPECT_EQ(teams.FieldByName(QStringLiteral("IdNr")).AsInteger(), c.landsOnTeam) << c.index;
    }
}

TEST_F(SearchDialogs, RunnerSearchByNameChipAndIdFindsTheNearestInTheTableOrder)
{
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &club = table(QStringLiteral("Club"));
    db::Table &archive = table(QStringLiteral("ArTeiln"), {}, true);
    // In name order these are Meier (2), Mueller (3), Müller (1), Özdemir (4), zeller (5), as ü
    // sorts like u and "mue" comes before "mul". The ids follow the order of this list.
    const std::pair<const char *, const char *> people[] = {
        {"Müller", "Hans"}, {"Meier", "Eva"}, {"Mueller", "Uwe"}, {"Özdemir", "Ali"}, {"zeller", "Ida"}};
    int id = 1;
    for (const auto &[name, vorname] : people) {
        archive.Append();
        archive.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
        archive.FieldByName(QStringLiteral("Name")).SetAsString(QString::fromUtf8(name));
        archive.FieldByName(QStringLiteral("Vorname")).SetAsString(QString::fromUtf8(vorname));
        // Ids 1 to 5 become SUI11 to SUI55, and the chips below 500100 to 500500, so each sort
        // order has distinct keys.
        archive.FieldByName(QStringLiteral("DBIdNr")).SetAsString(QStringLiteral("SUI%1").arg(id * 11));
        archive.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(500000 + id * 100);
        archive.Post();
        ++id;
    }
    struct Case
    {
        const char *index;
        const char *typed;
        int landsOn;
    };
    // "mü" is compared as "mu" and therefore meets Mueller (3) before Müller (1); "Mul" skips
    // Mueller and finds Müller. "SUI3" is only the beginning of SUI33, yet it is enough to find
    // person 3.
    for (const Case &c : {Case{"Name", "mü", 3}, Case{"Name", "MUEL", 3}, Case{"Name", "Mul", 1},
                          Case{"Name", "o", 4}, Case{"Name", "Z", 5}, Case{"DBIdNr", "SUI3", 3},
                          Case{"SIKartenNr", "500200", 2}}) {
        // The sort order has to be set before the dialog is built, since the dialog takes its mode
        // from it. First() undoes the move of the previous search.
        archive.SetIndexName(QLatin1String(c.index));
        archive.First();
        TSuchTeilnForm dialog(nullptr, archive, club, kat, -1);
        // Both inputs get the text, so the loop need not know which of them the current mode
        // reads.
        dialog.ui->fld_Name->setText(QString::fromUtf8(c.typed));
        dialog.ui->fld_StartNr->setText(QString::fromUtf8(c.typed));
        EXPECT_TRUE(ok(dialog)) << c.typed;
        EXPECT_EQ(archive.FieldByName(QStringLiteral("IdNr")).AsInteger(), c.landsOn) << c.index << " " << c.typed;
    }
    // Each search above matches at least the beginning of an entry, and such a hit must not bring
    // up a message.
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(SearchDialogs, NameSearchKeepsTheCurrentPersonWhenThePresetNameIsLeftAsItIs)
{
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &club = table(QStringLiteral("Club"));
    db::Table &archive = table(QStringLiteral("ArTeiln"), QStringLiteral("Name"), true);
    // The neighbours are decoys. Searching for the bare "Meier" could stop on Eva (1), and the
    // whole preset "Meier Zoe" taken as a surname would sort behind both Meiers and end on Meiser
    // (3). Only keeping the current row gives 2.
    for (auto [nr, name, vorname] : {std::tuple{1, "Meier", "Eva"}, std::tuple{2, "Meier", "Zoe"},
                                     std::tuple{3, "Meiser", "Tim"}}) {
        archive.Append();
        archive.FieldByName(QStringLiteral("IdNr")).SetAsInteger(nr);
        archive.FieldByName(QStringLiteral("Name")).SetAsString(QLatin1String(name));
        archive.FieldByName(QStringLiteral("Vorname")).SetAsString(QLatin1String(vorname));
        archive.Post();
    }
    ASSERT_TRUE(archive.Locate(QStringLiteral("IdNr"), 2));
    TSuchTeilnForm dialog(nullptr, archive, club, kat, -1);
    EXPECT_EQ(dialog.ui->fld_Sortierung->title(), QStringLiteral("Geben Sie den Anfang des Namens ein"));
    EXPECT_EQ(dialog.ui->fld_Name->text(), QStringLiteral("Meier Zoe"));
    EXPECT_TRUE(ok(dialog));
    EXPECT_EQ(archive.FieldByName(QStringLiteral("IdNr")).AsInteger(), 2);
}

TEST_F(SearchDialogs, AMissedChipIsReportedAndTheTableStandsOnTheNearestChip)
{
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &club = table(QStringLiteral("Club"));
    db::Table &runners = table(QStringLiteral("TeilnSt"), QStringLiteral("SIKartenNr"));
    TSuchTeilnForm dialog(nullptr, runners, club, kat, -1);
    EXPECT_EQ(dialog.SearchMode(), Mode::Chip);
    EXPECT_EQ(dialog.ui->fld_StartNr->text(), QString()); // chip 0 of the first row shows empty
    dialog.ui->fld_StartNr->setText(QStringLiteral("500250"));
    // The answer is queued before OK because the message comes up while the handler is still
    // running.
    messages.answer(mrOk, QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden"));
    // A miss is reported but does not keep the dialog open. 500250 lies between 500200 and 500300,
    // and the table goes to the higher one.
    EXPECT_TRUE(ok(dialog));
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(runners.FieldByName(QStringLiteral("SIKartenNr")).AsInteger(), 500300);
}

TEST_F(SearchDialogs, AnEmptyInputIsRefusedAndTheDialogStaysOpen)
{
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &club = table(QStringLiteral("Club"));
    // One sort order of the teams and one of the archive are tried, so the refusal is checked for
    // a start number and for a database id.
    for (const char *index : {"StartNr", "DBIdNr"}) {
        db::Table &t = table(QLatin1String(index) == QLatin1String("StartNr") ? QStringLiteral("Teiln")
                                                                               : QStringLiteral("ArTeiln"),
                             QLatin1String(index), QLatin1String(index) != QLatin1String("StartNr"));
        TSuchTeilnForm dialog(nullptr, t, club, kat, -1);
        dialog.ui->fld_StartNr->clear();
        dialog.ui->fld_Name->clear();
        messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
        EXPECT_FALSE(ok(dialog)) << index;
        EXPECT_EQ(dialog.result(), 0);
    }
    // Both queued answers must be used up, which proves that the message appeared once for each
    // sort order.
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(SearchDialogs, AnotherSortOrderShowsNoInputAndOkOnlyCloses)
{
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &club = table(QStringLiteral("Club"));
    db::Table &teams = table(QStringLiteral("Teiln"));
    // The cursor starts on the last team, so that any move by the OK handler, for instance to the
    // first row, would show in the final check.
    teams.Last();
    TSuchTeilnForm dialog(nullptr, teams, club, kat, -1);
    EXPECT_EQ(dialog.SearchMode(), Mode::None);
    // The inputs are of different widget classes, and a braced list in a range-for needs one
    // common type, hence the casts.
    for (QWidget *w : {static_cast<QWidget *>(dialog.ui->fld_StartNr), static_cast<QWidget *>(dialog.ui->fld_Name),
                       static_cast<QWidget *>(dialog.ui->fld_KatKurz), static_cast<QWidget *>(dialog.ui->fld_Club)})
        EXPECT_TRUE(w->isHidden());
    EXPECT_TRUE(ok(dialog));
    EXPECT_EQ(teams.FieldByName(QStringLiteral("IdNr")).AsInteger(), 4);
}
