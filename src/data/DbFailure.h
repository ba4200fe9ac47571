#pragma once
// Shows the database error that a record routine caught, so that a routine
// which carries on after a failed write still tells the user about it.

#include <QString>

namespace rdesk {

// Call inside a catch block. An engine error is shown with its message
// (DbErrorText) naming `tableName` where the message names the caller's
// table; another database error or any other error shows its text in the
// "Datenbank-Fehler" box with `tableName`; a silent abort (message already
// shown) shows nothing.
void ShowCaughtDbError(const QString &tableName);

} // namespace rdesk
