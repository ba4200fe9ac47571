#pragma once
// The start settings of a category (first start number, start time of leg
// 1, mass-start time, vacant places): the check before a category is stored
// and the categories the check report lists.

#include "data/WKZeit.h"

#include <QString>

namespace rdesk {

struct TStartSettingsCheck
{
    QString message;
    QString field;
    bool ok() const { return message.isEmpty(); }
};

// `startZ1`, `notStartZ1`: the times (-1 for an empty field); `vakant` the
// vacant places (-1 when empty).
TStartSettingsCheck CheckStartSettings(WKZeit startZ1, WKZeit notStartZ1, int vakant);

// A category is organised when it has a start time and its vacant places are set.
inline bool KatOrganised(WKZeit startZ1, int vakant)
{
    return startZ1 != NoTime && vakant >= 0;
}

} // namespace rdesk
