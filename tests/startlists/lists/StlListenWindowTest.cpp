// The start-list window with its range dialog: a category list with the
// runners, the IOF XML file of it, and the dialog's refusal of an empty
// selection.

#include "startlists/WindowFixture.h"
#include "startlists/lists/RlyBerStl.h"
#include "startlists/lists/RlyStlListen.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace rdesk;

using StartListWindow = test::StlWindowFixture;

// Teams 1 and 2 belong to Herren and have two runners each, team 3 belongs to the reserve category
// and has none. The expected two records, two TeamStart and four PersonStart elements therefore
// all come from Herren.
TEST_F(StartListWindow, CategoryListWithRunnersAndItsXmlFile)
{
    add("Club", {{"ClubNr", 5}, {"Ort", "Bern"}, {"Nat", "SUI"}});
    add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 2}, {"StartZ1", 0}});
    add("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}, {"KatLang", "Reserve"}, {"AnzL", 1}});
    add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"ClubNr", 5}, {"StartNr", 2}});
    // Start number 1 and StBez "2" make this the report row "1, Bern 2, SUI" checked below: StBez
    // is joined to the club's Ort, so a second team of one club can be told apart.
    add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"ClubNr", 5}, {"StartNr", 1}, {"StBez", "2"}});
    add("Teiln", {{"IdNr", 3}, {"KatNr", 11000}, {"ClubNr", 5}, {"StartNr", 3}});
    for (int team = 1; team <= 2; ++team)
        for (int leg = 1; leg <= 2; ++leg)
            add("TeilnSt", {{"IdNr", team * 10 + leg}, {"StIdNr", team}, {"LNr", leg}, {"Name", "N"}, {"Vorname", "V"}});

    // QPointer turns null when the window is deleted, so the test never holds a dangling pointer
    // to a window that closes.
    QPointer<TRlyStlListenForm> w = new TRlyStlListenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    ASSERT_NE(w->Range, nullptr);
    screenshot(*w, "RlyStlListen.png");
    screenshot(*w->Range, "RlyBerStl.png");

    // Nothing marked: the dialog names the area and stays open.
    w->Range->SetReportMode(2);
    w->Range->MarkAll(false);
    // The expected message is set up before CheckInput, which raises it during the call.
    messages.answer(mrOk, "Keine Kategorie ausgewaehlt");
    EXPECT_FALSE(w->Range->CheckInput());
    w->Range->MarkAll(true);
    EXPECT_EQ(w->Range->SelectedKeys(), std::vector<int>{1});   // the reserve category is not offered

    w->Range->SetMitNamen(true);
    // TakeRange carries the dialog's choice into the window, which is why Mode is compared only
    // after it and the switch to the report comes last.
    w->TakeRange();
    EXPECT_EQ(w->Mode, 2);
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    const QString report = reportText(*w->ChildDBReport);
    EXPECT_TRUE(report.contains("1\tBern 2\tSUI")) << report.toStdString();
    EXPECT_EQ(w->ReportMemDB.RecordCount(), 2);
    EXPECT_TRUE(w->InterfaceOption());

    // WriteInterfaceFile takes no arguments; the kind of file and its path are read from the grid
    // and have to be set first.
    w->ChildDBReport->CSVType = 2;
    w->ChildDBReport->XML = folder.file("start.xml");
    w->WriteInterfaceFile();
    QFile xml(folder.file("start.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray x = xml.readAll();
    EXPECT_EQ(x.count("<TeamStart>"), 2);
    EXPECT_EQ(x.count("<PersonStart>"), 4);
    // The report is ended before the window is closed, as in the other tests here that switch to
    // it.
    w->miReportEndeClick();
    EXPECT_TRUE(closeWindow(w));
}

#include "startlists/RecordingLabelJob.h"

#include "data/AppCfgAllg.h"
#include "data/LabelJob.h"
#include "data/PmDBComp.h"
#include "frame/BerAusw.h"
#include "frame/PmDBGrid.h"
#include "report/HTMLWrtr.h"
#include "report/RptFileOut.h"
#include "startlists/lists/SelectLNrDlg.h"

#include <QComboBox>
#include <QRadioButton>
#include <QToolButton>

#include "ui_RlyBerStl.h"
#include "ui_SelectLNrDlg.h"

// Two clubs, two categories and three teams, laid out so that each selection gives a different
// result: Herren has teams 1 and 3, Damen has team 2, and the club Thun has a team in both.
class StartListWindowOutput : public test::StlWindowFixture
{
protected:
    StartListWindowOutput()
    {
        // addresses 1 and 2 (numbered by the table)
        add("Adress", {{"Name", "Anna"}, {"EMail", "anna@bern.example"}});
        add("Adress", {{"Name", "Tom"}, {"EMail", "tom@thun.example"}});
        // AdressIdNr refers to the addresses by the numbers the table gave them, so the order of
        // the two Adress rows above matters.
        add("Club", {{"ClubNr", 5}, {"Ort", "Bern"}, {"Nat", "SUI"}, {"AdressIdNr", 1}});
        add("Club", {{"ClubNr", 6}, {"Ort", "Thun"}, {"Nat", "SUI"}, {"AdressIdNr", 2}});
        // The two categories differ in KatTyp1 (0 and 1) but share KatTyp2 (1). The first kind of
        // type can thus separate them, while the second marks both or neither.
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 2}, {"StartZ1", 0},
                    {"KatTyp1", 0}, {"KatTyp2", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 2}, {"StartZ1", 0},
                    {"KatTyp1", 1}, {"KatTyp2", 1}});
        add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"ClubNr", 5}, {"StartNr", 1}});
        add("Teiln", {{"IdNr", 2}, {"KatNr", 2}, {"ClubNr", 6}, {"StartNr", 2}});
        add("Teiln", {{"IdNr", 3}, {"KatNr", 1}, {"ClubNr", 6}, {"StartNr", 3}});
        // Team 3 gets a runner on leg 1 only; the label test needs this gap for its blank label.
        // IdNr is team * 10 + leg, so 31 is leg 1 of team 3.
        for (int team = 1; team <= 3; ++team)
            for (int leg = 1; leg <= (team == 3 ? 1 : 2); ++leg)
                add("TeilnSt", {{"IdNr", team * 10 + leg}, {"StIdNr", team}, {"LNr", leg},
                                {"Name", QStringLiteral("N%1").arg(team)}, {"Vorname", QStringLiteral("L%1").arg(leg)}});
    }
};

