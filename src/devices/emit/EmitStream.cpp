#include "devices/emit/EmitStream.h"

#include "devices/emit/EmitRecords.h"

namespace rdesk {

namespace {

quint8 byteAt(const QByteArray &b, int pos) // 1-based
{
    return quint8(b[pos - 1]);
}

quint32 sumOf(const QByteArray &b, qsizetype from0, qsizetype n)
{
    quint32 s = 0;
    for (qsizetype i = from0; i < from0 + n; ++i)
        s += quint8(b[i]);
    return s;
}

} // namespace

void TEmitStream::SetDeviceType(quint8 type)
{
    m_type = type;
    m_buffer.clear();
}

void TEmitStream::Append(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    if (m_buffer.size() > MaxBuffer) {
        const qsizetype drop = m_buffer.size() - MaxBuffer;
        m_buffer.remove(0, drop);
        m_overflowed += drop;
    }
}

QList<QByteArray> TEmitStream::Extract()
{
    QList<QByteArray> records;
    int pos = 1;
    for (;;) {
        QByteArray r = ExtractRecord(pos);
        if (r.isEmpty())
            break;
        records.append(r);
    }
    if (pos > m_buffer.size())
        m_buffer.clear();
    else
        m_buffer.remove(0, pos - 1);
    return records;
}

int TEmitStream::FindSync(const QByteArray &buffer, int pos, int &skipped)
{
    const int len = int(buffer.size());
    skipped = 0;
    int i = pos;
    for (;;) {
        while (i <= len && byteAt(buffer, i) != 0xFF) {
            ++skipped;
            ++i;
        }
        int count = 0;
        while (i <= len && byteAt(buffer, i) == 0xFF) {
            ++count;
            ++i;
        }
        if (i <= len && count == 1) {
            // A lone 0xFF inside other bytes: skip it and the byte after it.
            ++i;
            skipped += 2;
            continue;
        }
        return count;
    }
}

QByteArray TEmitStream::ExtractRecord(int &pos) const
{
    switch (m_type) {
    case EmitReader250:
        return ExtractReaderRecord(pos);
    case EmitMTR:
        return ExtractMTRRecord(pos);
    default:
        return ExtractLine(pos);
    }
}

QByteArray TEmitStream::ExtractReaderRecord(int &pos) const
{
    const int len = int(m_buffer.size());
    for (;;) {
        int skipped = 0;
        const int count = FindSync(m_buffer, pos, skipped);
        pos += skipped; // noise before the run is dropped
        if (count < 2)
            return {};
        const int runStart = pos;
        for (int j = 0; j <= count - 2; ++j) {
            const int s = runStart + j;
            if (s + Emit250RecordSize - 1 > len) {
                pos = runStart; // wait for the rest
                return {};
            }
            const QByteArray candidate = m_buffer.mid(s - 1, Emit250RecordSize);
            if (CheckRecord(EmitReader250, candidate)) {
                pos = s + Emit250RecordSize;
                return candidate;
            }
        }
        // No start in the run gives a valid frame. A later sync run inside
        // the frame means this one was cut short: go on there.
        int skipped2 = 0;
        const int after = runStart + count;
        const int count2 = FindSync(m_buffer, after, skipped2);
        if (count2 >= 2 && after + skipped2 < runStart + Emit250RecordSize) {
            pos = after + skipped2;
            continue;
        }
        // A damaged frame: cut it as it is; its check reports the error.
        pos = runStart + Emit250RecordSize;
        return m_buffer.mid(runStart - 1, Emit250RecordSize);
    }
}

QByteArray TEmitStream::ExtractMTRRecord(int &pos) const
{
    const int len = int(m_buffer.size());
    int skipped = 0;
    int count = FindSync(m_buffer, pos, skipped);
    pos += skipped;
    if (count == 0)
        return {};
    // The byte after a sync (the record length) is never 0xFF: 0xFF before
    // the last four of a longer run are noise.
    if (count > 4) {
        pos += count - 4;
        count = 4;
    }
    const int start = pos;
    const int p = pos + count; // the length byte
    if (p + 1 > len) {        // the kind byte has not arrived
        pos = start;
        return {};
    }
    int size;
    switch (byteAt(m_buffer, p + 1)) {
    case 'M':
        size = EmitMTRCardData;
        break;
    case 'S':
        size = EmitMTRStatusData;
        break;
    default:
        // Unknown kind: the sync, length and kind bytes make a record that
        // fails its check; parsing goes on after them.
        size = 2;
        break;
    }
    const bool complete = p + size - 1 <= len;
    if (complete) {
        const QByteArray record = QByteArray(count, char(0xFF)) + m_buffer.mid(p - 1, size);
        if (size == 2 || CheckRecord(EmitMTR, record)) {
            pos = p + size;
            return record;
        }
    }
    // A record that does not pass (or has not arrived in full) and holds the
    // header of the next record was cut short: it ends where that record
    // begins, so that the next record is read. While the record waits for
    // its rest, only a complete and valid next record counts.
    if (size != 2) {
        const int last = complete ? p + size - 1 : len;
        for (int h = p + 1; h + 5 <= last; ++h) {
            if (!IsMTRHeader(m_buffer, h))
                continue;
            if (!complete) {
                const int nextSize = byteAt(m_buffer, h + 5) == 'M' ? EmitMTRCardData : EmitMTRStatusData;
                if (h + 4 + nextSize - 1 > len
                    || !CheckRecord(EmitMTR, m_buffer.mid(h - 1, 4 + nextSize)))
                    continue;
            }
            pos = h;
            return QByteArray(count, char(0xFF)) + m_buffer.mid(p - 1, h - p);
        }
    }
    if (!complete) {
        pos = start;
        return {};
    }
    pos = p + size;
    return QByteArray(count, char(0xFF)) + m_buffer.mid(p - 1, size);
}

bool TEmitStream::IsMTRHeader(const QByteArray &buffer, int h)
{
    // Four sync bytes, the length byte and the kind byte of a card or a
    // status record.
    if (h + 5 > buffer.size())
        return false;
    for (int i = 0; i < 4; ++i) {
        if (byteAt(buffer, h + i) != 0xFF)
            return false;
    }
    const quint8 length = byteAt(buffer, h + 4);
    const quint8 kind = byteAt(buffer, h + 5);
    return (length == EmitMTRCardData && kind == 'M') || (length == EmitMTRStatusData && kind == 'S');
}

QByteArray TEmitStream::ExtractLine(int &pos) const
{
    const qsizetype cr = m_buffer.indexOf('\r', pos - 1);
    if (cr < 0)
        return {};
    const QByteArray line = m_buffer.mid(pos - 1, cr - (pos - 1) + 1);
    pos = int(cr) + 2;
    return line;
}

bool TEmitStream::CheckRecord(quint8 deviceType, const QByteArray &record)
{
    const qsizetype n = record.size();
    switch (deviceType) {
    case EmitReader250:
        return n > 0 && (sumOf(record, 0, n) & 0xFF) == 0;
    case EmitMTR:
        return n >= 6 && (sumOf(record, 0, n - 2) & 0xFF) == quint8(record[n - 2])
               && quint8(record[4]) == n - 4;
    default: {
        if (n < 2)
            return false;
        quint32 s = sumOf(record, 0, n - 2) % 128;
        if (s < 32)
            s += 32;
        return s == quint8(record[n - 2]);
    }
    }
}

bool TEmitStream::IsStatusRecord(const QByteArray &record)
{
    return record.size() >= 6 && record[5] == 'S' && CheckRecord(EmitMTR, record);
}

} // namespace rdesk
