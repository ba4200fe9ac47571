// The clubs window with the address, club and archive club dialogs: the
// vacant club, numbering from 90001, the unique place and short name, the
// addresses deleted with their club, and new records written only on OK.

#include "MasterFixture.h"
#include "../../frame/ModalDriver.h"

#include "entries/master/AdressDlg.h"
#include "entries/master/ClubDlg.h"
#include "entries/master/NavMldClub.h"
#include "entries/master/NavMldDirClubArchiv.h"
#include "ui_AdressDlg.h"
#include "ui_ClubDlg.h"
#include "ui_NavMldDirClubArchiv.h"

#include "data/AppCfgAllg.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/db/DbError.h"
#include "report/RptGrids.h"

#include <QPointer>

using namespace rdesk;

namespace {

// Checks the clubs window and the address, club and archive club dialogs against an event of four
// clubs, numbered 0 to 3, and three addresses. Club 0 is the vacant club, club 1 has two
// addresses, club 2 has one, and club 3 is used by a team, so each protection rule has a club to
// act on. Window tests edit through the window's own ChildDB and then call its menu handlers;
// dialog tests hand over clubTable and adressTable. Expected message boxes are queued with
// messages.answer() before the call that raises them, and runGuarded() tells whether that call was
// refused.
class Clubs : public test::MasterFixture
{
protected:
    Clubs()
    {
        addAdress(QStringLiteral("Anna Amsel")); // numbered 1 to 3
        addAdress(QStringLiteral("Bernd Buche"));
        addAdress(QStringLiteral("Carla Chip"));
        addClub(0, QStringLiteral("Vakant"), QString());
        addClub(1, QStringLiteral("Bern"), QStringLiteral("OLG"), {1, 2});
        // The first address is real, while -1 and 0 both stand for no address; deleting this club
        // has to cope with all three.
        addClub(2, QStringLiteral("Thun"), QStringLiteral("OLV"), {3, -1, 0});
        addClub(3, QStringLiteral("Biel"), QStringLiteral("OLK"));
        addKat(1, QStringLiteral("H21"), 3);
        addTeam(10, 1, 3, 3); // club 3 is used
        clubTable.SetDatabaseName(ev());
        clubTable.SetTableName(QStringLiteral("Club"));
        adressTable.SetDatabaseName(ev());
        adressTable.SetTableName(QStringLiteral("Adress"));
    }
    ~Clubs() override
    {
        if (window)
            delete window.data();
    }
    TNavMldClubForm &openWindow()
    {
        window = new TNavMldClubForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    // Leaves the record in edit state for the caller to post or cancel. The assertion ends only
    // this helper, so after a failed Locate the test itself goes on.
    void edit(int clubNr, const QString &field, const QVariant &v)
    {
        ASSERT_TRUE(window->ChildDB.Locate(QStringLiteral("ClubNr"), clubNr));
        window->ChildDB.Edit();
        window->ChildDB.FieldByName(field).SetValue(v);
    }
    // Adds an archive club with one address.
    void addArchiveClub(int nr, const QString &ort, const QString &abk)
    {
        const QString archive = daten->ArchiveFolder;
        addRow(archive, QStringLiteral("ArAdress"), {{QStringLiteral("Name"), QStringLiteral("Kontakt ") + abk}});
        db::Table a;
        a.SetDatabaseName(archive);
        a.SetTableName(QStringLiteral("ArAdress"));
        a.Open();
        // The address gets its number from the table when it is added, so the number is read back
        // from the last row. The address therefore has to be added before the club that refers to
        // it.
        a.Last();
        addRow(archive, QStringLiteral("ArClub"),
               {{QStringLiteral("ClubNr"), nr}, {QStringLiteral("Ort"), ort}, {QStringLiteral("Abk"), abk},
                {QStringLiteral("AdressIdNr"), a.FieldByName(QStringLiteral("IdNr")).AsInteger()}});
    }

    // Types into a control of a dialog and leaves it (the binding stores it).
    static void type(TPmDBBinding &binding, QLineEdit *edit, const QString &text)
    {
        edit->setText(text);
        binding.UpdateRecord();
    }

    // Tables on the same event but separate from the window's ChildDB, for the dialogs that take
    // their tables as arguments. The constructor names them without opening them.
    db::Table clubTable, adressTable;
    QPointer<TNavMldClubForm> window;
};

} // namespace

// The highest club of the event is 3, so the first round gives 4 and 5. The second round starts at
// 90001 although 4 and 5 now exist, because numbers taken from the archive setting do not start
// below that.
TEST_F(Clubs, NewClubsAreNumberedFromTheHighestOrFrom90001WhenNumbersComeFromTheArchive)
{
    for (bool fromArchive : {false, true}) {
        SCOPED_TRACE(fromArchive);
        // Set before the window is opened, so that the window works with it from the start.
        objects.appCfg->ArchiveCopyClubno = fromArchive;
        TNavMldClubForm &w = openWindow();
        const int first = fromArchive ? 90001 : 4;
        for (int i = 0; i < 2; ++i) {
            if (i == 0)
                w.miInsertClick();
            EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("ClubNr")).AsInteger(), first + i);
            // Round and counter both go into the place, giving "Ort 0 0" to "Ort 1 1", so no new
            // club clashes with another by place and short name.
            w.ChildDB.FieldByName(QStringLiteral("Ort")).SetAsString(QStringLiteral("Ort %1 %2").arg(fromArchive).arg(i));
            w.miPostClick(); // continuous entry: the next one is open
        }
        // The second post has already opened a third record. It is dropped here, and the count
        // then shows that the second club was really stored.
        w.miCancelClick();
        EXPECT_EQ(count(QStringLiteral("Club"), QStringLiteral("ClubNr"), first + 1), 1);
        // The next round opens a window of its own; without this the pointer would be overwritten
        // and this window left behind.
        delete window.data();
    }
}

