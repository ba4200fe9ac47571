#include "platform/db/Journal.h"

#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/EngineLock.h"
#include "platform/db/FileCopy.h"
#include "platform/db/FileFormat.h"
#include "platform/db/WriteGate.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rdesk::db {

namespace journal {

namespace {

// The first bytes of every header of a journal (the engine's aJournalMagic).
const uchar kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr quint32 kMaxPageSize = 65536;
constexpr quint32 kMaxSector = 0x10000;
// The sector size the engine assumes for the first header before it reads the
// writer's (its own, with power-safe overwrite).
constexpr quint32 kOwnSector = 512;
constexpr quint32 kPendingByte = 0x40000000;
// A header whose magic differs from the engine's in at most so many bits is a
// header with a damaged magic: eight bytes of a page come that close to it by
// chance once in 2^57 places.
constexpr int kMagicBitsOff = 2;

quint32 u32(const QByteArray &bytes, qsizetype at)
{
    return at >= 0 && at + 4 <= bytes.size() ? qFromBigEndian<quint32>(bytes.constData() + at) : 0;
}

bool powerOfTwo(quint32 value, quint32 low, quint32 high)
{
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

bool hasMagic(const QByteArray &journal, qsizetype at)
{
    return at >= 0 && at + 8 <= journal.size() && std::memcmp(journal.constData() + at, kMagic, 8) == 0;
}

// A header's magic, whole or with a bit or two damaged.
bool nearMagic(const QByteArray &journal, qsizetype at)
{
    if (at < 0 || at + 8 > journal.size())
        return false;
    int bits = 0;
    for (int i = 0; i < 8; ++i)
        bits += std::popcount(uint(uchar(journal.at(at + i)) ^ kMagic[i]));
    return bits <= kMagicBitsOff;
}

// A header whose magic and record count are still zero: written before
// anything of its records was synced, so no page of the file was written
// after it (the engine's sync writes them).
bool neverSynced(const QByteArray &journal, qsizetype at)
{
    if (at + 12 > journal.size())
        return true;
    for (qsizetype i = at; i < at + 12; ++i) {
        if (journal.at(i) != 0)
            return false;
    }
    return true;
}

qsizetype roundUp(qsizetype at, quint32 sector)
{
    return at == 0 ? 0 : ((at - 1) / sector + 1) * sector;
}

// The engine's checksum of a record: the nonce of its header plus every
// 200th byte of the page, counted from the page's end.
quint32 checksum(quint32 nonce, const char *page, quint32 pageSize)
{
    quint32 sum = nonce;
    for (qint64 i = qint64(pageSize) - 200; i > 0; i -= 200)
        sum += quint32(uchar(page[i]));
    return sum;
}

// The database header's fields that tie a file to a journal.
struct FileHeader
{
    quint32 pageSize = 0; // 0: none named
    quint32 counter = 0;  // the change counter, one up with every write
    quint32 validFor = 0; // the counter the size below is valid for (the engine writes both at every write)
    std::optional<quint32> pages; // the size the header names, where it is valid for this counter
};

FileHeader headerOf(const char *data, qsizetype size)
{
    FileHeader h;
    if (size < 100)
        return h;
    quint32 pageSize = qFromBigEndian<quint16>(data + 16);
    if (pageSize == 1)
        pageSize = kMaxPageSize;
    h.pageSize = powerOfTwo(pageSize, 512, kMaxPageSize) ? pageSize : 0;
    h.counter = qFromBigEndian<quint32>(data + 24);
    h.validFor = qFromBigEndian<quint32>(data + 92);
    if (h.validFor == h.counter)
        h.pages = qFromBigEndian<quint32>(data + 28);
    return h;
}

// What the engine plays back (pager_playback): the headers in order, each
// with its records; it ends at a header without its magic or with sizes it
// does not take, at the first record whose checksum fails, at page number 0
// and at the end of the journal. A record of a page beyond the file's size
// before the write, or of a page played before, is passed over.
struct Playback
{
    QMap<quint32, qsizetype> pages; // page -> offset of its image in the journal
    std::optional<quint32> size;    // the file is cut to so many pages
    quint32 pageSize = 0;
};

Playback enginePlayback(const QByteArray &j, quint32 pageSize)
{
    Playback p;
    quint32 sector = kOwnSector;
    quint32 dbSize = 0;
    qsizetype at = 0;
    for (bool first = true;; first = false) {
        const qsizetype header = first ? 0 : roundUp(at, sector);
        if (header + sector > j.size() || !hasMagic(j, header))
            return p;
        quint32 records = u32(j, header + 8);
        const quint32 nonce = u32(j, header + 12);
        if (first) {
            const quint32 writerSector = u32(j, header + 20);
            quint32 writerPage = u32(j, header + 24);
            if (writerPage == 0)
                writerPage = pageSize;
            if (!powerOfTwo(writerPage, 512, kMaxPageSize) || !powerOfTwo(writerSector, 32, kMaxSector))
                return p;
            pageSize = writerPage;
            sector = writerSector;
            p.pageSize = pageSize;
            dbSize = u32(j, header + 16);
            p.size = dbSize;
        }
        at = header + sector;
        if (records == 0xffffffffu)
            records = quint32((j.size() - at) / (pageSize + 8));
        for (quint32 r = 0; r < records; ++r) {
            if (at + 8 + pageSize > j.size())
                return p; // a short read ends it
            const quint32 page = u32(j, at);
            const qsizetype image = at + 4;
            const quint32 stored = u32(j, at + 4 + pageSize);
            at += pageSize + 8;
            if (page == 0 || page == kPendingByte / pageSize + 1) {
                at = j.size();
                break;
            }
            if (page > dbSize || p.pages.contains(page))
                continue;
            if (checksum(nonce, j.constData() + image, pageSize) != stored)
                return p;
            p.pages.insert(page, image);
        }
    }
}

// True when the pages of the journal `pages` (by number) that the file holds
// otherwise than the journal has them all lie below those it holds as the
// journal has them, as the engine's commit writes them back (in the order of
// their numbers, page 1 first); pages on the file's free list count as
// neither (the engine never writes back a page it freed).
bool writtenInOrder(const QByteArray &file, const QByteArray &journal, quint32 pageSize,
                    const QMap<quint32, qsizetype> &pages)
{
    const fileformat::File parsed(file);
    QSet<quint32> free;
    if (parsed.freeListKnown()) {
        for (const quint32 page : parsed.freePages())
            free.insert(page);
    }
    bool unwrittenSeen = false;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        if (it.key() == 1 || free.contains(it.key()))
            continue;
        const qsizetype at = qsizetype(it.key() - 1) * pageSize;
        const bool written = at + pageSize > file.size()
                             || std::memcmp(file.constData() + at, journal.constData() + it.value(), pageSize) != 0;
        if (written && unwrittenSeen)
            return false;
        unwrittenSeen = unwrittenSeen || !written;
    }
    return true;
}

// One record as this reading found it.
struct Record
{
    quint32 page = 0;
    qsizetype image = 0; // offset of its page image
    bool intact = false; // its checksum holds and its page number is one a journal can hold
    bool harmless = false; // damaged, but its image is what the file holds under its number
};

// The journal read with page size `pageSize` and sector size `sector`,
// trusting no single field. A header is found by its magic (a bit or two of
// it may be damaged). Its nonce counts where its records confirm it, else
// the one most of them agree on (a damaged nonce). Its record count is
// checked against the records and the next header: the records it counts
// are read whether they hold or not, and records past it as long as they
// hold (a count too small, or the part of the last segment never synced); a
// header where the count puts a record ends the segment (a count too
// large). So a damaged count neither hides the segments after it nor reads
// a header as records.
struct Found
{
    QList<Record> records;
    QList<quint32> sizes;          // the size before the write, as each header says it
    int unreadable = 0;            // records (or a later header) that could not be read
    int intact() const
    {
        int n = 0;
        for (const Record &r : records)
            n += r.intact ? 1 : 0;
        return n;
    }
};

// What a header whose magic and record count are zero tells.
enum class ZeroHeader {
    Unsynced, // the engine's header of a segment never synced: none of its records reached the file
    Synced,   // the engine's header, but records after it hold that the file, not whole, no longer holds as they
              // say, where the file is the state the journal names (the size before the write, the change counter
              // of its image of page 1): its segment was synced and the file written after it (the header was
              // torn or zeroed since); a whole file, or one of another state, may have been put back beside a
              // journal never synced
    Lost,     // no header the engine writes (its sector and page size are not there), with bytes after it: what
              // follows is unknown
};

ZeroHeader zeroHeader(const QByteArray &j, qsizetype at, quint32 pageSize, quint32 sector, const QByteArray &file,
                      const std::function<bool()> &fileWhole)
{
    const FileHeader fileHeader = headerOf(file.constData(), file.size());
    if (u32(j, at + 20) != sector || u32(j, at + 24) != pageSize) {
        // nothing after it: a header whose write never reached the journal
        const bool anything = std::any_of(j.cbegin() + at, j.cend(), [](char c) { return c != 0; });
        return anything ? ZeroHeader::Lost : ZeroHeader::Unsynced;
    }
    if (fileHeader.pages && *fileHeader.pages != u32(j, at + 16))
        return ZeroHeader::Unsynced; // written for another state of the file
    const qsizetype recordSize = qsizetype(pageSize) + 8;
    const quint32 nonce = u32(j, at + 12);
    bool written = false;
    for (qsizetype r = at + sector; r + recordSize <= j.size(); r += recordSize) {
        const quint32 page = u32(j, r);
        if (page < 1 || page > kPendingByte / pageSize
            || checksum(nonce, j.constData() + r + 4, pageSize) != u32(j, r + 4 + pageSize))
            break;
        if (page == 1) {
            const quint32 counter = headerOf(j.constData() + r + 4, pageSize).counter;
            if (fileHeader.counter != counter && fileHeader.counter != counter + 1)
                return ZeroHeader::Unsynced; // written for another state of the file
        }
        const qsizetype p = qsizetype(page - 1) * pageSize;
        written = written
                  || (p + pageSize <= file.size() && std::memcmp(file.constData() + p, j.constData() + r + 4, pageSize) != 0);
    }
    return written && !fileWhole() ? ZeroHeader::Synced : ZeroHeader::Unsynced;
}

Found readRecords(const QByteArray &j, quint32 pageSize, quint32 sector, const QByteArray &file,
                  const std::function<bool()> &fileWhole)
{
    Found found;
    const qsizetype recordSize = qsizetype(pageSize) + 8;
    const quint32 lastPage = kPendingByte / pageSize; // below the engine's lock page
    const auto holds = [&](qsizetype at, quint32 nonce) {
        const quint32 page = u32(j, at);
        return page >= 1 && page <= lastPage
               && checksum(nonce, j.constData() + at + 4, pageSize) == u32(j, at + 4 + pageSize);
    };
    // The header that begins where a segment would end after so many bytes:
    // by its magic; where the record count puts it (`counted`), also by its
    // sector and page size when more of its magic is damaged.
    const auto headerAt = [&](qsizetype at, bool counted) {
        const qsizetype boundary = roundUp(at, sector);
        if (boundary + qsizetype(sector) > j.size())
            return qsizetype(-1);
        if (nearMagic(j, boundary)
            || (counted && !neverSynced(j, boundary) && u32(j, boundary + 20) == sector
                && u32(j, boundary + 24) == pageSize))
            return boundary;
        return qsizetype(-1);
    };
    qsizetype header = 0;
    // A header never synced (its magic and count still zero) ends the
    // journal, unless its records show that it was synced (ZeroHeader):
    // then its segment is read as far as its records hold.
    const auto endsHere = [&](qsizetype at) {
        if (!neverSynced(j, at))
            return false;
        const ZeroHeader zero = zeroHeader(j, at, pageSize, sector, file, fileWhole);
        if (zero != ZeroHeader::Unsynced)
            ++found.unreadable;
        return zero != ZeroHeader::Synced;
    };
    for (;;) {
        if (header + qsizetype(sector) > j.size() || endsHere(header))
            break;
        const qsizetype start = header + sector;
        const quint32 stated = u32(j, header + 8);
        const bool toEnd = stated == 0xffffffffu; // written without syncs: records up to the journal's end
        if (!neverSynced(j, header) || (u32(j, header + 20) == sector && u32(j, header + 24) == pageSize))
            found.sizes << u32(j, header + 16);
        // the nonce: the header's where a record confirms it; else the one
        // most records agree on (a damaged nonce), when two or more do
        quint32 nonce = u32(j, header + 12);
        QMap<quint32, int> votes;
        bool confirmed = false;
        for (qsizetype at = start; !confirmed && at + recordSize <= j.size() && (at == start || headerAt(at, false) < 0);
             at += recordSize) {
            if (at == start && headerAt(at, false) == at)
                break; // no records: another header follows at once
            const quint32 stored = u32(j, at + 4 + pageSize);
            const quint32 sum = checksum(0, j.constData() + at + 4, pageSize);
            confirmed = stored == sum + nonce;
            ++votes[stored - sum];
        }
        if (!confirmed) {
            int most = 1;
            for (auto it = votes.cbegin(); it != votes.cend(); ++it) {
                if (it.value() > most) {
                    most = it.value();
                    nonce = it.key();
                }
            }
        }
        qsizetype next = -1;
        qsizetype r = 0;
        for (;; ++r) {
            const qsizetype at = start + r * recordSize;
            if ((next = headerAt(at, !toEnd && r == qsizetype(stated))) >= 0)
                break; // the next header: a count that said more is damaged
            if (at + recordSize > j.size()) {
                if (!toEnd && r < qsizetype(stated))
                    ++found.unreadable; // the journal ends before the records its header counts
                break;
            }
            Record record;
            record.page = u32(j, at);
            record.image = at + 4;
            record.intact = holds(at, nonce);
            if ((toEnd || r >= qsizetype(stated)) && !record.intact)
                break; // past the records the header vouches for: written, never synced
            found.records << record;
            if (!record.intact)
                ++found.unreadable;
        }
        if (next < 0) {
            // The last segment. After it the engine's writer leaves the
            // journal's end or the header of a segment never synced (its
            // magic and count still zero, records of its own after it):
            // anything else is a header that cannot be read, and what
            // follows it is unknown.
            const qsizetype end = roundUp(start + std::max(r, qsizetype(stated)) * recordSize, sector);
            if (toEnd || end + qsizetype(sector) > j.size())
                break;
            if (!neverSynced(j, end)) {
                ++found.unreadable;
                break;
            }
            next = end; // read on where a header never synced was synced after all
        }
        header = next;
    }
    return found;
}

// True when `bytes` hold a database file that the engine's full check finds
// whole: every page in its place in its tree, every index as its table.
bool soundFile(QByteArray bytes)
{
    if (bytes.size() < 512)
        return false;
    sqlite3 *handle = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK
        && registerCollations(handle) && ServeCopyBytes(handle, bytes.data(), bytes.size()) == SQLITE_OK) {
        sqlite3_stmt *check = nullptr;
        if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK) {
            int rows = 0;
            bool ok = false;
            int rc;
            while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
                const auto *line = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
                ok = ++rows == 1 && line && std::strcmp(line, "ok") == 0;
            }
            sound = ok && rc == SQLITE_DONE;
        }
        sqlite3_finalize(check);
    }
    sqlite3_close_v2(handle);
    return sound;
}

