/*
 * ChildWin derives from MainWin and so needs its full definition.
 */
#pragma once
#include "frame/MainWin.h"
struct ChildWin : MainWin {};
