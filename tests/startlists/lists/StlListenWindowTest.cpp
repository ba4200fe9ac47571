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

TEST_F(StartListWindow, CategoryListWithRunnersAndItsXmlFile)
{
    add("Club", {{"ClubNr", 5}, {"Ort", "Bern"}, {"Nat", "SUI"}});
    add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 2}, {"StartZ1", 0}});
    add("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}, {"KatLang", "Reserve"}, {"AnzL", 1}});
    add("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"ClubNr", 5}, {"StartNr", 2}});
    add("Teiln", {{"IdNr", 2}, {"KatNr", 1}, {"ClubNr", 5}, {"StartNr", 1}, {"StBez", "2"}});
    add("Teiln", {{"IdNr", 3}, {"KatNr", 11000}, {"ClubNr", 5}, {"StartNr", 3}});
    for (int team = 1; team <= 2; ++team)
        for (int leg = 1; leg <= 2; ++leg)
            add("TeilnSt", {{"IdNr", team * 10 + leg}, {"StIdNr", team}, {"LNr", leg}, {"Name", "N"}, {"Vorname", "V"}});

    QPointer<TRlyStlListenForm> w = new TRlyStlListenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    ASSERT_NE(w->Range, nullptr);
    screenshot(*w, "RlyStlListen.png");
    screenshot(*w->Range, "RlyBerStl.png");

    // Nothing marked: the dialog names the area and stays open.
    w->Range->SetReportMode(2);
    w->Range->MarkAll(false);
    messages.answer(mrOk, "Keine Kategorie ausgewaehlt");
    EXPECT_FALSE(w->Range->CheckInput());
    w->Range->MarkAll(true);
    EXPECT_EQ(w->Range->SelectedKeys(), std::vector<int>{1});   // the reserve category is not offered

    w->Range->SetMitNamen(true);
    w->TakeRange();
    EXPECT_EQ(w->Mode, 2);
    factoryLayout(4090, 2, {5, 82, 3, 30, 1});
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    const QString report = reportText(*w->ChildDBReport);
    EXPECT_TRUE(report.contains("1\tBern 2\tHerren")) << report.toStdString();
    EXPECT_EQ(w->ReportMemDB.RecordCount(), 2);
    EXPECT_TRUE(w->InterfaceOption());

    w->ChildDBReport->CSVType = 2;
    w->ChildDBReport->XML = folder.file("start.xml");
    w->WriteInterfaceFile();
    QFile xml(folder.file("start.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray x = xml.readAll();
    EXPECT_EQ(x.count("<TeamStart>"), 2);
    EXPECT_EQ(x.count("<PersonStart>"), 4);
    w->miReportEndeClick();
    EXPECT_TRUE(closeWindow(w));
}
