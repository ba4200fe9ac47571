/*
 * Requests a station's system blocks, decodes their 14 data bytes into a TPostenDaten, and sends
 * the switch-off command. Block 0 also sets StationSoftVersion, by which StationTime picks the day
 * encoding for the mode blocks and the inherited backup reading picks its record size, so block 0
 * has to be read first. Automatic mode is off during an exchange, and a missing or wrong answer
 * ends in a read error and silentAbort.
 */
#include "devices/sportident/SIV3Driv.h"

#include "data/PmMLComp.h"
#include "platform/Errors.h"

namespace rdesk {

using namespace xst;

QString StationModeName(int mode, char access)
{
    switch (mode) {
    case 1:
    case 4: return Translate(QStringLiteral("Normale Station"));
    case 2: return Translate(QStringLiteral("Thermo-Drucker"));
    case 3: return Translate(QStringLiteral("Time Master"));
    case 5: return Translate(QStringLiteral("Master-Station"));
    default:
        return access == 'M' ? Translate(QStringLiteral("Master-Station"))
                             : Translate(QStringLiteral("Normale Station"));
    }
}

TSIV3Treiber::TSIV3Treiber(QWidget *owner) : TSIV3LeseTreiber(owner)
{
    setWindowTitle(QStringLiteral("SIV3 Trace") + (owner ? QStringLiteral(" - ") + owner->windowTitle() : QString()));
    NotifyOwner = true;
}

int TSIV3Treiber::LegacyCommandLength(std::uint8_t cmd) const
{
    // 17 bytes are the command, one further byte, the block address and 14 data bytes, the size
    // ReadSystemBlock insists on.
    switch (cmd) {
    case 'r':
    case 's': return 17;
    case 'x': return 3;
    default: return TSIV3LeseTreiber::LegacyCommandLength(cmd);
    }
}

// Bit 0 of the first byte adds twelve hours; the other two bytes are seconds, high byte first.
// Below version 270 the rest of the first byte counts days. From 270 on, bits 1 to 3 are the
// weekday and bits 4 and 5 the week: 0x15 gives 12 hours, weekday 2 and week 1, so 9 days.
QDateTime TSIV3Treiber::StationTime(const QByteArray &three, bool relative, const QDate &base) const
{
    if (three.size() != 3 || !base.isValid())
        return {};
    const std::uint8_t td = std::uint8_t(three[0]);
    int secs = std::uint8_t(three[1]) * 256 + std::uint8_t(three[2]);
    int days;
    if (StationSoftVersion < 270) {
        if (td & 1)
            secs += 12 * 3600;
        days = (td & ~1) / 2;
    } else {
        const int t = td & 0x3F;
        if (t & 1)
            secs += 12 * 3600;
        const int weekday = (t / 2) & 7;
        const int week = t / 16;
        days = week * 7 + weekday;
        // Counts from the base date's own weekday, Sunday being 0: the 9 days above become 6 for a
        // Wednesday.
        if (relative)
            days -= base.dayOfWeek() % 7;
    }
    return QDateTime(base, QTime(0, 0)).addDays(days).addSecs(secs);
}

void TSIV3Treiber::ReadSystemBlock(int n, TPostenDaten &record)
{
    BusyGuard busy(this);
    AutomaticMode = false;
    XstWaitTime() = 20;
    // A destructor, so that wait time and automatic mode come back on the error path too.
    struct Restore
    {
        TSIV3Treiber *d;
        ~Restore()
        {
            d->AutomaticMode = true;
            XstWaitTime() = 5;
        }
    } restore{this};
    const std::uint8_t address = std::uint8_t(n * 16);
    QByteArray reply;
    bool accepted = false;
    for (int attempt = 0; attempt < 3 && !accepted; ++attempt) {
        reply = SendAndWait(Command({'s', address}));
        // The length test keeps b(13) below in range, and the echoed address keeps an answer for
        // another block out of the record.
        accepted = reply.size() >= 17 && reply[0] == 's' && std::uint8_t(reply[2]) == address;
    }
    if (!accepted) {
        ReportError(ErrRead, {});
        silentAbort();
    }
    const int block = std::uint8_t(reply[2]) >> 4;
    const QByteArray d = reply.mid(3, 14);
    auto b = [&](int i) { return std::uint8_t(d[i]); };
    auto be = [&](int from, int len) {
        std::int32_t v = 0;
        for (int i = 0; i < len; ++i)
            v = v << 8 | b(from + i);
        return v;
    };
    auto date3 = [&](int from) {
        const QDate dt = BytesToDate3(d.mid(from, 3));
        return dt.isValid() ? QDateTime(dt, QTime(0, 0)) : QDateTime();
    };
    switch (block) {
    case 0: {
        record.SoftVersion = QString::fromLatin1(d.mid(5, 3));
        bool ok = false;
        const int v = record.SoftVersion.trimmed().toInt(&ok);
        // An unreadable version counts as 240 and so selects the formats for stations below 270.
        StationSoftVersion = ok ? v : 240;
        if (IsNewestStation()) {
            record.BoardNumber = be(0, 4);
            record.MCNumber = record.BoardNumber;
        } else {
            record.BoardNumber = be(0, 2);
            record.MCNumber = be(2, 2);
        }
        record.ProdDate = date3(8);
        // Example: 0x89 gives Cfg1 = 0x09 with CfgValid, RSPower and RTClock set.
        record.Cfg1 = b(11) & 0x7F;
        record.CfgValid = b(11) & 0x80;
        record.ActiveOn = b(11) & 0x10;
        record.RSPower = b(11) & 0x08;
        record.ExtTimer = b(11) & 0x04;
        record.RFModule = b(11) & 0x02;
        record.RTClock = b(11) & 0x01;
        record.Cfg0 = b(12);
        record.BoardVersion = b(12) & 0x0F;
        record.BMS = b(13);
        record.HWFunction = b(4);
        break;
    }
    case 1:
        record.Block1Bytes = {b(0), b(1), b(2)};
        record.Block1Word = std::uint16_t(be(3, 2));
        record.BattDatum = date3(5);
        record.BattKap = be(8, 4);
        break;
    case 2:
        record.StationStatus = b(0);
        record.Block2Word = std::uint16_t(be(1, 2));
        record.Block2Numbers = {be(3, 3), be(6, 3), be(9, 3)};
        record.Block2Byte12 = b(12);
        record.SCA = b(13);
        break;
    case 3: {
        record.Block3Flag = b(0) & 1;
        record.BattVerbrauch = be(4, 4);
        const QByteArray text = d.mid(8, 4);
        record.Block3Text = text == QByteArray(4, 0) ? QString() : QString::fromLatin1(text).trimmed();
        break;
    }
    case 4:
        for (int i = 0; i < 14; ++i)
            record.Block4Raw[std::size_t(i)] = b(i);
        break;
    default:
        if (block >= 5 && block <= 14) {
            // Block 14 goes to Modes[0] and block 5 to Modes[9], the same numbering as
            // ReadModeData.
            const int k = 14 - block;
            TStationModeEntry &m = record.Modes[std::size_t(k)];
            m.SC = b(0);
            m.SCTraining = b(0) & 0x20;
            m.ModeId = b(1);
            m.CodeNr = b(2);
            // Each of these two flags needs its three bits set together, not just one of them.
            m.Flag34 = (b(3) & 0x34) == 0x34;
            m.Flag31 = (b(3) & 0x31) == 0x31;
            m.CPCAutosend = b(4) & 0x02;
            m.Flag4Bit4 = b(4) & 0x10;
            m.Flag4Bit0 = b(4) & 0x01;
            const QDate date = BytesToDate3(d.mid(5, 3));
            // Entry 0 and training entries hold an absolute start, with the end counted from the
            // start's date. The others hold both times as offsets from the stored date. An invalid
            // date gives null times.
            if (k != 0 && !m.SCTraining) {
                m.WeckZeit = StationTime(d.mid(8, 3), true, date);
                m.EndeZeit = StationTime(d.mid(11, 3), true, date);
            } else {
                m.WeckZeit = date.isValid() ? QDateTime(date, BytesToTime3(d.mid(8, 3))) : QDateTime();
                m.EndeZeit = StationTime(d.mid(11, 3), false, m.WeckZeit.date());
            }
        }
        break;
    }
    QString text = QStringLiteral("$%1h:").arg(QString::number(block, 16).rightJustified(2, u'0').toUpper());
    for (char c : d)
        text += QStringLiteral(" %1").arg(std::uint8_t(c), 2, 16, QLatin1Char('0')).toUpper();
    LastSystemBlockText = text;
    if (Debug)
        Trace(text);
    if (NotifyOwner)
        emit DrvStation();
}

// n counts like the Modes index: n = 8 addresses (14 - 8) * 16 = 0x60. The reply has to repeat
// that address.
void TSIV3Treiber::SendStationCommand(int n)
{
    BusyGuard busy(this);
    AutomaticMode = false;
    XstWaitTime() = 20;
    struct Restore
    {
        TSIV3Treiber *d;
        ~Restore()
        {
            d->AutomaticMode = true;
            XstWaitTime() = 5;
        }
    } restore{this};
    const QByteArray request = Command({'x', std::uint8_t((14 - n) * 16)});
    const QByteArray reply = SendAndWait(request);
    if (!ReplyMatchesRequest(request, reply)) {
        ReportError(ErrRead, {});
        silentAbort();
    }
}

// ResetBuffers also discards cards and punches not yet taken, so fetch them before switching off.
void TSIV3Treiber::SwitchOff()
{
    SetLed(2);
    ResetBuffers();
    SendStationCommand(8);
    SetLed(0);
    ResetBuffers();
}

} // namespace rdesk
