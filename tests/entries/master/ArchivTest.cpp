// The runner archive search window: quick search in the archive's own
// order, hand-over to the owner, column choices kept, never on top of its
// owner, and the empty archive.

#include "MasterFixture.h"

#include "entries/master/NavArchivSuchen.h"
#include "ui_NavArchivSuchen.h"

#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/IniFile.h"

#include <QPointer>

#include <tuple>

using namespace rdesk;

namespace {

// Drives the runner archive search window against a small archive which the constructor fills for
// each test: one category, one club and five runners. Tests open the window through openWindow(),
// set its search fields or call its handlers directly, and read the runner under the cursor with
// current(). Two runners share the surname Meier, and the chip numbers run in another order than
// the names, so the results show which index the search went by. Hand-over, stored column choices,
// placing and the empty archive are checked on the same data.
class Archiv : public test::MasterFixture
{
protected:
    Archiv()
    {
        const QString archive = daten->ArchiveFolder;
        addRow(archive, QStringLiteral("ArKat"), {{QStringLiteral("KatNr"), 4}, {QStringLiteral("KatKurz"), QStringLiteral("H21")}});
        addRow(archive, QStringLiteral("ArClub"),
               {{QStringLiteral("ClubNr"), 9}, {QStringLiteral("Ort"), QStringLiteral("Bern")}, {QStringLiteral("Abk"), QStringLiteral("OLG")}});
        int id = 0;
        for (auto [name, vorname, chip] :
             {std::tuple{"Meier", "Urs", 2001}, std::tuple{"Huber", "Anna", 3002}, std::tuple{"Meier", "Anna", 1503},
              std::tuple{"Mueller", "Jon", 4004}, std::tuple{"Aebi", "Rolf", 505}}) {
            // The numbers run from 1 to 5 in list order and the DBIdNr follows them as X1 to X5,
            // so X4 is Mueller Jon.
            ++id;
            addRow(archive, QStringLiteral("ArTeiln"),
                   {{QStringLiteral("IdNr"), id}, {QStringLiteral("DBIdNr"), QStringLiteral("X%1").arg(id)},
                    {QStringLiteral("Name"), QString::fromLatin1(name)}, {QStringLiteral("Vorname"), QString::fromLatin1(vorname)},
                    {QStringLiteral("SIKartenNr"), chip}, {QStringLiteral("KatNr"), 4}, {QStringLiteral("ClubNr"), 9}});
        }
    }
    // Runs before the base fixture is torn down, so the window goes while the data it shows still
    // exists. Tests that closed their window leave a null pointer here.
    ~Archiv() override
    {
        if (window)
            delete window.data();
    }
    // A failed creation is only recorded, not stopped, and the reference is returned all the same.
    // It is good only as long as the window lives, so a test that closes the window has to call
    // this again.
    TNavArchivSuchenForm &openWindow(QWidget *owner = nullptr)
    {
        window = new TNavArchivSuchenForm(owner, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    QString current() const
    {
        return window->ChildDB.FieldByName(QStringLiteral("Name")).AsString() + QLatin1Char(' ')
               + window->ChildDB.FieldByName(QStringLiteral("Vorname")).AsString();
    }

    // Turns null by itself when the window is deleted, which prevents a second delete in the
    // destructor and lets the empty archive test see that the window is gone.
    QPointer<TNavArchivSuchenForm> window;
};

} // namespace

// The search stops at the first key that is not below the text. "Meier" with "B" passes Meier Anna
// and stops at Meier Urs; chip 1500 lies between 505 and 1503 and stops at 1503, again Meier Anna.
TEST_F(Archiv, QuickSearchFindsByTheKeysOfTheChosenOrder)
{
    struct Case
    {
        const char *order;   // index key
        const char *surname; // quick search text
        const char *vorname; // first-name field (order "Name" only)
        const char *found;
    };
    // The rows build on each other because one window serves them all: "abc" expects Meier Anna
    // only because the row before left the cursor on chip 1503.
    const Case cases[] = {
        {"Name", "Mei", "", "Meier Anna"},
        {"Name", "Meier", "B", "Meier Urs"},
        {"Name", "Mu", "", "Mueller Jon"},
        {"SIKartenNr", "1500", "", "Meier Anna"},
        {"SIKartenNr", "abc", "", "Meier Anna"}, // no number: the cursor stays
        {"DBIdNr", "X4", "", "Mueller Jon"},
    };
    TNavArchivSuchenForm &w = openWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + c.surname + " " + c.vorname);
        w.fld_indexname->SelectIndex(QString::fromLatin1(c.order));
        EXPECT_EQ(w.ChildDB.IndexName(), QString::fromLatin1(c.order));
        EXPECT_FALSE(w.ui->fld_QuickSearch->isHidden());
        EXPECT_EQ(w.ui->fld_QuickSearchVorname->isHidden(), QString::fromLatin1(c.order) != QLatin1String("Name"));
        w.ui->fld_QuickSearch->setText(QString::fromLatin1(c.surname));
        // Set in each round, even to nothing, so that the "B" of the second row does not take part
        // in the search for "Mu". The cursor is checked only after both fields are set.
        w.ui->fld_QuickSearchVorname->setText(QString::fromLatin1(c.vorname));
        EXPECT_EQ(current(), QString::fromLatin1(c.found));
    }
    // other orders have no quick search
    for (const char *order : {"", "ClubIdNr", "KatNr", "ClubNrName"}) {
        w.fld_indexname->SelectIndex(QString::fromLatin1(order));
        EXPECT_TRUE(w.ui->fld_QuickSearch->isHidden()) << order;
    }
}

