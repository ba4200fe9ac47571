#include "devices/cards/SIKartenTXT.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rdesk {

namespace {

constexpr int OffEventFlag = 43, OffEventMark = 44;
constexpr std::uint8_t EventMarked = 1;
constexpr int OffChip = 13, OffInvalid = 35;
constexpr int OffSlotA = 270, OffSlotB = 280, OffSlotC = 290, OffSlotD = 300, OffSlotE = 310;
constexpr int OffPunches = 320;
constexpr int MaxLogPunches = 64;
constexpr int MaxLogEmitPunches = 50;

struct TextField
{
    int offset;
    int width;
};
// The owner's texts after the first two (birth date between them at 97).
constexpr TextField OwnerFirst{55, 20}, OwnerLast{76, 20}, Sex{105, 4}, Club{110, 36}, Country{147, 4},
    UserId{152, 16}, Phone{169, 16}, EMail{186, 36}, Street{223, 20}, City{244, 16}, Zip{261, 8};

class Writer
{
public:
    Writer() : m_b(ChipLogRecordSize, '\0') {}
    void u8(int off, std::uint8_t v) { m_b[off] = char(v); }
    void u16(int off, std::uint16_t v) { qToLittleEndian(v, m_b.data() + off); }
    void i32(int off, std::int32_t v) { qToLittleEndian(v, m_b.data() + off); }
    void f64(int off, double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        qToLittleEndian(bits, m_b.data() + off);
    }
    void text(TextField f, const QString &s)
    {
        const QByteArray bytes = encodeWin1252(s).left(f.width);
        m_b[f.offset] = char(bytes.size());
        std::memcpy(m_b.data() + f.offset + 1, bytes.constData(), size_t(bytes.size()));
    }
    void mark(const QByteArray &eventMark)
    {
        if (eventMark.size() != ChipLogEventMarkSize)
            return; // names no event
        u8(OffEventFlag, EventMarked);
        std::memcpy(m_b.data() + OffEventMark, eventMark.constData(), ChipLogEventMarkSize);
    }
    void slot(int off, const TSITimeRecord &r)
    {
        u16(off, r.Code);
        i32(off + 2, r.Day);
        i32(off + 6, r.Time);
    }
    const QByteArray &bytes() const { return m_b; }

private:
    QByteArray m_b;
};

class Reader
{
public:
    explicit Reader(const QByteArray &b) : m_p(b.constData()) {}
    std::uint8_t u8(int off) const { return std::uint8_t(m_p[off]); }
    std::uint16_t u16(int off) const { return qFromLittleEndian<std::uint16_t>(m_p + off); }
    std::int32_t i32(int off) const { return qFromLittleEndian<std::int32_t>(m_p + off); }
    double f64(int off) const
    {
        const quint64 bits = qFromLittleEndian<quint64>(m_p + off);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    QString text(TextField f) const
    {
        const int n = std::min<int>(u8(f.offset), f.width);
        return decodeWin1252(QByteArray(m_p + f.offset + 1, n));
    }
    TSITimeRecord slot(int off) const { return {u16(off), i32(off + 2), i32(off + 6)}; }

private:
    const char *m_p;
};

} // namespace

// ---- The file ----------------------------------------------------------------------

bool CardFileValid(const QString &fileName)
{
    QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        throw EUserError(Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")) + QLatin1Char(' ')
                         + QDir::toNativeSeparators(fileName));
    return info.size() % ChipLogRecordSize == 0;
}

QString SetAsideCopyName(const QString &fileName, int k)
{
    return fileName + QStringLiteral("V96") + (k > 1 ? QLatin1Char('-') + QString::number(k) : QString());
}

bool SetAsideCardFile(const QString &fileName)
{
    QString copy;
    for (int k = 1; k <= MaxSetAsideCopies && copy.isEmpty(); ++k)
        if (!paths::entryExists(SetAsideCopyName(fileName, k)))
            copy = SetAsideCopyName(fileName, k);
    if (copy.isEmpty() || !QFile::copy(fileName, copy))
        return false;
    // The copy is on the disk before the log is emptied.
    if (!paths::syncToDisk(copy) || !paths::syncToDisk(paths::folderOf(copy)))
        return false;
    return QFile::resize(fileName, 0);
}

QString NumberedCardFileName(const QString &fileName, int k)
{
    const QFileInfo info(fileName);
    static const QRegularExpression pattern(QStringLiteral("^(silog\\d{4})(\\d*)(R?)(\\.sid)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(info.fileName());
    const QString name = m.hasMatch()
                             ? m.captured(1) + QString::number(k) + m.captured(3) + m.captured(4)
                             : info.completeBaseName() + QLatin1Char('_') + QString::number(k) + QLatin1Char('.')
                                   + info.suffix();
    return info.dir().filePath(name);
}

void OpenCardFile(QString &fileName, TCardFile &file)
{
    auto createEmpty = [](const QString &name) {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly))
            throw EUserError(FileWriteErrorText(name));
    };
    file.File.close();
    if (!QFileInfo::exists(fileName)) {
        createEmpty(fileName);
    } else if (!CardFileValid(fileName) && !SetAsideCardFile(fileName)) {
        // Never write on behind a broken record: start the next log of the event.
        QString next;
        for (int k = 1;; ++k) {
            next = NumberedCardFileName(fileName, k);
            if (!QFileInfo::exists(next))
                break;
        }
        ShowError(Translate(QStringLiteral("Die Chip-Protokolldatei hat eine fehlerhafte Laenge und konnte nicht "
                                           "gesichert werden:"))
                  + QLatin1Char(' ') + MessageArg(QDir::toNativeSeparators(fileName)) + QLatin1Char('\n')
                  + Translate(QStringLiteral("Neue Chip-Protokolldatei:")) + QLatin1Char(' ')
                  + MessageArg(QDir::toNativeSeparators(next)));
        createEmpty(next);
        fileName = next;
    }
    file.File.setFileName(fileName);
    if (!file.File.open(QIODevice::ReadWrite))
        throw EUserError(FileWriteErrorText(fileName));
}

// ---- Records -------------------------------------------------------------------------

QByteArray TTxtSITeilnSatz::EncodeRecord()
{
    Writer w;
    w.u8(0, SCVersion);
    w.f64(1, ProdDatum);
    w.i32(9, CardStartNo);
    w.i32(13, SIKartenNr);
    w.f64(17, SILesezeit);
    w.f64(25, SIManzeit);
    w.u16(33, std::uint16_t(SICnt + 1));
    w.u8(35, 0);
    w.u16(36, CardStartNoLow);
    w.u8(42, LogByte);
    w.mark(EventMark);
    w.text(OwnerFirst, OwnerFirstName);
    w.text(OwnerLast, OwnerLastName);
    w.f64(97, OwnerBirthDate);
    w.text(Sex, OwnerSex);
    w.text(Club, OwnerClub);
    w.text(Country, OwnerCountry);
    w.text(UserId, OwnerUserId);
    w.text(Phone, OwnerPhone);
    w.text(EMail, OwnerEMail);
    w.text(Street, OwnerStreet);
    w.text(City, OwnerCity);
    w.text(Zip, OwnerZip);
    if (IsEmit()) {
        for (TSITimeRecord *r : {&ClearRec, &StartRec, &FinishRec})
            r->Time = EventToEmit(r->Time);
        w.slot(OffSlotA, ClearRec);
        w.slot(OffSlotC, StartRec);
        w.slot(OffSlotD, LastRec);
        w.slot(OffSlotE, FinishRec);
        for (int k = 0; k < std::min(Punches.Count(), MaxLogEmitPunches); ++k)
            w.slot(OffPunches + 10 * k, {Punches[k]->Code, 0, EventToEmit(Punches[k]->Time)});
        CheckRec.Time = CheckTimeAsCard(); // last: back to card times
        w.slot(OffSlotB, CheckRec);
    } else if (Is24Hour()) {
        for (TSITimeRecord *r : {&CheckRec, &ClearRec, &StartRec, &LastRec, &FinishRec})
            EventToDayTime(r->Time, r->Day, r->Time);
        w.slot(OffSlotB, CheckRec);
        w.slot(OffSlotA, ClearRec);
        w.slot(OffSlotC, StartRec);
        w.slot(OffSlotD, LastRec);
        w.slot(OffSlotE, FinishRec);
        for (int k = 0; k < std::min(Punches.Count(), MaxLogPunches); ++k) {
            TSITimeRecord r{Punches[k]->Code, -1, NoTime};
            EventToDayTime(Punches[k]->Time, r.Day, r.Time);
            w.slot(OffPunches + 10 * k, r);
        }
    } else {
        for (TSITimeRecord *r : {&StartRec, &FinishRec, &CheckRec, &ClearRec, &LastRec})
            r->Time = HalfDayFromEvent(r->Time);
        for (int i = 0; i < Punches.Count(); ++i)
            Punches[i]->Time = HalfDayFromEvent(Punches[i]->Time);
        w.slot(OffSlotC, StartRec);
        w.slot(OffSlotE, FinishRec);
        w.slot(OffSlotB, CheckRec);
        w.u8(38, SI5Byte);
        w.u16(39, SI5Word);
        w.u8(41, CardSeries);
        for (int k = 0; k < std::min(Punches.Count(), MaxLogPunches); ++k)
            w.slot(OffPunches + 10 * k, {Punches[k]->Code, 0, Punches[k]->Time});
    }
    return w.bytes();
}

bool TTxtSITeilnSatz::WriteRecord(TCardFile &file)
{
    try {
        const QByteArray bytes = EncodeRecord();
        QFile &f = file.File;
        const qint64 size = f.size();
        if (size % ChipLogRecordSize != 0)
            throw EUserError(QStringLiteral("misaligned chip log"));
        qint64 at;
        if (RecNo < 0) {
            at = size;
            RecNo = std::int32_t(size / ChipLogRecordSize);
        } else {
            at = qint64(RecNo) * ChipLogRecordSize;
        }
        if (!f.seek(at) || f.write(bytes) != ChipLogRecordSize || !f.flush())
            throw EUserError(f.errorString());
        return true;
    } catch (const std::exception &) {
        ShowError(CardNotStoredText());
        return false;
    }
}

bool TTxtSITeilnSatz::DecodeRecord(const QByteArray &bytes)
{
    EventMark = ChipLogRecordMark(bytes);
    return DecodeChipLogRecord(*this, bytes);
}

// ---- The event of a record -------------------------------------------------------------------

namespace {

QByteArray hashedMark(const QString &eventId)
{
    return QCryptographicHash::hash(eventId.toUtf8(), QCryptographicHash::Sha256).left(ChipLogEventMarkSize);
}

} // namespace

QByteArray ChipLogEventMark(const QString &eventId)
{
    if (eventId.isEmpty())
        return {}; // every event without identity would share it
    return hashedMark(eventId);
}

QByteArray ChipLogRecordMark(const QByteArray &record)
{
    if (record.size() != ChipLogRecordSize || std::uint8_t(record[OffEventFlag]) != EventMarked)
        return {};
    // Written for an event without identity (as earlier versions marked
    // one): any such event may have read the card.
    static const QByteArray noIdentity = hashedMark(QString());
    const QByteArray mark = record.mid(OffEventMark, ChipLogEventMarkSize);
    return mark == noIdentity ? QByteArray() : mark;
}

TChipLogEvent ChipLogRecordEvent(const QByteArray &record, const QByteArray &eventMark)
{
    const QByteArray mark = ChipLogRecordMark(record);
    if (mark.isEmpty())
        return TChipLogEvent::NoEvent;
    return mark == eventMark ? TChipLogEvent::ThisEvent : TChipLogEvent::OtherEvent;
}

namespace {

bool readable(const QByteArray &record)
{
    return record.size() == ChipLogRecordSize && record[OffInvalid] == 0;
}

int chipOf(const QByteArray &record)
{
    return qFromLittleEndian<std::int32_t>(record.constData() + OffChip);
}

} // namespace

TChipLogEvents ChipLogEvents(const QString &fileName, const QByteArray &eventMark)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EUserError(Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")) + QLatin1Char(' ')
                         + QDir::toNativeSeparators(fileName));
    TChipLogEvents events;
    for (;;) {
        const QByteArray record = f.read(ChipLogRecordSize);
        if (record.size() < ChipLogRecordSize)
            break;
        if (!readable(record))
            continue;
        switch (ChipLogRecordEvent(record, eventMark)) {
        case TChipLogEvent::ThisEvent:
            ++events.ThisEvent;
            break;
        case TChipLogEvent::OtherEvent:
            events.OtherEvent << chipOf(record);
            break;
        case TChipLogEvent::NoEvent:
            events.NoEvent << chipOf(record);
            break;
        }
    }
    return events;
}

