// The editing rules of teams and runners in the team entry window.

#include "TeamWindowFixture.h"

#include "ui_RlyMldTeilnehmer.h"

#include "data/PmMLComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/db/Database.h"

#include <QDir>

using namespace rdesk;

namespace {

using TeamRules = test::TeamWindowFixture;

} // namespace

// With either table empty EnsureCreated returns false after one message box, and the form then
// disposes of itself, so the caller must not use or delete it afterwards.
TEST_F(TeamRules, TheWindowNeedsCategoriesAndClubs)
{
    // Club is emptied first and stays empty in the second pass. The category message expected
    // there therefore also shows that missing categories are reported ahead of missing clubs, and
    // without a second box.
    for (const char *table : {"Club", "Kat"}) {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QLatin1String(table));
        t.EmptyTable();
        // The window's own box is the only one.
        messages.answer(mrOk, QLatin1String(table) == QLatin1String("Kat") ? QStringLiteral("Keine Kategorien definiert")
                                                                         : QStringLiteral("Kein Verein eingegeben"));
        auto *form = new TRlyMldTeilnehmerForm(nullptr, nullptr);
        // The form has no owner. The QPointer turns null once the object is destroyed, which makes
        // the self-disposal visible without touching a dangling pointer.
        QPointer<TRlyMldTeilnehmerForm> guard = form;
        EXPECT_FALSE(form->EnsureCreated()) << table;
        // No event loop runs here, so a deferred delete would stay queued. Sending exactly this
        // event type carries it out now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(messages.shown().size(), 1);
        // The size check above expects one box per pass, so the record has to start empty for the
        // next table.
        messages.clear();
    }
}

TEST_F(TeamRules, ANewTeamGetsOneRunnerPerLegAndTheNextTeamItsProposals)
{
    // With this on, an insert proposes a start number. The insert filter test at the end does not
    // set it, and its teams are stored with -1.
    NavAppCfg->ShowStno = true;
    openWindow();
    w().miInsertClick();
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("StartNr")).AsInteger(), 1);
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("KatNr")).AsInteger(), -1);
    // The answer is queued before the click, because the box opens and has to be answered inside
    // miPostClick.
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_FALSE(runGuarded([&] { w().miPostClick(); }));
    // A refused post keeps the record in insert, so the missing category and club can be filled
    // into the same record below.
    EXPECT_EQ(w().ChildDB.State(), db::dsInsert);

    w().ChildDB.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
    w().ChildDB.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(12);
    // The fee is there as soon as the category is set, before any post: category 1 costs 40.
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("IstStartgeld")).AsCurrency(), 40.0);
    EXPECT_TRUE(runGuarded([&] { w().miPostClick(); }));
    // continuous entry: the next team proposes category, club and start number
    ASSERT_EQ(w().ChildDB.State(), db::dsInsert);
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("KatNr")).AsInteger(), 1);
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("ClubNr")).AsInteger(), 12);
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("StartNr")).AsInteger(), 2);
    EXPECT_TRUE(w().ui->pn_TeilnSt->isHidden());
    // A successful post has already opened the next insert. It has to be cancelled before the
    // stored team and its runners can be looked at.
    w().miCancelClick();
    EXPECT_FALSE(w().ui->pn_TeilnSt->isHidden());

    ASSERT_EQ(w().ChildDB.RecordCount(), 1);
    // Category 1 has four legs, so the post made four runners, all with the placeholder name.
    EXPECT_EQ(runnerNames(), QStringList(4, QStringLiteral("N.N.")));
    QList<int> legs;
    for (w().TeilnStDB.First(); !w().TeilnStDB.Eof(); w().TeilnStDB.Next())
        legs << w().TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger();
    EXPECT_EQ(legs, (QList<int>{1, 2, 3, 4}));
    // The loop above went through the window's dataset. This count asks the table by the team's
    // id, so the rows are known to be stored and tied to this team.
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), teamId()), 4);
}

