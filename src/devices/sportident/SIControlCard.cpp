/*
 * Turns the raw bytes of a station into card records, punches, times and dates. DecodeSI5 builds a
 * whole card from one frame, while DecodeSI6Block is called once per block on the same
 * TControlCard and relies on counts that earlier blocks left in it. The punch decoders handle
 * single online frames. They all read through at(), which gives 0 outside the data, and share the
 * helpers for codes, card numbers and times; special values such as NoTime and NullTime take the
 * place of a time that is absent or reported as an error.
 */
#include "devices/sportident/SIControlCard.h"

#include "data/PmMLComp.h"
#include "platform/Codec.h"

namespace rdesk {

namespace {

// Twelve hours in tenths of a second: 12 * 3600 * 10.
constexpr std::int32_t HalfDay = 432000;
// Given by si6Record to a record whose control code is not usable.
constexpr std::int32_t PunchErrorTime = 36000102;

std::uint8_t at(const QByteArray &b, qsizetype i)
{
    // The cast to an unsigned byte matters: a plain char may be signed, and 0xEE would then turn
    // negative in the sums below.
    return i >= 0 && i < b.size() ? std::uint8_t(b[i]) : 0;
}

// Both ends are included: slice(image, 10, 13) gives the four bytes that BytesToInt32 insists on.
QByteArray slice(const QByteArray &image, int from, int to)
{
    return image.mid(from, to - from + 1);
}

// Owner text: Windows-1252 bytes, spaces removed at both ends.
QString ownerText(const QByteArray &image, int from, int to)
{
    QString s = decodeWin1252(slice(image, from, to));
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

// SI-card 5 start, finish and check times.
std::int32_t si5Time(const QByteArray &image, int pos, std::uint8_t software)
{
    const std::uint16_t w = std::uint16_t(at(image, pos) * 256 + at(image, pos + 1));
    // From software byte 23 on, 0xEEEE marks an empty time and 0 is a real one; below 23 it is 0
    // that marks it. The word 0x2A30 is 10800 seconds and gives 108000.
    if (software >= 23 ? w == 0xEEEE : w == 0)
        return NoTime;
    const std::int32_t t = std::int32_t(w) * 10;
    // A 12-hour time cannot exceed HalfDay. This also catches 0xEEEE on a card with a lower
    // software byte, since 61166 seconds are far above the limit.
    return t > HalfDay ? NoTime : t;
}

// A 4-byte SI-card 6 record TD, CN, PTH, PTL. Punches and the last punch take
// code 0 as "no punch" (punch rule); the finish, start, check and clear
// records accept code 0. A position that holds no punch (PTH, PTL = 0xEE)
// has no time.
TSITimeRecord si6Record(const QByteArray &image, int pos, bool punchRule)
{
    const std::uint8_t td = at(image, pos), cn = at(image, pos + 1);
    const std::uint8_t pth = at(image, pos + 2), ptl = at(image, pos + 3);
    // Tested before decoding, because 0xEE lies below the error range of DecodeTDTime and would
    // come out as an ordinary time.
    if (pth == 0xEE && ptl == 0xEE)
        return TSITimeRecord{0, -1, NoTime};
    const std::uint16_t code = DecodeCode(td, cn);
    // DecodeCode can yield up to 1023; codes from 999 on are refused.
    if ((punchRule && code == 0) || code >= 999)
        return TSITimeRecord{0, -1, PunchErrorTime};
    const TSITdTime t = DecodeTDTime(td, pth, ptl);
    return TSITimeRecord{code, t.Weekday, t.Time};
}

void decodePunches(const QByteArray &image, TControlCard &card, int first, int last)
{
    // Punch numbers count from 1, and `first` is the punch at byte 0 of the image. With first =
    // 33, punch 40 is read from byte 28 and stored in Punches[39]. When last is below first
    // nothing is written.
    for (int i = first; i <= last; ++i)
        card.Punches[std::size_t(i - 1)] = si6Record(image, 4 * (i - first), true);
}

} // namespace

// ---- TControlCard -----------------------------------------------------------

TControlCard::TControlCard()
{
    // Entries that are never decoded keep time 0, so readers need PunchesHeld to know where the
    // real punches end.
    Punches.fill(ZeroTimeRecord());
    ClearRecord = CheckRecord = StartRecord = FinishRecord = LastPunchRecord = ZeroTimeRecord();
}

int TControlCard::PunchesHeld() const
{
    if (CardKind == 6)
        return std::min<int>(PunchCount, SI6MaxPunches);
    // A count of 0 would give -1 and is raised to 0; a count of 37 gives the full 36.
    return std::clamp<int>(int(PunchCount) - 1, 0, SI5MaxPunches);
}

void TOnlineStempelList::AddStempel(bool fromT, std::uint16_t code, std::int32_t cardNumber,
                                    std::int32_t weekday, std::int32_t time)
{
    auto p = std::make_unique<TOnlineStempel>();
    p->FromT = fromT;
    p->Code = code;
    p->CardNumber = cardNumber;
    p->Weekday = weekday;
    p->Time = time;
    Add(std::move(p));
}

// ---- Small encodings --------------------------------------------------------

TSITdTime DecodeTDTime(std::uint8_t td, std::uint8_t pth, std::uint8_t ptl)
{
    // The top two bits belong to the control code (DecodeCode). Bit 0 selects the second half of
    // the day and bits 1 to 3 hold the weekday, 7 meaning none. TD 0x0D with the word 0x0E10 is
    // weekday 6 and 3600 seconds plus twelve hours: 468000, or 13:00.
    const std::uint8_t t = td & 0x3F;
    TSITdTime r;
    const int wd = (t >> 1) & 7;
    r.Weekday = wd == 7 ? -1 : wd;
    const std::uint16_t w = std::uint16_t(pth * 256 + ptl);
    // An error word carries no clock time, so the half-day bit is not applied; the weekday is
    // still returned.
    if (pth > 0xF0)
        r.Time = ErrorTimeValue(w);
    else
        r.Time = std::int32_t(w) * 10 + ((t & 1) ? HalfDay : 0);
    return r;
}

std::int32_t ErrorTimeValue(std::uint16_t word)
{
    const int h = word >> 8;
    // 0xFA gives NullTime + 10, which TimeErrText shows as "ErrA". A high byte of 0xFF falls
    // through to plain NullTime.
    if (h >= 0xF1 && h <= 0xFE)
        return NullTime + (h - 0xF0);
    return NullTime;
}

QString TimeErrText(std::int32_t time)
{
    if (time == NullTime)
        return QStringLiteral("0.00");
    if (time >= NullTime + 1 && time <= NullTime + 14)
        return QStringLiteral("Err") + QString::number(time - NullTime, 16).toUpper();
    return {};
}

QString WeekdayText(std::int32_t day, bool numeric)
{
    // As a number, day 0 gives an empty text; as a name it is Sunday.
    if (numeric)
        return day >= 1 && day <= 999 ? QString::number(day) : QString();
    if (day < 0)
        return {};
    static const char *const keys[7] = {"wd_Sunday",   "wd_Monday", "wd_Tuesday", "wd_Wednesday",
                                        "wd_Thursday", "wd_Friday", "wd_Saturday"};
    // The remainder keeps a larger day inside the table: day 8 gives wd_Monday.
    return Translate(QString::fromLatin1(keys[day % 7]));
}

std::uint16_t DecodeCode(std::uint8_t td, std::uint8_t cn)
{
    if (td == 0)
        return cn;
    // The top two bits of TD extend the code beyond one byte: TD 0x40 and CN 5 give 261.
    return std::uint16_t((td >> 6) * 256 + cn);
}

std::int32_t DecodeCardNumber(std::uint8_t b3, std::uint8_t b2, std::uint8_t b1, std::uint8_t b0,
                              int kind)
{
    // An SI-card 5 keeps its series in b2, so a value above 4 is taken as part of a longer SI-card
    // 6 number.
    if (kind == 0)
        kind = b2 > 4 ? 6 : 5;
    if (kind == 6)
        return std::int32_t((std::uint32_t(b3) << 24) | (std::uint32_t(b2) << 16) |
                            (std::uint32_t(b1) << 8) | b0);
    std::int32_t n = b1 * 256 + b0;
    // Series 0 and 1 are not part of the number: series 3 with the word 12345 gives 312345, series
    // 1 gives 12345.
    if (b2 > 1)
        n += b2 * 100000;
    return n;
}

std::optional<std::int32_t> DecodeCardNumberFrame(const QByteArray &frame)
{
    if (frame.size() < 8)
        return std::nullopt;
    // A first byte of 0x80 or more makes the number negative, so the test below refuses it as
    // well.
    const std::int32_t n = BytesToInt32(frame.mid(4, 4));
    if (n < 1)
        return std::nullopt;
    return n;
}

std::int32_t BytesToInt32(const QByteArray &b)
{
    if (b.size() != 4)
        return 0;
    // Widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24 does not fit
    // a signed int.
    return std::int32_t((std::uint32_t(at(b, 0)) << 24) | (std::uint32_t(at(b, 1)) << 16) |
                        (std::uint32_t(at(b, 2)) << 8) | at(b, 3));
}

std::int32_t BytesToInt24(const QByteArray &b)
{
    if (b.size() != 3)
        return 0;
    return (at(b, 0) << 16) | (at(b, 1) << 8) | at(b, 2);
}

std::uint16_t BytesToWord(const QByteArray &b)
{
    if (b.size() != 2)
        return 0;
    return std::uint16_t(at(b, 0) * 256 + at(b, 1));
}

// Separates a date that was not set, which gives a null date, from an impossible one, which
// SafeEncodeDate turns into 1 January 1900.
static bool allZero(const QByteArray &b)
{
    for (char c : b)
        if (c != 0)
            return false;
    return true;
}

QDate BytesToDate3(const QByteArray &b)
{
    if (b.size() != 3 || allZero(b))
        return {};
    const int yy = at(b, 0);
    // Two-digit years split at 91: 90 becomes 2090 and 91 becomes 1991.
    return SafeEncodeDate(yy < 91 ? 2000 + yy : 1900 + yy, at(b, 1), at(b, 2));
}

QDate BytesToDate4(const QByteArray &b)
{
    if (b.size() != 4 || allZero(b))
        return {};
    // Century and year are separate binary bytes: 20 and 5 give 2005.
    return SafeEncodeDate(at(b, 2) * 100 + at(b, 3), at(b, 1), at(b, 0));
}

QDate TextToDate8(const QByteArray &b)
{
    if (b.size() != 8 || allZero(b))
        return {};
    bool okY = false, okM = false, okD = false;
    const int y = QString::fromLatin1(b.mid(0, 4)).toInt(&okY);
    const int m = QString::fromLatin1(b.mid(4, 2)).toInt(&okM);
    const int d = QString::fromLatin1(b.mid(6, 2)).toInt(&okD);
    // Text that is no number gives a null date, whereas numbers that form no date, such as month
    // 13, give 1 January 1900.
    if (!okY || !okM || !okD)
        return {};
    return SafeEncodeDate(y, m, d);
}

QTime BytesToTime3(const QByteArray &b)
{
    if (b.size() != 3)
        return {};
    const int secs = at(b, 1) * 256 + at(b, 2);
    int h = secs / 3600;
    // The flag adds twelve hours: 01 0E 10 is 13:00:00. A sum of 24 hours or more is no valid time
    // and ends as 0:00.
    if (at(b, 0) & 1)
        h += 12;
    return SafeEncodeTime(h, (secs % 3600) / 60, secs % 60);
}

QDate SafeEncodeDate(int year, int month, int day)
{
    const QDate d(year, month, day);
    // QDate also accepts negative years, which are excluded here.
    return d.isValid() && year >= 1 ? d : QDate(1900, 1, 1);
}

QTime SafeEncodeTime(int hour, int minute, int second)
{
    const QTime t(hour, minute, second);
    return t.isValid() ? t : QTime(0, 0);
}

// ---- Card images ------------------------------------------------------------

std::optional<TControlCard> DecodeSI5(const QByteArray &frame)
{
    // Only the leading byte and the image are required; the sum byte is neither needed nor checked
    // here.
    if (frame.size() < 1 + SIImageSize)
        return std::nullopt;
    const QByteArray image = frame.mid(1, SIImageSize);
    TControlCard card;
    card.CardKind = 5;
    card.HeaderByte = at(image, 1);
    card.HeaderWord = BytesToWord(slice(image, 2, 3));
    card.CardSeries = at(image, 6);
    card.CardStartNumber = BytesToWord(slice(image, 17, 18));
    card.SoftwareByte = at(image, 27);
    card.CardNumber = DecodeCardNumber(0, at(image, 6), at(image, 4), at(image, 5), 5);
    card.StartRecord.Time = si5Time(image, 19, card.SoftwareByte);
    card.FinishRecord.Time = si5Time(image, 21, card.SoftwareByte);
    card.CheckRecord.Time = si5Time(image, 25, card.SoftwareByte);
    card.PunchCount = at(image, 23);
    card.Valid = at(image, 24) == 'V';
    // For this number the card is returned with its header and times but without decoded punches.
    if (card.CardNumber == 65513)
        return card;
    const bool v = card.Valid;
    // The stored count is one too high. A count of 0 gives -1, and the loop does not run.
    const int n = std::min<int>(int(card.PunchCount) - 1, SI5MaxPunches);
    for (int i = 1; i <= n; ++i) {
        TSITimeRecord &p = card.Punches[std::size_t(i - 1)];
        if (i <= 30) {
            // Punches 1 to 30 lie five to a row of 16 bytes, three bytes each, starting at row 2.
            // On a valid card the first byte of each row is left out: punch 7 is in row 3 at place
            // 2, at byte 52, or at byte 51 on a card without the 'V'.
            const int b = (i - 1) / 5 + 2;
            const int pos = i % 5 == 0 ? 5 : i % 5;
            const int c = 16 * b + 3 * pos - (v ? 2 : 3);
            p.Code = at(image, c);
            const std::uint16_t w = std::uint16_t(at(image, c + 1) * 256 + at(image, c + 2));
            // An empty slot (0xEEEE) holds no punch.
            p.Time = w == 0xEEEE ? NoTime : std::int32_t(w) * 10;
        } else {
            // Punches 31 to 36 have only a code, kept in the one byte per row that the others
            // leave free: punch 31 is at byte 32 on a valid card and at byte 47 otherwise.
            const int b = i - 29;
            p.Code = at(image, v ? 16 * b : 16 * b + 15);
            p.Time = NullTime;
        }
    }
    return card;
}

bool SI6NeedsBlock(const TControlCard &card, int block)
{
    // Each limit is the number of punches held by the blocks before it, at 32 punches a block. A
    // card with 70 punches needs blocks 6, 7 and 2. PunchCount must already come from block 0.
    const int count = card.PunchCount;
    switch (block) {
    case 6: return count > 0;
    case 7: return count > 32;
    case 2: return count > 64;
    case 3: return count > 96;
    case 4: return count > 128;
    case 5: return count > 160;
    default: return false;
    }
}

bool DecodeSI6Block(const QByteArray &frame, int block, std::int32_t cardNumber, TControlCard &card)
{
    if (frame.size() < 2 + SIImageSize || block < 0 || block > 7)
        return false;
    const QByteArray image = frame.mid(2, SIImageSize);
    card.CardKind = 6;
    card.CardNumber = cardNumber;
    // Taken from the count that block 0 stored in an earlier call; while it is 64 or less, blocks
    // 2 to 5 are read as extra records.
    const bool mode192 = card.PunchCount > SI6MaxPunches64;
    switch (block) {
    case 0: {
        card.NumberInMemory = BytesToInt32(slice(image, 10, 13));
        const std::int32_t startNo = BytesToInt32(slice(image, 40, 43));
        // A start number of 0 or below is stored as -1.
        card.CardStartNumber = startNo <= 0 ? -1 : startNo;
        card.PunchCount = std::min<std::uint8_t>(at(image, 18), SI6MaxPunches);
        card.Valid = true;
        card.OwnerTexts[otFamilyName] = ownerText(image, 48, 67);
        card.OwnerTexts[otFirstName] = ownerText(image, 68, 87);
        card.OwnerTexts[otClub] = ownerText(image, 92, 127);
        card.OwnerTexts[otCountry] = ownerText(image, 88, 91);
        card.FinishRecord = si6Record(image, 20, false);
        card.StartRecord = si6Record(image, 24, false);
        card.CheckRecord = si6Record(image, 28, false);
        card.ClearRecord = si6Record(image, 32, false);
        card.LastPunchRecord = si6Record(image, 36, true);
        break;
    }
    case 1:
        card.OwnerTexts[otSex] = ownerText(image, 112, 115);
        card.OwnerTexts[otUserId] = ownerText(image, 0, 15);
        card.OwnerTexts[otPhone] = ownerText(image, 16, 31);
        card.OwnerTexts[otEMail] = ownerText(image, 32, 67);
        card.OwnerTexts[otStreet] = ownerText(image, 68, 87);
        card.OwnerTexts[otCity] = ownerText(image, 88, 103);
        card.OwnerTexts[otZip] = ownerText(image, 104, 111);
        card.OwnerDate = TextToDate8(slice(image, 116, 123));
        {
            const QDate d = BytesToDate4(slice(image, 124, 127));
            // A null date must give a null QDateTime, not midnight of an invalid day.
            card.ProdDate = d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
        }
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        if (mode192) {
            // Punches 65-96, 97-128, 129-160, 161-192.
            const int first = 65 + 32 * (block - 2);
            decodePunches(image, card, first, std::min<int>(card.PunchCount, first + 31));
        } else if (block == 2) {
            const std::uint8_t n = at(image, 6);
            // A count above the 48 entries of ExtraCodes is treated as none, which also keeps the
            // loop below inside the array.
            card.ExtraRecordCount = n > SIExtraRecords ? 0 : n;
        } else {
            // Blocks 3 to 5 hold 16 extra records of 8 bytes each, so block 4 starts at record 16.
            // Block 2 has to be decoded first; until then the count is 0 and nothing is stored.
            const int first = 16 * (block - 3);
            const int last = std::min<int>(card.ExtraRecordCount, first + 16);
            for (int i = first; i < last; ++i) {
                const int pos = 8 * (i - first);
                card.ExtraCodes[std::size_t(i)] = DecodeCode(at(image, pos), at(image, pos + 1));
            }
        }
        break;
    case 6:
        decodePunches(image, card, 1, std::min<int>(card.PunchCount, 32));
        break;
    case 7:
        decodePunches(image, card, 33, std::min<int>(card.PunchCount, 64));
        break;
    }
    return true;
}

std::optional<TOnlineStempel> DecodeOnlinePunch(const QByteArray &frame)
{
    if (frame.size() < 10)
        return std::nullopt;
    // Bytes numbered from 1 at the command byte.
    auto b = [&](int i) { return at(frame, i - 1); };
    TOnlineStempel p;
    p.FromT = b(1) == 'T';
    const std::uint8_t td = b(2);
    p.Code = DecodeCode(td, b(3));
    // Kind 0 lets the byte b(4) decide between the two card number formats.
    p.CardNumber = DecodeCardNumber(0, b(4), b(5), b(6), 0);
    const TSITdTime t = DecodeTDTime(td, b(8), b(9));
    p.Weekday = t.Weekday;
    p.Time = t.Time;
    // Byte 10 refines the time by half its value, so 6 adds 3 tenths; values from NoTime on are
    // special and stay as they are.
    if (p.Time < NoTime)
        p.Time += b(10) / 2;
    return p;
}

std::optional<TOnlineStempel> DecodeLegacyPunch(const QByteArray &frame)
{
    if (frame.size() < 6)
        return std::nullopt;
    auto b = [&](int i) { return at(frame, i - 1); };
    TOnlineStempel p;
    p.FromT = false;
    p.Code = b(2);
    p.CardNumber = b(3) * 256 + b(4);
    const std::uint16_t w = std::uint16_t(b(5) * 256 + b(6));
    // This frame has no TD byte, so neither half day nor weekday is known. The limit for error
    // words is the same as in DecodeTDTime.
    p.Time = (w >> 8) <= 0xF0 ? std::int32_t(w) * 10 : ErrorTimeValue(w);
    p.Weekday = -1;
    return p;
}

} // namespace rdesk
