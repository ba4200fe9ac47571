#pragma once
// Quick results ("Schnellwertung"): the queue of sections waiting to be
// printed, one per team and leg, and the fill of one section into a label
// print job. The read-out window, the card evaluation and the manual finish
// windows queue and print the same sections.

#include "finish/readout/CardProtocol.h"

#include "data/Sortlist.h"
#include "devices/cards/LegRejudge.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace rdesk {

class ILabelJob;

// One queued section: the team's IdNr and the leg.
struct TSchnellwSort
{
    std::int32_t TeamId = 0;
    std::int32_t Leg = 0;
};

// The queue in arrival order; a team and leg is queued once. The queue
// grows with every card read until it is printed (thousands of sections at a
// desk that prints rarely), so whether a pair is queued is answered by an
// index of the pairs, kept in step by every change of the list; an entry is
// not changed in place.
class TSchnellwSortList : public TPmSortedList<TSchnellwSort>
{
public:
    // The entry of the same team and leg, or none.
    TSchnellwSort *Find(const TSchnellwSort &key) const override;
    // Appends the pair unless it is queued; its position, 0 when it was.
    int Add(std::int32_t teamId, std::int32_t leg);
    // The sections of a stored leg: its own, then each later leg of the team
    // whose SI-card 5 finish it placed again (a section printed before
    // showed the old time), each unless it is queued.
    void AddLegs(std::int32_t teamId, std::int32_t leg, const std::vector<TRejudgedLeg> &rejudged);
    // Appends the entry unless its pair is queued; as Add(teamId, leg).
    int Add(std::unique_ptr<TSchnellwSort> item) override;
    void Delete(int index) override;
    void Clear() override;

private:
    static std::uint64_t keyOf(const TSchnellwSort &e)
    {
        return (std::uint64_t(std::uint32_t(e.TeamId)) << 32) | std::uint32_t(e.Leg);
    }
    std::unordered_map<std::uint64_t, TSchnellwSort *> m_index;
};

// Quick-result modes (General/SheetMode).
enum TSchnellwModus : int { smKeine = 0, smWarteschlange = 1, smAutomatisch = 2 };

// The label fields of a section (besides those of team, runner, category and
// course that the event database object fills).
enum TSchnellwFieldId : int {
    sfEventName = 12,
    sfLegResult = 16,
    sfFinish = 21,
    sfPunchCode = 22,
    sfPunchTime = 23,
    sfSplit = 24,
    sfStart = 4,
    sfChip = 25,
    sfTeamResult = 28,
};

struct TSchnellwTables
{
    db::DataSet &Teiln;
    db::DataSet &TeilnSt;
    db::DataSet &Kat;
    db::DataSet &Club;
    db::DataSet &Bahnen;
    db::DataSet &BahnTeil;
    db::DataSet &SITeiln;
    db::DataSet &PosReserv;
};

// Fills the current label of `job` with the section of team `teamId`, leg
// `leg`; false (nothing filled) when the team or its runner is missing.
bool FillSchnellwSection(ILabelJob &job, TSchnellwTables tables, int teamId, int leg,
                         const TProtocolSettings &settings, const QString &eventName, double zeroDate);

} // namespace rdesk