// Every case spoils one field of an otherwise complete team. Category 1 and club 12 come from the
// proposals of the team posted first; without them the first three cases would end as incomplete
// entries instead of giving their own message.
TEST_F(TeamRules, TeamChecksRefuseWithTheirMessages)
{
    NavAppCfg->ShowStno = true;
    openWindow();
    ASSERT_TRUE(newTeam(1, 12));
    struct Case
    {
        const char *field;
        QVariant value;
        const char *message;
    };
    const Case cases[] = {{"KatNr", 99, "Kategorie unbekannt"},
                          {"ClubNr", 5, "Verein unbekannt"},
                          {"StartNr", 1, "Startnummer schon vorhanden"},
                          {"ClubNr", -1, "unvollstaendige Eingabe"}};
    for (const Case &c : cases) {
        w().miInsertClick();
        // This has to come before the field of the case, so that the third case can overwrite the
        // free number 2 with 1, which the first team holds.
        w().ChildDB.FieldByName(QStringLiteral("StartNr")).SetAsInteger(2);
        w().ChildDB.FieldByName(QLatin1String(c.field)).SetValue(c.value);
        messages.answer(mrOk, QLatin1String(c.message));
        EXPECT_FALSE(runGuarded([&] { w().miPostClick(); })) << c.message;
        EXPECT_EQ(w().ChildDB.State(), db::dsInsert);
        // The refused record is still in insert. Cancelling it lets the next case start from fresh
        // proposals instead of the wrong value just tried.
        w().miCancelClick();
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(w().ChildDB.RecordCount(), 1);
}

// Another desk takes the proposed start number between the proposal and the
// post: the post takes the next free number inside its transaction instead
// of storing the number twice.
TEST_F(TeamRules, AProposedNumberTakenByAnotherDeskMeanwhileMovesOn)
{
    NavAppCfg->ShowStno = true;
    openWindow();
    w().miInsertClick();
    ASSERT_EQ(w().ChildDB.FieldByName(QStringLiteral("StartNr")).AsInteger(), 1);
    // The insert is open and already shows 1, so this team makes the proposal stale without the
    // window noticing before the post.
    addTeam(50, 1, 2, 7); // the other desk
    w().ChildDB.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
    w().ChildDB.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(12);
    // ... and says which number the team got.
    messages.answer(mrOk, QStringLiteral("Startnummer 1 wurde inzwischen an einem anderen Rechner vergeben"));
    EXPECT_TRUE(runGuarded([&] { w().miPostClick(); }));
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("mit der Startnummer 2 gespeichert")))
        << messages.last().text.toStdString();
    w().miCancelClick();
    // The cancel has dropped the follow-up insert, so one team of club 12 is left, and the numbers
    // 1 and 2 are each stored once.
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("ClubNr"), 12), 1);
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("StartNr"), 1), 1);
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("StartNr"), 2), 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(TeamRules, TheFeeFollowsTheCategoryAndASecondFeeIsChosen)
{
    openWindow();
    QList<int> asked;
    double answer = 25;
    // The window calls this hook to let the user choose between two fees. The lambda captures by
    // reference, so the value of answer set in each case below is what it returns; a negative
    // value means cancelled.
    w().AskStartgeld = [&](db::DataSet &kat) {
        asked << kat.FieldByName(QStringLiteral("KatNr")).AsInteger();
        return answer;
    };
    w().miInsertClick();
    db::Field &fee = w().ChildDB.FieldByName(QStringLiteral("IstStartgeld"));
    struct Case
    {
        int kat;
        double answer;
        double fee;
        bool asks;
    };
    // The fee runs 30, 25, 40, 40. Category 1 stands between the two visits to category 3 so that
    // the cancelled choice has a fee other than 25 to keep, and so that the category really
    // changes again.
    for (const Case &c : {Case{2, 0, 30, false}, Case{3, 25, 25, true}, Case{1, 0, 40, false},
                          Case{3, -1, 40, true} /* cancelled: the fee stays */}) {
        asked.clear();
        answer = c.answer;
        w().ChildDB.FieldByName(QStringLiteral("KatNr")).SetAsInteger(c.kat);
        EXPECT_EQ(fee.AsCurrency(), c.fee) << c.kat;
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0);
    }
}

