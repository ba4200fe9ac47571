/*
 * Tests for the edits that take times, integers, amounts of money and plain text. An entry meets
 * two barriers: a key filter drops characters while they are typed, and a check, run on leaving
 * the field or by CheckValue, turns the text into a value or shows a message and keeps the old
 * value. Tests that use setText go past the filter, so the check also sees text that cannot be
 * typed. Times count in tenths of a second: 5:03,4 is 3034.
 */
#include "frame/PmComp.h"

#include "platform/Errors.h"
#include "support/ScriptedMessageService.h"
#include "support/QtTestHelpers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace rdesk;
using rdesk::test::eventually;

namespace {

// Fixed separators and a German locale, whatever the machine's settings.
class EditsTest : public ::testing::Test
{
protected:
    // m_locale has already copied the previous default when this body runs, since members are
    // built first; the destructor puts it back. German gives the decimal comma and the thousands
    // point that the currency texts expect.
    EditsTest() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~EditsTest() override
    {
        QLocale::setDefault(m_locale);
        SetTimeSeparator(QLatin1Char(':'));
    }
    void SetUp() override { SetTimeSeparator(QLatin1Char(':')); }

    test::ScriptedMessageService messages;

private:
    QLocale m_locale;
};

// A shown, active window with the edit under test, a second edit and a button.
template <typename Edit>
struct Panel
{
    // Declared before the others because their initializers take it as parent; it also deletes
    // them.
    QWidget window;
    Edit *edit = new Edit(&window);
    QLineEdit *other = new QLineEdit(&window);
    QPushButton *button = new QPushButton(QStringLiteral("OK"), &window);

    Panel()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        layout->addWidget(button);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus(Qt::TabFocusReason);
    }
};

struct TimeCase
{
    int format;
    const char *text;
    WKZeit value;     // -1: refused
    const char *shown;
};

} // namespace

TEST_F(EditsTest, TimeEditReadsShorterFormatsWhenTheEntryDoesNotFit)
{
    // Text that does not fit the set format is tried in shorter ones, not in longer ones: 75:03
    // fails for MMM. The same text can therefore mean different times: 1:15 is 75 seconds (750)
    // for SSMMSSZ, which falls back to minutes and seconds, but 75 minutes (45000) for SSMM. An
    // accepted entry is rewritten in the set format, a refused one stays as typed.
    const TimeCase cases[] = {
        {MMMSSZ, "5:03,4", 3034, "5:03,4"},  {MMMSSZ, "5:03", 3030, "5:03,0"},
        {MMMSSZ, "5", 3000, "5:00,0"},       {MMMSS, "75:03", 45030, "75:03"},
        {MMMSS, "75", 45000, "75:00"},       {MMMSS, "75:3", -1, "75:3"},
        {MMM, "75", 45000, "75"},            {MMM, "75:03", -1, "75:03"},
        {SSMMSSZ, "1:15:03", 45030, "1:15:03,0"}, {SSMMSSZ, "1:15", 750, "1:15,0"},
        {SSMMSS, "1:15:03", 45030, "1:15:03"}, {SSMMSS, "1.15.03", 45030, "1:15:03"},
        {SSMMSS, "15", 9000, "15:00"},        {SSMM, "45", 27000, "45"},
        {SSMM, "1:15", 45000, "1:15"},       {SSMMSS, "-5:00", -1, "-5:00"},
        {SSMMSS, "", NoTime, ""},            {MMMSS, "  ", NoTime, "  "},
    };
    for (const TimeCase &c : cases) {
        TPmWKZeitEdit edit;
        edit.SetWKZeitTyp(c.format);
        // A start value that no case yields, so a kept old value can be told from a newly read
        // one.
        edit.SetValue(1234);
        edit.setText(QString::fromLatin1(c.text));
        if (c.value < 0)
            messages.answer(mrOk, QStringLiteral("Unzulaessiges Zeitformat"));
        EXPECT_EQ(edit.CheckValue(), c.value >= 0) << c.format << " " << c.text;
        EXPECT_EQ(edit.Value(), c.value < 0 ? 1234 : c.value) << c.format << " " << c.text;
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown)) << c.format << " " << c.text;
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EditsTest, TimeEditInAbsoluteModeReadsClockTimes)
{
    const WKZeit ten = 10 * TenthsPerHour;
    struct Case
    {
        WKZeit zero;
        int format;
        const char *text;
        WKZeit value;
        const char *shown;
    };
    // The value is the distance from the zero time, taken over midnight if needed. With 10:00 as
    // zero time (360000), 9:30 is 342000, which gives -18000 and, with a day of 864000 added,
    // 846000. 0:30 read as 30 seconds is 300 and gives 504300 in the same way.
    const Case cases[] = {
        {ten, SSMMSS, "9:30:00", 846000, "9:30:00"},  // before the zero time: next morning
        {ten, SSMMSS, "9:30", 846000, "9:30:00"},     // hours and minutes
        {ten, SSMMSS, "11", 36000, "11:00:00"},       // hours only (read as SSMM)
        {ten, SSMMSS, "0:30", 504300, "0:00:30"},     // leading 0: minutes and seconds
        {ten, SSMMSS, "10:00:00", 0, "10:00:00"},
        {ten, SSMM, "9:30", 846000, "9:30"},
        {ten, SSMMSSZ, "10:30", 18000, "10:30:00,0"}, // read as SSMMSS, then hours
        {ten, MMMSS, "30:00", 522000, "0:30:00"},   // minute formats: no hours rule
        {NoTime, SSMMSS, "9:30", 342000, "9:30:00"},  // no zero time: from midnight
    };
    for (const Case &c : cases) {
        TPmWKZeitEdit edit;
        edit.SetWKZeitTyp(c.format);
        edit.SetZeroTime(c.zero);
        edit.SetAbsoluteTime(true);
        edit.setText(QString::fromLatin1(c.text));
        EXPECT_TRUE(edit.CheckValue()) << c.text;
        EXPECT_EQ(edit.Value(), c.value) << c.format << " " << c.text;
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown)) << c.format << " " << c.text;
    }
}

