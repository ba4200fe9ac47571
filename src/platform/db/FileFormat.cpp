#include "platform/db/FileFormat.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace rdesk::db::fileformat {

namespace {

constexpr int kHeaderSize = 100;
constexpr char kMagic[] = "SQLite format 3";
// A payload larger than this is no payload of this program's rows.
constexpr qint64 kMaxPayload = qint64(1) << 28;

quint32 be32(const uchar *p)
{
    return qFromBigEndian<quint32>(p);
}

int be16(const uchar *p)
{
    return qFromBigEndian<quint16>(p);
}

bool validPageSize(int size)
{
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// Bytes of a record field of the serial type; -1 for the two reserved types.
qint64 serialSize(qint64 type)
{
    static const int fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    if (type < 0)
        return -1;
    if (type < 12)
        return fixed[type];
    return (type - 12) / 2;
}

qint64 signedInteger(const uchar *p, int bytes)
{
    qint64 v = (p[0] & 0x80) ? -1 : 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The serial types of a record's values and the size of its header; false
// when its header and body do not agree.
bool recordTypes(const QByteArray &payload, QList<qint64> &types, qint64 &headerSize)
{
    const auto *p = reinterpret_cast<const uchar *>(payload.constData());
    const uchar *end = p + payload.size();
    int length = 0;
    headerSize = readVarint(p, end, length);
    if (!length || headerSize < length || headerSize > payload.size())
        return false;
    types.clear();
    qint64 bodySize = 0;
    for (qint64 at = length; at < headerSize; at += length) {
        const qint64 type = readVarint(p + at, p + headerSize, length);
        const qint64 size = length ? serialSize(type) : -1;
        if (size < 0 || size > payload.size())
            return false;
        types << type;
        bodySize += size;
    }
    return headerSize + bodySize == payload.size();
}

bool fixedFractions(const uchar *h)
{
    return h[21] == 64 && h[22] == 32 && h[23] == 32;
}

// The engine needs at least this many usable bytes on a page.
constexpr int kLeastUsable = 480;

} // namespace

bool HeaderFieldsKnown(const QByteArray &bytes)
{
    if (bytes.size() < kHeaderSize)
        return false;
    const auto *h = reinterpret_cast<const uchar *>(bytes.constData());
    if (std::memcmp(h, kMagic, sizeof kMagic) != 0)
        return false;
    const int size = be16(h + 16) == 1 ? 65536 : be16(h + 16);
    const quint32 schemaFormat = be32(h + 44);
    const quint32 encoding = be32(h + 56);
    // a file without any table yet has neither schema format nor encoding
    const bool encodingKnown = (encoding >= 1 && encoding <= 3) || (encoding == 0 && schemaFormat == 0);
    return validPageSize(size) && size - h[20] >= kLeastUsable && h[18] >= 1 && h[18] <= 2 && h[19] >= 1
           && h[19] <= 2 && fixedFractions(h) && schemaFormat <= 4 && encodingKnown;
}

qint64 readVarint(const uchar *at, const uchar *end, int &length)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (at + i >= end) {
            length = 0;
            return 0;
        }
        if (i == 8) {
            v = (v << 8) | at[i];
            length = 9;
            return qint64(v);
        }
        v = (v << 7) | (at[i] & 0x7f);
        if (!(at[i] & 0x80)) {
            length = i + 1;
            return qint64(v);
        }
    }
    length = 0;
    return 0;
}

File::File(QByteArray bytes) : m_bytes(std::move(bytes))
{
    int headerPageSize = 0;
    int headerReserved = -1;
    int headerEncoding = 0;
    const auto *h = reinterpret_cast<const uchar *>(m_bytes.constData());
    if (m_bytes.size() >= kHeaderSize && std::memcmp(h, kMagic, sizeof kMagic) == 0) {
        const int size = be16(h + 16) == 1 ? 65536 : be16(h + 16);
        if (validPageSize(size)) {
            headerPageSize = size;
            if (size - h[20] >= kLeastUsable)
                headerReserved = h[20];
        }
        const quint32 encoding = be32(h + 56);
        if (encoding >= 1 && encoding <= 3)
            headerEncoding = int(encoding);
        m_freeListKnown = fixedFractions(h);
        m_freeTrunk = be32(h + 32);
    }
    settleLayout(headerPageSize, headerReserved);
    settleEncoding(headerEncoding);
}

