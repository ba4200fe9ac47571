// The categories window: proposals for a new category, the record rules,
// the runners kept in step with the number of legs (in one transaction with
// the category), the merge of two categories and the interface lines.

#include "MasterFixture.h"

#include "../../frame/ModalDriver.h"
#include "entries/dialogs/SuchKat.h"
#include "entries/master/MoveKat.h"
#include "entries/master/NavMldClub.h"
#include "entries/master/RegisterMaster.h"
#include "entries/master/RlyMldKategorien.h"
#include "frame/AreaCommands.h"
#include "ui_MoveKat.h"

#include "data/WKInterface.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/db/DbError.h"

#include <QAction>
#include <QMap>
#include <QPointer>

using namespace rdesk;

namespace {

// Tests here rely on how the rows differ: D21, H21 and H35 are used by teams while H50 is free,
// and D21 and H50 have three legs while H21 and H35 have four. A test queues each answer in
// `messages` before the click that shows the message, and a final pendingAnswers() of 0 proves
// that none of the expected messages was left out.
class Kategorien : public test::MasterFixture
{
protected:
    Kategorien()
    {
        addKat(1, QStringLiteral("D21"), 3);
        addKat(2, QStringLiteral("H21"), 4);
        addKat(3, QStringLiteral("H35"), 4);
        addKat(4, QStringLiteral("H50"), 3); // no team
        addTeam(10, 1, 3);
        addTeam(20, 2, 4);
        addTeam(21, 2, 4);
        addTeam(30, 3, 4);
    }
    // The window has no parent, so the fixture must delete it. This body runs before the base
    // fixture is torn down, so the window goes first and the event it works on after it.
    ~Kategorien() override
    {
        if (window)
            delete window.data();
    }
    // Call it once per test, after the rows and settings it should show are in place: the
    // destructor deletes only the window that the pointer holds last.
    TRlyMldKategorienForm &openWindow()
    {
        window = new TRlyMldKategorienForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    // Leaves the record in edit with the change unsaved; the caller then posts or cancels it. A
    // failed Locate ends only this helper, not the calling test.
    void editKat(int katNr, const QString &field, const QVariant &v)
    {
        ASSERT_TRUE(window->ChildDB.Locate(QStringLiteral("KatNr"), katNr));
        window->ChildDB.Edit();
        window->ChildDB.FieldByName(field).SetValue(v);
    }
    // Reads the Kat table through stored() and not the window's ChildDB, so it tells whether a
    // post really reached the table.
    int legs(int katNr) { return stored(QStringLiteral("Kat"), QStringLiteral("KatNr"), katNr, QStringLiteral("AnzL")).toInt(); }

    // Becomes null by itself if the window is destroyed earlier, which keeps the destructor from
    // deleting it twice.
    QPointer<TRlyMldKategorienForm> window;
};

} // namespace

TEST_F(Kategorien, NewCategoriesProposeTheNextNumberAndTheValuesOfTheCurrentOne)
{
    TRlyMldKategorienForm &w = openWindow();
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("KatNr"), 2));
    w.miInsertClick();
    // Numbers 1 to 4 are taken by the fixture, so the proposal is 5, although the current record
    // is number 2.
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("KatNr")).AsInteger(), 5);
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("KatKurz")).AsString(), QStringLiteral("H21"));
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("AnzL")).AsInteger(), 4);
    // 20 is the fee that addKat stores by default, so it was copied from H21 like the legs.
    EXPECT_DOUBLE_EQ(w.ChildDB.FieldByName(QStringLiteral("Startgeld")).AsFloat(), 20.0);
    // the proposed short name is taken: it must be changed before saving
    messages.answer(mrOk, QStringLiteral("Kurzbezeichnung schon vorhanden"));
    // runGuarded returns false when the click was refused and true when it went through.
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    w.ChildDB.FieldByName(QStringLiteral("KatKurz")).SetAsString(QStringLiteral("H40"));
    w.miPostClick();
    EXPECT_EQ(stored(QStringLiteral("Kat"), QStringLiteral("KatNr"), 5, QStringLiteral("KatKurz")).toString(),
              QStringLiteral("H40"));
    EXPECT_EQ(w.ChildDB.State(), db::dsInsert); // continuous entry
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("KatNr")).AsInteger(), 6);
    // Without the cancel, the insert that follows the save would still be open at the end of the
    // test.
    w.miCancelClick();
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(Kategorien, AnEmptyTableProposesNumberOneWithThreeLegsAndAFreeCategoryAsksEveryTime)
{
    {
        // The block ends the life of this table object before the window opens the same table.
        db::Table kat;
        daten->AttachTable(kat);
        kat.SetTableName(QStringLiteral("Kat"));
        kat.EmptyTable();
    }
    TRlyMldKategorienForm &w = openWindow();
    w.miInsertClick();
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("KatNr")).AsInteger(), 1);
    // With no current record there is nothing to copy, so the leg number comes from the default of
    // three.
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("AnzL")).AsInteger(), 3);
    w.ChildDB.FieldByName(QStringLiteral("KatKurz")).SetAsString(QStringLiteral("D10"));
    w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("Damen 10"));
    // The fee was never entered, which is what brings up the question. No refuses the save and
    // keeps the insert open, so the same record can be posted again with Yes.
    messages.answer(mrNo, QStringLiteral("Diese Kategorie zahlt kein Startgeld?"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    EXPECT_EQ(w.ChildDB.State(), db::dsInsert);
    messages.answer(mrYes, QStringLiteral("Diese Kategorie zahlt kein Startgeld?"));
    w.miPostClick();
    EXPECT_EQ(rows(QStringLiteral("Kat")), 1);
    // Ends the follow-up insert, so that editKat starts from a saved record.
    w.miCancelClick();
    // an edit of the free category asks again
    editKat(1, QStringLiteral("KatLang"), QStringLiteral("Damen bis 10"));
    messages.answer(mrYes, QStringLiteral("Diese Kategorie zahlt kein Startgeld?"));
    w.miPostClick();
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(Kategorien, RecordRulesRefuseWithTheirMessageAndKeepTheEdit)
{
    struct Case
    {
        const char *name;
        int katNr;
        const char *field;
        QVariant value;
        const char *message; // empty: saved
    };
    // The order matters: the last case turns category 4 into 9, so a case that edits category 4
    // has to stand before it. The refused cases are cancelled and leave the table unchanged for
    // the next one.
    const Case cases[] = {
        {"short name of another category", 1, "KatKurz", QStringLiteral("H21"), "Kurzbezeichnung schon vorhanden"},
        {"number of another category", 4, "KatNr", 3, "Kategoriennummer schon vorhanden"},
        {"renumbering a used category", 1, "KatNr", 9, "Kategorie wird noch verwendet"},
        {"eleven legs", 4, "AnzL", 11, "Erlaubte Werte:"},
        {"no long name", 4, "KatLang", QVariant(), "unvollstaendige Eingabe"},
        {"renumbering an unused category", 4, "KatNr", 9, ""},
    };
    TRlyMldKategorienForm &w = openWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        editKat(c.katNr, QString::fromLatin1(c.field), c.value);
        const bool refused = *c.message != '\0';
        // An answer is queued only for a refusal; the saved case must go through without a
        // message.
        if (refused)
            messages.answer(mrOk, QString::fromLatin1(c.message));
        EXPECT_EQ(runGuarded([&] { w.miPostClick(); }), !refused);
        // Saving an edit returns to browse, unlike saving an insert, which begins the next new
        // record.
        EXPECT_EQ(w.ChildDB.State(), refused ? db::dsEdit : db::dsBrowse);
        if (refused)
            w.miCancelClick();
    }
    EXPECT_EQ(rows(QStringLiteral("Kat")), 4);
    // Together with the unchanged row count this shows that category 4 was renumbered in place and
    // not copied to 9.
    EXPECT_EQ(count(QStringLiteral("Kat"), QStringLiteral("KatNr"), 9), 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(Kategorien, ChangingTheLegsAdjustsTheRunnersOfEveryTeamAfterTheQuestion)
{
    struct Case
    {
        int katNr, newLegs;
        QList<int> teams;
        QString lastLegName; // name at leg `newLegs` afterwards
    };
    // One case for each direction. H21 goes from four legs to three, so leg 4 is removed and
    // "Laeufer 3" becomes the last runner. D21 goes from three to four, so its team gets a new
    // runner for leg 4 under the placeholder name "N.N.".
    const Case cases[] = {
        {2, 3, {20, 21}, QStringLiteral("Laeufer 3")},
        {1, 4, {10}, QStringLiteral("N.N.")},
    };
    TRlyMldKategorienForm &w = openWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.katNr);
        editKat(c.katNr, QStringLiteral("AnzL"), c.newLegs);
        messages.answer(mrYes, QStringLiteral("Anzahl Runden/Laeufer"));
        w.miPostClick();
        EXPECT_EQ(legs(c.katNr), c.newLegs);
        for (int team : c.teams) {
            // The count and the next two names belong together: the right number of runners, the
            // right one on the last leg, and none beyond it.
            EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), team), c.newLegs);
            EXPECT_EQ(runnerName(team, c.newLegs), c.lastLegName);
            EXPECT_EQ(runnerName(team, c.newLegs + 1), QStringLiteral("<none>"));
        }
    }
    // the teams of other categories are untouched
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), 30), 4);
    // a category without teams asks nothing
    editKat(4, QStringLiteral("AnzL"), 5);
    // No answer is queued here, so a leg question would be an unexpected message.
    w.miPostClick();
    EXPECT_EQ(legs(4), 5);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(Kategorien, NoToTheLegQuestionChangesNothing)
{
    TRlyMldKategorienForm &w = openWindow();
    editKat(2, QStringLiteral("AnzL"), 2);
    messages.answer(mrNo, QStringLiteral("Anzahl Runden/Laeufer"));
    // The refusal comes before anything is written: the stored legs and the runners of team 20
    // both stay at four, and the record stays in edit until it is cancelled.
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    EXPECT_EQ(w.ChildDB.State(), db::dsEdit);
    w.miCancelClick();
    EXPECT_EQ(legs(2), 4);
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), 20), 4);
}

