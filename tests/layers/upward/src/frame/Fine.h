#pragma once
// A frame header that includes only areas below it.
#include "data/WKZeit.h"
#include "platform/db/Table.h"
#include "ui_Fine.h"
