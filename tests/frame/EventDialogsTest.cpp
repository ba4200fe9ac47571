/*
 * Drives the event settings dialog and the dialog for choosing or deleting an event against event
 * folders on disk, and checks what each click leaves behind. The fixture publishes the long-lived
 * objects; a test then creates folders, opens an event if it needs one, queues the answers to the
 * expected messages, builds a dialog and clicks. Answers have to be queued before the click,
 * because the message comes up inside that call. Outcomes are compared in three places that must
 * agree: the event configuration in memory, WK.CFG read afresh, and the event number in the
 * program settings. Refused input shows up as ESilentAbort with the dialog not accepted.
 */
#include "frame/FrameEventUi.h"
#include "frame/NavWKAuswLoe.h"
#include "frame/PmComp.h"
#include "frame/RlyEmitCfgDlg.h"
#include "frame/RlySICfgDlg.h"
#include "frame/RlyWKBearbeiten.h"
#include "frame/ShortDate.h"
#include "frame/TimingCfgBase.h"

#include "ModalDriver.h"
#include "../data/HeldWriteLock.h"

#include "data/LongLivedObjects.h"
#include "platform/Errors.h"
#include "platform/db/Table.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Counts days from 30 December 1899, the form in which ZTDate holds a date: 1 January 1900 gives 2
// and 11 May 2024 gives 45423. The value 0 is used throughout as "no date".
double days(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// The settings dialog with the card check counted and the timing dialog
// recorded instead of shown.
class TestSettingsForm : public TRlyWKBearbeitenForm
{
public:
    explicit TestSettingsForm(bool newEvent) : TRlyWKBearbeitenForm(nullptr, newEvent) {}
    void RecheckCards() override { ++rechecks; }
    // Stands in for showing the dialog: it notes which dialog came and how it was set up, and
    // presses OK only when confirmTiming is set. It returns normally either way, so the code
    // behind the timing button runs on to its end.
    void RunTimingDialog(QDialog &dialog) override
    {
        // The class name from the meta object carries its namespace, which is why the tests
        // compare with "rdesk::TRlyEmitCfgForm".
        timingDialogs << dialog.metaObject()->className();
        // True only if both the time and the date edit are disabled; a single enabled one makes it
        // false. Each SportIdent or Emit dialog overwrites the flag, so it speaks for the last one
        // run.
        if (auto *si = qobject_cast<TRlySICfgForm *>(&dialog))
            zeroTimeDisabled = !si->NullzeitEdit()->isEnabled() && !si->NzDatumEdit()->isEnabled();
        if (auto *emitForm = qobject_cast<TRlyEmitCfgForm *>(&dialog))
            zeroTimeDisabled = !emitForm->NullzeitEdit()->isEnabled() && !emitForm->NzDatumEdit()->isEnabled();
        if (confirmTiming) {
            // The user presses OK in the timing dialog, as shown.
            if (auto *timing = qobject_cast<TTimingCfgFormBase *>(&dialog)) {
                // The lookup goes by object name and gives null in a dialog without this field,
                // which is then confirmed with the values it came with.
                if (auto *code = dialog.findChild<TPmIntegerEdit *>(QStringLiteral("fld_ZielCodeNr")))
                    code->SetValue(100); // the Emit finish unit
                runGuarded([timing] { timing->OkClicked(); });
                // An OK that does not end in Accepted is recorded as false, so the list tells for
                // each confirmed dialog, in order, whether its input was taken.
                timingConfirmed << (timing->result() == QDialog::Accepted);
            }
        }
    }

    int rechecks = 0;
    QStringList timingDialogs;
    bool zeroTimeDisabled = false;
    // Has to be set before the timing button is clicked; left false, the timing dialog is recorded
    // but its settings stay unconfirmed.
    bool confirmTiming = false;
    QList<bool> timingConfirmed;
};

// A program folder (the local data folder) with settings, event
// configuration and event database object published, and no event open.
class EventDialogTest : public ::testing::Test
{
protected:
    // Fixes locale and time separator first, since the tests type and compare texts such as
    // "11.05.2024" and "9:00:00" that depend on them.
    EventDialogTest()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        SetTimeSeparator(u':');
        objects.CreateAppCfg();
        objects.CreateWKCfg();
        objects.CreateWKDaten();
    }
    // Releases the objects while the test folder and the message service still exist, as members
    // are destroyed only after this body. The default locale is process-wide and one test changes
    // it, so it is put back for the tests that follow.
    ~EventDialogTest() override
    {
        objects.Release();
        QLocale::setDefault(QLocale::system());
    }

    // Writes a new event folder without opening it; leaving out date and time gives an event with
    // no date. A failing ASSERT leaves only this helper, so the test itself goes on.
    void makeEvent(int n, const QString &name, double date = 0, WKZeit zt = NoTime)
    {
        TRlyWKCfg cfg;
        cfg.WKNr = std::uint16_t(n);
        cfg.Name = name;
        cfg.ZTDate = date;
        cfg.ZT = zt;
        ASSERT_EQ(daten->CreateEventFolder(cfg), 0);
    }
    // Opens the event first and records its number afterwards; if opening fails, the ASSERT
    // returns before the number in the program settings is touched.
    void openEvent(int n)
    {
        ASSERT_EQ(daten->OpenEvent(std::uint16_t(n)), 0);
        appCfg->SetWKI(std::uint16_t(n));
    }
    // Pads the number to four digits: event 2 lives in RlyWK0002.
    QString eventFolder(int n) const { return folder.file(QStringLiteral("RlyWK%1").arg(n, 4, 10, QLatin1Char('0'))); }
    QString wkCfgFile(int n) const { return eventFolder(n) + QStringLiteral("/WK.CFG"); }
    // Reads the event's configuration into a fresh object, so a check sees what was really saved
    // and not what wkCfg holds in memory. Tests also change the result and save it to prepare a
    // state on disk.
    std::unique_ptr<TRlyWKCfg> stored(int n) const
    {
        auto cfg = std::make_unique<TRlyWKCfg>();
        cfg->SetFolder(eventFolder(n));
        cfg->Load();
        return cfg;
    }
    // Gives an empty array if the file cannot be opened. Callers create the event first and
    // compare the bytes before and after, which catches any rewrite that alters the content.
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Puts a small log file where the database object expects the chip log of event n, creating
    // the directory if needed, so that deletion has something to remove. EXPECT is used because a
    // fatal ASSERT cannot stand in a function that returns a value.
    QString chipLog(int n) const
    {
        const QString path = daten->ChipLogFileName(std::uint16_t(n), 0);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("log");
        return path;
    }
    // Enters the date as text, so the dialog has to parse it on OK just as if it had been typed;
    // the zero time is set as a value in tenths.
    static void fill(TRlyWKBearbeitenForm &form, const QString &name, const QString &date, WKZeit zt)
    {
        form.BezEdit()->setText(name);
        form.DatumEdit()->setText(date);
        form.NullzeitEdit()->SetValue(zt);
    }
    // Compares the end of the open folder's path with three fixed zeros and the number, so it fits
    // events 1 to 9: 3 looks for RlyWK0003.
    bool eventOpen(int n) const { return daten->EventFolder.endsWith(QStringLiteral("RlyWK000%1").arg(n)); }

    // Declared ahead of the objects, so it is created before them and destroyed after them.
    test::TestFolder folder;
    test::ScriptedMessageService messages;
    TLongLivedObjects objects;
    // These refer to the smart pointers themselves, not to what they point at. When a test has the
    // objects create a new database object, daten reaches the new one at once.
    std::unique_ptr<TRlyAppCfg> &appCfg = objects.appCfg;
    std::unique_ptr<TRlyWKCfg> &wkCfg = objects.wkCfg;
    std::unique_ptr<TRlyWKDaten> &daten = objects.wkDaten;
};

} // namespace

