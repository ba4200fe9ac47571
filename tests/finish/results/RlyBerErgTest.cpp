// The result range dialog and the interval dialog of the results window:
// pages, panels, the checks of OK, what OK stores, the nation list, and
// screenshots in German.

#include "finish/results/ErgAutoIntSekDlg.h"
#include "finish/results/RlyBerErg.h"

#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKDatenFixture.h"
#include "frame/BerAusw.h"
#include "frame/PmComp.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include "ui_ErgAutoIntSekDlg.h"
#include "ui_RlyBerErg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>

using namespace rdesk;

namespace {

// Drives the range dialog and the interval dialog of the results window against a small event
// built anew for each test. The constructor sets up the German texts and fills the tables through
// add(); a test then builds a dialog on that data, sets its widgets directly and presses OK
// through ok() or runGuarded. Outcomes are read from the widgets, from the dialog's selections,
// from the settings in app and from the messages collected by the fixture. Since the dialog takes
// its first state from app, settings a test depends on must be set before the dialog is built.
class ResultRangeDialog : public test::WKDatenFixture
{
protected:
    ResultRangeDialog()
    {
        // German, as a new user sees it.
        paths::setProgramName(QStringLiteral("rdesk3"));
        // The shipped language file goes into the test folder under the program name set above,
        // and it does so before the translator is created and switched to language 3.
        QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
        EXPECT_TRUE(shipped.open(QIODevice::ReadOnly)) << "resources/rdesk3.MLF is missing";
        folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
        translator = std::make_unique<TMLTranslator>();
        translator->SetLanguage(3);
        makeDaten();
        // Failures here are reported with EXPECT, since the ASSERT macros return from the function
        // and cannot be used in a constructor. A failed setup therefore runs on, and the first
        // reported failure is the one to look at.
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        // Only category 3 gets KatTyp1 = 1, the others 0. Choosing type 1 must thus give exactly
        // category 3, and choosing type 2 gives nothing.
        for (int k = 1; k <= 3; ++k)
            add(QStringLiteral("Kat"), {{"KatNr", k}, {"KatKurz", QStringLiteral("H%1").arg(k)},
                                        {"KatLang", QStringLiteral("Herren %1").arg(k)}, {"AnzL", 3},
                                        {"KatTyp1", k == 3 ? 1 : 0}});
        // The reserve category must not turn up among the selected categories, which the tests
        // expect to be 1, 2 and 3.
        add(QStringLiteral("Kat"), {{"KatNr", 11000}, {"KatKurz", "Res"}, {"KatLang", "Reserve"}, {"AnzL", 1}});
        // The nations cover the awkward cases of the nation list: an empty one, the same one in
        // two spellings, and one with a trailing blank.
        const char *nations[] = {"SUI", "", "ger", "GER", "FI "};
        for (int c = 1; c <= 5; ++c)
            add(QStringLiteral("Club"), {{"ClubNr", c}, {"Ort", QStringLiteral("Ort %1").arg(c)},
                                         {"Abk", QStringLiteral("O%1").arg(c)}, {"Nat", nations[c - 1]}});
        add(QStringLiteral("Bahnen"), {{"BahnNr", 1}, {"Bez", "Lang"}, {"AnzTb", 1}, {"AnzVar", 3}});
        // 1 + t % 2 puts teams 1 and 3 into category 2 and teams 2 and 4 into category 1. Category
        // 3 and club 5 stay without a team, yet the dialog is still expected to offer category 3
        // and the nation of club 5.
        for (int t = 1; t <= 4; ++t)
            add(QStringLiteral("Teiln"), {{"IdNr", t}, {"StartNr", 100 + t}, {"KatNr", 1 + t % 2},
                                          {"ClubNr", t}, {"StBez", QStringLiteral("Team %1").arg(t)}});
    }

    // Appends one record through a table object of its own, which is opened and attached for this
    // call only. A test can add further records the same way, but must do so before it builds the
    // dialog that should list them.
    void add(const QString &table, const QList<std::pair<QString, QVariant>> &values)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(table);
        t.Open();
        t.Append();
        // Defaults come before the given values; the other way round they could overwrite what the
        // caller asked for. Only Kat and Teiln have such defaults here.
        if (table == QLatin1String("Kat"))
            daten->SetKatDefaults(t);
        else if (table == QLatin1String("Teiln"))
            daten->SetTeilnDefaults(t);
        for (const auto &v : values)
            t.FieldByName(v.first).SetValue(v.second);
        t.Post();
    }