TEST_F(Kategorien, AFailedPostLeavesTeamsAndCategoryAsTheyWere)
{
    TRlyMldKategorienForm &w = openWindow();
    // The write of the category fails after the teams were adjusted.
    bool fail = true;
    // `fail` is captured by reference, so clearing it later lets the same handler pass and the
    // same edit be posted again.
    w.ChildDB.BeforePost.add([&fail](db::DataSet &) {
        if (fail)
            throw db::EDBEngineError(db::ErrLocked, QStringLiteral("Kat"), QStringLiteral("gesperrt"));
    });
    editKat(2, QStringLiteral("AnzL"), 2);
    messages.answer(mrYes, QStringLiteral("Anzahl Runden/Laeufer"));
    // The wording of the engine's message is not part of this test. The permission is withdrawn
    // right after the click, so that later unexpected messages count again.
    messages.allowUnexpected(true); // the engine's message
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    messages.allowUnexpected(false);
    EXPECT_EQ(legs(2), 4);
    for (int team : {20, 21}) {
        EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), team), 4);
        // Going from four legs to two removes legs 3 and 4. Finding runner 4 under his old name
        // shows that the removal was rolled back with the failed post.
        EXPECT_EQ(runnerName(team, 4), QStringLiteral("Laeufer 4"));
    }
    // the edit stays open; once the post goes through, both change together
    EXPECT_EQ(w.ChildDB.State(), db::dsEdit);
    fail = false;
    // The second click runs the whole save again, so the question comes again and needs its own
    // answer.
    messages.answer(mrYes, QStringLiteral("Anzahl Runden/Laeufer"));
    w.miPostClick();
    EXPECT_EQ(legs(2), 2);
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), 21), 2);
}

