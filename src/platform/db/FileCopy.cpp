#include "platform/db/FileCopy.h"

#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>

#include <sys/mman.h>

namespace rdesk::db {

namespace {

// The longest the reading holds the read lock at a time: a commit of
// another program waits no longer than this (and its own pause between two
// tries), far below the brief wait of what the user starts.
constexpr qint64 kLockSliceMs = 20;
// Reads between two looks at the clock.
constexpr qint64 kChunk = qint64(1) << 20;
// Beginnings after another program's commit before the rest is read under
// one lock.
constexpr int kMostRestarts = 3;
// The size of a huge page: the memory of a copy is taken in whole ones.
constexpr qint64 kHugePage = qint64(2) << 20;

constexpr int kHeaderSize = 100;
// What the engine compares to know that its pages are still the file's:
// the change counter, the size in pages, the free list's first page and its
// length (header bytes 24 to 39).
constexpr int kVersionAt = 24;
constexpr int kVersionSize = 16;

struct TestPieces
{
    qint64 bytes = 0;
    std::function<void()> between;
};

TestPieces &testPieces()
{
    static TestPieces pieces;
    return pieces;
}

// The engine's read lock on the file of `source`, taken by a read inside a
// transaction of its own (when the connection is in none already: then the
// lock cannot be given up before the end).
class ReadLock
{
public:
    explicit ReadLock(Database &source) : m_source(source), m_own(sqlite3_get_autocommit(source.handle()) != 0)
    {
        take();
    }
    ~ReadLock()
    {
        try {
            release();
        } catch (...) {
            logDiscardedError("ending the reading of a file");
        }
    }
    ReadLock(const ReadLock &) = delete;
    ReadLock &operator=(const ReadLock &) = delete;

