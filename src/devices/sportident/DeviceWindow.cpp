/*
 * Reduces the general child window to a device window and runs it modally. SetupDeviceWindow
 * strips the record and report commands, adds the port settings command and styles the status
 * panels; SetStatusText later writes to the same panels, which both find by the object name
 * "StatusPanel" plus a number. RunChildModal shows a finished window and blocks in its own event
 * loop until the window object is destroyed.
 */
#include "devices/sportident/DeviceWindow.h"

#include "data/PmMLComp.h"
#include "frame/childfrmAllg.h"
#include "platform/Errors.h"

#include <QAction>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace rdesk {

QAction *SetupDeviceWindow(TChildFormAllg &w, QPushButton *defaultButton, std::function<void()> commCfg)
{
    w.SizeableWork = false; // the window keeps its designed size
    // The caption as designed: the base translates it once.
    w.setWindowTitle(w.WorkContent->windowTitle());
    // Only the port settings, help and close stay in the menu; there is no
    // report mode.
    for (QAction *a : {w.miReport, w.miBearbeiten->menuAction(), w.miView->menuAction()})
        w.mn_Bearbeiten->removeAction(a);
    // actions() returns a copy of the list, so removing entries while looping over it is sound.
    for (QAction *a : w.mn_Report->actions())
        w.mn_Report->removeAction(a);
    w.miBearbeiten->clear();
    w.miView->clear();
    for (QAction *a : {w.miReport, w.miRefresh, w.miSuchen, w.miFirst, w.miPrior, w.miNext, w.miLAst, w.miInsert,
                       w.miDelete, w.miPost, w.miCancel, w.miResetColumns})
        a->setVisible(false);
    for (QToolButton *b : {w.tbReset, w.tbReport, w.tbSuchen, w.tbInsert, w.tbDelete, w.tbPost, w.tbCancel})
        b->hide();
    // The tool buttons mirror their (translated) commands.
    for (QToolButton *b : w.findChildren<QToolButton *>())
        b->setProperty("noTranslation", true);
    // Two shortcuts on the same key in one window are ambiguous to Qt and neither would be
    // activated, so the post command gives up its keys before the default button gets Enter below.
    w.miPost->setShortcuts({});
    w.miOptions->setTitle(QStringLiteral("Einstellu&ngen"));
    w.miHIlfeKontext->setText(QStringLiteral("&Hilfe"));
    w.miClose->setText(QStringLiteral("S&chliessen"));

    auto *miCommCfg = new QAction(QStringLiteral("&Einstellungen"), &w);
    miCommCfg->setObjectName(QStringLiteral("miCommCfg"));
    miCommCfg->setToolTip(QStringLiteral("Einstellungen fuer die serielle Schnittstelle"));
    w.miOptions->addAction(miCommCfg);
    auto *tbCommCfg = new QToolButton(w.mntb_bearbeiten);
    tbCommCfg->setObjectName(QStringLiteral("tbCommCfg"));
    tbCommCfg->setDefaultAction(miCommCfg);
    // Set separately because this button is created after the loop that marks the others.
    tbCommCfg->setProperty("noTranslation", true);
    tbCommCfg->setAutoRaise(true);
    tbCommCfg->setFixedHeight(24);
    tbCommCfg->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The cast is unchecked: mntb_bearbeiten must have a QHBoxLayout.
    static_cast<QHBoxLayout *>(w.mntb_bearbeiten->layout())->insertWidget(0, tbCommCfg);
    QObject::connect(miCommCfg, &QAction::triggered, &w, [commCfg = std::move(commCfg)] { runGuarded(commCfg); });

    for (int i = 0; i < 2; ++i) {
        if (auto *panel = w.findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i))) {
            panel->setMinimumWidth(i == 0 ? 100 : 50);
            panel->setIndent(3);
            panel->setStyleSheet(i == 0 ? QStringLiteral("color: #008000") : QStringLiteral("color: #FF0000"));
        }
    }
    if (defaultButton) {
        defaultButton->setDefault(true);
        // Return and Enter are different keys to Qt, the main one and the one on the keypad.
        for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter),
                                        QKeySequence(Qt::Key_Escape)}) {
            auto *shortcut = new QShortcut(key, &w);
            shortcut->setContext(Qt::WindowShortcut);
            QObject::connect(shortcut, &QShortcut::activated, defaultButton, [defaultButton] {
                // click() ignores a disabled button by itself but would still press a hidden one.
                if (defaultButton->isEnabled() && defaultButton->isVisible())
                    defaultButton->click();
            });
        }
    }
    return miCommCfg;
}

void SetStatusText(TChildFormAllg &w, int panel, const QString &text)
{
    if (auto *label = w.findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(panel)))
        label->setText(text);
}

// The window must be allocated with new, because closing it frees it.
void RunChildModal(TChildFormAllg *w)
{
    // Becomes null as soon as the window is destroyed, which can already happen during show().
    QPointer<TChildFormAllg> window(w);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Qt applies a change of modality only when a window is shown, so this has to come before
    // show().
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    if (window && !window->isVisible()) {
        window->close(); // it could not be created: it has said so
        // If the window is already gone the pointer is null and delete does nothing.
        delete window.data();
        return;
    }
    // A quit() sent before exec() is lost, so starting the loop for a window that is already
    // destroyed would never return.
    if (window)
        loop.exec();
}

} // namespace rdesk
