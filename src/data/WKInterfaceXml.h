#pragma once
// The IOF XML 2.0.3 fragments of teams, runners, clubs and contact addresses
// that the record operations of the event database object write for an
// IOF XML interface file. Which list a team fragment belongs to is the
// options' XmlList ("EntryList", "StartList", "ResultList").
//
// Every item of a fragment is one text line followed by CR LF; an element
// that closes a fragment ("Entry", "TeamStart", "Club") stands without it. A
// result-list team fragment ends open: its "ResultPosition" holds the
// placeholder XmlPlacePlaceholder, which the results window replaces by the
// place before it closes "TeamResult".

#include "data/WKZeit.h"

#include <QString>

namespace rdesk {

namespace db {
class DataSet;
} // namespace db

class TRlyWKDaten;
struct TInterfaceOptions;

inline const QString XmlPlacePlaceholder = QStringLiteral("$$$$$");

// The status word of a team or leg status; 0 is "OK" when the formatted time
// is not empty, else "Inactive"; codes without a word give their number.
QString XmlStatusWord(int status, const QString &formattedTime);
// The hour format matching `format` (minute formats become hour formats).
int XmlHourFormat(int format);

// "Contact" element of the address table's current row.
QString XmlContactElement(db::DataSet &adress);
// "Club" element of the club table's current row with the contact elements
// already made.
QString XmlClubElement(db::DataSet &club, const QString &contacts);

// The team fragment of the list named by the options' XmlList; the team
// table stands on the team. `bahnTeil` (the course parts) may be null: then no
// course lengths are written.
QString XmlTeilnRecord(const TInterfaceOptions &options, TRlyWKDaten &daten, int format, db::DataSet &teiln,
                       db::DataSet &teilnSt, db::DataSet &club, db::DataSet &kat, db::DataSet *bahnTeil);
// The runners' part of an entry-list fragment (persons, cards, team
// sequence, class and entry date, closing the "Entry").
QString XmlTeilnStRecord(const TInterfaceOptions &options, db::DataSet &teiln, db::DataSet &teilnSt,
                         db::DataSet &kat, db::DataSet &adress);

} // namespace rdesk
