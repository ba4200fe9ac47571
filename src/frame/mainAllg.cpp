#include "frame/mainAllg.h"

#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "frame/GridReads.h"
#include "frame/HList.h"
#include "data/Help.h"
#include "frame/NetzwerkFehlerDlg.h"
#include "platform/ProgramInfo.h"
#include "platform/Errors.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace rdesk {


namespace {

TMainFormUtil g_mainFormUtil;
QPointer<TUrMainAllgForm> g_mainWindow;

// Placements smaller than this were never stored by a real window (the
// settings' default is 10 x 10): the window then gets its default size.
constexpr int kMinStoredSize = 100;
constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 640;

// True when `object` belongs to `window` itself and not to another top-level
// window that `window` owns (the child windows are owned by the main window,
// so their menu items are among its descendants too).
bool belongsTo(const QObject *object, const QWidget *window)
{
    for (const QObject *o = object->parent(); o; o = o->parent()) {
        if (const auto *w = qobject_cast<const QWidget *>(o); w && w->isWindow())
            return w == window;
    }
    return false;
}

// The menu items and tool buttons ("mi...", "tb...") of `window` itself.
QList<QAction *> ownCommandItems(const QWidget *window)
{
    QList<QAction *> items;
    for (QAction *item : window->findChildren<QAction *>()) {
        const QString name = item->objectName();
        if ((name.startsWith(QLatin1String("mi")) || name.startsWith(QLatin1String("tb"))) && belongsTo(item, window))
            items.append(item);
    }
    return items;
}

template <class T>
T *requireChild(QObject *form, const char *name)
{
    T *child = form->findChild<T *>(QLatin1String(name));
    if (!child)
        throw std::logic_error(std::string("main window component missing: ") + name);
    return child;
}

} // namespace

// ---- TMainFormUtil -------------------------------------------------------------------

void TMainFormUtil::AddWindow(const QString &caption, QWidget *window)
{
    if (TUrMainAllgForm *main = MainWindow())
        main->WindowList().Insert(caption, window);
    WindowsChanged();
}

void TMainFormUtil::RemoveWindow(const QString &, QWidget *window)
{
    if (TUrMainAllgForm *main = MainWindow())
        main->WindowList().Remove(window);
    WindowsChanged();
}

void TMainFormUtil::RenameWindow(const QString &caption, QWidget *window)
{
    if (TUrMainAllgForm *main = MainWindow())
        main->WindowList().Rename(caption, window);
    WindowsChanged();
}

void TMainFormUtil::WindowsChanged()
{
    CheckNetwork();
    if (TUrMainAllgForm *main = MainWindow())
        main->UpdateMenus();
}

void TMainFormUtil::CheckNetwork()
{
    if (TUrMainAllgForm *main = MainWindow())
        main->CheckNetwork();
}

// The client area of the main window is the central widget: the area below
// the menu bar and the tool bar row.
int TMainFormUtil::ClientWidth()
{
    TUrMainAllgForm *main = MainWindow();
    return main && main->centralWidget() ? main->centralWidget()->width() - 5 : 0;
}

int TMainFormUtil::ClientHeight()
{
    TUrMainAllgForm *main = MainWindow();
    return main && main->centralWidget() ? main->centralWidget()->height() - 5 : 0;
}

QPoint TMainFormUtil::ChildOrigin()
{
    TUrMainAllgForm *main = MainWindow();
    return main && main->centralWidget() ? main->centralWidget()->mapToGlobal(QPoint(0, 0)) : QPoint();
}

IMainFormUtil *GlobalMainFormUtil()
{
    return &g_mainFormUtil;
}

TUrMainAllgForm *MainWindow()
{
    return g_mainWindow.data();
}

namespace {

// The dialogs of the program belong to the main window, which Qt activates
// when a modal dialog closes: the list window that opened the dialog would
// fall behind it. This filter remembers the window that was active when a
// modal window showed and gives the activation back to it when it hides,
// unless another window (not the main window) has taken it meanwhile.
class ModalOpenerKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide)
            return false;
        auto *window = qobject_cast<QWidget *>(object);
        if (!window || !window->isWindow() || window->windowModality() == Qt::NonModal)
            return false;
        if (type == QEvent::Show) {
            QWidget *opener = QApplication::activeWindow();
            // A box of a list window that came up while the window opened
            // (before it was activated) gives the activation to that window.
            QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
            if (owner && owner != g_mainWindow.data() && owner->isVisible() && (!opener || opener == g_mainWindow.data()))
                opener = owner;
            if (opener && opener != window)
                m_openers.insert(window, opener);
            return false;
        }
        const QPointer<QWidget> opener = m_openers.take(window);
        if (!opener || opener == g_mainWindow.data())
            return false;
        const QPointer<QWidget> closed = window;
        QTimer::singleShot(0, opener, [opener, closed] {
            if (!opener || !opener->isVisible())
                return;
            // A modal window still open above the opener keeps the activation.
            if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != opener)
                return;
            // A window that took the activation meanwhile (a new list
            // window) keeps it.
            QWidget *now = QApplication::activeWindow();
            if (now && now != g_mainWindow.data() && now != opener && now != closed.data() && now->isVisible())
                return;
            opener->raise();
            opener->activateWindow();
        });
        return false;
    }