bool DecodeChipLogRecord(TSITeilnSatz &c, const QByteArray &bytes)
{
    if (bytes.size() != ChipLogRecordSize)
        return false;
    const Reader r(bytes);
    if (r.u8(35) != 0)
        return false;
    c.SCVersion = r.u8(0);
    c.ProdDatum = r.f64(1);
    c.CardStartNo = r.i32(9);
    c.SIKartenNr = r.i32(13);
    c.SILesezeit = r.f64(17);
    c.SIManzeit = r.f64(25);
    c.SICnt = r.u16(33);
    c.CardStartNoLow = r.u16(36);
    c.SI5Byte = r.u8(38);
    c.SI5Word = r.u16(39);
    c.CardSeries = r.u8(41);
    c.LogByte = r.u8(42);
    c.OwnerFirstName = r.text(OwnerFirst);
    c.OwnerLastName = r.text(OwnerLast);
    c.OwnerBirthDate = r.f64(97);
    c.OwnerSex = r.text(Sex);
    c.OwnerClub = r.text(Club);
    c.OwnerCountry = r.text(Country);
    c.OwnerUserId = r.text(UserId);
    c.OwnerPhone = r.text(Phone);
    c.OwnerEMail = r.text(EMail);
    c.OwnerStreet = r.text(Street);
    c.OwnerCity = r.text(City);
    c.OwnerZip = r.text(Zip);
    if (c.IsEmit()) {
        c.LastRec = r.slot(OffSlotD);
        c.CheckRec = r.slot(OffSlotB);
        c.ClearRec = r.slot(OffSlotA);
        c.StartRec = r.slot(OffSlotC);
        c.FinishRec = r.slot(OffSlotE);
        for (TSITimeRecord *t : {&c.ClearRec, &c.StartRec, &c.FinishRec})
            t->Time = c.EmitToEvent(t->Time);
        for (int k = 0; k < MaxLogEmitPunches; ++k) {
            const TSITimeRecord p = r.slot(OffPunches + 10 * k);
            if (p.Code == 0)
                break;
            c.Punches.AddStempel(0, p.Code, c.EmitToEvent(p.Time));
        }
        c.CheckRec.Time = c.EmitToEvent(c.CheckRec.Time);
    } else if (c.Is24Hour()) {
        c.ClearRec = r.slot(OffSlotA);
        c.CheckRec = r.slot(OffSlotB);
        c.StartRec = r.slot(OffSlotC);
        c.LastRec = r.slot(OffSlotD);
        c.FinishRec = r.slot(OffSlotE);
        for (TSITimeRecord *t : {&c.ClearRec, &c.CheckRec, &c.StartRec, &c.LastRec, &c.FinishRec})
            t->Time = c.DayTimeToEvent(t->Day, t->Time);
        for (int k = 0; k < MaxLogPunches; ++k) {
            const TSITimeRecord p = r.slot(OffPunches + 10 * k);
            if (p.Code == 0)
                break;
            c.Punches.AddStempel(0, p.Code, c.DayTimeToEvent(p.Day, p.Time));
        }
    } else {
        c.StartRec = r.slot(OffSlotC);
        c.FinishRec = r.slot(OffSlotE);
        c.CheckRec = r.slot(OffSlotB);
        for (int k = 0; k < MaxLogPunches; ++k) {
            const TSITimeRecord p = r.slot(OffPunches + 10 * k);
            if (p.Code == 0)
                break;
            c.Punches.AddStempel(0, p.Code, p.Time);
        }
        for (TSITimeRecord *t : {&c.StartRec, &c.FinishRec, &c.CheckRec, &c.ClearRec, &c.LastRec})
            t->Time = c.RelToZeroTime(t->Time);
        for (int i = 0; i < c.Punches.Count(); ++i)
            c.Punches[i]->Time = c.RelToZeroTime(c.Punches[i]->Time);
    }
    return true;
}

