#pragma once
// Report texts of field values: the formatters that lists, labels and
// interface files use to turn stored numbers, flags and money into text.
// "Empty" is the empty text; a null field holds no value.

#include <QString>

namespace rdesk {

namespace db {
class Field;
}

// Empty for a negative value; empty for 0 unless `showZero`; else the
// decimal number.
QString IntToRptStr(int value, bool showZero);
// Empty when null; else IntToRptStr of the field's integer value.
QString FieldIntToRptStr(const db::Field &field, bool showZero);
// As FieldIntToRptStr, with a "0" in front of a one-character result.
QString FieldInt2ToRptStr(const db::Field &field, bool showZero);
// Empty for 0 unless `showZero`; else the value in the locale's currency
// format with the locale's number of currency decimals.
QString MoneyToRptStr(bool showZero, double value);
// Empty when null; else MoneyToRptStr of the field's value.
QString FieldMoneyToRptStr(const db::Field &field, bool showZero);
// Empty when null; the translated "M_Male" when true, "W_Female" when false.
QString FieldSexToRptStr(const db::Field &field);
// "X" when true; empty when false or null.
QString FieldBoolToX(const db::Field &field);
// "X" when true; "0" when false; empty when null.
QString FieldBoolToX0(const db::Field &field);

} // namespace rdesk