    // Held as a member so that the translator lives on after the constructor, through the whole
    // test body.
    std::unique_ptr<TMLTranslator> translator;

    // Runs OK as a click does; true when the dialog accepted.
    static bool ok(TBereichRlyErgebnisForm &dialog)
    {
        // result() of a new QDialog is Rejected, so a refused OK reads as false. The helper is
        // meant for one OK per dialog: an earlier acceptance would still be there to read after a
        // later refusal.
        runGuarded([&dialog] { dialog.btn_OKClick(); });
        return dialog.result() == QDialog::Accepted;
    }

    // Text typed into an edit and taken over as leaving it does.
    static void type(TPmIntegerEdit *edit, const char *text)
    {
        // setText alone does not count as input by the user, so CheckValue has to take the text
        // over. It accepts any number the tests pass, even 11 or 0; those limits are checked by
        // OK.
        edit->setText(QString::fromLatin1(text));
        EXPECT_TRUE(edit->CheckValue()) << text;
    }

    static void screenshot(QWidget &w, const QString &name)
    {
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        // The size hint is taken at the time of the call, so the picture fits the page now shown,
        // but is at least 400 by 120. Pending events are handled before the grab so that the new
        // size is laid out.
        w.resize(w.sizeHint().expandedTo(QSize(400, 120)));
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + name));
    }
};

TEST_F(ResultRangeDialog, EachPageOffersItsListKindsAndGroups)
{
    TBereichRlyErgebnisForm dialog(nullptr);
    auto &ui = *dialog.ui;
    EXPECT_EQ(dialog.Page(), 2);
    struct Case
    {
        int page;
        std::vector<QRadioButton *> offered;
        bool standing, automatic, layout;
    };
    const std::vector<QRadioButton *> all = {
        ui.rb_TypKat,   ui.rb_TypKatExt,  ui.rb_TypClub,      ui.rb_TypClubExtEinzeln, ui.rb_TypClubExtZusammen,
        ui.rb_TypNat,   ui.rb_TypTeiln,   ui.rb_TypEinzelKat, ui.rb_TypEinzelBahn,     ui.rb_TypBahn};
    // Each row gives the page, the list kinds it offers, and whether the groups for the leg, for
    // the automatic selection and for the layout are there. Pages 1 and 5 differ only in the
    // automatic group.
    const Case cases[] = {
        {1, {ui.rb_TypKat, ui.rb_TypBahn}, true, false, false},
        {2, all, false, false, true},
        {3, {ui.rb_TypKat, ui.rb_TypClub, ui.rb_TypTeiln, ui.rb_TypEinzelKat, ui.rb_TypEinzelBahn, ui.rb_TypBahn},
         false, false, false},
        {4, {ui.rb_TypKat}, false, false, true},
        {5, {ui.rb_TypKat, ui.rb_TypBahn}, true, true, false},
    };
    for (const Case &c : cases) {
        dialog.SetPage(c.page);
        for (QRadioButton *rb : all) {
            const bool offered = std::find(c.offered.begin(), c.offered.end(), rb) != c.offered.end();
            // isHidden is asked because the dialog is never shown in this test: isVisible would be
            // false for every child, while isHidden tells whether the widget itself was hidden.
            EXPECT_EQ(!rb->isHidden(), offered) << "page " << c.page << ": " << rb->objectName().toStdString();
        }
        EXPECT_EQ(!ui.gb_RlyLNrAusw->isHidden(), c.standing) << "page " << c.page;
        EXPECT_EQ(!ui.gb_RlyLNrAuswBahn->isHidden(), c.standing) << "page " << c.page;
        EXPECT_EQ(!ui.gb_DrAutoSelect->isHidden(), c.automatic) << "page " << c.page;
        EXPECT_EQ(!ui.gb_Layout->isHidden(), c.layout) << "page " << c.page;
    }
    // The layout group is left out for the single-runner lists.
    dialog.SetPage(2);
    // The loop ends on page 5, which has no layout group at all, so page 2 is set again before the
    // effect of the list kind can be seen.
    ui.rb_TypEinzelKat->setChecked(true);
    EXPECT_TRUE(ui.gb_Layout->isHidden());
    EXPECT_FALSE(ui.gb_EinzelKatLNr->isHidden());
    ui.rb_TypKatExt->setChecked(true);
    EXPECT_FALSE(ui.gb_Layout->isHidden());
    EXPECT_TRUE(ui.gb_EinzelKatLNr->isHidden());
}