TEST_F(Clubs, RecordRulesProtectTheVacantClubAndUsedClubs)
{
    struct Case
    {
        const char *name;
        int clubNr;
        const char *field;
        QVariant value;
        const char *message; // empty: saved
    };
    // Club 2 first takes the place of club 1 (another short name: allowed).
    const Case cases[] = {
        {"same place, other short name", 2, "Ort", QStringLiteral("Bern"), ""},
        {"same place and short name", 2, "Abk", QStringLiteral("OLG"), "Verein schon vorhanden"},
        {"number of another club", 2, "ClubNr", 1, "Club-Nr. schon vorhanden"},
        {"no place", 2, "Ort", QVariant(), "unvollstaendige Eingabe"},
        {"renumbering the vacant club", 0, "ClubNr", 50, "Die Nummer des Vakant-Vereins darf nicht veraendert werden."},
        {"renumbering a used club", 3, "ClubNr", 30, "Verein wird noch verwendet"},
        {"the vacant club's place", 0, "Ort", QStringLiteral("Frei"), ""},
        {"renumbering an unused club", 2, "ClubNr", 20, ""},
    };
    TNavMldClubForm &w = openWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edit(c.clubNr, QString::fromLatin1(c.field), c.value);
        const bool refused = *c.message != '\0';
        if (refused)
            messages.answer(mrOk, QString::fromLatin1(c.message));
        EXPECT_EQ(runGuarded([&] { w.miPostClick(); }), !refused);
        // A refused post leaves the record in edit state with the bad value, so it is cancelled
        // before the next row looks for its club. The changes of accepted rows stay.
        if (refused)
            w.miCancelClick();
    }
    EXPECT_EQ(count(QStringLiteral("Club"), QStringLiteral("ClubNr"), 20), 1);
    EXPECT_EQ(stored(QStringLiteral("Club"), QStringLiteral("ClubNr"), 0, QStringLiteral("Ort")).toString(),
              QStringLiteral("Frei"));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// The refusal comes after the question has been answered with yes, so two boxes are queued for
