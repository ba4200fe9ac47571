#pragma once
// What a window does when the data layer refuses an edit or a post because
// another desk changed or deleted the row since it was read
// (db::ErrRecordChanged).
//
// The edit may be tried again only on the same row: the cursor back on the
// same row id, with the same key (the fields of the primary index and of the
// current order) as the edit read it. Otherwise the row the user typed into
// is gone or is another record by now; the user is told, and what he typed
// stays on screen, written into no row.

#include "platform/db/DataSet.h"

#include <functional>

namespace rdesk {

// True when the refused edit or post of `dataSet` can be tried again: the
// row is read again, it is still the same record, and what was read is taken
// over in place (db::DataSet::TakeOverStoredRow: an edit takes over what the
// other desk wrote into the fields it left alone; a refused start shows the
// row as stored, and its post still answers for what the user saw). The
// order is not read again: the cursor stays on its row and an open cell
// editor keeps its text. False leaves the cursor and the record buffer as
// they were.
bool RetryOnSameRow(db::DataSet &dataSet);

// "Aktualisieren" while the record of `dataSet` is being edited (after an
// edit was refused, the box says to press it and try again): the row is
// read again and, when it is still the same record, taken over as the user
// sees it now (db::DataSet::TakeOverStoredRow with `seen`): the cursor stays,
// what was typed stays (an open cell editor keeps its text), and the next
// post answers for the row as read now. False, and nothing changes, when the
// row is gone or is another record by now (the next post says so).
bool ReadEditedRowAgain(db::DataSet &dataSet);

// The error handler of a window's tables (OnEditError, OnPostError): a
// refusal for a changed row is tried again once while RetryOnSameRow allows
// it (`retries` counts the tries of the current edit); every other engine
// error, and a refusal not tried again, is shown with the layer's text
// naming the table (a refusal for a changed row with `changedRowText` when
// one is given: a dialog says what can be done there), and the command
// stops silently. Another desk's write lock (db::ErrLocked) and other errors
// pass on: the work that met the lock says so (RunUserWork).
db::DataAction AnswerEditError(db::DataSet &dataSet, const db::EDatabaseError &error, int &retries, int maxRetries = 1,
                               const QString &changedRowText = {});

// Tests: runs between the check of the stored row and its take-over, where
// another desk may write meanwhile. Empty: nothing.
void SetStoredRowCheckedHook(std::function<void()> hook);

} // namespace rdesk
