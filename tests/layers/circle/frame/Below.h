#pragma once
// Included one way only.
#include "data/Other.h"
struct Below {};