TEST_F(Kategorien, AUsedCategoryCannotBeDeleted)
{
    TRlyMldKategorienForm &w = openWindow();
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("KatNr"), 3));
    // The confirmation comes first and the check for use second, so a used category needs two
    // answers and the free one below needs one.
    messages.answer(mrYes, QStringLiteral("Kategorie wirklich loeschen?"));
    messages.answer(mrOk, QStringLiteral("Kategorie wird noch verwendet"));
    EXPECT_FALSE(runGuarded([&] { w.miDeleteClick(); }));
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("KatNr"), 4));
    messages.answer(mrYes, QStringLiteral("Kategorie wirklich loeschen?"));
    w.miDeleteClick();
    // Of four categories only number 4 is gone; number 3, which has team 30, is still there.
    EXPECT_EQ(rows(QStringLiteral("Kat")), 3);
    EXPECT_EQ(count(QStringLiteral("Kat"), QStringLiteral("KatNr"), 3), 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(Kategorien, AMergeMovesTheTeamsAndReportsTheCount)
{
    TRlyMldKategorienForm &w = openWindow();
    messages.answer(mrOk, QStringLiteral("Anzahl Staffeln, die verschoben wurden: 2"));
    // The arguments are source and target. Teams 20 and 21 move from category 2 to 3, where team
    // 30 already is, which gives the three teams counted below.
    EXPECT_EQ(w.MoveTeams(2, 3), 2);
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("KatNr"), 3), 3);
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("KatNr"), 2), 0);
    // Team 10 has three runners and teams 20, 21 and 30 have four each, 15 in all, as before the
    // merge.
    EXPECT_EQ(rows(QStringLiteral("TeilnSt")), 3 + 4 * 3); // runners untouched
    EXPECT_EQ(rows(QStringLiteral("Kat")), 4);            // the source category stays
    // Two ways to have nothing to move: source and target are the same, and a source that the
    // first merge has emptied. Both report it and return 0.
    for (auto [from, to] : {std::pair{3, 3}, std::pair{2, 3}}) {
        messages.answer(mrOk, QStringLiteral("Keine Staffeln gefunden"));
        EXPECT_EQ(w.MoveTeams(from, to), 0);
    }
    EXPECT_EQ(messages.last().caption, QStringLiteral("Kategorien"));
    // MoveTeams must leave the team table unfiltered, or later users of TeilnDB would see only
    // part of the teams.
    EXPECT_FALSE(w.TeilnDB.Filtered());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(Kategorien, AMergeThatFailsHalfWayMovesNoTeam)
{
    TRlyMldKategorienForm &w = openWindow();
    // Category 2 has two teams: the first post succeeds and the second throws, so there is one
    // finished change that has to be undone.
    int posts = 0;
    w.TeilnDB.BeforePost.add([&posts](db::DataSet &) {
        if (++posts == 2)
            throw db::EDBEngineError(db::ErrLocked, QStringLiteral("Teiln"), QStringLiteral("gesperrt"));
    });
    // The error reaches the caller as an exception; no answer is queued because MoveTeams shows no
    // message of its own here.
    EXPECT_THROW(w.MoveTeams(2, 3), db::EDBEngineError);
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("KatNr"), 2), 2);
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("KatNr"), 3), 1);
    // Filter and edit state must be restored on the error path too, not only after a complete
    // merge.
    EXPECT_FALSE(w.TeilnDB.Filtered());
    EXPECT_EQ(w.TeilnDB.State(), db::dsBrowse);
}

