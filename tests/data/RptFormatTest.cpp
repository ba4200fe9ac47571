/*
 * Pins down the text that integers, flags and money turn into on a report, where an empty string
 * means nothing is printed. The field tests share one in-memory row, filled before each test and
 * read by column name through f(). The plain integer test needs no row and passes its values
 * straight in.
 */
#include "data/RptFormat.h"

#include "platform/db/MemTable.h"
#include "support/QtTestHelpers.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// One row with a null, a zero, a one-digit, a negative and a larger value,
// and flags null / false / true.
class Values : public ::testing::Test
{
protected:
    // "Null", "BNull" and "Money" get no value here, so they stay null; the tests for empty text
    // depend on that.
    void SetUp() override
    {
        t.AddField("Null", db::FieldType::Integer);
        t.AddField("Zero", db::FieldType::Integer);
        t.AddField("Seven", db::FieldType::Integer);
        t.AddField("Neg", db::FieldType::Integer);
        t.AddField("Big", db::FieldType::Integer);
        t.AddField("BNull", db::FieldType::Boolean);
        t.AddField("BFalse", db::FieldType::Boolean);
        t.AddField("BTrue", db::FieldType::Boolean);
        t.AddField("Money", db::FieldType::Currency);
        t.Open();
        t.Append();
        t.FieldByName("Zero").SetAsInteger(0);
        t.FieldByName("Seven").SetAsInteger(7);
        t.FieldByName("Neg").SetAsInteger(-3);
        t.FieldByName("Big").SetAsInteger(1234);
        t.FieldByName("BFalse").SetAsBoolean(false);
        t.FieldByName("BTrue").SetAsBoolean(true);
        t.Post();
    }
    const db::Field &f(const char *name) { return t.FieldByName(name); }
    db::MemTable t;
};

} // namespace

// The flag brings out a 0 but not a negative number: -3 stays empty even with true.
TEST(RptFormat, IntToRptStr)
{
    EXPECT_EQ(IntToRptStr(0, false), "");
    EXPECT_EQ(IntToRptStr(0, true), "0");
    EXPECT_EQ(IntToRptStr(-3, true), "");
    EXPECT_EQ(IntToRptStr(42, false), "42");
}

TEST_F(Values, FieldIntegersByShowZero)
{
    // "two" is the text padded to two digits: 7 becomes 07, while 1234 is not cut.
    struct Case { const char *field; QString withZero; QString withoutZero; QString two; };
    const Case cases[] = {
        {"Null", "", "", ""}, {"Zero", "0", "", "00"}, {"Seven", "7", "7", "07"},
        {"Neg", "", "", ""},  {"Big", "1234", "1234", "1234"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FieldIntToRptStr(f(c.field), true), c.withZero) << c.field;
        EXPECT_EQ(FieldIntToRptStr(f(c.field), false), c.withoutZero) << c.field;
        EXPECT_EQ(FieldInt2ToRptStr(f(c.field), true), c.two) << c.field;
    }
}

TEST_F(Values, FlagsAndSex)
{
    // The X0 form keeps null (empty) apart from false ("0"); the X form prints nothing for false.
    EXPECT_EQ(FieldBoolToX0(f("BNull")), "");
    EXPECT_EQ(FieldBoolToX0(f("BFalse")), "0");
    EXPECT_EQ(FieldBoolToX0(f("BTrue")), "X");
    EXPECT_EQ(FieldBoolToX(f("BFalse")), "");
    EXPECT_EQ(FieldBoolToX(f("BTrue")), "X");
    // Without a translator the keys are the texts.
    EXPECT_EQ(FieldSexToRptStr(f("BNull")), "");
    EXPECT_EQ(FieldSexToRptStr(f("BTrue")), "M_Male");
    EXPECT_EQ(FieldSexToRptStr(f("BFalse")), "W_Female");
}

TEST_F(Values, MoneyInTheLocalesCurrencyFormat)
{
    // Holds the default locale from before the switch. It is put back at the end, since the
    // default is process-wide and would reach later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Switzerland));
    EXPECT_EQ(MoneyToRptStr(false, 0), "");
    EXPECT_EQ(MoneyToRptStr(true, 25), QLocale().toCurrencyString(25.0));
    EXPECT_TRUE(MoneyToRptStr(true, 25).contains("25.00")) << MoneyToRptStr(true, 25).toStdString();
    EXPECT_EQ(FieldMoneyToRptStr(f("Money"), true), "");
    QLocale::setDefault(saved);
}
