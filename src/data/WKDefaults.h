#pragma once
// Values of new records of the event and archive tables.
//
// The event database object's new-record operations (SetTeilnDefaults and its
// siblings) apply these; callers that have no event database object at hand
// (tools, tests) may apply them directly.

#include <QString>
#include <QStringList>

namespace rdesk {

namespace db {
class DataSet;
}

// Assigns the new-record values of table kind `kind` ("Teiln", "TeilnSt",
// "Kat", "Bahnen", "BahnTeil", "Club", "Adress", "PosBes", "PosReserv",
// "SIStation", "SIPunch", "SILost"; letter case ignored) to the record that
// `table` is inserting, field by field in a fixed order. Texts get the empty
// text, never NULL. When an assignment fails (the table lacks a field of this
// version), the "Datenbank inkonsistent" box names the table; the fields
// assigned before stay, the record stays in insert state and nothing is
// raised. Returns false for an unknown kind (nothing assigned).
bool ApplyNewRecordDefaults(const QString &kind, db::DataSet &table);

// The kinds known to ApplyNewRecordDefaults, in the order of the event
// database object's operations.
QStringList NewRecordDefaultKinds();

} // namespace rdesk
