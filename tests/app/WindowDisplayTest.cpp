// What the organiser sees of every window, over a sample relay in German on a
// 1024 x 768 screen: no window is wider than the screen, every item of its
// menu bars is in sight (none behind an overflow button), and no column
// title, no value and no row number of its grids is cut to "...".

#include "MenuBarCheck.h"
#include "SampleProgram.h"
#include "WindowCatalog.h"

#include "support/KeyboardUser.h"
#include "support/QtTestHelpers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>

#include <gtest/gtest.h>

namespace rdesk::test {
namespace {

QFont FontOf(const QModelIndex &index, const QFont &base)
{
    const QVariant font = index.data(Qt::FontRole);
    return font.isValid() ? font.value<QFont>() : base;
}

// The texts of `view` that do not fit where they are shown, as
// "window / grid / what: text".
QStringList ElidedTexts(const QString &window, QTableView *view)
{
    QStringList found;
    QAbstractItemModel *model = view->model();
    if (!model)
        return found;
    const QString where = window + QStringLiteral(" / ") + view->objectName() + QStringLiteral(" / ");
    const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const int headerMargin = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view->horizontalHeader());
    const int rows = std::min(model->rowCount(), 100);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (view->isColumnHidden(c) || view->columnWidth(c) <= 2)
            continue;
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        QFont titleFont = view->horizontalHeader()->font();
        if (const QVariant f = model->headerData(c, Qt::Horizontal, Qt::FontRole); f.isValid())
            titleFont = f.value<QFont>();
        if (QFontMetrics(titleFont).horizontalAdvance(title) + headerMargin > view->columnWidth(c))
            found << where + QStringLiteral("title: ") + title;
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = model->index(r, c);
            const QString text = index.data(Qt::DisplayRole).toString();
            if (!text.isEmpty() && QFontMetrics(FontOf(index, view->font())).horizontalAdvance(text) + cellMargin
                                       > view->columnWidth(c))
                found << where + title + QStringLiteral(": ") + text;
        }
    }
    if (view->verticalHeader()->isVisible() && model->rowCount() > 0) {
        const QString last = model->headerData(model->rowCount() - 1, Qt::Vertical).toString();
        if (QFontMetrics(view->verticalHeader()->font()).horizontalAdvance(last) > view->verticalHeader()->width())
            found << where + QStringLiteral("row number: ") + last;
    }
    return found;
}

// The window `name` as it opened, when it does not lie within the width of a
// 1024 x 768 screen or the screen made it narrower than its content needs
// (the test screen may be narrower than 1024: a window then fits that, as far
// as its content allows).
QStringList TooWide(const QString &name, const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    if (frame.left() >= 0 && frame.right() < 1024 && window.width() >= window.minimumSizeHint().width())
        return {};
    return {QStringLiteral("%1: %2 wide at %3, content %4")
                .arg(name)
                .arg(frame.width())
                .arg(frame.left())
                .arg(window.minimumSizeHint().width())};
}

} // namespace

