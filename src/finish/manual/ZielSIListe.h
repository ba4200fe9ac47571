#pragma once
// The list of the window "Zielzeiten (Stempel-Reihenfolge)": every runner
// whose card was read, in the order of the cards' finish punches, with the
// leg's finish time to be typed; and the write of one typed time into the
// team with the changeover. Nothing here touches a widget.

#include "data/WKZeit.h"

#include <functional>

namespace rdesk {

namespace db {
class DataSet;
class MemTable;
class Table;
}

// Display modes (General/ViewMode).
enum TZielSIAnzeige : int { zaEingabe = 0, zaAlle = 1 };

struct TZielSITables
{
    db::Table &Teiln;
    db::Table &TeilnSt;
    db::DataSet &SITeiln;
    db::DataSet &Kat;
    db::DataSet &Club;
};

// Declares the fields of the list (IdNr, KatNr, StartNr, LNr, ClubNr, Name,
// Start, Ziel, ncKen, SILesezeit, SIKartenNr, SIZiel, Staffel, Vorname).
void DefineZielSIList(db::MemTable &list);

// The card's finish punch as a running time from the zero time: no time and
// markers stay; a punch before the zero time lies twelve hours later.
WKZeit ZielSIFinishPunch(WKZeit punch, WKZeit zeroTime);

// Empties the open list and fills it from the event (runners with a stored
// card; in mode "Eingabe" only legs without finish and not "N Ang"), sorted
// by finish punch and read-out time, positioned on the first row.
// `step` runs once per runner. Errors pass to the caller; the list keeps
// what was appended.
void BuildZielSIList(db::MemTable &list, TZielSITables tables, int viewMode, WKZeit zeroTime,
                     const std::function<void()> &step = {}, int nameLayout = 0);

// Writes the typed time of the list's current row into its team (finish of
// the leg, changeover while the leg is below the category's legs) in one
// transaction. False when the team no longer exists (nothing written);
// database errors pass to the caller with nothing written. `nextStartKept`,
// when given, is set when the next leg keeps a finish before the typed one
// (its start stayed).
bool PostZielSIRow(db::MemTable &list, TZielSITables tables, bool *nextStartKept = nullptr);

} // namespace rdesk
