#pragma once
// Small widget helpers of the settings dialogs: the font dialog of report
// layouts, the chip-system choice and the station access choice of the
// station read-out window.

#include <QChar>

class QComboBox;
class QFont;

namespace rdesk {

class TUrWKCfg;

// Font dialog preset from `font`, over the main window; on OK the choice is
// copied into it.
bool EditFont(QFont &font);

// Fills the combo box with the translated chip-system names ("cs_Emit",
// "cs_SPORTIdent") and selects the event's `ChipSystem`.
void FillChipSystemCombo(const TUrWKCfg &cfg, QComboBox &combo);

// Fills the access choice with "Master" (item 0) and "Direkt" (item 1),
// selects "Master" and sets the hint that goes with it.
void FillStationAccessCombo(QComboBox &list);
// 'M' when "Direkt" (item 1) is selected, else 'S'.
QChar StationAccessChar(const QComboBox &list);
// 'M' selects "Direkt", any other character "Master"; the hint follows.
void SetStationAccess(QComboBox &list, QChar c);

} // namespace rdesk
