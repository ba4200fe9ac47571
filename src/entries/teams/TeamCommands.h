#pragma once
// The main-menu commands of the team entry window ("Meldungen").

namespace rdesk {

class IAreaCommands;

// Binds "Meldungen" (menu item and tool button): opens the team entry
// window, or brings the open one to the front.
void RegisterTeamWindows(IAreaCommands &areas);

} // namespace rdesk
