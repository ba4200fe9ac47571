/*
 * Validates a category's start settings in a fixed order, the first failure giving the message and
 * field.
 */
#include "startlists/settings/StlSettings.h"

namespace rdesk {

TStartSettingsCheck CheckStartSettings(WKZeit startZ1, WKZeit notStartZ1, int vakant)
{
    const QString incomplete = QStringLiteral("unvollstaendige Eingabe");
    if (startZ1 < 0 || startZ1 == NoTime)
        return {incomplete, QStringLiteral("StartZ1")};
    if (vakant < 0)
        return {incomplete, QStringLiteral("Vakant")};
    // Without a mass-start time nothing is compared; equal times pass.
    if (notStartZ1 >= 0 && notStartZ1 != NoTime && startZ1 > notStartZ1)
        return {QStringLiteral("Notstartzeit frueher als Startzeit"), QStringLiteral("StartZ1")};
    return {};
}

} // namespace rdesk
