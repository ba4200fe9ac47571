#pragma once
// Included one way only, across folders.
#include "finish/cards/Punch.h"
struct Station : Punch {};
