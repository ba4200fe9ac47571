// Decimal numbers as people type them: a comma and a point both mark the
// decimals in every locale; what cannot be read is refused.

#include "platform/Decimal.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace rdesk;

// A single mark stands for the decimals, so "1.250" is 1.25 and not 1250. Where both marks occur,
// the last one starts the decimals and the other only groups thousands: "1.250,00" is 1250.
TEST(Decimal, CommaAndPointBothMarkTheDecimalsInEveryLocale)
{
    const struct
    {
        const char *text;
        double value;
    } read[] = {
        {"45,50", 45.5}, {"45.50", 45.5}, {"12.5", 12.5}, {"12,5", 12.5}, {"7", 7},    {" 3,25 ", 3.25},
        {",5", 0.5},     {"5.", 5},       {"-2,5", -2.5}, {"+2.5", 2.5},  {"0", 0},    {"1.250,00", 1250},
        {"1,250.00", 1250}, {"12.345.678,9", 12345678.9}, {"1.250", 1.25}, {"1,250", 1.25},
    };
    // A mark that repeats alone is refused, as in "1.250.000", and so are groups that do not have
    // three digits: "12,34.5" has two and "1.2345,00" four. Blanks inside, exponents, "nan" and
    // "inf" do not pass either.
    const char *refused[] = {"", " ", "-", ".", "abc", "4,5,0", "1.2.3", "1.250.000", "12,34.5", "1 250",
                             "12a", "1e5", "--1", "1,25,0.00", "1.2345,00", "nan", "inf"};
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        // Both lists run under each locale, because the result must not depend on the user's
        // setting.
        QLocale::setDefault(locale);
        for (const auto &c : read) {
            const std::optional<double> v = ParseDecimal(QString::fromLatin1(c.text));
            ASSERT_TRUE(v.has_value()) << c.text << " in " << locale.name().toStdString();
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text << " in " << locale.name().toStdString();
        }
        for (const char *text : refused)
            EXPECT_FALSE(ParseDecimal(QString::fromLatin1(text)).has_value())
                << text << " in " << locale.name().toStdString();
    }
    // Leaves the process on the C locale for the tests that follow.
    QLocale::setDefault(QLocale::c());
}
