#pragma once
// The captions of input fields moved down to the data layer, so that the
// report dialogs name their fields as well.
#include "data/FieldCaption.h"