private:
    QHash<QObject *, QPointer<QWidget>> m_openers;
};

} // namespace

void SetMainWindow(TUrMainAllgForm *form)
{
    g_mainWindow = form;
    SetMainForm(form);
    const QString keeperName = QStringLiteral("modalOpenerKeeper");
    if (form && qApp && !form->findChild<QObject *>(keeperName, Qt::FindDirectChildrenOnly)) {
        auto *keeper = new ModalOpenerKeeper(form);
        keeper->setObjectName(keeperName);
        qApp->installEventFilter(keeper);
    }
}

// ---- TUrMainAllgForm -----------------------------------------------------------------

TUrMainAllgForm::TUrMainAllgForm(QWidget *parent)
    : QMainWindow(parent), m_translator(new TMLTranslator(this)),
      m_windowList(std::make_unique<THistoryList>())
{
    // What the user starts in any window waits only a moment for another
    // desk's lock.
    m_workBefore = setGuardedWork(RunUserWork);
}

TUrMainAllgForm::~TUrMainAllgForm()
{
    setGuardedWork(std::move(m_workBefore));
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    if (MainForm() == this)
        SetMainForm(nullptr);
}

void TUrMainAllgForm::FindBaseComponents()
{
    mn_HauptMenue = requireChild<QMenuBar>(this, "mn_HauptMenue");
    mntb_HauptMenue = requireChild<QToolBar>(this, "mntb_HauptMenue");
    miFensterMenue = requireChild<QMenu>(this, "miFensterMenue");
    miCloseAllChilds = requireChild<QAction>(this, "miCloseAllChilds");
    miCfg = requireChild<QMenu>(this, "miCfg");
    miCfgLanguage = requireChild<QAction>(this, "miCfgLanguage");
    miHilfeMenue = requireChild<QMenu>(this, "miHilfeMenue");
    miHilfeInhalt = requireChild<QAction>(this, "miHilfeInhalt");
    miHilfeInfo = requireChild<QAction>(this, "miHilfeInfo");
}

void TUrMainAllgForm::Initialize()
{
    FindBaseComponents();
    setWindowTitle(QGuiApplication::applicationDisplayName());

    m_windowList->AttachMenu(miFensterMenue);
    m_windowList->OnSelect = [this](QMenu *menu, const QString &caption, QWidget *window) {
        RunCommand([=, this] { SelectFensterClick(menu, caption, window); });
    };
    SetCommand(miCloseAllChilds, [this] { miCloseAllChildsClick(); });
    SetCommand(miHilfeInhalt, [this] { miHilfeInhaltClick(); });

    InitMainWindow();
    UpdateMenus();
    UrAppCfg->ShowNetworkFallbackNotice();
    runGuarded([] { UrAppCfg->Save(); }); // shown; the program still starts
}

bool TUrMainAllgForm::AnyChildOpen() const
{
    return !m_windowList->IsEmpty();
}

void TUrMainAllgForm::ApplyLanguage()
{
    m_translator->CaptureOriginals();
    m_translator->SetLanguage(UrAppCfg->Language);
}

void TUrMainAllgForm::InitMainWindow()
{
    ApplyLanguage();
    setWindowTitle(Translate(ProgramTitle()));
    RestorePlacement();
    repaint();
    // The help is a set of HTML pages that may or may not be installed: its
    // absence is reported when the user asks for help, not at every start.
}

void TUrMainAllgForm::UpdateMenus()
{
    const bool free = !AnyChildOpen();
    miCfg->menuAction()->setEnabled(free);
    miCloseAllChilds->setEnabled(!free);
}

void TUrMainAllgForm::CheckNetwork()
{
    if (UrAppCfg && UrAppCfg->IsRemote) {
        SetHourglass();
        const bool missing = !UrWKDaten || !QFileInfo(UrWKDaten->DataFolderPath(0)).isDir();
        RestoreCursor();
        if (missing)
            ShowNetworkLostDialog(this);
    }
    RestoreCursor();
}

void TUrMainAllgForm::SetCommand(QAction *item, std::function<void()> handler)
{
    if (!item)
        return;
    const bool connected = m_commands.contains(item);
    m_commands.insert(item, std::move(handler));
    if (!connected) {
        connect(item, &QAction::triggered, this, [this, item] {
            const std::function<void()> handler = m_commands.value(item);
            if (handler)
                RunCommand(handler);
        });
    }
}

void TUrMainAllgForm::BindCommand(const QString &itemName, std::function<void()> handler)
{
    QAction *item = nullptr;
    for (QAction *own : ownCommandItems(this)) {
        if (own->objectName() == itemName)
            item = own;
    }
    if (!item)
        throw std::logic_error("main window has no command item " + itemName.toStdString());
    SetCommand(item, std::move(handler));
}

