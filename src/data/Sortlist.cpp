// TPmSortedList is a class template; this unit keeps its header compiling on
// its own.
#include "data/Sortlist.h"
