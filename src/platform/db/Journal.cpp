#include "platform/db/Journal.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/EngineLock.h"
#include "platform/db/FileFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
    if (qFromBigEndian<quint32>(data + 92) == h.counter)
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

// One record as this reading found it.
struct Record
{
    quint32 page = 0;
    qsizetype image = 0; // offset of its page image
    bool intact = false; // its checksum holds and its page number is one a journal can hold
};

// The journal read with page size `pageSize` and sector size `sector`,
// trusting no single field: a header's record count only where the journal
// holds so many, its nonce only where its records confirm it (else the one
// most of them agree on), and records past the count as long as they hold.
struct Found
{
    QList<Record> records;
    int unreadable = 0;         // records (or a later header) that could not be read
    bool firstHeaderHolds = false; // magic, sizes, and a nonce its records confirm
    quint32 headerSize = 0;     // the file's size before the write, as the first header says
    int intact() const
    {
        int n = 0;
        for (const Record &r : records)
            n += r.intact ? 1 : 0;
        return n;
    }
};

Found readRecords(const QByteArray &j, quint32 pageSize, quint32 sector)
{
    Found found;
    const qsizetype recordSize = qsizetype(pageSize) + 8;
    const quint32 lastPage = kPendingByte / pageSize; // below the engine's lock page
    qsizetype header = 0;
    for (bool first = true;; first = false) {
        if (header + qsizetype(sector) > j.size() || neverSynced(j, header))
            break;
        const bool magic = hasMagic(j, header);
        if (!first && !magic) {
            ++found.unreadable; // a later header that is damaged: what follows it cannot be read
            break;
        }
        const qsizetype start = header + sector;
        const qsizetype room = (j.size() - start) / recordSize;
        const quint32 stated = u32(j, header + 8);
        const qsizetype count = stated == 0xffffffffu ? room : qMin<qsizetype>(stated, room);
        if (stated != 0xffffffffu && qsizetype(stated) > room)
            ++found.unreadable; // the journal ends before the records its header counts
        // the nonce: the header's where a record confirms it; else the one
        // most records agree on (a damaged nonce), when two or more do
        quint32 nonce = u32(j, header + 12);
        QMap<quint32, int> votes;
        bool confirmed = count == 0;
        for (qsizetype r = 0; r < count && !confirmed; ++r) {
            const qsizetype at = start + r * recordSize;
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
        if (first) {
            found.firstHeaderHolds = magic && confirmed && powerOfTwo(u32(j, 20), 32, kMaxSector)
                                     && (u32(j, 24) == 0 || u32(j, 24) == pageSize);
            found.headerSize = u32(j, 16);
        }
        qsizetype r = 0;
        for (;; ++r) {
            const qsizetype at = start + r * recordSize;
            if (at + recordSize > j.size())
                break;
            if (r >= count && (hasMagic(j, roundUp(at, sector)) && roundUp(at, sector) < at + recordSize))
                break; // the next header
            Record record;
            record.page = u32(j, at);
            record.image = at + 4;
            record.intact = record.page >= 1 && record.page <= lastPage
                            && checksum(nonce, j.constData() + record.image, pageSize) == u32(j, at + 4 + pageSize);
            if (r >= count && !record.intact)
                break; // past the records the header vouches for: written, never synced
            found.records << record;
            if (!record.intact)
                ++found.unreadable;
        }
        if (r > count)
            break; // records past the count: the last part of the journal
        header = roundUp(start + count * recordSize, sector);
        if (!hasMagic(j, header) && !neverSynced(j, header) && header + qsizetype(sector) <= j.size()) {
            ++found.unreadable;
            break;
        }
    }
    return found;
}

} // namespace

