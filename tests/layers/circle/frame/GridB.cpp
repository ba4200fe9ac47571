#include "frame/GridA.h"
