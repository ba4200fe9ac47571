#pragma once
// How the areas above the frame (devices, entries, courses, start lists,
// finish) offer their windows in the main window without the main window
// knowing them.
//
// The main window's form description holds every menu item and tool button
// of the program; an item that no area has bound stays disabled. The program
// block (app/main.cpp) calls each area's registration function with the main
// window's IAreaCommands before the main window opens the last event:
//
//     void RegisterEntries(IAreaCommands &areas)
//     {
//         areas.BindCommand("miMldTeilnehmer", [&areas] { ... open the window ... });
//         areas.BindCommand("tbMldTeilnehmer", ...);
//     }
//
// A bound item follows the main window's menu state (an area menu is enabled
// while an event is open) and runs its handler as every command runs: inside
// the slot guard, followed by the network check after an error in network
// mode.

#include <QString>

#include <functional>

class QWidget;

namespace rdesk {

class IMainFormUtil;

class IAreaCommands
{
public:
    virtual ~IAreaCommands() = default;

    // Binds `handler` to the menu item or tool button with the object name
    // (`miMldTeilnehmer`, `tbZielErg`). A second binding replaces the first.
    // An unknown name is a programming error: std::logic_error.
    virtual void BindCommand(const QString &itemName, std::function<void()> handler) = 0;

    // `listener` runs after an event was opened (true) or closed (false);
    // switching events closes the old one first. The open event is the one of
    // the event configuration (`UrWKCfg->WKNr`, 0 = none).
    virtual void AddEventListener(std::function<void(bool opened)> listener) = 0;

    // The owner of the area's windows and dialogs (the main window).
    virtual QWidget *Owner() = 0;
    // The main-window services every child window receives.
    virtual IMainFormUtil *WindowServices() = 0;
};

// The registration of one area: binds its commands and listeners.
using AreaRegistration = std::function<void(IAreaCommands &areas)>;

} // namespace rdesk