void File::useLayout(int pageSize, int reserved)
{
    m_pageSize = pageSize;
    m_reserved = reserved;
    m_pageCount = quint32(m_bytes.size() / pageSize);
}

int File::guessPageSize()
{
    int best = -1;
    int bestSize = kProgramPageSize;
    for (int size : {4096, 1024, 2048, 8192, 16384, 32768, 65536, 512}) {
        useLayout(size, kProgramReserved);
        int readable = 0;
        for (quint32 n = 1; n <= m_pageCount; ++n)
            readable += btreePage(n).has_value() ? 1 : 0;
        if (readable > best) {
            best = readable;
            bestSize = size;
        }
    }
    return bestSize;
}

// The cells of every b-tree page that read whole under the layout in use.
int File::cellsRead()
{
    int cells = 0;
    for (quint32 n = 1; n <= m_pageCount; ++n) {
        const std::optional<BTreePage> p = btreePage(n);
        if (!p)
            continue;
        for (int offset : p->cells) {
            Payload payload;
            quint32 child = 0;
            qint64 key = 0;
            QList<qint64> types;
            qint64 headerSize = 0;
            bool read = false;
            if (p->kind == PageKind::TableInterior)
                read = tableInteriorCell(*p, offset, child, key);
            else if (p->kind == PageKind::TableLeaf)
                read = tableLeafCell(*p, offset, key, payload) && recordTypes(payload.bytes, types, headerSize);
            else
                read = indexCell(*p, offset, child, payload) && recordTypes(payload.bytes, types, headerSize);
            cells += read ? 1 : 0;
        }
    }
    return cells;
}

// A page size or a count of reserved bytes in the header that is wrong but
// valid would misplace every page or cut every page's end: the header's
// layout stands only when the pages read at least as well under it as under
// the values this program writes.
void File::settleLayout(int headerPageSize, int headerReserved)
{
    const int pageSize = headerPageSize > 0 ? headerPageSize : guessPageSize();
    const int reserved = headerReserved >= 0 ? headerReserved : kProgramReserved;
    useLayout(pageSize, reserved);
    if (pageSize == kProgramPageSize && reserved == kProgramReserved)
        return;
    const int asFound = cellsRead();
    useLayout(kProgramPageSize, kProgramReserved);
    if (cellsRead() > asFound)
        return;
    useLayout(pageSize, reserved);
}

// Entries of the file's table list whose kind reads as one of the engine's
// in `encoding`.
int File::schemaEntriesNamed(int encoding)
{
    m_encoding = encoding;
    int named = 0;
    QList<quint32> pages{1};
    QSet<quint32> seen;
    while (!pages.isEmpty()) {
        const quint32 n = pages.takeLast();
        if (seen.contains(n))
            continue;
        seen.insert(n);
        const std::optional<BTreePage> p = btreePage(n);
        if (!p || !p->isTable())
            continue;
        for (int offset : p->cells) {
            qint64 key = 0;
            if (p->isInterior()) {
                quint32 child = 0;
                if (tableInteriorCell(*p, offset, child, key))
                    pages << child;
                continue;
            }
            Payload payload;
            QVector<QVariant> values;
            if (!tableLeafCell(*p, offset, key, payload) || !record(payload.bytes, values) || values.isEmpty())
                continue;
            const QString kind = values.first().toString();
            named += kind == QLatin1String("table") || kind == QLatin1String("index") || kind == QLatin1String("view")
                             || kind == QLatin1String("trigger")
                         ? 1
                         : 0;
        }
        if (p->isInterior())
            pages << p->rightChild;
    }
    return named;
}

// Every text of the file is in one encoding, the table list's too: the
// encoding in which the list names its entries is the file's, whatever the
// header says.
void File::settleEncoding(int headerEncoding)
{
    QList<int> candidates;
    if (headerEncoding != 0)
        candidates << headerEncoding;
    for (int encoding : {kProgramEncoding, 1, 3}) {
        if (!candidates.contains(encoding))
            candidates << encoding;
    }
    int best = -1;
    int chosen = candidates.first();
    for (int encoding : candidates) {
        const int named = schemaEntriesNamed(encoding);
        if (named > best) {
            best = named;
            chosen = encoding;
        }
    }
    m_encoding = chosen;
}