TEST_F(EditsTest, TimeEditShowsItsValueInItsFormatOrAsClockTime)
{
    TPmWKZeitEdit edit;
    EXPECT_EQ(edit.Value(), NoTime);
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(edit.MaxInputLength(), 8);
    // 45030 tenths are 4503 seconds: 75:03 in minutes and seconds, 1:15:03,0 with hours. In
    // absolute mode the zero time of 10:00 is added for display, which gives 11:15:03,0.
    edit.SetValue(45030);
    EXPECT_EQ(edit.text(), "75:03");
    edit.SetWKZeitTyp(SSMMSSZ);
    EXPECT_EQ(edit.text(), "1:15:03,0");
    EXPECT_EQ(edit.MaxInputLength(), 11);
    edit.SetZeroTime(10 * TenthsPerHour);
    edit.SetAbsoluteTime(true);
    EXPECT_EQ(edit.text(), "11:15:03,0");
}

TEST_F(EditsTest, KeyFilterDropsCharactersOutsideTheSetAndKeepsTheLength)
{
    struct Case
    {
        std::function<TPmEdit *()> make;
        const char *typed;
        const char *result;
    };
    // The filter looks at the character and the length, not at the position: with signs allowed,
    // -12+3 can be typed, and misplaced signs are left to the check. A dropped character takes up
    // no room, so 12:3456 still yields five digits for MMM.
    const Case cases[] = {
        {[] { return new TPmEdit; }, "a,b;c", "a,b;c"},
        {[] { return new TPmIntegerEdit; }, "1a2-3+4", "1234"},
        {[] { auto *e = new TPmIntegerEdit; e->SetNegativErlaubt(true); return e; }, "-12+3", "-12+3"},
        {[] { return new TPmIntegerEdit; }, "1234567", "12345"},
        // A comma and a point both mark the decimals: both may be typed.
        {[] { return new TPmCurrencyEdit; }, "-12.5,0x", "12.5,0"},
        {[] { auto *e = new TPmCurrencyEdit; e->SetNegativErlaubt(true); return e; }, "-1,5", "-1,5"},
        {[] { return new TPmWKZeitEdit; }, "1:2.3,4a", "1:2.3,4"},
        {[] { auto *e = new TPmWKZeitEdit; e->SetWKZeitTyp(MMM); return e; }, "12:3456", "12345"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TPmEdit> edit(c.make());
        edit->setText(QString());
        QTest::keyClicks(edit.get(), QString::fromLatin1(c.typed));
        QTest::keyClick(edit.get(), Qt::Key_Return);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.result)) << c.typed;
    }
}