// each protected club. Afterwards clubs 1 and 2 go together with addresses 1, 2 and 3, which
// leaves two clubs and no address.
TEST_F(Clubs, DeletingAClubDeletesItsAddressesButNotTheVacantOrAUsedClub)
{
    TNavMldClubForm &w = openWindow();
    for (auto [clubNr, message] : {std::pair{0, "Der Vakant-Verein darf nicht geloescht werden."},
                                   std::pair{3, "Verein wird noch verwendet"}}) {
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("ClubNr"), clubNr));
        messages.answer(mrYes, QStringLiteral("Verein wirklich loeschen?"));
        messages.answer(mrOk, QString::fromLatin1(message));
        EXPECT_FALSE(runGuarded([&] { w.miDeleteClick(); }));
    }
    for (int clubNr : {1, 2}) { // addresses 1, 2; and 3 with -1 and 0 beside it
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("ClubNr"), clubNr));
        messages.answer(mrYes, QStringLiteral("Verein wirklich loeschen?"));
        w.miDeleteClick();
    }
    EXPECT_EQ(rows(QStringLiteral("Club")), 2);
    EXPECT_EQ(rows(QStringLiteral("Adress")), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(Clubs, AFailedClubDeleteKeepsItsAddresses)
{
    TNavMldClubForm &w = openWindow();
    // Fails the deletion at its last stage, after the window has started on it. The counts of four
    // clubs and three addresses hold only if nothing of a half-done deletion remains.
    w.ChildDB.AfterDelete.add([](db::DataSet &) {
        throw db::EDBEngineError(db::ErrLocked, QStringLiteral("Club"), QStringLiteral("gesperrt"));
    });
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("ClubNr"), 1));
    messages.answer(mrYes, QStringLiteral("Verein wirklich loeschen?"));
    // The box for this error is not queued with its text, so boxes without a prepared answer are
    // let through in this test.
    messages.allowUnexpected(true);
    EXPECT_FALSE(runGuarded([&] { w.miDeleteClick(); }));
    EXPECT_EQ(rows(QStringLiteral("Club")), 4);
    EXPECT_EQ(rows(QStringLiteral("Adress")), 3);
}

TEST_F(Clubs, AddressCellsShowTheAddressAndItsButtonEditsIt)
{
    TNavMldClubForm &w = openWindow();
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("ClubNr"), 1));
    EXPECT_TRUE(w.ChildDB.FieldByName(QStringLiteral("AdressIdNr")).Text().startsWith(QStringLiteral("Anna Amsel")));
    EXPECT_TRUE(w.ChildDB.FieldByName(QStringLiteral("AdressIdNr3")).Text().isEmpty());
    const int column = w.Grid->ColumnOfField(QStringLiteral("AdressIdNr3"));
    // Has to be set up before the click, because the click does not return until the modal dialog
    // is closed.
    test::whenModal<TAdressForm>([](TAdressForm &dialog) {
        EXPECT_TRUE(dialog.windowTitle().contains(QStringLiteral("OLG Bern"))) << dialog.windowTitle().toStdString();
        dialog.ui->fld_Name->setText(QStringLiteral("Dora Dachs"));
        dialog.OkClicked();
    });
    w.ChildDBGridEditButtonClick(column);
    // OK in the dialog only puts the new address number into the club record, which stays in edit
    // state. It reaches the stored club with the post that follows.
    EXPECT_EQ(w.ChildDB.State(), db::dsEdit);
    w.miPostClick();
    const int id = stored(QStringLiteral("Club"), QStringLiteral("ClubNr"), 1, QStringLiteral("AdressIdNr3")).toInt();
    // Numbers 1 to 3 belong to the fixture's addresses, so a higher one proves that a new address
    // was made.
    EXPECT_GT(id, 3);
    EXPECT_EQ(stored(QStringLiteral("Adress"), QStringLiteral("IdNr"), id, QStringLiteral("Name")).toString(),
              QStringLiteral("Dora Dachs"));
}

