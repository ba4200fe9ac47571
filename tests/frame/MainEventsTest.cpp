/*
 * Runs commands of the main window from end to end: creating, selecting and deleting an event,
 * switching the language, renaming extra fields and repairing damaged databases. A test first
 * writes the files it needs, then calls CreateObjects and StartMain, and registers a whenModal
 * handler before it triggers the command, which blocks while its dialog is open. Results are read
 * from the window caption, the shared configuration objects, the translator or the databases on
 * disk.
 */
#include "MainFixture.h"
#include "ModalDriver.h"

#include "frame/NavWKAuswLoe.h"
#include "frame/NavWKReparieren.h"
#include "frame/PmComp.h"
#include "frame/PmMLOverrideDlg.h"
#include "frame/PmMLSelectDlg.h"
#include "frame/RlyWKBearbeiten.h"

#include "data/PmMLComp.h"
#include "platform/Codec.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"

#include "../data/DamagedPages.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Adds a program name, the German locale and a colon as time separator to the main window fixture,
// so that entries such as "11.05.2024" do not depend on the computer's own settings.
class MainEventsTest : public test::MainFixture
{
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        paths::setProgramName(QStringLiteral("rdesk3"));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        SetTimeSeparator(u':');
    }
    // The base class is torn down first, while the program name and the German locale still apply.
    // Both are process-wide, so they are reset for the tests that follow.
    void TearDown() override
    {
        MainFixture::TearDown();
        paths::setProgramName({});
        QLocale::setDefault(QLocale::system());
    }

    // Being static, it can be called from handlers that capture nothing.
    static void pressOk(QDialog &dialog) { dialog.findChild<QPushButton *>("btn_OK")->click(); }
};

} // namespace

TEST_F(MainEventsTest, NewSelectAndDeleteUpdateTheCaption)
{
    CreateObjects();
    TRlyMainForm &mainForm = StartMain();
    EXPECT_TRUE(mainForm.windowTitle().contains("- kein Wettkampf ausgewaehlt -"));

    test::whenModal<TRlyWKBearbeitenForm>([](TRlyWKBearbeitenForm &form) {
        form.BezEdit()->setText(QStringLiteral("Stadtstaffel"));
        form.DatumEdit()->setText(QStringLiteral("11.05.2024"));
        form.NullzeitEdit()->SetValue(9 * TenthsPerHour);
        pressOk(form);
    });
    // The new event gets number 1 and becomes the current one; the caption shows number and name
    // together.
    mainForm.miWKNeuClick();
    EXPECT_TRUE(mainForm.windowTitle().contains("1 Stadtstaffel")) << mainForm.windowTitle().toStdString();

    // Cancelled: nothing changes.
    test::whenModal<TNavWKAuswaehlenForm>([](TNavWKAuswaehlenForm &form) { form.reject(); });
    mainForm.miWKAuswaehlenClick();
    EXPECT_EQ(wkCfg->WKNr, 1);

    // Deleting takes two steps: the event is confirmed in the selection dialog, which opens with a
    // usable choice so that OK alone is enough, and the question is then answered with yes.
    // Afterwards the current number is 0, which stands for no event.
    messages.answer(mrYes, QStringLiteral("wird geloescht"));
    test::whenModal<TNavWKAuswaehlenForm>([](TNavWKAuswaehlenForm &form) { pressOk(form); });
    mainForm.miWKLoeschenClick();
    EXPECT_EQ(wkCfg->WKNr, 0);
    EXPECT_TRUE(mainForm.windowTitle().contains("- kein Wettkampf ausgewaehlt -"));
}