void TTxtSITeilnSatz::ReadRecord(TCardFile &file)
{
    Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
    EventMark.clear();
    SIKartenNr = -5;
    if (RecNo < 0 || file.RecordCount() < RecNo)
        return;
    try {
        QFile &f = file.File;
        if (!f.seek(qint64(RecNo) * ChipLogRecordSize))
            return;
        const QByteArray bytes = f.read(ChipLogRecordSize);
        if (bytes.size() != ChipLogRecordSize)
            return;
        if (!DecodeRecord(bytes)) {
            Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
            EventMark.clear();
            SIKartenNr = -5;
        }
    } catch (const std::exception &) {
        Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
        EventMark.clear();
    }
}

// ---- Cards kept while they wait for the event ------------------------------------------

namespace {

// A list begins with its header; a list without it was written before the
// notes named their event (record number and record only): its cards are
// refused, as they cannot be told to belong to the open event.
const QByteArray KeptListHeader = QByteArrayLiteral("RDKEPT2\n");
constexpr qint64 KeptEventSize = 32;                                     // SHA-256 of the event's identity
constexpr qint64 KeptNoteSize = 8 + KeptEventSize + ChipLogRecordSize;  // record number, event, record
constexpr qint64 UnmarkedNoteSize = 8 + ChipLogRecordSize;

bool writeAt(int fd, qint64 at, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        at += n;
        size -= n;
    }
    return true;
}

