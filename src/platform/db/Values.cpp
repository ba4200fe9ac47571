/*
 * Brings values into the form in which fields store them and defines how stored values compare.
 * convertValue takes a value that already has the stored form as it is and hands others to a
 * converter for the field type; failure is reported through a flag. keyValue wraps it for search
 * keys and turns that failure into an exception. compareValues first ranks both values by kind and
 * compares contents only within one kind, leaving text to compareText. No state is kept between
 * calls.
 */
#include "platform/db/Values.h"

#include "platform/db/Collation.h"
#include "platform/db/DbError.h"

#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace rdesk::db {

// Bool counts as a number, so true ranks and compares like 1.
bool isNumberVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isTextVariant(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

namespace {

bool isIntegral(const QVariant &v)
{
    return isNumberVariant(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

} // namespace

// `out` is written only on success. Floating-point values are refused even when whole, such as
// 5.0, so callers can rely on exact integers.
bool integerValue(const QVariant &v, qint64 &out)
{
    if (v.isNull() || !isIntegral(v))
        return false;
    out = v.toLongLong();
    return true;
}

namespace {

// NULL comes before numbers, numbers before text and text before the rest. compareValues also
// branches on these numbers, and the SQL conditions for ranges count on NULL being lowest.
int rank(const QVariant &v)
{
    if (v.isNull())
        return 0;
    if (isNumberVariant(v))
        return 1;
    if (isTextVariant(v))
        return 2;
    return 3;
}

bool textToDouble(QString s, double &out)
{
    s = s.trimmed();
    bool ok = false;
    out = s.toDouble(&ok);
    if (!ok) {
        // The second try reads a comma as the decimal sign: "12,5" gives 12.5 and "1,234" gives
        // 1.234. With both signs, "1.234,5" becomes "1.234.5" and fails.
        s.replace(QLatin1Char(','), QLatin1Char('.'));
        out = s.toDouble(&ok);
    }
    return ok;
}

QVariant toInteger(const QVariant &v, qint64 lo, qint64 hi, bool *ok)
{
    qint64 n = 0;
    if (isIntegral(v)) {
        n = v.toLongLong();
    } else if (isNumberVariant(v)) {
        const double d = v.toDouble();
        // Keeps NaN and values far outside away from qRound64, whose result would be undefined.
        // The half on each side lets rounding decide: for the limit 32767 the value 32767.4
        // becomes 32767, while 32767.5 becomes 32768 and fails at the range check below.
        if (!std::isfinite(d) || d < double(lo) - 0.5 || d > double(hi) + 0.5) {
            *ok = false;
            return {};
        }
        n = qRound64(d);
    } else if (isTextVariant(v)) {
        bool good = false;
        // Text must be a whole number as it stands; "12.0" is refused, not rounded.
        n = v.toString().trimmed().toLongLong(&good);
        if (!good) {
            *ok = false;
            return {};
        }
    } else {
        *ok = false;
        return {};
    }
    if (n < lo || n > hi) {
        *ok = false;
        return {};
    }
    return QVariant(n);
}

QVariant toBoolean(const QVariant &v, bool *ok)
{
    // Any number but zero is true, 0.5 included.
    if (isNumberVariant(v))
        return QVariant(v.toDouble() != 0.0);
    if (isTextVariant(v)) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("1")
            || s == QLatin1String("yes") || s == QLatin1String("y"))
            return QVariant(true);
        if (s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("0")
            || s == QLatin1String("no") || s == QLatin1String("n"))
            return QVariant(false);
    }
    *ok = false;
    return {};
}

QVariant toDouble(const QVariant &v, bool *ok)
{
    double d = 0;
    if (isNumberVariant(v))
        d = v.toDouble();
    else if (!(isTextVariant(v) && textToDouble(v.toString(), d))) {
        *ok = false;
        return {};
    }
    // Text such as "nan" or "inf" parses as a number, so the result is checked here and not only
    // the input.
    if (!std::isfinite(d)) {
        *ok = false;
        return {};
    }
    return QVariant(d);
}

// The text cut to at most `size` UTF-16 units before the first character
// that does not fit whole (a pair of surrogates, a letter with its accents).
QString cutToSize(const QString &s, int size)
{
    // A size of zero or less means no limit.
    if (size <= 0 || s.size() <= size)
        return s;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, s);
    // If the limit falls inside a character, the cut moves back to its start. With size 3, "ab"
    // followed by an e and a combining accent has four units, and "ab" remains.
    characters.setPosition(size);
    if (!characters.isAtBoundary() && characters.toPreviousBoundary() < 0)
        return QStringLiteral("");
    return s.left(characters.position());
}

QString toText(const QVariant &v)
{
    // Fifteen significant digits hide the binary rounding: 0.1 becomes "0.1" and not
    // "0.10000000000000001".
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

// A stored whole number (a qlonglong) that the field's type `T` can hold.
template <typename T>
bool storedNumberWithin(const QVariant &v)
{
    // The exact type is required because the data is read through a pointer below. An int takes
    // the longer way through toInteger, which gives a qlonglong.
    if (v.typeId() != QMetaType::LongLong)
        return false;
    const qlonglong n = *static_cast<const qlonglong *>(v.constData());
    return n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max();
}

// A value that is already in the stored form of the field: taken as it is
// (records are filled with thousands of such values).
bool storedForm(FieldType type, const QVariant &v, int size)
{
    switch (type) {
    case FieldType::String:
        if (v.typeId() != QMetaType::QString)
            return false;
        else {
            const QString &s = *static_cast<const QString *>(v.constData());
            // A null QString is not taken as it is; convertValue makes an empty text of it.
            return !s.isNull() && (size <= 0 || s.size() <= size);
        }
    case FieldType::Integer:
    case FieldType::AutoInc:
        return storedNumberWithin<qint32>(v);
    case FieldType::Smallint:
        return storedNumberWithin<qint16>(v);
    case FieldType::Boolean:
        return v.typeId() == QMetaType::Bool;
    case FieldType::Float:
    case FieldType::DateTime:
        return v.typeId() == QMetaType::Double && std::isfinite(*static_cast<const double *>(v.constData()));
    // Currency and Date end here even as finite doubles, since they may still have to be rounded.
    default:
        return false;
    }
}

} // namespace

// NULL and failure both give a null variant, and only `ok` tells them apart. A caller that passes
// no flag cannot see the difference.
QVariant convertValue(FieldType type, const QVariant &v, int size, bool *ok)
{
    bool dummy = true;
    if (!ok)
        ok = &dummy;
    *ok = true;
    if (storedForm(type, v, size))
        return v;
    if (v.isNull())
        return {};
    switch (type) {
    case FieldType::String: {
        QString s = toText(v);
        if (s.isNull())
            s = QStringLiteral(""); // a null QString would be stored as NULL
        return QVariant(cutToSize(s, size));
    }
    case FieldType::Smallint:
        return toInteger(v, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max(), ok);
    case FieldType::Integer:
    case FieldType::AutoInc:
        return toInteger(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), ok);
    case FieldType::Boolean:
        return toBoolean(v, ok);
    case FieldType::Float:
    case FieldType::DateTime:
        return toDouble(v, ok);
    case FieldType::Currency: {
        QVariant d = toDouble(v, ok);
        // Rounds to four decimals: 1.23456 becomes 12345.6, then 12346, then 1.2346.
        return d.isNull() ? d : QVariant(std::round(d.toDouble() * 10000.0) / 10000.0);
    }
    case FieldType::Date: {
        QVariant d = toDouble(v, ok);
        // Floor goes down for negative values too: 45000.75 becomes 45000 and -1.25 becomes -2.
        return d.isNull() ? d : QVariant(std::floor(d.toDouble()));
    }
    case FieldType::Unknown:
        break;
    }
    return v;
}

