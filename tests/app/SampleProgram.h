#pragma once
// The real program as the organiser runs it: the program's objects over a
// program folder of its own (the shipped language table and factory
// layouts, German), event 1 with the sample relay of the window catalogue
// (FillSampleEvent), the real main window with every area's registration;
// and the menu items of the main window that open the areas' windows.

#include "WindowCatalog.h"

#include "support/GermanProgram.h"
#include "support/KeyboardUser.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "app/AreaRegistration.h"
#include "data/LongLivedObjects.h"
#include "frame/RlyMain.h"
#include "frame/childfrmAllg.h"
#include "frame/mainAllg.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

namespace rdesk::test {

// The items the frame binds itself, taken while the main window registers
// the areas, before they bind theirs.
inline QSet<QString> FrameCommandsOf(IAreaCommands &areas)
{
    QSet<QString> names;
    auto &form = dynamic_cast<TUrMainAllgForm &>(areas);
    for (QAction *item : form.findChildren<QAction *>())
        if (form.HasCommand(item))
            names.insert(item->objectName());
    return names;
}

// The menu items the areas bound (tool buttons left out: they run the
// command of a menu item), in menu order, each opening a child window;
// "Importieren" of the event menu opens a child window of the frame.
inline QList<QAction *> ChildWindowItems(const TUrMainAllgForm &main, const QSet<QString> &frameCommands)
{
    QList<QAction *> items;
    for (QAction *item : main.findChildren<QAction *>()) {
        const QString name = item->objectName();
        if (!name.startsWith(QLatin1String("mi")) || !main.HasCommand(item))
            continue;
        // (The frame wires the window list and the help after the areas.)
        if (name == QLatin1String("miCloseAllChilds") || name == QLatin1String("miHilfeInhalt"))
            continue;
        if (!frameCommands.contains(name) || name == QLatin1String("miWKImport"))
            items.append(item);
    }
    return items;
}

// The real program over the sample relay of the window catalogue (twelve
// clubs, teams and their runners, controls, two courses with their parts,
// the courses of the legs), German.
class SampleProgram
{
public:
    SampleProgram()
    {
        messages.allowUnexpected(true);
        PrepareGermanProgram(folder, objects);
        CreateStadtstaffel(objects);
        main = std::make_unique<TRlyMainForm>([this](IAreaCommands &areas) {
            m_frameCommands = FrameCommandsOf(areas);
            RegisterAreas(areas);
        });
        SetMainWindow(main.get());
        main->resize(1024, 700);
        FillSampleEvent();
        EXPECT_TRUE(showActive(*main));
    }
    ~SampleProgram() { CloseGermanProgram(main, objects); }
    SampleProgram(const SampleProgram &) = delete;
    SampleProgram &operator=(const SampleProgram &) = delete;

    QAction *item(const char *name) const { return main->findChild<QAction *>(QLatin1String(name)); }

    // The menu items of the areas' windows (and the event import of the frame).
    QList<QAction *> WindowItems() const { return ChildWindowItems(*main, m_frameCommands); }

    // Messages shown since `from` that ask whether to save changes.
    int SaveQuestionsSince(qsizetype from) const
    {
        int n = 0;
        for (qsizetype i = from; i < messages.shown().size(); ++i)
            if (messages.shown().at(i).text.contains(QStringLiteral("nderungen speichern")))
                ++n;
        return n;
    }

    TestFolder folder;
    ScriptedMessageService messages;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyMainForm> main;

private:
    QSet<QString> m_frameCommands;
};

// The child windows on the screen.
inline QList<QPointer<TChildFormAllg>> VisibleChildWindows()
{
    QList<QPointer<TChildFormAllg>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *child = qobject_cast<TChildFormAllg *>(w); child && child->isVisible())
            windows.append(child);
    return windows;
}

// Runs the menu item; the child window it opened, null when none came up
// (one brought to the front is no new window).
inline TChildFormAllg *NewChildWindowOf(QAction *item)
{
    const QList<QPointer<TChildFormAllg>> before = VisibleChildWindows();
    item->trigger();
    QApplication::processEvents();
    for (const QPointer<TChildFormAllg> &w : VisibleChildWindows())
        if (!before.contains(w))
            return w;
    return nullptr;
}

// Dialogs a report or a command shows first are confirmed as a user would
// (a range dialog with everything picked; one that refuses OK a few times is
// cancelled), message boxes of a real message service answered with Enter.
class DialogConfirmer
{
public:
    DialogConfirmer()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                QTest::keyClick(box, Qt::Key_Return);
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                int &tries = m_tries[dialog];
                if (tries == 0)
                    if (auto *all = dialog->findChild<QPushButton *>(QStringLiteral("btn_Alles")))
                        all->click();
                if (++tries > 3)
                    dialog->reject();
                else
                    dialog->accept();
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
    QHash<QDialog *, int> m_tries;
};

} // namespace rdesk::test
