#pragma once
// Above the card store of another folder of the area.
#include "finish/cards/CardStore.h"
struct Readout : CardStore {};