// `file` cut or filled to `size` pages (when known) with the images `pages`
// written over it.
QByteArray played(const QByteArray &file, const QByteArray &journal, std::optional<quint32> size, quint32 pageSize,
                  const QMap<quint32, qsizetype> &pages)
{
    QByteArray bytes = file;
    if (size) {
        const qsizetype length = qsizetype(*size) * pageSize;
        if (bytes.size() > length)
            bytes.truncate(length);
        else if (bytes.size() < length)
            bytes.append(QByteArray(length - bytes.size(), '\0'));
    }
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        const qsizetype at = qsizetype(it.key() - 1) * pageSize;
        if (bytes.size() < at + pageSize)
            bytes.append(QByteArray(at + pageSize - bytes.size(), '\0'));
        std::memcpy(bytes.data() + at, journal.constData() + it.value(), pageSize);
    }
    return bytes;
}

// The played file with one image moved to the page its number names but
// for one bit, where that alone makes the file whole.
struct Relocated
{
    QByteArray bytes;
    int readNow = 0; // records passed over before that are played now
};

// Pages the engine's full check may read to find the place of one image
// (the file's pages times the places tried).
constexpr qint64 kRelocationPages = qint64(1) << 17;

std::optional<Relocated> relocated(const QByteArray &file, const QByteArray &journal, const QByteArray &bytes,
                                   quint32 pageSize, quint32 size, const QList<Record> &records,
                                   const QMap<quint32, qsizetype> &pages)
{
    const qint64 budget = kRelocationPages / std::max<qint64>(1, bytes.size() / pageSize);
    qint64 tried = 0;
    std::optional<Relocated> found;
    // Where more than one place makes the file whole, the place is the one
    // whose page holds most of what the image holds (the page as the write
    // left it: the same page with the write's values), when one does.
    qint64 likeness = -1;
    bool tie = false;
    for (const Record &r : records) {
        if (!r.intact)
            continue;
        const bool played = pages.value(r.page, -1) == r.image;
        // what the page the record was played on holds without it: a later
        // record of that page, or the file's own
        std::optional<qsizetype> other;
        if (played) {
            for (const Record &o : records) {
                if (o.intact && o.page == r.page && o.image != r.image) {
                    other = o.image;
                    break;
                }
            }
        }
        for (int bit = 0; bit < 32; ++bit) {
            const quint32 page = r.page ^ (quint32(1) << bit);
            if (page < 1 || page > size || pages.contains(page))
                continue;
            if (++tried > budget)
                return std::nullopt;
            QByteArray moved = bytes;
            if (played) {
                const qsizetype at = qsizetype(r.page - 1) * pageSize;
                if (other)
                    std::memcpy(moved.data() + at, journal.constData() + *other, pageSize);
                else if (at + pageSize <= file.size())
                    std::memcpy(moved.data() + at, file.constData() + at, pageSize);
                else
                    std::memset(moved.data() + at, 0, pageSize);
            }
            const qsizetype target = qsizetype(page - 1) * pageSize;
            qint64 alike = 0;
            for (quint32 i = 0; i < pageSize && target + qsizetype(i) < bytes.size(); ++i)
                alike += bytes.at(target + i) == journal.at(r.image + i) ? 1 : 0;
            std::memcpy(moved.data() + target, journal.constData() + r.image, pageSize);
            if (alike < likeness || !soundFile(moved))
                continue;
            tie = alike == likeness;
            likeness = alike;
            found = Relocated{moved, played ? (other ? 1 : 0) : 1};
        }
    }
    if (tie)
        return std::nullopt; // two places alike: neither is the one
    return found;
}

} // namespace

