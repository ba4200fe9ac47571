// Time rules of the card record: card times <-> event times for 12-hour,
// 24-hour and Emit cards, start and finish of the runner, time texts.

#include "devices/cards/SIKarten.h"

#include "data/WKZeit.h"

#include "support/QtTestHelpers.h"

#include <gtest/gtest.h>

namespace rdesk {
namespace {

constexpr WKZeit H = TenthsPerHour;
constexpr WKZeit M = TenthsPerMinute;

// Monday, 14 December 2026.
double monday() { return DateTimeToDays(QDateTime(QDate(2026, 12, 14), QTime(0, 0))); }

std::unique_ptr<TSITeilnSatz> card(int scVersion, WKZeit zeroTime, TCardOptions options = {})
{
    auto r = std::make_unique<TSITeilnSatz>(-1, SSMMSS, monday(), zeroTime, false);
    r->Options = options;
    r->SCVersion = std::uint8_t(scVersion);
    return r;
}

TEST(CardTimeRules, EventWeekdayOfTheEventDate)
{
    EXPECT_EQ(card(6, 0)->EventWeekday, 1);
    EXPECT_EQ(WeekdayOfDays(0), 6); // 30 December 1899 was a Saturday
    // The day of the date-time the value stands for, rounded to the millisecond.
    for (const double days : {45456.5, 45456.9999999999, 45457.0, -1.25, 1.0 / 86400000 / 4})
        EXPECT_EQ(WeekdayOfDays(days), DaysToDateTime(days).date().dayOfWeek() % 7) << days;
    EXPECT_EQ(WeekdayOfDays(45456.9999999999), 5); // Thursday 13 June 2024, 24:00: Friday the 14th
}

TEST(CardTimeRules, TwelveHourPunchBeforeTheZeroTimeLiesElevenHoursLater)
{
    auto r = card(5, 10 * H);
    EXPECT_EQ(r->RelToZeroTime(9 * H), 11 * H);
    EXPECT_EQ(r->RelToZeroTime(NoTime), NoTime);
    EXPECT_EQ(r->RelToZeroTime(MissingPunchTime), MissingPunchTime);
    // A zero time in the afternoon counts on the 12-hour dial.
    auto p = card(5, 14 * H);
    EXPECT_EQ(p->ZeroTime12, 2 * H);
    EXPECT_EQ(p->RelToZeroTime(3 * H), 1 * H);
}

struct DayTimeCase
{
    int weekday;
    WKZeit zero;
    int day;
    WKZeit time;
    bool useWeekday;
    WKZeit expected;
};

void PrintTo(const DayTimeCase &c, std::ostream *os)
{
    *os << "weekday " << c.weekday << " zero " << c.zero << " day " << c.day << " time " << c.time
        << (c.useWeekday ? " with" : " without") << " weekday -> " << c.expected;
}

class DayTimeRule : public ::testing::TestWithParam<DayTimeCase>
{
};

TEST_P(DayTimeRule, GivesTheEventTime)
{
    const DayTimeCase c = GetParam();
    EXPECT_EQ(DayTimeToWKZeit(c.weekday, c.zero, c.day, c.time, c.useWeekday), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DayTimeRule,
    ::testing::Values(
        // Sunday punch for a Monday event: the week before, six days later ...
        DayTimeCase{1, 10 * H, 0, 10 * H + 30 * M, true, 6 * OneDay + 30 * M},
        // ... and without the weekday the time of day after the zero time.
        DayTimeCase{1, 10 * H, 0, 10 * H + 30 * M, false, 30 * M},
        DayTimeCase{1, 10 * H, 1, 11 * H, true, 1 * H},          // same day
        DayTimeCase{1, 10 * H, 1, 9 * H, true, OneWeek - 1 * H}, // before the zero time: a week on
        DayTimeCase{1, 10 * H, 1, 9 * H, false, 23 * H},
        DayTimeCase{1, 10 * H, 2, 1 * H, true, 15 * H},          // past midnight
        DayTimeCase{-1, 10 * H, 2, 1 * H, true, 2 * OneDay + 1 * H}, // no weekday: absolute
        DayTimeCase{-1, 0, -1, 5 * H, true, 5 * H},               // a negative day counts as 0
        DayTimeCase{-1, 0, 50, 0, true, -1},                      // beyond the largest time
        DayTimeCase{6, 0, 0, 0, true, OneDay}),                   // Saturday event, Sunday punch
    [](const ::testing::TestParamInfo<DayTimeCase> &info) { return "Case" + std::to_string(info.index); });

TEST(CardTimeRules, SundayPunchOfAMondayEventLiesSixDaysLater)
{
    // The first table row spelled out: Sunday 10:30, event Monday 10:00.
    EXPECT_EQ(DayTimeToWKZeit(1, 10 * H, 0, 10 * H + 30 * M, true), 6 * OneDay + 30 * M);
    TCardOptions o;
    o.SC6UseWeekday = true;
    auto r = card(6, 10 * H, o);
    EXPECT_EQ(r->DayTimeToEvent(0, 10 * H + 30 * M), 6 * OneDay + 30 * M);
    r->Options.SC6UseWeekday = false;
    EXPECT_EQ(r->DayTimeToEvent(0, 10 * H + 30 * M), 30 * M);
    EXPECT_EQ(r->DayTimeToEvent(0, NoTime), NoTime);
    r->Options.SC6UseWeekday = true;
    EXPECT_EQ(r->DayTimeToEvent(60, 0), NoTime);
}

TEST(CardTimeRules, RoundTripsOverManyZeroTimes)
{
    TCardOptions weekday;
    weekday.SC6UseWeekday = true;
    int checked = 0;
    for (WKZeit zero = 0; zero < OneDay; zero += 12347) {
        auto twelve = card(5, zero);
        for (WKZeit t = 0; t < HalfDay; t += 9871) {
            ASSERT_EQ(twelve->RelToZeroTime(twelve->HalfDayFromEvent(t)), t) << zero << " " << t;
            ++checked;
        }
        auto day = card(6, zero, weekday);
        auto dayOnly = card(6, zero);
        for (WKZeit t = 0; t < 6 * OneDay; t += 76543) {
            std::int32_t d = 0, time = 0;
            day->EventToDayTime(t, d, time);
            ASSERT_GE(time, 0);
            ASSERT_LT(time, OneDay);
            ASSERT_EQ(day->DayTimeToEvent(d, time), t) << zero << " " << t;
            // A card keeps only the day of the week.
            ASSERT_EQ(day->DayTimeToEvent(d % 7, time), t) << zero << " " << t;
            ASSERT_EQ(dayOnly->DayTimeToEvent(d % 7, time), t % OneDay) << zero << " " << t;
            ++checked;
        }
    }
    EXPECT_GT(checked, 3000);
    std::int32_t d = 0, time = 0;
    card(6, 0)->EventToDayTime(NoTime, d, time);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(time, NoTime);
}

TEST(CardTimeRules, EmitRoundTripsOverManyZeroTimes)
{
    int checked = 0;
    for (WKZeit zero = 0; zero < OneDay; zero += 23460) { // whole seconds: the read time counts in seconds
        auto r = card(1, zero);
        // Read three hours after the zero time (after midnight when the zero time is late).
        const QDateTime read = QDateTime(QDate(2026, 12, 14), QTime(0, 0)).addMSecs(qint64(zero + 3 * H) * 100);
        r->SILesezeit = DateTimeToDays(read);
        ASSERT_EQ(r->ReadTimeAsEvent(), 3 * H);
        for (WKZeit ref : {50 * M, 5 * H}) {
            for (WKZeit c = 0; c <= ref; c += 7 * M + 3) {
                // Card -> event (card state) -> card (normalised state).
                r->LastRec = r->CheckRec = {EmitReferenceCode, -1, ref};
                const WKZeit e = r->EmitToEvent(c);
                r->CheckRec.Time = r->EmitToEvent(ref);
                ASSERT_NE(r->CheckRec.Time, r->LastRec.Time);
                // A card time before the zero time (a card cleared two hours
                // before it) has no event time.
                if (3 * H - ref + c < 0) {
                    ASSERT_EQ(e, NoTime) << zero << " " << ref << " " << c;
                } else {
                    ASSERT_EQ(e, 3 * H - ref + c) << zero << " " << ref << " " << c;
                    ASSERT_EQ(r->EventToEmit(e), c) << zero << " " << ref << " " << c;
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 500);
}

// An Emit card's clock runs from its clearing; the reader's punch (code 250)
// ties it to the read time. `clearedAt` is the clearing as event time
// (negative: before the zero time), the other times are event times.
struct EmitReadCase
{
    const char *name;
    WKZeit zero;
    WKZeit clearedAt;
    std::vector<WKZeit> punches;
    WKZeit finish;
    WKZeit readAt;
};

void PrintTo(const EmitReadCase &c, std::ostream *os) { *os << c.name; }

// The event date, in days from the day of the race's zero time: the same
// day, an event set up from one of a day, a week, a month or 50 days before
// (or with a date mistyped), and the day after. It never moves a time.
constexpr int EventDateOffsets[] = {0, -1, -7, -30, -50, 1};

class EmitReadTime : public ::testing::TestWithParam<std::tuple<EmitReadCase, int>>
{
};

TEST_P(EmitReadTime, PunchesAndFinishGetTheirEventTimesOnEveryEventDate)
{
    // Named apart, not as a structured binding: clang before 16 cannot capture one in a lambda.
    const EmitReadCase &c = std::get<0>(GetParam());
    const int offset = std::get<1>(GetParam());
    const QDate raceDay(2026, 12, 14);
    auto r = card(1, c.zero);
    r->EventDate = DateTimeToDays(QDateTime(raceDay.addDays(offset), QTime(0, 0)));
    const QDateTime read = QDateTime(raceDay, QTime(0, 0)).addMSecs(qint64(c.zero + c.readAt) * 100);
    r->SILesezeit = DateTimeToDays(read);
    EXPECT_EQ(r->ReadTimeAsEvent(), c.readAt);
    const auto onCard = [&](WKZeit e) { return e - c.clearedAt; };
    r->StartRec = {0, -1, 0};
    for (WKZeit e : c.punches)
        r->Punches.AddStempel(0, 31, onCard(e));
    r->FinishRec = {100, -1, onCard(c.finish)};
    r->LastRec = r->CheckRec = {EmitReferenceCode, -1, onCard(c.readAt)};
    r->SetStartFinish(0, NoTime);
    for (int i = 0; i < r->Punches.Count(); ++i)
        EXPECT_EQ(r->Punches[i]->Time, c.punches[std::size_t(i)]) << "punch " << i;
    EXPECT_EQ(r->FinishRec.Time, c.finish);
    EXPECT_EQ(r->CheckRec.Time, c.readAt);
    // The clearing: its event time, none when it lies before the zero time.
    EXPECT_EQ(r->StartRec.Time, c.clearedAt < 0 ? NoTime : c.clearedAt);
    // Stored again, the times are the card's own.
    EXPECT_EQ(r->EventToEmit(r->FinishRec.Time), onCard(c.finish));
    EXPECT_EQ(r->EventToEmit(r->Punches[0]->Time), onCard(c.punches[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmitReadTime,
    ::testing::Combine(
        ::testing::Values(
            // Cleared in the start pen of a mass start at the zero time.
            EmitReadCase{"ClearedOneMinuteBefore", 10 * H, -1 * M, {10 * M, 20 * M, 30 * M}, 35 * M + 500,
                         36 * M + 300},
            EmitReadCase{"ClearedHalfAnHourBefore", 10 * H, -30 * M, {11 * M, 22 * M, 33 * M}, 37 * M, 38 * M},
            EmitReadCase{"ClearedTenHoursBefore", 10 * H, -10 * H, {12 * M, 24 * M, 31 * M}, 35 * M, 35 * M + 400},
            EmitReadCase{"ClearedAfterTheZeroTime", 10 * H, 20 * M, {50 * M, 60 * M}, 75 * M, 76 * M},
            // A relay read after midnight: zero time 18:00, cleared at 23:10, read at 0:36.
            EmitReadCase{"ReadAfterMidnight", 18 * H, 5 * H + 10 * M, {5 * H + 30 * M}, 6 * H + 35 * M,
                         6 * H + 36 * M},
            // Zero time 20:00, cleared at 19:30, read at 0:46.
            EmitReadCase{"ClearedBeforeAndReadAfterMidnight", 20 * H, -30 * M, {4 * H}, 4 * H + 45 * M,
                         4 * H + 46 * M}),
        ::testing::ValuesIn(EventDateOffsets)),
    [](const ::testing::TestParamInfo<std::tuple<EmitReadCase, int>> &info) {
        const int offset = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + "_EventDate"
               + (offset < 0 ? "Minus" + std::to_string(-offset) : "Plus" + std::to_string(offset));
    });

// The read time of the time-of-day devices has no date: it counts after the
// zero time, before the zero time it is after midnight.
TEST(CardTimeRules, EmitReadTimeWithoutDateCountsByTheTimeOfDay)
{
    auto r = card(1, 10 * H);
    r->SILesezeit = DateTimeToDays(QDateTime(QDate(1899, 12, 30), QTime(10, 36, 30)));
    EXPECT_EQ(r->ReadTimeAsEvent(), 36 * M + 300);
    r->SILesezeit = DateTimeToDays(QDateTime(QDate(1899, 12, 30), QTime(0, 30)));
    EXPECT_EQ(r->ReadTimeAsEvent(), 14 * H + 30 * M);
    // A device clock on another date than the event's counts the same way.
    r->SILesezeit = DateTimeToDays(QDateTime(QDate(2019, 12, 9), QTime(10, 36, 30)));
    EXPECT_EQ(r->ReadTimeAsEvent(), 36 * M + 300);
    // So does a read on the day after the event date, after the zero time's
    // hour: the date adds no day.
    r->SILesezeit = DateTimeToDays(QDateTime(QDate(2026, 12, 15), QTime(10, 1)));
    EXPECT_EQ(r->ReadTimeAsEvent(), 1 * M);
}

TEST(CardTimeRules, EmitCardWithoutReferencePunchHasNoTimes)
{
    auto r = card(1, 10 * H);
    r->SILesezeit = monday() + 0.5;
    r->StartRec = {0, -1, 100};
    r->FinishRec = {0, -1, 9000};
    r->Punches.AddStempel(0, 31, 2000);
    r->Punches.AddStempel(0, 32, 3000);
    r->SetStartFinish(NoTime, NoTime);
    EXPECT_EQ(r->StartRec.Time, NoTime);
    EXPECT_EQ(r->FinishRec.Time, NoTime);
    EXPECT_EQ(r->Punches[0]->Time, NoTime);
    EXPECT_EQ(r->Punches[1]->Time, NoTime);
}

TEST(CardTimeRules, TwelveHourPunchesFollowEachOtherAcrossNoon)
{
    TCardOptions o;
    o.SC5Use12H = true;
    auto r = card(5, 0, o);
    r->StartRec = {1, -1, 2 * H + 30 * M};
    for (WKZeit t : {2 * H + 47 * M, 2 * H + 30 * M, 1 * H + 23 * M})
        r->Punches.AddStempel(0, 31, t);
    r->FinishRec = {2, -1, 1 * H + 40 * M};
    r->SetStartFinish(NoTime, NoTime);
    EXPECT_EQ(r->Punches[0]->Time, 2 * H + 47 * M);
    EXPECT_EQ(r->Punches[1]->Time, 2 * H + 30 * M); // 17 minutes earlier: stays
    EXPECT_EQ(r->Punches[2]->Time, 13 * H + 23 * M); // next half-day
    EXPECT_EQ(r->FinishRec.Time, 13 * H + 40 * M);
    // Without the setting the punches stay where they are.
    auto off = card(5, 0);
    off->Punches.AddStempel(0, 31, 1 * H + 23 * M);
    off->SetStartFinish(NoTime, NoTime);
    EXPECT_EQ(off->Punches[0]->Time, 1 * H + 23 * M);
}

TEST(CardTimeRules, TwelveHourPunchesUnfoldAfterTheRunnersStart)
{
    // Start 11:00 (zero 0), punches at card 11:30 and 0:40, finish 1:10.
    auto r = card(5, 0);
    r->Punches.AddStempel(0, 31, 11 * H + 30 * M);
    r->Punches.AddStempel(0, 32, 40 * M);
    r->FinishRec = {2, -1, 1 * H + 10 * M};
    r->SetStartFinish(11 * H, NoTime);
    EXPECT_EQ(r->Punches[0]->Time, 11 * H + 30 * M);
    EXPECT_EQ(r->Punches[1]->Time, 12 * H + 40 * M);
    EXPECT_EQ(r->FinishRec.Time, 13 * H + 10 * M);
    WKZeit s = 0, f = 0;
    r->GetStartFinish(s, f);
    EXPECT_EQ(s, 11 * H);
    EXPECT_EQ(f, 13 * H + 10 * M);
}

TEST(CardTimeRules, FinishAtOneAfterStartAtElevenIsTwoHoursLater)
{
    TCardOptions noFinish;
    noFinish.UseFinish = false;
    auto r = card(5, 0, noFinish);
    r->StartTime = 11 * H;
    r->FinishTime = 1 * H;
    WKZeit s = 0, f = 0;
    r->GetStartFinish(s, f);
    EXPECT_EQ(s, 11 * H);
    EXPECT_EQ(f, 13 * H);
    r->DayOffset = 1;
    r->GetStartFinish(s, f);
    EXPECT_EQ(s, 23 * H);
    EXPECT_EQ(f, 25 * H);
    // Through SetStartFinish: an event start of 23:00 and finish of 25:00.
    auto t = card(5, 0, noFinish);
    t->SetStartFinish(23 * H, 25 * H);
    EXPECT_EQ(t->DayOffset, 1);
    EXPECT_EQ(t->StartTime, 11 * H);
    EXPECT_EQ(t->FinishTime, 1 * H);
    t->GetStartFinish(s, f);
    EXPECT_EQ(s, 23 * H);
    EXPECT_EQ(f, 25 * H);
}

TEST(CardTimeRules, CardPunchesReplaceStartAndFinishAsTheSettingsSay)
{
    TCardOptions o;
    o.UseStart = true;
    o.UseFinish = true;
    o.FinishType = 0;
    auto r = card(6, 10 * H, o);
    r->StartRec = {1, 1, 15 * M};
    r->FinishRec = {2, 1, 1 * H};
    r->SetStartFinish(2 * OneDay + 10 * M, 2 * OneDay + 50 * M);
    EXPECT_EQ(r->DayOffset, 0);
    EXPECT_EQ(r->StartTime, 15 * M);
    WKZeit s = 0, f = 0;
    r->GetStartFinish(s, f);
    EXPECT_EQ(s, 15 * M);
    EXPECT_EQ(f, 1 * H);
    // Finish order: the finish punch does not count.
    o.FinishType = 1;
    o.UseStart = false;
    auto n = card(6, 10 * H, o);
    n->FinishRec = {2, 1, 1 * H};
    n->SetStartFinish(2 * OneDay + 10 * M, 2 * OneDay + 50 * M);
    n->GetStartFinish(s, f);
    EXPECT_EQ(s, 2 * OneDay + 10 * M);
    EXPECT_EQ(f, 2 * OneDay + 50 * M);
}

TEST(CardTimeRules, ShiftTimesDropsTimesBelowZero)
{
    auto r = card(1, 0);
    r->StartRec = {0, -1, 3000};
    r->FinishRec = {0, -1, 9000};
    r->Punches.AddStempel(0, 31, 100);
    r->Punches.AddStempel(0, 32, NoTime);
    r->Punches.AddStempel(0, 33, 5000);
    r->ShiftTimes(-4000);
    EXPECT_EQ(r->StartRec.Time, NoTime);
    EXPECT_EQ(r->FinishRec.Time, 5000);
    EXPECT_EQ(r->Punches[0]->Time, NoTime);
    EXPECT_EQ(r->Punches[1]->Time, NoTime);
    EXPECT_EQ(r->Punches[2]->Time, 1000);
}

TEST(CardTimeRules, TimeTextsOfTheMarkers)
{
    for (int format = 0; format < 6; ++format) {
        auto r = std::make_unique<TSITeilnSatz>(-1, std::uint8_t(format), monday(), 0, false);
        EXPECT_EQ(r->TimeText(NullTime), QStringLiteral("0.00"));
        EXPECT_EQ(r->TimeText(MissingPunchTime), QStringLiteral("-----"));
        EXPECT_EQ(r->TimeText(NoTime), QString());
    }
    auto r = std::make_unique<TSITeilnSatz>(-1, SSMMSS, monday(), 10 * H, true);
    EXPECT_EQ(r->TimeText(1 * H + 5 * M), FormatClockTime(10 * H, 1 * H + 5 * M, SSMMSS));
    r->ShowClockTime = false;
    r->LeadingZero = true;
    EXPECT_EQ(r->TimeText(5 * M), FormatWKZeitLead0(5 * M, SSMMSS));
    r->Punches.AddStempel(0, 31, 5 * M);
    EXPECT_EQ(r->PunchTimeText(0), FormatWKZeitLead0(5 * M, SSMMSS));
    EXPECT_EQ(r->PunchTimeText(1), QString());
    EXPECT_EQ(r->PunchCodeText(0), QStringLiteral("31"));
}

TEST(CardTimeRules, InitKeepsRecordNumberAndEventValues)
{
    auto r = card(6, 10 * H);
    r->RecNo = 17;
    r->LogByte = 3;
    r->SIKartenNr = 123;
    r->Punches.AddStempel(0, 31, 5);
    r->CourseCodes.AddCode(31);
    r->Init(r->TimeFormat, r->ZeroTime, r->EventDate, r->ShowClockTime);
    EXPECT_EQ(r->RecNo, 17);
    EXPECT_EQ(r->LogByte, 3);
    EXPECT_EQ(r->SCVersion, 5);
    EXPECT_EQ(r->SIKartenNr, 0);
    EXPECT_TRUE(r->Punches.IsEmpty());
    EXPECT_TRUE(r->CourseCodes.IsEmpty());
    EXPECT_EQ(r->ZeroTime, 10 * H);
    EXPECT_EQ(r->StartRec, EmptyTimeRecord());
}

} // namespace
} // namespace rdesk
