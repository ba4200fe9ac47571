#pragma once
// Bytes read from database files, counted under the engine: a file system
// layer (VFS) installed as the engine's default over the one it had, which
// counts what every connection opened afterwards reads from each main
// database file (not its journal), by the file's path. What a reading in
// memory reads from its copy is no read of the file.

#include <QString>

namespace rdesk::bench {

// Installs the counting layer (once; later calls do nothing). Connections
// opened before keep the layer they had.
void CountFileReads();
// Bytes read from the database file `file` since the last ForgetFileReads.
qint64 FileBytesRead(const QString &file);
void ForgetFileReads();

} // namespace rdesk::bench