void TUrMainAllgForm::AddEventListener(std::function<void(bool opened)> listener)
{
    if (listener)
        m_eventListeners.push_back(std::move(listener));
}

void TUrMainAllgForm::AnnounceEventChange()
{
    const int nr = UrWKCfg ? UrWKCfg->WKNr : 0;
    const QString folder = nr != 0 && UrWKDaten ? UrWKDaten->EventFolder : QString();
    if (nr == m_announcedEventNr && folder == m_announcedEventFolder)
        return;
    const bool wasOpen = m_announcedEventNr != 0;
    m_announcedEventNr = nr;
    m_announcedEventFolder = folder;
    // Each listener runs guarded: one area's failure neither stops the
    // others nor the command that changed the event.
    const auto tell = [this](bool opened) {
        for (const auto &listener : m_eventListeners)
            RunCommand([&listener, opened] { listener(opened); });
    };
    if (wasOpen)
        tell(false);
    if (nr != 0)
        tell(true);
}

bool TUrMainAllgForm::HasCommand(const QAction *item) const
{
    return m_commands.contains(item);
}

bool TUrMainAllgForm::RunCommand(const std::function<void()> &action)
{
    const bool ok = runGuarded(action);
    // A failing command in network mode may mean that the network folder is
    // gone: the check tells the user what to do.
    if (!ok && UrAppCfg && UrAppCfg->IsRemote)
        runGuarded([this] { CheckNetwork(); });
    return ok;
}

void TUrMainAllgForm::DisableItemsWithoutCommand()
{
    // Only the main window's own items: the commands of a child window are
    // its own business (its UpdateActions), whatever the main window does.
    for (QAction *item : ownCommandItems(this)) {
        if (!HasCommand(item))
            item->setEnabled(false);
    }
}

bool TUrMainAllgForm::CloseAllChilds()
{
    QList<QPointer<QWidget>> windows;
    for (QObject *object : children()) {
        auto *w = qobject_cast<QWidget *>(object);
        if (!w || !w->isWindow() || !w->isVisible())
            continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Window || type == Qt::Dialog)
            windows.append(w);
    }
    // Windows in the window list that another window owns.
    for (int i = m_windowList->Count() - 1; i >= 0; --i) {
        QWidget *w = m_windowList->Window(i);
        if (w && !windows.contains(w))
            windows.append(w);
    }
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        if (!windows[i] || !windows[i]->isVisible())
            continue;
        // A window showing a report closes as well, not only its report.
        auto *child = dynamic_cast<IMainFormChild *>(windows[i].data());
        if (!(child ? child->CloseInAnyMode() : windows[i]->close()))
            return false;
    }
    return true;
}

void TUrMainAllgForm::miCloseAllChildsClick()
{
    CloseAllChilds();
    UpdateMenus();
}

void TUrMainAllgForm::SelectFensterClick(QMenu *, const QString &, QWidget *window)
{
    if (!window || !QApplication::topLevelWidgets().contains(window))
        return;
    ActivateForm(window);
}

void TUrMainAllgForm::miHilfeInhaltClick()
{
    ShowHelpContents();
}

void TUrMainAllgForm::RestorePlacement()
{
    const TWindowRect r = UrAppCfg->Window;
    if (r.Width >= kMinStoredSize && r.Height >= kMinStoredSize) {
        move(r.Left, r.Top);
        resize(r.Width, r.Height);
        KeepOnScreen(this);
    } else {
        resize(kDefaultWidth, kDefaultHeight);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(kDefaultWidth / 2, kDefaultHeight / 2));
        }
    }
    switch (UrAppCfg->WinSt) {
    case 1:
        showMinimized();
        break;
    case 2:
        showMaximized();
        break;
    default:
        show();
        break;
    }
}

void TUrMainAllgForm::StorePlacement()
{
    const Qt::WindowStates state = windowState();
    UrAppCfg->WinSt = state.testFlag(Qt::WindowMinimized) ? 1 : state.testFlag(Qt::WindowMaximized) ? 2 : 0;
    const QRect r = UrAppCfg->WinSt == 0 ? QRect(pos(), size()) : normalGeometry();
    UrAppCfg->Window = TWindowRect{r.x(), r.y(), r.width(), r.height()};
}

void TUrMainAllgForm::closeEvent(QCloseEvent *event)
{
    bool allClosed = false;
    RunCommand([&] { allClosed = CloseAllChilds(); });
    if (!allClosed) {
        // A window kept its unsaved changes: the program stays open.
        event->ignore();
        UpdateMenus();
        return;
    }
    // Let the child windows finish closing (they leave the window list).
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Each file on its own: a settings file that cannot be written does not
    // keep the event configuration from being saved.
    RunCommand([this] {
        StorePlacement();
        UrAppCfg->Save();
    });
    RunCommand([] {
        if (UrWKCfg && UrWKCfg->WKNr != 0 && !UrAppCfg->IsRemote)
            UrWKCfg->Save();
    });
    event->accept();
}

} // namespace rdesk
