#pragma once
// The spare controls and chip assignment windows in the main window's menu
// "Wettkampftag".

namespace rdesk {

class IAreaCommands;

// Binds "Chips zuordnen" (several windows) and "Ersatzposten" (one window).
void RegisterChipWindows(IAreaCommands &areas);

} // namespace rdesk
