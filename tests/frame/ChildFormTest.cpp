// The child window framework, through a small window over the categories of
// a fixture event.

#include "TestKatForm.h"
#include "ui_TestKatForm.h"

#include "../data/HeldWriteLock.h"
#include "../data/WKDatenFixture.h"
#include "frame/GridReads.h"
#include "data/PmMLComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"
#include "data/AppCfgAllg.h"
#include "support/QtTestHelpers.h"
#include "support/QtWarnings.h"

#include <QAction>
#include <algorithm>
#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include "platform/MessageService.h"
#include <QPointer>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QApplication>
#include <QDialog>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLocale>
#include <QTest>

using namespace rdesk;

namespace {

class ChildForm : public test::WKDatenFixture
{
protected:
    ChildForm()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        for (auto [nr, kurz] : {std::pair{1, "D10"}, std::pair{2, "H21"}, std::pair{3, "H35"}})
            addRow(eventFolder(1), QStringLiteral("Kat"),
                   {{QStringLiteral("KatNr"), nr}, {QStringLiteral("KatKurz"), QString::fromLatin1(kurz)},
                    {QStringLiteral("KatLang"), QStringLiteral("Kategorie %1").arg(nr)}, {QStringLiteral("AnzL"), 3}});
    }
    ~ChildForm() override
    {
        if (window)
            delete window.data();
    }

    TTestKatForm &openWindow()
    {
        window = new TTestKatForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    // Closes the window as the user does; true when it went.
    bool closeWindow()
    {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }
    // A second cursor on the categories, as another computer has it.
    void changeElsewhere(int katNr, const QString &field, const QString &value)
    {
        db::Table other;
        daten->AttachTable(other);
        other.SetTableName(QStringLiteral("Kat"));
        other.Open();
        ASSERT_TRUE(other.Locate(QStringLiteral("KatNr"), katNr));
        other.Edit();
        other.FieldByName(field).SetAsString(value);
        other.Post();
    }
    QString stored(int katNr, const QString &field)
    {
        return value(eventFolder(1), QStringLiteral("Kat"), QStringLiteral("KatNr"), katNr, field).toString();
    }
    IniFile settings() const { return IniFile(SettingsFileName()); }

    // The window shown and active, as the user has it in front.
    TTestKatForm &showWindow()
    {
        if (window)
            delete window.data();
        TTestKatForm &w = openWindow();
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    // Puts the cell focus on `field` in the row of category `katNr`.
    static void goToCell(TTestKatForm &w, int katNr, const QString &field)
    {
        TPmDBGrid &grid = *w.ui->grd_Kat;
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("KatNr"), katNr));
        grid.setFocus();
        grid.setCurrentIndex(grid.Model()->index(grid.Model()->CurrentRow(), grid.ColumnOfField(field)));
        ASSERT_TRUE(test::eventually([&] { return grid.hasFocus(); }));
    }
    // Key presses into whatever has the keyboard focus, one by one.
    static void type(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }
    // Enter in an open cell: the cell's text goes into the field (the
    // delegate does it through a queued call) and the cell closes.
    void enterInCell(TPmDBGrid &grid)
    {
        ASSERT_NE(grid.OpenEditor(), nullptr);
        press(Qt::Key_Return);
        ASSERT_TRUE(test::eventually([&] { return grid.OpenEditor() == nullptr; }));
    }

    QPointer<TTestKatForm> window;
};

} // namespace

TEST_F(ChildForm, OpensInWorkModeWithItsFieldsBoundAndDefaultPlacement)
{
    TTestKatForm &w = openWindow();
    EXPECT_FALSE(w.IsReportMode());
    EXPECT_FALSE(w.isVisible()); // created without main window: never shown by itself
    EXPECT_EQ(w.ChildDB.RecordCount(), 3);
    EXPECT_EQ(w.Binding.BoundFields(), (QStringList{QStringLiteral("KatKurz"), QStringLiteral("KatLang"),
                                                   QStringLiteral("AnzL")}));
    EXPECT_EQ(w.ui->fld_KatKurz->text(), QStringLiteral("D10"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kategorien"));
    // no "Work" key yet: child origin (0,0 without main window), as high as
    // the panel was laid out for (the screen has room for it), at least 300
    EXPECT_EQ(w.WorkRect.Left, 0);
    EXPECT_EQ(w.WorkRect.Top, 0);
    EXPECT_GT(w.DefaultHeight, 300);
    EXPECT_EQ(w.WorkRect.Height, w.DefaultHeight);
    EXPECT_EQ(w.ReportRect.Height, 400);
    EXPECT_FALSE(w.miCancel->isEnabled());
    EXPECT_TRUE(w.miInsert->isEnabled());
    EXPECT_FALSE(w.miFirst->isEnabled());
    EXPECT_TRUE(w.miLAst->isEnabled());
    w.miLAstClick();
    EXPECT_EQ(w.ui->fld_KatKurz->text(), QStringLiteral("H35"));
    EXPECT_FALSE(w.miNext->isEnabled());
}

// A window's table handlers never outlive it: a window deleted with its
// table open and a record in edit (a window the program deletes at once, a
// test) runs none of them while its parts go, and its own signal handlers
// neither; closed as the user closes it, they run while it is whole.
TEST_F(ChildForm, AWindowDeletedWithItsTablesOpenRunsNoneOfTheirHandlers)
{
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "closed");
        auto handlers = std::make_shared<int>(0);
        TTestKatForm &w = openWindow();
        for (db::Event<db::DataSet &> *e : {&w.ChildDB.BeforeClose, &w.ChildDB.AfterClose, &w.ChildDB.BeforeCancel,
                                            &w.ChildDB.AfterCancel, &w.RptDB.AfterClose})
            e->add([handlers](db::DataSet &) { ++*handlers; });
        QObject::connect(&w.ChildDB, &db::DataSet::stateChanged, &w, [handlers] { ++*handlers; });
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("KatNr"), 2));
        w.ChildDB.Edit();
        w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("geaendert"));
        *handlers = 0;
        if (deleted) {
            delete window.data();
            EXPECT_EQ(*handlers, 0);
        } else {
            w.ChildDB.Cancel();
            EXPECT_TRUE(closeWindow());
            EXPECT_GT(*handlers, 0);
        }
        EXPECT_EQ(stored(2, QStringLiteral("KatLang")), QStringLiteral("Kategorie 2"));
    }
}

