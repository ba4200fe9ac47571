#pragma once
// The card check of the open event: the stored card read-outs are checked
// again with the current timing settings and the team times corrected from
// them. The card record belongs to the timing devices, which are built on top
// of this layer, so the program installs the check on the event database
// object at start-up (TUrWKDaten::SetCardCheck); without one CheckEventData
// does nothing.

namespace rdesk {

class TUrWKDaten;

class IEventCardCheck
{
public:
    virtual ~IEventCardCheck() = default;
    // Checks the stored cards of the open event of `daten`; errors pass on.
    virtual void CheckEventData(TUrWKDaten &daten) = 0;
};

} // namespace rdesk
