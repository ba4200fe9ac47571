// Start settings of the categories: the check before a category is stored,
// the window with its team counts and its check report.

#include "startlists/WindowFixture.h"
#include "startlists/settings/RlyStlOrganisation.h"
#include "startlists/settings/StlSettings.h"

#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include <gtest/gtest.h>

using namespace rdesk;

TEST(StartSettings, CheckBeforeStoring)
{
    const QString incomplete = "unvollstaendige Eingabe";
    struct Case
    {
        WKZeit startZ1, notStartZ1;
        int vakant;
        QString message, field;
    };
    const Case cases[] = {
        {600, NoTime, 0, "", ""},
        {600, 600, 2, "", ""},                                        // equal times are fine
        {600, 599, 0, "Notstartzeit frueher als Startzeit", "StartZ1"},
        {NoTime, NoTime, 0, incomplete, "StartZ1"},                   // a cleared start time
        {-1, NoTime, 0, incomplete, "StartZ1"},
        {600, NoTime, -1, incomplete, "Vakant"},
    };
    for (const Case &c : cases) {
        const TStartSettingsCheck r = CheckStartSettings(c.startZ1, c.notStartZ1, c.vakant);
        EXPECT_EQ(r.message, c.message) << c.startZ1 << "/" << c.notStartZ1 << "/" << c.vakant;
        EXPECT_EQ(r.field, c.field);
    }
    EXPECT_FALSE(KatOrganised(NoTime, 0));
    EXPECT_FALSE(KatOrganised(0, -1));
    EXPECT_TRUE(KatOrganised(0, 0));
}

class StlOrganisationWindow : public test::StlWindowFixture
{
protected:
    StlOrganisationWindow()
    {
        add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 3}, {"StartZ1", 600},
                    {"Vakant", 3}, {"BahnNr1", 1}});
        add("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 3}, {"BahnNr1", 9}});
        for (int id = 1; id <= 5; ++id)
            add("Teiln", {{"IdNr", id}, {"KatNr", 1}, {"ClubNr", id <= 2 ? 5 : 0}});
    }
};

TEST_F(StlOrganisationWindow, CountsTeamsChecksPostsAndReportsIncompleteCategories)
{
    QPointer<TRlyStlOrganisationForm> w = new TRlyStlOrganisationForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    EXPECT_EQ(w->TeamCount(1), 5);   // two teams and three vacant teams
    w->ChildDB.Locate("KatNr", 1);
    EXPECT_EQ(w->ChildDB.FieldByName("TAnz").AsInteger(), 5);
    EXPECT_EQ(w->ChildDB.FieldByName("BahnNr1").DisplayText(), "Lang");
    w->ChildDB.Locate("KatNr", 2);
    EXPECT_EQ(w->ChildDB.FieldByName("BahnNr1").DisplayText(), "???");
    screenshot(*w, "RlyStlOrganisation.png");

    // A mass start one tenth before the start is refused; equal is stored.
    w->ChildDB.Locate("KatNr", 1);
    w->ChildDB.Edit();
    w->ChildDB.FieldByName("NotStartZ1").SetAsInteger(599);
    messages.answer(mrOk, "Notstartzeit frueher als Startzeit");
    EXPECT_THROW(w->ChildDB.Post(), ESilentAbort);
    EXPECT_EQ(w->ChildDB.State(), db::dsEdit);
    w->ChildDB.FieldByName("NotStartZ1").SetAsInteger(600);
    w->ChildDB.Post();
    EXPECT_EQ(stored("Kat", "KatNr", 1, "NotStartZ1").toInt(), 600);

    // The check report lists the category without start time.
    w->miStlPruefenClick();
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_TRUE(reportText(*w->ChildDBReport).contains("Damen"));
    EXPECT_FALSE(reportText(*w->ChildDBReport).contains("Herren"));
    w->miReportEndeClick();

    // The list report of the categories marked in the range dialog.
    w->TakeRange();
    w->ReportNumber = 1;
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    const QString list = reportText(*w->ChildDBReport);
    EXPECT_TRUE(list.contains("1\tHerren\t5\tLang\t")) << list.toStdString();
    EXPECT_TRUE(list.contains("2\tDamen\t0\t\t")) << list.toStdString();
    w->miReportEndeClick();
    EXPECT_TRUE(closeWindow(w));
}
