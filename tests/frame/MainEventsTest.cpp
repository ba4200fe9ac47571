#include "MainFixture.h"
#include "ModalDriver.h"

#include "frame/NavWKAuswLoe.h"
#include "frame/PmComp.h"
#include "frame/PmMLOverrideDlg.h"
#include "frame/PmMLSelectDlg.h"
#include "frame/RlyWKBearbeiten.h"

#include "data/PmMLComp.h"
#include "platform/Codec.h"
#include "platform/Paths.h"

#include <QListWidget>
#include <QLocale>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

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
    void TearDown() override
    {
        MainFixture::TearDown();
        paths::setProgramName({});
        QLocale::setDefault(QLocale::system());
    }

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
    mainForm.miWKNeuClick();
    EXPECT_TRUE(mainForm.windowTitle().contains("1 Stadtstaffel")) << mainForm.windowTitle().toStdString();

    // Cancelled: nothing changes.
    test::whenModal<TNavWKAuswaehlenForm>([](TNavWKAuswaehlenForm &form) { form.reject(); });
    mainForm.miWKAuswaehlenClick();
    EXPECT_EQ(wkCfg->WKNr, 1);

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
    EXPECT_EQ(mainForm.MLTranslator()->Language, 3);
    EXPECT_EQ(Translate(QStringLiteral("Sprache")), "Language");
    EXPECT_TRUE(SettingsText().contains("DBLanguageId=0"));
}

TEST_F(MainEventsTest, TheExtraFieldNamesTakeEffectAtOnce)
{
    const QChar sep(0x00A6);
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
    EXPECT_EQ(Translate(QStringLiteral("Text1")), "Lizenz");
}