const uchar *File::pageData(quint32 number) const
{
    if (number < 1 || number > m_pageCount)
        return nullptr;
    return reinterpret_cast<const uchar *>(m_bytes.constData()) + qsizetype(number - 1) * m_pageSize;
}

QList<quint32> File::freePages() const
{
    QList<quint32> pages;
    QSet<quint32> trunks;
    const int perTrunk = usableSize() / 4 - 2;
    for (quint32 trunk = m_freeTrunk; trunk != 0 && !trunks.contains(trunk);) {
        const uchar *p = pageData(trunk);
        if (!p)
            break;
        trunks.insert(trunk);
        pages << trunk;
        const quint32 leaves = be32(p + 4);
        for (quint32 i = 0; i < leaves && int(i) < perTrunk; ++i) {
            const quint32 leaf = be32(p + 8 + 4 * i);
            if (leaf >= 1 && leaf <= m_pageCount)
                pages << leaf;
        }
        trunk = be32(p);
    }
    return pages;
}

std::optional<BTreePage> File::btreePage(quint32 number) const
{
    const uchar *p = pageData(number);
    if (!p)
        return std::nullopt;
    BTreePage page;
    page.number = number;
    page.headerOffset = number == 1 ? kHeaderSize : 0;
    const uchar *h = p + page.headerOffset;
    switch (h[0]) {
    case 0x02: page.kind = PageKind::IndexInterior; break;
    case 0x05: page.kind = PageKind::TableInterior; break;
    case 0x0a: page.kind = PageKind::IndexLeaf; break;
    case 0x0d: page.kind = PageKind::TableLeaf; break;
    default: return std::nullopt;
    }
    const int usable = usableSize();
    const int count = be16(h + 3);
    const int contentStart = be16(h + 5) == 0 ? 65536 : be16(h + 5);
    const int freeBlock = be16(h + 1);
    const int pointers = page.headerOffset + (page.isInterior() ? 12 : 8);
    const int pointersEnd = pointers + 2 * count;
    if (pointersEnd > usable || contentStart < pointersEnd || contentStart > usable || h[7] > 60
        || (freeBlock != 0 && (freeBlock < pointersEnd || freeBlock > usable - 4)))
        return std::nullopt;
    if (page.isInterior()) {
        page.rightChild = be32(h + 8);
        if (page.rightChild < 1 || page.rightChild > m_pageCount)
            return std::nullopt;
    }
    // a cell pointer outside the page, or to the cell of another pointer,
    // loses its cell, not the page's others; the page counts what it lost
    QSet<int> seen;
    for (int i = 0; i < count; ++i) {
        const int at = be16(p + pointers + 2 * i);
        if (at >= pointersEnd && at < usable && !seen.contains(at)) {
            seen.insert(at);
            page.cells << at;
        } else {
            ++page.cellsLost;
        }
    }
    return page;
}

bool File::readPayload(const uchar *page, int at, qint64 size, bool tableLeaf, Payload &payload) const
{
    const int usable = usableSize();
    if (size < 0 || size > kMaxPayload)
        return false;
    const qint64 most = tableLeaf ? usable - 35 : qint64(usable - 12) * 64 / 255 - 23;
    qint64 local = size;
    if (size > most) {
        const qint64 least = qint64(usable - 12) * 32 / 255 - 23;
        const qint64 k = least + (size - least) % (usable - 4);
        local = k <= most ? k : least;
    }
    const bool spills = local < size;
    if (at + local + (spills ? 4 : 0) > usable)
        return false;
    payload.bytes = QByteArray(reinterpret_cast<const char *>(page + at), int(local));
    payload.overflowPages.clear();
    if (!spills)
        return true;
    QSet<quint32> seen;
    quint32 next = be32(page + at + local);
    while (payload.bytes.size() < size) {
        const uchar *o = pageData(next);
        if (!o || next == 1 || seen.contains(next))
            return false;
        seen.insert(next);
        payload.overflowPages << next;
        const qint64 take = qMin<qint64>(usable - 4, size - payload.bytes.size());
        payload.bytes.append(reinterpret_cast<const char *>(o + 4), int(take));
        next = be32(o);
    }
    return true;
}

