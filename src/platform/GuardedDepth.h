#pragma once
// How deep the program is in work that runGuarded runs (Errors.h): a
// command, a key, a timer's or a device's message. Zero between two pieces
// of such work, when the event loop runs with nothing of the user's going
// on (nothing to be interrupted by a question of the program's own).

namespace rdesk {

// (of the calling thread)
int GuardedDepth();

} // namespace rdesk
