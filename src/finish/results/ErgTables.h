#pragma once
// The shared steps of the result lists over the event tables: stored places,
// the provisional selection of one category, the statistics counts, the
// printed marks of the automatic list and the whole-relay course test. Each
// reads rows through the event database object, computes with ErgPlaces.h
// and stores what it must; none shows a message. A database error passes to
// the caller (the report refresh shows it and keeps the rows built so far).

#include "finish/results/ErgPlaces.h"

#include <QString>

namespace rdesk {

class TRlyWKDaten;

namespace db {
class DataSet;
class Table;
} // namespace db

// Computes and stores the places Teiln.Pl of every category (ComputePlacings
// of the event database object, with its progress box): a place is written
// only where it changes; mass-start teams follow the others when
// `notStartLast` ("Notstart hinten klassieren").
void CalcPlaces(TRlyWKDaten &daten, db::Table &kat, db::Table &teiln, bool notStartLast);

// Filters the team table to the teams of a list's next category (`filter`,
// e.g. "KatNr=3"). The list's first category reads the rows anew (`read`
// false; it is set), the later ones take the rows read since, unless
// another cursor of this program wrote the table meanwhile: a list shows
// the teams as they were when it began, and reads each of them once.
void SetCategoryFilter(db::Table &teiln, const QString &filter, bool &read);
// Puts the team table into its primary order (by IdNr) unless it is in it:
// setting an order reads the whole table again.
void UsePrimaryOrder(db::Table &teiln);

// Selects the teams of `teiln` (in its current order and filter: the teams of
// one category) for the standing after `legs` legs. `kat` is moved to each
// team's category as needed.
void SelectProvisional(TRlyWKDaten &daten, db::DataSet &teiln, db::DataSet &kat, int legs,
                       const TErgSelectOptions &options, TErgSelection &selection);

// Counts every team of `teiln` (its current filter) except those of the
// vacant club 0, by its result over all legs of its own category.
TErgStatistik CountStatistik(TRlyWKDaten &daten, db::DataSet &teiln, db::DataSet &kat);

// The printed marks of leg `leg` (1..10) of the current category; -1 for an
// empty field, both -1 for a leg out of range.
TErgDrMarks ReadErgDr(db::DataSet &kat, int leg);
// Posts the printed marks of leg `leg` to the current category (nothing for a
// leg out of range).
void WriteErgDr(db::Table &kat, int leg, const TErgDrMarks &marks);
// Sets the printed marks of every leg of every category of `kat` back to -1,
// in one transaction, so that the next automatic print lists every category.
void ResetErgDr(db::Table &kat);

// IsKatBahn of the current rows of the category and course tables; false
// when either has no current row.
bool IsKatBahn(db::DataSet &kat, db::DataSet &bahnen);

} // namespace rdesk
