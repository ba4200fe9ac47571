// The card record in the event tables: storing, loading, copying, courses.

#include "devices/cards/SIKartenDB.h"

#include "data/EventFixture.h"
#include "platform/db/MemTable.h"
#include "support/QtTestHelpers.h"

namespace rdesk {
namespace {

// Checks how a card record moves between memory and the event tables, and how its course is
// assembled from course rows. The card tests build a record with punches in event time, save it to
// SITeiln, then read single fields or load a second record from the same row. Saving turns the
// record's own times into times of day, so a test that compares event times must copy them before
// the save. The course tests write rows for course parts and reserve codes, load them into a
// record and look at the resulting code lists.
constexpr WKZeit H = TenthsPerHour;
constexpr WKZeit M = TenthsPerMinute;

double monday() { return DateTimeToDays(QDateTime(QDate(2026, 12, 14), QTime(0, 0))); }

class CardTableTest : public test::EventFixture
{
protected:
    // The zero time defaults to 10:00, which the expected times of day in these tests build on: an
    // event time of 0:06 is stored as 10:06. Options are reset to their defaults so that the
    // outcome rests on the card system and the times alone.
    std::unique_ptr<TDBSITeilnSatz> record(int recNo, int scVersion, WKZeit zero = 10 * H)
    {
        auto r = std::make_unique<TDBSITeilnSatz>(recNo, SSMMSS, monday(), zero, false);
        r->Options = TCardOptions{};
        r->SCVersion = std::uint8_t(scVersion);
        return r;
    }
    // A card of `n` punches at event times 0:01, 0:02, ... with codes 31, 32, ...
    std::unique_ptr<TDBSITeilnSatz> card(int recNo, int scVersion, int n)
    {
        // Start, finish and check times are event times, and day -1 means that no weekday is
        // given. The finish at 1:40 lies at 11:40 by the clock, still below 12:00, so a 12-hour
        // card can hold it without ambiguity.
        auto r = record(recNo, scVersion);
        r->SIKartenNr = 4711;
        r->SILesezeit = DateTimeToDays(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
        r->StartRec = {1, -1, 5 * M};
        r->FinishRec = {2, -1, 1 * H + 40 * M};
        r->CheckRec = {3, -1, 2 * M};
        // Punch i lies at minute i + 6: the first has code 31 at 0:06, just after the start at
        // 0:05, and the twelfth has code 42 at 0:17.
        for (int i = 0; i < n; ++i)
            r->Punches.AddStempel(0, 31 + i, (i + 6) * M);
        if (scVersion == SCEmit) {
            // Normalised Emit record: read at 12:00 (2 hours after the zero
            // time), when the card's clock showed 1:59.
            r->LastRec = {EmitReferenceCode, -1, 1 * H + 59 * M};
        }
        return r;
    }
    // Reduces the punch list to pairs of code and time, copied by value, so the result still holds
    // the old times after a save has changed the record.
    static std::vector<std::pair<int, WKZeit>> punches(const TSITeilnSatz &r)
    {
        std::vector<std::pair<int, WKZeit>> v;
        for (int i = 0; i < r.Punches.Count(); ++i)
            v.emplace_back(r.Punches[i]->Code, r.Punches[i]->Time);
        return v;
    }
};

TEST_F(CardTableTest, StoredCardsLoadBackWithTheirEventTimes)
{
    db::Table &t = table(QStringLiteral("SITeiln"));
    for (int system : {1, 5, 6}) {
        auto r = card(10 + system, system, 12);
        // Taken before SaveToDataset, which rewrites the record in card times. Comparing with the
        // record after the save would set event times against times of day.
        const auto before = punches(*r);
        const TSITimeRecord start = r->StartRec, finish = r->FinishRec;
        ASSERT_TRUE(r->SaveToDataset(t)) << system;
        // Created with card system 0, so the system checked below can only come from the row.
        auto back = record(10 + system, 0);
        ASSERT_TRUE(back->LoadFromDataset(t)) << system;
        EXPECT_EQ(back->SCVersion, system);
        EXPECT_EQ(back->SIKartenNr, 4711);
        EXPECT_EQ(back->SICnt, 1);
        EXPECT_EQ(punches(*back), before) << system;
        EXPECT_EQ(back->StartRec.Time, start.Time) << system;
        EXPECT_EQ(back->FinishRec.Time, finish.Time) << system;
    }
    // A second store raises the count.
    auto again = card(16, 6, 3);
    // Record 16 was already stored by the loop as 10 + 6, so this save meets an existing row and
    // its count goes from 1 to 2.
    ASSERT_TRUE(again->SaveToDataset(t));
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 16, QStringLiteral("SICnt")).toInt(), 2);
    EXPECT_TRUE(LocateCard(16, t));
    EXPECT_FALSE(LocateCard(99, t));
}

TEST_F(CardTableTest, StoredTimesAreCardTimes)
{
    db::Table &t = table(QStringLiteral("SITeiln"));
    auto day = card(1, 6, 1);
    ASSERT_TRUE(day->SaveToDataset(t));
    // Monday, zero 10:00: the punch at 0:06 after the zero time is Monday 10:06.
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 1, QStringLiteral("SITag1")).toInt(), 1);
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 1, QStringLiteral("SIZeit1")).toInt(),
              10 * H + 6 * M);
    // The record itself now holds card times.
    EXPECT_EQ(day->StartRec.Time, 10 * H + 5 * M);
    // The 24-hour card had day -1 before the save. The weekday is worked out from the event date,
    // and Monday counts as 1.
    EXPECT_EQ(day->StartRec.Day, 1);
    auto twelve = card(2, 5, 1);
    ASSERT_TRUE(twelve->SaveToDataset(t));
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 2, QStringLiteral("SIZeit1")).toInt(),
              10 * H + 6 * M);
    // A 12-hour card stores the same 10:06 but no weekday, so the day column stays at -1.
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 2, QStringLiteral("SITag1")).toInt(), -1);
}