TEST_F(MainEventsTest, TheLanguageMenuSwitchesLanguageAndCollation)
{
    const QChar sep(0x00A6);
    const QStringList lines = {QStringList{"Native", "Deutsch", "English", ""}.join(sep),
                               QStringList{"Sprache", "Sprache", "Language"}.join(sep)};
    folder.write(QStringLiteral("rdesk3.MLF"), encodeWin1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    CreateObjects();
    // Starting from 2055 makes the change visible: the id has to be 0 afterwards, both in memory
    // and in the settings text.
    appCfg->DBLanguageId = 2055; // an earlier name of the one order offered
    TRlyMainForm &mainForm = StartMain();
    test::whenModal<TMLSelectForm>([](TMLSelectForm &form) {
        form.SelectLanguage(3);
        form.SelectCollation(0);
        pressOk(form);
    });
    mainForm.miCfgLanguageClick();
    EXPECT_EQ(appCfg->Language, 3);
    EXPECT_EQ(appCfg->DBLanguageId, 0);
    // Three places have to agree after the switch: the stored setting, the window's translator and
    // the global Translate. Language 3 is "English", as the key column counts as 1.
    EXPECT_EQ(mainForm.MLTranslator()->Language, 3);
    EXPECT_EQ(Translate(QStringLiteral("Sprache")), "Language");
    EXPECT_TRUE(SettingsText().contains("DBLanguageId=0"));
}

TEST_F(MainEventsTest, TheExtraFieldNamesTakeEffectAtOnce)
{
    const QChar sep(0x00A6);
    // Both languages give "Text1" for the key, so "Lizenz" can only come from the override entered
    // in the dialog.
    const QStringList lines = {QStringList{"Native", "Deutsch", "English", ""}.join(sep),
                               QStringList{"Text1", "Text1", "Text1"}.join(sep)};
    folder.write(QStringLiteral("rdesk3.MLF"), encodeWin1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    CreateObjects("[General]\r\nLanguage=2\r\n");
    TRlyMainForm &mainForm = StartMain();
    test::whenModal<TPmMLOverrideDialog>([](TPmMLOverrideDialog &form) {
        form.EditOf(QStringLiteral("Text1"))->setText(QStringLiteral("Lizenz"));
        pressOk(form);
    });
    mainForm.miMLOverrideClick();
    // Checked right after the command returns, with no restart and no new translator in between.
    EXPECT_EQ(Translate(QStringLiteral("Text1")), "Lizenz");
}

// "Reparieren" from the event menu with both boxes ticked, over an event and
// an archive whose tables' root pages are damaged: each file is set aside and
// rebuilt with every row, and the report says so per table.
TEST_F(MainEventsTest, RepairFromTheEventMenuRebuildsADamagedEventAndArchive)
{
    // The event is set up by hand, without the dialog: number and date go into the configuration,
    // the folder is created from it, and SetWKI makes it the event that StartMain opens.
    CreateObjects();
    wkCfg->WKNr = 1;
    wkCfg->ZTDate = 45000;
    ASSERT_EQ(wkDaten->CreateEventFolder(*wkCfg), 0);
    appCfg->SetWKI(1);
    const QString event = wkDaten->DataFolderPath(1);
    const QString archive = wkDaten->ArchiveFolder;
    // The connection is local, so it is released when the call returns and does not stay open
    // while pages are overwritten later. One transaction covers all rows; without the commit they
    // would not be kept.
    const auto fill = [](const QString &folder, const QString &table, int rows) {
        auto dbase = db::Database::open(folder);
        db::Transaction t(*dbase);
        for (int i = 1; i <= rows; ++i)
            dbase->run(QStringLiteral("INSERT INTO %1 (IdNr, Name) VALUES (?, ?)").arg(table), {i, QStringLiteral("Name %1").arg(i)});
        t.commit();
    };
    const auto count = [](const QString &folder, const QString &table) {
        return db::Database::open(folder)->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    };
    fill(event, QStringLiteral("TeilnSt"), 300);
    fill(archive, QStringLiteral("ArTeiln"), 300);
    StartMain();
    // Makes sure the main window really has this event open before it is damaged. The path in
    // event ends with a slash, the one in EventFolder does not.
    ASSERT_EQ(wkDaten->EventFolder + u'/', event);
    // The damage is done after StartMain, so the window starts on intact files and the repair
    // command is the first step meant to deal with it.
    for (const QString &folder : {event, archive}) {
        const QString table = folder == event ? QStringLiteral("TeilnSt") : QStringLiteral("ArTeiln");
        test::OverwritePage(db::Database::filePathFor(folder), test::PageSizeOf(folder),
                            test::PagesOf(folder, table).first().number, 1);
    }

    // The replies are queued in the order of the repairs, event first and archive second. The
    // expected text demands all 300 rows, so a partial rescue would not match.
    messages.answer(mrOk, QStringLiteral("TeilnSt: 300 von 300"));
    messages.answer(mrOk, QStringLiteral("ArTeiln: 300 von 300"));
    test::whenModal<TNavWKReparierenForm>([](TNavWKReparierenForm &form) {
        form.fld_RepairWK()->setChecked(true);
        form.fld_RepairArchiv()->setChecked(true);
        pressOk(form);
        // OK runs the repairs but leaves the dialog open, so the handler has to close it for the
        // menu command to return.
        form.findChild<QPushButton *>("btn_Abbruch")->click();
    });
    Item("miWKReparieren")->trigger();
    // No reply left over and exactly two messages shown: each repair reported once and nothing
    // else asked for attention.
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown().at(0).caption, "Wettkampf reparieren");
    EXPECT_EQ(messages.shown().at(1).caption, "Archiv reparieren");
    for (const QString &folder : {event, archive}) {
        // The damaged file must still exist beside the rebuilt one, under the same name with
        // ".damaged" added. An empty result of the integrity check means that no errors were
        // found.
        EXPECT_TRUE(QFileInfo::exists(db::Database::filePathFor(folder) + QStringLiteral(".damaged")));
        EXPECT_TRUE(db::Database::open(folder)->integrityCheck().isEmpty());
    }
    EXPECT_EQ(count(event, QStringLiteral("TeilnSt")), 300);
    EXPECT_EQ(count(archive, QStringLiteral("ArTeiln")), 300);
}
