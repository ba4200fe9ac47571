// The restart window: the check before a category is stored and the
// computation with its questions and log.

#include "startlists/WindowFixture.h"
#include "startlists/restart/RlyRestartOrganisation.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>

using namespace rdesk;

using RestartWindow = test::StlWindowFixture;

// The refused edit comes first and is cancelled, so the computation afterwards still works with
// restart leg 3 as added.
TEST_F(RestartWindow, ChecksAndComputes)
{
    constexpr WKZeit Min = TenthsPerMinute;
    add("Kat", {{"KatNr", 1}, {"KatLang", "Herren"}, {"AnzL", 3}, {"StartZ1", 0}, {"RestartStr", 3},
                {"RestartZ", 90 * Min}, {"RestartL", 5 * Min}, {"RestartZM", 100 * Min}});
    add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"Ziel1", 25 * Min}, {"Start2", 25 * Min}, {"Ziel2", 50 * Min}});
    add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"Ziel1", 30 * Min}, {"Start2", 30 * Min}, {"Ziel2", 58 * Min}});
    // A guarded pointer, as the window may be deleted when it closes; it then turns null instead
    // of dangling.
    QPointer<TRlyRestartOrganisationForm> w = new TRlyRestartOrganisationForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    screenshot(*w, "RlyRestartOrganisation.png");
    w->ChildDB.Edit();
    // The category has three legs, so a restart on leg 4 must be refused.
    w->ChildDB.FieldByName("RestartStr").SetAsInteger(4);
    // The answer has to be ready before Post, because the message box comes up inside that call.
    messages.answer(mrOk, "Anzahl Laeufer dieser Kategorie: 3");
    EXPECT_THROW(w->ChildDB.Post(), ESilentAbort);
    w->ChildDB.Cancel();

    w->miRestartBerechnenClick();
    ASSERT_TRUE(w->IsReportMode());
    // Team 1 leads after leg 2 with 50 minutes and gets RestartZ, 90. Team 2 came in at 58; its
    // gap of 8 minutes is over the RestartL of 5, so it gets the mass start at 100 and not 98.
    EXPECT_EQ(stored("Teiln", "IdNr", 1, "Start3").toInt(), 90 * Min);
    EXPECT_EQ(stored("Teiln", "IdNr", 2, "Start3").toInt(), 100 * Min);
    EXPECT_TRUE(reportText(*w->ChildDBReport).contains("OK"));
    w->miReportEndeClick();
    EXPECT_TRUE(closeWindow(w));
}

#include "startlists/RecordingLabelJob.h"
#include "startlists/restart/RestartListRows.h"
#include "startlists/restart/RlyRestartListen.h"

TEST_F(RestartWindow, RestartListsByCategoryAndByTimeRange)
{
    constexpr WKZeit Min = TenthsPerMinute;
    add("Club", {{"ClubNr", 5}, {"Ort", "Bern"}});
    add("Kat", {{"KatNr", 1}, {"KatLang", "Herren"}, {"AnzL", 3}, {"StartZ1", 0}, {"RestartStr", 3},
                {"RestartZ", 90 * Min}, {"RestartL", 5 * Min}, {"RestartZM", 100 * Min}});
    // The team with the lower number starts later, so a list in order of IdNr would fail the check
    // for the first record below.
    add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"ClubNr", 5}, {"StartNr", 1}, {"Start3", 100 * Min}});
    add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"ClubNr", 5}, {"StartNr", 2}, {"Start3", 90 * Min}});
    for (int team = 1; team <= 2; ++team)
        add("TeilnSt", {{"IdNr", team * 10 + 3}, {"StIdNr", team}, {"LNr", 3}, {"Name", "N"}, {"Vorname", "V"}});
    QPointer<TRlyRestartListenForm> w = new TRlyRestartListenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    screenshot(*w, "RlyRestartListen.png");
    screenshot(*w->Range, "RlyBerStlRestart.png");
    w->Range->SetReportMode(2);
    w->Range->SetStartChoice(rcPursuit);
    // The choices made in the range dialog reach the window through TakeRange, so it has to come
    // before the switch to the report.
    w->TakeRange();
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_EQ(w->ReportMemDB.RecordCount(), 1);   // only the pursuit start
    // The first report is ended before new choices are taken for the second one.
    w->miReportEndeClick();
    w->Range->SetReportMode(4);
    // No limit at either end, so both the pursuit start and the mass start are listed.
    w->Range->SetRange(NoTime, NoTime);
    w->TakeRange();
    w->SwitchToReportMode();
    EXPECT_EQ(w->ReportMemDB.RecordCount(), 2);
    w->ReportMemDB.First();
    EXPECT_EQ(w->ReportMemDB.FieldByName("IdNr").AsInteger(), 2);   // 90 minutes first
    // Labels: the runner of the restart leg of each listed team, no leg asked.
    test::TRecordingLabelJob job;
    w->FillLabelsInto(job);
    EXPECT_EQ(job.column(lfLNr), (QStringList{"3", "3"}));
    EXPECT_FALSE(w->miSendEMails->isEnabled());   // club lists only
    w->miReportEndeClick();
    EXPECT_TRUE(closeWindow(w));
}
