#pragma once
// Structure of a stored table: its fields and named indexes.
//
// A table is created from a TableDef and its TableDef is read back from the
// database file itself (declared column types and index definitions), so the
// file alone describes the structure. The primary index has the empty name;
// it is always unique and, when present, the first index.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>

namespace rdesk::db {

enum class FieldType {
    Unknown,
    String,    // text of at most `size` characters
    Smallint,  // signed 16-bit
    Integer,   // signed 32-bit
    Boolean,
    Float,
    Currency,  // money, 4 decimals
    Date,      // day number (0 = 30 December 1899)
    DateTime,  // day number with fraction
    AutoInc,   // numbered by the engine on insert, read-only
};

QString fieldTypeName(FieldType type);
bool isIntegerType(FieldType type);   // Smallint, Integer, AutoInc
bool isNumericType(FieldType type);   // everything but String and Unknown

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0;          // characters of a String field, 0 otherwise
    bool required = false; // NULL is refused on post
};

// Same data type, same name (letter case counts), same required flag and size.
bool sameFieldDef(const FieldDef &a, const FieldDef &b);

struct IndexDef
{
    QString name;              // empty: the primary index
    QStringList fields;
    bool unique = false;       // the primary index is unique in any case
    bool caseInsensitive = true;
    QStringList descFields;    // fields sorted descending

    bool isPrimary() const { return name.isEmpty(); }
    bool isUnique() const { return unique || isPrimary(); }
    bool isDescending(const QString &field) const;
};

struct TableDef
{
    QString name;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;

    // Builders: fields "A;B" split at ';'.
    TableDef &addField(const QString &fieldName, FieldType type, int size = 0, bool required = false);
    TableDef &addIndex(const QString &indexName, const QString &fieldList, bool unique = false,
                       bool caseInsensitive = true, const QString &descList = {});
    TableDef &setPrimaryKey(const QString &fieldList, bool caseInsensitive = true);

    int fieldIndex(const QString &fieldName) const;        // -1 when missing; case-insensitive
    const FieldDef *field(const QString &fieldName) const; // nullptr when missing
    const IndexDef *index(const QString &indexName) const; // "" = primary; case-insensitive
    const IndexDef *primaryIndex() const;

    // Empty when the definition can be created; otherwise what is wrong.
    QString check() const;
};

// True when every field of `tmpl`, in order, has a field of the same
// definition at the same position in `table` (the table may have more).
bool coversFields(const TableDef &table, const TableDef &tmpl);
// Fields and indexes exactly alike.
bool sameStructure(const TableDef &a, const TableDef &b);

QStringList splitFieldList(const QString &list); // "A;B" or "A,B" -> {A, B}, trimmed

// Table and field names as keys of a hash without regard to letter case:
// looking one up allocates nothing (no lower-case copy of the name), also
// by a view of a name.
struct NameHash
{
    using is_transparent = void;
    std::size_t operator()(QStringView name) const noexcept;
};
struct NameEqual
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept;
};

} // namespace rdesk::db
