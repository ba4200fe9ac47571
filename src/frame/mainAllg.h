#pragma once
// The main window of the program (shared frame part) and the services it
// offers the child windows.
//
// The main window is no multiple-document frame: every list and edit window
// is an ordinary top-level window owned by the main window. It registers
// itself in the window list ("Fenster" menu) and places itself over the main
// window's client area through `IMainFormUtil`.
//
// `TUrMainAllgForm` carries the base menus ("Fenster", "Einstellungen",
// "Hilfe"), the tool bar, the translator, the window list, the network check
// and the orderly close. The relay window `TRlyMainForm` (frame/RlyMain.h)
// builds the components from its form description and then calls
// `Initialize`; the base finds its own components there by object name.

#include "data/Allgemein.h"
#include "frame/AreaCommands.h"
#include "frame/ModalDialog.h"
#include "platform/Errors.h"

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>
#include <memory>
#include <utility>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;

namespace rdesk {

class THistoryList;
class TMLTranslator;
class TUrMainAllgForm;

// The services of the main window that every child window receives.
class IMainFormUtil
{
public:
    virtual ~IMainFormUtil() = default;
    // Window list: insert at the top / delete / give a new caption (the caption
    // of RemoveWindow is not used); each ends with WindowsChanged.
    virtual void AddWindow(const QString &caption, QWidget *window) = 0;
    virtual void RemoveWindow(const QString &caption, QWidget *window) = 0;
    virtual void RenameWindow(const QString &caption, QWidget *window) = 0;
    // Network check, then the main window's menus are updated.
    virtual void WindowsChanged() = 0;
    // The main window's network check.
    virtual void CheckNetwork() = 0;
    // Size of the area below the main window's tool bar, less 5 pixels.
    virtual int ClientWidth() = 0;
    virtual int ClientHeight() = 0;
    // Screen position of the top left corner of the area below the tool bar.
    virtual QPoint ChildOrigin() = 0;
};

// What the main window asks of the child windows it keeps in its window list
// (the list and edit windows implement it; the main window knows them only
// by this, so that they depend on the main window and not the reverse).
class IMainFormChild
{
public:
    virtual ~IMainFormChild() = default;
    // Closes the window in either mode ("Alle schliessen", the end of the
    // program): an open report is closed first, so that the window asks the
    // questions of its work mode. False when it stays open.
    virtual bool CloseInAnyMode() = 0;
};

// The implementation: reaches the main window through MainWindow(); without a
// main window the operations do nothing and the sizes are 0.
class TMainFormUtil final : public IMainFormUtil
{
public:
    void AddWindow(const QString &caption, QWidget *window) override;
    void RemoveWindow(const QString &caption, QWidget *window) override;
    void RenameWindow(const QString &caption, QWidget *window) override;
    void WindowsChanged() override;
    void CheckNetwork() override;
    int ClientWidth() override;
    int ClientHeight() override;
    QPoint ChildOrigin() override;
};

// The one TMainFormUtil of the program (never null).
IMainFormUtil *GlobalMainFormUtil();

// The main window the services work on (set by the start-up once the main
// window is built; a main window clears it when it is destroyed).
TUrMainAllgForm *MainWindow();
// Also makes `form` the window that dialogs centre on (SetMainForm).
void SetMainWindow(TUrMainAllgForm *form);

class TUrMainAllgForm : public QMainWindow, public IAreaCommands
{
    Q_OBJECT

public:
    ~TUrMainAllgForm() override;

    // ---- The areas' commands (frame/AreaCommands.h) ------------------------
    void BindCommand(const QString &itemName, std::function<void()> handler) override;
    void AddEventListener(std::function<void(bool opened)> listener) override;
    QWidget *Owner() override { return this; }
    IMainFormUtil *WindowServices() override { return GlobalMainFormUtil(); }
    // Tells the event listeners when the open event differs from the one
    // they were last told of: the old one closed, then the new one opened.
    // Every command that may open, close or switch an event calls it.
    void AnnounceEventChange();

    // ---- Virtual operations ----------------------------------------------
    // True when the window list is not empty.
    virtual bool AnyChildOpen() const;
    // The translator records the texts of the window and switches to the
    // settings' Language.
    virtual void ApplyLanguage();
    // Language, caption, placement, shows the window.
    virtual void InitMainWindow();
    // "Einstellungen" only while no child window is open; "Alle schliessen"
    // only while one is.
    virtual void UpdateMenus();

