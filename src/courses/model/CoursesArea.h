#pragma once
// The menu commands of the courses area (menu "Bahnen").

namespace rdesk {

class IAreaCommands;

// Binds the items of the courses menu whose windows exist.
void RegisterCourses(IAreaCommands &areas);

} // namespace rdesk