int compareValues(const QVariant &a, const QVariant &b, bool caseSensitive)
{
    // keys are integers as a rule: compared here without the general rules
    if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
        const qint64 x = *static_cast<const qlonglong *>(a.constData());
        const qint64 y = *static_cast<const qlonglong *>(b.constData());
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int ra = rank(a);
    const int rb = rank(b);
    // Different kinds are not converted to each other: the number 5 stands before the text "3".
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1:
        // Integers are not compared as doubles, because beyond 2^53 neighbours such as
        // 9007199254740992 and 9007199254740993 would become equal.
        if (isIntegral(a) && isIntegral(b)) {
            const qint64 x = a.toLongLong();
            const qint64 y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        } else {
            const double x = a.toDouble();
            const double y = b.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    case 2: {
        const QString x = a.toString();
        const QString y = b.toString();
        return compareText(x, y, caseSensitive);
    }
    default: {
        const QByteArray x = a.toByteArray();
        const QByteArray y = b.toByteArray();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    }
}

// NULL passes as a valid key, so rows without a value can be searched for. Only a value that
// cannot be converted to the field's type throws.
QVariant keyValue(FieldType type, const QVariant &v, int size, const QString &field)
{
    bool ok = true;
    // key texts are not cut: a longer text must not match a shorter key
    const QVariant out = convertValue(type, v, type == FieldType::String ? 0 : size, &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Wert für Feld '%2'").arg(v.toString(), field));
    return out;
}

} // namespace rdesk::db
