/*
 * Checks arithmetic on times held as whole tenths of a second, their way to text and back, and
 * their conversion to and from calendar dates, along with the order and the texts of result
 * statuses. Formatting and parsing both depend on one time separator shared by the whole process,
 * so the fixture sets it before and after each test. Marker values such as NoTime and NullTime
 * pass through the same functions as real times, and the tests fix what each function gives for
 * them. Parsing keeps two failures apart: blank text gives NoTime, malformed text gives -1.
 */
#include "data/WKZeit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

using namespace rdesk;

namespace {

// Every test runs with ":" as the time separator, whatever the machine's locale.
class WKZeitTest : public ::testing::Test
{
protected:
    void SetUp() override { SetTimeSeparator(QLatin1Char(':')); }
    // Needed because a test may change the separator itself, and the value would otherwise outlive
    // the test.
    void TearDown() override { SetTimeSeparator(QLatin1Char(':')); }
};

struct FormatCase
{
    WKZeit t;
    int format;
    const char *expected;
};

struct ParseCase
{
    const char *text;
    int format;
    // A time in tenths, NoTime for blank text, or -1 for text that does not fit the format.
    WKZeit expected;
};

} // namespace

TEST_F(WKZeitTest, FormatsEveryFormatAndTheMarkers)
{
    // 45030 is 75 * 600 + 30, so 75 minutes and 3 seconds. Finer parts are cut off, not rounded:
    // 36605 is 1:01:00.5 and gives "1:01:00". Hour formats drop the hour field below one hour, and
    // an unknown format such as 6 gives an empty text.
    const FormatCase cases[] = {
        {45030, MMMSS, "75:03"},       {45030, SSMMSS, "1:15:03"},     {45030, MMM, "75"},
        {45030, SSMM, "1:15"},         {45030, MMMSSZ, "75:03,0"},     {45030, SSMMSSZ, "1:15:03,0"},
        {3034, SSMMSSZ, "5:03,4"},     {3034, SSMMSS, "5:03"},         {3034, SSMM, "5"},
        {3034, MMMSSZ, "5:03,4"},      {0, MMMSS, "0:00"},             {0, SSMM, "0"},
        {MaxTime, SSMMSS, "1000:00:00"}, {MaxTime, MMMSS, "60000:00"}, {36605, SSMMSS, "1:01:00"},
        {45030, 6, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatWKZeit(c.t, c.format), QString::fromLatin1(c.expected)) << c.t << " f" << c.format;
    // Counts through the formats as integers, so their values must stay contiguous from MMMSS to
    // SSMMSSZ. NullTime is the one marker here with a text, and its dot stays although ":" is the
    // separator.
    for (int f = MMMSS; f <= SSMMSSZ; ++f) {
        EXPECT_EQ(FormatWKZeit(NoTime, f), "") << f;
        EXPECT_EQ(FormatWKZeit(NotStartTime, f), "") << f;
        EXPECT_EQ(FormatWKZeit(MissingPunchTime, f), "") << f;
        EXPECT_EQ(FormatWKZeit(NullTime, f), "0.00") << f;
    }
}

TEST_F(WKZeitTest, FormatUsesTheLocaleSeparatorButACommaForTenths)
{
    SetTimeSeparator(QLatin1Char('.'));
    EXPECT_EQ(FormatWKZeit(45034, SSMMSSZ), "1.15.03,4");
    EXPECT_EQ(FormatWKZeitLead0(3034, SSMMSS), "0.05.03");
    EXPECT_EQ(ParseWKZeit("1:15:03", SSMMSS), -1); // ":" is no separator in this locale
    // The dot is the separator here and the comma is accepted beside it, even mixed within one
    // text.
    EXPECT_EQ(ParseWKZeit("1.15,03", SSMMSS), 45030);
}

TEST_F(WKZeitTest, Lead0PrefixesHourFormatsBelowOneHour)
{
    // Only hour formats get the prefix: 3034 stays "5:03" in MMMSS but becomes "0:05:03,4" in
    // SSMMSSZ.
    const FormatCase cases[] = {
        {3034, SSMMSSZ, "0:05:03,4"}, {9030, SSMMSS, "0:15:03"}, {45030, SSMMSS, "1:15:03"},
        {3034, MMMSS, "5:03"},        {0, SSMM, "0:00"},         {NoTime, SSMMSS, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatWKZeitLead0(c.t, c.format), QString::fromLatin1(c.expected)) << c.t;
}

TEST_F(WKZeitTest, ClockTimeWrapsAtMidnight)
{
    struct Case
    {
        WKZeit zero, t;
        int format;
        const char *expected;
    };
    // The sum of zero time and running time is taken modulo one day of 864000 tenths: 846000 +
    // 36000 = 882000, less 864000 leaves 18000, which is 0:30:00. A marker in the running time is
    // not added but shown by its own text.
    const Case cases[] = {
        {846000, 36000, SSMMSS, "0:30:00"}, // 23:30 + 1 h
        {360000, 4530, SSMMSS, "10:07:33"},
        {863400, 1200, SSMM, "0:01"},
        {0, 1800, MMMSS, "0:03:00"},        // first hour: prefixed in every format
        {NoTime, 5, SSMMSS, ""},            // no zero time
        {360000, NoTime, SSMMSS, ""},
        {360000, NullTime, SSMMSS, "0.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatClockTime(c.zero, c.t, c.format), QString::fromLatin1(c.expected))
            << c.zero << "+" << c.t;
}

TEST_F(WKZeitTest, ParsesEveryFormatAndRejectsWhatIsNoTime)
{
    // A leading field has a wider range than the ones after it: "75:03" is good in MMMSS, while
    // "5:60" fails. In SSMMSS a text with two fields is minutes and seconds, so "15:03" is 9000 +
    // 30 and "60:00" fails because minutes must stay below 60. The upper limit is exclusive:
    // "59999:59" is read, but "60000:00", which FormatWKZeit writes for MaxTime, is rejected.
    const ParseCase cases[] = {
        {"", MMMSS, NoTime},          {"   ", SSMMSS, NoTime},      {"-5:00", MMMSS, -1},
        {"75:3", MMMSS, -1},          {"75:03", MMMSS, 45030},      {"75.03", MMMSS, 45030},
        {"75,03", MMMSS, 45030},      {" 5:03 ", MMMSS, 3030},      {"59999:59", MMMSS, 35999990},
        {"60000:00", MMMSS, -1},      {"5:60", MMMSS, -1},          {":03", MMMSS, -1},
        {"75", MMMSS, -1},            {"ab:cd", MMMSS, -1},         {"1:15:03", SSMMSS, 45030},
        {"1.15,03", SSMMSS, 45030},   {"15:03", SSMMSS, 9030},      {"60:00", SSMMSS, -1},
        {"1000:00:00", SSMMSS, -1},   {"999:59:59", SSMMSS, 35999990}, {"1::03", SSMMSS, -1},
        {"1:60:00", SSMMSS, -1},      {"75", MMM, 45000},           {"75:03", MMM, -1},
        {"45", SSMM, 27000},          {"1:15", SSMM, 45000},        {"1:15:03", SSMM, -1},
        {"5:03,4", MMMSSZ, 3034},     {"5:03", MMMSSZ, -1},         {"5:03,x", MMMSSZ, -1},
        {"1:15:03,4", SSMMSSZ, 45034}, {"15:03.4", SSMMSSZ, 9034},  {"5:03", 6, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseWKZeit(QString::fromLatin1(c.text), c.format), c.expected)
            << '"' << c.text << "\" f" << c.format;
}

TEST_F(WKZeitTest, ParseReadsBackWhatFormatWrote)
{
    for (WKZeit t : {0, 7, 3034, 45039, 359999, 863999, 35999999}) {
        for (int f = MMMSS; f <= SSMMSSZ; ++f) {
            // The smallest step the format can show, in tenths: a minute, a tenth or a second.
            // What lies below it is lost in the text, so 45039 in SSMMSS is written as 1:15:03 and
            // read back as 45039 - 9 = 45030.
            const WKZeit precision = (f == MMM || f == SSMM) ? 600 : (f == MMMSSZ || f == SSMMSSZ) ? 1 : 10;
            EXPECT_EQ(ParseWKZeit(FormatWKZeit(t, f), f), t - t % precision) << t << " f" << f;
        }
    }
}

TEST_F(WKZeitTest, SeparatorSet)
{
    // Positions count from 1, which leaves 0 free to mean that the text has no separator. With
    // several separators the first one counts.
    EXPECT_EQ(PosOfSeparator("12:34"), 3);
    EXPECT_EQ(PosOfSeparator("1.2:3"), 2);
    EXPECT_EQ(PosOfSeparator("12,3"), 3);
    EXPECT_EQ(PosOfSeparator("1234"), 0);
    EXPECT_TRUE(IsSeparator(QLatin1Char(',')));
    EXPECT_FALSE(IsSeparator(QLatin1Char(';')));
}

TEST_F(WKZeitTest, ArithmeticPassesMarkersThrough)
{
    // A marker as the first operand of a difference comes back unchanged, whatever the second one
    // is.
    EXPECT_EQ(DiffWKZeit(NullTime, 5), NullTime);
    EXPECT_EQ(DiffWKZeit(NotStartTime, NoTime), NotStartTime);
    // A difference below zero is no time, while equal operands give a plain 0.
    EXPECT_EQ(DiffWKZeit(5, 10), NoTime);
    EXPECT_EQ(DiffWKZeit(10, NoTime), NoTime);
    EXPECT_EQ(DiffWKZeit(45030, 3030), 42000);
    EXPECT_EQ(DiffWKZeit(10, 10), 0);
    EXPECT_EQ(AddWKZeit(MaxTime, 0), MaxTime);
    EXPECT_EQ(AddWKZeit(NoTime, 0), NoTime);
    EXPECT_EQ(AddWKZeit(0, NullTime), NoTime);
    EXPECT_EQ(AddWKZeit(3000, 4500), 7500);
}

// Operands far below zero (a damaged zero time, a bad field value): the
// result is NoTime or invalid, never a wrapped-around time.
TEST_F(WKZeitTest, ArithmeticNeverOverflows)
{
    // The lowest value the type can hold, so subtracting anything from it, or subtracting it from
    // MaxTime, leaves the range of the type.
    constexpr WKZeit low = std::numeric_limits<WKZeit>::min();
    EXPECT_EQ(AddWKZeit(low, -1), NoTime);
    EXPECT_EQ(AddWKZeit(-2000000000, -2000000000), NoTime);
    // Small negative operands are still added and subtracted as numbers; only results that cannot
    // be held, or differences below zero, turn into NoTime.
    EXPECT_EQ(AddWKZeit(-20, 5), -15);
    EXPECT_EQ(DiffWKZeit(-2000000000, 500000000), NoTime);
    EXPECT_EQ(DiffWKZeit(MaxTime, low), NoTime);
    EXPECT_EQ(DiffWKZeit(600, -600), 1200);
    const QDateTime d(QDate(2024, 5, 11), QTime(10, 0));
    EXPECT_EQ(DateTimeToWKZeit(low, SSMMSS, d), NoTime);
    // The zero time lies one minute before midnight, so 10:00 is ten hours and 600 tenths after
    // it.
    EXPECT_EQ(DateTimeToWKZeit(-600, SSMMSS, d), 10 * TenthsPerHour + 600);
    EXPECT_FALSE(WKZeitToDateTime(low, low + 100, SSMMSS).isValid());
    EXPECT_FALSE(WKZeitToDateTime(-2000000000, -2000000000, SSMMSSZ).isValid());
}

TEST_F(WKZeitTest, StatusRankOrdersResults)
{
    std::vector<int> status = {1, 5, 2, 4, 3, 0, 9, 6};
    // std::sort promises no order among equal elements, so the expected list depends on these
    // eight statuses having distinct ranks.
    std::sort(status.begin(), status.end(),
              [](int a, int b) { return StatusRank(a) < StatusRank(b); });
    EXPECT_EQ(status, (std::vector<int>{0, 3, 4, 2, 5, 1, 6, 9}));
    // Values outside the known statuses are their own rank.
    EXPECT_EQ(StatusRank(17), 17);
    EXPECT_EQ(StatusRank(-2), -2);
}

TEST_F(WKZeitTest, StatusTexts)
{
    EXPECT_EQ(StatusText(0), "OK");
    EXPECT_EQ(StatusText(1), "N Ang");
    EXPECT_EQ(StatusText(5), "ZeitUeb");
    EXPECT_EQ(StatusText(9), "User5");
    EXPECT_EQ(StatusText(10), "");
    EXPECT_EQ(StatusText(-1), "");
    // A status other than 0 replaces the time with its text; only status 0 lets the time through.
    EXPECT_EQ(FormatStatusOrTime(45030, 3, MMMSS), "Fehlst");
    EXPECT_EQ(FormatStatusOrTime(45030, 0, MMMSS), "75:03");
}

TEST_F(WKZeitTest, EditWidths)
{
    // Indexed by the format value, so the widths must stand in the order of the formats, starting
    // with MMMSS at 0.
    const int expected[] = {8, 9, 5, 5, 10, 11};
    for (int f = MMMSS; f <= SSMMSSZ; ++f)
        EXPECT_EQ(WKZeitEditWidth(f), expected[f]);
    EXPECT_EQ(WKZeitEditWidth(6), 0);
}

TEST_F(WKZeitTest, DateTimeToWKZeitCountsFromTheZeroTime)
{
    const QDate day(2024, 5, 11);
    const WKZeit ten = 10 * TenthsPerHour;
    // One minute before the zero time wraps to the end of the day: 864000 - 600 = 863400.
    EXPECT_EQ(DateTimeToWKZeit(ten, SSMMSS, QDateTime(day, QTime(9, 59))), 863400);
    const QDateTime d(day, QTime(10, 2, 3, 567));
    // 10:02:03.567 is 123.567 seconds after ten, cut to 1235 tenths. The coarser formats cut
    // further, to 1230 for whole seconds and 1200 for whole minutes.
    EXPECT_EQ(DateTimeToWKZeit(ten, SSMMSSZ, d), 1235);
    EXPECT_EQ(DateTimeToWKZeit(ten, MMMSSZ, d), 1235);
    EXPECT_EQ(DateTimeToWKZeit(ten, SSMMSS, d), 1230);
    EXPECT_EQ(DateTimeToWKZeit(ten, MMMSS, d), 1230);
    EXPECT_EQ(DateTimeToWKZeit(ten, SSMM, d), 1200);
    EXPECT_EQ(DateTimeToWKZeit(ten, MMM, d), 1200);
    EXPECT_EQ(DateTimeToWKZeit(0, SSMMSS, d), 10 * TenthsPerHour + 1230);
}

TEST_F(WKZeitTest, DateTimeToWKZeitWithoutZeroTimeOrDateIsNoTime)
{
    const QDateTime d(QDate(2024, 5, 11), QTime(10, 0));
    EXPECT_EQ(DateTimeToWKZeit(NoTime, SSMMSS, d), NoTime);
    EXPECT_EQ(DateTimeToWKZeit(NoTime + 5, SSMMSS, d), NoTime);
    EXPECT_EQ(DateTimeToWKZeit(0, SSMMSS, QDateTime()), NoTime);
    // Day number 0 is a valid date for Qt, yet it counts as no date here.
    EXPECT_EQ(DateTimeToWKZeit(0, SSMMSS, DaysToDateTime(0)), NoTime);
}

TEST_F(WKZeitTest, WKZeitToDateTimeGivesTheTimeOfDay)
{
    const QDateTime d = WKZeitToDateTime(10 * TenthsPerHour, 4535, SSMMSSZ);
    ASSERT_TRUE(d.isValid());
    EXPECT_EQ(d.time(), QTime(10, 7, 33, 500));
    EXPECT_EQ(WKZeitToDateTime(10 * TenthsPerHour, 4535, SSMMSS).time(), QTime(10, 7, 33));
    EXPECT_EQ(WKZeitToDateTime(10 * TenthsPerHour, 4535, SSMM).time(), QTime(10, 7));
    // Without a running time the zero time itself is converted.
    EXPECT_EQ(WKZeitToDateTime(4535, NoTime, MMMSSZ).time(), QTime(0, 7, 33, 500));
    EXPECT_FALSE(WKZeitToDateTime(NoTime, 5, SSMMSS).isValid());
    // Unlike FormatClockTime, this conversion does not wrap at midnight: a sum of exactly one day
    // is invalid.
    EXPECT_FALSE(WKZeitToDateTime(TenthsPerDay - 600, 600, SSMMSS).isValid()); // 24:00
    // A quarter of a day gives exactly 0.25, so the date part of the result is day 0.
    EXPECT_EQ(DateTimeToDays(WKZeitToDateTime(TenthsPerDay / 4, NoTime, SSMMSS)), 0.25);
}

TEST_F(WKZeitTest, DayNumbersCountFromDecember30th1899)
{
    struct Case
    {
        double days;
        QDateTime dt;
    };
    // For negative numbers the fraction still counts forward within the day: -1.25 is day -1,
    // December 29th, plus a quarter day, so 6:00, and not 18:00 on the 28th. The fractions are
    // quarters and halves, which a double holds exactly.
    const Case cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {1.5, QDateTime(QDate(1899, 12, 31), QTime(12, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {45423.75, QDateTime(QDate(2024, 5, 11), QTime(18, 0))},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DaysToDateTime(c.days), c.dt) << c.days;
        EXPECT_DOUBLE_EQ(DateTimeToDays(c.dt), c.days) << c.days;
    }
    EXPECT_EQ(DateTimeToDays(QDateTime()), 0.0);
}
