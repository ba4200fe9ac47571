#pragma once
// Reading a database file page by page, as SQLite's documented file format
// lays it out, without the engine: the header, the b-tree pages with their
// cells, the overflow chains and the records. The rescue of a damaged file
// (Salvage.cpp) reads with it where the engine stops at the first damaged
// page.
//
// Nothing here trusts the bytes: every offset, count and page number is
// checked against the page and the file, and a page or cell that does not
// hold together is reported as unreadable, never read past its end.

#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QVector>

#include <optional>

namespace rdesk::db::fileformat {

enum class PageKind { TableInterior, TableLeaf, IndexInterior, IndexLeaf };

// One b-tree page whose header and cell pointers hold together.
struct BTreePage
{
    quint32 number = 0;
    PageKind kind = PageKind::TableLeaf;
    int headerOffset = 0;   // 100 on page 1, else 0
    quint32 rightChild = 0; // interior pages: the child right of every cell
    QList<int> cells;       // offsets of the cells in the page, in key order
    int cellsLost = 0;      // cell pointers that lead to no cell of their own (a damaged pointer)

    bool isInterior() const { return kind == PageKind::TableInterior || kind == PageKind::IndexInterior; }
    bool isTable() const { return kind == PageKind::TableInterior || kind == PageKind::TableLeaf; }
};

// A cell's payload with the overflow pages it was read from.
struct Payload
{
    QByteArray bytes;
    QList<quint32> overflowPages;
};

// What this program's files hold in the header fields that the rescue
// checks against the pages: the engine's default page size, no reserved
// bytes at the page ends, text in UTF-16le (Database.h).
constexpr int kProgramPageSize = 4096;
constexpr int kProgramReserved = 0;
constexpr int kProgramEncoding = 2;

// True when every field of a database file's header that the engine reads
// holds a value it knows (the magic text, the page size, the file format
// versions, the fixed payload fractions, the schema format, the text
// encoding). A file format version it does not know leaves the file
// readable but read-only: damage the engine itself does not report.
bool HeaderFieldsKnown(const QByteArray &bytes);

class File
{
public:
    // The whole file in memory. The layout is taken from the header as far
    // as the pages agree with it: where the page size or the reserved bytes
    // of the header read fewer cells than the values this program writes,
    // those values hold; a header that is no longer readable is replaced by
    // guesses (the page size under which most pages read as b-tree pages).
    // The text encoding is the one in which the file's table list names its
    // entries ("table", "index"), else the header's, else UTF-16le.
    explicit File(QByteArray bytes);

    // The header's magic text and its fixed fields are there: its pointer to
    // the free list can be followed.
    bool freeListKnown() const { return m_freeListKnown; }
    int pageSize() const { return m_pageSize; }
    int reservedBytes() const { return m_reserved; }
    quint32 pageCount() const { return m_pageCount; }
    int textEncoding() const { return m_encoding; } // 1 UTF-8, 2 UTF-16le, 3 UTF-16be

    // The pages of the free list, as far as its trunk pages can be read.
    QList<quint32> freePages() const;

    // Page `number` as a b-tree page; nothing when it does not hold together.
    std::optional<BTreePage> btreePage(quint32 number) const;

    // Cells, by their offset in the page. False when the cell runs off its
    // page or its overflow chain breaks; `rowIdRead` tells whether the row
    // id at least could be read.
    bool tableLeafCell(const BTreePage &page, int offset, qint64 &rowId, Payload &payload,
                       bool *rowIdRead = nullptr) const;
    bool tableInteriorCell(const BTreePage &page, int offset, quint32 &child, qint64 &key) const;
    bool indexCell(const BTreePage &page, int offset, quint32 &child, Payload &payload) const;

    // A record's values: NULL, qint64, double, QString or QByteArray. False
    // when its header and body do not agree.
    bool record(const QByteArray &payload, QVector<QVariant> &values) const;

private:
    const uchar *pageData(quint32 number) const;
    int usableSize() const { return m_pageSize - m_reserved; }
    bool readPayload(const uchar *page, int at, qint64 size, bool tableLeaf, Payload &payload) const;
    void useLayout(int pageSize, int reserved);
    int guessPageSize();
    int cellsRead();
    void settleLayout(int headerPageSize, int headerReserved);
    int schemaEntriesNamed(int encoding);
    void settleEncoding(int headerEncoding);

    QByteArray m_bytes;
    bool m_freeListKnown = false;
    int m_pageSize = kProgramPageSize;
    int m_reserved = kProgramReserved;
    int m_encoding = kProgramEncoding;
    quint32 m_pageCount = 0;
    quint32 m_freeTrunk = 0;
};

// The bytes of a database file as the engine reads them with the write-ahead
// log `log` beside it: the pages of every transaction the log holds whole
// written over the file's own, in the log's order, up to its last commit. A
// frame counts only with the salt of the log's header and the checksum that
// runs through the log (a frame of an earlier round of the log, or one
// written only in part, ends it). A log whose header does not hold together
// changes nothing.
QByteArray WithLogApplied(const QByteArray &file, const QByteArray &log);

// True when the engine would not read a commit that write-ahead log `log`
// holds: a frame that holds together (its salt, and its checksum run on from
// the checksum the frame before it stores) and ends a transaction lies after
// the frame the engine's reading ends at (a damaged frame), or the log's
// header is damaged and the engine reads none of it.
bool LogCommitsLost(const QByteArray &log);

// Reads a variable-length integer at `at`; the bytes it took go to `length`
// (0 when it runs past `end`).
qint64 readVarint(const uchar *at, const uchar *end, int &length);

} // namespace rdesk::db::fileformat
