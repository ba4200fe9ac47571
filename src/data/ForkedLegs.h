#pragma once
// The runners of forked legs that have no variant yet: their cards could be
// read only without a punch check, so the finish desk names them before the
// first card comes.

#include <QStringList>

namespace rdesk {

namespace db {
class Database;
}

// The runners of the event in `dbase` whose leg runs a course of more than
// one variant (the category's course of that leg, within its number of legs)
// and whose variant string is empty, as "H21 101/2" (category, start number
// or, before the draw, the team's name, leg), in the order of category,
// start number and leg; reserve teams are left out. Empty when the event has
// no such runner (or lacks the course tables).
QStringList RunnersWithoutVariant(db::Database &dbase);

} // namespace rdesk
