#pragma once
// The main window of the example: it knows its children only by an interface.
struct MainWin {};
