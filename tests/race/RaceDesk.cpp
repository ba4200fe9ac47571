/*
 * Encodes a runner's card as raw station blocks, converts between race time and wall time from one
 * anchor pair and a speed, and reads the process's peak memory; no state is kept between calls.
 */
#include "RaceDesk.h"

#include <QFile>

#include <algorithm>

namespace rdesk::race {
namespace {

constexpr int HalfDaySecs = 12 * 3600;

// One 4-byte time record: TD byte (code bits 8-9, weekday 0, afternoon
// bit), low code byte, seconds of the half day (high, low). A negative time
// stays empty (0xEE), as on a card that holds no such record.
void putRecord(QByteArray &block, int pos, int code, int secs)
{
    if (secs < 0) {
        for (int i = 0; i < 4; ++i)
            block[pos + i] = char(0xEE);
        return;
    }
    // Times past midnight wrap. 13:00:00 is 46800, so pm is 1 and word 3600, stored as 0x0E 0x10.
    secs %= 2 * HalfDaySecs;
    const int pm = secs >= HalfDaySecs ? 1 : 0;
    const int word = secs % HalfDaySecs;
    block[pos] = char((((code >> 8) & 3) << 6) | pm);
    block[pos + 1] = char(code & 0xFF);
    block[pos + 2] = char(word >> 8);
    block[pos + 3] = char(word & 0xFF);
}

} // namespace

std::array<QByteArray, 8> SI6Blocks(const TRaceCard &card)
{
    std::array<QByteArray, 8> blocks;
    for (auto &b : blocks)
        b = QByteArray(128, char(0xEE));
    QByteArray &b0 = blocks[0];
    const auto number = std::uint32_t(card.Chip);
    b0[10] = char(number >> 24);
    b0[11] = char(number >> 16);
    b0[12] = char(number >> 8);
    b0[13] = char(number);
    // Two punch blocks hold 32 four-byte records each; punches past 64 are dropped, and the stored
    // count matches.
    const int count = std::min<int>(int(card.Punches.size()), 64);
    b0[18] = char(count);
    putRecord(b0, 20, 0, card.FinishSecs);
    putRecord(b0, 24, 0, card.StartSecs);
    for (int i = 0; i < count; ++i) {
        const auto &[code, secs] = card.Punches[i];
        // Punch 31 ends block 6 and punch 32 starts block 7; blocks 1 to 5 stay 0xEE.
        QByteArray &block = blocks[i < 32 ? 6 : 7];
        putRecord(block, 4 * (i % 32), code, secs);
    }
    return blocks;
}

double TRaceClock::Now() const
{
    return RaceSecs + double(QDateTime::currentMSecsSinceEpoch() - WallMs) * Speed / 1000.0;
}

qint64 TRaceClock::WallAt(double raceSecs) const
{
    // Inverse of Now(), so Speed must not be zero; at 300, 1200 race seconds take 4000 ms.
    return WallMs + qint64((raceSecs - RaceSecs) * 1000.0 / Speed);
}

QDateTime TRaceClock::NowOn(const QDate &day) const
{
    // Race times beyond 24 hours roll into the next day.
    return QDateTime(day, QTime(0, 0)).addMSecs(qint64(Now() * 1000.0));
}

qint64 PeakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace rdesk::race
