#pragma once
// The real program as the organiser meets it, for the tests that type and
// click through its windows: the program's objects over an empty program
// folder with the real main window, and the small steps of a user at the
// keyboard and the mouse (typing into a field or a grid row, clicking a row,
// a cell), with a look into the event's tables afterwards.

#include "frame/ModalDriver.h"
#include "support/KeyboardUser.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"
#include "support/GermanProgram.h"

#include "app/AreaRegistration.h"
#include "courses/forking/KombiAutoDlg.h"
#include "courses/forking/RlyBahnVerteilung.h"
#include "courses/model/RlyBahnBahnen.h"
#include "courses/network/BahnPostenDlg.h"
#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "entries/teams/RlyMldTeilnehmer.h"
#include "frame/NumDlg.h"
#include "frame/Pictures.h"
#include "frame/PmComp.h"
#include "frame/PmDBGrid.h"
#include "frame/RlyMain.h"
#include "frame/RlyWKBearbeiten.h"
#include "frame/childfrm.h"
#include "frame/mainAllg.h"
#include "platform/Paths.h"
#include "platform/db/Table.h"
#include "report/PmPrintDlg.h"
#include "report/RptGrids.h"
#include "startlists/draw/RlyStlErstellen.h"
#include "startlists/lists/RlyBerStl.h"
#include "startlists/lists/RlyStlListen.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>


namespace rdesk::test {

// The program's objects over a program folder of its own (the shipped
// language table and factory layouts, German) without any event, and the
// real main window.
class EmptyProgram
{
public:
    EmptyProgram()
    {
        PrepareGermanProgram(folder, objects);
        main = std::make_unique<TRlyMainForm>([](IAreaCommands &areas) { RegisterAreas(areas); });
        SetMainWindow(main.get());
        main->resize(1200, 800);
        EXPECT_TRUE(showActive(*main));
    }
    ~EmptyProgram() { CloseGermanProgram(main, objects); }

    QAction *item(const char *name) const { return main->findChild<QAction *>(QLatin1String(name)); }

    // Runs the menu item and returns the child window it opened.
    TChildForm *open(const char *name)
    {
        TChildFormAllg *window = openAny(name);
        auto *child = qobject_cast<TChildForm *>(window);
        EXPECT_TRUE(!window || child) << name << " opened no data window";
        return child;
    }

    // The same for any child window (the import windows have no table of their own).
    TChildFormAllg *openAny(const char *name)
    {
        QAction *action = item(name);
        EXPECT_NE(action, nullptr) << name;
        if (!action)
            return nullptr;
        main->UpdateMenus();
        EXPECT_TRUE(action->isEnabled()) << name;
        QList<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before << w;
        action->trigger();
        QApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *child = qobject_cast<TChildFormAllg *>(w); child && child->isVisible() && !before.contains(child)) {
                EXPECT_TRUE(showActive(*child));
                return child;
            }
        ADD_FAILURE() << "no window opened by " << name;
        return nullptr;
    }

    TestFolder folder;
    ScriptedMessageService messages;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyMainForm> main;
};

// Clicks `widget` and types `text` into it (replacing what it holds).
inline void TypeInto(QWidget *widget, const QString &text)
{
    ASSERT_NE(widget, nullptr);
    widget->setFocus();
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(widget, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// Every row of a table of the open event: the named fields, "|"-separated,
// in primary key order.
inline QStringList Rows(const char *table, const QStringList &fields)
{
    QStringList rows;
    db::Table t;
    UrWKDaten->AttachTable(t);
    t.SetTableName(QLatin1String(table));
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList values;
        for (const QString &f : fields)
            values << t.FieldByName(f).Value().toString(); // not in the locale's format
        rows << values.join(u'|');
    }
    return rows;
}


// The pages of a PDF file as text (pdftotext keeps the layout); none when
// the file cannot be read.
inline QStringList PdfPages(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Saves a picture of `w` under the screenshots folder, in the German run
// only (the texts are German in both; the numbers follow the locale).
inline void Screenshot(QWidget &w, const char *name)
{
    if (QLocale().language() != QLocale::German)
        return;
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + QLatin1String(name)));
}