QByteArray readAt(int fd, qint64 at, qint64 size)
{
    QByteArray bytes(size, '\0');
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

QByteArray recNoBytes(qint64 recNo)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(recNo, bytes.data());
    return bytes;
}

// The open notes of a list.
QList<TKeptCard> readNotes(int fd)
{
    const bool marked = readAt(fd, 0, KeptListHeader.size()) == KeptListHeader;
    const qint64 size = marked ? KeptNoteSize : UnmarkedNoteSize;
    const qint64 event = marked ? KeptEventSize : 0;
    QList<TKeptCard> notes;
    for (qint64 at = marked ? KeptListHeader.size() : 0;; at += size) {
        const QByteArray note = readAt(fd, at, size);
        if (note.size() < size)
            break; // a note half written: its card was never acknowledged
        const qint64 recNo = qFromLittleEndian<qint64>(note.constData());
        if (recNo >= 0)
            notes.append({at, recNo, note.mid(8 + event), note.mid(8, event)});
    }
    return notes;
}

// Whether the list open as `fd` (and locked) is still the one under `name`:
// a desk that took it over removed it, and its notes are that desk's now.
bool stillNamed(int fd, const QString &name)
{
    struct stat held{}, named{};
    return ::fstat(fd, &held) == 0 && held.st_nlink > 0
           && ::stat(QFile::encodeName(name).constData(), &named) == 0 && named.st_ino == held.st_ino
           && named.st_dev == held.st_dev;
}