TEST_F(EditsTest, IntegerEditShowsZeroAndNegativeValuesOnlyWhenAsked)
{
    struct Case
    {
        int value;
        bool showNull;
        bool negative;
        const char *shown;
    };
    const Case cases[] = {
        {0, false, false, ""},  {0, true, false, "0"},  {-5, false, false, ""},
        {-5, false, true, "-5"}, {42, false, false, "42"},
    };
    for (const Case &c : cases) {
        TPmIntegerEdit edit;
        edit.SetShowNull(c.showNull);
        edit.SetNegativErlaubt(c.negative);
        // The value is kept even when it is not shown: -5 without leave for negative values gives
        // an empty field, yet Value still returns -5.
        edit.SetValue(c.value);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown)) << c.value;
        EXPECT_EQ(edit.Value(), c.value);
    }
}

TEST_F(EditsTest, IntegerEditChecksItsText)
{
    struct Case
    {
        bool negative;
        const char *text;
        int value;            // the value after the check
        const char *message;  // nullptr: accepted
    };
    // An empty text is accepted but leaves the 7 set beforehand. A leading zero does not make the
    // number octal, and a plus is allowed even where negative values are not. The flag also
    // changes the wording of the message.
    const Case cases[] = {
        {false, "", 7, nullptr},  // empty keeps the value
        {false, "0815", 815, nullptr},
        {false, "+12", 12, nullptr},
        {false, "-5", 7, "Format fuer ganze Zahlen: XXXX"},
        {false, "1-2", 7, "Format fuer ganze Zahlen: XXXX"},
        {true, "-5", -5, nullptr},
        {true, "1-2", 7, "Format fuer ganze Zahlen: [+-] XXXX"},
    };
    for (const Case &c : cases) {
        TPmIntegerEdit edit;
        edit.SetNegativErlaubt(c.negative);
        edit.SetValue(7);
        edit.setText(QString::fromLatin1(c.text));
        if (c.message)
            messages.answer(mrOk, QString::fromLatin1(c.message));
        EXPECT_EQ(edit.CheckValue(), c.message == nullptr) << c.text;
        EXPECT_EQ(edit.Value(), c.value) << c.text;
        if (c.message) {
            EXPECT_EQ(messages.last().text, QString::fromLatin1(c.message));
        }
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EditsTest, CurrencyEditShowsCurrencyOutsideAndPlainNumberInside)
{
    Panel<TPmCurrencyEdit> panel;
    TPmCurrencyEdit *edit = panel.edit;
    panel.other->setFocus(Qt::TabFocusReason);
    edit->SetValue(1234.5);
    EXPECT_EQ(edit->text(), QLocale().toCurrencyString(1234.5, QLocale().currencySymbol(), 2));
    EXPECT_TRUE(edit->text().contains(QStringLiteral("1.234,50")));

    // Gaining the focus removes the currency sign and the thousands point and, with Tab as the
    // reason, selects the text, so the typing below replaces 1234,50 instead of adding to it.
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->text(), "1234,50");
    EXPECT_EQ(edit->selectedText(), "1234,50");

    QTest::keyClicks(edit, QStringLiteral("12,5"));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(eventually([&] { return panel.other->hasFocus(); }));
    EXPECT_DOUBLE_EQ(edit->Value(), 12.5);
    EXPECT_TRUE(edit->text().contains(QStringLiteral("12,50"))) << edit->text().toStdString();
    EXPECT_NE(edit->text(), "12,50");

    // An emptied field takes this value, even though a typed negative number would be refused
    // here.
    edit->SetEmptyValue(-1);
    edit->setFocus(Qt::TabFocusReason);
    edit->clear();
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(eventually([&] { return panel.other->hasFocus(); }));
    EXPECT_DOUBLE_EQ(edit->Value(), -1);
}