TEST_F(ResultRangeDialog, EachListKindShowsItsPanel)
{
    TBereichRlyErgebnisForm dialog(nullptr);
    auto &ui = *dialog.ui;
    struct Case
    {
        QRadioButton *type;
        QWidget *panel;
    };
    // Ten list kinds share five panels. No page is set, as the dialog starts on page 2, the one
    // that offers all ten kinds.
    const Case cases[] = {
        {ui.rb_TypKat, ui.pn_Kat},         {ui.rb_TypKatExt, ui.pn_Kat},     {ui.rb_TypEinzelKat, ui.pn_Kat},
        {ui.rb_TypClub, ui.pn_Club},       {ui.rb_TypClubExtEinzeln, ui.pn_Club},
        {ui.rb_TypClubExtZusammen, ui.pn_Club}, {ui.rb_TypNat, ui.pn_Nat}, {ui.rb_TypTeiln, ui.fr_Teiln},
        {ui.rb_TypBahn, ui.pn_Bahnen},     {ui.rb_TypEinzelBahn, ui.pn_Bahnen},
    };
    for (const Case &c : cases) {
        // setChecked sends toggled but not clicked, so the panels must follow the toggled signal.
        // For a button that is already checked nothing is sent, and the panel must be right from
        // the start.
        c.type->setChecked(true);
        // The casts give the braced list a single element type, which the range loop needs when
        // the panels are of different widget classes.
        for (QWidget *p : {static_cast<QWidget *>(ui.pn_Kat), static_cast<QWidget *>(ui.pn_Club),
                           static_cast<QWidget *>(ui.pn_Nat), static_cast<QWidget *>(ui.fr_Teiln),
                           static_cast<QWidget *>(ui.pn_Bahnen)})
            EXPECT_EQ(!p->isHidden(), p == c.panel) << c.type->objectName().toStdString() << " "
                                                    << p->objectName().toStdString();
    }
    ui.rb_TypClub->setChecked(true);
    EXPECT_FALSE(ui.gb_UTeiln->isHidden());
    EXPECT_TRUE(ui.gb_ClubExtAnzKat->isHidden());
    ui.rb_TypClubExtZusammen->setChecked(true);
    EXPECT_TRUE(ui.gb_UTeiln->isHidden());
    EXPECT_FALSE(ui.gb_ClubExtAnzKat->isHidden());
}

TEST_F(ResultRangeDialog, APageWithoutTheChosenKindFallsBackToCategories)
{
    TBereichRlyErgebnisForm dialog(nullptr);
    // The club kind is chosen while page 2 still offers it; page 1 has only categories and
    // courses, so the choice can't be kept.
    dialog.ui->rb_TypClub->setChecked(true);
    dialog.SetPage(1);
    dialog.show();
    EXPECT_TRUE(dialog.ui->rb_TypKat->isChecked());
    EXPECT_TRUE(dialog.ui->pn_Kat->isVisible());
    EXPECT_FALSE(dialog.ui->pn_Club->isVisible());
    dialog.hide();
}

TEST_F(ResultRangeDialog, HowManyTeamsEnablesTheNumberAndTheNonStarterOption)
{
    TBereichRlyErgebnisForm dialog(nullptr);
    auto &ui = *dialog.ui;
    const struct
    {
        QRadioButton *choice;
        bool number, noNAng;
    } cases[] = {{ui.rb_DrErgAnzTypZahlKat, true, false},
                 {ui.rb_DrErgAnzTypkeinOWKat, false, false},
                 {ui.rb_DrErgAnzTypAlleKat, false, true}};
    for (const auto &c : cases) {
        // click() is used because it sends clicked as a user's press does, which setChecked would
        // not.
        c.choice->click();
        EXPECT_EQ(ui.fld_DrErgAnzKat->isEnabled(), c.number) << c.choice->objectName().toStdString();
        EXPECT_EQ(ui.cb_keineNAngKat->isEnabled(), c.noNAng) << c.choice->objectName().toStdString();
    }
    // The click flips the box from whatever state it had, so the test compares the field with the
    // box instead of expecting a fixed value.
    ui.fld_EinzelKatLNrOK->click();
    EXPECT_EQ(ui.fld_EinzelKatLNr->isEnabled(), ui.fld_EinzelKatLNrOK->isChecked());
}