Reading Read(const QByteArray &file, const QByteArray &journal)
{
    Reading reading;
    if (journal.isEmpty() || neverSynced(journal, 0) || file.isEmpty())
        return reading;
    const FileHeader fileHeader = headerOf(file.constData(), file.size());
    // the layout: the journal's where it holds, else the file's or the
    // program's; the sector size under which most records read
    const quint32 namedPage = u32(journal, 24);
    const quint32 pageSize = powerOfTwo(namedPage, 512, kMaxPageSize) ? namedPage
                             : fileHeader.pageSize != 0                ? fileHeader.pageSize
                                                                       : 4096;
    QList<quint32> sectors;
    if (powerOfTwo(u32(journal, 20), 32, kMaxSector))
        sectors << u32(journal, 20);
    for (quint32 s = 512; s <= kMaxSector; s *= 2)
        sectors << s;
    Found found;
    bool any = false;
    for (const quint32 sector : std::as_const(sectors)) {
        Found candidate = readRecords(journal, pageSize, sector);
        if (!any || candidate.intact() > found.intact()) {
            found = candidate;
            any = true;
        }
    }
    if (found.records.isEmpty() && found.unreadable == 0)
        return reading;

    // the first image of page 1: the file's header as it was before the write
    const Record *first = nullptr;
    for (const Record &r : std::as_const(found.records)) {
        if (r.intact && r.page == 1) {
            first = &r;
            break;
        }
    }
    const std::optional<FileHeader> before =
        first ? std::optional<FileHeader>(headerOf(journal.constData() + first->image, pageSize)) : std::nullopt;
    // without page 1 among the records that read, and no record that may
    // have been page 1 damaged, the write had not changed page 1
    const bool pageOneUntouched = !before && found.unreadable == 0;

    // Written for this file? Every write raises the change counter of page
    // 1, which the journal holds as it was: the file holds that counter (its
    // page 1 not yet written back) or the next (written). Without page 1 in
    // the journal the write had not changed it: the file names the size the
    // header says it had. A page size of its own is another file.
    bool belongs = !powerOfTwo(namedPage, 512, kMaxPageSize) || fileHeader.pageSize == 0
                   || namedPage == fileHeader.pageSize;
    if (before)
        belongs = belongs && (fileHeader.counter == before->counter || fileHeader.counter == before->counter + 1);
    else if (pageOneUntouched && found.firstHeaderHolds && fileHeader.pages)
        belongs = belongs && *fileHeader.pages == found.headerSize;
    if (!belongs) {
        reading.verdict = Verdict::Stale;
        return reading;
    }

    // the file's size before the write: page 1 as it was, or the header
    std::optional<quint32> size;
    if (before && before->pages)
        size = before->pages;
    else if (pageOneUntouched && fileHeader.pages)
        size = fileHeader.pages;
    else if (found.firstHeaderHolds)
        size = found.headerSize;

    // played back: the first image of each page, as the engine plays them;
    // a page a journal cannot hold (beyond the size before the write, or
    // twice) is a damaged page number
    QMap<quint32, qsizetype> played;
    QSet<quint32> unsure; // pages whose record is damaged
    int unreadable = found.unreadable;
    for (const Record &r : std::as_const(found.records)) {
        if (!r.intact) {
            if (r.page >= 1 && (!size || r.page <= *size))
                unsure.insert(r.page);
            continue;
        }
        if ((size && r.page > *size) || played.contains(r.page)) {
            ++unreadable;
            continue;
        }
        played.insert(r.page, r.image);
    }
    QByteArray bytes = file;
    if (size) {
        const qsizetype length = qsizetype(*size) * pageSize;
        if (bytes.size() > length)
            bytes.truncate(length);
        else if (bytes.size() < length)
            bytes.append(QByteArray(length - bytes.size(), '\0'));
    }
    for (auto it = played.cbegin(); it != played.cend(); ++it) {
        const qsizetype at = qsizetype(it.key() - 1) * pageSize;
        if (bytes.size() < at + pageSize)
            bytes.append(QByteArray(at + pageSize - bytes.size(), '\0'));
        std::memcpy(bytes.data() + at, journal.constData() + it.value(), pageSize);
    }
    // A page whose record is damaged holds the cut-off write's values, or
    // the file's own when the write never reached it (the page reads as the
    // record's image): the first are taken out, never kept as committed.
    for (const Record &r : std::as_const(found.records)) {
        if (r.intact || !unsure.contains(r.page) || played.contains(r.page))
            continue;
        const qsizetype at = qsizetype(r.page - 1) * pageSize;
        if (at + pageSize <= bytes.size()
            && std::memcmp(bytes.constData() + at, journal.constData() + r.image, pageSize) != 0)
            std::memset(bytes.data() + at, 0, pageSize);
        unsure.remove(r.page);
    }
    reading.rolledBack = bytes;
    reading.whole = unreadable == 0 && size.has_value();

    const Playback engine = enginePlayback(journal, fileHeader.pageSize != 0 ? fileHeader.pageSize : pageSize);
    bool same = reading.whole && engine.size == size && engine.pageSize == pageSize
                && engine.pages.size() == played.size();
    for (auto it = played.cbegin(); same && it != played.cend(); ++it) {
        const auto e = engine.pages.constFind(it.key());
        same = e != engine.pages.cend()
               && std::memcmp(journal.constData() + e.value(), journal.constData() + it.value(), pageSize) == 0;
    }
    reading.verdict = same ? Verdict::Plays : Verdict::Damaged;
    return reading;
}

} // namespace journal