    // In network mode: when the data folder is missing, the dialog
    // "Netzwerk-Verbindung unterbrochen" is shown. The cursor is restored.
    void CheckNetwork();

    // Network check, then the dialog Dialog(this, args...) centred over the
    // main window and shown modally; true when it closed with OK.
    template <class Dialog, class... Args>
    bool ShowDialog(Args &&...args)
    {
        CheckNetwork();
        auto *dialog = new Dialog(this, std::forward<Args>(args)...);
        CenterOnMainForm(dialog);
        return ExecModal(dialog) == QDialog::Accepted;
    }

    // Network check; when `oneOnly` and a window of class Child is open, that
    // window is activated and the result is false. Else a new Child(this,
    // GlobalMainFormUtil()) is created (a top-level window owned by the main
    // window; it registers itself in the window list) and shown; true.
    template <class Child>
    bool OpenChildWindow(bool oneOnly)
    {
        CheckNetwork();
        if (oneOnly && ActivateOpenForm<Child>())
            return false;
        auto *child = new Child(this, GlobalMainFormUtil());
        child->show();
        return true;
    }

    // ---- Commands ----------------------------------------------------------
    // Runs `handler` when the item is triggered, inside runGuarded; after an
    // error in network mode the network check runs. An item without a
    // command opens a window this version of the program does not have yet:
    // UpdateMenus keeps it disabled.
    void SetCommand(QAction *item, std::function<void()> handler);
    bool HasCommand(const QAction *item) const;
    // Runs `action` as a command does; false when it ended with an error or
    // a silent abort.
    bool RunCommand(const std::function<void()> &action);

    // ---- Window list and closing -----------------------------------------
    THistoryList &WindowList() const { return *m_windowList; }
    // Asks every other open window owned by the main window to close, from
    // the last to the first; each asks its own questions (a window showing
    // a report leaves it and closes too). Stops at the first window that
    // refuses and returns false.
    bool CloseAllChilds();
    // "Alle schliessen".
    void miCloseAllChildsClick();
    // A window of the window list picked: shown, restored and focused when
    // it is still open.
    void SelectFensterClick(QMenu *menu, const QString &caption, QWidget *window);
    // "Hilfe - Index": the contents of the help.
    void miHilfeInhaltClick();

    // The window's translator (the program's global translator when it was
    // the first one created).
    TMLTranslator *MLTranslator() const { return m_translator; }

    // Base components (found by object name in the form description).
    QMenuBar *mn_HauptMenue = nullptr;
    QToolBar *mntb_HauptMenue = nullptr;   // the tool bar row
    QMenu *miFensterMenue = nullptr;
    QAction *miCloseAllChilds = nullptr;
    QMenu *miCfg = nullptr;
    QAction *miCfgLanguage = nullptr;
    QMenu *miHilfeMenue = nullptr;
    QAction *miHilfeInhalt = nullptr;
    QAction *miHilfeInfo = nullptr;

protected:
    explicit TUrMainAllgForm(QWidget *parent = nullptr);

    // The second half of the construction, called by the most derived
    // constructor once its components exist: finds the base components,
    // sets caption and help file, attaches the window list to "Fenster",
    // runs InitMainWindow and UpdateMenus, shows the network-fallback notice
    // and saves the settings.
    void Initialize();

    // Placement from the settings (WinSt, General/Window) and back.
    void RestorePlacement();
    void StorePlacement();

    // Disables every menu item and tool button of the main window itself
    // (object name "mi..." or "tb...") that has no command; the items of the
    // child windows it owns are left alone.
    void DisableItemsWithoutCommand();

    // Closing: all other windows first (a refusal cancels the close), then
    // placement and settings saved, and the event configuration when an
    // event is open and the program runs locally.
    void closeEvent(QCloseEvent *event) override;

private:
    void FindBaseComponents();

    TMLTranslator *m_translator = nullptr;   // a child object of the window
    std::unique_ptr<THistoryList> m_windowList;
    // the wrapper of guarded work before this window set RunUserWork
    GuardedWork m_workBefore;
    QHash<const QAction *, std::function<void()>> m_commands;
    std::vector<std::function<void(bool opened)>> m_eventListeners;
    // The event the listeners were last told of: number and folder (0 and
    // empty: none).
    int m_announcedEventNr = 0;
    QString m_announcedEventFolder;
};

} // namespace rdesk
