#pragma once
// The card evaluation window in the main window's menu "Wettkampftag".

namespace rdesk {

class IAreaCommands;

// Binds "Chips auswerten" and its tool buttons (SportIdent and Emit); one
// window at a time.
void RegisterEvaluationWindows(IAreaCommands &areas);

} // namespace rdesk
