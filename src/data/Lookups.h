#pragma once
// The texts a user sees for stored numbers (clubs, categories, addresses) and
// the split of a full person name into family and given name.
//
// Numbers use -1 for "none": a negative number gives the empty text, a number
// that points nowhere (or any error while looking it up) gives "???". Club
// number 0 is a real club (the vacant places) and is looked up like any other.

#include "data/NameSplit.h"

#include <QString>

namespace rdesk {

namespace db {
class DataSet;
} // namespace db

// The text of a missing record.
inline const QString MissingText = QStringLiteral("???");

// ---- Clubs -----------------------------------------------------------------
// `Abk` + " " + `Ort` of the club table's current row; only `Ort` when `Abk`
// is empty; "???" on any error.
QString ClubText(db::DataSet &club);
// `Ort` + " " + `Abk`; only `Ort` when `Abk` is empty; "???" on any error.
QString ClubTextOrtFirst(db::DataSet &club);
// ClubText of the club with `ClubNr` = `clubNr` (the table moves to it).
QString ClubNameById(int clubNr, db::DataSet &club);

// The name of a team: ClubNameById of its `ClubNr` ("???" when the club is
// missing), then a blank and `StBez` when the team has a name. A team
// without a club shows its name alone. The club table moves to the club.
QString TeamDisplayName(db::DataSet &teiln, db::DataSet &club);
// The same of a club text and a team name already read.
QString TeamDisplayName(const QString &clubText, const QString &teamName);
inline void TeamDisplayName(db::DataSet &teiln, db::DataSet &club, QString &text)
{
    text = TeamDisplayName(teiln, club);
}

// ---- Categories --------------------------------------------------------------
// `KatKurz` / `KatLang` of the category with `KatNr` = `katNr` (the table
// moves to it).
QString KatKurzById(int katNr, db::DataSet &kat);
QString KatLangById(int katNr, db::DataSet &kat);

// ---- Addresses ---------------------------------------------------------------
// `Strasse`, `Zus`, `PLZ`, `Ort` of the current row joined by ", " (empty
// parts keep their separators), with `Name` + ", " in front when `withName`;
// "???" on any error.
QString AdressLine(db::DataSet &adress, bool withName);
// AdressLine of the address with `IdNr` = `id`; empty when there is none.
QString AdressById(int id, db::DataSet &adress, bool withName);

// ---- Person names --------------------------------------------------------------
// Name layouts (setting NameLayout, TNameSplitChoice of data/NameSplit.h):
// 0 "Vorname Nachname", 1 "Nachname Vorname", 2 "Nachname, Vorname"; 3 leaves
// a text as it is.
//
// Splits the text held in `family`: layout 0 at the first blank (given name
// before it), layout 1 at the last blank after the first character (family
// name before it), layout 2 at the first "," (family name before it). Without
// the separator the whole text stays the family name. `given` is set in any
// case (empty when there is none). Both are trimmed, except with layout 3,
// which changes nothing.
void SplitNameText(QString &family, QString &given, int layout);
// Splits the `Name` of the runner table's current row (in edit or insert
// state) into `Name` and `Vorname`, both trimmed.
void SplitRunnerName(db::DataSet &runner, int layout);

} // namespace rdesk
