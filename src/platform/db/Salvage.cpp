// The rescue of a damaged file's rows, read page by page (see Salvage.h).

#include "platform/db/Salvage.h"

#include "platform/db/FileFormat.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>

namespace rdesk::db {

using fileformat::BTreePage;
using fileformat::File;
using fileformat::PageKind;
using fileformat::Payload;

namespace {

constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
constexpr qint64 kHighest = std::numeric_limits<qint64>::max();
constexpr int kMaxDepth = 40; // deeper than any b-tree of a file of this size
const QString kRowId = QStringLiteral("_rid");
const QString kVersion = QStringLiteral("_ver");
const QString kMetaTable = QStringLiteral("_rdesk_tables");

// What a column may hold, by the affinity of its declared type.
enum class ColumnKind { Number, Text, RowId, Any };

struct Shape
{
    QStringList names;
    QList<ColumnKind> kinds;
    int fewest = 0; // records written before a column was added hold fewer values
};

ColumnKind kindOfDeclared(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("TEXT")) || t.contains(QLatin1String("CLOB")))
        return ColumnKind::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return ColumnKind::Any;
    return ColumnKind::Number;
}

Shape finish(Shape shape)
{
    const int version = int(shape.names.indexOf(kVersion));
    shape.fewest = version >= 0 ? version + 1 : int(shape.names.size());
    return shape;
}

Shape shapeOfDef(const TableDef &def)
{
    Shape shape;
    for (const FieldDef &f : def.fields) {
        shape.names << f.name;
        shape.kinds << (f.type == FieldType::String ? ColumnKind::Text : ColumnKind::Number);
    }
    shape.names << kRowId << kVersion;
    shape.kinds << ColumnKind::RowId << ColumnKind::Number;
    return finish(shape);
}

