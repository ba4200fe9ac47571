// The list windows of the real program at the keyboard and the mouse, each
// rule checked over every window of the program where it applies, after the
// event loop has run:
// - a window opened from its menu item (or brought to the front by it) has
//   the keyboard in its list, also after a notice that came up while it
//   opened: the first key typed opens the current cell;
// - a record nobody typed into (a new one as the program proposed it) is
//   neither asked about nor stored: closing drops it, and "Speichern" on the
//   next record of a continuous entry ends the entry;
// - a double click opens a cell's editor at once;
// - one Escape that gives back the only change leaves the record unchanged;
// - "Fenster > Alle schliessen" closes every window with one click, a
//   window showing a report too, asking about unsaved changes as closing does.

#include "SampleProgram.h"
#include "WindowCatalog.h"

#include "support/GermanProgram.h"
#include "support/KeyboardUser.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "app/AreaRegistration.h"
#include "courses/model/Iofsym.h"
#include "frame/HList.h"
#include "frame/PmDBGrid.h"
#include "frame/childfrm.h"
#include "platform/MessageService.h"
#include "platform/db/Table.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace rdesk::test::listwindows {
namespace {

QString NameOf(const QObject *object)
{
    if (!object)
        return QStringLiteral("(none)");
    const QString name = QString::fromLatin1(object->metaObject()->className());
    return name.mid(name.lastIndexOf(u':') + 1);
}

// Runs the menu item; the child window it opened or brought to the front
// (null when it refused).
TChildFormAllg *OpenWindowOf(QAction *item)
{
    const QList<QPointer<TChildFormAllg>> before = VisibleChildWindows();
    item->trigger();
    QTest::qWait(20);
    for (const QPointer<TChildFormAllg> &w : VisibleChildWindows())
        if (!before.contains(w))
            return w;
    return nullptr;
}

// The desktop's close button.
void CloseWithTitleBar(QWidget *window)
{
    QCloseEvent event;
    QCoreApplication::sendEvent(window->windowHandle(), &event);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The table of a window's cursor (of the event or the archive), counted
// through a cursor of its own.
class StoredTable
{
public:
    explicit StoredTable(const db::Table &cursor)
        : m_table(cursor.TableName())
    {
        db::Table t;
        UrWKDaten->AttachTable(t);
        m_archive = t.DatabaseName() != cursor.DatabaseName();
    }
    int Rows() const
    {
        db::Table t;
        if (m_archive)
            UrWKDaten->AttachArchiveTable(t);
        else
            UrWKDaten->AttachTable(t);
        t.SetTableName(m_table);
        t.Open();
        return t.RecordCount();
    }

private:
    QString m_table;
    bool m_archive = false;
};

bool Editing(const TChildForm &window)
{
    return window.ChildDB.State() == db::dsEdit || window.ChildDB.State() == db::dsInsert;
}

// The cells of `row` a user can type into, in the order shown (Boolean
// cells are flipped by a double click, not typed into).
QList<QModelIndex> TypableCells(TPmDBGrid *grid, int row)
{
    QList<QModelIndex> cells;
    if (row >= grid->Model()->rowCount())
        return cells;
    for (int visual = 0; visual < grid->Model()->columnCount(); ++visual) {
        const int column = grid->horizontalHeader()->logicalIndex(visual);
        const QModelIndex cell = grid->Model()->index(row, column);
        const db::Field *field = grid->Model()->FieldOf(column);
        if (!grid->isColumnHidden(column) && grid->columnWidth(column) > 4 && field
            && field->DataType() != db::FieldType::Boolean && (grid->Model()->flags(cell) & Qt::ItemIsEditable))
            cells << cell;
    }
    return cells;
}

// A key the cell's field takes: the first letter of an entry of its
// drop-down list, a digit for numbers, a letter otherwise.
QString KeyFor(TPmDBGrid *grid, const QModelIndex &cell)
{
    const QStringList entries = grid->Model()->Columns().at(cell.column()).PickList;
    for (const QString &entry : entries)
        if (!entry.isEmpty())
            return entry.left(1);
    const db::Field *field = grid->Model()->FieldOf(cell.column());
    switch (field ? field->DataType() : db::FieldType::String) {
    case db::FieldType::Smallint:
    case db::FieldType::Integer:
    case db::FieldType::Float:
    case db::FieldType::Currency:
        return QStringLiteral("7");
    default:
        return QStringLiteral("B");
    }
}

QWidget *LiveEditor(TPmDBGrid *grid)
{
    QWidget *editor = grid->OpenEditor();
    return editor && editor->isVisible() && grid->indexWidget(grid->currentIndex()) == editor ? editor : nullptr;
}

QString EditorText(QWidget *editor)
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        return edit->text();
    return {};
}

// Puts the cell focus on `cell` with a click (a click into another cell
// than the focused one, which opens no editor); the cell that has it then
// (a window may keep the focus off cells its record does not use).
QModelIndex SelectCell(TPmDBGrid *grid, const QModelIndex &cell)
{
    grid->setFocus();
    grid->scrollTo(cell);
    if (grid->currentIndex() != cell)
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QApplication::processEvents();
    EXPECT_EQ(LiveEditor(grid), nullptr);
    return grid->currentIndex();
}

// A double click of the user's (press, release, press with the double
// click, release) on `cell`, through the window as the desktop gives it.
void DoubleClick(TPmDBGrid *grid, const QModelIndex &cell)
{
    grid->scrollTo(cell);
    QWidget *window = grid->window();
    const QPoint at = grid->viewport()->mapTo(window, grid->visualRect(cell).center());
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

} // namespace

// A window opened from its menu item has the keyboard in its list (or a
// field of its own): the first key typed at once opens the current cell.
// The same when a notice came up while the window opened (the fonts of the
// control descriptions missing, with the program's real message boxes), and
// when the menu item brings the open window to the front again.
TEST(ListWindows, OpenWithTheKeyboardInTheirList)
{
    SampleProgram program;
    DialogConfirmer confirmer;
    const auto expectKeyboardIn = [&](TChildForm *window) {
        SCOPED_TRACE(NameOf(window).toStdString());
        EXPECT_TRUE(eventually([&] {
            QWidget *focus = QApplication::focusWidget();
            return QApplication::activeWindow() == window && focus && window->WorkPanel->isAncestorOf(focus);
        })) << "active " << NameOf(QApplication::activeWindow()).toStdString() << ", focus "
            << NameOf(QApplication::focusWidget()).toStdString();
        TPmDBGrid *grid = window->Grid;
        if (QApplication::focusWidget() != grid || !(grid->Model()->flags(grid->currentIndex()) & Qt::ItemIsEditable))
            return;
        const QString key = KeyFor(grid, grid->currentIndex());
        typeText(key);
        EXPECT_TRUE(eventually([&] { return LiveEditor(grid) != nullptr; })) << "the key went nowhere";
        EXPECT_TRUE(EditorText(LiveEditor(grid)).contains(key)) << EditorText(LiveEditor(grid)).toStdString();
        pressKey(Qt::Key_Escape);
        pressKey(Qt::Key_Escape);
        EXPECT_TRUE(eventually([&] { return !Editing(*window); }));
    };

    int listWindows = 0;
    for (QAction *item : program.WindowItems()) {
        SCOPED_TRACE(item->objectName().toStdString());
        program.main->UpdateMenus();
        QPointer<TChildFormAllg> window = OpenWindowOf(item);
        auto *list = qobject_cast<TChildForm *>(window.data());
        if (list && list->Grid && list->Grid->isVisible() && list->Grid->isEnabled()) {
            ++listWindows;
            expectKeyboardIn(list);
        }
        if (window)
            CloseWithTitleBar(window);
        EXPECT_TRUE(VisibleChildWindows().isEmpty());
    }
    EXPECT_GE(listWindows, 10);

    // A window brought to the front by its menu item again.
    QPointer<TChildFormAllg> clubs = OpenWindowOf(program.item("miMldClub"));
    QPointer<TChildFormAllg> courses = OpenWindowOf(program.item("miBahnBahnen"));
    ASSERT_TRUE(clubs && courses);
    expectKeyboardIn(qobject_cast<TChildForm *>(courses.data()));
    program.item("miMldClub")->trigger();
    expectKeyboardIn(qobject_cast<TChildForm *>(clubs.data()));
    CloseWithTitleBar(courses);
    CloseWithTitleBar(clubs);

    // A notice about the description fonts while the window opens, in a
    // real message box closed with Enter.
    QtMessageService boxes;
    MessageService::setInstance(&boxes);
    const auto fonts = InstalledFontFamilies;
    InstalledFontFamilies = [] { return QStringList(); };
    for (const char *name : {"miBahnPostennetz", "miBahnBahnen", "miBahnKatzuBahn"}) {
        SCOPED_TRACE(name);
        QPointer<TChildFormAllg> window = OpenWindowOf(program.item(name));
        ASSERT_TRUE(window);
        expectKeyboardIn(qobject_cast<TChildForm *>(window.data()));
        CloseWithTitleBar(window);
    }
    InstalledFontFamilies = fonts;
    MessageService::setInstance(&program.messages);
}

// A new record nobody typed into is no change: after "Neu" the window does
// not say "Geaendert", and closing it asks nothing and stores nothing. After
// a record typed in and saved (Enter), the next one the program opens is no
// record either: it is no change, "Speichern" ends the entry without storing
// it, and closing the window on the next new record asks nothing.
TEST(ListWindows, ARecordNobodyTypedIsNeitherAskedAboutNorStored)
{
    SampleProgram program;
    DialogConfirmer confirmer;
    const auto insert = [](TChildForm &window) {
        window.Grid->setFocus();
        pressKey(Qt::Key_Insert);
        return eventually([&] { return window.ChildDB.State() == db::dsInsert; });
    };
    int windows = 0;
    for (QAction *item : program.WindowItems()) {
        SCOPED_TRACE(item->objectName().toStdString());
        program.main->UpdateMenus();
        QPointer<TChildFormAllg> opened = OpenWindowOf(item);
        QPointer<TChildForm> window = qobject_cast<TChildForm *>(opened.data());
        if (!window || !window->Grid || !window->miInsert->isVisible() || !window->miInsert->isEnabled()) {
            if (opened)
                CloseWithTitleBar(opened);
            continue;
        }
        ++windows;
        const StoredTable stored(window->ChildDB);
        const int rows = stored.Rows();
        const qsizetype shown = program.messages.shown().size();
        ASSERT_TRUE(insert(*window));
        EXPECT_TRUE(window->StatusPanelText(0).isEmpty()) << window->StatusPanelText(0).toStdString();
        CloseWithTitleBar(window);
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(stored.Rows(), rows);
        EXPECT_EQ(program.SaveQuestionsSince(shown), 0);
        if (window)
            CloseWithTitleBar(window);
    }
    EXPECT_GE(windows, 5);

    using Cells = QList<std::pair<const char *, QString>>;
    struct Typed
    {
        const char *item;
        Cells first, second; // two records typed one after the other
    };
    const Typed typed[] = {
        {"miMldClub", {{"Ort", QStringLiteral("Aarau")}, {"Abk", QStringLiteral("OLA")}},
         {{"Ort", QStringLiteral("Olten")}, {"Abk", QStringLiteral("OLO")}}},
        {"miMldKategorien", {{"KatKurz", QStringLiteral("D45")}, {"KatLang", QStringLiteral("Damen 45")}},
         {{"KatKurz", QStringLiteral("D50")}, {"KatLang", QStringLiteral("Damen 50")}}},
        {"miBahnPostennetz", {{"PBes", QStringLiteral("Lichtung")}}, {{"PBes", QStringLiteral("Senke")}}},
        {"miBahnBahnen", {{"Bez", QStringLiteral("Kurzbahn")}}, {{"Bez", QStringLiteral("Langbahn")}}},
        {"miZielPosReserv", {{"CodeNr", QStringLiteral("34")}, {"ReserveCodeNr", QStringLiteral("134")}},
         {{"CodeNr", QStringLiteral("35")}, {"ReserveCodeNr", QStringLiteral("135")}}},
    };
    const auto type = [](TChildForm &window, const Cells &cells) {
        for (const auto &[field, text] : cells) {
            window.Grid->SelectField(QLatin1String(field));
            typeText(text);
            pressKey(Qt::Key_Tab);
        }
    };
    for (const Typed &t : typed) {
        SCOPED_TRACE(t.item);
        QPointer<TChildForm> window = qobject_cast<TChildForm *>(OpenWindowOf(program.item(t.item)));
        ASSERT_TRUE(window);
        const StoredTable stored(window->ChildDB);
        const int rows = stored.Rows();
        const qsizetype shown = program.messages.shown().size();
        ASSERT_TRUE(insert(*window));
        type(*window, t.first);
        EXPECT_EQ(window->StatusPanelText(0), QStringLiteral("Geändert"));
        pressKey(Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return stored.Rows() == rows + 1; }));
        // the next record, as the program proposes it
        EXPECT_TRUE(eventually([&] { return window->ChildDB.State() == db::dsInsert; }));
        EXPECT_TRUE(window->StatusPanelText(0).isEmpty()) << window->StatusPanelText(0).toStdString();
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return window->ChildDB.State() == db::dsBrowse; }));
        EXPECT_EQ(stored.Rows(), rows + 1);
        // another record typed and saved, and the window closed on the next
        ASSERT_TRUE(insert(*window));
        type(*window, t.second);
        pressKey(Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return stored.Rows() == rows + 2; }));
        ASSERT_TRUE(eventually([&] { return window->ChildDB.State() == db::dsInsert; }));
        CloseWithTitleBar(window);
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(stored.Rows(), rows + 2);
        EXPECT_EQ(program.SaveQuestionsSince(shown), 0);
        for (qsizetype i = shown; i < program.messages.shown().size(); ++i)
            ADD_FAILURE() << "box: " << program.messages.shown().at(i).text.toStdString();
    }
}

