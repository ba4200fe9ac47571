#include "frame/MainWin.h"
// Reaches the child window's own header: the circle the check names.
#include "frame/ChildWin.h"