// The lists of kept cards beside the chip log.
QStringList keptLists(const QString &chipLogFile)
{
    const QFileInfo log(chipLogFile);
    QStringList lists;
    for (const QString &name :
         log.dir().entryList({log.fileName() + QStringLiteral(".*.wait")}, QDir::Files, QDir::Name))
        lists << log.dir().filePath(name);
    return lists;
}

// Opens the list `name` of another desk and locks it: -1 when it is gone or
// its desk still lives.
int lockEndedList(const QString &name)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillNamed(fd, name)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The chip log, opened for one step under the lock the desks of this
// computer share for it.
class TLockedChipLog
{
public:
    explicit TLockedChipLog(QString fileName) : m_name(std::move(fileName))
    {
        OpenCardFile(m_name, m_file);
        m_locked = ::flock(m_file.File.handle(), LOCK_EX) == 0;
    }
    ~TLockedChipLog() { m_file.File.close(); }
    bool Locked() const { return m_locked; }
    qint64 Records() const { return m_file.RecordCount(); }
    QByteArray Read(qint64 recNo)
    {
        QFile &f = m_file.File;
        return recNo >= 0 && recNo < Records() && f.seek(recNo * ChipLogRecordSize) ? f.read(ChipLogRecordSize)
                                                                                      : QByteArray();
    }
    // Writes `record` at `recNo` (at the end for Records()), through to the disk.
    bool Write(qint64 recNo, const QByteArray &record)
    {
        QFile &f = m_file.File;
        return record.size() == ChipLogRecordSize && f.size() % ChipLogRecordSize == 0
               && f.seek(recNo * ChipLogRecordSize) && f.write(record) == ChipLogRecordSize && f.flush()
               && paths::syncFileData(f.handle(), m_name);
    }
    // Where the log holds `record`: at `recNo` when it stands there, else
    // its first place (a rewrite of the log moved it); -1 when nowhere.
    qint64 Find(qint64 recNo, const QByteArray &record)
    {
        if (record.size() != ChipLogRecordSize)
            return -1;
        if (Read(recNo) == record)
            return recNo;
        const QByteArray all = ReadAll();
        for (qint64 at = 0; at + ChipLogRecordSize <= all.size(); at += ChipLogRecordSize)
            if (std::memcmp(all.constData() + at, record.constData(), ChipLogRecordSize) == 0)
                return at / ChipLogRecordSize;
        return -1;
    }
    // Its whole records.
    QByteArray ReadAll()
    {
        QFile &f = m_file.File;
        if (!f.seek(0))
            return {};
        return f.read(Records() * ChipLogRecordSize);
    }
    // The log becomes `records` (whole records), written from record
    // `from` on (the records before it stand there already) and cut after
    // them, through to the disk.
    bool Rewrite(qint64 from, const QByteArray &records)
    {
        QFile &f = m_file.File;
        const qint64 at = from * ChipLogRecordSize;
        return records.size() % ChipLogRecordSize == 0 && at <= records.size() && f.seek(at)
               && f.write(records.constData() + at, records.size() - at) == records.size() - at && f.flush()
               && f.resize(records.size()) && paths::syncFileData(f.handle(), m_name);
    }

private:
    QString m_name;
    TCardFile m_file;
    bool m_locked = false;
};

} // namespace