TEST_F(ChildForm, ContinuousEntryOpensTheNextRecordUntilUndo)
{
    TTestKatForm &w = openWindow();
    w.miInsertClick();
    EXPECT_EQ(w.ChildDB.State(), db::dsInsert);
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("[Neueingabe]"))) << w.windowTitle().toStdString();
    // nothing typed yet: no change
    EXPECT_EQ(w.StatusPanelText(0), QString());
    w.ui->fld_KatKurz->setText(QStringLiteral("D45"));
    EXPECT_TRUE(w.RecordChanged());
    w.miPostClick();
    EXPECT_EQ(stored(4, QStringLiteral("KatKurz")), QStringLiteral("D45")); // numbered by the table's counter
    EXPECT_EQ(w.ChildDB.State(), db::dsInsert);
    EXPECT_TRUE(w.Inserting);
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral("[Neueingabe]")));
    EXPECT_TRUE(w.ui->fld_KatKurz->text().isEmpty());
    EXPECT_EQ(w.StatusPanelText(0), QString());
    // the next record, which nobody typed into, is no record: saving it
    // ends the entry (no refusal of its empty short name, nothing stored)
    EXPECT_TRUE(runGuarded([&] { w.miPostClick(); }));
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_EQ(w.ChildDB.State(), db::dsBrowse);
    EXPECT_FALSE(w.Inserting);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kategorien"));
    EXPECT_EQ(w.ChildDB.RecordCount(), 4);
    EXPECT_EQ(w.StatusPanelText(0), QString());
}

TEST_F(ChildForm, LeavingAChangedRowAsksAndTheSaveCommandDoesNot)
{
    TTestKatForm &w = openWindow();
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("Damen 10"));
    EXPECT_TRUE(w.Modified());
    messages.answer(mrYes, QStringLiteral("Aenderungen speichern?"));
    w.Grid->setCurrentIndex(w.Grid->Model()->index(2, 2));
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(stored(1, QStringLiteral("KatLang")), QStringLiteral("Damen 10"));
    EXPECT_EQ(w.ChildDB.RecNo(), 3);
    // answered No: the change is undone and the row is left
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("weg"));
    messages.answer(mrNo, QStringLiteral("Aenderungen speichern?"));
    w.Grid->setCurrentIndex(w.Grid->Model()->index(1, 2));
    EXPECT_EQ(stored(3, QStringLiteral("KatLang")), QStringLiteral("Kategorie 3"));
    EXPECT_EQ(w.ChildDB.RecNo(), 2);
    // the save command posts without a question
    w.ChildDB.Edit();
    w.ui->fld_KatLang->setText(QStringLiteral("Herren 21"));
    w.miPostClick();
    EXPECT_EQ(stored(2, QStringLiteral("KatLang")), QStringLiteral("Herren 21"));
    EXPECT_EQ(messages.shown().size(), 2);
}

// A number a bound field cannot hold (beyond its small-integer range, past
// the editor that refuses letters) is refused as a grid cell's is: the
// message names the field as the window shows it and the number typed, and
// the record is not saved.
TEST_F(ChildForm, ANumberABoundFieldCannotHoldIsRefusedByTheFieldsCaption)
{
    TTestKatForm &w = showWindow();
    const QString before = stored(1, QStringLiteral("AnzL"));
    const int column = w.Grid->ColumnOfField(QStringLiteral("AnzL"));
    const QString caption = w.Grid->model()->headerData(column, Qt::Horizontal).toString();
    w.ChildDB.Edit();
    w.ui->fld_AnzL->setText(QStringLiteral("70000"));
    messages.answer(mrOk, QStringLiteral("Kein gueltiger Wert fuer dieses Feld"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("Feld: ") + caption)) << messages.last().text.toStdString();
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("Wert: 70000"))) << messages.last().text.toStdString();
    EXPECT_EQ(stored(1, QStringLiteral("AnzL")), before);
    w.miCancelClick();
}

