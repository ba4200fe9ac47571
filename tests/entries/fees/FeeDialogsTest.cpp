// The fee settings dialog and the fee choice of a category with two fees.

#include "../EntriesFixture.h"
#include "../../frame/ModalDriver.h"

#include "data/AppCfgAllg.h"
#include "data/WKCfg.h"
#include "entries/fees/NavMldStgCfg.h"
#include "entries/fees/NavStartgeld2Dlg.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"
#include "support/ScriptedMessageService.h"

#include "ui_NavMldStgCfg.h"
#include "ui_NavStartgeld2Dlg.h"

#include <QDir>
#include <QLocale>
#include <QTest>

using namespace rdesk;

namespace {

class FeeSettings : public test::EntriesFixture
{
protected:
    // Saves five fees named "Gebuehr 1" to "Gebuehr 5" with the prices 1.5, 3, 4.5, 6 and 7.5. The
    // save matters, because the dialog reads the file and not this object.
    FeeSettings()
    {
        cfg->RentSIPrice = 2;
        for (int i = 1; i <= 5; ++i) {
            cfg->EFName[i] = QStringLiteral("Gebuehr ") + QString::number(i);
            cfg->EFAmount[i] = i * 1.5;
        }
        cfg->Save();
        app->StZAbs = false;
        app->StZFormat = MMMSS;
    }
    test::ScriptedMessageService messages;
};

// The dialog shows what WK.CFG holds on disk, not what another window kept
// in memory; OK stores cleaned names, a discount and the output formats.
TEST_F(FeeSettings, ShowsTheFileAndStoresTheEntries)
{
    // This name is never saved. If the dialog took its values from memory, the first name field
    // would show it.
    cfg->EFName[1] = QStringLiteral("nur im Speicher");
    TNavMldStgCfgForm dialog(nullptr);
    dialog.show();
    dialog.activateWindow();
    // Keyboard focus exists only in an active window, so the test must wait here before it sets
    // focus and types.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(dialog.NameEdit(1)->text(), QStringLiteral("Gebuehr 1"));
    EXPECT_DOUBLE_EQ(dialog.PriceEdit(3)->Value(), 4.5);
    EXPECT_EQ(dialog.Controls()->lbl_MietSIKarte->text(), QStringLiteral("Leihgebuehr fuer Chips"));

    dialog.NameEdit(2)->setText(QStringLiteral("  Karte  "));
    dialog.NameEdit(3)->clear();
    dialog.NameEdit(3)->setFocus();
    // Thirty characters are typed and the field stops at 24; the stored name is checked for the
    // same length below.
    QTest::keyClicks(dialog.NameEdit(3), QString(30, QLatin1Char('x')));
    EXPECT_EQ(dialog.NameEdit(3)->text().size(), 24);
    dialog.PriceEdit(4)->SetValue(-5);
    dialog.Controls()->fld_MietSIKartePreis->clear();
    dialog.Controls()->fld_MietSIKartePreis->setFocus();
    // Typed key by key, so that the field itself can turn down the minus sign and keep the 3.
    QTest::keyClicks(dialog.Controls()->fld_MietSIKartePreis, QStringLiteral("-3"));
    EXPECT_EQ(dialog.Controls()->fld_MietSIKartePreis->text(), QStringLiteral("3")); // no sign for the rental
    dialog.Controls()->fld_NameLayout->SetNameLayout(2);

    dialog.OkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A fresh object loaded from the same folder proves what reached the disk; cfg still holds the
    // values from before the dialog.
    TRlyWKCfg stored;
    stored.SetFolder(QFileInfo(cfg->FileName).absolutePath());
    stored.Load();
    EXPECT_EQ(stored.EFName[2], QStringLiteral("Karte"));
    EXPECT_EQ(stored.EFName[3], QString(24, QLatin1Char('x')));
    EXPECT_DOUBLE_EQ(stored.EFAmount[4], -5);
    EXPECT_DOUBLE_EQ(stored.RentSIPrice, 3);
    // The name layout is kept with the application settings, not with the fees of the event, so it
    // is checked there.
    EXPECT_EQ(app->NameLayout, 2);
}

TEST_F(FeeSettings, RefusesANetworkClientAndEmptyFields)
{
    {
        app->IsRemote = true;
        TNavMldStgCfgForm dialog(nullptr);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The name is changed first, so that a save in spite of the refusal would be noticed when
        // the file is read again.
        dialog.NameEdit(1)->setText(QStringLiteral("Neu"));
        messages.answer(mrOk, QStringLiteral("Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."));
        dialog.OkClicked();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        cfg->Load();
        EXPECT_EQ(cfg->EFName[1], QStringLiteral("Gebuehr 1"));
        // Set back so that the second half meets the check for empty fields and not the refusal of
        // a client.
        app->IsRemote = false;
    }
    TNavMldStgCfgForm dialog(nullptr);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.PriceEdit(2)->clear();
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    // An empty price ends the handler in a way that runGuarded reports as false, unlike the
    // client's refusal above, which is called without it. The focus then goes to the field that
    // has to be filled.
    EXPECT_FALSE(runGuarded([&] { dialog.OkClicked(); }));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.PriceEdit(2)->hasFocus());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// Prices typed as the user types them: a comma and a point both mark the
// decimals in every locale; a price that cannot be read is refused with a
// message and nothing is stored.
TEST_F(FeeSettings, TypedPricesKeepTheirDecimalsInEveryLocale)
{
    const QLocale before;
    // With both marks present the point groups thousands, so "1.250,00" is 1250. A single mark of
    // either kind marks the decimals, and "4,5,0" cannot be read as a number.
    const struct
    {
        const char *typed;
        double stored; // -1: refused
    } cases[] = {{"45,50", 45.5}, {"45.50", 45.5}, {"12.50", 12.5}, {"12,5", 12.5}, {"1.250,00", 1250}, {"4,5,0", -1}};
    // One locale writes decimals with a point and the other with a comma. The default is switched
    // before the dialog is built, and each text must give the same price under both.
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        for (const auto &c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " " + c.typed);
            // The starting price is written again for every case. A refused entry must leave
            // exactly this 1.5 in the file, not the price stored by the case before.
            cfg->EFAmount[1] = 1.5;
            cfg->Save();
            TNavMldStgCfgForm dialog(nullptr);
            dialog.show();
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            dialog.PriceEdit(1)->setFocus();
            ASSERT_TRUE(dialog.PriceEdit(1)->hasFocus());
            // Selects the old price, so that the first key replaces it.
            QTest::keyClick(dialog.PriceEdit(1), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(dialog.PriceEdit(1), QString::fromLatin1(c.typed));
            EXPECT_EQ(dialog.PriceEdit(1)->text(), QString::fromLatin1(c.typed)); // every key taken
            // An answer is queued only for the refused entry. That none is left after OK shows
            // that the message really came up.
            if (c.stored < 0)
                messages.answer(mrOk, QStringLiteral("Falsches Zahlen-Format"));
            dialog.OkClicked();
            EXPECT_EQ(messages.pendingAnswers(), 0);
            EXPECT_EQ(dialog.result() == QDialog::Accepted, c.stored >= 0);
            TRlyWKCfg stored;
            stored.SetFolder(QFileInfo(cfg->FileName).absolutePath());
            stored.Load();
            EXPECT_DOUBLE_EQ(stored.EFAmount[1], c.stored >= 0 ? c.stored : 1.5);
        }
    }
    // The default locale belongs to the whole process, so later tests would otherwise run with the
    // German one.
    QLocale::setDefault(before);
}

