#pragma once
// Waits for another program of a test (a second desk on the same folder).
// How long that program takes depends on the machine: built with the
// sanitizers and on a busy machine it is many times slower than otherwise.
// So these waits end on what the program does (a line it writes, its end),
// and their bound only stops a test whose program hangs.

#include "support/QtTestHelpers.h"

#include <QProcess>

namespace rdesk::test {

// Below the time CTest gives a test.
inline constexpr int kPeerHangMs = 240000;

// Until the program has written a whole line (true) or has ended without one.
inline bool WaitForPeerLine(QProcess &peer)
{
    eventually([&] { return peer.canReadLine() || peer.state() == QProcess::NotRunning; }, kPeerHangMs);
    return peer.canReadLine();
}

// Until the program has ended.
inline bool WaitForPeerEnd(QProcess &peer)
{
    return peer.state() == QProcess::NotRunning || peer.waitForFinished(kPeerHangMs);
}

} // namespace rdesk::test