TEST_F(ChildForm, AChangeOfAnotherFieldElsewhereIsRefreshedAndPostedOnce)
{
    TTestKatForm &w = openWindow();
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("Damen 10"));
    changeElsewhere(1, QStringLiteral("KatTx"), QStringLiteral("von nebenan"));
    w.miPostClick();
    EXPECT_EQ(w.ConflictRetries(), 1);
    EXPECT_EQ(stored(1, QStringLiteral("KatLang")), QStringLiteral("Damen 10"));
    EXPECT_EQ(stored(1, QStringLiteral("KatTx")), QStringLiteral("von nebenan"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(ChildForm, AConflictThatPersistsIsReportedAfterOneRetry)
{
    TTestKatForm &w = openWindow();
    int refreshes = 0;
    w.AfterConflictRefresh = [&] {
        ++refreshes;
        changeElsewhere(1, QStringLiteral("KatTx"), QStringLiteral("schon wieder %1").arg(refreshes));
    };
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("Damen 10"));
    changeElsewhere(1, QStringLiteral("KatTx"), QStringLiteral("zuerst"));
    messages.answer(mrOk, QStringLiteral("Daten wurden im Netzwerk geaendert."));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(w.ChildDB.State(), db::dsEdit); // the user's entry is kept
    EXPECT_EQ(stored(1, QStringLiteral("KatLang")), QStringLiteral("Kategorie 1"));
}

TEST_F(ChildForm, TheSameFieldChangedElsewhereIsReportedWithoutOverwriting)
{
    TTestKatForm &w = openWindow();
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("meins"));
    changeElsewhere(1, QStringLiteral("KatLang"), QStringLiteral("deins"));
    messages.answer(mrOk, QStringLiteral("Daten wurden im Netzwerk geaendert."));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    EXPECT_EQ(stored(1, QStringLiteral("KatLang")), QStringLiteral("deins"));
    // an edit of a row changed elsewhere refreshes it and goes on
    w.ChildDB.Cancel();
    changeElsewhere(1, QStringLiteral("KatTx"), QStringLiteral("neu"));
    w.ChildDB.Edit();
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("KatTx")).AsString(), QStringLiteral("neu"));
    EXPECT_EQ(messages.shown().size(), 1);
}

// Another computer changed the row before the edit began: the edit takes
// the row over as stored (the cursor stays on it), and its post answers for
// what the user saw. A field typed into that was changed meanwhile is
// reported and not overwritten; a row only saved again, or changed in
// another field, is simply saved with the other computer's field.
TEST_F(ChildForm, AnEditBegunOnARowChangedElsewhereAnswersForWhatTheUserSaw)
{
    TTestKatForm &w = openWindow();
    struct Case
    {
        int katNr;
        const char *field;  // changed elsewhere
        const char *value;
        bool reported;
    };
    const Case cases[] = {{1, "KatLang", "deins", true}, {2, "KatTx", "von nebenan", false},
                          {3, "KatLang", "Kategorie 3", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("KatNr"), c.katNr));
        const qint64 row = w.ChildDB.RecordId();
        changeElsewhere(c.katNr, QLatin1String(c.field), QLatin1String(c.value));
        w.ChildDB.Edit();
        EXPECT_EQ(w.ChildDB.FieldByName(QLatin1String(c.field)).AsString(), QLatin1String(c.value));
        w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("meins"));
        if (c.reported)
            messages.answer(mrOk, QStringLiteral("Daten wurden im Netzwerk geaendert."));
        EXPECT_EQ(runGuarded([&] { w.miPostClick(); }), !c.reported);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(w.ChildDB.RecordId(), row);
        EXPECT_EQ(stored(c.katNr, QStringLiteral("KatLang")),
                  c.reported ? QStringLiteral("deins") : QStringLiteral("meins"));
        if (QLatin1String(c.field) != QLatin1String("KatLang")) {
            EXPECT_EQ(stored(c.katNr, QLatin1String(c.field)), QLatin1String(c.value));
        }
        if (w.ChildDB.State() != db::dsBrowse)
            w.miCancelClick();
    }
}

TEST_F(ChildForm, DeleteAsksItsQuestionAndNoKeepsTheRecord)
{
    TTestKatForm &w = openWindow();
    messages.answer(mrNo, QStringLiteral("Kategorie wirklich loeschen?"));
    w.miDeleteClick();
    EXPECT_EQ(w.ChildDB.RecordCount(), 3);
    messages.answer(mrYes, QStringLiteral("Kategorie wirklich loeschen?"));
    w.miDeleteClick();
    EXPECT_EQ(w.ChildDB.RecordCount(), 2);
}

