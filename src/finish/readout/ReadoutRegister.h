#pragma once
// The finish read-out window in the main window's menu "Wettkampftag".

namespace rdesk {

class IAreaCommands;

// Binds "Chips lesen" and its tool buttons (SportIdent and Emit); the window
// may be open several times.
void RegisterReadoutWindows(IAreaCommands &areas);

} // namespace rdesk
