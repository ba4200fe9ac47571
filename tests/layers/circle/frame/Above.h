/*
 * Above derives from Below, so Below's header has to come first.
 */
#pragma once
#include "frame/Below.h"
struct Above : Below {};
