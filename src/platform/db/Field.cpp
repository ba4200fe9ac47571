/*
 * Reads a field's stored variant as the type a caller asks for, and turns entered text back into a
 * value. The typed getters start from stored(), give zero, false or empty text for null, and raise
 * EConvertError where convertValue refuses the value. Text and DisplayText prefer the OnGetText
 * handler to AsString, as SetText prefers OnSetText to SetAsString. Dates pass through as day
 * numbers, converted by the free functions here.
 */
#include "platform/db/Field.h"

#include "platform/db/DbError.h"
#include "platform/db/Values.h"
#include "platform/DateFormat.h"
#include "platform/Decimal.h"

#include <QLocale>

#include <cmath>

namespace rdesk::db {

namespace {

const QDate &epoch()
{
    static const QDate d(1899, 12, 30);
    return d;
}

QVariant convertOrThrow(const Field &f, FieldType type, const QVariant &v)
{
    bool ok = true;
    const QVariant out = convertValue(type, v, 0, &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Wert für Feld '%2'").arg(v.toString(), f.FieldName()));
    return out;
}

} // namespace

// The fraction counts forward from midnight even for negative numbers: -1.25 splits into day -1
// and 0.25, which is 29 December 1899, 06:00.
QDateTime dateTimeFromDays(double days)
{
    const double whole = std::trunc(days);
    const double frac = std::fabs(days - whole);
    const QDate date = epoch().addDays(qint64(whole));
    const qint64 ms = qRound64(frac * 86400000.0);
    return QDateTime(date, QTime(0, 0)).addMSecs(ms);
}

double daysFromDateTime(const QDateTime &dt)
{
    const double whole = double(epoch().daysTo(dt.date()));
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the time is subtracted, so that the whole part stays the day: 29 December
    // 1899, 06:00 gives -1.25. Adding would give -0.75, which reads back as day 0.
    return whole >= 0 ? whole + frac : whole - frac;
}

QDate dateFromDays(double days)
{
    // Truncates toward zero to agree with dateTimeFromDays: -1.25 is day -1, where rounding down
    // would give day -2.
    return epoch().addDays(qint64(std::trunc(days)));
}

double daysFromDate(const QDate &d)
{
    return double(epoch().daysTo(d));
}

Field::Field(DataSet &owner, const FieldDef &def, bool calculated)
    : m_owner(&owner), m_def(def), m_calculated(calculated)
{
}

QVariant Field::Value() const
{
    return stored();
}

bool Field::IsNull() const
{
    return stored().isNull();
}

qint64 Field::AsLargeInt() const
{
    const QVariant &v = stored();
    // An integer as the file gives it, the common case of the lists' loops
    // (a null one holds 0).
    if (v.typeId() == QMetaType::LongLong)
        return *static_cast<const qlonglong *>(v.constData());
    if (v.isNull())
        return 0;
    // A double is kept out of this shortcut and goes through convertValue, which may refuse it.
    if (isNumberVariant(v) && v.typeId() != QMetaType::Double)
        return v.toLongLong();
    const QVariant c = convertOrThrow(*this, FieldType::Integer, v);
    return c.toLongLong();
}

int Field::AsInteger() const
{
    return int(AsLargeInt());
}

double Field::AsFloat() const
{
    const QVariant &v = stored();
    if (v.isNull())
        return 0.0;
    if (isNumberVariant(v))
        return v.toDouble();
    return convertOrThrow(*this, FieldType::Float, v).toDouble();
}

bool Field::AsBoolean() const
{
    const QVariant &v = stored();
    if (v.isNull())
        return false;
    // Any number other than zero counts as true, not just 1.
    if (isNumberVariant(v))
        return v.toDouble() != 0.0;
    return convertOrThrow(*this, FieldType::Boolean, v).toBool();
}

QString Field::AsString() const
{
    const QVariant &v = stored();
    if (v.isNull())
        return {};
    switch (m_def.type) {
    case FieldType::String:
        return v.toString();
    case FieldType::Boolean:
        // Fixed words, whatever the locale.
        return AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float:
    case FieldType::Currency:
        // Fifteen significant digits hide binary rounding noise: a sum of 0.1 and 0.2 shows as
        // 0.3. The decimal sign is that of the default locale.
        return QLocale().toString(AsFloat(), 'g', 15);
    case FieldType::Date:
        return FormatShortDate(dateFromDays(AsFloat()));
    case FieldType::DateTime: {
        const QDateTime dt = dateTimeFromDays(AsFloat());
        return FormatShortDate(dt.date()) + u' ' + QLocale().toString(dt.time(), QLocale::ShortFormat);
    }
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::AutoInc:
        // A stored value that is no number leaves the switch and is returned as its plain text,
        // without a conversion error.
        if (isNumberVariant(v))
            return QString::number(AsLargeInt());
        break;
    case FieldType::Unknown:
        break;
    }
    return v.toString();
}

void Field::SetAsString(const QString &v)
{
    // Blank input means null for every type but String, where an empty text or spaces are stored
    // as a value.
    if (m_def.type != FieldType::String && v.trimmed().isEmpty()) {
        Clear();
        return;
    }
    if (m_def.type == FieldType::Float || m_def.type == FieldType::Currency) {
        // A comma and a point both mark the decimals; a text that is no
        // number is refused with the conversion error, never read as
        // another number.
        const std::optional<double> d = ParseDecimal(v);
        if (!d)
            throw EConvertError(QStringLiteral("'%1' ist kein gültiger Wert für Feld '%2'").arg(v.trimmed(), FieldName()));
        SetValue(QVariant(*d));
        return;
    }
    // The other types pass their text on unconverted; nothing is checked here.
    SetValue(QVariant(v));
}

QString Field::textOf(bool display) const
{
    // The handler replaces the text entirely: AsString isn't consulted, and a handler that leaves
    // the text alone yields an empty one. The cast is needed because handlers take a mutable field
    // while reading is const.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<Field &>(*this), text, display);
        return text;
    }
    return AsString();
}

QString Field::Text() const
{
    return textOf(false);
}

QString Field::DisplayText() const
{
    return textOf(true);
}

void Field::SetText(const QString &text)
{
    // With a handler set, nothing is stored from here; the handler has to write the value itself.
    if (OnSetText)
        OnSetText(*this, text);
    else
        SetAsString(text);
}

} // namespace rdesk::db
