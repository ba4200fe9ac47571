#pragma once
// The start-list windows in the main window's menu "Startliste".

namespace rdesk {

class IAreaCommands;

// Binds the menu items of the start-list windows that exist.
void RegisterStartLists(IAreaCommands &areas);

} // namespace rdesk
