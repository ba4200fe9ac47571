/*
 * Drives the language dialog, the dialog that renames the extra fields and the prompt for the
 * first start number, against a small language table written for the tests. The fixture sets the
 * program name, writes the table and then creates a translator set to language 3, so translated
 * texts are expected in English. Dialogs are either built directly and read through their child
 * widgets, or opened by the function under test. In the second case a handler registered
 * beforehand with whenModal does the clicking, because the call returns only once the dialog has
 * closed.
 */
#include "frame/AskFirstStartNr.h"
#include "frame/NumDlg.h"
#include "frame/PmComp.h"
#include "frame/PmMLOverrideDlg.h"
#include "frame/PmMLSelectDlg.h"

#include "ModalDriver.h"

#include "data/PmMLComp.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/db/Collation.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// A language table with the key column and three languages; language 3
// translates a page caption and (to no effect on the labels) a key.
class LanguageTest : public ::testing::Test
{
protected:
    // Columns count from 1 with the key column included, so SetLanguage(3) picks "English":
    // "Teilnehmer" becomes "Teams" and "Abbrechen" becomes "Cancel". The table is written before
    // the translator is created.
    LanguageTest()
    {
        paths::setProgramName(QStringLiteral("rdesk3"));
        const QChar sep(0x00A6);
        const QStringList lines = {
            QStringList{"Native", "Deutsch", "English", "Francais", ""}.join(sep),
            QStringList{"Teilnehmer", "Teilnehmer", "Teams", "Equipes"}.join(sep),
            QStringList{"Text1", "Text1", "Free text", "Texte"}.join(sep),
            QStringList{"Abbrechen", "Abbrechen", "Cancel", "Annuler"}.join(sep),
        };
        // In Windows-1252 the separator U+00A6 is the single byte A6, where UTF-8 would take two.
        folder.write(QStringLiteral("rdesk3.MLF"),
                     encodeWin1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        translator = std::make_unique<TMLTranslator>();
        translator->SetLanguage(3);
    }
    // Members are destroyed only after this body has run, so the translator is reset by hand;
    // otherwise it would outlive the program name it was created under.
    ~LanguageTest() override
    {
        translator.reset();
        paths::setProgramName({});
    }

    static QStringList itemsOf(const QListWidget &list)
    {
        QStringList items;
        for (int i = 0; i < list.count(); ++i)
            items << list.item(i)->text();
        return items;
    }

    test::TestFolder folder;
    // A test queues the button and the text of an expected message here before the step that
    // raises it.
    test::ScriptedMessageService messages;
    std::unique_ptr<TMLTranslator> translator;
};

} // namespace

// ---- Language dialog ------------------------------------------------------------

TEST_F(LanguageTest, OffersTheLanguagesAfterTheKeyColumnWithTheCurrentOneSelected)
{
    TMLSelectForm form(nullptr, *translator, 1031);
    auto *languages = form.findChild<QListWidget *>("fld_Language");
    ASSERT_NE(languages, nullptr);
    EXPECT_EQ(itemsOf(*languages), (QStringList{"Deutsch", "English", "Francais"}));
    // Language 3 sits in row 1: the key column is left out of the list, but the others keep their
    // column numbers, so row 0 is language 2.
    EXPECT_EQ(languages->currentItem()->text(), "English");
    EXPECT_EQ(form.SelectedLanguage(), 3);
    auto *collations = form.findChild<QListWidget *>("fld_LanguageId");
    ASSERT_NE(collations->currentItem(), nullptr);
    EXPECT_EQ(collations->currentItem()->text(), "Standard"); // 1031 sorts as the default
    EXPECT_EQ(collations->count(), int(db::availableLocales().size()));
    EXPECT_EQ(form.findChild<QPushButton *>("btn_Cancel")->text(), "C&ancel"); // translated, Alt+A kept
}

TEST_F(LanguageTest, OkTakesTheChosenLanguageAndCollation)
{
    TMLSelectForm form(nullptr, *translator, 0);
    ASSERT_TRUE(form.SelectLanguage(4));
    // 2055 is accepted as a choice, yet CollationId comes out as 0, so the caller gets the present
    // id of that order and not the earlier one.
    ASSERT_TRUE(form.SelectCollation(2055)); // an earlier name of the default order
    form.OkClicked();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Language, 4);
    EXPECT_EQ(form.CollationId, 0);
}

TEST_F(LanguageTest, ACollationThisComputerLacksMustBeReplaced)
{
    // 1033 matches no entry, so the list starts without a current item. OK then shows a message
    // and leaves by ESilentAbort before the dialog is accepted; the same form can still be
    // completed once a collation is picked.
    TMLSelectForm form(nullptr, *translator, 1033);
    EXPECT_EQ(form.findChild<QListWidget *>("fld_LanguageId")->currentItem(), nullptr);
    messages.answer(mrOk, QStringLiteral("auf diesem Rechner nicht verfuegbar"));
    EXPECT_THROW(form.OkClicked(), ESilentAbort);
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_TRUE(form.SelectCollation(0));
    form.OkClicked();
    EXPECT_EQ(form.CollationId, 0);
}