// ---- New event and settings -----------------------------------------------------

TEST_F(EventDialogTest, ANewEventInAnEmptyDataFolderGetsNumberOne)
{
    TestSettingsForm form(true);
    EXPECT_EQ(form.windowTitle(), "Neuen Wettkampf anlegen");
    EXPECT_EQ(form.HelpContext(), 1090);
    EXPECT_EQ(form.WKNrEdit()->Value(), 1);
    EXPECT_EQ(form.BezEdit()->text(), "Neuer Wettkampf");
    EXPECT_EQ(form.DatumEdit()->text(), "");
    EXPECT_EQ(form.NullzeitEdit()->text(), "");
    // Index 1 is SportIdent and index 0 is Emit, as the timing dialogs opened further down show; a
    // new event starts with SportIdent.
    EXPECT_EQ(form.ChipSystemCombo()->currentIndex(), 1);

    // The blanks around the name are deliberate: the stored name must come back without them.
    fill(form, QStringLiteral(" Stadtstaffel "), QStringLiteral("11.05.2024"), 9 * TenthsPerHour);
    form.ChipSystemCombo()->setCurrentIndex(0);
    form.OkClicked();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(wkCfg->WKNr, 1);
    EXPECT_TRUE(eventOpen(1));
    // A newly built settings object shows the number that was stored, independent of the one in
    // appCfg.
    EXPECT_EQ(TRlyAppCfg().WKI, 1);
    const auto cfg = stored(1);
    EXPECT_EQ(cfg->Name, "Stadtstaffel");
    EXPECT_EQ(cfg->ZTDate, days(2024, 5, 11));
    EXPECT_EQ(cfg->ZT, 9 * TenthsPerHour);
    EXPECT_EQ(cfg->ChipSystem, 0);
    // No timing dialog has been confirmed yet, so the options do not count as checked and no cards
    // are rechecked.
    EXPECT_FALSE(cfg->SIOptionsOK);
    EXPECT_EQ(form.rechecks, 0);
}