TEST_F(ResultRangeDialog, StandingAfterALegFocusesTheLegOnlyWhenEnabled)
{
    TBereichRlyErgebnisForm dialog(nullptr);
    dialog.SetPage(1);
    dialog.show();
    dialog.activateWindow();
    // A widget reports hasFocus only in the active window, so the test waits for activation first.
    // OK then gets the focus, so that a focused leg field can only come from the click on the
    // radio button.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto &ui = *dialog.ui;
    ui.btn_OK->setFocus();
    ui.rb_RlyLNrAusw->click();
    EXPECT_TRUE(ui.fld_RlyLnrAusw->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui.fld_RlyLnrAusw->hasFocus(); }));
    ui.rb_RlyLNrAlle->click();
    EXPECT_FALSE(ui.fld_RlyLnrAusw->isEnabled());
    screenshot(dialog, QStringLiteral("RlyBerErg_Vorlaeufig.png"));
    dialog.hide();
}

TEST_F(ResultRangeDialog, OkRefusesIncompleteChoices)
{
    struct Case
    {
        const char *what;
        std::function<void(Ui::TBereichRlyErgebnisForm &)> set;
        int page;
        const char *error;
    };
    // The cases that call btn_AllesClick count on a new dialog having everything selected, so that
    // one press leaves nothing selected.
    const Case cases[] = {
        {"category type without categories",
         [](auto &ui) {
             // Entry 0 of the box means all, and a type stands one entry above its number plus
             // zero offset: type 1 is entry 2, type 2 is entry 3.
             ui.rb_KatTyp1->click();
             ui.fld_KatTyp1->setCurrentIndex(3);   // type 2: no category has it
         },
         2, "Keine Kategorie ausgewaehlt"},
        {"no number of places", [](auto &ui) { ui.rb_DrErgAnzTypZahlKat->click(); ui.fld_DrErgAnzKat->clear(); }, 2,
         "unvollstaendige Eingabe"},
        {"leg 11", [](auto &ui) { ui.rb_RlyLNrAusw->click(); type(ui.fld_RlyLnrAusw, "11"); }, 1,
         "Maximal 10 Laeufer pro Staffel erlaubt"},
        {"empty leg", [](auto &ui) { ui.rb_RlyLNrAusw->click(); ui.fld_RlyLnrAusw->clear(); }, 5,
         "unvollstaendige Eingabe"},
        {"single runners, empty leg",
         [](auto &ui) {
             ui.rb_TypEinzelKat->setChecked(true);
             // Unchecking first makes the following click end in the checked state whatever the
             // stored setting was, and the click still sends its signal.
             ui.fld_EinzelKatLNrOK->setChecked(false);
             ui.fld_EinzelKatLNrOK->click();
             ui.fld_EinzelKatLNr->clear();
         },
         2, "unvollstaendige Eingabe"},
        {"no course", [](auto &ui) { ui.rb_TypBahn->setChecked(true); ui.fr_Bahnen->btn_AllesClick(); }, 2,
         "Keine Bahn ausgewaehlt"},
        {"course leg 12",
         [](auto &ui) {
             ui.rb_TypBahn->setChecked(true);
             ui.rb_RlyLNrAuswBAhn->click();
             type(ui.fld_RlyLNrAuswBAhn, "12");
         },
         1, "Maximal 10 Laeufer pro Staffel erlaubt"},
        {"no club", [](auto &ui) { ui.rb_TypClub->setChecked(true); ui.fr_Club->btn_AllesClick(); }, 2,
         "Kein Verein ausgewaehlt"},
        {"press without places",
         [](auto &ui) { ui.rb_TypClubExtZusammen->setChecked(true); type(ui.fld_ClubExtAnzKat, "0"); }, 2,
         "unvollstaendige Eingabe"},
        {"no team", [](auto &ui) { ui.rb_TypTeiln->setChecked(true); ui.fr_Teiln->btn_AllesClick(); }, 2,
         "Keine Staffel ausgewaehlt"},
        {"no nation", [](auto &ui) { ui.rb_TypNat->setChecked(true); ui.fr_Nat->btn_AllesClick(); }, 2,
         "Kein Verein ausgewaehlt"},
    };
    for (const Case &c : cases) {
        // A new dialog for each case keeps the choices of one case out of the next. The page is
        // set before the choices, since setting it may change the chosen list kind.
        TBereichRlyErgebnisForm dialog(nullptr);
        dialog.SetPage(c.page);
        c.set(*dialog.ui);
        const QString shown = Translate(QString::fromLatin1(c.error));
        // The answer is queued before OK is pressed, because the message comes up during that
        // call.
        messages.answer(mrOk, shown);
        EXPECT_FALSE(ok(dialog)) << c.what;
        // the message first; a refused field is named below it
        EXPECT_TRUE(messages.shown().size() == 1 && messages.shown().back().text.startsWith(shown)) << c.what;
        // Without this the count of exactly one shown message would fail from the second case on.
        messages.clear();
    }
}

