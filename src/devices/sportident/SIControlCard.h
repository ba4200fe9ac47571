#pragma once
// The SportIdent card image and the decoders of what a station delivers:
// the memory image of an SI-card 5 or SI-card 6 into a `TControlCard`, an
// online punch into a `TOnlineStempel`, and the small encodings they share
// (time with the TD byte, control code, card number, dates). The drivers
// (XstDriv, SIV3ReadDriv, SIV3Driv) call them; the card record reads the
// results. All times are in tenths of a second.
//
// Byte positions are numbered from 0 within a 128-byte image. Frames given to
// the decoders start as the drivers keep them with their command byte removed.

#include "data/Sortlist.h"
#include "devices/cards/SITimeRecord.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <array>
#include <cstdint>
#include <optional>

namespace rdesk {

// A card image holds up to 192 punches: an SI-card 6 in 192-punch mode keeps
// punches 1-64 in blocks 6 and 7 and punches 65-192 in blocks 2 to 5.
constexpr int SI5MaxPunches = 36;
constexpr int SI6MaxPunches64 = 64;
constexpr int SI6MaxPunches = 192;
constexpr int SIExtraRecords = 48;
constexpr int SIImageSize = 128;

// Owner texts of an SI-card 6, by index into `TControlCard::OwnerTexts`.
enum TSIOwnerText {
    otFamilyName = 0, // block 0 bytes 48-67
    otFirstName = 1,  // block 0 bytes 68-87
    otSex = 2,        // block 1 bytes 112-115
    otClub = 3,       // block 0 bytes 92-127
    otCountry = 4,    // block 0 bytes 88-91
    otUserId = 5,     // block 1 bytes 0-15
    otPhone = 6,      // block 1 bytes 16-31
    otEMail = 7,      // block 1 bytes 32-67
    otStreet = 8,     // block 1 bytes 68-87
    otCity = 9,       // block 1 bytes 88-103
    otZip = 10,       // block 1 bytes 104-111
    otCount = 11
};

// A record whose every field is zero (the state of a record a card kind does
// not set).
inline TSITimeRecord ZeroTimeRecord() { return TSITimeRecord{0, 0, 0}; }

class TControlCard
{
public:
    TControlCard();

    QDateTime ProdDate;            // SI-card 6: block 1 bytes 124-127; null when not set
    std::uint8_t CardKind = 0;     // 5 or 6
    std::uint8_t HeaderByte = 0;   // SI-card 5: image byte 1
    std::uint16_t HeaderWord = 0;  // SI-card 5: image bytes 2-3
    std::int32_t CardNumber = 0;
    std::uint8_t CardSeries = 0;   // SI-card 5: image byte 6
    std::int32_t CardStartNumber = 0;
    std::int32_t NumberInMemory = 0; // SI-card 6: block 0 bytes 10-13
    // SI-card 5: image byte 23, one more than the number of punches.
    // SI-card 6: the number of punches on the card (up to 192).
    std::uint8_t PunchCount = 0;
    bool Valid = false;
    std::uint8_t SoftwareByte = 0; // SI-card 5: image byte 27
    std::array<TSITimeRecord, SI6MaxPunches> Punches;
    std::array<QString, otCount> OwnerTexts;
    QDate OwnerDate;               // SI-card 6: block 1 bytes 116-123 (date of birth)
    TSITimeRecord ClearRecord;
    TSITimeRecord CheckRecord;
    TSITimeRecord StartRecord;
    TSITimeRecord FinishRecord;    // SI-card 5: image bytes 21-22; SI-card 6: block 0 bytes 20-23
    TSITimeRecord LastPunchRecord; // SI-card 6: block 0 bytes 36-39
    std::uint8_t ExtraRecordCount = 0;
    std::array<std::uint16_t, SIExtraRecords> ExtraCodes{};

