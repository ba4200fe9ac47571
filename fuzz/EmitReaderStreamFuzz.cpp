// Fuzz target: the stream cutter and card decoder of the Emit 250 Reader
// (input bytes are the values after the reader's XOR).

#include "EmitFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    rdesk::fuzz::FeedEmitStream(rdesk::EmitReader250, data, size);
    return 0;
}