// A record number of 0 or below names no row. The save must refuse it and must not append a row
// either, which is why the table is checked for emptiness afterwards.
TEST_F(CardTableTest, NoRecordNumberWritesNothing)
{
    db::Table &t = table(QStringLiteral("SITeiln"));
    for (int recNo : {0, -1})
        EXPECT_FALSE(card(recNo, 6, 3)->SaveToDataset(t));
    t.Refresh();
    EXPECT_TRUE(t.IsEmpty());
}

// Both saves go to row 5. The second card has 40 punches, so SIP40 holds 31 + 39 = 70, while SIP41
// and SIP50, which held 71 and 80 from the first card, must be back at -1. Without that clearing,
// a load would run on into the former card's punches.
TEST_F(CardTableTest, ShorterCardClearsTheFormerPunches)
{
    db::Table &t = table(QStringLiteral("SITeiln"));
    ASSERT_TRUE(card(5, 6, 60)->SaveToDataset(t));
    ASSERT_TRUE(card(5, 6, 40)->SaveToDataset(t));
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 5, QStringLiteral("SIP40")).toInt(), 70);
    for (int k : {41, 50, 64})
        EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 5, QStringLiteral("SIP%1").arg(k)).toInt(), -1);
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 5, QStringLiteral("SIZeit64")).toInt(), NoTime);
}

// The limit is applied without failing the save: 55 Emit punches come back as 50, and 70 punches
// of a 24-hour card as 64.
TEST_F(CardTableTest, PunchLimitsPerCardSystem)
{
    db::Table &t = table(QStringLiteral("SITeiln"));
    ASSERT_TRUE(card(1, SCEmit, 55)->SaveToDataset(t));
    ASSERT_TRUE(card(2, 6, 70)->SaveToDataset(t));
    auto emitCard = record(1, 0);
    ASSERT_TRUE(emitCard->LoadFromDataset(t));
    EXPECT_EQ(emitCard->Punches.Count(), 50);
    auto day = record(2, 0);
    ASSERT_TRUE(day->LoadFromDataset(t));
    EXPECT_EQ(day->Punches.Count(), 64);
}

TEST_F(CardTableTest, PunchListEndsAtTheFirstEmptyCode)
{
    db::Table &t = table(QStringLiteral("SITeiln"));
    ASSERT_TRUE(card(3, 6, 5)->SaveToDataset(t));
    ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), 3));
    t.Edit();
    // Positions 4 and 5 still hold 34 and 35. The load stops at the gap instead of skipping it, so
    // two punches remain.
    t.FieldByName(QStringLiteral("SIP3")).SetAsInteger(-1);
    t.Post();
    auto r = record(3, 0);
    ASSERT_TRUE(r->LoadFromDataset(t));
    EXPECT_EQ(r->Punches.Count(), 2);
}

TEST_F(CardTableTest, HighCodesOfSpecialPunches)
{
    db::Table &t = table(QStringLiteral("SITeiln"));
    auto r = card(4, 6, 2);
    // Codes too high for a field are replaced on the way in: start code 1000 is stored as 0 and
    // punch code 1200 as -1, which also ends the punch list there. Finish code 999 is still stored
    // as it is, but loading turns it into 0.
    r->StartRec.Code = 1000;
    r->FinishRec.Code = 999;
    r->Punches.AddStempel(0, 1200, 9 * M);
    ASSERT_TRUE(r->SaveToDataset(t));
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 4, QStringLiteral("SIStartP")).toInt(), 0);
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 4, QStringLiteral("SIZielP")).toInt(), 999);
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 4, QStringLiteral("SIP3")).toInt(), -1);
    auto back = record(4, 0);
    ASSERT_TRUE(back->LoadFromDataset(t));
    EXPECT_EQ(back->FinishRec.Code, 0);
    EXPECT_EQ(back->Punches.Count(), 2);
}