// The columns of a CREATE TABLE statement as the engine keeps it (this
// program's tables, with columns that ALTER TABLE added at its end).
std::optional<Shape> shapeOfSql(const QString &sql)
{
    const qsizetype open = sql.indexOf(u'(');
    const qsizetype close = sql.lastIndexOf(u')');
    if (open < 0 || close <= open)
        return std::nullopt;
    const QStringList parts = SplitDefinitions(QStringView(sql).mid(open + 1, close - open - 1), u"\"`[");
    static const QRegularExpression column(QStringLiteral(R"re(^\s*(?:"((?:[^"]|"")*)"|`([^`]*)`|\[([^\]]*)\]|(\w+))\s*(.*)$)re"),
                                           QRegularExpression::DotMatchesEverythingOption);
    Shape shape;
    for (const QString &p : parts) {
        const auto m = column.match(p);
        if (!m.hasMatch())
            return std::nullopt;
        QString name = m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        for (int i = 2; name.isEmpty() && i <= 4; ++i)
            name = m.captured(i);
        shape.names << name;
        shape.kinds << (name == kRowId ? ColumnKind::RowId : kindOfDeclared(m.captured(5)));
    }
    return finish(shape);
}

bool fits(ColumnKind kind, const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (kind) {
    case ColumnKind::RowId: return false; // the row id lives in the cell, never in the record
    case ColumnKind::Text: return v.typeId() == QMetaType::QString;
    case ColumnKind::Number: return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
    case ColumnKind::Any: return true;
    }
    return false;
}

bool fitsShape(const Shape &shape, const QVector<QVariant> &values)
{
    if (values.size() < shape.fewest || values.size() > shape.names.size())
        return false;
    for (int i = 0; i < values.size(); ++i) {
        if (!fits(shape.kinds.at(i), values.at(i)))
            return false;
    }
    return true;
}

struct Range
{
    qint64 low;  // exclusive
    qint64 high; // inclusive
    bool holds(qint64 id) const { return id > low && id <= high; }
};

const Range kEverything{kLowest, kHighest};

// The shape of a table that is only walked (the engine's and the program's
// own tables, tables of no definition): any values.
Shape anyShape(int columns)
{
    Shape shape;
    for (int i = 0; i < columns; ++i) {
        shape.names << QString();
        shape.kinds << ColumnKind::Any;
    }
    shape.fewest = 1;
    return shape;
}

struct Row
{
    qint64 id;
    QVector<QVariant> values;
};

// The rows of one table b-tree, as far as it can be read.
struct TreeRows
{
    QList<Row> rows;
    QSet<qint64> idsRead;  // also of cells whose record is damaged
    QList<Range> missing;  // key ranges of subtrees that could not be read
    bool intact = true;
};

// The entries of one index b-tree: row id -> the indexed values.
struct IndexEntries
{
    QHash<qint64, QString> keys;
    bool intact = true;
};

struct SchemaEntry
{
    QString type;
    QString name;
    QString table;
    quint32 root = 0;
    QString sql;
};

class Scan
{
public:
    explicit Scan(const File &file) : m_file(file) {}

    void table(quint32 page, Range bounds, const Shape &shape, int depth, TreeRows &out);
    void index(quint32 page, int depth, IndexEntries &out);
    bool used(quint32 page) const { return m_used.contains(page); }
    const QSet<quint32> &usedPages() const { return m_used; }
    void setUsedPages(const QSet<quint32> &pages) { m_used = pages; }
    void use(const QList<quint32> &pages)
    {
        for (quint32 p : pages)
            m_used.insert(p);
    }

private:
    bool leaf(const BTreePage &page, Range bounds, const Shape &shape, TreeRows &out);

    const File &m_file;
    QSet<quint32> m_used;
};

void Scan::table(quint32 page, Range bounds, const Shape &shape, int depth, TreeRows &out)
{
    const std::optional<BTreePage> p = depth <= kMaxDepth && !used(page) ? m_file.btreePage(page) : std::nullopt;
    if (!p || !p->isTable() || (!p->isInterior() && !leaf(*p, bounds, shape, out))) {
        out.missing << bounds;
        out.intact = false;
        return;
    }
    m_used.insert(page);
    if (!p->isInterior())
        return;
    if (p->cellsLost > 0) {
        // a child lost with its cell pointer: its rows lie somewhere in the bounds
        out.missing << bounds;
        out.intact = false;
    }
    qint64 previous = bounds.low;
    for (int offset : p->cells) {
        quint32 child = 0;
        qint64 key = 0;
        if (!m_file.tableInteriorCell(*p, offset, child, key) || key <= previous || key > bounds.high) {
            // the bounds of this page's children are no longer known
            out.missing << bounds;
            out.intact = false;
            continue;
        }
        table(child, Range{previous, key}, shape, depth + 1, out);
        previous = key;
    }
    table(p->rightChild, Range{previous, bounds.high}, shape, depth + 1, out);
}

// A leaf of a tree holds rows of the tree's shape with row ids within its
// bounds. A page that does not (a damaged pointer led to another table's
// page) is left for the stray pages; false then. A few cells that do not fit
// (a damaged byte in a row id or a value) are damaged cells of the page:
// rows of the page's key range may then be missing.
bool Scan::leaf(const BTreePage &page, Range bounds, const Shape &shape, TreeRows &out)
{
    TreeRows mine;
    mine.intact = page.cellsLost == 0; // a cell lost with its pointer
    QList<quint32> overflow;
    int foreign = 0;
    qint64 previous = bounds.low;
    for (int offset : page.cells) {
        qint64 id = 0;
        bool idRead = false;
        Payload payload;
        const bool read = m_file.tableLeafCell(page, offset, id, payload, &idRead);
        if (idRead && !bounds.holds(id)) {
            ++foreign;
            continue;
        }
        // the cells hold their row ids in ascending order: one out of order
        // is a damaged row id, and the row it stood for may be missing
        if (idRead) {
            mine.intact = mine.intact && id > previous;
            previous = qMax(previous, id);
            mine.idsRead.insert(id);
        }
        QVector<QVariant> values;
        if (!read || !m_file.record(payload.bytes, values)) {
            mine.intact = false;
            continue;
        }
        overflow << payload.overflowPages;
        if (fitsShape(shape, values))
            mine.rows << Row{id, values};
        else
            ++foreign;
    }
    if (foreign > mine.rows.size())
        return false;
    use(overflow);
    out.rows << mine.rows;
    out.idsRead.unite(mine.idsRead);
    if (!mine.intact || foreign > 0) {
        out.intact = false;
        out.missing << bounds;
    }
    return true;
}

void Scan::index(quint32 page, int depth, IndexEntries &out)
{
    const std::optional<BTreePage> p = depth <= kMaxDepth && !used(page) ? m_file.btreePage(page) : std::nullopt;
    if (!p || p->isTable()) {
        out.intact = false;
        return;
    }
    m_used.insert(page);
    out.intact = out.intact && p->cellsLost == 0;
    for (int offset : p->cells) {
        quint32 child = 0;
        Payload payload;
        QVector<QVariant> values;
        const bool read = m_file.indexCell(*p, offset, child, payload);
        use(payload.overflowPages);
        if (read && m_file.record(payload.bytes, values) && !values.isEmpty()
            && values.last().typeId() == QMetaType::LongLong) {
            QStringList key;
            for (int i = 0; i + 1 < values.size(); ++i)
                key << values.at(i).toString();
            out.keys.insert(values.last().toLongLong(), key.join(u'/'));
        } else {
            out.intact = false;
        }
        if (p->isInterior() && child != 0)
            index(child, depth + 1, out);
    }
    if (p->isInterior())
        index(p->rightChild, depth + 1, out);
}

// One table of the definitions while it is being rescued.
struct Found
{
    SalvagedTable result;
    Shape shape;
    TreeRows tree;
    bool rooted = false; // its root page is known
    QSet<qint64> taken;  // row ids rescued
    QSet<qint64> unread; // row ids an index names outside what the tree read and could not read

    bool accepts(qint64 id) const
    {
        if (taken.contains(id))
            return false;
        if (result.allKnown)
            return result.knownRowIds.contains(id);
        if (!rooted || unread.contains(id))
            return true;
        for (const Range &r : tree.missing) {
            if (r.holds(id))
                return true;
        }
        return false;
    }
};

bool startsWithWords(const QString &sql, const char *words)
{
    return sql.simplified().startsWith(QLatin1String(words), Qt::CaseInsensitive);
}

// The kind of an entry of the file's table list, by its kind column or, where
// that is damaged, by its statement.
bool isTableEntry(const SchemaEntry &e)
{
    return e.type == QLatin1String("table") || startsWithWords(e.sql, "CREATE TABLE");
}

bool isIndexEntry(const SchemaEntry &e)
{
    return e.type == QLatin1String("index") || startsWithWords(e.sql, "CREATE INDEX")
           || startsWithWords(e.sql, "CREATE UNIQUE INDEX");
}

// The table a CREATE TABLE statement names.
QString tableNamedBySql(const QString &sql)
{
    static const QRegularExpression create(QStringLiteral(R"re(^\s*CREATE\s+TABLE\s+(?:"((?:[^"]|"")*)"|(\w+)))re"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = create.match(sql);
    if (!m.hasMatch())
        return {};
    return m.captured(1).isEmpty() ? m.captured(2) : m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The entry of table `def` in the file's table list: by its name, or, where
// the name is damaged, by the table its statement names.
const SchemaEntry *tableEntry(const QList<SchemaEntry> &schema, const TableDef &def)
{
    for (const SchemaEntry &e : schema) {
        if (isTableEntry(e) && sameName(e.name, def.name))
            return &e;
    }
    for (const SchemaEntry &e : schema) {
        if (!isIndexEntry(e) && (sameName(e.table, def.name) || sameName(tableNamedBySql(e.sql), def.name)))
            return &e;
    }
    return nullptr;
}

bool sameColumns(const Shape &a, const Shape &b)
{
    if (a.names.size() != b.names.size())
        return false;
    for (int i = 0; i < a.names.size(); ++i) {
        if (!sameName(a.names.at(i), b.names.at(i)))
            return false;
    }
    return true;
}

bool hasName(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// The stored columns differ from the program's only as damage to their names
// makes them differ: a column named twice, or the same number of columns
// where each differing name is a name the other side does not have (not a
// column moved or added).
bool namesDamaged(const Shape &stored, const Shape &own)
{
    QSet<QString> seen;
    for (const QString &name : stored.names) {
        const QString key = name.toLower();
        if (seen.contains(key))
            return true;
        seen.insert(key);
    }
    if (stored.names.size() != own.names.size())
        return false;
    for (int i = 0; i < stored.names.size(); ++i) {
        if (!sameName(stored.names.at(i), own.names.at(i))
            && (hasName(own.names, stored.names.at(i)) || seen.contains(own.names.at(i).toLower())))
            return false;
    }
    return true;
}

QList<SchemaEntry> readSchema(Scan &scan)
{
    TreeRows rows;
    scan.table(1, kEverything, anyShape(5), 0, rows);
    QList<SchemaEntry> entries;
    for (const Row &row : rows.rows) {
        if (row.values.size() != 5 || row.values.at(3).typeId() != QMetaType::LongLong)
            continue;
        entries << SchemaEntry{row.values.at(0).toString(), row.values.at(1).toString(), row.values.at(2).toString(),
                               quint32(row.values.at(3).toLongLong()), row.values.at(4).toString()};
    }
    return entries;
}

// The rows of a table of the engine or of this program (not of the
// definitions): its table list and its row id counters.
QList<Row> internalRows(Scan &scan, const QList<SchemaEntry> &schema, const QString &name)
{
    // by its name, or, where that is damaged, by the table its entry or its
    // statement names
    const SchemaEntry *found = nullptr;
    for (const SchemaEntry &e : schema) {
        if (isTableEntry(e) && sameName(e.name, name))
            found = &e;
    }
    for (const SchemaEntry &e : schema) {
        if (!found && !isIndexEntry(e) && (sameName(e.table, name) || sameName(tableNamedBySql(e.sql), name)))
            found = &e;
    }
    if (!found)
        return {};
    TreeRows rows;
    scan.table(found->root, kEverything, anyShape(16), 0, rows);
    return rows.rows;
}

// The table leaf pages no readable tree reached, with their readable rows.
QList<QList<Row>> strayLeaves(const File &file, const Scan &scan, const QSet<quint32> &free)
{
    QList<QList<Row>> pages;
    for (quint32 n = 1; n <= file.pageCount(); ++n) {
        if (scan.used(n) || free.contains(n))
            continue;
        const std::optional<BTreePage> p = file.btreePage(n);
        if (!p || p->kind != PageKind::TableLeaf)
            continue;
        QList<Row> rows;
        for (int offset : p->cells) {
            Row row{0, {}};
            Payload payload;
            if (file.tableLeafCell(*p, offset, row.id, payload) && file.record(payload.bytes, row.values))
                rows << row;
        }
        if (!rows.isEmpty())
            pages << rows;
    }
    return pages;
}

// Gives a stray page to the one damaged table whose rows it can hold; a page
// that fits none, or more than one, is left alone.
void placeStrayPage(const QList<Row> &rows, QList<Found> &tables)
{
    Found *owner = nullptr;
    for (Found &t : tables) {
        if (t.result.treeIntact)
            continue;
        bool all = true;
        for (const Row &row : rows)
            all = all && fitsShape(t.shape, row.values) && t.accepts(row.id);
        if (!all)
            continue;
        if (owner)
            return;
        owner = &t;
    }
    if (!owner)
        return;
    for (const Row &row : rows) {
        owner->tree.rows << row;
        owner->taken.insert(row.id);
    }
}

// The key ranges of a table's tree that could not be read, merged and in
// order.
QList<Range> mergedRanges(QList<Range> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.low < b.low; });
    QList<Range> merged;
    for (const Range &r : ranges) {
        if (!merged.isEmpty() && r.low <= merged.last().high)
            merged.last().high = qMax(merged.last().high, r.high);
        else
            merged << r;
    }
    return merged;
}

// A row id an index names may be a row the table lost: when the table's tree
// is not there, or the id lies in a key range of the tree that could not be
// read (`missing`, merged). Elsewhere the tree read every row, and an id no
// row has is a damaged entry of the index, not a row.
bool mayBeLost(const Found &t, const QList<Range> &missing, qint64 id)
{
    if (!t.rooted || t.tree.idsRead.contains(id))
        return true;
    // the last range that begins below the id
    const auto after = std::upper_bound(missing.cbegin(), missing.cend(), id,
                                        [](qint64 value, const Range &r) { return value <= r.low; });
    return after != missing.cbegin() && std::prev(after)->holds(id);
}

// The table's indexes tell which rows existed. Each of the program's own
// indexes ("<table>$...") names every row; a damaged byte may give an entry
// another row id, which no other index names, also in an index that reads
// whole. A row id counts as known when two of the indexes name it (the only
// one, where one alone has entries). The count of rows is known when one
// index at least read whole and no row id rests on one index alone: such an
// id is either a row whose other entries were lost or an entry whose row id
// a damaged byte changed, and which of the two cannot be told.
void readIndexes(Scan &scan, const QList<SchemaEntry> &schema, Found &t, const TableDef &def)
{
    const QString ownPrefix = def.name + QLatin1Char('$');
    QList<IndexEntries> own;
    int whole = 0;
    for (const SchemaEntry &e : schema) {
        if (!isIndexEntry(e) || (!sameName(e.table, def.name) && !e.name.startsWith(ownPrefix, Qt::CaseInsensitive)))
            continue;
        IndexEntries entries;
        scan.index(e.root, 0, entries);
        if (sameName(e.name, ownPrefix))
            t.result.keys.insert(entries.keys);
        if (!e.name.startsWith(ownPrefix, Qt::CaseInsensitive))
            continue; // another index of the table need not name every row
        whole += entries.intact ? 1 : 0;
        for (auto it = entries.keys.cbegin(); it != entries.keys.cend(); ++it)
            t.result.indexedRowIds.insert(it.key());
        own << entries;
    }
    const QList<Range> missing = mergedRanges(t.tree.missing);
    QHash<qint64, int> votes;
    int voters = 0;
    for (const IndexEntries &entries : std::as_const(own)) {
        if (entries.keys.isEmpty())
            continue;
        ++voters;
        for (auto it = entries.keys.cbegin(); it != entries.keys.cend(); ++it) {
            if (mayBeLost(t, missing, it.key()))
                ++votes[it.key()];
        }
    }
    const int needed = qMin(2, voters);
    bool doubtful = false;
    for (auto it = votes.cbegin(); it != votes.cend(); ++it) {
        if (it.value() >= needed)
            t.result.knownRowIds.insert(it.key());
        else
            doubtful = true;
    }
    // A tree that reads whole need not be the table's whole tree: a page of
    // it may hold a copy of another page of the table (a write that went to
    // the wrong page, over the root or an interior page), and the pages below
    // it are then reached by no tree. Row ids that the indexes name outside
    // the rows the tree read and outside what it could not read are such
    // rows where two indexes name them: the tree is not whole, and its rows
    // are looked for among the stray pages. An id that one index alone names
    // there is a damaged entry or such a row: which, cannot be told.
    QHash<qint64, int> outside;
    for (const IndexEntries &entries : std::as_const(own)) {
        for (auto it = entries.keys.cbegin(); it != entries.keys.cend(); ++it) {
            if (!mayBeLost(t, missing, it.key()))
                ++outside[it.key()];
        }
    }
    bool treeShort = false;
    for (auto it = outside.cbegin(); it != outside.cend(); ++it) {
        t.unread.insert(it.key());
        if (it.value() >= 2) {
            t.result.knownRowIds.insert(it.key());
            treeShort = true;
        } else if (voters == 1) {
            doubtful = true;
            treeShort = true;
        }
    }
    if (treeShort) {
        t.result.treeIntact = false;
        t.tree.intact = false;
        t.result.allKnown = false;
    }
    // a cell of the tree whose record could not be read was a row; where
    // the indexes have entries, its row id counts as they say (a damaged
    // byte in the row id would count its row twice)
    for (qint64 id : std::as_const(t.tree.idsRead)) {
        if (voters > 0 && !t.taken.contains(id) && votes.value(id) < needed) {
            t.result.knownRowIds.remove(id);
            doubtful = true;
        }
    }
    t.result.allKnown = t.result.allKnown || (whole > 0 && !doubtful);
}

// The table's rows as this program lays out the table. The definition
// stored in the file is used only for what the program does not know: a
// layout of other columns (the table of an older version, columns added
// later) under which the tree reads at least as many rows. Damage to the
// stored text (a column's name or type, a bracket, a comma) thus never
// changes how the rows are read: a damaged type or bracket reads fewer rows,
// and names that differ only as damage makes them differ give way to the
// program's unless the stored ones read more rows.
Found readTable(Scan &scan, const QList<SchemaEntry> &schema, const TableDef &def)
{
    Found t;
    t.result.name = def.name;
    t.shape = shapeOfDef(def);
    if (const SchemaEntry *e = tableEntry(schema, def)) {
        t.rooted = true;
        // a layout of this program's tables always has the row id column
        const std::optional<Shape> stored = shapeOfSql(e->sql);
        if (stored && stored->names.contains(kRowId) && !sameColumns(*stored, t.shape)) {
            const QSet<quint32> before = scan.usedPages();
            TreeRows own;
            scan.table(e->root, kEverything, t.shape, 0, own);
            const QSet<quint32> ownPages = scan.usedPages();
            scan.setUsedPages(before);
            TreeRows other;
            scan.table(e->root, kEverything, *stored, 0, other);
            const bool storedHolds = namesDamaged(*stored, t.shape) ? other.rows.size() > own.rows.size()
                                                                    : other.rows.size() >= own.rows.size();
            if (storedHolds) {
                t.shape = *stored;
                t.tree = other;
            } else {
                scan.setUsedPages(ownPages);
                t.tree = own;
            }
        } else {
            scan.table(e->root, kEverything, t.shape, 0, t.tree);
        }
    }
    t.result.treeIntact = t.rooted && t.tree.intact;
    for (const Row &row : std::as_const(t.tree.rows))
        t.taken.insert(row.id);
    t.result.knownRowIds = t.tree.idsRead;
    t.result.allKnown = t.result.treeIntact;
    readIndexes(scan, schema, t, def);
    return t;
}

void finishTable(Found &t)
{
    std::sort(t.tree.rows.begin(), t.tree.rows.end(), [](const Row &a, const Row &b) { return a.id < b.id; });
    const int rid = int(t.shape.names.indexOf(kRowId));
    t.result.columns = t.shape.names;
    for (Row &row : t.tree.rows) {
        row.values.resize(t.shape.names.size());
        if (rid >= 0)
            row.values[rid] = row.id;
        t.result.knownRowIds.insert(row.id);
        t.result.rows << row.values;
    }
}

} // namespace

SalvagedFile SalvageFile(const QByteArray &bytes, const QList<TableDef> &defs)
{
    const File file(bytes);
    Scan scan(file);
    SalvagedFile salvaged;
    const QList<SchemaEntry> schema = readSchema(scan);
    salvaged.schemaRead = !schema.isEmpty();

    QList<Found> tables;
    for (const TableDef &def : defs)
        tables << readTable(scan, schema, def);
    const auto defined = [&defs](const QString &name) {
        return std::any_of(defs.cbegin(), defs.cend(), [&name](const TableDef &def) { return sameName(def.name, name); });
    };
    QList<Row> metaRows = internalRows(scan, schema, kMetaTable);
    QList<Row> counterRows = internalRows(scan, schema, QStringLiteral("sqlite_sequence"));
    // The table list's own index names the table of each of its rows as
    // the row was written: a row whose name a damaged byte changed keeps
    // its table's locale, versions and counter by the index's name.
    IndexEntries metaNames;
    for (const SchemaEntry &e : schema) {
        if (isIndexEntry(e) && sameName(e.table, kMetaTable) && !scan.used(e.root))
            scan.index(e.root, 0, metaNames);
    }
    // every other table and index of the file: its pages are no stray pages
    for (const SchemaEntry &e : schema) {
        if (!scan.used(e.root) && isTableEntry(e)) {
            TreeRows ignored;
            scan.table(e.root, kEverything, anyShape(2000), 0, ignored);
        } else if (!scan.used(e.root) && isIndexEntry(e)) {
            IndexEntries ignored;
            scan.index(e.root, 0, ignored);
        }
    }
    QSet<quint32> free;
    if (file.freeListKnown()) {
        for (quint32 page : file.freePages())
            free.insert(page);
    }
    // The program's table list and the engine's counters, where their
    // entries of the file's table list are lost, are the stray pages whose
    // rows all have their shape and name the tables of the definitions.
    const auto number = [](const QVariant &v) { return v.typeId() == QMetaType::LongLong; };
    const auto metaShaped = [&](const Row &row) {
        const QVector<QVariant> &v = row.values;
        return v.size() == 6 && defined(v.at(0).toString()) && number(v.at(1)) && number(v.at(2)) && number(v.at(3))
               && number(v.at(5));
    };
    const auto counterShaped = [&](const Row &row) {
        return row.values.size() == 2 && defined(row.values.at(0).toString()) && number(row.values.at(1));
    };
    for (const QList<Row> &page : strayLeaves(file, scan, free)) {
        if (metaRows.isEmpty() && std::all_of(page.cbegin(), page.cend(), metaShaped))
            metaRows = page;
        else if (counterRows.isEmpty() && std::all_of(page.cbegin(), page.cend(), counterShaped))
            counterRows = page;
        else
            placeStrayPage(page, tables);
    }
    for (const Row &row : std::as_const(metaRows)) {
        if (row.values.isEmpty())
            continue;
        QString name = row.values.first().toString();
        const QString indexed = metaNames.keys.value(row.id);
        if (!defined(name) && defined(indexed))
            name = indexed;
        salvaged.meta.insert(name.toLower(), row.values);
    }
    for (const Row &row : std::as_const(counterRows)) {
        if (row.values.size() == 2)
            salvaged.rowIdCounters.insert(row.values.at(0).toString().toLower(), row.values.at(1).toLongLong());
    }
    for (Found &t : tables) {
        finishTable(t);
        salvaged.tables << t.result;
    }
    return salvaged;
}

QStringList SplitDefinitions(QStringView body, QStringView quotes)
{
    QStringList parts;
    QString part;
    int depth = 0;
    QChar quote;
    for (const QChar c : body) {
        if (!quote.isNull()) {
            quote = c == quote ? QChar() : quote;
        } else if (quotes.contains(c)) {
            quote = c == u'[' ? QChar(u']') : c;
        } else if (c == u'(' || c == u')') {
            depth += c == u'(' ? 1 : -1;
        } else if (c == u',' && depth == 0) {
            parts << part;
            part.clear();
            continue;
        }
        part += c;
    }
    parts << part;
    return parts;
}

} // namespace rdesk::db