TKeptCards::TKeptCards(QString chipLogFile, const QString &eventId)
    : m_logFile(std::move(chipLogFile)),
      m_event(QCryptographicHash::hash(eventId.toUtf8(), QCryptographicHash::Sha256)) // KeptEventSize bytes
{
    m_ownFile = m_logFile + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid())
                + QStringLiteral(".wait");
}

TKeptCards::~TKeptCards()
{
    if (m_fd < 0)
        return;
    // Nothing left to store: the list goes (still locked, so nobody takes it over).
    if (m_open.isEmpty())
        QFile::remove(m_ownFile);
    ::close(m_fd); // lets the list go to the next desk
}

bool TKeptCards::openOwn()
{
    if (m_fd >= 0)
        return true;
    const QByteArray name = QFile::encodeName(m_ownFile);
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    if (st.st_size > 0) {
        // A list of this process id from an earlier run (its desk ended): it
        // is set aside under a name of its own and taken over as any ended
        // desk's list is.
        QString aside;
        for (int k = 1; aside.isEmpty() || paths::entryExists(aside); ++k)
            aside = m_logFile + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid())
                    + QLatin1Char('-') + QString::number(k) + QStringLiteral(".wait");
        const bool moved = ::rename(name.constData(), QFile::encodeName(aside).constData()) == 0;
        ::close(fd);
        if (!moved)
            return false;
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
    }
    // Its name on the disk before any note is written into it.
    if (!paths::syncToDisk(paths::folderOf(m_ownFile))) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