TEST_F(Kategorien, TheMergeDialogWantsTwoCategoriesOfTheSameLegs)
{
    TRlyMldKategorienForm &w = openWindow();
    // The dialog is never run: the test fills its boxes and calls OkClicked directly, then reads
    // the result and the two public numbers.
    TMoveKatForm form(&w, w.RptDB);
    EXPECT_EQ(form.ui->fld_KatVon->count(), 5); // the empty entry and four categories
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_FALSE(runGuarded([&] { form.OkClicked(); }));
    form.ui->fld_KatVon->setCurrentIndex(form.ui->fld_KatVon->findText(QStringLiteral("D21")));
    form.ui->fld_KatNach->setCurrentIndex(form.ui->fld_KatNach->findText(QStringLiteral("H21")));
    messages.answer(mrOk, QStringLiteral("Die Anzahl Laeufer muss bei beiden Kategorien gleich sein."));
    EXPECT_FALSE(runGuarded([&] { form.OkClicked(); }));
    // KatVon keeps -1 while the choice is refused, so a caller cannot take a rejected pair for a
    // valid one.
    EXPECT_EQ(form.KatVon, -1);
    // D21 has three legs and H21 four, which was refused; H50 also has three, so this pair is
    // accepted.
    form.ui->fld_KatNach->setCurrentIndex(form.ui->fld_KatNach->findText(QStringLiteral("H50")));
    form.OkClicked();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.KatVon, 1);
    EXPECT_EQ(form.KatNach, 4);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(Kategorien, TheSearchItemOpensTheCategorySearch)
{
    TRlyMldKategorienForm &w = openWindow();
    bool asked = false;
    // The handler must be set before the click, because the dialog is dealt with while
    // miSuchenClick is still running. Rejecting it lets the call return.
    test::whenModal<TSuchKatForm>([&asked](TSuchKatForm &dialog) {
        asked = true;
        dialog.reject();
    });
    w.miSuchenClick();
    EXPECT_TRUE(asked);
    EXPECT_NE(w.RangeDialog, nullptr); // the report range, kept for the window's life
}

