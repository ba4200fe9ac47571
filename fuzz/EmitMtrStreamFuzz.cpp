// Fuzz target: the stream cutter and the card and status decoders of the
// Emit MTR.

#include "EmitFuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    rdesk::fuzz::FeedEmitStream(rdesk::EmitMTR, data, size);
    return 0;
}
