/*
 * Builds, looks up, validates and compares table structures, and hashes and compares names without
 * regard to letter case. The builders append to one TableDef and return it, so calls chain; they
 * refuse nothing, and a wrong definition shows only when check() is called. Lookups by field or
 * index name are linear scans that ignore case, whereas sameFieldDef, and with it coversFields and
 * sameStructure, takes the case of field names into account. NameHash and NameEqual stand apart
 * from TableDef and must fold letters alike to work as a pair in one hash container.
 */
#include "platform/db/TableDef.h"

#include <QRegularExpression>
#include <QSet>

namespace rdesk::db {

QString fieldTypeName(FieldType type)
{
    // Without a default label the compiler can warn when a new FieldType is not handled here;
    // Unknown and values outside the enum reach the final return.
    switch (type) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Smallint: return QStringLiteral("Smallint");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Currency: return QStringLiteral("Currency");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::AutoInc: return QStringLiteral("AutoInc");
    case FieldType::Unknown: break;
    }
    return QStringLiteral("Unknown");
}

bool isIntegerType(FieldType type)
{
    return type == FieldType::Smallint || type == FieldType::Integer || type == FieldType::AutoInc;
}

bool isNumericType(FieldType type)
{
    return type != FieldType::String && type != FieldType::Unknown;
}

bool sameFieldDef(const FieldDef &a, const FieldDef &b)
{
    return a.type == b.type && a.name == b.name && a.required == b.required && a.size == b.size;
}

bool IndexDef::isDescending(const QString &field) const
{
    return descFields.contains(field, Qt::CaseInsensitive);
}

QStringList splitFieldList(const QString &list)
{
    // Called for every Locate: a plain scan, no pattern to compile each time.
    QStringList out;
    // `from` is the start of the current piece. For "A; B" the separator at 1 yields "A" and moves
    // it to 2; the end at 4 yields " B", trimmed to "B".
    qsizetype from = 0;
    const qsizetype n = list.size();
    // Runs one step past the last character, so that the end of the text closes the last field as
    // a separator would; the test of i < n must stay ahead of at(i).
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && list.at(i) != QLatin1Char(';') && list.at(i) != QLatin1Char(','))
            continue;
        const QString t = list.mid(from, i - from).trimmed();
        // Empty pieces are dropped: "A;;B;" gives A and B, and an empty list gives no fields.
        if (!t.isEmpty())
            out << t;
        from = i + 1;
    }
    return out;
}

TableDef &TableDef::addField(const QString &fieldName, FieldType type, int size, bool required)
{
    // A size given for another type is stored as 0, because sameFieldDef compares sizes and would
    // otherwise tell two equal Integer fields apart.
    fields.append(FieldDef{fieldName, type, type == FieldType::String ? size : 0, required});
    return *this;
}

TableDef &TableDef::addIndex(const QString &indexName, const QString &fieldList, bool unique,
                             bool caseInsensitive, const QString &descList)
{
    IndexDef ix{indexName, splitFieldList(fieldList), unique, caseInsensitive, splitFieldList(descList)};
    // Puts the primary index first whatever the order of the calls, as check() demands. A second
    // primary index pushes the earlier one to position 1, where check() reports it.
    if (ix.isPrimary())
        indexes.prepend(ix);
    else
        indexes.append(ix);
    return *this;
}

TableDef &TableDef::setPrimaryKey(const QString &fieldList, bool caseInsensitive)
{
    return addIndex(QString(), fieldList, true, caseInsensitive);
}

int TableDef::fieldIndex(const QString &fieldName) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const FieldDef *TableDef::field(const QString &fieldName) const
{
    const int i = fieldIndex(fieldName);
    // Points into `fields`, so it is valid only until that list is changed or destroyed.
    return i < 0 ? nullptr : &fields.at(i);
}

