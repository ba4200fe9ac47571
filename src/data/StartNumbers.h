#pragma once
// Start numbers of the teams are unique: a number above 0 belongs to one team
// at most (vacant places, club 0, and unnumbered teams aside). Two guards keep
// it so when several desks enter teams at once:
// - ClaimStartNr checks the number inside the post's write transaction, where
//   no other desk can write, and takes the next free number there when the
//   program proposed the number and another desk took it meanwhile;
// - the event's team table carries a partial unique index on the number, so
//   the database itself refuses a duplicate whatever writes it.

#include <QString>

namespace rdesk {

namespace db {
class Database;
class Table;
} // namespace db

// Name of the unique index of the team table. It is no named index of the
// table's structure (those the windows choose as orders): the structure
// checks do not see it, and it is put in place when an event is opened.
extern const QString StartNrUniqueIndex;
// Its definition as the engine keeps it in the file's table list.
QString StartNrUniqueIndexStatement();

// Number of start numbers above 0 that two or more non-vacant teams share.
int CountDuplicateStartNumbers(db::Database &database);

// Puts the unique index on the team table of `database` when it is missing.
// An event whose teams already share numbers keeps working without it (the
// numbering check of the team window still holds); false then, and also when
// the table is missing or the file read-only. True when the index is there.
bool EnsureUniqueStartNumbers(db::Database &database);
bool HasUniqueStartNumbers(db::Database &database);

// Runs inside the write transaction of the post of the current record of
// `teams` (a team being inserted or edited). When its start number is above
// 0 and another non-vacant team holds it: when `proposed` is that number (the
// program proposed it, the user kept it), the record takes the next free
// number and ClaimStartNr returns it; otherwise it returns -1 and the number
// stays (the caller refuses the post). Else it returns the record's number
// (0 for a team without a number, whatever its field holds).
int ClaimStartNr(db::Table &teams, int proposed);

} // namespace rdesk