TEST_F(EventDialogTest, ANewEventThatCannotBeCreatedLeavesNoEventAndThePreviousFileUntouched)
{
    makeEvent(1, QStringLiteral("Eins"), days(2024, 5, 11), 9 * TenthsPerHour);
    openEvent(1);
    const QByteArray before = bytesOf(wkCfgFile(1));
    TestSettingsForm form(true);
    ASSERT_EQ(form.WKNrEdit()->Value(), 2);
    // The dialog picked number 2 when it was built. Creating the folder only now makes the clash
    // appear at OK; made earlier, it could have influenced the number offered.
    QDir().mkpath(eventFolder(2)); // made meanwhile by someone else
    fill(form, QStringLiteral("Zwei"), QStringLiteral("12.05.2024"), 10 * TenthsPerHour);
    // The three messages come in this order: declining to overwrite leads to the failed folder,
    // and that to the failed event.
    messages.answer(mrNo, QStringLiteral("Ueberschreiben?"));
    messages.answer(mrOk, QStringLiteral("Ordner kann nicht erstellt werden"));
    messages.answer(mrOk, QStringLiteral("Der Wettkampf konnte nicht erzeugt werden."));
    form.OkClicked();
    // The dialog still closes as accepted, but event 1 is no longer open either: number, folder
    // and stored event number are all cleared, while its file keeps its bytes.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(wkCfg->WKNr, 0);
    EXPECT_TRUE(daten->EventFolder.isEmpty());
    EXPECT_EQ(TRlyAppCfg().WKI, 0);
    EXPECT_EQ(bytesOf(wkCfgFile(1)), before);
}

TEST_F(EventDialogTest, AnEventWithoutDateMustGetOne)
{
    makeEvent(1, QStringLiteral("Alt"));
    openEvent(1);
    TestSettingsForm form(false);
    EXPECT_EQ(form.windowTitle(), "Wettkampf-Einstellungen bearbeiten");
    EXPECT_EQ(form.HelpContext(), 1030);
    EXPECT_EQ(form.WKNrEdit()->Value(), 1);
    EXPECT_EQ(form.BezEdit()->text(), "Alt");
    EXPECT_EQ(form.DatumEdit()->text(), "");

    // A zero time alone is not enough. The missing date and the impossible 32 May are refused with
    // different messages, and neither attempt may store anything.
    form.NullzeitEdit()->SetValue(9 * TenthsPerHour);
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_THROW(form.OkClicked(), ESilentAbort);
    form.DatumEdit()->setText(QStringLiteral("32.05.2024"));
    messages.answer(mrOk, QStringLiteral("Datum/Uhrzeit fehlerhaft"));
    EXPECT_THROW(form.OkClicked(), ESilentAbort);
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(stored(1)->ZTDate, 0);

    // Short forms are accepted as well: "1.6.24" is read as 1 June 2024.
    form.DatumEdit()->setText(QStringLiteral("1.6.24"));
    form.OkClicked();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(stored(1)->ZTDate, days(2024, 6, 1));
    EXPECT_EQ(stored(1)->ZT, 9 * TenthsPerHour);
}

