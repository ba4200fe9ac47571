// Dates on the screens: digits only, the year in full, and every date shown is
// read back as the same date, in every locale Qt knows.

#include "platform/DateFormat.h"

#include "support/QtTestHelpers.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

namespace rdesk {
namespace {

// The default locale belongs to the whole process. The member is built before the test body runs
// and so holds the locale in force until then; the destructor sets it back, also when an ASSERT
// leaves the test early.
class DateFormatTest : public ::testing::Test
{
protected:
    ~DateFormatTest() override { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// The typed text is read under the same locale that formats the shown one, since the locale
// decides the order: "6/1/24" is 1 June in the United States.
struct LocaleCase
{
    QLocale locale;
    const char *shown;      // 11 May 2024
    const char *typed;      // typed short
    QDate expected;
};

TEST_F(DateFormatTest, LocalesWithoutNumericDatesGetDayMonthYearWithDots)
{
    const LocaleCase cases[] = {
        {QLocale::c(), "11.05.2024", "1.6.24", QDate(2024, 6, 1)},
        {QLocale(QLocale::German, QLocale::Germany), "11.05.2024", "1.6.24", QDate(2024, 6, 1)},
        {QLocale(QLocale::English, QLocale::UnitedStates), "5/11/2024", "6/1/24", QDate(2024, 6, 1)},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "2024-05-11", "2024-06-01", QDate(2024, 6, 1)},
    };
    for (const LocaleCase &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        EXPECT_EQ(FormatShortDate(QDate(2024, 5, 11)), QString::fromLatin1(c.shown));
        EXPECT_EQ(ParseShortDateText(QString::fromLatin1(c.typed)), c.expected);
    }
    // The loop above ended on Swedish, so the refused texts need their locale set anew.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(ShortDateFormat(), "dd.MM.yyyy");
    // Refused are a month name, a day that February lacks, a missing year, a year of three digits,
    // an empty text and letters.
    for (const char *bad : {"14 Jun 2025", "31.02.2024", "11.05", "11.05.202", "", "a.b.c"})
        EXPECT_FALSE(ParseShortDateText(QString::fromLatin1(bad)).isValid()) << bad;
}

// Whatever the user's locale, what the program shows it accepts.
TEST_F(DateFormatTest, EveryLocaleReadsBackTheDatesItShows)
{
    const QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // A short list would let the loop pass with next to nothing tested.
    ASSERT_GT(locales.size(), 100);
    // 11 May turns into 5 November if day and month are swapped, 1999 fails if the century is
    // guessed as 20, and 2 January has a day and a month of one digit.
    const QDate dates[] = {QDate(2024, 5, 11), QDate(1999, 12, 31), QDate(2031, 1, 2)};
    for (const QLocale &locale : locales) {
        QLocale::setDefault(locale);
        for (const QDate &date : dates) {
            const QString shown = FormatShortDate(date);
            ASSERT_EQ(ParseShortDateText(shown), date) << locale.name().toStdString() << " " << shown.toStdString();
            // Some locales have digits of their own outside ASCII; none of them may appear in a
            // shown date.
            for (const QChar c : shown)
                ASSERT_TRUE(c.unicode() < 128) << locale.name().toStdString() << " " << shown.toStdString();
        }
    }
}

} // namespace
} // namespace rdesk