TEST_F(EditsTest, CurrencyEditRefusesWhatIsNoNumber)
{
    Panel<TPmCurrencyEdit> panel;
    TPmCurrencyEdit *edit = panel.edit;
    // Two decimal marks, a mark without digits, and a negative number, which this edit refuses
    // unless told otherwise. The text stays for the user to correct, and the value remains 0.
    for (const char *text : {"1,2,3", ",", "-4"}) {
        edit->setText(QString::fromLatin1(text));
        messages.answer(mrOk, QStringLiteral("Falsches Zahlen-Format"));
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_TRUE(eventually([&] { return edit->hasFocus(); }));
        EXPECT_EQ(edit->text(), QString::fromLatin1(text));
        EXPECT_DOUBLE_EQ(edit->Value(), 0);
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EditsTest, RefusedContentKeepsTheFocusAgainstTabAndClick)
{
    Panel<TPmWKZeitEdit> panel;
    TPmWKZeitEdit *edit = panel.edit;
    QSignalSpy clicks(panel.button, &QPushButton::clicked);
    QTest::keyClicks(edit, QStringLiteral("75:3"));

    messages.answer(mrOk, QStringLiteral("Unzulaessiges Zeitformat"));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(eventually([&] { return edit->hasFocus(); }));

    messages.answer(mrOk, QStringLiteral("Unzulaessiges Zeitformat"));
    QTest::mouseClick(panel.button, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return edit->hasFocus(); }));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);

    // Backspace turns 75:3 into 75: and 03 completes it. This works only if the returning focus
    // does not select the text; otherwise Backspace would clear it and 03 alone would be left.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("03"));
    QTest::mouseClick(panel.button, Qt::LeftButton);
    EXPECT_TRUE(eventually([&] { return panel.button->hasFocus(); }));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(edit->Value(), 45030);
    EXPECT_EQ(messages.shown().size(), 2);
}

TEST_F(EditsTest, MoveFocusToRunsTheCheckOfTheFocusedEdit)
{
    QWidget window; // never shown: the check runs all the same
    auto *edit = new TPmIntegerEdit(&window);
    auto *button = new QPushButton(&window);
    edit->setFocus();
    edit->setText(QStringLiteral("1-2"));
    messages.answer(mrOk, QStringLiteral("Format fuer ganze Zahlen"));
    EXPECT_FALSE(MoveFocusTo(button));
    // A window that is not shown cannot have the keyboard focus, so the window is asked for its
    // focus widget instead of the edit for hasFocus.
    EXPECT_EQ(window.focusWidget(), edit);

    edit->setText(QStringLiteral("12"));
    EXPECT_TRUE(MoveFocusTo(button));
    EXPECT_EQ(window.focusWidget(), button);
    EXPECT_EQ(edit->Value(), 12);
}

TEST_F(EditsTest, CheckNotEmptyAbortsOnABlankText)
{
    TPmEdit edit;
    edit.setText(QStringLiteral("x"));
    EXPECT_TRUE(edit.CheckNotEmpty());
    // Spaces count as blank. Unlike CheckValue, which returns false, this check ends the caller's
    // work with an exception after the message.
    edit.setText(QStringLiteral("  "));
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_THROW(edit.CheckNotEmpty(), ESilentAbort);
    EXPECT_EQ(messages.last().caption, "Fehler");
}

TEST_F(EditsTest, KeyFilterLetsEditingKeysPassAndChecksAltCharacters)
{
    // Delete, the arrows and Home carry no character to check: they edit.
    Panel<TPmIntegerEdit> panel;
    TPmIntegerEdit *edit = panel.edit;
    QTest::keyClicks(edit, QStringLiteral("123"));
    QTest::keyClick(edit, Qt::Key_Home);
    // The window system sends the Delete key with the character DEL (127).
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
    // Home has put the cursor before 123. Delete leaves 23, Right moves behind the 2 and Backspace
    // removes it, so 3 remains. If the filter dropped DEL as a forbidden character, the result
    // would be 23.
    QApplication::sendEvent(edit, &del);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("3"));
    // A letter typed with Alt held is still a letter.
    QTest::keyClick(edit, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("3"));
}