TEST_F(EventDialogTest, ANewZeroTimeRechecksConfirmedCards)
{
    makeEvent(1, QStringLiteral("Eins"), days(2024, 5, 11), 9 * TenthsPerHour);
    openEvent(1);
    // With confirmed options, a change of either the time or the date causes one recheck. Row
    // three keeps 9:00 but moves to 12 May and expects 1; row four changes both without confirmed
    // options and expects 0.
    const struct
    {
        bool confirmed;
        WKZeit zt;
        const char *date;
        int rechecks;
    } cases[] = {{true, 9 * TenthsPerHour, "11.05.2024", 0},
                 {true, 10 * TenthsPerHour, "11.05.2024", 1},
                 {true, 9 * TenthsPerHour, "12.05.2024", 1},
                 {false, 11 * TenthsPerHour, "13.05.2024", 0}};
    for (const auto &c : cases) {
        // Each OK stores its row's values, so the file is set back to 9:00 on 11 May before the
        // next dialog is built. Without this, row three would start from the 10:00 left by row two
        // and differ in time as well as date.
        auto cfg = stored(1);
        cfg->ZT = 9 * TenthsPerHour;
        cfg->ZTDate = days(2024, 5, 11);
        cfg->SIOptionsOK = c.confirmed;
        cfg->Save();
        TestSettingsForm form(false);
        fill(form, QStringLiteral("Eins"), QString::fromLatin1(c.date), c.zt);
        form.OkClicked();
        EXPECT_EQ(form.rechecks, c.rechecks) << c.confirmed << " " << c.date;
    }
}

TEST_F(EventDialogTest, InNetworkModeTheSettingsAreNotStored)
{
    makeEvent(1, QStringLiteral("Eins"), days(2024, 5, 11), 9 * TenthsPerHour);
    openEvent(1);
    appCfg->IsRemote = true;
    appCfg->Dir = folder.path();
    const QByteArray before = bytesOf(wkCfgFile(1));
    {
        TestSettingsForm form(false);
        form.BezEdit()->setText(QStringLiteral("Anders"));
        messages.answer(mrOk, QStringLiteral("nur direkt auf dem Server"));
        EXPECT_THROW(form.OkClicked(), ESilentAbort);
        // SportIdent: the timing button stores first, which is refused.
        messages.answer(mrOk, QStringLiteral("nur direkt auf dem Server"));
        EXPECT_THROW(form.SICfgClicked(), ESilentAbort);
        EXPECT_TRUE(form.timingDialogs.isEmpty());
    }
    // Switches the event to Emit directly in the file, because the dialog refuses to store in this
    // mode. The comparison bytes are therefore taken again after this save.
    auto cfg = stored(1);
    cfg->ChipSystem = 0;
    cfg->Save();
    const QByteArray emitBefore = bytesOf(wkCfgFile(1));
    {
        // Emit: the device may still be chosen on a network client.
        TestSettingsForm form(false);
        form.BezEdit()->setText(QStringLiteral("Anders"));
        // No answer is queued here: the click must reach the timing dialog without a refusal, and
        // the changed name must not reach the file.
        form.SICfgClicked();
        EXPECT_EQ(form.timingDialogs, QStringList{"rdesk::TRlyEmitCfgForm"});
        EXPECT_TRUE(form.zeroTimeDisabled);
    }
    EXPECT_EQ(bytesOf(wkCfgFile(1)), emitBefore);
}

TEST_F(EventDialogTest, TheTimingButtonCreatesANewEventFirstAndKeepsTheDialogOpen)
{
    TestSettingsForm form(true);
    fill(form, QStringLiteral("Nacht-OL"), QStringLiteral("11.05.2024"), 21 * TenthsPerHour);
    form.ChipSystemCombo()->setCurrentIndex(0);
    form.SICfgClicked();
    // mrNone means that the dialog has not been closed, although the event now exists on disk.
    EXPECT_EQ(form.result(), int(mrNone));
    // From here on the dialog edits event 1. If it still counted as new, the second click would
    // create event 2, which the last check rules out.
    EXPECT_FALSE(form.NewEvent());
    EXPECT_EQ(wkCfg->WKNr, 1);
    EXPECT_EQ(stored(1)->Name, "Nacht-OL");
    EXPECT_EQ(form.timingDialogs, QStringList{"rdesk::TRlyEmitCfgForm"});
    EXPECT_TRUE(form.zeroTimeDisabled);

    // Now an existing event: the timing button stores its settings again.
    form.ChipSystemCombo()->setCurrentIndex(1);
    form.SICfgClicked();
    EXPECT_EQ(form.timingDialogs.last(), "rdesk::TRlySICfgForm");
    EXPECT_EQ(stored(1)->ChipSystem, 1);
    EXPECT_FALSE(QFileInfo::exists(eventFolder(2)));
}

