#pragma once
// The results window in the main window's menu "Wettkampftag".

namespace rdesk {

class IAreaCommands;

// Binds "Ergebnisse" and its tool button; the window may be open several times.
void RegisterResultsWindows(IAreaCommands &areas);

} // namespace rdesk