    bool CanRelease() const { return m_own; }
    void take()
    {
        if (m_own)
            m_source.execute(QStringLiteral("BEGIN"));
        m_held = true;
        m_source.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
    void release()
    {
        if (m_own && m_held && sqlite3_get_autocommit(m_source.handle()) == 0)
            m_source.execute(QStringLiteral("COMMIT"));
        m_held = false;
    }

private:
    Database &m_source;
    bool m_own;
    bool m_held = false;
};

bool readAt(sqlite3_file *file, char *to, qint64 size, qint64 offset)
{
    return file->pMethods->xRead(file, to, int(size), offset) == SQLITE_OK;
}

quint64 rotl(quint64 x, int r)
{
    return (x << r) | (x >> (64 - r));
}

constexpr quint64 P1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 P2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 P3 = 0x165667B19E3779F9ULL;
constexpr quint64 P4 = 0x85EBCA77C2B2AE63ULL;
constexpr quint64 P5 = 0x27D4EB2F165667C5ULL;

quint64 read64(const uchar *p)
{
    quint64 v;
    std::memcpy(&v, p, 8);
    return v; // the machine's order: the hash is compared on machines alike
}

quint32 read32(const uchar *p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

quint64 round64(quint64 acc, quint64 input)
{
    return rotl(acc + input * P2, 31) * P1;
}

quint64 merge64(quint64 acc, quint64 value)
{
    return (acc ^ round64(0, value)) * P1 + P4;
}

} // namespace

quint64 hash64(const void *data, qint64 size)
{
    const auto *p = static_cast<const uchar *>(data);
    const uchar *const end = p + size;
    quint64 h;
    if (size >= 32) {
        quint64 v1 = P1 + P2, v2 = P2, v3 = 0, v4 = quint64(0) - P1;
        for (const uchar *limit = end - 32; p <= limit; p += 32) {
            v1 = round64(v1, read64(p));
            v2 = round64(v2, read64(p + 8));
            v3 = round64(v3, read64(p + 16));
            v4 = round64(v4, read64(p + 24));
        }
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
        h = merge64(merge64(merge64(merge64(h, v1), v2), v3), v4);
    } else {
        h = P5;
    }
    h += quint64(size);
    for (; p + 8 <= end; p += 8)
        h = rotl(h ^ round64(0, read64(p)), 27) * P1 + P4;
    if (p + 4 <= end) {
        h = rotl(h ^ (quint64(read32(p)) * P1), 23) * P2 + P3;
        p += 4;
    }
    for (; p < end; ++p)
        h = rotl(h ^ (*p * P5), 11) * P1;
    h ^= h >> 33;
    h *= P2;
    h ^= h >> 29;
    h *= P3;
    h ^= h >> 32;
    return h;
}

int ServeCopyBytes(sqlite3 *handle, char *bytes, qint64 size)
{
    int rc = sqlite3_deserialize(handle, "main", reinterpret_cast<unsigned char *>(bytes), size, size,
                                 SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK)
        return rc;
    // pages are read where they lie, not copied into the page cache first
    const QByteArray settings = "PRAGMA cache_size = -16000; PRAGMA mmap_size = " + QByteArray::number(size);
    return sqlite3_exec(handle, settings.constData(), nullptr, nullptr, nullptr);
}

QByteArray engineLibraryVersion()
{
    return QByteArray(sqlite3_libversion()) + ' ' + sqlite3_sourceid();
}

void SetFileCopyPieces(qint64 bytes, std::function<void()> between)
{
    testPieces() = TestPieces{bytes, std::move(between)};
}

std::unique_ptr<FileCopy> FileCopy::read(Database &source)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(source.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return nullptr;
    std::unique_ptr<FileCopy> copy(new FileCopy);
    const TestPieces &pieces = testPieces();
    ReadLock lock(source);
    QElapsedTimer held;
    for (;;) {
        // under the lock: the header and the size this reading copies
        copy->m_header = QByteArray(kHeaderSize, '\0');
        sqlite3_int64 size = 0;
        if (file->pMethods->xFileSize(file, &size) != SQLITE_OK || size < kHeaderSize
            || !readAt(file, copy->m_header.data(), kHeaderSize, 0))
            return nullptr;
        if (copy->m_header.at(18) == 2 || copy->m_header.at(19) == 2)
            return nullptr; // WAL mode: the log is no part of the bytes
        if (size != copy->m_size && !copy->allocate(size))
            return nullptr;
        held.start();
        qint64 offset = 0;
        bool changed = false;
        while (offset < size && !changed) {
            const bool sliced = pieces.bytes > 0 ? offset > 0 && offset % pieces.bytes == 0
                                                 : held.elapsed() >= kLockSliceMs;
            if (sliced && lock.CanRelease() && copy->m_restarts < kMostRestarts) {
                // a commit waiting for the lock goes through now
                lock.release();
                if (pieces.between)
                    pieces.between();
                lock.take();
                held.start();
                char version[kVersionSize];
                sqlite3_int64 now = 0;
                changed = file->pMethods->xFileSize(file, &now) != SQLITE_OK || now != size
                          || !readAt(file, version, kVersionSize, kVersionAt)
                          || std::memcmp(version, copy->m_header.constData() + kVersionAt, kVersionSize) != 0;
                if (changed)
                    break;
            }
            const qint64 n = std::min(pieces.bytes > 0 ? pieces.bytes - offset % pieces.bytes : kChunk, size - offset);
            if (!readAt(file, copy->m_bytes + offset, n, offset))
                return nullptr;
            offset += n;
        }
        if (!changed)
            break;
        ++copy->m_restarts; // another program wrote the file: read it as it is now
    }
    lock.release();
    copy->m_database = Database::openCopy(source.filePath(), copy->m_bytes, copy->m_size);
    return copy;
}

FileCopy::~FileCopy()
{
    release();
}

bool FileCopy::allocate(qint64 size)
{
    release();
    const qint64 mapped = (size + kHugePage - 1) / kHugePage * kHugePage;
    void *bytes = ::mmap(nullptr, size_t(mapped), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (bytes == MAP_FAILED)
        return false;
    ::madvise(bytes, size_t(mapped), MADV_HUGEPAGE); // a hint: small pages do as well, only slower
    m_bytes = static_cast<char *>(bytes);
    m_mapped = mapped;
    m_size = size;
    return true;
}

void FileCopy::release()
{
    m_database.reset();
    if (m_bytes)
        ::munmap(m_bytes, size_t(m_mapped));
    m_bytes = nullptr;
    m_mapped = 0;
    m_size = 0;
}

QString FileCopy::file() const
{
    return m_database->filePath();
}

quint32 FileCopy::changeCounter() const
{
    const auto *h = reinterpret_cast<const uchar *>(m_header.constData());
    return (quint32(h[24]) << 24) | (quint32(h[25]) << 16) | (quint32(h[26]) << 8) | quint32(h[27]);
}

quint64 FileCopy::hash() const
{
    if (!m_hashed) {
        m_hash = hash64(m_bytes, m_size);
        m_hashed = true;
    }
    return m_hash;
}

namespace {

// The interruptions of the checks and the tests' hold.
std::mutex g_checks;
std::condition_variable g_released;
bool g_hold = false;
int g_held = 0;

// The engine's instructions between two looks at an interruption.
constexpr int kProgressSteps = 10000;

} // namespace

CopyCheck::Outcome CopyCheck::run()
{
    if (m_interrupted)
        return Outcome::Interrupted;
    sqlite3 *handle = nullptr;
    // used by this thread alone (an interruption only sets a flag)
    int rc = sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // closed whatever happens; no interruption reaches it once it is gone
    struct Close
    {
        CopyCheck &check;
        sqlite3 *&handle;
        ~Close()
        {
            {
                const std::lock_guard<std::mutex> lock(g_checks);
                check.m_handle = nullptr;
            }
            sqlite3_close_v2(handle);
        }
    } close{*this, handle};
    auto failed = [&](int code) {
        m_code = engineCodeFor(code, handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString());
        return Outcome::Failed;
    };
    if (rc != SQLITE_OK)
        return failed(rc);
    if (!registerCollations(handle))
        return failed(SQLITE_ERROR);
    // the copy's bytes, never written
    if ((rc = ServeCopyBytes(handle, const_cast<char *>(m_copy.bytes()), m_copy.size())) != SQLITE_OK)
        return failed(rc);
    {
        const std::lock_guard<std::mutex> lock(g_checks);
        m_handle = handle;
        // held for a test: at the check's very first steps
        sqlite3_progress_handler(handle, g_hold ? 1 : kProgressSteps, &CopyCheck::onProgress, this);
    }
    sqlite3_stmt *statement = nullptr;
    rc = sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &statement, nullptr);
    if (rc != SQLITE_OK)
        return m_interrupted ? Outcome::Interrupted : failed(rc);
    bool damaged = false;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto *line = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        if (!line || std::strcmp(line, "ok") != 0)
            damaged = true;
    }
    sqlite3_finalize(statement);
    if (m_interrupted)
        return Outcome::Interrupted;
    if (rc != SQLITE_DONE)
        return rc == SQLITE_INTERRUPT ? Outcome::Interrupted : failed(sqlite3_extended_errcode(handle));
    return damaged ? Outcome::Damaged : Outcome::Intact;
}

void CopyCheck::interrupt()
{
    const std::lock_guard<std::mutex> lock(g_checks);
    m_interrupted = true;
    if (m_handle)
        sqlite3_interrupt(m_handle);
    g_released.notify_all();
}

int CopyCheck::onProgress(void *self)
{
    auto *check = static_cast<CopyCheck *>(self);
    std::unique_lock<std::mutex> lock(g_checks);
    if (g_hold && !check->m_interrupted) {
        ++g_held;
        g_released.wait(lock, [&] { return !g_hold || check->m_interrupted; });
        --g_held;
    }
    return check->m_interrupted ? 1 : 0;
}

void CopyCheck::Hold(bool held)
{
    const std::lock_guard<std::mutex> lock(g_checks);
    g_hold = held;
    g_released.notify_all();
}

int CopyCheck::Held()
{
    const std::lock_guard<std::mutex> lock(g_checks);
    return g_held;
}

} // namespace rdesk::db