// Category 1 has four legs and category 2 three, so the change removes leg 4. The question depends
// on whether that leg holds data, not on the change itself.
TEST_F(TeamRules, FewerLegsAskBeforeANamedRunnerOrAReadCardGoes)
{
    openWindow();
    ASSERT_TRUE(newTeam(1, 12));
    ASSERT_TRUE(setRunner(4, QStringLiteral("Name"), QStringLiteral("Özdemir")));
    // The id is fetched now because the row is gone after the post, and the read-out can then be
    // looked up by this id alone.
    const int leg4 = runner(4, QStringLiteral("IdNr")).toInt();
    const int address = addAddress(QStringLiteral("Ali Özdemir"));
    ASSERT_TRUE(setRunner(4, QStringLiteral("AdressIdNr"), address));
    addReadOut(leg4, 0, 0);

    // No: nothing is deleted, the team stays in edit with the new category
    w().ChildDB.Edit();
    w().ChildDB.FieldByName(QStringLiteral("KatNr")).SetAsInteger(2);
    messages.answer(mrNo, QStringLiteral("weniger Laeufer"));
    EXPECT_FALSE(runGuarded([&] { w().miPostClick(); }));
    // The edit still holds category 2, so the second miPostClick below repeats the same change
    // without setting the field again.
    EXPECT_EQ(w().ChildDB.State(), db::dsEdit);
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), teamId()), 4);

    // Yes: leg 4 goes with its address and read-out
    messages.answer(mrYes, QStringLiteral("weniger Laeufer"));
    EXPECT_TRUE(runGuarded([&] { w().miPostClick(); }));
    // Posting a changed team ends in browse. The next insert is opened after posting a new team,
    // not after an edit.
    EXPECT_EQ(w().ChildDB.State(), db::dsBrowse);
    EXPECT_EQ(runnerNames(), QStringList(3, QStringLiteral("N.N.")));
    EXPECT_EQ(count(QStringLiteral("Adress"), QStringLiteral("IdNr"), address), 0);
    EXPECT_EQ(count(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), leg4), 0);

    // back to 4 legs: an empty leg 4; and down again without data: no question
    for (int kat : {1, 2, 1}) {
        w().ChildDB.Edit();
        w().ChildDB.FieldByName(QStringLiteral("KatNr")).SetAsInteger(kat);
        EXPECT_TRUE(runGuarded([&] { w().miPostClick(); }));
        EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), teamId()), kat == 1 ? 4 : 3);
    }
    EXPECT_EQ(runner(4, QStringLiteral("Name")).toString(), QStringLiteral("N.N."));
    // The two boxes are the No and the Yes from above, so the loop did not ask anything.
    EXPECT_EQ(messages.shown().size(), 2);
}

// The team row and its runners are stored together or not at all, both when a team is changed and
// when it is new.
TEST_F(TeamRules, AFailingRunnerAdjustmentIsShownAndTheTeamIsNotPosted)
{
    openWindow();
    ASSERT_TRUE(newTeam(2, 12));
    // The trigger lets legs 1 to 3 through and aborts on leg 4. A change from category 2 to 1
    // needs exactly that row, so it fails in the middle of the post.
    w().ChildDB.GetDatabase()->run(QStringLiteral(
        "CREATE TRIGGER leg4 BEFORE INSERT ON TeilnSt WHEN NEW.LNr = 4 BEGIN SELECT RAISE(ABORT, 'voll'); END"));
    w().ChildDB.Edit();
    w().ChildDB.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
    // The text of a database error is not fixed here, so no answer is queued for it; the test just
    // asks that some box was shown.
    messages.allowUnexpected(true);
    EXPECT_FALSE(runGuarded([&] { w().miPostClick(); }));
    messages.allowUnexpected(false);
    EXPECT_FALSE(messages.shown().isEmpty());
    EXPECT_EQ(w().ChildDB.State(), db::dsEdit);
    // The open edit holds category 1, so the value is read from the stored table, where it must
    // still be 2.
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("Teiln"), QStringLiteral("IdNr"), teamId(), QStringLiteral("KatNr")).toInt(), 2);
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), teamId()), 3);

    // a new team whose runners cannot be made is not stored either
    w().miCancelClick();
    w().miInsertClick();
    w().ChildDB.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
    w().ChildDB.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(7);
    messages.clear();
    messages.allowUnexpected(true);
    EXPECT_FALSE(runGuarded([&] { w().miPostClick(); }));
    messages.allowUnexpected(false);
    EXPECT_EQ(w().ChildDB.State(), db::dsInsert);
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("ClubNr"), 7), 0);
    // A stored team has one leg 1. A count of one means that the new team left no runners behind,
    // not even the legs the trigger would accept.
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("LNr"), 1), 1);
}