TEST_F(CardTableTest, MissingRowLoadsAnEmptyRecord)
{
    db::Table &t = table(QStringLiteral("SITeiln"));
    auto r = record(77, 6);
    // A leftover card number shows that a failed load empties the record instead of leaving the
    // former card in it. The record number survives, so the record still refers to the row that
    // was asked for.
    r->SIKartenNr = 5;
    EXPECT_FALSE(r->LoadFromDataset(t));
    EXPECT_EQ(r->SIKartenNr, 0);
    EXPECT_EQ(r->RecNo, 77);
}

TEST_F(CardTableTest, FailedStoreShowsTheMessagesAndKeepsTheRow)
{
    db::Table &t = table(QStringLiteral("SITeiln"));
    ASSERT_TRUE(card(8, 6, 3)->SaveToDataset(t));
    // The row is stored first and the table locked afterwards, so the second save fails on an
    // existing row. Both messages must be shown, and the table must be back in browse state, with
    // no edit left open.
    t.SetReadOnly(true);
    messages.answer(1, QStringLiteral("Datenbank inkonsistent"));
    messages.answer(1, QStringLiteral("Die Stempel auf dem Chip wurden nicht gespeichert."));
    EXPECT_FALSE(card(8, 6, 5)->SaveToDataset(t));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(t.State(), db::dsBrowse);
    // The stored card had three punches. A code of 34 here would mean that part of the refused
    // five-punch card had reached the row.
    EXPECT_EQ(valueOf(QStringLiteral("SITeiln"), QStringLiteral("IdNr"), 8, QStringLiteral("SIP4")).toInt(), -1);
}

TEST_F(CardTableTest, AssignCopiesTheCardButNotTheCourse)
{
    auto src = card(9, 6, 4);
    src->CourseCodes.AddCode(31);
    src->OwnerLastName = QStringLiteral("Muster");
    src->Mispunched = true;
    // The target starts with record number 3 and the source has 9. Assign leaves -1, so the copy
    // is tied to neither row and a save without a new number would be refused.
    auto copy = record(3, 0);
    ASSERT_TRUE(copy->Assign(*src));
    EXPECT_EQ(copy->RecNo, -1);
    EXPECT_EQ(punches(*copy), punches(*src));
    EXPECT_EQ(copy->OwnerLastName, QStringLiteral("Muster"));
    EXPECT_TRUE(copy->CourseCodes.IsEmpty());
    EXPECT_FALSE(copy->Mispunched);
}

class LegCourseTest : public test::EventFixture
{
protected:
    // Appends one variant of one course part. The defaults go in before the fields, so that the
    // values given here are the ones that stay. Code columns behind the given codes are set to -1,
    // the mark that ends a code list.
    void part(db::Table &t, int bahnNr, int tbNr, const QString &var, double km, int hm, std::vector<int> codes)
    {
        t.Append();
        daten().SetBahnTeilDefaults(t);
        t.FieldByName(QStringLiteral("IdNr")).SetAsInteger(++m_id);
        t.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(bahnNr);
        t.FieldByName(QStringLiteral("TbNr")).SetAsInteger(tbNr);
        t.FieldByName(QStringLiteral("Var")).SetAsString(var);
        t.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(km);
        t.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(hm);
        for (int k = 1; k <= 64; ++k)
            t.FieldByName(QStringLiteral("CodeNr%1").arg(k)).SetAsInteger(k <= int(codes.size()) ? codes[k - 1] : -1);
        t.Post();
    }
    // Gives the rows of a test distinct IdNr values, starting at 1.
    int m_id = 0;
};