TEST_F(ChildForm, ColumnLayoutSortOrderAndRectanglesAreKeptPerClass)
{
    {
        TTestKatForm &w = openWindow();
        w.Grid->setColumnWidth(2, 151);
        w.Grid->horizontalHeader()->moveSection(2, 0);
        w.fld_indexname->Click(1);
        EXPECT_EQ(w.ChildDB.IndexName(), QStringLiteral("KatKurz"));
        w.setGeometry(40, 50, 610, 320);
        w.LayoutFile = QStringLiteral("Etikett.lmf");
        ASSERT_TRUE(closeWindow());
    }
    const IniFile ini = settings();
    EXPECT_EQ(ini.readString(QStringLiteral("TTestKatForm"), QStringLiteral("grd_Kat.KatLang")), QStringLiteral("0,151"));
    EXPECT_EQ(ini.readString(QStringLiteral("TTestKatForm"), QStringLiteral("LastIndex")), QStringLiteral("KatKurz"));
    EXPECT_EQ(ini.readString(QStringLiteral("TTestKatForm"), QStringLiteral("Work")), QStringLiteral("[40,50,610,320]"));
    EXPECT_EQ(ini.readString(QStringLiteral("TTestKatForm"), QStringLiteral("Report")), QStringLiteral("[0,0,-1,400]"));
    EXPECT_EQ(ini.readString(QStringLiteral("TTestKatForm"), QStringLiteral("LayoutFile")), QStringLiteral("Etikett.lmf"));
    TTestKatForm &w = openWindow();
    EXPECT_EQ(w.Grid->columnWidth(2), 151);
    EXPECT_EQ(w.Grid->horizontalHeader()->logicalIndex(0), 2);
    EXPECT_EQ(w.fld_indexname->currentIndex(), 1);
    EXPECT_EQ(w.ChildDB.IndexName(), QStringLiteral("KatKurz"));
    EXPECT_EQ(w.pos(), QPoint(40, 50));
    EXPECT_EQ(w.size(), QSize(610, 320));
    EXPECT_EQ(w.LayoutFile, QStringLiteral("Etikett.lmf"));
    // "Standard-Layout": the window closes and its stored layout is gone
    messages.answer(mrOk, QStringLiteral("Standard-Layout"));
    w.miResetColumnsClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(settings().valueExists(QStringLiteral("TTestKatForm"), QStringLiteral("grd_Kat.KatLang")));
    EXPECT_TRUE(settings().valueExists(QStringLiteral("TTestKatForm"), QStringLiteral("Work")));
}

TEST_F(ChildForm, ClosingWithAChangedRecordAsksAndCancelKeepsNothing)
{
    TTestKatForm &w = openWindow();
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("nicht speichern"));
    messages.answer(mrNo, QStringLiteral("Aenderungen speichern?"));
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(stored(1, QStringLiteral("KatLang")), QStringLiteral("Kategorie 1"));
}