// A double click on a cell opens its editor at once, in every grid of every
// window; one Escape closes it again and leaves the record as it was.
TEST(ListWindows, ADoubleClickOpensTheCellEditorInEveryGrid)
{
    SampleProgram program;
    DialogConfirmer confirmer;
    int grids = 0;
    for (QAction *item : program.WindowItems()) {
        SCOPED_TRACE(item->objectName().toStdString());
        program.main->UpdateMenus();
        QPointer<TChildFormAllg> window = OpenWindowOf(item);
        if (!window)
            continue;
        const qsizetype shown = program.messages.shown().size();
        for (TPmDBGrid *grid : window->WorkPanel->findChildren<TPmDBGrid *>()) {
            if (!grid->isVisible() || !grid->isEnabled())
                continue;
            const QList<QModelIndex> cells = TypableCells(grid, 0);
            if (cells.isEmpty())
                continue;
            SCOPED_TRACE(grid->objectName().toStdString());
            ++grids;
            const QModelIndex cell = cells.first();
            DoubleClick(grid, cell);
            // at once, with the double click itself (a click into the
            // focused cell opens its editor only once its timer has run)
            EXPECT_NE(LiveEditor(grid), nullptr);
            EXPECT_EQ(grid->currentIndex(), cell);
            if (QWidget *editor = LiveEditor(grid)) {
                QTest::keyClick(editor->focusProxy() ? editor->focusProxy() : editor, Qt::Key_Escape);
                QApplication::processEvents();
            }
            EXPECT_TRUE(eventually([&] { return LiveEditor(grid) == nullptr; }));
        }
        CloseWithTitleBar(window);
        EXPECT_EQ(program.SaveQuestionsSince(shown), 0);
        if (window)
            ADD_FAILURE() << NameOf(window).toStdString() << " stayed open";
    }
    EXPECT_GE(grids, 10);
}