TEST_F(Kategorien, CategoryTypesAreShownAndEnteredAsTheirTexts)
{
    TRlyMldKategorienForm &w = openWindow();
    // The reference stays in use across the edit below: Text() and SetText() work with the shown
    // text, AsInteger() with the stored number.
    db::Field &typ = w.ChildDB.FieldByName(QStringLiteral("KatTyp1"));
    const QString second = w.KatTypText(1, 1);
    EXPECT_NE(second, QStringLiteral("???"));
    EXPECT_EQ(w.KatTypText(1, 10), QStringLiteral("???"));
    EXPECT_EQ(w.KatTypText(2, -1), QStringLiteral("???"));
    editKat(4, QStringLiteral("KatTyp1"), 1);
    EXPECT_EQ(typ.Text(), second);
    // Entry is the reverse lookup: the text of type 3 is found again and stored as 3.
    typ.SetText(w.KatTypText(1, 3));
    EXPECT_EQ(typ.AsInteger(), 3);
    typ.SetText(QStringLiteral("gibt es nicht"));
    EXPECT_EQ(typ.AsInteger(), -1);
    w.miCancelClick();
}

TEST_F(Kategorien, InterfaceLinesEndWithTheSeparatorOrFillOneHundredFiftyCharacters)
{
    TRlyMldKategorienForm &w = openWindow();
    w.BuildReport();
    ASSERT_EQ(w.ReportMemDB.RecordCount(), 4);
    // InterfaceDataLine takes its values from the current record of ReportMemDB, so the position
    // is set to category 1 once and kept for both formats.
    w.ReportMemDB.First();
    for (TInterfaceFormat format : {ifCSV, ifSSD}) {
        SCOPED_TRACE(int(format));
        TInterfaceOptions options;
        options.Format = format;
        QString line;
        w.InterfaceDataLine(options, line);
        if (format == ifCSV) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("1;"))) << line.toStdString();
            EXPECT_TRUE(line.endsWith(QLatin1Char(';'))) << line.toStdString();
            // Nine values, each followed by a separator. The header below has nine titles with
            // separators only between them, hence 8.
            EXPECT_EQ(line.count(QLatin1Char(';')), 9);
        } else {
            EXPECT_EQ(line.size(), 150);
            // The number is right-aligned in five characters, "    1", and the short name follows
            // left-aligned, "D21" with blanks behind it. A change of these widths would shift
            // everything after them in the fixed line.
            EXPECT_EQ(line.left(11), QStringLiteral("    1D21   "));
        }
    }
    QString header;
    w.InterfaceHeaderLine(TInterfaceOptions{}, header);
    EXPECT_EQ(header.count(QLatin1Char(';')), 8);
    EXPECT_FALSE(header.endsWith(QLatin1Char(';')));
}