TEST_F(ResultRangeDialog, OkStoresHowManyTeamsAndTheLeg)
{
    // Known starting values, so that the stored 2 and 2 below can only come from OK. The blocks
    // then build on each other: SelLeg goes from 2, left alone once, to 3 and finally to 0.
    app->SelLeg = 0;
    app->ResultType = 0;
    {
        TBereichRlyErgebnisForm dialog(nullptr);
        dialog.SetPage(1);
        dialog.ui->rb_DrErgAnzTypZahlKat->click();
        dialog.ui->fld_DrErgAnzKat->setText(QStringLiteral("3"));
        dialog.ui->fld_DrErgAnzKat->CheckValue();
        dialog.ui->rb_RlyLNrAusw->click();
        dialog.ui->fld_RlyLnrAusw->setText(QStringLiteral("2"));
        dialog.ui->fld_RlyLnrAusw->CheckValue();
        EXPECT_TRUE(ok(dialog));
        // ResultType is 2 for a given number of teams, 1 for rb_DrErgAnzTypkeinOWKat and 0 for
        // all; ResultNum holds the number that goes with 2.
        EXPECT_EQ(app->ResultType, 2);
        EXPECT_EQ(app->ResultNum, 3);
        EXPECT_EQ(app->SelLeg, 2);
        EXPECT_EQ(dialog.SelectedKatNr(), (std::vector<int>{1, 2, 3}));   // never the reserve category
    }
    {
        // A new dialog shows the stored choice; the official page leaves the leg alone.
        TBereichRlyErgebnisForm dialog(nullptr);
        EXPECT_TRUE(dialog.ui->rb_DrErgAnzTypZahlKat->isChecked());
        EXPECT_TRUE(dialog.ui->rb_RlyLNrAusw->isChecked());
        EXPECT_EQ(dialog.ui->fld_RlyLnrAusw->text(), "2");
        dialog.ui->rb_DrErgAnzTypkeinOWKat->click();
        EXPECT_TRUE(ok(dialog));
        EXPECT_EQ(app->ResultType, 1);
        // The leg button is still checked from the stored value, but page 2 hides its group, so OK
        // must not write the leg for this list kind.
        EXPECT_EQ(app->SelLeg, 2);
    }
    {
        // The single runners of one leg.
        TBereichRlyErgebnisForm dialog(nullptr);
        dialog.ui->rb_TypEinzelKat->setChecked(true);
        dialog.ui->fld_EinzelKatLNrOK->setChecked(false);
        dialog.ui->fld_EinzelKatLNrOK->click();
        dialog.ui->fld_EinzelKatLNr->setText(QStringLiteral("3"));
        dialog.ui->fld_EinzelKatLNr->CheckValue();
        EXPECT_TRUE(ok(dialog));
        // The single-runner list does write the leg on page 2, from its own field.
        EXPECT_EQ(app->SelLeg, 3);
    }
    {
        // Courses: a leg of 0 is the overall result.
        TBereichRlyErgebnisForm dialog(nullptr);
        dialog.SetPage(5);
        dialog.ui->rb_TypBahn->setChecked(true);
        dialog.ui->rb_DrErgAnzTypAlleBahn->click();
        dialog.ui->fld_RlyLNrAuswBAhn->setText(QStringLiteral("0"));
        dialog.ui->fld_RlyLNrAuswBAhn->CheckValue();
        EXPECT_TRUE(ok(dialog));
        EXPECT_EQ(app->ResultType, 0);
        EXPECT_EQ(app->SelLeg, 0);
        EXPECT_EQ(dialog.SelectedBahnNr(), std::vector<int>{1});
    }
}

