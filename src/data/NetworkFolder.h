#pragma once
// A network data folder is used only when its file locks hold (see
// platform/db/LockProbe.h): checked when it is chosen in the network
// settings and each time the program opens it.

#include <QString>

#include <functional>

namespace rdesk {

extern const QString NoFileLocksText;

// Runs the lock probe in `folder`: what failed (a text of the translation
// table), empty when the locks hold.
QString NetworkFolderLockProblem(const QString &folder);
// The message NoFileLocksText with what failed, translated.
QString NoFileLocksMessage(const QString &problem);
// Runs the lock probe in `folder`; false after the message NoFileLocksMessage.
bool CheckNetworkFolderLocks(const QString &folder);

// Tests: the probe's answer for a folder ("" = the locks hold; otherwise
// what failed) in place of the probe. Empty: the real probe.
void SetFolderLockProbe(std::function<QString(const QString &folder)> probe);

} // namespace rdesk