bool File::tableLeafCell(const BTreePage &page, int offset, qint64 &rowId, Payload &payload, bool *rowIdRead) const
{
    const uchar *p = pageData(page.number);
    const uchar *end = p + usableSize();
    int a = 0;
    int b = 0;
    const qint64 size = readVarint(p + offset, end, a);
    rowId = a ? readVarint(p + offset + a, end, b) : 0;
    if (rowIdRead)
        *rowIdRead = a && b;
    return a && b && readPayload(p, offset + a + b, size, true, payload);
}

bool File::tableInteriorCell(const BTreePage &page, int offset, quint32 &child, qint64 &key) const
{
    const uchar *p = pageData(page.number);
    if (offset + 4 >= usableSize())
        return false;
    child = be32(p + offset);
    int length = 0;
    key = readVarint(p + offset + 4, p + usableSize(), length);
    return length > 0 && child >= 1 && child <= m_pageCount;
}

bool File::indexCell(const BTreePage &page, int offset, quint32 &child, Payload &payload) const
{
    const uchar *p = pageData(page.number);
    child = 0;
    if (page.isInterior()) {
        if (offset + 4 >= usableSize())
            return false;
        child = be32(p + offset);
        if (child < 1 || child > m_pageCount)
            return false;
        offset += 4;
    }
    int length = 0;
    const qint64 size = readVarint(p + offset, p + usableSize(), length);
    return length > 0 && readPayload(p, offset + length, size, false, payload);
}

bool File::record(const QByteArray &payload, QVector<QVariant> &values) const
{
    QList<qint64> types;
    qint64 headerSize = 0;
    if (!recordTypes(payload, types, headerSize))
        return false;
    const auto *p = reinterpret_cast<const uchar *>(payload.constData());
    values.clear();
    values.reserve(types.size());
    const uchar *body = p + headerSize;
    for (qint64 type : types) {
        const int size = int(serialSize(type));
        if (type == 0) {
            values << QVariant();
        } else if (type <= 6) {
            values << QVariant(qlonglong(signedInteger(body, size)));
        } else if (type == 7) {
            const quint64 bits = qFromBigEndian<quint64>(body);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            values << QVariant(d);
        } else if (type == 8 || type == 9) {
            values << QVariant(qlonglong(type - 8));
        } else if (type % 2 == 0) {
            values << QVariant(QByteArray(reinterpret_cast<const char *>(body), size));
        } else if (m_encoding == 1) {
            values << QVariant(QString::fromUtf8(reinterpret_cast<const char *>(body), size));
        } else {
            if (size % 2 != 0)
                return false;
            QString text(size / 2, Qt::Uninitialized);
            for (int i = 0; i < size / 2; ++i) {
                const uchar *c = body + 2 * i;
                text[i] = QChar(m_encoding == 2 ? ushort(c[0] | (c[1] << 8)) : ushort((c[0] << 8) | c[1]));
            }
            values << QVariant(text);
        }
        body += size;
    }
    return true;
}

namespace {

// The checksum of the write-ahead log: the data as 32-bit words in the byte
// order the log's magic number names, added up in pairs onto (s0, s1).
void addLogChecksum(const uchar *data, qsizetype size, bool bigEndian, quint32 &s0, quint32 &s1)
{
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const quint32 x0 = bigEndian ? qFromBigEndian<quint32>(data + i) : qFromLittleEndian<quint32>(data + i);
        const quint32 x1 = bigEndian ? qFromBigEndian<quint32>(data + i + 4) : qFromLittleEndian<quint32>(data + i + 4);
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
}

} // namespace

