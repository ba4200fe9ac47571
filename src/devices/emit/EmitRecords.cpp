/*
 * Turns Emit records into card images and MTR status values, and builds the byte strings of the
 * commands. The three card decoders set device type, id and read time themselves, then hand the
 * card bytes to fillCard with the positions at which their layout puts number, week, entries and
 * text. An ETR or RTR line is first turned from characters back into bytes. The decoders read
 * through at and part, so a position outside the record gives 0 or no bytes. No state is kept
 * between calls.
 */
#include "devices/emit/EmitRecords.h"

#include "data/PmMLComp.h"
#include "platform/Codec.h"

namespace rdesk {

namespace {

const QDate kDayZero(1899, 12, 30);

// The byte at 1-based position `pos`; 0 outside the record.
quint8 at(const QByteArray &r, int pos)
{
    return pos >= 1 && pos <= r.size() ? quint8(r[pos - 1]) : 0;
}

// `n` bytes from 1-based position `pos` (shorter when the record ends).
QByteArray part(const QByteArray &r, int pos, int n)
{
    return pos >= 1 && pos <= r.size() ? r.mid(pos - 1, n) : QByteArray();
}

// Fills the card fields shared by every device from the card bytes.
// `number`, `week`, `entries` and `text` are 1-based positions in `data`.
void fillCard(TEmitControlCard &card, const QByteArray &data, int number, int week, int entries,
              int text)
{
    card.CardExtra = -1;
    card.CardNo = qint32(Long3FromBytes(part(data, number, 3)));
    card.ProdWeek = at(data, week);
    const int year = at(data, week + 1);
    // Same pivot as in DateTimeFromBytes: 91 gives 1991, 90 gives 2090 and 5 gives 2005.
    card.ProdYear = year > 90 ? 1900 + year : 2000 + year;
    QByteArray t = part(data, text, EmitTextLength);
    qsizetype b = 0, e = t.size();
    // Blanks and control codes go at both ends, before decoding. The quint8 cast matters where
    // char is signed: 0xE4 would compare as negative and be cut off like a blank.
    while (b < e && quint8(t[b]) <= 32)
        ++b;
    while (e > b && quint8(t[e - 1]) <= 32)
        --e;
    card.Text = decodeWin1252(t.mid(b, e - b)).left(EmitTextLength);
    for (int i = 0; i < EmitEntryCount; ++i) {
        // An entry is one code byte and two time bytes. With entries at 11, i = 2 reads the code
        // at 17 and the time at 18 and 19; 50 entries take 150 bytes and end right before the text
        // at 161.
        const int p = entries + 3 * i;
        card.Entries[i].Code = at(data, p);
        card.Entries[i].Day = -1;
        // Seconds become tenths: the bytes 2C 01 are 300 s and are stored as 3000.
        card.Entries[i].Time = qint32(WordFromBytes(part(data, p + 1, 2))) * 10;
    }
}

} // namespace

quint32 WordFromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 2)
        return 0;
    // Each byte passes through quint8 first, since a signed char 0xFF would widen to 0xFFFFFFFF
    // and set all higher bits.
    return quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8;
}

quint32 Long3FromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 3)
        return 0;
    return quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 | quint32(quint8(bytes[2])) << 16;
}

quint32 LongFromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 4)
        return 0;
    return quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 | quint32(quint8(bytes[2])) << 16
           | quint32(quint8(bytes[3])) << 24;
}

QByteArray BytesFromLong(quint32 value)
{
    QByteArray b(4, '\0');
    // Shifting the value keeps the result independent of the PC's own byte order: 300 gives 2C 01
    // 00 00.
    for (int i = 0; i < 4; ++i)
        b[i] = char((value >> (8 * i)) & 0xFF);
    return b;
}

QDateTime DateTimeFromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 6 || bytes == QByteArray(6, '\0'))
        return {};
    const int y = quint8(bytes[0]);
    const auto b = [&bytes](int i) { return int(quint8(bytes[i])); };
    const QDate d(y < 91 ? 2000 + y : 1900 + y, b(1), b(2));
    const QTime t{b(3), b(4), b(5)};
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

QByteArray ClockBytes(const QDateTime &t)
{
    QByteArray b(6, '\0');
    if (!t.isValid())
        return b;
    const QDate d = t.date();
    const QTime tm = t.time();
    // With two digits kept, DateTimeFromBytes gets the same year back only for 1991 to 2090.
    b[0] = char(d.year() % 100);
    b[1] = char(d.month());
    b[2] = char(d.day());
    b[3] = char(tm.hour());
    b[4] = char(tm.minute());
    b[5] = char(tm.second());
    return b;
}