TEST_F(FeeSettings, AbsoluteStartTimesForceAClockFormat)
{
    // The fixture has set the format MMMSS. With absolute start times the dialog must offer SSMMSS
    // instead.
    app->StZAbs = true;
    TNavMldStgCfgForm dialog(nullptr);
    EXPECT_EQ(dialog.Controls()->fld_StartzeitFormat->WKZeitTyp(), SSMMSS);

    TNavMldStgCfgForm screenshot(nullptr);
    screenshot.show();
    // Saving an image does not create missing folders, so the target folder is made first.
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(screenshot.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/fee_settings.png")));
}

class FeeChoice : public test::EntriesFixture
{
protected:
    FeeChoice()
    {
        addKat(1, QStringLiteral("H21"), 3, 120, 95.5);
        kat = &table(QStringLiteral("Kat"));
        // AskStartgeld gets only the table, so the cursor must stand on the category whose two
        // fees, 120 and 95.5, are offered.
        kat->Locate(QStringLiteral("KatNr"), 1);
    }
    db::Table *kat = nullptr;
};

TEST_F(FeeChoice, OkGivesTheCheckedFeeAndCancelGivesMinusOne)
{
    // The action has to be registered first, because AskStartgeld returns only after the modal
    // dialog has closed. Clicking OK without touching the choice gives the first fee, so that one
    // is checked from the start.
    test::whenModal<TNavStartgeld2Form>([](TNavStartgeld2Form &d) { d.Controls()->btn_OK->click(); });
    EXPECT_DOUBLE_EQ(AskStartgeld(*kat), 120);

    test::whenModal<TNavStartgeld2Form>([](TNavStartgeld2Form &d) {
        EXPECT_EQ(d.Controls()->fld_KatLang->text(), QStringLiteral("Kategorie H21"));
        d.Controls()->rb_Startgeld2->setChecked(true);
        d.Controls()->btn_OK->click();
    });
    EXPECT_DOUBLE_EQ(AskStartgeld(*kat), 95.5);

    // The second fee is checked before cancelling, to show that -1 comes from the cancel button
    // whatever is selected.
    test::whenModal<TNavStartgeld2Form>([](TNavStartgeld2Form &d) {
        d.Controls()->rb_Startgeld2->setChecked(true);
        d.Controls()->btn_Abbrechen->click();
    });
    EXPECT_DOUBLE_EQ(AskStartgeld(*kat), -1);
}

} // namespace