namespace {

constexpr qsizetype kLogHeaderSize = 32;
constexpr qsizetype kLogFrameHeader = 24;

// The header of a write-ahead log: what its frames are checked against.
struct LogHeader
{
    bool holds = false; // its magic, page size and checksum, as the engine takes them
    bool bigEndian = false;
    quint32 pageSize = 4096; // the program's, where the header names none
    quint32 salt1 = 0;
    quint32 salt2 = 0;
    quint32 checksum0 = 0; // as stored: the first frame's checksum runs on from it
    quint32 checksum1 = 0;
};

LogHeader logHeader(const QByteArray &log)
{
    LogHeader header;
    if (log.size() < kLogHeaderSize)
        return header;
    const auto *h = reinterpret_cast<const uchar *>(log.constData());
    const quint32 magic = be32(h);
    header.bigEndian = (magic & 1u) != 0;
    const quint32 pageSize = be32(h + 8);
    const bool sized = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    if (sized)
        header.pageSize = pageSize;
    quint32 s0 = 0;
    quint32 s1 = 0;
    addLogChecksum(h, 24, header.bigEndian, s0, s1);
    header.salt1 = be32(h + 16);
    header.salt2 = be32(h + 20);
    header.checksum0 = be32(h + 24);
    header.checksum1 = be32(h + 28);
    header.holds = (magic & ~1u) == 0x377f0682u && sized && s0 == header.checksum0 && s1 == header.checksum1;
    return header;
}

// True when the frame at `frame` holds together: it names a page, carries
// the header's salt, and its checksum runs on from (`c0`, `c1`), the one the
// frame before it stores (the header's for the first).
bool frameHolds(const uchar *frame, const LogHeader &header, quint32 c0, quint32 c1)
{
    addLogChecksum(frame, 8, header.bigEndian, c0, c1);
    addLogChecksum(frame + kLogFrameHeader, header.pageSize, header.bigEndian, c0, c1);
    return be32(frame) != 0 && be32(frame + 8) == header.salt1 && be32(frame + 12) == header.salt2
           && c0 == be32(frame + 16) && c1 == be32(frame + 20);
}

} // namespace

QByteArray WithLogApplied(const QByteArray &file, const QByteArray &log)
{
    const LogHeader header = logHeader(log);
    if (!header.holds)
        return file;
    const auto *h = reinterpret_cast<const uchar *>(log.constData());
    const quint32 pageSize = header.pageSize;
    quint32 c0 = header.checksum0;
    quint32 c1 = header.checksum1;
    QByteArray result = file;
    QHash<quint32, qsizetype> pending; // page -> its latest frame's data, since the last commit
    for (qsizetype at = kLogHeaderSize; at + kLogFrameHeader + pageSize <= log.size();
         at += kLogFrameHeader + pageSize) {
        const uchar *frame = h + at;
        // a frame of an earlier round of the log, one written only in part
        // (its transaction never committed), or none: the engine reads no
        // further
        if (!frameHolds(frame, header, c0, c1))
            break;
        c0 = be32(frame + 16);
        c1 = be32(frame + 20);
        const quint32 page = be32(frame);
        const quint32 pagesAfterCommit = be32(frame + 4);
        pending.insert(page, at + kLogFrameHeader);
        if (pagesAfterCommit == 0)
            continue;
        const qsizetype size = qsizetype(pagesAfterCommit) * pageSize;
        if (result.size() > size)
            result.truncate(size);
        else if (result.size() < size)
            result.append(QByteArray(size - result.size(), '\0'));
        for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
            if (it.key() <= pagesAfterCommit)
                std::memcpy(result.data() + qsizetype(it.key() - 1) * pageSize, h + it.value(), pageSize);
        }
        pending.clear();
    }
    return result;
}

bool LogCommitsLost(const QByteArray &log)
{
    if (log.size() < kLogHeaderSize)
        return false;
    const LogHeader header = logHeader(log);
    const auto *h = reinterpret_cast<const uchar *>(log.constData());
    // the engine reads the frames from a header that holds together up to
    // the first frame that does not; each later frame is checked on from
    // the checksum the frame before it stores
    bool read = header.holds;
    quint32 c0 = header.checksum0;
    quint32 c1 = header.checksum1;
    for (qsizetype at = kLogHeaderSize; at + kLogFrameHeader + header.pageSize <= log.size();
         at += kLogFrameHeader + header.pageSize) {
        const uchar *frame = h + at;
        const bool holds = frameHolds(frame, header, c0, c1);
        if (read && !holds)
            read = false;
        else if (!read && holds && be32(frame + 4) != 0)
            return true;
        c0 = be32(frame + 16);
        c1 = be32(frame + 20);
    }
    return false;
}

} // namespace rdesk::db::fileformat
