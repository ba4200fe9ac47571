#pragma once
// Display texts of the SPORTident station fields and the station access
// choice of the station read-out window.

#include <QChar>
#include <QString>

#include <cstdint>

class QComboBox;

namespace rdesk {

// The translated name of station mode `mode` ("Posten" for unknown modes).
QString SIModeText(std::uint8_t mode);
// The translated "Training" or, for competition mode, the text of the key
// "Wettkampf_SIMode".
QString StationOpModeText(bool training);

// Fills the access choice with "Master" (item 0) and "Direkt" (item 1),
// selects "Master" and sets the hint that goes with it.
void FillStationAccessCombo(QComboBox &list);
// 'M' when "Direkt" (item 1) is selected, else 'S'.
QChar StationAccessChar(const QComboBox &list);
// 'M' selects "Direkt", any other character "Master"; the hint follows.
void SetStationAccess(QComboBox &list, QChar c);

} // namespace rdesk
