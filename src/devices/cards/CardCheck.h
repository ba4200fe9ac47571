#pragma once
// The card check of an event ("Chip-Pruefung"): after the timing settings or
// the zero time of an event changed, or after older data was converted, every
// runner's stored card is read again with the current settings, and the
// team's start and finish times are corrected where the card's own start and
// finish punches say otherwise (the next runner starts when this one
// finishes, unless the next leg holds a finish before it: that start and
// finish stay, and after the transaction a box with the beep names those
// legs). Runs only when the event takes finish times from the cards
// (timing or relay mode). Each team is corrected in one transaction with its
// cards, read as stored then; the transactions hold the write lock for
// CheckSliceMs at most each, so that other desks write between them.

#include "data/EventServices.h"

namespace rdesk {

class IEventUi;
class TRlyWKDaten;
class TUrWKCfg;

// Checks the stored cards of the open event of `daten` with the settings of
// `cfg`, showing its progress through `ui`. Returns the number of team rows
// changed. Errors pass on after the tables are closed; nothing is written
// then.
int CheckEventCardTimes(TRlyWKDaten &daten, const TUrWKCfg &cfg, IEventUi &ui);

// How long one transaction of the check's corrections holds the event's
// write lock at most (it ends after the team under way): 100 ms. Tests that
// watch another desk write between the transactions of a small event make
// it shorter; 0 or less restores it.
int CheckSliceMs();
void SetCheckSliceMs(int ms);

// The check the program installs on the event database object: runs
// CheckEventCardTimes with the open event's configuration and the event
// database object's progress box; a deleted event's kept cards are
// forgotten with RemoveKeptCardLists (SIKartenTXT.h).
class TEventCardCheck final : public IEventCardCheck
{
public:
    void CheckEventCards(TRlyWKDaten &daten) override;
    void ForgetKeptCards(const QString &chipLogFile) override;
};

} // namespace rdesk
