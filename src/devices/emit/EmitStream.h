#pragma once
// Cuts the byte stream of an Emit device into records and checks them.
//
// The Emit driver feeds every received block in (for the 250 Reader the
// values after the XOR with 0xDF) and takes out complete records: for the 250
// Reader and the MTR a record is the 0xFF sync run that preceded it followed
// by the fixed number of bytes of its kind; for the ETR and RTR it is one text
// line including its closing CR. Bytes that cannot start a record are dropped;
// an incomplete record stays buffered until the rest arrives. The buffer is
// bounded: when bytes keep arriving that never complete a record, the oldest
// are dropped.
//
// The 250 Reader sends no length and no kind, and its data may hold 0xFF
// bytes: the lowest byte of the card number follows the sync directly (card
// 208639 sends FF FF FF 2E 03), and times or text can hold FF FF. So the
// cutter takes a frame where its sum check passes: within a run of 0xFF it
// tries the frame at each start that leaves two sync bytes, first to last;
// when none passes and another sync run starts inside the failed frame (a
// frame cut short by lifting the card, followed by the next frame), it goes
// on at that run; otherwise the failing frame is cut as it is, so that its
// check reports the read error. The MTR resynchronises the same way: a record
// that fails its check and holds the header of the next record was cut short;
// it ends there (and reports its error) and the next record is read.

#include <QByteArray>
#include <QList>

namespace rdesk {

class TEmitStream
{
public:
    static constexpr int MaxBuffer = 9000;

    explicit TEmitStream(quint8 deviceType = 0) : m_type(deviceType) {}

    quint8 DeviceType() const { return m_type; }
    // A new device type; the buffered bytes are dropped.
    void SetDeviceType(quint8 type);

    // Appends received bytes (already XORed for the 250 Reader).
    void Append(const QByteArray &bytes);
    // Cuts every complete record out of the buffer, in arrival order; what
    // is left is the start of an incomplete record.
    QList<QByteArray> Extract();
    // Drops every buffered byte.
    void Reset() { m_buffer.clear(); }
    qsizetype Buffered() const { return m_buffer.size(); }
    // Bytes dropped because the buffer was full, since creation.
    qint64 Overflowed() const { return m_overflowed; }

    // The length of the 0xFF run at or after 1-based `pos` of `buffer`;
    // `skipped` counts the bytes before it (a single 0xFF followed by another
    // byte is skipped together with that byte). 0 when there is no 0xFF, 1
    // only when a single 0xFF ends the buffer.
    static int FindSync(const QByteArray &buffer, int pos, int &skipped);

    // Checks a record of a device type: 250 Reader: the sum of all bytes is 0
    // modulo 256; MTR: the sum of all but the last two bytes modulo 256 is the
    // last-but-one byte and the fifth byte is the record length minus 4; ETR,
    // RTR: the sum of all but the last two characters modulo 128 (plus 32 when
    // below 32) is the last-but-one character.
    static bool CheckRecord(quint8 deviceType, const QByteArray &record);
    // An MTR status record: sixth byte 'S' and the MTR check passes.
    static bool IsStatusRecord(const QByteArray &record);
    // The header of an MTR record at 1-based `h`: four 0xFF, then 230 'M'
    // or 55 'S'.
    static bool IsMTRHeader(const QByteArray &buffer, int h);

private:
    // Cuts the next record from 1-based `pos`; empty when more bytes are
    // needed (then `pos` is where the incomplete record starts).
    QByteArray ExtractRecord(int &pos) const;
    QByteArray ExtractReaderRecord(int &pos) const;
    QByteArray ExtractMTRRecord(int &pos) const;
    QByteArray ExtractLine(int &pos) const;

    quint8 m_type;
    QByteArray m_buffer;
    qint64 m_overflowed = 0;
};

} // namespace rdesk