// The texts of the column of `field` in every row of `grid`.
inline QStringList ColumnTexts(TPmDBGrid *grid, const QString &field)
{
    QStringList texts;
    const int column = grid->ColumnOfField(field);
    for (int row = 0; row < grid->Model()->rowCount(); ++row)
        texts << grid->Model()->index(row, column).data().toString();
    return texts;
}

// Makes `window` the active window and waits until the application has it
// so (a dialog that has just come up is not yet).
inline bool activate(QWidget &window)
{
    if (!showActive(window))
        return false;
    return eventually([&] {
        if (QApplication::activeWindow() == &window)
            return true;
        window.activateWindow();
        return false;
    });
}

// A new row begun in `grid` of `window` with Insert and dropped with Escape.
inline void BeginAndDropNewRow(TChildForm &window, TPmDBGrid *grid)
{
    ASSERT_TRUE(activate(window));
    grid->setFocus();
    pressKey(Qt::Key_Insert);
    ASSERT_TRUE(eventually([&] { return window.ChildDB.State() == db::dsInsert; }));
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return window.ChildDB.State() == db::dsBrowse; }));
    QCoreApplication::processEvents();
}

// Double-clicks the cell of `field` in the current row of `grid`.
inline void DoubleClickCell(TPmDBGrid *grid, const QString &field)
{
    const QModelIndex cell = grid->Model()->index(grid->currentIndex().row(), grid->ColumnOfField(field));
    grid->scrollTo(cell);
    const QPoint at = grid->visualRect(cell).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// The cell of `field` in the row of `grid` whose `keyField` shows `key`.
inline QModelIndex CellOf(TPmDBGrid *grid, const QString &keyField, const QString &key, const QString &field)
{
    const int keyColumn = grid->ColumnOfField(keyField);
    for (int row = 0; row < grid->Model()->rowCount(); ++row)
        if (grid->Model()->index(row, keyColumn).data().toString().trimmed() == key)
            return grid->Model()->index(row, grid->ColumnOfField(field));
    return {};
}

// A mouse click in the middle of `cell` of `grid`.
inline void ClickCell(TPmDBGrid *grid, const QModelIndex &cell)
{
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QCoreApplication::processEvents();
}

// Clicks the row of `grid` that shows `text` in the column of `field`.
inline bool ClickRowOf(TPmDBGrid *grid, const QString &field, const QString &text)
{
    const int column = grid->ColumnOfField(field);
    for (int row = 0; row < grid->Model()->rowCount(); ++row) {
        const QModelIndex cell = grid->Model()->index(row, column);
        if (cell.data().toString().trimmed() == text) {
            grid->scrollTo(cell);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
            QCoreApplication::processEvents();
            return grid->currentIndex().row() == row;
        }
    }
    return false;
}

// Types the fields of one row of a grid, field after field, each left with Tab.
inline void TypeRow(TPmDBGrid *grid, const QList<std::pair<const char *, QString>> &cells)
{
    for (const auto &[field, text] : cells) {
        grid->SelectField(QLatin1String(field));
        typeText(text);
        pressKey(Qt::Key_Tab);
    }
}

// A new event typed into the event dialog: "Stadtstaffel Zürich" on
// 14.06.2025 with zero time 9:30.
inline void NewEvent(EmptyProgram &program)
{
    whenModal<TRlyWKBearbeitenForm>([](TRlyWKBearbeitenForm &form) {
        TypeInto(form.BezEdit(), QStringLiteral("Stadtstaffel Zürich"));
        TypeInto(form.DatumEdit(), QStringLiteral("14.06.2025"));
        TypeInto(form.NullzeitEdit(), QStringLiteral("09:30:00"));
        form.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
    });
    program.item("miWKNeu")->trigger();
}

// Appends a row to a table of the open event.
inline void AddRow(const char *table, const QList<std::pair<const char *, QVariant>> &values)
{
    db::Table t;
    UrWKDaten->AttachTable(t);
    t.SetTableName(QLatin1String(table));
    t.Open();
    t.Append();
    for (const auto &[field, value] : values)
        t.FieldByName(QLatin1String(field)).SetValue(value);
    t.Post();
    t.Close();
}

} // namespace rdesk::test