// The handler is called directly instead of moving the focus. "Hu" has already found Huber;
// entering the first-name field completes the surname to the whole name and leaves the cursor
// where it is.
TEST_F(Archiv, EnteringTheFirstNameFieldTakesTheSurnameFound)
{
    TNavArchivSuchenForm &w = openWindow();
    w.fld_indexname->SelectIndex(QStringLiteral("Name"));
    w.ui->fld_QuickSearch->setText(QStringLiteral("Hu"));
    w.fld_QuickSearchVornameEnter();
    EXPECT_EQ(w.ui->fld_QuickSearch->text(), QStringLiteral("Huber"));
    EXPECT_EQ(current(), QStringLiteral("Huber Anna"));
}

TEST_F(Archiv, EnterDoubleClickAndTheInsertItemHandTheRunnerToTheOwner)
{
    QWidget owner;
    TNavArchivSuchenForm &w = openWindow(&owner);
    QStringList told;
    // Queued, so the name is read only when the event loop runs, after the three triggers below.
    // The cursor does not move in between, hence Aebi three times.
    QObject::connect(&w, &TNavArchivSuchenForm::ArchiveInsert, &owner,
                     [&] { told << w.ChildDB.FieldByName(QStringLiteral("Name")).AsString(); }, Qt::QueuedConnection);
    int closed = 0;
    QObject::connect(&w, &TNavArchivSuchenForm::ArchiveClosed, &owner, [&] { ++closed; }, Qt::QueuedConnection);
    w.fld_indexname->SelectIndex(QStringLiteral("Name"));
    w.ui->fld_QuickSearch->setText(QStringLiteral("Ae"));
    EXPECT_TRUE(w.QuickSearchKey(Qt::Key_Return));
    EXPECT_TRUE(w.GridKey(Qt::Key_Enter));
    w.miInsertMld->trigger();
    // A letter key is not taken by the handler and adds no hand-over, so the count stays at three.
    EXPECT_FALSE(w.QuickSearchKey(Qt::Key_A));
    EXPECT_TRUE(test::eventually([&] { return told.size() == 3; }));
    EXPECT_EQ(told, (QStringList{QStringLiteral("Aebi"), QStringLiteral("Aebi"), QStringLiteral("Aebi")}));
    EXPECT_EQ(w.ChildDB.RecordCount(), 5); // the archive stays as it is
    EXPECT_TRUE(w.ChildDB.ReadOnly());
    EXPECT_TRUE(closeWindow(window));
    EXPECT_TRUE(test::eventually([&] { return closed == 1; }));
}

TEST_F(Archiv, ColumnChoicesSurviveClosingAndOnlyChipAndCategoryAreShownAtFirst)
{
    {
        TNavArchivSuchenForm &w = openWindow();
        TPmDBGrid &grid = *w.Grid;
        for (auto [field, shown] : {std::pair{"SIKartenNr", true}, std::pair{"KatNr", true}, std::pair{"DBIdNr", false},
                                    std::pair{"Maennlich", false}, std::pair{"Num3", false}})
            EXPECT_EQ(grid.isColumnHidden(grid.ColumnOfField(QString::fromLatin1(field))), !shown) << field;
        EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("KatNr")).Text(), QStringLiteral("H21"));
        // Each click reverses one column: DBIdNr was hidden and is now shown, SIKartenNr was shown
        // and is now hidden. The second window must come up with both changes.
        w.ShowGridColumnClick(TNavArchivSuchenForm::cfDBId);
        w.ShowGridColumnClick(TNavArchivSuchenForm::cfSICardno);
        EXPECT_TRUE(closeWindow(window));
    }
    // Read straight from the settings file, to prove that the choice was written there and not
    // just remembered in the running program.
    EXPECT_TRUE(IniFile(SettingsFileName()).readBool(QStringLiteral("TNavArchivSuchenForm"), QStringLiteral("ShowDBId")));
    TNavArchivSuchenForm &w = openWindow();
    EXPECT_TRUE(w.ColumnShown(TNavArchivSuchenForm::cfDBId));
    EXPECT_FALSE(w.ColumnShown(TNavArchivSuchenForm::cfSICardno));
    EXPECT_TRUE(w.miShowColumn[TNavArchivSuchenForm::cfDBId]->isChecked());
    saveScreenshot(w, QStringLiteral("entries_archiv.png"));
}

TEST_F(Archiv, TheWindowNeverCoversItsOwnerExactly)
{
    // Without a stored place the window starts where its owner is.
    QWidget owner;
    // A fixed corner makes the expected place plain: the same corner would be (0, 0), and the
    // window moves 60 to the right and 30 down from it.
    owner.move(0, 0);
    TNavArchivSuchenForm &w = openWindow(&owner);
    EXPECT_EQ(w.pos(), QPoint(60, 30));
    EXPECT_EQ(w.WorkRect.Left, 60);
}

// An empty archive: the window does not open, and its own box is the only one.
TEST_F(Archiv, AnEmptyArchiveIsReported)
{
    db::Table runners;
    daten->AttachArchiveTable(runners);
    runners.SetTableName(QStringLiteral("ArTeiln"));
    runners.EmptyTable();
    messages.answer(mrOk, QStringLiteral("Das Archiv ist leer."));
    // Built here and not through openWindow(), which expects the creation to succeed.
    window = new TNavArchivSuchenForm(nullptr, nullptr);
    EXPECT_FALSE(window->EnsureCreated());
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(messages.shown().size(), 1);
    // A deletion put off with deleteLater waits for the event loop, which does not run here.
    // Sending the pending delete events by hand lets the next check see whether the window
    // disposed of itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}
