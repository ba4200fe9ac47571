#pragma once
// The menu commands of the entry import windows.

namespace rdesk {

class IAreaCommands;

// Binds "Meldungen importieren" and "Laeufer importieren" of the entries menu.
void RegisterImportWindows(IAreaCommands &areas);

} // namespace rdesk