QDateTime ETRTimeFromText(const QByteArray &text)
{
    if (text.size() != 10 || text == QByteArray(10, ' ') || text == QByteArray(10, '0'))
        return {};
    bool okM = false, okS = false;
    const int m = QString::fromLatin1(text.mid(0, 3)).trimmed().toInt(&okM);
    const int s = QString::fromLatin1(text.mid(4, 2)).trimmed().toInt(&okS);
    if (!okM || !okS || m < 0 || s < 0)
        return {};
    // "125:30" becomes 02:05:30. Three characters of minutes reach at most 999, which is 16:39, so
    // the hour stays in range; 60 or more seconds make the time invalid.
    const QTime t(m / 60, m % 60, s);
    if (!t.isValid())
        return {};
    return QDateTime(kDayZero, t);
}

QString EmitDeviceName(int type)
{
    switch (type) {
    case EmitReader250:
        return Translate(QStringLiteral("250 Reader"));
    case EmitMTR:
        return Translate(QStringLiteral("MTR"));
    case EmitETR:
        return Translate(QStringLiteral("ETR"));
    case EmitRTR:
        return Translate(QStringLiteral("RTR"));
    default:
        return Translate(QStringLiteral("Unbekanntes Emit-Geraet"));
    }
}

TEmitControlCard DecodeECard(const QByteArray &record, const QDateTime &now)
{
    TEmitControlCard card;
    card.DeviceType = EmitReader250;
    card.DeviceId = 0;
    card.ReadTime = now;
    fillCard(card, record, 3, 7, 11, 161);
    return card;
}

TEmitControlCard DecodeMTRCard(const QByteArray &record)
{
    TEmitControlCard card;
    card.DeviceType = EmitMTR;
    card.DeviceId = WordFromBytes(part(record, 7, 2));
    card.ReadTime = DateTimeFromBytes(part(record, 9, 6));
    // The text runs from 177 to 232, which leaves the check byte at 233 and the last byte out of
    // the card image.
    fillCard(card, record, 21, 24, 27, 177);
    return card;
}

TEmitControlCard DecodeETRCard(const QByteArray &line, quint8 type)
{
    TEmitControlCard card;
    card.DeviceType = type;
    card.DeviceId = 0;
    card.ReadTime = ETRTimeFromText(part(line, 20, 10));
    // 214 card bytes, two characters each, every character its code - 0x30.
    QByteArray data(214, '\0');
    for (int i = 0; i < 214; ++i) {
        // Characters after '9' simply continue the count, ':' being 10 and '?' 15, so these are
        // not the usual hex letters. The pair ";2" gives 11 * 16 + 2 = 178.
        const int hi = at(line, 30 + 2 * i) - 0x30;
        const int lo = at(line, 31 + 2 * i) - 0x30;
        data[i] = char((hi * 16 + lo) & 0xFF);
    }
    fillCard(card, data, 1, 5, 9, 159);
    return card;
}

TEmitMTRStatus DecodeMTRStatus(const QByteArray &record)
{
    TEmitMTRStatus s;
    s.MTRId = WordFromBytes(part(record, 7, 2));
    s.MTRClock = DateTimeFromBytes(part(record, 9, 6));
    s.Battery = at(record, 17);
    s.RecentPackage = LongFromBytes(part(record, 18, 4));
    s.OldestPackage = LongFromBytes(part(record, 22, 4));
    s.CurrentSessionStart = LongFromBytes(part(record, 26, 4));
    for (int i = 0; i < 7; ++i)
        s.PreviousSessionStarts[i] = LongFromBytes(part(record, 30 + 4 * i, 4));
    return s;
}

QByteArray StatusCommand() { return QByteArrayLiteral("/ST"); }
QByteArray ClearCommand() { return QByteArrayLiteral("/CL"); }
// Joining byte arrays keeps zero bytes, so an invalid `t` still sends six of them after "/SC".
QByteArray ClockCommand(const QDateTime &t) { return QByteArrayLiteral("/SC") + ClockBytes(t); }
QByteArray SendFromCommand(quint32 package) { return QByteArrayLiteral("/SB") + BytesFromLong(package); }
QByteArray PollCommand() { return QByteArrayLiteral("?\r"); }
QByteArray AckCommand() { return QByteArrayLiteral("+\r"); }

} // namespace rdesk