Reading Read(const QByteArray &file, const QByteArray &journal)
{
    Reading reading;
    if (journal.isEmpty() || file.isEmpty())
        return reading;
    // whether the engine's full check finds the file whole, once asked
    std::optional<bool> whole;
    const std::function<bool()> fileWhole = [&] {
        if (!whole)
            whole = soundFile(file);
        return *whole;
    };
    if (neverSynced(journal, 0)
        && !(powerOfTwo(u32(journal, 20), 32, kMaxSector) && powerOfTwo(u32(journal, 24), 512, kMaxPageSize))) {
        // A first header zeroed to its sector and page size: what the engine
        // leaves after a commit in journal mode PERSIST (beside a whole file,
        // records of a write that is done), or a header damaged after its
        // write had begun to write the file, which may then be not whole.
        // Nothing of such a journal can be tied to the file: it is set aside
        // and never played.
        const bool records =
            journal.size() > 28 && std::any_of(journal.cbegin() + 28, journal.cend(), [](char c) { return c != 0; });
        if (!records || fileWhole())
            return reading;
        reading.verdict = Verdict::Damaged;
        return reading;
    }
    const FileHeader fileHeader = headerOf(file.constData(), file.size());
    // the layout: the page size the journal names, the file's or the
    // program's, and the sector size, each as far as the records read under
    // it (the most records that hold)
    const quint32 namedPage = u32(journal, 24);
    QList<quint32> pageSizes;
    for (const quint32 size : {namedPage, fileHeader.pageSize, quint32(4096)}) {
        if (powerOfTwo(size, 512, kMaxPageSize) && !pageSizes.contains(size))
            pageSizes << size;
    }
    QList<quint32> sectors;
    if (powerOfTwo(u32(journal, 20), 32, kMaxSector))
        sectors << u32(journal, 20);
    for (quint32 s = 512; s <= kMaxSector; s *= 2)
        sectors << s;
    Found found;
    quint32 pageSize = 0;
    for (const quint32 size : std::as_const(pageSizes)) {
        for (const quint32 sector : std::as_const(sectors)) {
            Found candidate = readRecords(journal, size, sector, file, fileWhole);
            if (pageSize == 0 || candidate.intact() > found.intact()) {
                found = candidate;
                pageSize = size;
            }
        }
    }
    if (found.records.isEmpty() && found.unreadable == 0)
        return reading;

    // The first image of page 1: the file's header as it was before the
    // write. Its change counter and the counter its size is valid for are
    // one value wherever the engine wrote it: where they differ, the image
    // is damaged where its checksum does not look.
    std::optional<FileHeader> before;
    int unreadable = found.unreadable;
    for (Record &r : found.records) {
        if (!r.intact || r.page != 1)
            continue;
        const FileHeader h = headerOf(journal.constData() + r.image, pageSize);
        if (h.counter != h.validFor) {
            r.intact = false;
            ++unreadable;
        } else {
            before = h;
        }
        break;
    }
    // A damaged record whose image is the very page the file holds under its
    // number changes nothing: the write had not written that page back.
    for (Record &r : found.records) {
        const qsizetype at = qsizetype(r.page) * pageSize - pageSize;
        if (!r.intact && r.page >= 1 && at + pageSize <= file.size()
            && std::memcmp(file.constData() + at, journal.constData() + r.image, pageSize) == 0) {
            r.harmless = true;
            --unreadable;
        }
    }
    // without page 1 among the records that read, and no record that may
    // have been page 1 damaged, the write had not changed page 1: the file
    // holds it as it was
    const bool pageOneUntouched = !before && unreadable == 0;

    // The file's size before the write: what the headers say (each says it),
    // with page 1 as it was (in the journal, or in the file where the write
    // had not touched it); one damaged value is outvoted.
    QMap<quint32, int> sizeVotes;
    for (const quint32 size : std::as_const(found.sizes))
        ++sizeVotes[size];
    if (before && before->pages)
        ++sizeVotes[*before->pages];
    else if (pageOneUntouched && fileHeader.pages)
        ++sizeVotes[*fileHeader.pages];
    // Where the votes are even, a size below a page the journal holds is none
    // (every page it holds was in the file before the write), and page 1 as
    // it was names it (a wrong one leaves pages out of the file's trees, or
    // pages no tree reaches: the played file is not whole then).
    // A size beyond both the file and every page the journal holds is none
    // either: the write can have cut the file only by pages it journaled.
    quint32 highest = 0;
    for (const Record &r : std::as_const(found.records))
        highest = r.intact ? std::max(highest, r.page) : highest;
    const quint32 largest = std::max<quint32>(highest, quint32(file.size() / pageSize));
    const auto possible = [&](quint32 size) { return size >= highest && size <= largest; };
    int most = 0;
    for (auto it = sizeVotes.cbegin(); it != sizeVotes.cend(); ++it) {
        if (possible(it.key()))
            most = std::max(most, it.value());
    }
    QList<quint32> leading;
    for (auto it = sizeVotes.cbegin(); it != sizeVotes.cend(); ++it) {
        if (possible(it.key()) && it.value() == most)
            leading << it.key();
    }
    std::optional<quint32> size;
    if (leading.size() == 1)
        size = leading.constFirst();
    else if (before && before->pages && leading.contains(*before->pages))
        size = before->pages;
    else if (pageOneUntouched && fileHeader.pages && leading.contains(*fileHeader.pages))
        size = fileHeader.pages;

    // played back: the first image of each page, as the engine plays them;
    // a page a journal cannot hold (beyond the size before the write, or
    // twice) is a damaged page number
    QMap<quint32, qsizetype> pages;
    QSet<quint32> unsure; // pages whose record is damaged
    for (const Record &r : std::as_const(found.records)) {
        if (!r.intact) {
            if (!r.harmless && r.page >= 1 && (!size || r.page <= *size))
                unsure.insert(r.page);
            continue;
        }
        if ((size && r.page > *size) || pages.contains(r.page)) {
            ++unreadable;
            continue;
        }
        pages.insert(r.page, r.image);
    }
    // the pages the journal changes in the file
    int differing = 0;
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        const qsizetype at = qsizetype(it.key() - 1) * pageSize;
        differing += at + pageSize > file.size()
                             || std::memcmp(file.constData() + at, journal.constData() + it.value(), pageSize) != 0
                         ? 1
                         : 0;
    }

    // Written for this file? A page size of its own is another file. Every
    // write raises the change counter of page 1, which the journal holds as
    // it was: the file holds that counter and page 1 as it was (not yet
    // written back) or the next counter (written). Without page 1 in the
    // journal, the write had not changed page 1: the file's header names the
    // size the journal's headers say; and the pages whose images differ from
    // the file's may be the write's or those of another state of the file
    // (a good copy put back beside the journal): a file that the engine's
    // check finds whole is never played over (that is what a copy put back
    // is), one it finds damaged is the cut-off write's.
    enum class Tie { Tied, Another, Unsure };
    Tie tie = Tie::Tied;
    bool pageOneInDoubt = false;
    bool copyInDoubt = false;
    if (powerOfTwo(namedPage, 512, kMaxPageSize) && fileHeader.pageSize != 0 && namedPage != fileHeader.pageSize) {
        tie = Tie::Another;
    } else if (before) {
        const bool pageOneAsJournaled =
            file.size() >= qsizetype(pageSize)
            && std::memcmp(file.constData(), journal.constData() + pages.value(1), pageSize) == 0;
        if (fileHeader.counter == before->counter && !pageOneAsJournaled) {
            // Page 1 not written back, and yet not the page the journal
            // holds: its image is damaged where the checksum does not look,
            // or the file is another of the same counter, or the write had
            // put page 1 into the file before its commit (with the counter
            // from before). Such another file is whole; a file that is not
            // is the write's, played back with the image of page 1 or, where
            // only that makes it whole, with the file's own page 1.
            if (fileWhole())
                tie = Tie::Unsure;
            else
                pageOneInDoubt = true;
        } else if (fileHeader.counter == before->counter + 1) {
            // Page 1 written back: the commit was writing the file back. The
            // engine writes its pages in the order of their numbers, but the
            // disk orders its own writes: a cut of the power leaves any
            // subset of them there, and the journal is played whatever
            // subset that is. A whole file that holds a page of the journal
            // as the journal has it below one it holds otherwise may also be
            // another state of the same counter (a copy one commit newer put
            // back): where the journal makes it whole the two cannot be told
            // apart, and the file as found is kept beside it (keepFile);
            // where it does not, the journal was not written for that copy.
            copyInDoubt = !writtenInOrder(file, journal, pageSize, pages) && fileWhole();
        } else if (fileHeader.counter != before->counter) {
            tie = Tie::Another;
        }
    } else if (pageOneUntouched && size && fileHeader.pages && *fileHeader.pages != *size) {
        // two headers or more agree on a size the file's page 1 (which the
        // write had not changed) does not name
        tie = Tie::Another;
    } else if (differing > 0 && fileWhole()) {
        tie = Tie::Unsure;
    }
    if (tie != Tie::Tied) {
        // never played; a journal of another state leaves the file with
        // what was committed to it
        reading.verdict = Verdict::Stale;
        reading.whole = tie == Tie::Another;
        return reading;
    }

    QByteArray bytes = played(file, journal, size, pageSize, pages);
    // A page whose record is damaged holds the cut-off write's values, or
    // the file's own when the write never reached it (the page reads as the
    // record's image): the first are taken out, never kept as committed.
    for (const Record &r : std::as_const(found.records)) {
        if (r.intact || !unsure.contains(r.page) || pages.contains(r.page))
            continue;
        const qsizetype at = qsizetype(r.page - 1) * pageSize;
        if (at + pageSize <= bytes.size()
            && std::memcmp(bytes.constData() + at, journal.constData() + r.image, pageSize) != 0)
            std::memset(bytes.data() + at, 0, pageSize);
        unsure.remove(r.page);
    }
    // Every page in its place: the file as it was before the write is whole.
    // Where it is not, an image whose page number lost a bit (which no
    // checksum covers) lies under another page: it is put where it makes the
    // file whole, when one place alone does.
    bool sound = size.has_value() && soundFile(bytes);
    if (copyInDoubt) {
        if (!sound) {
            // the journal does not make the whole file it lies beside whole:
            // it was written for another state of it, never played over it
            reading.verdict = Verdict::Stale;
            return reading;
        }
        reading.keepFile = true;
    }
    if (size && !sound && pageOneInDoubt) {
        QByteArray own = bytes;
        std::memcpy(own.data(), file.constData(), pageSize);
        if (soundFile(own)) {
            bytes = own;
            sound = true;
            ++unreadable; // the image of page 1 was damaged
        }
    }
    if (size && !sound && unsure.isEmpty()) {
        if (const std::optional<Relocated> moved = relocated(file, journal, bytes, pageSize, *size, found.records, pages)) {
            bytes = moved->bytes;
            unreadable -= moved->readNow;
            sound = true;
        }
    }
    reading.whole = unreadable == 0 && sound;
    reading.rolledBack = bytes;

    // what the engine makes of it (a size it takes from a damaged header
    // is never made: it differs)
    const Playback engine = enginePlayback(journal, fileHeader.pageSize != 0 ? fileHeader.pageSize : pageSize);
    const bool same = engine.pageSize == pageSize
                      && (engine.size ? qsizetype(*engine.size) * pageSize == bytes.size() : file.size() == bytes.size())
                      && played(file, journal, engine.size, pageSize, engine.pages) == bytes;
    reading.verdict = reading.whole && same ? Verdict::Plays : Verdict::Damaged;
    return reading;
}

} // namespace journal

