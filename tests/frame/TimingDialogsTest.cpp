/*
 * Tests the SportIdent and Emit timing dialogs and the short date functions against a real WK.CFG
 * in a temporary folder. The fixture stores a confirmed event; tests that need other event
 * settings change wkCfg and save it before they build a dialog, because the dialog reads the file.
 * OK is pressed by calling OkClicked, and the result is read back through a fresh configuration
 * object, not the shared one. Expected messages are scripted before the call that shows them, and
 * a counter takes the place of the card check.
 */
#include "frame/PmComp.h"
#include "frame/RlyEmitCfgDlg.h"
#include "data/FieldCaption.h"
#include "frame/RlySICfgDlg.h"
#include "frame/ShortDate.h"

#include "data/LongLivedObjects.h"
#include "platform/Errors.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Dates are counted in days from 30 December 1899, the day zero of Delphi date values: 31 December
// 1899 gives 1 and 11 May 2024 gives 45423.
double days(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// A timing dialog that counts the card checks it starts.
template <class Base>
class Counting : public Base
{
public:
    Counting() : Base(nullptr) {}
    // Overrides the virtual call the dialog makes after a relevant change, so a test sees whether
    // a recheck was asked for without needing any cards. Tests that press OK use this class; those
    // that only look at controls use the dialog itself.
    void RecheckCards() override { ++rechecks; }
    int rechecks = 0;
};

// Event 1 with confirmed timing settings: zero time 9:00 on 11 May 2024.
class TimingTest : public ::testing::Test
{
protected:
    TimingTest()
    {
        // Locale and time separator are fixed so that the expected texts, such as "11.05.2024" and
        // "9:00:00", do not depend on the computer running the tests.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        SetTimeSeparator(u':');
        eventFolder = folder.file(QStringLiteral("RlyWK0001"));
        QDir().mkpath(eventFolder);
        wkCfg.SetFolder(eventFolder);
        wkCfg.WKNr = 1;
        wkCfg.Name = QStringLiteral("Staffel");
        wkCfg.ZTDate = days(2024, 5, 11);
        wkCfg.ZT = 9 * TenthsPerHour;
        wkCfg.SIOptionsOK = true;
        wkCfg.UseFinish = true;
        wkCfg.EmitFinishCode = 100;
        // The dialogs read the file, so settings that exist only in wkCfg would not reach them.
        wkCfg.Save();
    }
    ~TimingTest() override
    {
        // The default locale belongs to the whole process and would otherwise carry over into
        // later tests.
        QLocale::setDefault(QLocale::system());
    }

    // The event configuration as stored in WK.CFG.
    std::unique_ptr<TRlyWKCfg> stored()
    {
        // Loads into a new object, so that a value which reached only the shared wkCfg in memory
        // is not mistaken for a stored one.
        auto cfg = std::make_unique<TRlyWKCfg>();
        cfg->SetFolder(eventFolder);
        cfg->Load();
        return cfg;
    }
    // The raw file content, for tests which show that a refused or forbidden OK left the file
    // untouched byte for byte.
    QByteArray storedBytes() { return folder.read(QStringLiteral("RlyWK0001/WK.CFG")); }

    template <class W>
    static W *child(QWidget &dialog, const char *name)
    {
        W *w = dialog.findChild<W *>(QLatin1String(name));
        // An expectation and not an assertion, because the ASSERT macros can only be used in
        // functions that return void.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    test::TestFolder folder;
    test::ScriptedMessageService messages;
    TLongLivedObjects objects;
    // Members are initialised in the order of their declaration, so objects has to stand before
    // the two references obtained from it.
    TRlyAppCfg &appCfg = objects.CreateAppCfg();
    TRlyWKCfg &wkCfg = objects.CreateWKCfg();
    QString eventFolder;
};

} // namespace

// ---- Dates ------------------------------------------------------------------

TEST_F(TimingTest, ShortDatesReadAndShowFullYears)
{
    EXPECT_EQ(ShortDateText(days(2024, 5, 11)), "11.05.2024");
    // Day 0 stands for "no date" and shows as an empty text; the table below uses the same 0 to
    // mark input that must be refused.
    EXPECT_EQ(ShortDateText(0), "");
    const struct
    {
        const char *text;
        double expected; // 0: refused
    } cases[] = {
        {"11.05.2024", days(2024, 5, 11)}, {" 1.5.2024 ", days(2024, 5, 1)}, {"11.05.24", days(2024, 5, 11)},
        {"11.05.99", days(1999, 5, 11)},   {"31.02.2024", 0},               {"11.05", 0},
        {"", 0},                           {"1.1.20245", 0},                {"a.b.c", 0},
    };
    // Two-digit years get their century: 24 becomes 2024, 99 becomes 1999. Refused are a day that
    // does not exist (31.02.), a missing year, a five-digit year, letters and empty input. The
    // value is compared only when the text was accepted.
    for (const auto &c : cases) {
        double value = -1;
        EXPECT_EQ(ParseShortDate(QString::fromLatin1(c.text), value), c.expected != 0) << c.text;
        if (c.expected != 0) {
            EXPECT_EQ(value, c.expected) << c.text;
        }
    }
}

// ---- SportIdent dialog --------------------------------------------------------

TEST_F(TimingTest, SICancelOnlyOnceConfirmedOrOnANetworkClient)
{
    // Until the settings are confirmed once, the dialog can only be left with OK. A network client
    // is the exception in the third row: it may not store event settings, so it needs Cancel even
    // when they are unconfirmed.
    const struct
    {
        bool confirmed, remote, cancel;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const auto &c : cases) {
        wkCfg.SIOptionsOK = c.confirmed;
        wkCfg.Save();
        appCfg.IsRemote = c.remote;
        TRlySICfgForm si(nullptr);
        EXPECT_EQ(child<QPushButton>(si, "btn_Abbruch")->isEnabled(), c.cancel) << c.confirmed << c.remote;
        TRlyEmitCfgForm emitForm(nullptr);
        EXPECT_EQ(child<QPushButton>(emitForm, "btn_Abbruch")->isEnabled(), c.cancel) << c.confirmed << c.remote;
    }
}

TEST_F(TimingTest, SIShowsTheStoredSettings)
{
    wkCfg.SC5Use12H = true;
    wkCfg.FinishType = 2;
    wkCfg.UseFinish = false;
    wkCfg.Save();
    wkCfg.SetDefaults(); // the dialog reloads WK.CFG
    TRlySICfgForm si(nullptr);
    EXPECT_EQ(si.NzDatumEdit()->text(), "11.05.2024");
    EXPECT_EQ(si.NullzeitEdit()->text(), "9:00:00");
    EXPECT_TRUE(child<QRadioButton>(si, "rb_SISC5Use12H")->isChecked());
    EXPECT_EQ(child<QComboBox>(si, "fld_SIZielPostenTyp")->currentIndex(), 2);
    // The stored finish type 2 is shown but locked while the finish time is switched off; ticking
    // the box unlocks the list and its label.
    EXPECT_FALSE(child<QComboBox>(si, "fld_SIZielPostenTyp")->isEnabled());
    child<QCheckBox>(si, "fld_SIMitZielzeit")->click();
    EXPECT_TRUE(child<QComboBox>(si, "fld_SIZielPostenTyp")->isEnabled());
    EXPECT_TRUE(child<QLabel>(si, "lbl_SIZielPostenTyp")->isEnabled());
}

TEST_F(TimingTest, SIDurationStoresBothFlags)
{
    // Three buttons map to two flags, and the weekday choice sets both of them. The order matters:
    // each round starts from the file the last one wrote, so the final row also proves that the
    // flags are cleared again.
    const struct
    {
        const char *button;
        bool weekday, use12h;
    } cases[] = {{"rb_SISC6UseWeekday", true, true}, {"rb_SISC5Use12H", false, true}, {"rb_SINormal", false, false}};
    for (const auto &c : cases) {
        Counting<TRlySICfgForm> si;
        child<QRadioButton>(si, c.button)->setChecked(true);
        si.OkClicked();
        EXPECT_EQ(si.result(), QDialog::Accepted);
        const auto cfg = stored();
        EXPECT_EQ(cfg->SC6UseWeekday, c.weekday) << c.button;
        EXPECT_EQ(cfg->SC5Use12H, c.use12h) << c.button;
    }
}

TEST_F(TimingTest, SIOkRechecksTheCardsOnlyAfterAChange)
{
    // OK writes these two flags as false although the user touched nothing. That difference must
    // not count as a change, so the recheck count stays at 0.
    wkCfg.UseStno = true;
    wkCfg.UseStart = true;
    wkCfg.Save();
    {
        Counting<TRlySICfgForm> unchanged;
        unchanged.OkClicked();
        EXPECT_EQ(unchanged.rechecks, 0);
        // WK.CFG is written all the same.
        EXPECT_FALSE(stored()->UseStno);
        EXPECT_FALSE(stored()->UseStart);
    }
    {
        Counting<TRlySICfgForm> later;
        later.NullzeitEdit()->SetValue(10 * TenthsPerHour);
        later.OkClicked();
        EXPECT_EQ(later.rechecks, 1);
        EXPECT_EQ(stored()->ZT, 10 * TenthsPerHour);
    }
    {
        // The new zero time is already stored by the block before, so the count of 1 comes from
        // the finish type alone.
        Counting<TRlySICfgForm> mode;
        child<QComboBox>(mode, "fld_SIZielPostenTyp")->setCurrentIndex(1);
        mode.OkClicked();
        EXPECT_EQ(mode.rechecks, 1);
        EXPECT_EQ(stored()->FinishType, 1);
    }
}

TEST_F(TimingTest, SIConfirmsANewEvent)
{
    wkCfg.SIOptionsOK = false;
    wkCfg.Save();
    Counting<TRlySICfgForm> si;
    si.OkClicked();
    EXPECT_TRUE(stored()->SIOptionsOK);
    // A second dialog, built after the first has stored the confirmation, now offers Cancel.
    TRlySICfgForm next(nullptr);
    EXPECT_TRUE(child<QPushButton>(next, "btn_Abbruch")->isEnabled());
}

TEST_F(TimingTest, SIOnANetworkClientStoresNothing)
{
    appCfg.IsRemote = true;
    const QByteArray before = storedBytes();
    Counting<TRlySICfgForm> si;
    // Makes a real change, so that the unchanged file and the missing recheck result from the
    // refusal and not from having nothing to store.
    child<QRadioButton>(si, "rb_SISC6UseWeekday")->setChecked(true);
    messages.answer(mrOk, QStringLiteral("nur direkt auf dem Server"));
    EXPECT_THROW(si.OkClicked(), ESilentAbort);
    EXPECT_NE(si.result(), QDialog::Accepted);
    EXPECT_EQ(storedBytes(), before);
    EXPECT_EQ(si.rechecks, 0);
}

TEST_F(TimingTest, SIRefusesAMissingOrWrongDate)
{
    const QByteArray before = storedBytes();
    Counting<TRlySICfgForm> si;
    // The three refusals run in the same dialog, which also shows that it can still be used after
    // each abort.
    si.NzDatumEdit()->setText(QString());
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_THROW(si.OkClicked(), ESilentAbort);
    // The messages name the field they mean.
    const QString dateField = FieldCaption(si.NzDatumEdit());
    // Every text contains the empty string, so without this line a missing caption would let the
    // next check pass.
    EXPECT_FALSE(dateField.isEmpty());
    EXPECT_TRUE(messages.last().text.contains(dateField)) << messages.last().text.toStdString();
    si.NzDatumEdit()->setText(QStringLiteral("31.02.2024"));
    messages.answer(mrOk, QStringLiteral("Datum/Uhrzeit fehlerhaft"));
    EXPECT_THROW(si.OkClicked(), ESilentAbort);
    EXPECT_TRUE(messages.last().text.contains(dateField)) << messages.last().text.toStdString();
    // The date has to be valid here so that the check gets as far as the empty zero time.
    si.NzDatumEdit()->setText(QStringLiteral("12.5.2024"));
    si.NullzeitEdit()->setText(QString());
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_THROW(si.OkClicked(), ESilentAbort);
    EXPECT_NE(si.result(), QDialog::Accepted);
    EXPECT_EQ(storedBytes(), before);
}

// ---- Emit dialog --------------------------------------------------------------

TEST_F(TimingTest, EmitFinishCodeMustLieBetween31And249WhenTheFinishUnitIsUsed)
{
    // The limits 31 and 249 are themselves allowed, 30 and 250 are not, and an empty field is
    // refused too. The last row shows that the range applies only with the finish unit in use: 250
    // is then accepted and stored.
    const struct
    {
        const char *code;
        bool useFinish, accepted;
    } cases[] = {{"30", true, false}, {"31", true, true},  {"249", true, true},
                 {"250", true, false}, {"", true, false},   {"250", false, true}};
    for (const auto &c : cases) {
        Counting<TRlyEmitCfgForm> emitForm;
        auto *code = child<TPmIntegerEdit>(emitForm, "fld_ZielCodeNr");
        code->setText(QString::fromLatin1(c.code));
        code->CheckValue();
        // Clicks only when the box differs from the wanted state, since a click toggles it. Each
        // round starts from what the last accepted one stored.
        if (emitForm.findChild<QCheckBox *>("fld_SIMitZielzeit")->isChecked() != c.useFinish)
            child<QCheckBox>(emitForm, "fld_SIMitZielzeit")->click();
        if (!c.accepted) {
            messages.answer(mrOk, QStringLiteral("Erlaubte Werte: 31 - 249"));
            EXPECT_THROW(emitForm.OkClicked(), ESilentAbort) << c.code;
            EXPECT_FALSE(FieldCaption(code).isEmpty());
            EXPECT_TRUE(messages.last().text.startsWith(FieldCaption(code) + QStringLiteral(": ")))
                << messages.last().text.toStdString();
            EXPECT_NE(emitForm.result(), QDialog::Accepted);
            continue;
        }
        emitForm.OkClicked();
        EXPECT_EQ(emitForm.result(), QDialog::Accepted) << c.code;
        EXPECT_EQ(stored()->EmitFinishCode, QString::fromLatin1(c.code).toInt()) << c.code;
        EXPECT_EQ(stored()->UseFinish, c.useFinish);
        // Traced through the table: the stored code goes from 100 to 31, then to 249, and the last
        // row changes it to 250 and switches the finish unit off. Refused rows store nothing in
        // between.
        EXPECT_EQ(emitForm.rechecks, 1) << c.code; // the code or the finish unit changed
    }
}

TEST_F(TimingTest, EmitStoresTheReadingDevice)
{
    // Set in memory only: the dialog takes the device from the shared program configuration. The
    // numbers match the buttons: 1 is MTR, 2 is ETR, 3 is RTR.
    appCfg.EmitReadDevice = 3;
    Counting<TRlyEmitCfgForm> emitForm;
    EXPECT_TRUE(child<QRadioButton>(emitForm, "rb_emTypRTR")->isChecked());
    child<QRadioButton>(emitForm, "rb_emTypETR")->setChecked(true);
    emitForm.OkClicked();
    EXPECT_EQ(appCfg.EmitReadDevice, 2);
    EXPECT_EQ(TRlyAppCfg().EmitReadDevice, 2); // written to the settings file
    // The device concerns reading, not the event's times, so changing it asks for no recheck.
    EXPECT_EQ(emitForm.rechecks, 0);
}

TEST_F(TimingTest, EmitOnANetworkClientStoresOnlyTheDevice)
{
    appCfg.IsRemote = true;
    const QByteArray before = storedBytes();
    Counting<TRlyEmitCfgForm> emitForm;
    EXPECT_FALSE(emitForm.NullzeitEdit()->isEnabled());
    EXPECT_FALSE(emitForm.NzDatumEdit()->isEnabled());
    EXPECT_FALSE(child<QWidget>(emitForm, "gb_SITimeTaking")->isEnabled());
    child<QRadioButton>(emitForm, "rb_emTypMTR")->setChecked(true);
    // Unlike the SportIdent dialog, this one accepts OK on a client. The reading device belongs to
    // the program settings and is stored, while the event file stays as it was.
    emitForm.OkClicked();
    EXPECT_EQ(emitForm.result(), QDialog::Accepted);
    EXPECT_EQ(storedBytes(), before);
    EXPECT_EQ(emitForm.rechecks, 0);
    EXPECT_EQ(TRlyAppCfg().EmitReadDevice, 1);
}

TEST_F(TimingTest, EmitMtrButtonNeedsTheMtrAndItsWindow)
{
    {
        // This block has to run before an opener is set: choosing the MTR is not enough while
        // there is no window to open.
        TRlyEmitCfgForm emitForm(nullptr);
        child<QRadioButton>(emitForm, "rb_emTypMTR")->setChecked(true);
        EXPECT_FALSE(child<QToolButton>(emitForm, "btn_SetMTR")->isEnabled()); // no MTR window yet
    }
    int opened = 0;
    TRlyEmitCfgForm::SetMtrWindowOpener([&opened](QWidget *) { ++opened; });
    {
        TRlyEmitCfgForm emitForm(nullptr);
        auto *button = child<QToolButton>(emitForm, "btn_SetMTR");
        child<QRadioButton>(emitForm, "rb_emTyp250")->setChecked(true);
        EXPECT_FALSE(button->isEnabled());
        child<QRadioButton>(emitForm, "rb_emTypMTR")->setChecked(true);
        EXPECT_TRUE(button->isEnabled());
        button->click();
        EXPECT_EQ(opened, 1);
        child<QRadioButton>(emitForm, "rb_emTypRTR")->setChecked(true);
        EXPECT_FALSE(button->isEnabled());
    }
    // The opener is static and outlives the dialogs. It is cleared because it refers to the local
    // counter and would leave the button enabled for later tests.
    TRlyEmitCfgForm::SetMtrWindowOpener({});
}
