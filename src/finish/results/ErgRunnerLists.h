#pragma once
// The result lists that rank something else than the teams of a category:
// the runners of each leg of a category (with or without split times), the
// runners of a course grouped by the combination they ran (with or without
// split times and the combination's best times), the runners of a course
// with split times in one ranking, and the teams of every category that runs
// a course as its whole-relay course.
//
// Runners with equal keys keep the order they were added in: categories by
// number, teams by IdNr, legs ascending. Database errors pass to the caller.

#include "finish/results/ErgListRows.h"

namespace rdesk {

// Single runners of each leg of the selected categories (KatNr), one ranking
// per leg (only the selected leg when one is chosen); mode 61 prints the team
// row of the leg, mode 71 the runner's split times.
void ReportEinzelKat(const TErgRowListTables &tables, const std::vector<int> &categories,
                     const TErgRowListOptions &options, IErgRowOutput &out);

// Single runners of the selected courses (BahnNr) grouped by combination, the
// lower character codes first, every runner ranked; mode 62 prints the team
// row of the runner's leg, mode 72 his split times with the combination's
// best times marked.
void ReportEinzelKombi(const TErgRowListTables &tables, const std::vector<int> &courses,
                       const TErgRowListOptions &options, IErgRowOutput &out);

// The runners of the selected courses with split times, all combinations in
// one ranking (mode 43).
void ReportZwZeitenBahn(const TErgRowListTables &tables, const std::vector<int> &courses,
                        const TErgRowListOptions &options, IErgRowOutput &out);

// The teams of every category that runs a selected course as its whole-relay
// course, ranked together: the provisional standing (modes 11, 13, 15) or the
// official result with the runners (mode 33).
void ReportBahnen(const TErgRowListTables &tables, const std::vector<int> &courses, const TErgRowListOptions &options,
                  IErgRowOutput &out);

} // namespace rdesk