namespace {

const QString &kCutOffRecord = CutOffRecordSuffix;
const QString kCutOffAside = QStringLiteral(".cutoff");
// The note of the files kept as found before a journal was played over them,
// until an opening has named them.
const QString kKeptRecord = QStringLiteral(".kept.json");
// How long the look waits for the engine's locks: a program that holds them
// longer is writing, and the journal beside the file is its own.
constexpr int kLookWaitMs = 100;

// The hash of a database file's bytes, but for the header fields the engine
// rewrites when a connection only changes the journal mode (this program's
// connections turn a file of WAL mode back to a rollback journal): the file
// versions, the change counter, and the counter and engine version that the
// header's page count is valid for.
QString sha1Hex(QByteArray bytes)
{
    for (const auto &[from, to] : {std::pair{18, 20}, std::pair{24, 28}, std::pair{92, 100}}) {
        for (int i = from; i < to && i < bytes.size(); ++i)
            bytes[i] = 0;
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

QString kindName(CutOffWrite::Kind kind)
{
    switch (kind) {
    case CutOffWrite::Kind::Journal: return QStringLiteral("journal");
    case CutOffWrite::Kind::Stale: return QStringLiteral("stale");
    case CutOffWrite::Kind::Log: return QStringLiteral("log");
    }
    return {};
}

// A name for the journal or log set aside ("-journal", "-wal"): never one
// taken.
QString freeName(const QString &file, const QString &suffix)
{
    QString name = file + kCutOffAside + suffix;
    for (int i = 2; QFileInfo::exists(name); ++i)
        name = file + kCutOffAside + QString::number(i) + suffix;
    return name;
}

// Sets `companion` aside under a name of its own, after the record of the
// file it was found beside (`bytes`). A cut-off write set aside before and
// not yet repaired leaves its values in the file too: the file holds no
// state that is known whole then.
CutOffWrite setAside(const QString &folder, CutOffWrite::Kind kind, const QString &companion, const QString &suffix,
                     const QByteArray &bytes, bool whole)
{
    const QString file = Database::filePathFor(folder);
    if (QFileInfo::exists(file + kCutOffRecord))
        whole = false;
    CutOffWrite cut{kind, freeName(file, suffix), whole};
    QJsonObject record;
    record.insert(QStringLiteral("kind"), kindName(kind));
    record.insert(QStringLiteral("aside"), QFileInfo(cut.aside).fileName());
    record.insert(QStringLiteral("whole"), whole);
    record.insert(QStringLiteral("size"), QString::number(bytes.size()));
    record.insert(QStringLiteral("hash"), sha1Hex(bytes));
    QSaveFile f(file + kCutOffRecord);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(record).toJson()) < 0 || !f.commit())
        throw EDatabaseError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden").arg(file + kCutOffRecord));
    SyncToDisk(file + kCutOffRecord);
    if (std::rename(QFile::encodeName(companion).constData(), QFile::encodeName(cut.aside).constData()) != 0)
        throw EDatabaseError(QStringLiteral("Die Datei %1 kann nicht in %2 umbenannt werden").arg(companion, cut.aside));
    SyncToDisk(folder);
    return cut;
}

QString exactHash(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

QJsonArray keptNoted(const QString &file)
{
    return QJsonDocument::fromJson(ReadWholeFile(file + kKeptRecord)).object().value(QStringLiteral("kept")).toArray();
}

// The file of `folder` as found (`bytes`) kept under the name the repair
// gives a file it sets aside, before the engine plays a journal over it, and
// noted beside the file until an opening has named it (TakeFilesKept). The
// very same bytes kept before and still there (another program's look at the
// same journal) are not kept again.
void keepFileAsFound(const QString &folder, const QByteArray &bytes)
{
    const QString file = Database::filePathFor(folder);
    const QString hash = exactHash(bytes);
    const QString size = QString::number(bytes.size());
    QJsonArray kept = keptNoted(file);
    for (const QJsonValue &entry : std::as_const(kept)) {
        const QJsonObject o = entry.toObject();
        if (o.value(QStringLiteral("hash")).toString() == hash && o.value(QStringLiteral("size")).toString() == size
            && QFileInfo::exists(QDir(folder).filePath(o.value(QStringLiteral("name")).toString())))
            return;
    }
    const QString name = SetAsideName(folder);
    QSaveFile copy(name);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        throw EDatabaseError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden").arg(name));
    SyncToDisk(name);
    kept.append(QJsonObject{{QStringLiteral("name"), QFileInfo(name).fileName()},
                            {QStringLiteral("size"), size},
                            {QStringLiteral("hash"), hash}});
    QSaveFile record(file + kKeptRecord);
    if (!record.open(QIODevice::WriteOnly)
        || record.write(QJsonDocument(QJsonObject{{QStringLiteral("kept"), kept}}).toJson()) < 0 || !record.commit())
        throw EDatabaseError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden").arg(file + kKeptRecord));
    SyncToDisk(file + kKeptRecord);
    SyncToDisk(folder);
}

// The journal beside the file of `folder`, whose bytes are `bytes`, set
// aside where it is not one the engine plays whole over the file it belongs
// to; where the file as found may also be a copy put back, it is kept before
// the engine plays the journal. The caller holds the engine's write and
// pending locks.
std::optional<CutOffWrite> setAsideUnsoundJournal(const QString &folder, const QByteArray &bytes)
{
    const QString journalFile = Database::filePathFor(folder) + QStringLiteral("-journal");
    const journal::Reading reading = journal::Read(bytes, ReadWholeFile(journalFile));
    if (reading.verdict == journal::Verdict::Plays && reading.keepFile)
        keepFileAsFound(folder, bytes);
    if (reading.verdict == journal::Verdict::Damaged)
        return setAside(folder, CutOffWrite::Kind::Journal, journalFile, QStringLiteral("-journal"), bytes,
                        reading.whole);
    if (reading.verdict == journal::Verdict::Stale)
        return setAside(folder, CutOffWrite::Kind::Stale, journalFile, QStringLiteral("-journal"), bytes,
                        reading.whole);
    return std::nullopt;
}

// ---- The engine's look for a journal ------------------------------------------------------

// The engine's lock bytes (its os_unix.c, fixed by its file format).
constexpr off_t kGuardPendingByte = 0x40000000;
constexpr off_t kGuardReservedByte = kGuardPendingByte + 1;

// What a journal looked at was, by its name, size and time and the file's:
// one the engine plays whole is not read again until either changes.
struct JournalSeen
{
    qint64 journalSize = -1;
    qint64 journalTime = 0;
    quint64 journalNode = 0;
    qint64 fileSize = -1;
    qint64 fileTime = 0;

    bool operator==(const JournalSeen &) const = default;
};

std::optional<JournalSeen> seenNow(const QString &file)
{
    struct stat journal = {};
    struct stat db = {};
    if (::stat(QFile::encodeName(file + QStringLiteral("-journal")).constData(), &journal) != 0
        || ::stat(QFile::encodeName(file).constData(), &db) != 0)
        return std::nullopt;
    return JournalSeen{qint64(journal.st_size), qint64(journal.st_mtim.tv_sec) * 1000000000 + journal.st_mtim.tv_nsec,
                       quint64(journal.st_ino), qint64(db.st_size),
                       qint64(db.st_mtim.tv_sec) * 1000000000 + db.st_mtim.tv_nsec};
}

struct JournalGuard
{
    sqlite3_vfs *base = nullptr;
    sqlite3_vfs vfs = {};
    std::recursive_mutex mutex;
    // descriptors of the program's files, one per file (device and node),
    // never closed: closing one would give up every lock the process's
    // connections hold on the file
    std::map<std::pair<quint64, quint64>, int> descriptors;
    QHash<QString, JournalSeen> plays; // journals found to be the engine's to play
};

JournalGuard &journalGuard()
{
    static JournalGuard guard;
    return guard;
}

thread_local bool t_inGuard = false;

void notePlays(const QString &file)
{
    JournalGuard &guard = journalGuard();
    const std::lock_guard<std::recursive_mutex> lock(guard.mutex);
    if (const std::optional<JournalSeen> seen = seenNow(file))
        guard.plays.insert(file, *seen);
}

bool knownToPlay(const QString &file)
{
    JournalGuard &guard = journalGuard();
    const std::lock_guard<std::recursive_mutex> lock(guard.mutex);
    const auto it = guard.plays.constFind(file);
    return it != guard.plays.cend() && seenNow(file) == it.value();
}

// The descriptor of `file` kept for the looks; -1 when it cannot be opened
// to write.
int guardDescriptor(JournalGuard &guard, const QString &file)
{
    struct stat st = {};
    const QByteArray name = QFile::encodeName(file);
    if (::stat(name.constData(), &st) != 0)
        return -1;
    const std::pair<quint64, quint64> key{quint64(st.st_dev), quint64(st.st_ino)};
    const auto it = guard.descriptors.find(key);
    if (it != guard.descriptors.end())
        return it->second;
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        // another file took the name meanwhile; its descriptor is kept all
        // the same (the process may have it open), the look waits
        guard.descriptors.emplace(std::pair<quint64, quint64>{quint64(opened.st_dev), quint64(opened.st_ino)}, fd);
        return -1;
    }
    guard.descriptors.emplace(key, fd);
    return fd;
}

bool guardLock(int fd, short type, off_t at)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

QByteArray guardBytes(int fd)
{
    QByteArray bytes;
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + at, size_t(bytes.size() - at), off_t(at));
        if (n <= 0)
            break;
        at += n;
    }
    bytes.truncate(at);
    return bytes;
}