    bool IsValid() const { return Valid; }
    // The number of entries of `Punches` that hold the card's punches:
    // SI-card 5 PunchCount - 1 (at most 36), SI-card 6 PunchCount (at most 192).
    int PunchesHeld() const;
    QString OwnerFamilyName() const { return OwnerTexts[otFamilyName]; }
    QString OwnerFirstName() const { return OwnerTexts[otFirstName]; }
};

class TOnlineStempel
{
public:
    bool FromT = false;            // sent in a 'T' frame
    std::uint16_t Code = 0;
    std::int32_t CardNumber = 0;
    std::int32_t Weekday = -1;
    std::int32_t Time = NoTime;
    bool operator==(const TOnlineStempel &) const = default;
};

// Online punches in arrival order; the list owns them.
class TOnlineStempelList : public TPmSortedList<TOnlineStempel>
{
public:
    void AddStempel(bool fromT, std::uint16_t code, std::int32_t cardNumber, std::int32_t weekday,
                    std::int32_t time);
};

// ---- Small encodings --------------------------------------------------------

struct TSITdTime
{
    std::int32_t Time = NoTime;
    std::int32_t Weekday = -1;
};

// Time and weekday from the TD byte and the 12-hour seconds word.
TSITdTime DecodeTDTime(std::uint8_t td, std::uint8_t pth, std::uint8_t ptl);
// The station error time of a time word whose high byte is above 0xF0.
std::int32_t ErrorTimeValue(std::uint16_t word);
// "0.00", "Err" + hex digit, or empty.
QString TimeErrText(std::int32_t time);
// The number (numeric) or the translated weekday name; empty for none.
QString WeekdayText(std::int32_t day, bool numeric);
std::uint16_t DecodeCode(std::uint8_t td, std::uint8_t cn);
// kind 0 decides by b2 (6 when above 4, else 5); kinds other than 5 and 6 count as 5.
std::int32_t DecodeCardNumber(std::uint8_t b3, std::uint8_t b2, std::uint8_t b1, std::uint8_t b0,
                              int kind);
// Card number of an SI-card 6 insertion frame 'f' (bytes 4-7 big-endian);
// nullopt when the frame is shorter than 8 bytes or the number is below 1.
std::optional<std::int32_t> DecodeCardNumberFrame(const QByteArray &frame);

// Big-endian numbers; 0 when the length is not 4, 3 or 2.
std::int32_t BytesToInt32(const QByteArray &b);
std::int32_t BytesToInt24(const QByteArray &b);
std::uint16_t BytesToWord(const QByteArray &b);
// Dates; a null date when the length is wrong or all bytes are zero.
QDate BytesToDate3(const QByteArray &b);  // YY MM DD
QDate BytesToDate4(const QByteArray &b);  // DD MM CC YY
QDate TextToDate8(const QByteArray &b);   // "YYYYMMDD"
QTime BytesToTime3(const QByteArray &b);  // flag byte, seconds word
QDate SafeEncodeDate(int year, int month, int day); // 1 January 1900 when impossible
QTime SafeEncodeTime(int hour, int minute, int second); // 0:00 when impossible

// ---- Card images ------------------------------------------------------------

// frame = one byte, the 128-byte image, the sum byte. nullopt when the frame
// is too short to hold an image.
std::optional<TControlCard> DecodeSI5(const QByteArray &frame);

// frame = one byte, the block number byte, the 128-byte image, the sum byte.
// Fills `card` from block `block` (0..7). Block 0 must be decoded first: its
// punch count tells whether blocks 2 to 5 hold punches 65-192 or extra
// records. False when the frame is too short or the block number unknown.
bool DecodeSI6Block(const QByteArray &frame, int block, std::int32_t cardNumber, TControlCard &card);

// Which blocks beyond 0, 6 and 7 an SI-card 6 needs for its punches.
bool SI6NeedsBlock(const TControlCard &card, int block);

// Online punch frames 'S' and 'T' (with their command byte); nullopt for
// frames shorter than 10 bytes.
std::optional<TOnlineStempel> DecodeOnlinePunch(const QByteArray &frame);
// Legacy punch frame '3' (with its command byte); nullopt when shorter than 6.
std::optional<TOnlineStempel> DecodeLegacyPunch(const QByteArray &frame);

} // namespace rdesk
