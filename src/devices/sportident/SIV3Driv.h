#pragma once
// TSIV3Treiber: the station driver. It reads what a single SportIdent
// station itself has stored: its system data (serial and board numbers,
// software version, mode, memory size) block by block, and, through the
// reader's backup memory operations, the punches or card images of its
// backup memory. It can also switch the station off.

#include "devices/sportident/SIV3ReadDriv.h"

#include <QDateTime>

#include <array>

namespace rdesk {

// One mode entry of a station (system blocks 5 to 14).
struct TStationModeEntry
{
    std::uint8_t SC = 0;
    bool SCTraining = false;
    std::uint8_t ModeId = 0;
    std::uint8_t CodeNr = 0;
    bool Flag34 = false;
    bool Flag31 = false;
    bool CPCAutosend = false;
    bool Flag4Bit4 = false;
    bool Flag4Bit0 = false;
    QDateTime WeckZeit;
    QDateTime EndeZeit;
};

// A station's system data as read from its system blocks.
struct TPostenDaten
{
    std::uint8_t Block2Byte12 = 0;
    std::int32_t BoardNumber = 0;
    std::int32_t MCNumber = 0;
    QString SoftVersion;
    QDateTime ProdDate;
    std::array<std::uint8_t, 3> Block1Bytes{};
    std::uint16_t Block1Word = 0;
    std::uint16_t Block2Word = 0;
    std::array<std::int32_t, 3> Block2Numbers{};
    std::uint8_t StationStatus = 0;
    std::uint8_t SCA = 0;
    QString Block3Text;
    std::int32_t BattKap = 0;
    std::int32_t BattVerbrauch = 0;
    QDateTime BattDatum;
    std::uint8_t Block3Flag = 0;
    std::uint8_t Cfg1 = 0;
    bool CfgValid = false;
    bool ActiveOn = false, RSPower = false, ExtTimer = false, RFModule = false, RTClock = false;
    std::uint8_t Cfg0 = 0;
    std::uint8_t BoardVersion = 0;
    std::uint8_t BMS = 0;
    std::uint8_t HWFunction = 0;
    std::array<std::uint8_t, 16> Block4Raw{};
    std::array<TStationModeEntry, 10> Modes;
};

// The translated name of a station mode; unknown modes by the access
// character ('M' master station, else normal station).
QString StationModeName(int mode, char access);

class TSIV3Treiber : public TSIV3LeseTreiber
{
    Q_OBJECT

public:
    explicit TSIV3Treiber(QWidget *owner);

    int LegacyCommandLength(std::uint8_t cmd) const override;

    // Reads system block n (0..14) into the record (three tries for a
    // malformed reply, then a read error).
    void ReadSystemBlock(int n, TPostenDaten &record);
    void ReadSystemData(TPostenDaten &record) { ReadSystemBlock(0, record); }
    void ReadModeData(int i, TPostenDaten &record) { ReadSystemBlock(14 - i, record); }
    void SendStationCommand(int n);
    void SwitchOff();

    // A station time (TD, seconds high, seconds low) against a base date.
    QDateTime StationTime(const QByteArray &three, bool relative, const QDate &base) const;
};

} // namespace rdesk