TEST_F(ResultRangeDialog, CategoryTypeSelectsItsCategories)
{
    TBereichRlyErgebnisForm dialog(nullptr);
    dialog.ui->rb_KatTyp1->click();
    // Entry 2 is type 1, which only category 3 has; the selection follows the box at once, without
    // OK.
    dialog.ui->fld_KatTyp1->setCurrentIndex(2);   // type 1
    EXPECT_EQ(dialog.SelectedKatNr(), std::vector<int>{3});
    dialog.ui->fld_KatTyp1->setCurrentIndex(0);   // "Alle"
    EXPECT_EQ(dialog.SelectedKatNr(), (std::vector<int>{1, 2, 3}));
    dialog.ui->rb_KatTyp2->click();
    EXPECT_FALSE(dialog.ui->fld_KatTyp1->isEnabled());
    EXPECT_TRUE(dialog.ui->fld_KatTyp2->isEnabled());
}

TEST_F(ResultRangeDialog, NationsOnceSortedWithoutEmptyEntries)
{
    TBereichRlyErgebnisForm dialog(nullptr);
    // "FI " loses its blank, the empty nation is dropped, and "ger" and "GER" become one entry in
    // the spelling met first. The order ignores case: by character codes "SUI" would come before
    // "ger".
    EXPECT_EQ(dialog.SelectedNations(), (QStringList{"FI", "ger", "SUI"}));
    EXPECT_EQ(dialog.SelectedTeams(), (std::vector<int>{1, 2, 3, 4}));
    dialog.ui->rb_TypNat->setChecked(true);
    dialog.show();
    screenshot(dialog, QStringLiteral("RlyBerErg_Nationen.png"));
    dialog.hide();
}

TEST_F(ResultRangeDialog, ScreenshotOfTheOfficialAndTheAutomaticPage)
{
    TBereichRlyErgebnisForm dialog(nullptr);
    dialog.show();
    screenshot(dialog, QStringLiteral("RlyBerErg.png"));
    // Page 5 is set while the dialog is open, then it is hidden and shown again, so the second
    // picture is taken after a fresh show with that page.
    dialog.SetPage(5);
    dialog.hide();
    dialog.show();
    screenshot(dialog, QStringLiteral("RlyBerErg_Automatisch.png"));
    dialog.hide();
}

TEST_F(ResultRangeDialog, IntervalDialogRefusesAnEmptyIntervalAndWritesAValidOneAtOnce)
{
    // The setting counts tenths of a second despite its name: 18000 are 1800 seconds, shown as
    // 30:00.
    app->AutoResultIntSec = 18000;
    TErgAutoIntSekForm dialog(nullptr);
    dialog.show();
    EXPECT_EQ(dialog.Interval()->text(), "30:00");
    screenshot(dialog, QStringLiteral("ErgAutoIntSekDlg.png"));

    dialog.Interval()->setFocus();
    dialog.Interval()->clear();
    messages.answer(mrOk, QStringLiteral("Unvollständige Eingabe"));
    runGuarded([&dialog] { dialog.OkClicked(); });
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(messages.shown().size(), 1);
    // A refused OK must leave the stored interval as it was, not only keep the dialog from being
    // accepted.
    EXPECT_EQ(app->AutoResultIntSec, 18000);

    // Under a minute would print at every tick of the automatic printing.
    for (const char *typed : {"0:00", "0:59"}) {
        dialog.Interval()->setFocus();
        dialog.Interval()->setText(QString::fromLatin1(typed));
        messages.answer(mrOk, QStringLiteral("mindestens eine Minute"));
        runGuarded([&dialog] { dialog.OkClicked(); });
        EXPECT_NE(dialog.result(), QDialog::Accepted) << typed;
        EXPECT_EQ(app->AutoResultIntSec, 18000) << typed;
    }

    dialog.Interval()->setFocus();
    dialog.Interval()->setText(QStringLiteral("12:30"));
    runGuarded([&dialog] { dialog.OkClicked(); });
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // 12:30 is 750 seconds, stored as 7500 tenths.
    EXPECT_EQ(app->AutoResultIntSec, 7500);
    // The settings file is opened anew and read after OK, which shows that the value has already
    // been written and does not wait for the program to end.
    const IniFile ini(app->FileName);
    EXPECT_EQ(ini.readString(QStringLiteral("General"), QStringLiteral("AutoResultIntSec")), "7500");
}

} // namespace
