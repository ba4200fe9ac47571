#pragma once
// The registration of every area's windows in the main window, in layer
// order (devices, entries, courses, start lists, finish). The program block
// passes it to the main window; the test of the real main window does the
// same, so every window the program offers is reached from its menu item
// there too. A new area or part with windows adds its registration here.

namespace rdesk {

class IAreaCommands;

void RegisterAreas(IAreaCommands &areas);

} // namespace rdesk