// The category type marks the categories of that type; the second kind of
// type re-marks at once with its own choice; "Alle" marks every category.
TEST_F(StartListWindowOutput, CategoryTypeMarksTheCategoriesOfThatType)
{
    QPointer<TRlyStlListenForm> w = new TRlyStlListenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    Ui::TBereichRlyStartlistenForm &ui = *w->Range->ui;
    EXPECT_FALSE(ui.fld_KatTyp2->isEnabled());
    EXPECT_EQ(ui.fld_KatTyp1->count(), 11);   // "Alle" and ten types
    // Item 0 is "Alle" and item n stands for type n - 1. Item 2 of the first list means KatTyp1 =
    // 1 and marks category 2; item 3 of the second means KatTyp2 = 2, which no category has, so
    // nothing stays marked.
    const struct
    {
        bool second;
        int item;
        std::vector<int> marked;
    } cases[] = {{false, 2, {2}}, {false, 1, {1}}, {true, 2, {1, 2}}, {true, 3, {}}, {true, 0, {1, 2}}};
    // The order of the cases covers both triggers. In the third case checking the second button
    // brings its list into force; in the last two that button is already checked, and checking it
    // again emits no signal, so the change of the item alone must re-mark.
    for (const auto &c : cases) {
        (c.second ? ui.fld_KatTyp2 : ui.fld_KatTyp1)->setCurrentIndex(c.item);
        (c.second ? ui.rb_Kattyp2 : ui.rb_KatTyp1)->setChecked(true);
        EXPECT_EQ(ui.fld_KatTyp2->isEnabled(), c.second);
        EXPECT_EQ(ui.fld_KatTyp1->isEnabled(), !c.second);
        EXPECT_EQ(w->Range->SelectedKeys(), c.marked) << c.second << " " << c.item;
    }
    ui.rb_KatTyp1->setChecked(true);
    ui.fld_KatTyp1->setCurrentIndex(2);
    w->Range->show();
    screenshot(*w->Range, "RlyBerStl_KatTyp.png");
    w->Range->hide();
    EXPECT_TRUE(closeWindow(w));
}

