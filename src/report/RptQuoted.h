#pragma once
// The quoted text fields of the layout files (.rpf column lines, .lmf field
// lines): written in double quotation marks with quotation marks inside
// doubled, read back as written.

#include <QString>

namespace rdesk {

// `text` in quotation marks, quotation marks inside doubled.
QString QuoteLayoutField(const QString &text);
// Takes the quoted field at the start of `text` and the comma after it,
// returns the field's text. A field in quotation marks runs to its closing
// quotation mark (a doubled one inside is a quotation mark of the text), so
// quotation marks and commas inside read back as written. A field that is not
// in proper quotation marks is cut at the first quotation mark followed by a
// comma that does not stand at the very start; without one the field is
// empty and the text stays.
QString TakeQuotedField(QString &text);

} // namespace rdesk