const IndexDef *TableDef::index(const QString &indexName) const
{
    for (const IndexDef &ix : indexes) {
        if (ix.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &ix;
    }
    return nullptr;
}

const IndexDef *TableDef::primaryIndex() const
{
    return index(QString());
}

// Returns the first problem found. Fields are checked before indexes, since each index field is
// looked up among them.
QString TableDef::check() const
{
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (!ident.match(name).hasMatch())
        return QStringLiteral("Ungültiger Tabellenname '%1'").arg(name);
    if (fields.isEmpty())
        return QStringLiteral("Tabelle '%1' ohne Felder").arg(name);
    QSet<QString> seen;
    for (const FieldDef &f : fields) {
        if (!ident.match(f.name).hasMatch())
            return QStringLiteral("Ungültiger Feldname '%1'").arg(f.name);
        // Names differing only in case count as duplicates, because fieldIndex would find just the
        // first of them.
        if (!seen.contains(f.name.toLower()))
            seen.insert(f.name.toLower());
        else
            return QStringLiteral("Feld '%1' doppelt").arg(f.name);
        if (f.type == FieldType::Unknown)
            return QStringLiteral("Feld '%1' ohne Typ").arg(f.name);
        if (f.type == FieldType::String && f.size <= 0)
            return QStringLiteral("Textfeld '%1' ohne Länge").arg(f.name);
    }
    QSet<QString> indexNames;
    for (int i = 0; i < indexes.size(); ++i) {
        const IndexDef &ix = indexes.at(i);
        if (ix.isPrimary() && i != 0)
            return QStringLiteral("Primärindex muss der erste sein");
        if (!ix.isPrimary() && !ident.match(ix.name).hasMatch())
            return QStringLiteral("Ungültiger Indexname '%1'").arg(ix.name);
        if (indexNames.contains(ix.name.toLower()))
            return QStringLiteral("Index '%1' doppelt").arg(ix.name);
        indexNames.insert(ix.name.toLower());
        if (ix.fields.isEmpty())
            return QStringLiteral("Index '%1' ohne Felder").arg(ix.name);
        for (const QString &f : ix.fields) {
            if (fieldIndex(f) < 0)
                return QStringLiteral("Index '%1': Feld '%2' fehlt").arg(ix.name, f);
        }
    }
    return {};
}

// Extra fields are accepted only after those of `tmpl`: a field inserted in front shifts the
// positions and makes the result false.
bool coversFields(const TableDef &table, const TableDef &tmpl)
{
    if (table.fields.size() < tmpl.fields.size())
        return false;
    for (int i = 0; i < tmpl.fields.size(); ++i) {
        if (!sameFieldDef(table.fields.at(i), tmpl.fields.at(i)))
            return false;
    }
    return true;
}

bool sameStructure(const TableDef &a, const TableDef &b)
{
    // With equal field counts, coversFields in one direction is enough for equality.
    if (a.fields.size() != b.fields.size() || !coversFields(a, b))
        return false;
    if (a.indexes.size() != b.indexes.size())
        return false;
    // Indexes are matched by name, so their order in the list does not matter. Looking in one
    // direction suffices with equal counts as long as names are unique within a definition, which
    // check() ensures.
    for (const IndexDef &x : a.indexes) {
        const IndexDef *y = b.index(x.name);
        // Compares isUnique() and not the raw flag, so a primary index without the flag equals one
        // that has it.
        if (!y || x.isUnique() != y->isUnique() || x.caseInsensitive != y->caseInsensitive
            || x.fields.size() != y->fields.size())
            return false;
        for (int k = 0; k < x.fields.size(); ++k) {
            // The order of fields within an index counts. Direction is asked per field, so the
            // order of names in descFields does not.
            if (x.fields.at(k).compare(y->fields.at(k), Qt::CaseInsensitive) != 0
                || x.isDescending(x.fields.at(k)) != y->isDescending(y->fields.at(k)))
                return false;
        }
    }
    return true;
}

std::size_t NameHash::operator()(QStringView name) const noexcept
{
    // FNV-1a over the case-folded letters, as QString::compare folds them
    std::size_t h = 14695981039346656037ull;
    for (const QChar c : name) {
        char16_t u = c.unicode();
        // ASCII letters are folded by hand to spare the Unicode lookup. Both branches must give
        // the same value for names NameEqual holds equal: "Id" and "ID" both hash as "id".
        if (u < 0x80) {
            if (u >= u'A' && u <= u'Z')
                u = char16_t(u + (u'a' - u'A'));
        } else {
            u = c.toCaseFolded().unicode();
        }
        h = (h ^ u) * 1099511628211ull;
    }
    return h;
}

bool NameEqual::operator()(QStringView a, QStringView b) const noexcept
{
    // Names are plain ASCII as a rule: compare those letters here, leave
    // the others to QString (which folds case letter by letter, so names
    // of different lengths never match).
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Reached at the first differing pair with a non-ASCII character; QString then decides for
        // the whole names, including the part already compared.
        if (x >= 0x80 || y >= 0x80)
            return a.compare(b, Qt::CaseInsensitive) == 0;
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + (u'a' - u'A'));
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + (u'a' - u'A'));
        if (x != y)
            return false;
    }
    return true;
}

} // namespace rdesk::db
