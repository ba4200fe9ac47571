#include "data/Sortlist.h"
