#pragma once
// Emit records: the card image that the Emit driver fills from a card record,
// the MTR status it keeps, the decoders of the records the devices send and
// the commands the driver sends.
//
// Positions in the comments below are 1-based byte positions in the record as
// the driver cut it, sync bytes included. Multi-byte numbers are unsigned and
// stored least significant byte first. Punch times on the card are whole
// seconds on the card's own clock; the card image keeps tenths of a second.

#include "devices/cards/SITimeRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

namespace rdesk {

// Device types of the Emit driver.
enum TEmitDeviceType : quint8 {
    EmitReader250 = 0, // "250 Reader": 217-byte card records, every byte XOR 0xDF
    EmitMTR = 1,       // "MTR": card records 'M' and status records 'S'
    EmitETR = 2,       // "ETR": text lines, only as answers to a poll
    EmitRTR = 3,       // "RTR": as ETR
};

constexpr int EmitEntryCount = 50;     // entries on an Emit card
constexpr int EmitTextLength = 56;     // characters of the card's text
constexpr quint16 EmitReaderCode = 250; // the reader's own entry (reference punch)

// Sizes of the records (sync bytes included).
constexpr int Emit250RecordSize = 217;  // 2 sync + 215
constexpr int Emit250DataSize = 215;
constexpr int EmitMTRCardSize = 234;    // 4 sync + 230
constexpr int EmitMTRCardData = 230;
constexpr int EmitMTRStatusSize = 59;   // 4 sync + 55
constexpr int EmitMTRStatusData = 55;
constexpr quint8 Emit250Xor = 0xDF;     // the 250 Reader sends every byte XOR 0xDF

// The image of one Emit card as a device delivered it.
struct TEmitControlCard
{
    quint8 DeviceType = EmitReader250; // type of the driver that decoded the card
    quint32 DeviceId = 0;              // MTR id of the MTR that read it; 0 otherwise
    // MTR: the MTR's time stamp of the record; 250 Reader: the PC's date and
    // time when the record was decoded; ETR, RTR: the time of day from the
    // line on day number 0 (30 December 1899). Invalid (date-time 0) when the
    // device sent no time or an impossible one.
    QDateTime ReadTime;
    qint32 CardNo = 0;
    qint32 CardExtra = -1;             // always -1
    quint8 ProdWeek = 0;
    qint32 ProdYear = 0;               // four digits
    // Entry 1 (index 0) is the start entry. Code 0 and 254 end the used
    // entries, code 250 is a reader's entry. Time in tenths of a second on
    // the card's clock; Day is always -1.
    std::array<TSITimeRecord, EmitEntryCount> Entries{};
    QString Text;                      // at most 56 characters, trimmed

    TEmitControlCard()
    {
        for (TSITimeRecord &e : Entries)
            e = TSITimeRecord{0, -1, 0};
    }
};

// The last status an MTR sent.
struct TEmitMTRStatus
{
    quint32 MTRId = 0;
    QDateTime MTRClock;                // invalid (0) when impossible
    quint8 Battery = 0;                // 1 is a warning
    quint32 RecentPackage = 0;         // newest record stored
    quint32 OldestPackage = 0;         // oldest record still stored
    quint32 CurrentSessionStart = 0;
    std::array<quint32, 7> PreviousSessionStarts{};
};

// ---- Byte conversions --------------------------------------------------------
// 2, 3 and 4 bytes least significant first; a string of another length gives 0.
quint32 WordFromBytes(const QByteArray &bytes);
quint32 Long3FromBytes(const QByteArray &bytes);
quint32 LongFromBytes(const QByteArray &bytes);
// The 4 bytes of `value`, least significant first.
QByteArray BytesFromLong(quint32 value);
// Year (two digits, below 91 means 20xx), month, day, hour, minute, second.
// Six zero bytes, another length or an impossible date or time give an
// invalid date-time (0).
QDateTime DateTimeFromBytes(const QByteArray &bytes);
// Year modulo 100, month, day, hour, minute, second; an invalid date-time
// gives six zero bytes. Milliseconds are dropped.
QByteArray ClockBytes(const QDateTime &t);
// "mmm:ss" in 10 characters (minutes in 1-3, seconds in 5-6) as a time of day
// on day number 0; ten blanks, "0000000000", another length or a number that
// cannot be read give an invalid date-time (0).
QDateTime ETRTimeFromText(const QByteArray &text);
// The device name, translated: "250 Reader", "MTR", "ETR", "RTR", else
// "Unbekanntes Emit-Geraet".
QString EmitDeviceName(int type);

// ---- Decoders ----------------------------------------------------------------
// Each decodes a record that passed its check. `now` is the PC's date and
// time (read time of a 250 Reader card).
TEmitControlCard DecodeECard(const QByteArray &record, const QDateTime &now);
TEmitControlCard DecodeMTRCard(const QByteArray &record);
// An ETR/RTR card line; `type` is 2 or 3.
TEmitControlCard DecodeETRCard(const QByteArray &line, quint8 type);
TEmitMTRStatus DecodeMTRStatus(const QByteArray &record);

// ---- Commands ----------------------------------------------------------------
QByteArray StatusCommand();                    // "/ST"
QByteArray ClearCommand();                     // "/CL"
// "/SC" and the clock bytes of `t`; the driver picks `t` at the start of a
// second (see TEmitTreiber::SetMTRClock).
QByteArray ClockCommand(const QDateTime &t);
QByteArray SendFromCommand(quint32 package);   // "/SB" + 4 bytes
QByteArray PollCommand();                      // "?" CR
QByteArray AckCommand();                       // "+" CR

} // namespace rdesk