// "Einstellungen" stores the settings before it shows the timing dialog;
// "Abbrechen" afterwards puts back the chip system, name and zero time the
// event had when the dialog opened.
TEST_F(EventDialogTest, CancelAfterTheTimingButtonPutsTheSettingsBack)
{
    makeEvent(1, QStringLiteral("Eins"), days(2024, 5, 11), 9 * TenthsPerHour);
    openEvent(1);
    auto cfg = stored(1);
    cfg->ChipSystem = 1;
    cfg->Save();
    TestSettingsForm form(false);
    form.BezEdit()->setText(QStringLiteral("Anders"));
    form.ChipSystemCombo()->setCurrentIndex(0);
    form.SICfgClicked();
    EXPECT_EQ(form.timingDialogs, QStringList{"rdesk::TRlyEmitCfgForm"});
    EXPECT_EQ(stored(1)->ChipSystem, 0); // stored for the timing dialog
    // The name tells which state is kept. The first click already stored "Anders", so a state
    // remembered at this second click would bring back "Anders" instead of "Eins".
    form.ChipSystemCombo()->setCurrentIndex(1);
    form.SICfgClicked(); // a second look keeps the first state to go back to
    // Clicks the real button so that the handler connected to it runs, not just a direct call to a
    // method.
    auto *cancel = form.findChild<QPushButton *>(QStringLiteral("btn_Abbruch"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(stored(1)->ChipSystem, 1);
    EXPECT_EQ(stored(1)->Name, QStringLiteral("Eins"));
    // The open configuration in memory has to go back together with the file, or a later save
    // would write the cancelled values again.
    EXPECT_EQ(wkCfg->ChipSystem, 1);
    EXPECT_EQ(wkCfg->Name, QStringLiteral("Eins"));
}

// A new user on a desktop whose locale names the month in its short date (C),
// or writes the month first (en_US): the dates the dialogs show are the dates
// they accept, so an event is created, its settings and its timing settings
// are saved and shown again.
TEST_F(EventDialogTest, EveryLocaleSavesTheSettingsWithTheDatesShown)
{
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                               QLocale(QLocale::English, QLocale::UnitedStates)};
    int number = 0;
    for (const QLocale &locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        // Set before the date text is produced and the dialog is built, so both work with the same
        // locale.
        QLocale::setDefault(locale);
        // The rounds share one data folder, so they create events 1, 2 and 3, and the number
        // offered has to follow.
        ++number;
        {
            TestSettingsForm form(true);
            form.confirmTiming = true;
            ASSERT_EQ(form.WKNrEdit()->Value(), number);
            fill(form, QStringLiteral("Staffel"), ShortDateText(days(2025, 6, 14)), 10 * TenthsPerHour);
            form.ChipSystemCombo()->setCurrentIndex(1);
            form.SICfgClicked(); // stores the new event, then the SportIdent settings
            form.ChipSystemCombo()->setCurrentIndex(0);
            form.SICfgClicked(); // and the Emit settings
            // One entry from the SportIdent dialog and one from the Emit dialog. A date that its
            // own dialog cannot read back would show up here as false or as a message below.
            EXPECT_EQ(form.timingConfirmed, (QList<bool>{true, true}));
            EXPECT_EQ(messages.shown().size(), 0);
        }
        EXPECT_EQ(stored(number)->ZTDate, days(2025, 6, 14));
        EXPECT_TRUE(stored(number)->SIOptionsOK);
        {
            // Saving the settings again, as they are shown.
            TestSettingsForm form(false);
            EXPECT_FALSE(form.DatumEdit()->text().isEmpty());
            form.OkClicked();
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(stored(number)->ZTDate, days(2025, 6, 14));
        }
        // Rows are ordered by event number, so the event of this round is at number - 1; column 3
        // holds the date, which must parse back to the same day.
        TNavWKAuswaehlenForm list(nullptr, true);
        double shown = 0;
        EXPECT_TRUE(ParseShortDate(list.RowTexts(number - 1).value(3), shown));
        EXPECT_EQ(shown, days(2025, 6, 14));
    }
}

// ---- Selecting events ---------------------------------------------------------------

TEST_F(EventDialogTest, TheListShowsEveryEventWithTheOpenOneCurrent)
{
    makeEvent(1, QStringLiteral("Eins"), days(2024, 5, 11), 9 * TenthsPerHour);
    // Event 3 is created before event 2, so the order of the rows below comes from the numbers and
    // not from the order of creation.
    makeEvent(3, QStringLiteral("Drei"));
    makeEvent(2, QStringLiteral("Zwei"), days(2023, 12, 31), 13 * TenthsPerHour + 30 * TenthsPerMinute);
    QDir().mkpath(folder.file(QStringLiteral("RlyWKTest"))); // no event folder
    openEvent(2);
    TNavWKAuswaehlenForm form(nullptr, true);
    EXPECT_EQ(form.windowTitle(), "Wettkampf auswaehlen");
    EXPECT_EQ(form.HelpContext(), 1010);
    ASSERT_EQ(form.EventCount(), 3);
    EXPECT_EQ(form.CurrentNumber(), 2);
    EXPECT_EQ(form.RowTexts(0), (QStringList{"1", "Eins", "9:00:00", "11.05.2024"}));
    EXPECT_EQ(form.RowTexts(1), (QStringList{"2", "Zwei", "13:30:00", "31.12.2023"}));
    EXPECT_EQ(form.RowTexts(2), (QStringList{"3", "Drei", "", ""}));
}

TEST_F(EventDialogTest, SelectOpensTheChosenEvent)
{
    makeEvent(1, QStringLiteral("Eins"));
    makeEvent(3, QStringLiteral("Drei"));
    openEvent(1);
    TNavWKAuswaehlenForm form(nullptr, true);
    // Takes the event number, not a row: event 3 is in the second row here, as there is no event
    // 2.
    ASSERT_TRUE(form.SelectEvent(3));
    form.OkClicked();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(wkCfg->WKNr, 3);
    EXPECT_EQ(wkCfg->Name, "Drei");
    EXPECT_TRUE(eventOpen(3));
    EXPECT_EQ(TRlyAppCfg().WKI, 3);
}

TEST_F(EventDialogTest, SelectingTheOpenEventChangesNothing)
{
    makeEvent(1, QStringLiteral("Eins"));
    openEvent(1);
    appCfg->WKI = 7; // would be rewritten by an opening
    TNavWKAuswaehlenForm form(nullptr, true);
    form.OkClicked();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(appCfg->WKI, 7);
    EXPECT_EQ(wkCfg->WKNr, 1);
}

TEST_F(EventDialogTest, AnEventThatDoesNotOpenLeavesThePreviousOneOpen)
{
    makeEvent(1, QStringLiteral("Eins"));
    makeEvent(2, QStringLiteral("Zwei"));
    {
        // Changes the version stored for event 2 so that opening it fails, while its folder stays
        // in place and it is still listed.
        auto cfg = stored(2);
        cfg->DBVersion = QStringLiteral("V95");
        cfg->Save();
    }
    openEvent(1);
    TNavWKAuswaehlenForm form(nullptr, true);
    ASSERT_TRUE(form.SelectEvent(2));
    messages.answer(mrOk, QStringLiteral("Flintmove"));
    messages.answer(mrOk, QStringLiteral("Wettkampfdaten sind nicht vollstaendig"));
    form.OkClicked();
    // The dialog closes as accepted even though event 2 did not open; what counts is that event 1
    // is open and remains the stored number.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(wkCfg->WKNr, 1);
    EXPECT_TRUE(eventOpen(1));
    EXPECT_EQ(TRlyAppCfg().WKI, 1);
}

// Another desk writes into the chosen event: the lock question comes, and
// when the user gives up waiting the dialog says the event was not opened
// because of that desk, never that its data are incomplete.
TEST_F(EventDialogTest, GivingUpOnAnotherDesksLockNamesTheLockAsTheReason)
{
    test::ShortBusyWait shortWait(200);
    makeEvent(1, QStringLiteral("Eins"));
    makeEvent(2, QStringLiteral("Zwei"));
    openEvent(1);
    // Holds the write lock on event 2's database until the test ends. The check after it matters:
    // without the lock, event 2 would simply open and no question would come.
    test::HeldWriteLock desk(eventFolder(2) + QStringLiteral("/rdesk.db"));
    ASSERT_TRUE(desk.held());
    TNavWKAuswaehlenForm form(nullptr, true);
    ASSERT_TRUE(form.SelectEvent(2));
    messages.answer(mrCancel, QStringLiteral("Nochmal versuchen?"));
    messages.answer(mrOk, QStringLiteral("weil ein anderer Rechner gerade in diesen Wettkampf schreibt"));
    form.OkClicked();
    // Both answers used and exactly two messages shown: the lock question comes once, and no third
    // message follows the explanation.
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(messages.shown().size(), 2);
    for (const test::ShownMessage &m : messages.shown())
        EXPECT_FALSE(m.text.contains(QStringLiteral("nicht vollstaendig"))) << m.text.toStdString();
    EXPECT_TRUE(eventOpen(1));
    EXPECT_EQ(TRlyAppCfg().WKI, 1);
}

TEST_F(EventDialogTest, AnEmptyListChoosesNothing)
{
    TNavWKAuswaehlenForm form(nullptr, true);
    EXPECT_EQ(form.EventCount(), 0);
    messages.answer(mrOk, QStringLiteral("Kein Wettkampf ausgewaehlt"));
    EXPECT_THROW(form.OkClicked(), ESilentAbort);
    EXPECT_NE(form.result(), QDialog::Accepted);
}

// ---- Deleting events ------------------------------------------------------------------

TEST_F(EventDialogTest, DeletingAnotherEventLeavesTheOpenOneAlone)
{
    makeEvent(1, QStringLiteral("Eins"));
    makeEvent(2, QStringLiteral("Zwei"));
    openEvent(1);
    const QString log1 = chipLog(1);
    const QString log2 = chipLog(2);
    // The second argument false turns the same list into the delete dialog, with its own title and
    // help page.
    TNavWKAuswaehlenForm form(nullptr, false);
    EXPECT_EQ(form.windowTitle(), "Wettkampf loeschen");
    EXPECT_EQ(form.HelpContext(), 1100);
    ASSERT_TRUE(form.SelectEvent(2));

    // "No" aborts the click but leaves the dialog usable, so the same dialog is confirmed with
    // "Yes" afterwards.
    messages.answer(mrNo, QStringLiteral("Der gewaehlte Wettkampf wird geloescht."));
    EXPECT_THROW(form.OkClicked(), ESilentAbort);
    EXPECT_TRUE(QFileInfo::exists(eventFolder(2)));

    messages.answer(mrYes, QStringLiteral("Der gewaehlte Wettkampf wird geloescht."));
    form.OkClicked();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(messages.last().caption, "Wettkampf loeschen");
    EXPECT_FALSE(QFileInfo::exists(eventFolder(2)));
    // The chip log goes with its event, whereas the log of event 1 must survive.
    EXPECT_FALSE(QFileInfo::exists(log2));
    EXPECT_TRUE(QFileInfo::exists(log1));
    EXPECT_TRUE(QFileInfo::exists(wkCfgFile(1)));
    EXPECT_EQ(wkCfg->WKNr, 1);
    EXPECT_TRUE(eventOpen(1));
    EXPECT_EQ(TRlyAppCfg().WKI, 1);
}

TEST_F(EventDialogTest, DeletingTheOpenEventLeavesNoEventOpen)
{
    makeEvent(1, QStringLiteral("Eins"));
    openEvent(1);
    const QString log = chipLog(1);
    TNavWKAuswaehlenForm form(nullptr, false);
    ASSERT_EQ(form.CurrentNumber(), 1);
    messages.answer(mrYes);
    form.OkClicked();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(QFileInfo::exists(eventFolder(1)));
    EXPECT_FALSE(QFileInfo::exists(log));
    // Deleting the open event also has to clear the number in memory, the open folder and the
    // stored event number, so that nothing still points to the removed folder.
    EXPECT_EQ(wkCfg->WKNr, 0);
    EXPECT_TRUE(daten->EventFolder.isEmpty());
    EXPECT_EQ(appCfg->WKI, 0);
    EXPECT_EQ(TRlyAppCfg().WKI, 0);
    wkCfg->Save(); // writes nowhere: the event is gone
    EXPECT_FALSE(QFileInfo::exists(eventFolder(1)));
}

TEST_F(EventDialogTest, AnEventWhoseTablesAreOpenElsewhereIsNotDeleted)
{
    makeEvent(1, QStringLiteral("Eins"));
    makeEvent(2, QStringLiteral("Zwei"));
    openEvent(1);
    const QString log = chipLog(2);
    // An open table in event 2's folder plays the part of another user of that event.
    auto holder = std::make_unique<db::Table>();
    holder->SetDatabaseName(eventFolder(2));
    holder->SetTableName(QStringLiteral("Kat"));
    holder->Open();

    TNavWKAuswaehlenForm form(nullptr, false);
    ASSERT_TRUE(form.SelectEvent(2));
    messages.answer(mrYes);
    messages.answer(mrOk, QStringLiteral("geoeffnet"));
    EXPECT_THROW(form.OkClicked(), ESilentAbort);
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The refusal must come before anything is removed: configuration, chip log and the open table
    // are all intact. Once the holder is gone, the same dialog can delete the event.
    EXPECT_TRUE(QFileInfo::exists(wkCfgFile(2)));
    EXPECT_TRUE(QFileInfo::exists(log));
    EXPECT_EQ(holder->RecordCount(), 0); // still usable

    holder.reset();
    messages.answer(mrYes);
    form.OkClicked();
    EXPECT_FALSE(QFileInfo::exists(eventFolder(2)));
    EXPECT_FALSE(QFileInfo::exists(log));
}

// ---- The settings dialog for the event database object ------------------------------------

TEST_F(EventDialogTest, AnEventWithoutDateAsksForItAfterOpening)
{
    makeEvent(1, QStringLiteral("Eins"));
    TFrameEventUi frameUi;
    // Replaces the fixture's database object by one connected to the frame's dialogs. The event is
    // opened only afterwards, because it has to be open in the new object.
    objects.CreateWKDaten({&frameUi});
    openEvent(1);
    bool shown = false;
    // Registered before AfterOpenEvent, as the settings dialog runs modally inside that call and
    // has to be filled in and closed from here.
    test::whenModal<TRlyWKBearbeitenForm>([&shown](TRlyWKBearbeitenForm &form) {
        shown = form.windowTitle() == "Ergaenzen Sie bitte das Datum des Wettkampfes" && !form.NewEvent();
        form.DatumEdit()->setText(QStringLiteral("11.05.2024"));
        form.NullzeitEdit()->SetValue(9 * TenthsPerHour);
        form.findChild<QPushButton *>("btn_OK")->click();
    });
    daten->AfterOpenEvent();
    // frameUi is local to this test and dies before the fixture's cleanup, so the object using it
    // is released first.
    objects.ReleaseWKDaten();
    EXPECT_TRUE(shown);
    EXPECT_EQ(stored(1)->ZTDate, days(2024, 5, 11));
}

// A name pasted with a line break must not set other keys of WK.CFG: the
// edit cleans the break out as it is pasted.
TEST_F(EventDialogTest, ALineBreakInTheNameRewritesNoOtherKey)
{
    TestSettingsForm form(true);
    fill(form, QStringLiteral("Relay 2024\r\nZT=0"), QStringLiteral("11.05.2024"), 9 * TenthsPerHour);
    // The pasted CR and LF together become one blank. On a line of its own, "ZT=0" would read as a
    // key and replace the 9:00 checked at the end.
    EXPECT_EQ(form.BezEdit()->text(), "Relay 2024 ZT=0");
    form.OkClicked();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    const auto cfg = stored(1);
    EXPECT_EQ(cfg->Name, "Relay 2024 ZT=0");
    EXPECT_EQ(cfg->ZT, 9 * TenthsPerHour);
}

// Characters the 8-bit files cannot hold are refused before anything is
// written, and the message names them.
TEST_F(EventDialogTest, ANameTheFilesCannotHoldIsRefusedNamingItsCharacters)
{
    TestSettingsForm form(true);
    fill(form, QStringLiteral("Staffel łódź ✓"), QStringLiteral("11.05.2024"), 9 * TenthsPerHour);
    // Only the characters that do not fit are listed: ó is missing from the message because the
    // 8-bit files can hold it.
    messages.answer(mrOk, QStringLiteral("nicht gespeichert werden: łź✓"));
    EXPECT_THROW(form.OkClicked(), ESilentAbort);
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The refusal comes before the event is created, so there is neither an open event nor a
    // folder.
    EXPECT_EQ(wkCfg->WKNr, 0);
    EXPECT_FALSE(QFileInfo::exists(eventFolder(1)));
    EXPECT_EQ(messages.pendingAnswers(), 0);

    form.BezEdit()->setText(QStringLiteral("Staffel Łódź"));
    messages.answer(mrOk, QStringLiteral("nicht gespeichert werden: Łź"));
    EXPECT_THROW(form.OkClicked(), ESilentAbort);
    // ü fits into the 8-bit files, so the same dialog now succeeds after two refusals and the name
    // is read back unchanged.
    form.BezEdit()->setText(QStringLiteral("Staffel Müller"));
    form.OkClicked();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(stored(1)->Name, "Staffel Müller");
}