// The club list goes by e-mail: the command is offered in the club list
// only, and each club gets the page of its own section.
TEST_F(StartListWindowOutput, EachClubGetsItsOwnPartOfTheClubList)
{
    QPointer<TRlyStlListenForm> w = new TRlyStlListenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    w->Range->SetReportMode(smKategorien);
    w->TakeRange();
    // The state of the e-mail command follows the range taken over, so UpdateActions is called
    // after each TakeRange, once for the categories and once for the clubs.
    w->UpdateActions();
    EXPECT_FALSE(w->miSendEMails->isEnabled());
    w->Range->SetReportMode(smVereine);
    w->TakeRange();
    w->UpdateActions();
    EXPECT_TRUE(w->miSendEMails->isEnabled());
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_TRUE(w->tbSendEMails->isVisibleTo(w));
    screenshot(*w, "RlyStlListen_Vereine.png");

    // What the e-mail command writes and whom it sends which page.
    TReportGrid &g = *w->ChildDBReport;
    // Opening a file for writing does not create its directory, so "web" has to exist before the
    // pages are written.
    QDir().mkpath(folder.file("web"));
    g.HTM = folder.file("web/verein.htm");
    g.AsHTM = true;
    g.HTMSepP = true;
    TRptHTMLFileout(w->ReportTitle, w->HTMLWriter, w->EventName, &g).WriteFile();
    {
        // The block ends the life of opened as soon as the recipients are collected. EMailMemDB is
        // not among its tables and is read afterwards.
        const TOpenedTables opened{&w->ClubDB, &w->RptDB, &w->AdressDB};
        w->CollectClubRecipients(w->ClubDB, w->RptDB, w->AdressDB, w->EMailMemDB);
    }
    // Keyed by address, so a club entered twice would overwrite its entry instead of adding one;
    // the size of 2 shows that both addresses were collected.
    QMap<QString, QString> pageOf;
    for (w->EMailMemDB.First(); !w->EMailMemDB.Eof(); w->EMailMemDB.Next())
        pageOf[w->EMailMemDB.FieldByName("EMail").AsString()] = w->EMailMemDB.FieldByName("HTMDatei").AsString();
    ASSERT_EQ(pageOf.size(), 2);
    // A file that cannot be opened reads as an empty text. The checks that a page contains its own
    // club catch this, since the checks for the other club's absence would pass on an empty page.
    auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    const QString bern = read(pageOf.value("anna@bern.example"));
    const QString thun = read(pageOf.value("tom@thun.example"));
    EXPECT_TRUE(bern.contains("N1") || bern.contains("Bern")) << bern.toStdString();
    EXPECT_FALSE(bern.contains("Thun")) << bern.toStdString();
    EXPECT_TRUE(thun.contains("Thun")) << thun.toStdString();
    EXPECT_FALSE(thun.contains("Bern")) << thun.toStdString();
    w->miReportEndeClick();
    EXPECT_TRUE(closeWindow(w));
}

// Labels follow the last report: one per runner, or with a leg chosen one
// per team, a team without a runner of that leg leaving its label blank.
TEST_F(StartListWindowOutput, LabelsOfTheListedTeams)
{
    QPointer<TRlyStlListenForm> w = new TRlyStlListenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    w->Range->SetReportMode(smKategorien);
    w->TakeRange();
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_TRUE(w->tbLabelReport->isVisibleTo(w));
    // Leg 0 means all legs: two labels for team 1, one for team 3, two for team 2. With leg 2
    // there is one label per team, and team 3 keeps its place with an empty text so that the later
    // labels do not move up.
    for (auto [leg, legs] : {std::pair{0, QStringList{"1", "2", "1", "1", "2"}},
                             std::pair{2, QStringList{"2", "", "2"}}}) {
        // The leg reaches FillLabelsInto through the application's SelLeg, not as an argument. The
        // job is new in each pass, so its columns hold the labels of one leg only.
        app->SelLeg = std::uint8_t(leg);
        test::TRecordingLabelJob job;
        w->FillLabelsInto(job);
        EXPECT_EQ(job.column(lfLNr), legs) << leg;   // teams 1 and 3 of Herren, then team 2 of Damen
    }
    w->miReportEndeClick();
    EXPECT_TRUE(closeWindow(w));
}

// "Welche Laeufer?": all legs or one leg of 1 to 10, kept in SelLeg.
TEST_F(StartListWindowOutput, LegDialogAcceptsOneToTen)
{
    const struct
    {
        bool one;
        const char *typed;
        const char *error;   // nullptr: accepted
        int selLeg;
    } cases[] = {{false, "", nullptr, 0},
                 {true, "11", "Maximal 10 Laeufer pro Staffel erlaubt", 0},
                 {true, "", "unvollstaendige Eingabe", 0},
                 {true, "0", "unvollstaendige Eingabe", 0},
                 {true, "10", nullptr, 10}};
    for (const auto &c : cases) {
        // Starting from 0 makes a refused entry visible as an unchanged SelLeg, and keeps one case
        // from presetting the dialog of the next.
        app->SelLeg = 0;
        TSelectLNrForm dialog(nullptr);
        dialog.show();
        (c.one ? dialog.ui->rb_RlyLNrAusw : dialog.ui->rb_RlyLNrAlle)->setChecked(true);
        EXPECT_EQ(dialog.ui->fld_RlyLnrAusw->isEnabled(), c.one);
        dialog.ui->fld_RlyLnrAusw->setFocus();
        dialog.ui->fld_RlyLnrAusw->setText(QString::fromLatin1(c.typed));
        if (c.error)
            messages.answer(mrOk, c.error);
        dialog.btn_OKClick();
        // A dialog that refuses its input never reaches Accepted, so the result tells both
        // outcomes apart without running a modal loop.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.error == nullptr) << c.typed;
        EXPECT_EQ(app->SelLeg, c.selLeg) << c.typed;
        if (c.one && QString::fromLatin1(c.typed) == "10")
            screenshot(dialog, "SelectLNrDlg.png");
    }
    // A leg chosen before is shown again.
    TSelectLNrForm again(nullptr);
    EXPECT_TRUE(again.ui->rb_RlyLNrAusw->isChecked());
    EXPECT_EQ(again.ui->fld_RlyLnrAusw->text(), "10");
}
