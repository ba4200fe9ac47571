// Two sources that use each other's header: no header lies above the other.
#include "frame/GridB.h"
