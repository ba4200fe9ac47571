#include "devices/cards/SIKartenTXT.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/Codec.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <cstring>

namespace rdesk {

namespace {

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

bool SetAsideCardFile(const QString &fileName)
{
    const QString copy = fileName + QStringLiteral("V96");
    if (QFileInfo::exists(copy) && !QFile::remove(copy))
        return false;
    if (!QFile::copy(fileName, copy))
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
    const Reader r(bytes);
    if (r.u8(35) != 0)
        return false;
    SCVersion = r.u8(0);
    ProdDatum = r.f64(1);
    CardStartNo = r.i32(9);
    SIKartenNr = r.i32(13);
    SILesezeit = r.f64(17);
    SIManzeit = r.f64(25);
    SICnt = r.u16(33);
    CardStartNoLow = r.u16(36);
    SI5Byte = r.u8(38);
    SI5Word = r.u16(39);
    CardSeries = r.u8(41);
    LogByte = r.u8(42);
    OwnerFirstName = r.text(OwnerFirst);
    OwnerLastName = r.text(OwnerLast);
    OwnerBirthDate = r.f64(97);
    OwnerSex = r.text(Sex);
    OwnerClub = r.text(Club);
    OwnerCountry = r.text(Country);
    OwnerUserId = r.text(UserId);
    OwnerPhone = r.text(Phone);
    OwnerEMail = r.text(EMail);
    OwnerStreet = r.text(Street);
    OwnerCity = r.text(City);
    OwnerZip = r.text(Zip);
    if (IsEmit()) {
        LastRec = r.slot(OffSlotD);
        CheckRec = r.slot(OffSlotB);
        ClearRec = r.slot(OffSlotA);
        StartRec = r.slot(OffSlotC);
        FinishRec = r.slot(OffSlotE);
        for (TSITimeRecord *t : {&ClearRec, &StartRec, &FinishRec})
            t->Time = EmitToEvent(t->Time);
        for (int k = 0; k < MaxLogEmitPunches; ++k) {
            const TSITimeRecord p = r.slot(OffPunches + 10 * k);
            if (p.Code == 0)
                break;
            Punches.AddStempel(0, p.Code, EmitToEvent(p.Time));
        }
        CheckRec.Time = EmitToEvent(CheckRec.Time);
    } else if (Is24Hour()) {
        ClearRec = r.slot(OffSlotA);
        CheckRec = r.slot(OffSlotB);
        StartRec = r.slot(OffSlotC);
        LastRec = r.slot(OffSlotD);
        FinishRec = r.slot(OffSlotE);
        for (TSITimeRecord *t : {&ClearRec, &CheckRec, &StartRec, &LastRec, &FinishRec})
            t->Time = DayTimeToEvent(t->Day, t->Time);
        for (int k = 0; k < MaxLogPunches; ++k) {
            const TSITimeRecord p = r.slot(OffPunches + 10 * k);
            if (p.Code == 0)
                break;
            Punches.AddStempel(0, p.Code, DayTimeToEvent(p.Day, p.Time));
        }
    } else {
        StartRec = r.slot(OffSlotC);
        FinishRec = r.slot(OffSlotE);
        CheckRec = r.slot(OffSlotB);
        for (int k = 0; k < MaxLogPunches; ++k) {
            const TSITimeRecord p = r.slot(OffPunches + 10 * k);
            if (p.Code == 0)
                break;
            Punches.AddStempel(0, p.Code, p.Time);
        }
        for (TSITimeRecord *t : {&StartRec, &FinishRec, &CheckRec, &ClearRec, &LastRec})
            t->Time = RelToZeroTime(t->Time);
        for (int i = 0; i < Punches.Count(); ++i)
            Punches[i]->Time = RelToZeroTime(Punches[i]->Time);
    }
    return true;
}

void TTxtSITeilnSatz::ReadRecord(TCardFile &file)
{
    Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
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
            SIKartenNr = -5;
        }
    } catch (const std::exception &) {
        Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
    }
}

} // namespace rdesk