TEST_F(LegCourseTest, CourseOfTheRunnersVariants)
{
    db::Table &t = table(QStringLiteral("BahnTeil"), QStringLiteral("TbNrVar"));
    part(t, 1, 1, QStringLiteral("A"), 2.5, 40, {5, 31, 33});
    part(t, 1, 1, QStringLiteral("B"), 2.6, 45, {31, 34});
    part(t, 1, 2, QStringLiteral("A"), 1.0, 10, {40, 41, -1, 42});
    TDBSITeilnSatz r(1, MMMSS, monday(), 0, false);
    // The letter at position n picks the variant of part n. "AA" joins 31, 33 from part 1 with 40,
    // 41 from part 2, and adds up 2.5 + 1.0 km and 40 + 10 m of climb.
    ASSERT_TRUE(r.LoadLegCourse(1, QStringLiteral("AA"), t));
    EXPECT_FALSE(r.NoCourse);
    ASSERT_EQ(r.CourseCodes.Count(), 4); // the start code 5 and everything after -1 left out
    EXPECT_EQ(r.CourseCodes.Code(0), 31);
    EXPECT_EQ(r.CourseCodes.Code(3), 41);
    EXPECT_DOUBLE_EQ(r.CourseKm, 3.5);
    EXPECT_EQ(r.CourseHm, 50);
    // Part 2 has no variant B: no course, reported as such.
    EXPECT_FALSE(r.LoadLegCourse(1, QStringLiteral("AB"), t));
    EXPECT_TRUE(r.CourseCodes.IsEmpty());
    EXPECT_EQ(r.CourseKm, 0);
    EXPECT_EQ(r.CourseHm, 0);
    EXPECT_TRUE(r.NoCourse);
    // Punch 31 would match the first control of part 1. The check must still answer that there is
    // no course, not that the runner mispunched.
    r.Punches.AddStempel(0, 31, 100);
    EXPECT_FALSE(r.CheckPunches());
    EXPECT_EQ(r.CheckResult(), TCheckResult::NoCourse);
    // No variant at all: the same.
    EXPECT_FALSE(r.LoadLegCourse(1, QString(), t));
    EXPECT_TRUE(r.NoCourse);
}

TEST_F(LegCourseTest, ReserveCodesAttachToTheControls)
{
    db::Table &t = table(QStringLiteral("BahnTeil"), QStringLiteral("TbNrVar"));
    part(t, 2, 1, QStringLiteral("A"), 1, 1, {31, 32});
    db::Table &res = table(QStringLiteral("PosReserv"));
    addRow(res, {{"CodeNr", 32}, {"ReserveCodeNr", 132}});
    TDBSITeilnSatz r(1, MMMSS, monday(), 0, false);
    ASSERT_TRUE(r.LoadLegCourse(2, QStringLiteral("A"), t));
    // Called after the course is loaded, since the reserve codes are attached to controls already
    // in the list. Control 31 has no row in PosReserv and keeps -1.
    r.LoadSpareCodes(res);
    EXPECT_EQ(r.CourseCodes.Reserve(0), -1);
    EXPECT_EQ(r.CourseCodes.Reserve(1), 132);
}

TEST(CourseRow, OrderedPartAndFreeOrderPart)
{
    db::MemTable course;
    course.AddField(QStringLiteral("Bez"), db::FieldType::String, 20);
    course.AddField(QStringLiteral("BahnKm"), db::FieldType::Float);
    course.AddField(QStringLiteral("BahnHm"), db::FieldType::Integer);
    course.AddField(QStringLiteral("CodeCheckTyp"), db::FieldType::Integer);
    course.AddField(QStringLiteral("PNrEnde1"), db::FieldType::Integer);
    for (int k = 1; k <= 64; ++k)
        course.AddField(QStringLiteral("CodeNr%1").arg(k), db::FieldType::Integer);
    course.Open();
    course.Append();
    course.FieldByName(QStringLiteral("Bez")).SetAsString(QStringLiteral("Bahn 1"));
    course.FieldByName(QStringLiteral("CodeCheckTyp")).SetAsInteger(1);
    // The code in PNrEnde1 closes the ordered part: 31 and 33 are checked in order, 40 and 41 go
    // to the free list. Code 3 is left out, and the -1 ends the list before 50.
    course.FieldByName(QStringLiteral("PNrEnde1")).SetAsInteger(33);
    const std::vector<int> codes{31, 3, 33, 40, 41, -1, 50};
    for (int k = 1; k <= 64; ++k)
        course.FieldByName(QStringLiteral("CodeNr%1").arg(k)).SetAsInteger(k <= 7 ? codes[k - 1] : -1);
    course.Post();
    TDBSITeilnSatz r(1, MMMSS, 0.0, 0, false);
    r.LoadCourse(course);
    EXPECT_EQ(r.CourseName, QStringLiteral("Bahn 1"));
    EXPECT_EQ(r.CodeCheckTyp, 1);
    ASSERT_EQ(r.CourseCodes.Count(), 2);
    EXPECT_EQ(r.CourseCodes.Code(1), 33);
    ASSERT_EQ(r.FreeCodes.Count(), 2);
    EXPECT_EQ(r.FreeCodes.Code(1), 41);
}

} // namespace
} // namespace rdesk