TEST_F(ChildForm, MissingTablesCloseTheWindowWithItsMessage)
{
    db::Database::open(eventFolder(1))->dropTable(QStringLiteral("Kat"));
    messages.answer(mrOk);
    messages.answer(mrOk, QStringLiteral("Diese Funktion kann nicht aufgerufen werden"));
    window = new TTestKatForm(nullptr, nullptr);
    EXPECT_FALSE(window->EnsureCreated());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// Another desk takes the event's write lock after the window found the file
// readable and before the window read its tables: the window says once that
// another desk writes (no box of the engine before it) and closes.
TEST_F(ChildForm, ALockThatComesWhileTheTablesOpenIsSaidOnce)
{
    class LockedWhileOpening : public TTestKatForm
    {
    public:
        LockedWhileOpening(QString file) : TTestKatForm(nullptr, nullptr), m_file(std::move(file)) {}
        void OpenTables() override
        {
            m_desk.emplace(m_file);
            TTestKatForm::OpenTables();
        }

    private:
        QString m_file;
        std::optional<test::HeldWriteLock> m_desk;
    };
    test::ShortBusyWait briefly(30);
    messages.answer(mrOk, TLockWatch::TryAgainText());
    window = new LockedWhileOpening(db::Database::filePathFor(eventFolder(1)));
    EXPECT_FALSE(window->EnsureCreated());
    EXPECT_EQ(messages.shown().size(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// ---- Report mode --------------------------------------------------------------------------
namespace {

TRptLabel column(const QString &title, int fieldId, int pos, int width)
{
    TRptLabel l;
    l.Name = title;
    l.Title = title;
    l.FieldId = fieldId;
    l.Pos = pos;
    l.Width = width;
    return l;
}

// The factory layout of the test window in the "Default" folder.
void writeFactoryLayout(const QString &reportDir)
{
    QDir().mkpath(reportDir + QStringLiteral("/Default"));
    TReportGrid grid;
    grid.Header.Add(QStringLiteral("Titel"), column(QStringLiteral("Titel"), RfTitle, 0, 1200));
    grid.Line(1).Add(QStringLiteral("Nr"), column(QStringLiteral("Nr"), RfKatNr, 0, 120));
    grid.Line(1).Add(QStringLiteral("Kat"), column(QStringLiteral("Kat"), RfKatKurz, 150, 200));
    grid.Line(1).Add(QStringLiteral("Bezeichnung"), column(QStringLiteral("Bezeichnung"), RfKatLang, 400, 700));
    grid.Line(1).Add(QStringLiteral("Strecken"), column(QStringLiteral("Strecken"), RfAnzL, 1150, 200));
    ASSERT_TRUE(grid.SaveLayout(reportDir + QStringLiteral("/Default/009100001.rpf")));
}

void screenshot(QWidget &w, const QString &name)
{
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + name));
}

} // namespace

TEST_F(ChildForm, ReportModeUsesTheFactoryLayoutAndTheFirstCloseReturnsToWorkMode)
{
    writeFactoryLayout(app->ReportDir);
    TTestKatForm &w = openWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("Damen offen"));
    messages.answer(mrYes, QStringLiteral("Aenderungen speichern?"));
    w.miReportClick();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(w.ReportBuilds, 1);
    EXPECT_TRUE(w.ChildDBReportView->isVisible());
    EXPECT_FALSE(w.WorkPanel->isVisible());
    EXPECT_TRUE(w.mntb_Report->isVisible());
    EXPECT_FALSE(w.mntb_bearbeiten->isVisible());
    EXPECT_EQ(w.ChildDBReport->LayoutFile, ReportFileName(9100, 1));
    QStringList lineRows;
    for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i) {
        if (w.ChildDBReport->Rows.Kind(i) == rkLine + 1)
            lineRows << w.ChildDBReport->Rows.Text(i);
    }
    EXPECT_EQ(lineRows, (QStringList{QStringLiteral("1\tD10\tDamen offen\t3\t"), QStringLiteral("2\tH21\tKategorie 2\t3\t"),
                                     QStringLiteral("3\tH35\tKategorie 3\t3\t")}));
    EXPECT_EQ(w.ReportMemDB.RecordCount(), 3);
    EXPECT_GE(w.height(), 400);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kategorien"));
    EXPECT_EQ(w.StatusPanelText(0), QString());
    screenshot(w, QStringLiteral("childform_report.png"));
    // the interface file of the report: the header line and one line per record
    w.ChildDBReport->CSV = QDir(folder.path()).filePath(QStringLiteral("kat.csv"));
    w.ChildDBReport->CSVType = 0;
    w.AskInterfaceDialog = false;
    w.miInterfaceReportClick();
    EXPECT_TRUE(w.InterfaceWritten);
    EXPECT_EQ(w.ChildDBReport->WrittenFiles, QStringList{w.ChildDBReport->InterfaceFileName()});
    QFile csv(w.ChildDBReport->InterfaceFileName());
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), QByteArray("KatNr;KatKurz;KatLang;\r\n1;D10;Damen offen;\r\n2;H21;Kategorie 2;\r\n"
                                        "3;H35;Kategorie 3;\r\n"));
    // printed without the dialog on the layout's printer, a PDF file
    const QString pdf = QDir(folder.path()).filePath(QStringLiteral("kat.pdf"));
    w.ChildDBReport->PrinterName = pdf;
    w.AskPrintDialog = false;
    w.miDruckerReportClick();
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);
    // published as a text file without the dialog
    w.ChildDBReport->AsHTM = false;
    w.ChildDBReport->TXT = QDir(folder.path()).filePath(QStringLiteral("kat.txt"));
    w.AskPublishDialog = false;
    w.miPublishReportClick();
    EXPECT_TRUE(w.Published);
    QFile txt(w.ChildDBReport->TXT);
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_TRUE(txt.readAll().contains("Damen offen"));
    // the first close only ends the report; the layout is kept as the window's own
    w.fld_ZoomFaktor->setValue(80);
    w.close();
    EXPECT_FALSE(window.isNull());
    EXPECT_FALSE(w.IsReportMode());
    EXPECT_TRUE(w.WorkPanel->isVisible());
    EXPECT_TRUE(QFileInfo::exists(ReportFileName(9100, 1)));
    EXPECT_EQ(w.ChildDBReport->Rows.Count(), 0);
    screenshot(w, QStringLiteral("childform_work.png"));
    // the second report reads the window's own layout with its zoom
    w.miReportClick();
    EXPECT_EQ(w.ChildDBReport->Zoom, 80);
    EXPECT_EQ(w.fld_ZoomFaktor->value(), 80);
    w.close();
    ASSERT_TRUE(closeWindow());
    const TWinRect report = RectFromText(settings().readString(QStringLiteral("TTestKatForm"), QStringLiteral("Report")));
    EXPECT_GE(report.Height, 400);
    EXPECT_GT(report.Width, 0);
}

TEST_F(ChildForm, ReportModeWithoutAnyLayoutReportsAndStaysInWorkMode)
{
    TTestKatForm &w = openWindow();
    messages.answer(mrOk, QStringLiteral("Das Berichts-Layout ist beschaedigt oder nicht vorhanden."));
    w.miReportClick();
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("Bitte reparieren Sie Ihre Installation")));
    EXPECT_FALSE(w.IsReportMode());
    EXPECT_EQ(w.ReportBuilds, 0);
    EXPECT_FALSE(w.WorkPanel->isHidden());
    EXPECT_EQ(messages.shown().size(), 1);
}

TEST_F(ChildForm, RectangleTextsAreReadLeniently)
{
    struct Case
    {
        const char *text;
        TWinRect rect;
    };
    for (const Case &c : {Case{"[1,2,3,4]", {1, 2, 3, 4}}, Case{"(5, 6,7,8)", {5, 6, 7, 8}},
                          Case{"{9,10}", {9, 10, -1, -1}}, Case{"1,x,3", {1, -1, 3, -1}}, Case{"", {}}})
        EXPECT_EQ(RectFromText(QLatin1String(c.text)), c.rect) << c.text;
    EXPECT_EQ(RectToText({-1, 0, 300, 400}), QStringLiteral("[-1,0,300,400]"));
}