TEST_F(LanguageTest, SelectLanguageReturnsTheChoiceOrZero)
{
    // The collation travels in and out through this variable: 1031 goes in, the handler picks
    // 3079, and 0 comes back.
    int collation = 1031;
    test::whenModal<TMLSelectForm>([](TMLSelectForm &form) {
        form.SelectLanguage(2);
        form.SelectCollation(3079);
        form.findChild<QPushButton *>("btn_OK")->click();
    });
    EXPECT_EQ(SelectLanguage(*translator, collation), 2);
    EXPECT_EQ(collation, 0);

    // Cancel gives 0, which cannot be mistaken for a language, since the first one on offer is
    // number 2.
    test::whenModal<TMLSelectForm>([](TMLSelectForm &form) { form.findChild<QPushButton *>("btn_Cancel")->click(); });
    EXPECT_EQ(SelectLanguage(*translator, collation), 0);
    EXPECT_EQ(collation, 0);
}

// ---- Names of the extra fields ------------------------------------------------------

TEST_F(LanguageTest, OverrideLabelsShowTheRawKeysOnTranslatedPages)
{
    TPmMLOverrideDialog dialog(nullptr);
    const QStringList keys = dialog.Keys();
    // The sum is 37. Order counts as well, as the checks on the first and last key show.
    EXPECT_EQ(keys.size(), 6 + 3 + 10 + 10 + 7 + 1);
    EXPECT_EQ(keys.first(), "Text1");
    EXPECT_TRUE(keys.contains("Cat_type2_9"));
    EXPECT_EQ(keys.last(), "Address_Line2");
    auto *pages = dialog.findChild<QTabWidget *>("pc_Overrides");
    EXPECT_EQ(pages->tabText(0), "Teams");
    // The table has "Free text" for this key in language 3, so a label that went through the
    // translator would fail here.
    EXPECT_EQ(dialog.findChild<QLabel *>("lbl_Text1")->text(), "Text1");
}

TEST_F(LanguageTest, OverridesAreLoadedAndStoredOnOkOnly)
{
    {
        // The block ends the life of this object before the dialog loads the two names.
        TMLTranslatorCfg cfg;
        cfg.WriteOverride(QStringLiteral("Num2"), QStringLiteral("Jahrgang"));
        cfg.WriteOverride(QStringLiteral("Club_Text1"), QStringLiteral("Region"));
    }
    {
        TPmMLOverrideDialog dialog(nullptr);
        EXPECT_EQ(dialog.EditOf("Num2")->text(), "Jahrgang");
        EXPECT_EQ(dialog.EditOf("Club_Text1")->text(), "Region");
        dialog.EditOf("Text3")->setText(QStringLiteral("Lizenz"));
        dialog.reject();
    }
    // The rejected dialog had "Lizenz" in its field, so an empty result shows that edits reach the
    // file only through OK.
    EXPECT_EQ(TMLTranslatorCfg().ReadOverride(QStringLiteral("Text3")), "");
    {
        TPmMLOverrideDialog dialog(nullptr);
        dialog.EditOf("Text3")->setText(QStringLiteral("Lizenz"));
        dialog.EditOf("Num2")->clear();
        dialog.OkClicked();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    TMLTranslatorCfg cfg;
    EXPECT_EQ(cfg.ReadOverride(QStringLiteral("Text3")), "Lizenz");
    EXPECT_EQ(cfg.ReadOverride(QStringLiteral("Num2")), "");
    EXPECT_EQ(cfg.ReadOverride(QStringLiteral("Club_Text1")), "Region");
    // ReadOverride also gives an empty string for a name that was never stored, so only a look
    // into the file shows that clearing the field removed the entry.
    EXPECT_FALSE(IniFile(TranslatorCfgFileName()).valueExists(QStringLiteral("Overrides"), QStringLiteral("Num2")));
}

// ---- First start number ---------------------------------------------------------------

TEST_F(LanguageTest, AskFirstStartNrGivesTheNumberOrMinusOne)
{
    // The limit 99999 has five digits, matching the input length of 5. The handler changes
    // nothing, so the proposed 101 comes back.
    test::whenModal<TNummernForm>([](TNummernForm &form) {
        EXPECT_EQ(form.Max, 99999);
        EXPECT_EQ(form.Nummer()->MaxInputLength(), 5);
        EXPECT_EQ(form.Nummer()->text(), "101");
        EXPECT_EQ(form.windowTitle(), "1. Startnummer");
        form.findChild<QPushButton *>("btn_OK")->click();
    });
    EXPECT_EQ(AskFirstStartNr(101), 101);

    test::whenModal<TNummernForm>([](TNummernForm &form) {
        // The text is set from code and not typed, so CheckValue is called explicitly before OK.
        // 99999 is the limit itself and still accepted.
        form.Nummer()->setText(QStringLiteral("99999"));
        form.Nummer()->CheckValue();
        form.findChild<QPushButton *>("btn_OK")->click();
    });
    EXPECT_EQ(AskFirstStartNr(1), 99999);

    // Cancel returns -1 and not the proposed 5.
    test::whenModal<TNummernForm>([](TNummernForm &form) { form.findChild<QPushButton *>("btn_Cancel")->click(); });
    EXPECT_EQ(AskFirstStartNr(5), -1);
}

TEST_F(LanguageTest, AskFirstStartNrRefusesAnEmptyEntry)
{
    // The first click on OK raises this message and returns with the dialog still open, so the
    // same handler can go on, enter 7 and press OK again. AskFirstStartNr returns only after that
    // second click.
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    test::whenModal<TNummernForm>([](TNummernForm &form) {
        form.Nummer()->clear();
        form.findChild<QPushButton *>("btn_OK")->click(); // refused, the dialog stays
        EXPECT_TRUE(form.isVisible());
        form.Nummer()->setText(QStringLiteral("7"));
        form.Nummer()->CheckValue();
        form.findChild<QPushButton *>("btn_OK")->click();
    });
    EXPECT_EQ(AskFirstStartNr(0), 7);
}
