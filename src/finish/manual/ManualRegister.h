#pragma once
// The manual finish windows in the main window's menu "Wettkampftag" >
// "Zielzeiten manuell".

namespace rdesk {

class IAreaCommands;

// Binds "Freie Eingabe" and "Stempel-Reihenfolge"; each window is open once.
void RegisterManualFinishWindows(IAreaCommands &areas);

} // namespace rdesk