TEST_F(ChildForm, ACancelledPublishDialogWritesNothing)
{
    writeFactoryLayout(app->ReportDir);
    TTestKatForm &w = openWindow();
    w.miReportClick();
    ASSERT_TRUE(w.IsReportMode());
    w.ChildDBReport->AsHTM = false;
    w.ChildDBReport->TXT = QDir(folder.path()).filePath(QStringLiteral("kat.txt"));
    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            sawDialog = true;
            dialog->reject();
        }
    });
    w.miPublishReportClick();
    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(w.Published);
    EXPECT_FALSE(QFileInfo::exists(w.ChildDBReport->TXT));
}

namespace {

// The main window's services as a child window sees them, recorded.
class RecordingMainFormUtil final : public IMainFormUtil
{
public:
    void AddWindow(const QString &caption, QWidget *) override { calls << QStringLiteral("Add ") + caption; }
    void RemoveWindow(const QString &caption, QWidget *) override { calls << QStringLiteral("Remove ") + caption; }
    void RenameWindow(const QString &caption, QWidget *) override { calls << QStringLiteral("Rename ") + caption; }
    void WindowsChanged() override { calls << QStringLiteral("Changed"); }
    void CheckNetwork() override { calls << QStringLiteral("Check"); }
    int ClientWidth() override { return 800; }
    int ClientHeight() override { return 600; }
    QPoint ChildOrigin() override { return {100, 60}; }
    QStringList calls;
};

} // namespace

TEST_F(ChildForm, AWindowOfTheMainWindowRegistersShowsItselfAtTheChildOriginAndUnregisters)
{
    RecordingMainFormUtil util;
    window = new TTestKatForm(nullptr, &util);
    window->show(); // what OpenChildWindow does
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), QPoint(100, 60));
    EXPECT_EQ(util.calls, (QStringList{QStringLiteral("Changed"), QStringLiteral("Add Kategorien")}));
    util.calls.clear();
    ASSERT_TRUE(closeWindow());
    EXPECT_EQ(util.calls, (QStringList{QStringLiteral("Check"), QStringLiteral("Remove Kategorien"),
                                       QStringLiteral("Changed")}));
    EXPECT_EQ(settings().readString(QStringLiteral("TTestKatForm"), QStringLiteral("Work")).left(9),
              QStringLiteral("[100,60,5"));
}

namespace {

// A window whose work panel has a fixed size.
class TFixedKatForm : public TTestKatForm
{
public:
    using TTestKatForm::TTestKatForm;
    void PlaceWindow() override
    {
        SizeableWork = false;
        TTestKatForm::PlaceWindow();
    }
};

} // namespace

TEST_F(ChildForm, PlacementOfFixedWindowsAndStoredRectanglesWithoutPosition)
{
    {
        IniFile ini(SettingsFileName());
        ini.writeString(QStringLiteral("TTestKatForm"), QStringLiteral("Work"), QStringLiteral("[-5,20,700,500]"));
        ini.save();
    }
    TTestKatForm &sizeable = openWindow();
    EXPECT_EQ(sizeable.pos(), QPoint(0, 0));      // a negative Left: the child origin
    EXPECT_EQ(sizeable.height(), std::max(300, sizeable.DefaultHeight)); // and not the stored size either
    EXPECT_NE(sizeable.height(), 500);
    EXPECT_EQ(sizeable.width(), sizeable.DefaultWidth);
    delete window.data();

    QPointer<TFixedKatForm> fixed = new TFixedKatForm(nullptr, nullptr);
    ASSERT_TRUE(fixed->EnsureCreated());
    EXPECT_FALSE(fixed->SizeableWork);
    EXPECT_EQ(fixed->height(), fixed->DefaultHeight);
    EXPECT_GT(fixed->DefaultHeight, fixed->WorkPanelHeight + fixed->ControlBar1->height());
    EXPECT_EQ(fixed->minimumSize(), fixed->maximumSize());
    delete fixed.data();
}

// ---- Labels and the layout editor -----------------------------------------------------------

#include "report/PmLabels.h"
#include "report/PmReportColSelectDlg.h"
#include "report/PmReportEditor.h"

#include <QProcess>

