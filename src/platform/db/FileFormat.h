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

    bool isInterior() const { return kind == PageKind::TableInterior || kind == PageKind::IndexInterior; }
    bool isTable() const { return kind == PageKind::TableInterior || kind == PageKind::TableLeaf; }
};

// A cell's payload with the overflow pages it was read from.
struct Payload
{
    QByteArray bytes;
    QList<quint32> overflowPages;
};

class File
{
public:
    // The whole file in memory. A header that is no longer readable is
    // replaced by guesses: the page size under which most pages read as
    // b-tree pages, text in UTF-16le (this program's files), no free list.
    explicit File(QByteArray bytes);

    bool headerIntact() const { return m_headerIntact; }
    int pageSize() const { return m_pageSize; }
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
    void guessLayout();

    QByteArray m_bytes;
    bool m_headerIntact = false;
    int m_pageSize = 4096;
    int m_reserved = 0;
    int m_encoding = 2;
    quint32 m_pageCount = 0;
    quint32 m_freeTrunk = 0;
};

// Reads a variable-length integer at `at`; the bytes it took go to `length`
// (0 when it runs past `end`).
qint64 readVarint(const uchar *at, const uchar *end, int &length);

} // namespace rdesk::db::fileformat