TEST_F(Kategorien, OptionalColumnsFollowTheirSettingsAndTheScreenshotIsWritten)
{
    // Both settings are changed before the window is opened, so the first checks show that it
    // takes its columns from them without a click.
    objects.appCfg->UseKatTx = false;
    objects.appCfg->ShowSF2 = true;
    TRlyMldKategorienForm &w = openWindow();
    TPmDBGrid &grid = *w.Grid;
    EXPECT_TRUE(grid.isColumnHidden(grid.ColumnOfField(QStringLiteral("KatTx"))));
    EXPECT_FALSE(grid.isColumnHidden(grid.ColumnOfField(QStringLiteral("Startgeld2"))));
    EXPECT_FALSE(w.miMitKatTx->isChecked());
    // One click has to change three things together: the stored setting, the tick of the menu item
    // and the column.
    w.miMitKatTxClick();
    EXPECT_TRUE(objects.appCfg->UseKatTx);
    EXPECT_TRUE(w.miMitKatTx->isChecked());
    EXPECT_FALSE(grid.isColumnHidden(grid.ColumnOfField(QStringLiteral("KatTx"))));
    EXPECT_FALSE(w.miFirst->isVisible());
    EXPECT_TRUE(w.miMoveKat->isEnabled());
    saveScreenshot(w, QStringLiteral("entries_kategorien.png"));
}

namespace {

// The main window's side of the registration: bound handlers by item name.
class RecordingAreas : public IAreaCommands
{
public:
    // A second handler under the same name would replace the first, so the map holds one handler
    // per item.
    void BindCommand(const QString &itemName, std::function<void()> handler) override { bound[itemName] = handler; }
    void AddEventListener(std::function<void(bool)>) override {}
    // Serves as the parent for the windows that the handlers open; the test finds them again among
    // its children.
    QWidget *Owner() override { return &owner; }
    IMainFormUtil *WindowServices() override { return nullptr; }

    QMap<QString, std::function<void()>> bound;
    // Destroys the windows below it at the end of the test, so nothing else has to delete them.
    QWidget owner;
};

} // namespace

TEST_F(Kategorien, TheMenuItemsOpenOneWindowOfEachKind)
{
    RecordingAreas areas;
    RegisterMasterWindows(areas);
    // QMap returns its keys sorted, so the comparison does not depend on the order in which the
    // items were bound. It also fails if a further item is bound.
    EXPECT_EQ(areas.bound.keys(), (QList<QString>{QStringLiteral("miMldClub"), QStringLiteral("miMldKategorien")}));
    // The second round finds both windows already open and must reuse them; otherwise findChildren
    // would return two of a kind.
    for (int i = 0; i < 2; ++i) {
        areas.bound[QStringLiteral("miMldKategorien")]();
        areas.bound[QStringLiteral("miMldClub")]();
    }
    EXPECT_EQ(areas.owner.findChildren<TRlyMldKategorienForm *>().size(), 1);
    EXPECT_EQ(areas.owner.findChildren<TNavMldClubForm *>().size(), 1);
}