// A key typed into a cell and Escape: the cell has its value back and the
// record is no longer edited nor "Geaendert". With another cell changed
// before, the record stays changed until a second Escape drops it.
TEST(ListWindows, OneEscapeThatGivesBackTheOnlyChangeLeavesTheRecordUnchanged)
{
    SampleProgram program;
    DialogConfirmer confirmer;
    int windows = 0;
    for (QAction *item : program.WindowItems()) {
        SCOPED_TRACE(item->objectName().toStdString());
        program.main->UpdateMenus();
        QPointer<TChildFormAllg> opened = OpenWindowOf(item);
        QPointer<TChildForm> window = qobject_cast<TChildForm *>(opened.data());
        TPmDBGrid *grid = window ? window->Grid : nullptr;
        const QList<QModelIndex> cells = grid && grid->isVisible() ? TypableCells(grid, 0) : QList<QModelIndex>();
        if (cells.isEmpty()) {
            if (opened)
                CloseWithTitleBar(opened);
            continue;
        }
        ++windows;
        const QStringList before = ShownRows(*grid->Model());
        const qsizetype shown = program.messages.shown().size();
        for (bool earlierChange : {false, true}) {
            if (earlierChange && cells.size() < 2)
                continue;
            SCOPED_TRACE(earlierChange ? "another cell changed before" : "the only change");
            if (earlierChange) {
                const QModelIndex first = SelectCell(grid, cells.first());
                typeText(KeyFor(grid, first));
                pressKey(Qt::Key_Tab);
                ASSERT_TRUE(eventually([&] { return Editing(*window) && window->RecordModified(); }));
            }
            const QModelIndex cell = SelectCell(grid, cells.last());
            typeText(KeyFor(grid, cell));
            ASSERT_TRUE(eventually([&] { return LiveEditor(grid) != nullptr; }));
            EXPECT_EQ(window->StatusPanelText(0), QStringLiteral("Geändert"));
            pressKey(Qt::Key_Escape);
            EXPECT_TRUE(eventually([&] { return LiveEditor(grid) == nullptr; }));
            QApplication::processEvents();
            if (earlierChange) {
                EXPECT_TRUE(Editing(*window));
                EXPECT_EQ(window->StatusPanelText(0), QStringLiteral("Geändert"));
                pressKey(Qt::Key_Escape);
            }
            EXPECT_TRUE(eventually([&] { return !Editing(*window); }));
            EXPECT_TRUE(window->StatusPanelText(0).isEmpty()) << window->StatusPanelText(0).toStdString();
            EXPECT_FALSE(window->Modified());
            EXPECT_EQ(ShownRows(*grid->Model()), before);
        }
        CloseWithTitleBar(window);
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(program.SaveQuestionsSince(shown), 0);
    }
    EXPECT_GE(windows, 8);
}

