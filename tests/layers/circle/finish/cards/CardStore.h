/*
 * An empty type, defined in full because Readout derives from it.
 */
#pragma once
struct CardStore {};