TEST_F(ChildForm, LabelsAreFilledOnePerReportRecordOrRefusedWithoutFields)
{
    writeFactoryLayout(app->ReportDir);
    QDir().mkpath(app->LayoutDir);
    const QString pdf = folder.file(QStringLiteral("etiketten.pdf"));
    TLabelLayout layout;
    layout.Name = QStringLiteral("Kategorien");
    layout.PrinterName = pdf;
    layout.Cols = 2;
    layout.Rows = 5;
    TLabelFeld kat;
    kat.FieldId = lfKatKurz;
    kat.X = 5;
    kat.Y = 10;
    kat.W = 50;
    layout.Fields = {kat};
    const QString file = app->LayoutDir + QStringLiteral("/kat.lmf");
    ASSERT_TRUE(layout.SaveToFile(file));

    TTestKatForm &w = openWindow();
    w.miReportClick();
    ASSERT_TRUE(w.IsReportMode());
    w.LayoutFile = file;
    w.AskLabelDialog = false;
    w.miLabelReportClick();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char *k : {"D10", "H21", "H35"})
        EXPECT_TRUE(text.contains(QLatin1String(k))) << k;
    EXPECT_EQ(w.LabelPrintOut, nullptr);

    // A cancelled label dialog prints nothing.
    QFile::remove(pdf);
    w.AskLabelDialog = true;
    bool sawDialog = false;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            sawDialog = true;
            dialog->reject();
        }
    });
    w.miLabelReportClick();
    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    w.AskLabelDialog = false;

    layout.Fields.clear();
    ASSERT_TRUE(layout.SaveToFile(file));
    messages.answer(mrOk, QStringLiteral("Das Layout konnte nicht geladen werden."));
    w.miLabelReportClick();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(ChildForm, TheLayoutEditorSavesAndTheWindowShowsItsRowsInTheNewLayout)
{
    writeFactoryLayout(app->ReportDir);
    TTestKatForm &w = openWindow();
    w.show();
    w.miReportClick();
    ASSERT_TRUE(w.IsReportMode());
    const int builds = w.ReportBuilds;
    // The editor hides "Strecken" and saves; then two empty columns make
    // field id 56 appear twice, and the report is built again.
    for (int round = 0; round < 2; ++round) {
        bool sawEditor = false;
        bool ownerHidden = false;
        QString editorTitle;
        QTimer::singleShot(0, [&] {
            auto *editor = qobject_cast<TReportEditorForm *>(QApplication::activeModalWidget());
            if (!editor)
                return;
            sawEditor = true;
            ownerHidden = !w.isVisible();
            // The title names the window's report, not a class of the program.
            editorTitle = editor->windowTitle();
            editor->PageWidthMm = [](TReportGrid &) { return 190; };
            if (round == 0) {
                editor->SetCurrent(1, 3);
                editor->miDeleteClick();
            } else {
                editor->ChooseColumnFor = [](const TRptLabelListe &) { return kChooseNewEmpty; };
                editor->SetCurrent(1, 0);
                editor->miInsertClick();
                editor->miInsertClick();
            }
            editor->PostRecord();
            editor->close();
        });
        w.miReportLayoutClick();
        EXPECT_TRUE(sawEditor);
        EXPECT_TRUE(ownerHidden);
        EXPECT_FALSE(editorTitle.contains(QStringLiteral("Form"))) << editorTitle.toStdString();
        EXPECT_TRUE(editorTitle.endsWith(QStringLiteral(" - ") + w.windowTitle())) << editorTitle.toStdString();
        EXPECT_TRUE(w.isVisible());
    }
    const TRptLabelListe &line = w.ChildDBReport->Line(1);
    EXPECT_FALSE(line.Label(line.IndexOf(RfAnzL, 0)).Visible);
    EXPECT_EQ(line.CountField(kEmptyFieldId), 2);
    EXPECT_EQ(w.ReportBuilds, builds + 1); // only the second round rebuilt the report
    int lineRows = 0;
    for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i)
        lineRows += w.ChildDBReport->Rows.Kind(i) == rkLine + 1;
    EXPECT_EQ(lineRows, 3);
}

// An amount typed into the grid keeps its decimals whatever the desktop's
// locale: a comma and a point both mark them. An amount that cannot be read
// is refused with a message and the stored one stays.
TEST_F(ChildForm, TypedAmountsKeepTheirDecimalsInEveryLocale)
{
    const QLocale before;
    const struct
    {
        const char *typed;
        double stored; // -1: refused
    } cases[] = {{"45,50", 45.5}, {"45.50", 45.5}, {"12.5", 12.5}, {"7", 7}, {"1.250,00", 1250}, {"4,5,0", -1}};
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        for (const auto &c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.typed);
            TTestKatForm &w = showWindow();
            const QString old = stored(2, QStringLiteral("Startgeld"));
            goToCell(w, 2, QStringLiteral("Startgeld"));
            press(Qt::Key_F2);
            press(Qt::Key_A, Qt::ControlModifier);
            type(QString::fromLatin1(c.typed));
            if (c.stored < 0) {
                // refused: the message, and the cell stays open with the text
                messages.answer(mrOk, QStringLiteral("Falsches Zahlen-Format"));
                press(Qt::Key_Return);
                EXPECT_TRUE(test::eventually([&] { return messages.pendingAnswers() == 0; }));
                if (w.ui->grd_Kat->OpenEditor())
                    press(Qt::Key_Escape);
            } else {
                enterInCell(*w.ui->grd_Kat); // the amount goes into the field
            }
            EXPECT_EQ(messages.pendingAnswers(), 0);
            if (w.ChildDB.State() != db::dsBrowse)
                press(Qt::Key_Return); // saves the record
            if (c.stored < 0)
                EXPECT_EQ(stored(2, QStringLiteral("Startgeld")), old);
            else
                EXPECT_DOUBLE_EQ(stored(2, QStringLiteral("Startgeld")).toDouble(), c.stored);
            if (w.ChildDB.State() != db::dsBrowse)
                w.miCancelClick();
        }
    }
    QLocale::setDefault(before);
}

