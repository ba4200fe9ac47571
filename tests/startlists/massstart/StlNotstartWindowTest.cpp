// The mass-start window: setting and resetting one runner through its
// edits, and the reset of every marked runner with its question.

#include "startlists/WindowFixture.h"
#include "startlists/massstart/RlyStlNotstart.h"

#include <gtest/gtest.h>

using namespace rdesk;

using MassStartWindow = test::StlWindowFixture;

TEST_F(MassStartWindow, SetsResetsAndResetsAll)
{
    add("Kat", {{"KatNr", 1}, {"KatLang", "Herren"}, {"AnzL", 3}, {"StartZ1", 0}, {"NotStartZ1", 36000}});
    add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"StartNr", 17}, {"Ziel1", 18000}, {"Start2", 18000}, {"Ziel2", 30000}});
    QPointer<TRlyStlNotstartForm> w = new TRlyStlNotstartForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    screenshot(*w, "RlyStlNotstart.png");
    w->SetEntry("17", "3", true);
    w->PostEntry();
    EXPECT_EQ(stored("Teiln", "IdNr", 1, "Start3").toInt(), NotStartTime);
    EXPECT_TRUE(w->EntryStartNr().isEmpty());
    EXPECT_FALSE(w->Modified());
    // Refused: unknown number; nothing stays marked as changed.
    w->SetEntry("99", "3", true);
    messages.answer(mrOk, "Startnummer unbekannt");
    w->PostEntry();
    EXPECT_FALSE(w->Modified());

    messages.answer(mrYes, "Die angezeigten Laeufer werden wieder aus dem Notstart zurueckgesetzt.");
    w->miRptResetNotstartClick();
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_EQ(stored("Teiln", "IdNr", 1, "Start3").toInt(), 30000);
    EXPECT_TRUE(reportText(*w->ChildDBReport).contains("3#"));
    w->miReportEndeClick();
    EXPECT_TRUE(closeWindow(w));
}