enum class Look {
    Leave,   // the journal is the engine's (to play, or a writer's own)
    SetAside,
    Busy,    // the engine's locks cannot be had now: look again
    Failed,  // an unsound journal could not be set aside
};

// The look at the journal of `file`, which the engine has just found, while
// it holds its read lock of the file.
Look lookInsideEngine(const QString &file)
{
    JournalGuard &guard = journalGuard();
    const std::lock_guard<std::recursive_mutex> lock(guard.mutex);
    if (QFileInfo(file + QStringLiteral("-journal")).size() <= 0 || knownToPlay(file))
        return Look::Leave;
    const int fd = guardDescriptor(guard, file);
    if (fd < 0)
        return Look::Leave;
    // a program that writes the file holds its reserved lock: the journal
    // is that program's own (also one of this process)
    if (!guardLock(fd, F_WRLCK, kGuardReservedByte))
        return Look::Leave;
    Look look = Look::Leave;
    QElapsedTimer waited;
    waited.start();
    bool pending = false;
    while (!(pending = guardLock(fd, F_WRLCK, kGuardPendingByte)) && waited.elapsed() < kLookWaitMs)
        ::usleep(2000);
    if (!pending) {
        look = Look::Busy;
    } else {
        try {
            const QString folder = QFileInfo(file).absolutePath();
            look = setAsideUnsoundJournal(folder, guardBytes(fd)) ? Look::SetAside : Look::Leave;
            if (look == Look::Leave)
                notePlays(file);
        } catch (...) {
            look = Look::Failed;
        }
        guardLock(fd, F_UNLCK, kGuardPendingByte);
    }
    guardLock(fd, F_UNLCK, kGuardReservedByte);
    return look;
}

int guardedAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    JournalGuard &guard = journalGuard();
    const int rc = guard.base->xAccess(guard.base, name, flags, out);
    static const QByteArray suffix = QByteArrayLiteral("-journal");
    const QByteArray path(name ? name : "");
    if (rc != SQLITE_OK || flags != SQLITE_ACCESS_EXISTS || !*out || t_inGuard || !path.endsWith(suffix))
        return rc;
    const QString file = QFile::decodeName(path.chopped(suffix.size()));
    if (QFileInfo(file).fileName() != Database::FileName)
        return rc;
    t_inGuard = true;
    const Look look = lookInsideEngine(file);
    t_inGuard = false;
    switch (look) {
    case Look::Leave:
        return rc;
    case Look::SetAside:
        *out = 0;
        return SQLITE_OK;
    case Look::Busy:
        return SQLITE_BUSY;
    case Look::Failed:
        return SQLITE_IOERR_ACCESS;
    }
    return rc;
}

} // namespace

std::optional<CutOffWrite> SetAsideUnsoundJournal(const QString &folder, bool *found)
{
    if (found)
        *found = false;
    // A connection of this process has its engine's look (the guard); and a
    // descriptor of the file closed here would give up that connection's
    // locks (the engine's locks belong to the process).
    if (Database::isOpen(folder))
        return std::nullopt;
    const QString file = Database::filePathFor(folder);
    const QString journalFile = file + QStringLiteral("-journal");
    const QString logFile = file + QStringLiteral("-wal");
    if (QFileInfo(journalFile).size() > 0 || QFileInfo(logFile).size() > 0) {
        // No program may begin to read (and play or drop the journal)
        // meanwhile; one that holds the locks is writing, and what lies
        // beside the file is its own.
        EngineWriteLock lock(file);
        if (lock.take(kLookWaitMs) && lock.holdPending()) {
            const QByteArray bytes = lock.bytes();
            std::optional<CutOffWrite> cut;
            if (QFileInfo(journalFile).size() > 0) {
                cut = setAsideUnsoundJournal(folder, bytes);
                if (!cut)
                    notePlays(file);
            } else if (!LogInUse(file) && fileformat::LogCommitsLost(ReadWholeFile(logFile))) {
                cut = setAside(folder, CutOffWrite::Kind::Log, logFile, QStringLiteral("-wal"), bytes, false);
            }
            if (cut) {
                if (found)
                    *found = true;
                return cut;
            }
        }
    }
    if (!QFileInfo::exists(file + kCutOffRecord))
        return std::nullopt;
    return CutOffFor(folder, ReadWholeFile(file));
}

