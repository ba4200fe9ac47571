#pragma once
// The drivers' reply waits stretched while a test runs (XstWaitStretch):
// a simulated device that answers late on a busy machine is not taken for
// one that does not answer, and a wait that runs out takes so long that it
// cannot pass for one that ended early. The waits end as soon as the device
// answers, so a test that gets its answers takes no longer.

#include "devices/sportident/XstDriv.h"

namespace rdesk::test {

class StretchedDeviceWaits
{
public:
    static constexpr int Factor = 10;
    // XstWaitTime counts whole seconds: no reply wait runs out sooner.
    static constexpr int ShortestWaitMs = 1000 * Factor;

    StretchedDeviceWaits() { XstWaitStretch() = Factor; }
    ~StretchedDeviceWaits() { XstWaitStretch() = 1; }
    StretchedDeviceWaits(const StretchedDeviceWaits &) = delete;
    StretchedDeviceWaits &operator=(const StretchedDeviceWaits &) = delete;
};

} // namespace rdesk::test
