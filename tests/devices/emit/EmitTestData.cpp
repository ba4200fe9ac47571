/*
 * Supplies the Emit tests with bytes from two sources: captures read from the reference files, and
 * records built from a card number and a list of entries. The builders start from a zeroed record,
 * fill in header, entries and text at fixed offsets, and compute the check byte last, since it
 * covers all that precedes it. An ETR line is made from a finished 250 record. A test that alters
 * a built record afterwards therefore leaves it with an outdated check byte.
 */
#include "EmitTestData.h"

#include "support/TestFolder.h"

#include <QJsonDocument>

namespace rdesk::test {

QByteArray emitCapture(const QString &name)
{
    QByteArray out;
    for (const QByteArray &tok : readRefFile(QStringLiteral("emit/") + name).simplified().split(' ')) {
        if (!tok.isEmpty())
            out.append(char(tok.toInt(nullptr, 16)));
    }
    return out;
}

QJsonObject emitExpected()
{
    return QJsonDocument::fromJson(readRefFile(QStringLiteral("emit/emit-expected.json")))
        .object().value(QStringLiteral("files")).toObject();
}

QByteArray xor250(const QByteArray &bytes)
{
    QByteArray out = bytes;
    for (char &c : out)
        c = char(quint8(c) ^ Emit250Xor);
    return out;
}

namespace {

// Three bytes per entry: code, then seconds with the low byte first, so 3600 is stored as 10 0E.
// Entries beyond EmitEntryCount are ignored.
void putEntries(QByteArray &r, int first0, const QList<QPair<int, int>> &entries)
{
    for (int i = 0; i < entries.size() && i < EmitEntryCount; ++i) {
        r[first0 + 3 * i] = char(entries[i].first);
        r[first0 + 3 * i + 1] = char(entries[i].second & 0xFF);
        r[first0 + 3 * i + 2] = char((entries[i].second >> 8) & 0xFF);
    }
}

void putText(QByteArray &r, int first0)
{
    const QByteArray t = QByteArrayLiteral("Emit test");
    for (int i = 0; i < t.size(); ++i)
        r[first0 + i] = t[i];
}

quint8 sum(const QByteArray &r, qsizetype n)
{
    quint32 s = 0;
    for (qsizetype i = 0; i < n; ++i)
        s += quint8(r[i]);
    return quint8(s & 0xFF);
}

} // namespace

QByteArray build250Record(quint32 cardNo, const QList<QPair<int, int>> &entries)
{
    QByteArray r(Emit250RecordSize, '\0');
    r[0] = r[1] = char(0xFF);
    r[2] = char(cardNo & 0xFF);
    r[3] = char((cardNo >> 8) & 0xFF);
    r[4] = char((cardNo >> 16) & 0xFF);
    r[6] = char(27); // production week
    r[7] = char(14); // production year
    putEntries(r, 10, entries);
    putText(r, 160);
    // The complement brings the total to 0 modulo 256: a sum of 0x30 gives 0xD0. The mask turns
    // 256 into 0 when the sum is already 0.
    r[216] = char((256 - sum(r, 216)) & 0xFF);
    return r;
}

QByteArray buildMTRCard(quint32 cardNo, const QList<QPair<int, int>> &entries, const QDateTime &stamp)
{
    QByteArray r(EmitMTRCardSize, '\0');
    r[0] = r[1] = r[2] = r[3] = char(0xFF);
    r[4] = char(EmitMTRCardData);
    r[5] = 'M';
    r[6] = char(14209 & 0xFF);
    r[7] = char(14209 >> 8);
    r.replace(8, 6, ClockBytes(stamp.isValid() ? stamp : QDateTime(QDate(2019, 12, 9), QTime(22, 14, 1))));
    r[20] = char(cardNo & 0xFF);
    r[21] = char((cardNo >> 8) & 0xFF);
    r[22] = char((cardNo >> 16) & 0xFF);
    r[23] = char(27);
    r[24] = char(14);
    putEntries(r, 26, entries);
    putText(r, 176);
    // Here the check byte is the plain sum of bytes 0 to 231, not the complement as in a 250
    // record.
    r[232] = char(sum(r, 232));
    return r;
}

QByteArray buildMTRStatus(quint32 id, const QByteArray &clock6, quint8 battery, quint32 recent,
                          quint32 oldest)
{
    QByteArray r(EmitMTRStatusSize, '\0');
    r[0] = r[1] = r[2] = r[3] = char(0xFF);
    r[4] = char(EmitMTRStatusData);
    r[5] = 'S';
    r[6] = char(id & 0xFF);
    r[7] = char((id >> 8) & 0xFF);
    for (int i = 0; i < 6 && i < clock6.size(); ++i)
        r[8 + i] = clock6[i];
    r[16] = char(battery);
    r.replace(17, 4, BytesFromLong(recent));
    r.replace(21, 4, BytesFromLong(oldest));
    r.replace(25, 4, BytesFromLong(oldest));
    r[57] = char(sum(r, 57));
    return r;
}

QByteArray buildETRLine(char kind, const QByteArray &time10, const QByteArray &record250)
{
    QByteArray line(1, kind);
    line += QByteArray(18, ' ');
    line += time10.leftJustified(10, ' ', true);
    // Starts after the two sync bytes and stops before the check byte at 216.
    for (int i = 2; i < 216; ++i) {
        const quint8 b = quint8(record250[i]);
        // Each half byte becomes one character from 0x30 on, so 0xB0 is sent as ";0".
        line += char(0x30 + (b >> 4));
        line += char(0x30 + (b & 0x0F));
    }
    quint32 s = 0;
    for (char c : line)
        s += quint8(c);
    s %= 128;
    // Keeps the check character out of the control range, where a 13 would look like the closing
    // CR.
    if (s < 32)
        s += 32;
    line += char(s);
    line += '\r';
    return line;
}

} // namespace rdesk::test