// Enter in the open list of a drop-down cell chooses the item and nothing
// more, although the record is being changed (as a new team is while it is
// typed in) and the window's Enter would save it; the next Enter, in the
// closed drop-down, saves the record with the item, as Enter in a typed
// drop-down does at once. No Qt warning is printed on the way.
TEST_F(ChildForm, EnterInTheOpenListOfADropDownCellChoosesTheItemOnly)
{
    TTestKatForm &w = showWindow();
    TPmDBGrid &grid = *w.ui->grd_Kat;
    const int column = grid.ColumnOfField(QStringLiteral("KatKurz"));
    grid.Column(column).PickList =
        QStringList{QStringLiteral("D10"), QStringLiteral("H21"), QStringLiteral("H35"), QStringLiteral("H40")};
    const int warnings = test::QtWarningCount();
    const int records = w.ChildDB.RecordCount();

    // The cell's record is changed once the cell has the focus (moving to
    // the row would save it), so that the window's Enter is on.
    const auto changeRecord = [&](const QString &lang) {
        w.ChildDB.Edit();
        w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(lang);
        ASSERT_EQ(w.ChildDB.State(), db::dsEdit);
        ASSERT_TRUE(w.miPost->isEnabled());
    };

    // Chosen in the open list, then Enter: only the item is taken.
    goToCell(w, 2, QStringLiteral("KatKurz"));
    changeRecord(QStringLiteral("Zwei"));
    press(Qt::Key_F2);
    auto *combo = qobject_cast<QComboBox *>(grid.OpenEditor());
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    ASSERT_TRUE(test::eventually([&] { return QApplication::activePopupWidget() != nullptr; }));
    QTest::keyClick(combo->view(), Qt::Key_Home);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_TRUE(test::eventually([&] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_EQ(w.ChildDB.State(), db::dsEdit);
    EXPECT_EQ(stored(2, QStringLiteral("KatKurz")), QStringLiteral("H21")); // nothing saved
    EXPECT_EQ(stored(2, QStringLiteral("KatLang")), QStringLiteral("Kategorie 2"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("D10"));
    // The offscreen platform leaves the window inactive after a pop-up.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(test::eventually([&] { return QApplication::focusWidget() != nullptr; }));
    // Enter in the closed drop-down's text is the window's Enter: it saves
    // the record with the item. Were the key taken by the cell, the cell
    // would close with the item in the field and the record stay unsaved.
    ASSERT_EQ(grid.OpenEditor(), combo);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(test::eventually([&] { return grid.OpenEditor() == nullptr; }));
    EXPECT_EQ(stored(2, QStringLiteral("KatKurz")), QStringLiteral("D10"));
    EXPECT_EQ(stored(2, QStringLiteral("KatLang")), QStringLiteral("Zwei"));
    EXPECT_EQ(w.ChildDB.State(), db::dsBrowse);
    EXPECT_FALSE(w.Modified());

    // Typed into the drop-down's text, then Enter: text and record saved.
    goToCell(w, 1, QStringLiteral("KatKurz"));
    changeRecord(QStringLiteral("Lang"));
    press(Qt::Key_F2);
    ASSERT_TRUE(qobject_cast<QComboBox *>(grid.OpenEditor()));
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("H40"));
    enterInCell(grid);
    EXPECT_EQ(stored(1, QStringLiteral("KatKurz")), QStringLiteral("H40"));
    EXPECT_EQ(stored(1, QStringLiteral("KatLang")), QStringLiteral("Lang"));
    EXPECT_EQ(w.ChildDB.State(), db::dsBrowse);
    EXPECT_FALSE(w.Inserting);
    EXPECT_EQ(w.ChildDB.RecordCount(), records);
    EXPECT_EQ(test::QtWarningCount(), warnings);
}

// Enter saves the record with the text of the open cell: when the cell's
// text is refused, the record is not saved, and the text stays in the open
// cell to be put right; Enter after the correction saves both.
TEST_F(ChildForm, ARefusedCellTextStopsTheSaveAndStaysInTheCell)
{
    TTestKatForm &w = showWindow();
    TPmDBGrid &grid = *w.ui->grd_Kat;
    const QString oldAmount = stored(2, QStringLiteral("Startgeld"));
    goToCell(w, 2, QStringLiteral("Startgeld"));
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("Zwei"));
    ASSERT_TRUE(w.miPost->isEnabled());
    press(Qt::Key_F2);
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("4,5,0"));
    messages.answer(mrOk, QStringLiteral("Falsches Zahlen-Format"));
    press(Qt::Key_Return);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(w.ChildDB.State(), db::dsEdit);
    EXPECT_EQ(stored(2, QStringLiteral("KatLang")), QStringLiteral("Kategorie 2"));
    EXPECT_EQ(stored(2, QStringLiteral("Startgeld")), oldAmount);
    auto *cell = qobject_cast<QLineEdit *>(grid.OpenEditor());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(), QStringLiteral("4,5,0"));

    ASSERT_TRUE(test::eventually([&] { return QApplication::focusWidget() == cell; }));
    cell->selectAll();
    type(QStringLiteral("4,50"));
    press(Qt::Key_Return);
    EXPECT_TRUE(test::eventually([&] { return w.ChildDB.State() == db::dsBrowse; }));
    EXPECT_EQ(stored(2, QStringLiteral("KatLang")), QStringLiteral("Zwei"));
    EXPECT_DOUBLE_EQ(stored(2, QStringLiteral("Startgeld")).toDouble(), 4.5);
}