TEST_F(Clubs, ANewAddressIsWrittenOnlyOnOkAndDeletingReturnsMinusOne)
{
    adressTable.Open();
    struct Case
    {
        const char *name;
        int idNr;
        int button; // 0 OK, 1 Cancel, 2 Delete
        int adresses; // rows afterwards
        int result;   // -2: a new number
    };
    // The row counts carry on from case to case: 3 stays 3 through both cancels, the confirmed new
    // address makes 4, and deleting address 2 brings it back to 3. Number 77 does not exist and is
    // treated like a new address.
    const Case cases[] = {
        {"new, cancelled", -1, 1, 3, -1},
        {"unknown number, cancelled", 77, 1, 3, 77},
        {"new, confirmed", -1, 0, 4, -2},
        {"existing, deleted", 2, 2, 3, -1},
        {"existing, confirmed", 1, 0, 3, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = rows(QStringLiteral("Adress"));
        TAdressForm dialog(nullptr, c.idNr, QStringLiteral("Test"), adressTable);
        // Among these cases only 1 and 2 are stored addresses. The row with 1 comes after the one
        // that deletes 2, so each is still there when its dialog opens.
        EXPECT_EQ(dialog.IsNew(), c.idNr != 1 && c.idNr != 2);
        EXPECT_EQ(dialog.ui->btn_Delete->isEnabled(), !dialog.IsNew());
        EXPECT_EQ(rows(QStringLiteral("Adress")), before); // nothing written while it is open
        // Typed in the cancelled cases too, so that Cancel has something to throw away.
        dialog.ui->fld_Name->setText(QStringLiteral("Neu %1").arg(c.name));
        if (c.button == 0)
            dialog.OkClicked();
        else if (c.button == 1)
            dialog.CancelClicked();
        else
            dialog.DeleteClicked();
        EXPECT_EQ(rows(QStringLiteral("Adress")), c.adresses);
        if (c.result == -2) {
            EXPECT_GT(dialog.IdNr, 3);
        } else if (c.button != 1) {
            EXPECT_EQ(dialog.IdNr, c.result);
        }
    }
    // the entry function hands back the given number after Cancel
    test::whenModal<TAdressForm>([](TAdressForm &dialog) { dialog.CancelClicked(); });
    EXPECT_EQ(EditAddress(77, QStringLiteral("Test"), adressTable), 77);
}

// The dialogs work on the same two tables one after the other, each in its own block, so one is
// gone before the next opens. The first adds one club and one address, making 5 and 4; the
// cancelled second one must leave both counts as they are.
TEST_F(Clubs, TheClubDialogWritesANewClubWithItsAddressOnlyOnOk)
{
    clubTable.Open();
    adressTable.Open();
    objects.appCfg->ArchiveCopyClubno = true;
    {
        TClubForm dialog(nullptr, -1, clubTable, adressTable);
        EXPECT_TRUE(dialog.IsNew());
        EXPECT_EQ(dialog.ui->fld_ClubNr->text(), QStringLiteral("90001"));
        EXPECT_EQ(dialog.ui->fld_ClubOrt->text(), QStringLiteral("Verein 90001"));
        EXPECT_FALSE(dialog.ui->fld_ClubNr->isReadOnly());
        EXPECT_EQ(rows(QStringLiteral("Club")), 4); // nothing written while it is open
        EXPECT_EQ(rows(QStringLiteral("Adress")), 3);
        type(dialog.Binding, dialog.ui->fld_ClubOrt, QStringLiteral("Bern"));
        type(dialog.Binding, dialog.ui->fld_Abk, QStringLiteral("OLG"));
        // Bern with OLG is club 1, so the first OK is refused. The dialog stays usable, and with
        // the short name SKB the same place is accepted.
        messages.answer(mrOk, QStringLiteral("Verein schon vorhanden"));
        EXPECT_FALSE(runGuarded([&] { dialog.OkClicked(); }));
        type(dialog.Binding, dialog.ui->fld_Abk, QStringLiteral("SKB"));
        type(dialog.Binding, dialog.ui->fld_AdrName, QStringLiteral("Erna Espe"));
        dialog.OkClicked();
        EXPECT_EQ(dialog.ClubNr, 90001);
    }
    const int id = stored(QStringLiteral("Club"), QStringLiteral("ClubNr"), 90001, QStringLiteral("AdressIdNr")).toInt();
    EXPECT_EQ(stored(QStringLiteral("Adress"), QStringLiteral("IdNr"), id, QStringLiteral("Name")).toString(),
              QStringLiteral("Erna Espe"));
    {
        TClubForm dialog(nullptr, -1, clubTable, adressTable);
        dialog.CancelClicked();
    }
    EXPECT_EQ(rows(QStringLiteral("Club")), 5);
    EXPECT_EQ(rows(QStringLiteral("Adress")), 4);
    {
        // the vacant club: its number read-only; it gets a first address
        TClubForm dialog(nullptr, 0, clubTable, adressTable);
        EXPECT_FALSE(dialog.IsNew());
        EXPECT_TRUE(dialog.ui->fld_ClubNr->isReadOnly());
        EXPECT_EQ(dialog.ui->fld_ClubNr->text(), QStringLiteral("0"));
        dialog.OkClicked();
        EXPECT_EQ(dialog.ClubNr, 0);
    }
    // The vacant club had no address before. OK gives it one even though nothing was typed, so its
    // address number is now above 0.
    EXPECT_GT(stored(QStringLiteral("Club"), QStringLiteral("ClubNr"), 0, QStringLiteral("AdressIdNr")).toInt(), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A club counts as present when place and short name match, whatever its number. Thun OLV is 5 in
// the archive and 2 in the event: the event's club 2 is used, and the difference is reported only
// when archive numbers are to be kept.
TEST_F(Clubs, ArchiveClubsAreTakenOverByTheArchiveRules)
{
    addArchiveClub(1, QStringLiteral("Bern"), QStringLiteral("OLG"));    // the event's club 1
    addArchiveClub(5, QStringLiteral("Thun"), QStringLiteral("OLV"));    // the event's club 2, other number
    addArchiveClub(7, QStringLiteral("Aarau"), QStringLiteral("OLA"));   // not in the event
    db::Table arClub, arAdress;
    daten->AttachArchiveTable(arClub);
    arClub.SetTableName(QStringLiteral("ArClub"));
    daten->AttachArchiveTable(arAdress);
    arAdress.SetTableName(QStringLiteral("ArAdress"));
    struct Case
    {
        bool keepNumbers;
        const char *club;
        int result;
        const char *info; // information box, empty: none
        int clubs;        // event clubs afterwards
    };
    // The last two rows depend on each other. Aarau is first copied under the next free number 4,
    // making five clubs; chosen again, it is found as 4, which differs from the archive's 7, and
    // no sixth club appears.
    const Case cases[] = {
        {true, "Bern OLG", 1, "", 4},
        {true, "Thun OLV", 2, "Die vorhandene Club-Nr. unterscheidet sich vom Archiv.", 4},
        {false, "Thun OLV", 2, "", 4},
        {false, "Aarau OLA", 4, "", 5},
        {true, "Aarau OLA", 4, "Die vorhandene Club-Nr. unterscheidet sich vom Archiv.", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.club);
        objects.appCfg->ArchiveCopyClubno = c.keepNumbers;
        TNavMldDirClubArchivForm dialog(nullptr, clubTable, adressTable, arClub, arAdress);
        // Compares the pointers, not the texts, and is true for the first case only. That one
        // dialog is also confirmed with no club chosen, which must be refused without closing it.
        if (c.club == cases[0].club) {
            messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
            EXPECT_FALSE(runGuarded([&] { dialog.OkClicked(); }));
        }
        dialog.ui->fld_Club->setCurrentIndex(dialog.ui->fld_Club->findText(QString::fromLatin1(c.club)));
        if (*c.info)
            messages.answer(mrOk, QString::fromLatin1(c.info));
        dialog.OkClicked();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.ClubNr, c.result);
        EXPECT_EQ(rows(QStringLiteral("Club")), c.clubs);
    }
    // the copied club brought its address
    const int id = stored(QStringLiteral("Club"), QStringLiteral("ClubNr"), 4, QStringLiteral("AdressIdNr")).toInt();
    EXPECT_EQ(stored(QStringLiteral("Adress"), QStringLiteral("IdNr"), id, QStringLiteral("Name")).toString(),
              QStringLiteral("Kontakt OLA"));
    // The copy runs under 4 in the event but keeps 7, the number it has in the archive.
    EXPECT_EQ(stored(QStringLiteral("Club"), QStringLiteral("ClubNr"), 4, QStringLiteral("ArchivIdNr")).toInt(), 7);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// Each club gets one line for every chosen address, even a club that has none: one address gives 4
// lines, two give 8. Only with two addresses is there a keep-together row, one for each club.
TEST_F(Clubs, TheClubListShowsTheChosenAddressesUnderEachClub)
{
    struct Case
    {
        bool addresses[3];
        int clubRows, addressRows, keepTogether;
    };
    const Case cases[] = {
        {{false, false, false}, 4, 0, 0},
        {{true, false, false}, 4, 4, 0},
        {{true, false, true}, 4, 8, 4},
    };
    TNavMldClubForm &w = openWindow();
    ASSERT_NE(w.RangeDialog, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.addressRows);
        std::copy(std::begin(c.addresses), std::end(c.addresses), std::begin(w.ReportAddresses));
        // The same report is built three times, so each round starts from an empty list and its
        // counts belong to that case alone.
        w.ChildDBReport->Rows.Clear();
        w.BuildReport();
        int kinds[256] = {};
        for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i)
            ++kinds[w.ChildDBReport->Rows.Kind(i)];
        // Rows are counted by kind. The line kinds are told apart by the number added to rkLine: 1
        // for the club's line, 2 for an address line.
        EXPECT_EQ(kinds[rkLine + 1], c.clubRows);
        EXPECT_EQ(kinds[rkLine + 2], c.addressRows);
        EXPECT_EQ(kinds[rkKeepTogether], c.keepTogether);
        EXPECT_EQ(w.ReportMemDB.RecordCount(), 4);
    }
}

TEST_F(Clubs, ScreenshotsOfTheClubsWindowAndTheClubDialog)
{
    // Set before the window opens, because the columns shown at first come from the configuration.
    // The click on Num1 further down goes the other way and writes the choice back to it.
    objects.appCfg->ClubShowAddress2 = true;
    TNavMldClubForm &w = openWindow();
    EXPECT_FALSE(w.Grid->isColumnHidden(w.Grid->ColumnOfField(QStringLiteral("AdressIdNr2"))));
    EXPECT_TRUE(w.Grid->isColumnHidden(w.Grid->ColumnOfField(QStringLiteral("Num1"))));
    w.ShowGridColumnClick(TNavMldClubForm::ocNum1);
    EXPECT_TRUE(objects.appCfg->ClubShowN1);
    EXPECT_FALSE(w.Grid->isColumnHidden(w.Grid->ColumnOfField(QStringLiteral("Num1"))));
    saveScreenshot(w, QStringLiteral("entries_vereine.png"));
    clubTable.Open();
    adressTable.Open();
    TClubForm dialog(nullptr, 1, clubTable, adressTable);
    saveScreenshot(dialog, QStringLiteral("entries_verein_dialog.png"));
    dialog.CancelClicked();
}