namespace {

const QString kCutOffRecord = QStringLiteral(".cutoff.json");
const QString kCutOffAside = QStringLiteral(".cutoff");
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
// file it was found beside (`bytes`).
CutOffWrite setAside(const QString &folder, CutOffWrite::Kind kind, const QString &companion, const QString &suffix,
                     const QByteArray &bytes, bool whole)
{
    const QString file = Database::filePathFor(folder);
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

} // namespace

std::optional<CutOffWrite> SetAsideUnsoundJournal(const QString &folder, bool *found)
{
    if (found)
        *found = false;
    // A connection of this process has played what lay beside the file
    // already; and a descriptor of the file closed here would give up that
    // connection's locks (the engine's locks belong to the process).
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
                const journal::Reading reading = journal::Read(bytes, ReadWholeFile(journalFile));
                if (reading.verdict == journal::Verdict::Damaged)
                    cut = setAside(folder, CutOffWrite::Kind::Journal, journalFile, QStringLiteral("-journal"), bytes,
                                   reading.whole);
                else if (reading.verdict == journal::Verdict::Stale)
                    cut = setAside(folder, CutOffWrite::Kind::Stale, journalFile, QStringLiteral("-journal"), bytes,
                                   true);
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
    const std::optional<CutOffWrite> cut = CutOffFor(folder, ReadWholeFile(file));
    if (!cut)
        ForgetCutOff(folder); // the file is another since (repaired, put back)
    return cut;
}

std::optional<CutOffWrite> CutOffFor(const QString &folder, const QByteArray &bytes)
{
    const QString file = Database::filePathFor(folder);
    const QJsonObject o = QJsonDocument::fromJson(ReadWholeFile(file + kCutOffRecord)).object();
    const QString aside = o.value(QStringLiteral("aside")).toString();
    if (o.isEmpty() || aside.isEmpty() || aside.contains(u'/') || !aside.startsWith(QFileInfo(file).fileName() + kCutOffAside)
        || o.value(QStringLiteral("size")).toString() != QString::number(bytes.size())
        || o.value(QStringLiteral("hash")).toString() != sha1Hex(bytes))
        return std::nullopt;
    CutOffWrite cut;
    const QString kind = o.value(QStringLiteral("kind")).toString();
    if (kind == kindName(CutOffWrite::Kind::Stale))
        cut.kind = CutOffWrite::Kind::Stale;
    else if (kind == kindName(CutOffWrite::Kind::Log))
        cut.kind = CutOffWrite::Kind::Log;
    else if (kind != kindName(CutOffWrite::Kind::Journal))
        return std::nullopt;
    cut.aside = QDir(folder).filePath(aside);
    cut.whole = o.value(QStringLiteral("whole")).toBool();
    if (!QFileInfo::exists(cut.aside))
        return std::nullopt;
    return cut;
}

void ForgetCutOff(const QString &folder)
{
    const QString record = Database::filePathFor(folder) + kCutOffRecord;
    if (QFile::remove(record))
        SyncToDisk(folder);
}

} // namespace rdesk::db
