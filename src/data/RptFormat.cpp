/*
 * Turns stored field values into report text. A null field gives the empty text before its value
 * is read; otherwise the field versions pass the value to the plain formatters or pick a fixed
 * text.
 */
#include "data/RptFormat.h"

#include "data/PmMLComp.h"
#include "platform/db/Field.h"

#include <QLocale>

namespace rdesk {

QString IntToRptStr(int value, bool showZero)
{
    if (value < 0 || (value == 0 && !showZero))
        return QString();
    return QString::number(value);
}

QString FieldIntToRptStr(const db::Field &field, bool showZero)
{
    return field.IsNull() ? QString() : IntToRptStr(field.AsInteger(), showZero);
}

QString FieldInt2ToRptStr(const db::Field &field, bool showZero)
{
    const QString text = FieldIntToRptStr(field, showZero);
    // The length of the text decides: 7 becomes "07", a shown 0 "00", 12 stays, and the empty text
    // gets no zero.
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

QString MoneyToRptStr(bool showZero, double value)
{
    // Unlike in IntToRptStr, a negative amount is shown; one that merely rounds to zero is too.
    if (value == 0 && !showZero)
        return QString();
    return QLocale().toCurrencyString(value);
}

QString FieldMoneyToRptStr(const db::Field &field, bool showZero)
{
    return field.IsNull() ? QString() : MoneyToRptStr(showZero, field.AsFloat());
}

QString FieldSexToRptStr(const db::Field &field)
{
    if (field.IsNull())
        return QString();
    return Translate(field.AsBoolean() ? QStringLiteral("M_Male") : QStringLiteral("W_Female"));
}

QString FieldBoolToX(const db::Field &field)
{
    return !field.IsNull() && field.AsBoolean() ? QStringLiteral("X") : QString();
}

QString FieldBoolToX0(const db::Field &field)
{
    if (field.IsNull())
        return QString();
    return field.AsBoolean() ? QStringLiteral("X") : QStringLiteral("0");
}

} // namespace rdesk