std::optional<CutOffWrite> CutOffFor(const QString &folder, const QByteArray &bytes)
{
    const QString file = Database::filePathFor(folder);
    if (!QFileInfo::exists(file + kCutOffRecord))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(ReadWholeFile(file + kCutOffRecord)).object();
    CutOffWrite cut;
    cut.kind = CutOffWrite::Kind::Stale;
    cut.whole = false;
    cut.fileChanged = true;
    const QString aside = o.value(QStringLiteral("aside")).toString();
    if (aside.isEmpty() || aside.contains(u'/') || !aside.startsWith(QFileInfo(file).fileName() + kCutOffAside)) {
        // a record that cannot be read: a cut-off write all the same, never
        // played
        cut.aside = file + kCutOffRecord;
        return cut;
    }
    cut.aside = QDir(folder).filePath(aside);
    const QString kind = o.value(QStringLiteral("kind")).toString();
    if (kind == kindName(CutOffWrite::Kind::Journal))
        cut.kind = CutOffWrite::Kind::Journal;
    else if (kind == kindName(CutOffWrite::Kind::Log))
        cut.kind = CutOffWrite::Kind::Log;
    if (kind != kindName(cut.kind) || !QFileInfo::exists(cut.aside)
        || o.value(QStringLiteral("size")).toString() != QString::number(bytes.size())
        || o.value(QStringLiteral("hash")).toString() != sha1Hex(bytes))
        return cut; // the file is another since it was set aside (written, put back), or the record is damaged
    cut.whole = o.value(QStringLiteral("whole")).toBool();
    cut.fileChanged = false;
    return cut;
}

