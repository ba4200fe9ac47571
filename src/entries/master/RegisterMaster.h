#pragma once
// The menu commands of the categories and clubs windows.

namespace rdesk {

class IAreaCommands;

// Binds "Kategorien" and "Vereine" of the entries menu.
void RegisterMasterWindows(IAreaCommands &areas);

} // namespace rdesk
