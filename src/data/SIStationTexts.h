#pragma once
// Display texts of the SPORTident station fields (the access choice of the
// station read-out window is frame/CfgWidgets.h).

#include <QChar>
#include <QString>

#include <cstdint>

namespace rdesk {

// The translated name of station mode `mode` ("Posten" for unknown modes).
QString SIModeText(std::uint8_t mode);
// The translated "Training" or, for competition mode, the text of the key
// "Wettkampf_SIMode".
QString StationOpModeText(bool training);

} // namespace rdesk