QString SetAsideName(const QString &folder)
{
    const QString file = Database::filePathFor(folder);
    QString aside = file + SetAsideEnding;
    const auto taken = [](const QString &name) {
        if (QFileInfo::exists(name))
            return true;
        for (const QString &companion : FileCompanions) {
            if (QFileInfo::exists(name + companion))
                return true;
        }
        return false;
    };
    for (int i = 2; taken(aside); ++i)
        aside = file + SetAsideEnding + QString::number(i);
    return aside;
}

QStringList TakeFilesKept(const QString &folder)
{
    const QString file = Database::filePathFor(folder);
    if (!QFileInfo::exists(file + kKeptRecord))
        return {};
    QStringList kept;
    for (const QJsonValue &entry : keptNoted(file)) {
        const QString name = entry.toObject().value(QStringLiteral("name")).toString();
        // only names of this folder's own files set aside
        if (name.startsWith(Database::FileName) && !name.contains(u'/') && QFileInfo::exists(QDir(folder).filePath(name)))
            kept << QDir(folder).filePath(name);
    }
    if (QFile::remove(file + kKeptRecord))
        SyncToDisk(folder);
    return kept;
}

void ForgetCutOff(const QString &folder)
{
    const QString record = Database::filePathFor(folder) + kCutOffRecord;
    if (QFile::remove(record))
        SyncToDisk(folder);
}

namespace {

// The engine's look at a journal, made before a write of `file` takes its
// write lock (the write gate's journal look).
void lookBeforeWrite(const QString &file)
{
    if (!journalGuard().base || t_inGuard || QFileInfo(file).fileName() != Database::FileName
        || QFileInfo(file + QStringLiteral("-journal")).size() <= 0)
        return;
    t_inGuard = true;
    lookInsideEngine(file); // what it set aside the gate refuses; the rest is the engine's
    t_inGuard = false;
}

} // namespace

void InstallJournalGuard()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        JournalGuard &guard = journalGuard();
        guard.base = sqlite3_vfs_find(nullptr);
        if (!guard.base)
            return;
        guard.vfs = *guard.base;
        guard.vfs.zName = "rdesk_journal_guard";
        guard.vfs.xAccess = &guardedAccess;
        sqlite3_vfs_register(&guard.vfs, 1);
        SetJournalLook(&lookBeforeWrite);
    });
}

} // namespace rdesk::db
