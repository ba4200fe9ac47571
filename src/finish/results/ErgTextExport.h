#pragma once
// The interface-file lines of the results window: the list just built, as
// the report memory rows hold it, written as columns with a delimiter (CSV)
// or with fixed widths (SSD). Team lists give one line per team (the team's
// interface record and its place), the split-time lists and the single-runner
// lists one line per runner (the leg's data and, for the split-time lists,
// the card's punches as evaluated against the runner's course).
//
// How the results window calls it (the frame writes header, lines and file;
// `ctx` is made as shown in ErgIofXml.h, with the options the frame passes):
//
//     void InterfaceHeaderLine(const TInterfaceOptions &o, QString &text) override
//         { ctx.options = o; text = ErgInterfaceHeaderLine(ctx); }
//     void InterfaceDataLine(const TInterfaceOptions &o, QString &text) override
//         { ctx.options = o; text = ErgInterfaceDataLine(ctx, ErgMemRowOf(ReportMemDB)); }
//     bool InterfaceOption() override { return ErgInterfaceOffersXml(ReportMode); }
//
// or, for a whole file without the frame: WriteErgTextExport(fileName, ctx, rows).
// The IOF XML result list of the same rows is in ErgIofXml.h.
//
// The lines need the window's tables open: a database error while a line is
// made becomes an EUserError naming the table ("Fehler beim Lesen der
// Tabelle"), which the frame's writer shows; the file is then not written.

#include "data/WKInterface.h"
#include "data/WKZeit.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace rdesk {

class IProgressBox;
class TRlyWKDaten;
class TSITeilnSatz;

namespace db {
class DataSet;
class Table;
} // namespace db

// One record of the results window's report memory table ReportMemDB, in
// the order of the list.
struct TErgMemRow
{
    std::int32_t IdNr = 0;   // team id
    std::int32_t Platz = -1; // place, negative for none
    std::int32_t LNr = 0;    // leg (runner lists) or legs counted
    std::int32_t Diff = 0;   // time behind
};

// The current record of a report memory table (fields IdNr, Platz, LNr, Diff;
// a NULL field reads as -1, IdNr and LNr as 0).
TErgMemRow ErgMemRowOf(db::DataSet &reportMem);
// Every record of a report memory table from the first to the last.
std::vector<TErgMemRow> ErgMemRows(db::DataSet &reportMem);

// What the interface files of the results window read: the event database
// object, the window's tables (open; the team table with its record filter)
// and its options.
struct TErgExportContext
{
    TRlyWKDaten &daten;
    db::Table &teiln;     // RptDB
    db::Table &teilnSt;   // RptTeilnStDB
    db::Table &club;      // ClubDB
    db::Table &kat;       // KatDB
    db::Table &bahnen;    // BahnenDB
    db::Table &bahnTeil;  // BahnteilDB
    db::Table &siTeiln;   // SITeilnDB
    db::Table &posReserv; // PosReservDB
    int reportMode = 1;
    int timeFormat = SSMMSS;     // fld_RptzeitFormat
    TInterfaceOptions options;   // kind, separators, "Zeiten fuer Excel formatieren"
    WKZeit zeroTime = 0;         // the event's zero time (Event/ZT)
    double zeroDate = 0;         // and its date (Event/ZTDate)
};

// Gives the runner table its index "StLNr" and the course-part table its
// index "TbNrVar", the orders in which the writers find a team's runners and
// a course's parts without asking the database every time. The writers call
// it themselves; the window may call it when it opens its tables.
void PrepareErgExportTables(TErgExportContext &ctx);

// The event's zero time and date from the open event's settings (0 without).
void SetEventZero(TErgExportContext &ctx);

// ---- Report modes -------------------------------------------------------------------
// True in the modes that offer the IOF XML result list (the lists by category
// and by course: 1, 5, 11 to 15, 31, 33, 36, 51, 52).
bool ErgInterfaceOffersXml(int reportMode);
// True in the modes whose XML list is grouped by course (11, 13, 15, 33).
bool ErgXmlByCourse(int reportMode);
// True in the split-time modes (4, 41, 42, 43, 71, 72): runner lines with punches.
bool ErgIsSplitTimeMode(int reportMode);
// True in the modes with runner lines: the split-time modes and 61, 62.
bool ErgIsRunnerMode(int reportMode);
// True in the official modes that print the stored place (3, 32, 34, 35, 37).
bool ErgShowsStoredPlace(int reportMode);

// ---- Lines ----------------------------------------------------------------------------
// The header line of the report mode: the team header of the event data and
// "Pl_Place", or the 23 runner titles (with the punch titles in the
// split-time modes). Titles translated, joined by the field delimiter.
QString ErgInterfaceHeaderLine(const TErgExportContext &ctx);
// The line of one report memory row: InterfaceErgStempelLine in the runner
// modes, else InterfaceErgLine.
QString ErgInterfaceDataLine(TErgExportContext &ctx, const TErgMemRow &row);
// The team line: the team's interface record (in the options' kind) and its
// place. XML: the TeamResult element with the place put in and closed.
// `legs`: the legs of the standing the place belongs to (the report memory's
// LNr); the record's team time and status are those after these legs, 0 or
// less the whole race. "???" when the team is not found.
QString InterfaceErgLine(TErgExportContext &ctx, std::int32_t teamId, int place, int legs = 0);
// The runner line of leg `leg` of the team; "???" when the team or its
// runner of that leg is not found.
QString InterfaceErgStempelLine(TErgExportContext &ctx, std::int32_t teamId, int place, int leg);
// The punch columns of an evaluated card: start and finish, then code and
// time of every punch of the result list and of every extra punch.
void InterfaceStempelColumns(const TErgExportContext &ctx, const TSITeilnSatz &card, TInterfaceLine &line);

// ---- File --------------------------------------------------------------------------------
// Writes header and lines of `rows` (CSV or SSD as ctx.options say) to
// `fileName`, replacing it whole only when everything is written. Shows the
// error ("Datei konnte nicht geoeffnet werden:" and the name, a write error,
// or the database error with its table) and returns false on failure; an
// earlier file of that name then stays as it was.
bool WriteErgTextExport(const QString &fileName, TErgExportContext &ctx, const std::vector<TErgMemRow> &rows,
                        IProgressBox *box = nullptr);

// Turns the database error being handled into an EUserError that says which
// table could not be read and why. Call it inside a catch block; other
// errors pass unchanged.
[[noreturn]] void RethrowErgReadError(const QString &tableName);

} // namespace rdesk
