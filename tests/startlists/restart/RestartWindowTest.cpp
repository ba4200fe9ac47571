// The restart window: the check before a category is stored and the
// computation with its questions and log.

#include "startlists/WindowFixture.h"
#include "startlists/restart/RlyRestartOrganisation.h"

#include "platform/Errors.h"

#include <gtest/gtest.h>

using namespace rdesk;

using RestartWindow = test::StlWindowFixture;

TEST_F(RestartWindow, ChecksAndComputes)
{
    constexpr WKZeit Min = TenthsPerMinute;
    add("Kat", {{"KatNr", 1}, {"KatLang", "Herren"}, {"AnzL", 3}, {"StartZ1", 0}, {"RestartStr", 3},
                {"RestartZ", 90 * Min}, {"RestartL", 5 * Min}, {"RestartZM", 100 * Min}});
    add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"Ziel1", 25 * Min}, {"Start2", 25 * Min}, {"Ziel2", 50 * Min}});
    add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"Ziel1", 30 * Min}, {"Start2", 30 * Min}, {"Ziel2", 58 * Min}});
    QPointer<TRlyRestartOrganisationForm> w = new TRlyRestartOrganisationForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    screenshot(*w, "RlyRestartOrganisation.png");
    w->ChildDB.Edit();
    w->ChildDB.FieldByName("RestartStr").SetAsInteger(4);
    messages.answer(mrOk, "Anzahl Laeufer dieser Kategorie: 3");
    EXPECT_THROW(w->ChildDB.Post(), ESilentAbort);
    w->ChildDB.Cancel();

    factoryLayout(4210, 3, {3, 0});
    w->miRestartBerechnenClick();
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_EQ(stored("Teiln", "IdNr", 1, "Start3").toInt(), 90 * Min);
    EXPECT_EQ(stored("Teiln", "IdNr", 2, "Start3").toInt(), 100 * Min);
    EXPECT_TRUE(reportText(*w->ChildDBReport).contains("OK"));
    w->miReportEndeClick();
    EXPECT_TRUE(closeWindow(w));
}