// Every window of the program open, those with a report showing it, one
// with a change typed in: one click on "Fenster > Alle schliessen" closes
// them all and asks once about the change.
TEST(ListWindows, OneClickOnAlleSchliessenClosesEveryWindow)
{
    SampleProgram program;
    DialogConfirmer confirmer;
    int reports = 0;
    for (QAction *item : program.WindowItems()) {
        if (item->objectName() == QLatin1String("miMldClub"))
            continue;
        program.main->UpdateMenus();
        if (!item->isEnabled())
            continue;
        QPointer<TChildFormAllg> window = OpenWindowOf(item);
        if (window && window->miReport->isVisible() && window->miReport->isEnabled()) {
            window->miReport->trigger();
            QApplication::processEvents();
            if (window && window->IsReportMode())
                ++reports;
        }
    }
    EXPECT_GE(reports, 5);
    // The clubs with a place typed and not saved.
    QPointer<TChildForm> clubs = qobject_cast<TChildForm *>(OpenWindowOf(program.item("miMldClub")));
    ASSERT_TRUE(clubs);
    const QStringList places = ShownRows(*clubs->Grid->Model());
    const StoredTable clubTable(clubs->ChildDB);
    const QModelIndex place = clubs->Grid->Model()->index(0, clubs->Grid->ColumnOfField(QStringLiteral("Ort")));
    ASSERT_EQ(SelectCell(clubs->Grid, place), place);
    typeText(QStringLiteral("Olten"));
    pressKey(Qt::Key_Tab);
    ASSERT_TRUE(eventually([&] { return clubs->Modified(); }));
    const int open = int(VisibleChildWindows().size());
    EXPECT_GE(open, 10);
    program.messages.answer(mrNo, QStringLiteral("nderungen speichern"));
    const qsizetype shown = program.messages.shown().size();

    // Fenster > Alle schliessen, with the mouse.
    ASSERT_TRUE(showActive(*program.main));
    program.main->UpdateMenus();
    QMenu *fenster = program.main->miFensterMenue;
    QMenuBar *bar = program.main->mn_HauptMenue;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fenster->menuAction()).center());
    ASSERT_TRUE(eventually([&] { return fenster->isVisible(); }));
    QTest::mouseClick(fenster, Qt::LeftButton, {}, fenster->actionGeometry(program.main->miCloseAllChilds).center());
    EXPECT_TRUE(eventually([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return VisibleChildWindows().isEmpty();
    })) << VisibleChildWindows().size() << " of " << open << " windows still open";
    EXPECT_EQ(program.main->WindowList().Count(), 0);
    EXPECT_EQ(program.SaveQuestionsSince(shown), 1);
    EXPECT_TRUE(clubs.isNull());
    EXPECT_FALSE(program.main->miCloseAllChilds->isEnabled());
    // "Nein": the place typed was not stored.
    EXPECT_EQ(clubTable.Rows(), places.size());
    QPointer<TChildForm> again = qobject_cast<TChildForm *>(OpenWindowOf(program.item("miMldClub")));
    ASSERT_TRUE(again);
    EXPECT_EQ(ShownRows(*again->Grid->Model()), places);
}

} // namespace rdesk::test::listwindows
