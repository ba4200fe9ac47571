#pragma once
// Taking a club over from the archive into the open event, and the reserve
// category of the event.

#include "data/NavWKDaten.h"

namespace rdesk {

// Category number of the reserve category.
constexpr int ReserveKatNr = 11000;

// Appends a copy of the archive club on which `arClub` stands to the event
// club table (defaults, then `Ort`, `Abk`, `Nat`, `Num1`, `Num2`, `Text1`,
// `Text2`; `ArchivIdNr` := the archive's `ClubNr`), and a copy of each of its
// up to three contact addresses that exists in `arAdress`, linked from the
// new club. One transaction; errors pass on after both event tables have
// been refreshed. The event club table stands on the new club afterwards.
void CopyClubWithAdresses(TNavWKDaten &daten, db::Table &club, db::Table &adress, db::Table &arClub,
                          db::Table &arAdress);

// Appends the reserve category (`KatNr` 11000, short name "Res", or "Res01"
// when "Res" is taken, long name the translated "Reserve") unless it exists
// or both short names are taken. `legs` > 0 sets `AnzL`. The range of the
// table is cancelled and the table refreshed; errors pass on.
void CreateReserveKatIn(TNavWKDaten &daten, db::Table &kat, int legs);

} // namespace rdesk
