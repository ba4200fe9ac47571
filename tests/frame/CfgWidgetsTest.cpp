/*
 * Checks the helpers that fill the chip system and station access combo boxes and translate
 * between entry and stored value. Both tests refill a used box, so leftover entries would show in
 * the count.
 */
#include "data/WKCfg.h"
#include "frame/CfgWidgets.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace rdesk {
namespace {

TEST(CfgWidgets, ChipSystemChoiceSelectsTheEventsSystem)
{
    TRlyWKCfg wk;
    QComboBox combo;
    for (int system : {0, 1}) {
        wk.ChipSystem = system;
        FillChipSystemCombo(wk, combo);
        ASSERT_EQ(combo.count(), 2);
        EXPECT_EQ(combo.itemText(0), "cs_Emit");
        EXPECT_EQ(combo.itemText(1), "cs_SPORTIdent");
        EXPECT_EQ(combo.currentIndex(), system);
    }
}

TEST(CfgWidgets, StationAccessChoice)
{
    QComboBox combo;
    // This entry must vanish: the count below is 2, not 3.
    combo.addItem(QStringLiteral("old"));
    FillStationAccessCombo(combo);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Master"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("Direkt"));
    EXPECT_EQ(combo.currentIndex(), 0);
    // The letters are easily confused: 'S' belongs to "Master" and 'M' to "Direkt".
    EXPECT_EQ(StationAccessChar(combo), QLatin1Char('S'));
    const QString masterHint = combo.toolTip();
    EXPECT_EQ(masterHint, QStringLiteral("Die angeschlossene Station dient als Master-Station."));

    SetStationAccess(combo, QLatin1Char('M'));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(StationAccessChar(combo), QLatin1Char('M'));
    EXPECT_EQ(combo.toolTip(), QStringLiteral("Die angeschlossene Station wird direkt gelesen oder programmiert."));

    // Called while 'M' is selected, so the fallback shows as a real change of entry and hint.
    SetStationAccess(combo, QLatin1Char('X')); // like 'S'
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(StationAccessChar(combo), QLatin1Char('S'));
    EXPECT_EQ(combo.toolTip(), masterHint);
}

} // namespace
} // namespace rdesk
