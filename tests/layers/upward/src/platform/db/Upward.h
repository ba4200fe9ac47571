#pragma once
// The dataset layer reaching up into the event data.
#include "data/WKZeit.h"
