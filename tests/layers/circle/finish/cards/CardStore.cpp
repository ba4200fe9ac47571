#include "finish/cards/CardStore.h"
// Reaches the readout above it from another folder: the circle across
// folders the check names.
#include "finish/readout/Readout.h"