// A duplicate brings two boxes in a row: a notice that the chip belongs to another runner, then
// the question whether to keep it anyway.
TEST_F(TeamRules, ADuplicateChipAsksAndOnlyYesKeepsIt)
{
    openWindow();
    ASSERT_TRUE(newTeam(2, 12));
    ASSERT_TRUE(setRunner(1, QStringLiteral("SIKartenNr"), 123456));
    ASSERT_TRUE(newTeam(2, 7));
    messages.answer(mrOk, QStringLiteral("bereits einem anderen Laeufer"));
    messages.answer(mrNo, QStringLiteral("trotzdem"));
    EXPECT_FALSE(setRunner(2, QStringLiteral("SIKartenNr"), 123456));
    EXPECT_EQ(w().TeilnStDB.State(), db::dsEdit);
    // Index 1 is the second box, the question; the notice before it has index 0.
    EXPECT_EQ(messages.shown().at(1).caption, QStringLiteral("Doppelte Chipnummer: 123456"));
    // After No the row is still in edit with the duplicate number, so it is cancelled before the
    // same entry is tried with Yes.
    w().miCancelClick();
    messages.answer(mrOk, QStringLiteral("bereits einem anderen Laeufer"));
    messages.answer(mrYes, QStringLiteral("trotzdem"));
    EXPECT_TRUE(setRunner(2, QStringLiteral("SIKartenNr"), 123456));
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("SIKartenNr"), 123456), 2);

    // Nothing is queued for the third runner with the same chip, so saving it must pass without a
    // box. The check has to be on again before the range test below.
    NavAppCfg->ShowSICardno = false; // no chip checks at all
    EXPECT_TRUE(setRunner(3, QStringLiteral("SIKartenNr"), 123456));
    NavAppCfg->ShowSICardno = true;
    messages.answer(mrOk, QStringLiteral("Erlaubte Werte"));
    EXPECT_FALSE(setRunner(1, QStringLiteral("SIKartenNr"), 100000000));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(TeamRules, TheReadOutFollowsTheChipNumber)
{
    openWindow();
    ASSERT_TRUE(newTeam(3, 12));
    ASSERT_TRUE(setRunner(1, QStringLiteral("SIKartenNr"), 500));
    ASSERT_TRUE(setRunner(2, QStringLiteral("SIKartenNr"), 600));
    // Read-outs belong to a runner by IdNr, not by chip number, so the ids are needed to follow
    // the rows while the numbers change.
    const int first = runner(1, QStringLiteral("IdNr")).toInt();
    const int second = runner(2, QStringLiteral("IdNr")).toInt();
    addReadOut(first, 500, 12);
    addReadOut(second, 600, 0);
    // a new number: punches stay with the runner under the new number
    EXPECT_TRUE(setRunner(1, QStringLiteral("SIKartenNr"), 501));
    // The row was added with 500 and must now carry 501 under the same runner id.
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("SITeiln"), QStringLiteral("IdNr"), first, QStringLiteral("SIKartenNr")).toInt(), 501);
    // cleared without punches: the row goes without a question
    EXPECT_TRUE(setRunner(2, QStringLiteral("SIKartenNr"), -1));
    EXPECT_EQ(count(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), second), 0);
    // cleared with punches: asked, No refuses
    messages.answer(mrNo, QStringLiteral("hatte bereits einen Chip"));
    // Both 0 here and -1 above count as clearing the chip. What decides about the question is
    // whether the read-out has punches.
    EXPECT_FALSE(setRunner(1, QStringLiteral("SIKartenNr"), 0));
    w().miCancelClick();
    messages.answer(mrYes, QStringLiteral("hatte bereits einen Chip"));
    EXPECT_TRUE(setRunner(1, QStringLiteral("SIKartenNr"), 0));
    EXPECT_EQ(count(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), first), 0);
}