qint64 TKeptCards::appendNote(qint64 recNo, const QByteArray &record)
{
    const qint64 end = qint64(::lseek(m_fd, 0, SEEK_END));
    if (end < 0)
        return -1;
    // An empty list gets its header with its first note; a note half
    // written (the computer died) is written over: its card was never
    // acknowledged.
    const qint64 header = KeptListHeader.size();
    const qint64 at = end < header ? 0 : header + (end - header) / KeptNoteSize * KeptNoteSize;
    QByteArray bytes = at == 0 ? KeptListHeader : QByteArray();
    const qint64 note = at + bytes.size();
    bytes += recNoBytes(recNo) + m_event + record;
    if (!writeAt(m_fd, at, bytes.constData(), bytes.size()) || !paths::syncFileData(m_fd, m_ownFile))
        return -1;
    m_open.insert(note, TKeptCard{note, recNo, record, m_event});
    return note;
}

void TKeptCards::noteDone(qint64 note)
{
    if (!m_open.contains(note))
        return;
    const QByteArray done = recNoBytes(-1);
    bool ok = writeAt(m_fd, note, done.constData(), done.size());
    m_open.remove(note);
    if (m_open.isEmpty())
        ok = ::ftruncate(m_fd, 0) == 0 && ok;
    // A note not marked done here leaves its card to the check against the
    // event's cards when the list is taken over.
    ok = paths::syncFileData(m_fd, m_ownFile) && ok;
    Q_UNUSED(ok);
}

qint64 TKeptCards::Keep(const QByteArray &record)
{
    if (record.size() != ChipLogRecordSize || !openOwn())
        return -1;
    try {
        TLockedChipLog log(m_logFile);
        if (!log.Locked())
            return -1;
        const qint64 recNo = log.Records();
        // Noted first: a card in the log is never without its note or its
        // place in the event.
        const qint64 note = appendNote(recNo, record);
        if (note < 0)
            return -1;
        if (!log.Write(recNo, record)) {
            noteDone(note);
            return -1;
        }
        return note;
    } catch (const std::exception &) {
        return -1;
    }
}

bool TKeptCards::Stored(qint64 note, const QByteArray &record)
{
    const auto it = m_open.constFind(note);
    if (it == m_open.constEnd())
        return false;
    const TKeptCard kept = it.value();
    bool written = false;
    try {
        TLockedChipLog log(m_logFile);
        if (log.Locked()) {
            const qint64 at = log.Find(kept.RecNo, kept.Record);
            written = log.Write(at >= 0 ? at : log.Records(), record);
        }
    } catch (const std::exception &) {
        written = false;
    }
    noteDone(note);
    return written;
}

void TKeptCards::StoredBefore(qint64 note, const QByteArray &record)
{
    const auto it = m_open.constFind(note);
    if (it == m_open.constEnd())
        return;
    const TKeptCard kept = it.value();
    try {
        TLockedChipLog log(m_logFile);
        if (log.Locked()) {
            const qint64 at = log.Find(kept.RecNo, kept.Record);
            if (at >= 0 && !log.Write(at, record))
                qWarning("TKeptCards::StoredBefore: the chip log keeps the card as read");
        }
    } catch (const std::exception &) {
        logDiscardedError("TKeptCards::StoredBefore");
    }
    noteDone(note);
}

void TKeptCards::Drop(qint64 note)
{
    noteDone(note);
}