// Every window of the catalogue over the sample event, as it opens beside a
// main window of 1024 x 768: it lies within the width of the screen, its menu
// items are in sight, and its grids show their titles, values and row
// numbers whole. (One walk over the
// catalogue for both: a few of its windows wait for their devices.)
TEST(WindowDisplay, EveryWindowFitsA1024x768ScreenWithItsGridTextsWhole)
{
    ScopedLocale locale("de_DE");
    WindowEnv env;
    env.messages.allowUnexpected(true);
    env.Main().setGeometry(0, 0, 1024, 768);
    FillSampleEvent();
    QStringList found;
    QStringList tooWide;
    QStringList outOfSight;
    int grids = 0;
    for (const WindowEntry &entry : Windows()) {
        QWidget *window = entry.make(env);
        if (window == &env.Main())
            continue;
        window->show();
        QApplication::processEvents();
        tooWide << TooWide(QString::fromLatin1(entry.name), *window);
        outOfSight << MenuItemsOutOfSight(QString::fromLatin1(entry.name), *window);
        for (QTableView *view : window->findChildren<QTableView *>()) {
            if (!view->isVisible())
                continue;
            ++grids;
            found << ElidedTexts(QString::fromLatin1(entry.name), view);
        }
        window->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(tooWide.isEmpty()) << "wider than the screen:\n" << tooWide.join(u'\n').toStdString();
    EXPECT_TRUE(outOfSight.isEmpty()) << "menu items behind the overflow button:\n"
                                      << outOfSight.join(u'\n').toStdString();
    EXPECT_GT(grids, 20);
    EXPECT_TRUE(found.isEmpty()) << found.size() << " texts cut:\n" << found.join(u'\n').toStdString();
}

// Every window the main window's menus open, from its menu item in the real
// main window of 1024 x 768: it opens inside the main window's work area,
// the area below its tool bars and above its status bar, with its right and
// bottom border and every zoom spinner in sight, also where the screen
// reaches beyond the main window. The test screen draws no window frames:
// the main window is given the client area a 1024 x 768 desktop leaves it
// maximized above a task bar of 40 pixels with a title bar of 30 (1024 x
// 698), and each window is counted with the title bar of 30 pixels a desktop
// puts above it. (The test screen is smaller than 1024 x 768: the main window
// lies partly left of it and above it, so that the screen reaches 76 pixels
// beyond its right and its bottom edge.)
TEST(WindowDisplay, EveryWindowOfTheMenusOpensInsideTheMainWindowsWorkArea)
{
    constexpr int TitleBar = 30;
    ScopedLocale locale("de_DE");
    SampleProgram program;
    DialogConfirmer confirmer;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int mainHeight = 768 - 40 - TitleBar;
    program.main->setGeometry(screen.right() + 1 - 76 - 1024, screen.bottom() + 1 - 76 - mainHeight, 1024, mainHeight);
    QApplication::processEvents();
    const QWidget *workArea = program.main->centralWidget();
    ASSERT_NE(workArea, nullptr);
    const QRect area(workArea->mapToGlobal(QPoint(0, 0)), workArea->size());
    QStringList outside;
    int windows = 0;
    for (QAction *item : program.WindowItems()) {
        program.main->UpdateMenus();
        if (!item->isEnabled())
            continue;
        QPointer<TChildFormAllg> window = NewChildWindowOf(item);
        if (!window)
            continue;
        ++windows;
        QApplication::processEvents();
        const QString name = item->objectName() + QStringLiteral(" (") + window->windowTitle() + u')';
        QRect frame = window->frameGeometry();
        if (frame == window->geometry())
            frame.setBottom(frame.bottom() + TitleBar);
        if (frame.left() < area.left() || frame.right() > area.right())
            outside << QStringLiteral("%1: %2 to %3, the work area %4 to %5")
                           .arg(name)
                           .arg(frame.left())
                           .arg(frame.right())
                           .arg(area.left())
                           .arg(area.right());
        if (frame.top() < area.top() || frame.bottom() > area.bottom())
            outside << QStringLiteral("%1: %2 to %3 high, the work area %4 to %5")
                           .arg(name)
                           .arg(frame.top())
                           .arg(frame.bottom())
                           .arg(area.top())
                           .arg(area.bottom());
        for (QSpinBox *zoom : window->findChildren<QSpinBox *>()) {
            if (!zoom->isVisible())
                continue;
            const QRect at(zoom->mapToGlobal(QPoint(0, 0)), zoom->size());
            if (at.right() > qMin(area.right(), window->mapToGlobal(window->rect().bottomRight()).x()))
                outside << QStringLiteral("%1: %2 ends at %3").arg(name, zoom->objectName()).arg(at.right());
        }
        window->CloseInAnyMode();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GE(windows, 25);
    EXPECT_TRUE(outside.isEmpty()) << "beyond the main window's work area:\n" << outside.join(u'\n').toStdString();
}

} // namespace rdesk::test
