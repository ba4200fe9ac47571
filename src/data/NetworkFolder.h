#pragma once
// A network data folder is used only when its file locks hold (see
// platform/db/LockProbe.h): checked when it is chosen in the network
// settings and each time the program opens it.

#include <QString>

namespace rdesk {

extern const QString NoFileLocksText;

// Runs the lock probe in `folder`; false after the message NoFileLocksText
// (with what failed).
bool CheckNetworkFolderLocks(const QString &folder);

} // namespace rdesk