// A refused card stays in the log as it was read: appended when the log no
// longer holds it at its place (set aside meanwhile, or the desk ended
// between its note and its record).
// False when it could not be made sure of: its note then stays in its list.
bool TKeptCards::keepInLog(const TKeptCard &card)
{
    try {
        TLockedChipLog log(m_logFile);
        return log.Locked() && (log.Read(card.RecNo) == card.Record || log.Write(log.Records(), card.Record));
    } catch (const std::exception &) {
        logDiscardedError("TKeptCards::keepInLog");
        return false;
    }
}

QList<TKeptCard> TKeptCards::TakeOver()
{
    // A note of an event without identity names no event: any such event
    // (one deleted since) may have kept the card.
    static const QByteArray noIdentity = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha256);
    m_refused.clear();
    if (!openOwn())
        return {};
    for (const QString &file : keptLists(m_logFile)) {
        if (file == m_ownFile)
            continue;
        // A list whose desk still lives is locked: it stays with its desk.
        const int fd = lockEndedList(file);
        if (fd < 0)
            continue;
        bool all = true;
        for (const TKeptCard &card : readNotes(fd)) {
            if (card.Event == m_event && m_event != noIdentity) {
                all = appendNote(card.RecNo, card.Record) >= 0 && all;
            } else if (keepInLog(card)) {
                m_refused.append(card);
            } else {
                // the next desk that reads cards tries again
                all = false;
            }
        }
        // Removed only once every note is in this desk's list.
        if (all)
            QFile::remove(file);
        ::close(fd);
    }
    return m_open.values(); // in the order of the notes
}

// ---- Cards of other events ------------------------------------------------------------------

QString OtherEventsCopyName(const QString &fileName, int k)
{
    const QFileInfo info(fileName);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("_alt") + QString::number(k) + QLatin1Char('.')
                               + info.suffix());
}

namespace {

// Writes `records` into the new file `name`, through to the disk with its name.
bool writeCopy(const QString &name, const QByteArray &records)
{
    QFile copy(name);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool ok = copy.write(records) == records.size() && copy.flush() && paths::syncFileData(copy.handle(), name);
    copy.close();
    if (ok && paths::syncToDisk(paths::folderOf(name)))
        return true;
    QFile::remove(name);
    return false;
}

} // namespace

TOtherEventsSetAside SetAsideOtherEventsCards(const QString &fileName, const QByteArray &eventMark)
{
    TOtherEventsSetAside result;
    if (!QFileInfo::exists(fileName))
        return result;
    TLockedChipLog log(fileName);
    const QByteArray all = log.ReadAll();
    QByteArray others, kept;
    qint64 firstOther = -1;
    for (qint64 at = 0; at + ChipLogRecordSize <= all.size(); at += ChipLogRecordSize) {
        const QByteArray record = all.mid(at, ChipLogRecordSize);
        if (readable(record) && ChipLogRecordEvent(record, eventMark) == TChipLogEvent::OtherEvent) {
            if (firstOther < 0)
                firstOther = at / ChipLogRecordSize;
            others += record;
            result.Chips << chipOf(record);
        } else {
            kept += record;
        }
    }
    if (result.Chips.isEmpty() || !log.Locked())
        return result;
    // A file of their own each time (none is written over), the first free name.
    int k = 1;
    while (paths::entryExists(OtherEventsCopyName(fileName, k)))
        ++k;
    const QString copy = OtherEventsCopyName(fileName, k);
    // They leave the log only once they are safe in their file.
    if (!writeCopy(copy, others))
        return result;
    result.Copy = copy;
    if (!log.Rewrite(firstOther, kept))
        qWarning("SetAsideOtherEventsCards: the cards set aside stand in the chip log too");
    return result;
}

int RemoveKeptCardLists(const QString &chipLogFile)
{
    int removed = 0;
    for (const QString &file : keptLists(chipLogFile)) {
        const int fd = lockEndedList(file);
        if (fd < 0)
            continue;
        if (QFile::remove(file))
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace rdesk
