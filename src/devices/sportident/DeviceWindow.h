#pragma once
// What the device windows (the station read-out windows and the Emit MTR
// window) share on the child-window base: they use only its work panel, its
// status bar (panel 0 green, at least 100 pixels; panel 1 red) and a port
// settings command ("Einstellungen", menu item and tool button); the record
// commands of the base are hidden, the Enter key of its post command goes to
// the window's default button instead, which Escape also presses.
//
// They are shown modally by the window that needs them and freed when they
// close (RunChildModal).

#include <QString>

#include <functional>

class QAction;
class QPushButton;

namespace rdesk {

class TChildFormAllg;

// Sets up `w` in its constructor (after its form): returns the port settings
// command `miCommCfg` (tool button `tbCommCfg`), which runs `commCfg` guarded.
QAction *SetupDeviceWindow(TChildFormAllg &w, QPushButton *defaultButton, std::function<void()> commCfg);

// Shows a composed text (already translated parts, a time) in status panel
// `panel` of `w` as it is.
void SetStatusText(TChildFormAllg &w, int panel, const QString &text);

// Shows `w` modally and returns when it has closed and is freed (a window
// that closes itself on creation returns at once).
void RunChildModal(TChildFormAllg *w);

} // namespace rdesk
