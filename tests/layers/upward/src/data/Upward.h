#pragma once
// A data header that reaches up into the frame.
#include "frame/RlyMain.h"
#include "platform/Errors.h"
