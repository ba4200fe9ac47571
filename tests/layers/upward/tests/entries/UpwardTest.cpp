// An entries test that reaches up into the finish area (no folder yet).
#include "entries/Mld.h"
#include "finish/RlyZielErg.h"
