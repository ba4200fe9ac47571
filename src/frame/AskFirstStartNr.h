#pragma once
// The question for the first start number of a numbering run.

namespace rdesk {

// Asks for the first start number (1 .. 99999, at most 5 digits) with
// `proposed` filled in, in the number dialog centred over the active window.
// Returns the number entered, or -1 when the dialog was cancelled.
int AskFirstStartNr(int proposed);

} // namespace rdesk