// The rows keep their id and leg, and the persons change places between them. A chip goes along
// with its person until a card has been read for one of the legs; from then on it stays with the
// leg.
TEST_F(TeamRules, MovingARunnerSwapsThePersonsAndKeepsReadChipsOnTheirLegs)
{
    openWindow();
    ASSERT_TRUE(newTeam(3, 12));
    ASSERT_TRUE(setRunner(1, QStringLiteral("Name"), QStringLiteral("Müller")));
    ASSERT_TRUE(setRunner(1, QStringLiteral("SIKartenNr"), 111));
    ASSERT_TRUE(setRunner(2, QStringLiteral("Name"), QStringLiteral("Weiß")));
    ASSERT_TRUE(setRunner(2, QStringLiteral("SIKartenNr"), 222));
    const int leg1 = runner(1, QStringLiteral("IdNr")).toInt();

    // leg 1 cannot move up, the last leg not down
    w().TeilnStDB.Locate(QStringLiteral("LNr"), 1);
    // The argument true moves up and false moves down.
    w().btn_TeilnStUpClick(true);
    w().TeilnStDB.Locate(QStringLiteral("LNr"), 2);
    w().btn_TeilnStUpClick(false);
    EXPECT_EQ(runnerNames(), (QStringList{QStringLiteral("Müller"), QStringLiteral("Weiß")}));

    struct Case
    {
        bool card;
        int chipOnLeg1;
    };
    // Both rounds expect 222 on leg 1, for different reasons. In the first the chips swap with the
    // persons, so 111 becomes 222. In the second leg 1 has a read-out, so the names swap back
    // while 222 stays.
    for (const Case &c : {Case{false, 222}, Case{true, 222}}) {
        if (c.card)
            addReadOut(leg1, runner(1, QStringLiteral("SIKartenNr")).toInt(), 9);
        // The cursor follows the moved person to leg 2, as checked below, so every round has to go
        // back to leg 1 first.
        w().TeilnStDB.Locate(QStringLiteral("LNr"), 1);
        w().btn_TeilnStUpClick(false);
        EXPECT_EQ(w().TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger(), 2);
        EXPECT_EQ(runner(1, QStringLiteral("SIKartenNr")).toInt(), c.chipOnLeg1) << c.card;
        EXPECT_EQ(runner(1, QStringLiteral("IdNr")).toInt(), leg1);
    }
    // the persons swapped twice, the chips once (the second time a card was read)
    EXPECT_EQ(runnerNames(), (QStringList{QStringLiteral("Müller"), QStringLiteral("Weiß")}));
    // Müller is back on leg 1 but now has 222, and his old chip 111 is on leg 2 with Weiß.
    EXPECT_EQ(runner(2, QStringLiteral("SIKartenNr")).toInt(), 111);
}

TEST_F(TeamRules, DeletingATeamTakesItsRunnersAddressesAndReadOutsTogether)
{
    openWindow();
    ASSERT_TRUE(newTeam(3, 12));
    // teamId() gives the current team, so the id has to be kept before the second team is made.
    // This first team shows that the delete does not reach beyond its own team.
    const int keep = teamId();
    ASSERT_TRUE(newTeam(2, 7));
    const int team = teamId();
    const int address = addAddress(QStringLiteral("Eva Meier"));
    ASSERT_TRUE(setRunner(1, QStringLiteral("AdressIdNr"), address));
    ASSERT_TRUE(setRunner(1, QStringLiteral("SIKartenNr"), 777));
    addReadOut(runner(1, QStringLiteral("IdNr")).toInt(), 777, 5);
    // One question covers the whole team; the runner with a chip and punches does not bring up a
    // second one.
    messages.answer(mrYes, QStringLiteral("Staffel wirklich loeschen?"));
    EXPECT_TRUE(runGuarded([&] { w().miDeleteClick(); }));
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("IdNr"), team), 0);
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), team), 0);
    EXPECT_EQ(count(QStringLiteral("Adress"), QStringLiteral("IdNr"), address), 0);
    EXPECT_EQ(count(QStringLiteral("SITeiln"), QStringLiteral("SIKartenNr"), 777), 0);
    EXPECT_EQ(count(QStringLiteral("TeilnSt"), QStringLiteral("StIdNr"), keep), 2);
}

