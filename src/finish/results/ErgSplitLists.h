#pragma once
// The split-time lists of selected teams, of the teams of selected clubs and
// of the runners of selected categories: which runners are printed, in which
// order and with which place. The rows of one runner come from the window's
// split-time row builder (`IErgRowOutput::AddZwZeitStempel`).
//
// A runner is printed only when his leg has a time or a status other than
// "N Ang", he has variant letters and a card of his is stored. Database
// errors pass to the caller.

#include "finish/results/ErgListRows.h"

namespace rdesk {

// Selected teams, in the order of the selection, each runner in leg order
// (stored places computed first; every runner recorded with his team's place).
void ReportZwZeitenStaffeln(const TErgRowListTables &tables, const std::vector<std::int32_t> &teams,
                            const TErgRowListOptions &options, IErgRowOutput &out);

// The teams of the selected clubs (ClubNr, in the order of the selection) in
// the order of `options.teamIndex`, each club with its heading.
void ReportZwZeitenVerein(const TErgRowListTables &tables, const std::vector<int> &clubs,
                          const TErgRowListOptions &options, IErgRowOutput &out);

// The runners of every leg of each selected category (KatNr, in the order of
// the selection) ranked together by their leg time.
void ReportZwZeitenKat(const TErgRowListTables &tables, const std::vector<int> &categories,
                       const TErgRowListOptions &options, IErgRowOutput &out);

} // namespace rdesk
