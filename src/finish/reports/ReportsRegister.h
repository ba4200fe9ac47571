#pragma once
// The finish reports window in the main window's menu "Wettkampftag".

namespace rdesk {

class IAreaCommands;

// Binds "Weitere Berichte"; the window is open once.
void RegisterFinishReportWindows(IAreaCommands &areas);

} // namespace rdesk