// The number of legs is set by the category, so deleting a runner clears the person and the
// address but leaves a placeholder on the same leg.
TEST_F(TeamRules, TheRunnerDeleteCommandBringsTheLegBackEmpty)
{
    openWindow();
    ASSERT_TRUE(newTeam(3, 12));
    ASSERT_TRUE(setRunner(2, QStringLiteral("Name"), QStringLiteral("Zoë")));
    const int address = addAddress(QStringLiteral("Zoë"));
    ASSERT_TRUE(setRunner(2, QStringLiteral("AdressIdNr"), address));
    w().TeilnStDB.Locate(QStringLiteral("LNr"), 2);
    messages.answer(mrYes, QStringLiteral("Laeufer wirklich loeschen?"));
    EXPECT_TRUE(runGuarded([&] { w().TeilnStDeleteClick(); }));
    // The cursor must be on the leg that was deleted, not at the start of the list.
    EXPECT_EQ(w().TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger(), 2);
    EXPECT_EQ(runnerNames(), QStringList(2, QStringLiteral("N.N.")));
    EXPECT_EQ(count(QStringLiteral("Adress"), QStringLiteral("IdNr"), address), 0);
}

TEST_F(TeamRules, RunnerRowsAreNeverInsertedByTheUser)
{
    openWindow();
    ASSERT_TRUE(newTeam(3, 12));
    // The refusal comes back as false from runGuarded and is silent: the dataset stays in browse
    // and no box appears.
    EXPECT_FALSE(runGuarded([&] { w().TeilnStDB.Append(); }));
    EXPECT_EQ(w().TeilnStDB.State(), db::dsBrowse);
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(TeamRules, TheInsertFilterShowsTheClubOfTheNewTeamsUntilTheInsertEnds)
{
    openWindow();
    ASSERT_TRUE(newTeam(1, 7));
    ASSERT_TRUE(newTeam(2, 7)); // start numbers are not asked for: both have none
    // -1 stands for no start number and is not treated as a duplicate, so two teams can both have
    // it.
    EXPECT_EQ(count(QStringLiteral("Teiln"), QStringLiteral("StartNr"), -1), 2);
    NavAppCfg->FilterInsertEntries = true;
    w().fld_indexname->SelectIndex(QStringLiteral("ClubNrKat"));
    w().miInsertClick();
    w().ChildDB.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(12);
    EXPECT_TRUE(runGuarded([&] { w().miPostClick(); }));
    ASSERT_EQ(w().ChildDB.State(), db::dsInsert);
    EXPECT_TRUE(w().ChildDB.Filtered());
    EXPECT_EQ(w().ChildDB.Filter(), QStringLiteral("ClubNr=12"));
    // Three teams are stored, two of club 7 and one of club 12. The filter leaves the last one,
    // and the open insert is not counted.
    EXPECT_EQ(w().ChildDB.RecordCount(), 1);
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("ClubNr")).AsInteger(), 12); // proposed again
    w().miCancelClick();
    EXPECT_FALSE(w().ChildDB.Filtered());
    EXPECT_EQ(w().ChildDB.RecordCount(), 3);
    // With the filter gone the cursor is still on a team of club 12, not back on one of club 7.
    EXPECT_EQ(w().ChildDB.FieldByName(QStringLiteral("ClubNr")).AsInteger(), 12);
}
