#pragma once
// Damaged database files of an event or of the archive: the check for
// damage anywhere in the file, and its rebuild from every row that can still
// be read, with the report of what was rescued and what was lost.

#include <QString>
#include <QStringList>

namespace rdesk {

enum class DamagedFileKind { Event, Archive };

// True when the database file of `folder` is damaged: it is empty, cannot
// be read as a database, or the quick integrity check finds damage anywhere
// in it (the tables, their indexes, the engine's and the program's own
// tables). A missing file is no damage; a file another program holds locked
// throws ETablesLocked.
bool DatabaseFileDamaged(const QString &folder);

// Rebuilds the database file of `folder` when it is damaged: the file is set
// aside beside it, a new file gets the tables `tables` of the templates in
// `templateFolder`, and every row that can be read from the damaged file is
// copied into them. The information box then says where the damaged file
// lies and, table by table, how many rows were rescued and which were lost.
// True when the file was rebuilt, false when it was not damaged. Errors (a
// table in use here or on another computer, a file that cannot be written)
// pass on; the damaged file then stays in place.
bool RebuildDamagedFile(const QString &folder, const QStringList &tables, const QString &templateFolder,
                        DamagedFileKind kind);

} // namespace rdesk
