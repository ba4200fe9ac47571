#pragma once
// The IOF XML 2.0.3 result list of the results window: the list just built
// (the report memory rows, in list order) as a ResultList document, one
// ClassResult per run of teams of one category, or of one course for the
// lists by course (report modes 11, 13, 15, 33), each team as the
// TeamResult element of the event database object with its place.
//
// How the results window calls it (its WriteInterfaceFile, with the tables
// open; interface kind XML is offered only where ErgInterfaceOffersXml is
// true; any other kind goes to the frame's writer):
//
//     TErgExportContext ctx{*RlyWKDaten, RptDB, RptTeilnStDB, ClubDB, KatDB, BahnenDB,
//                           BahnteilDB, SITeilnDB, PosReservDB};
//     ctx.reportMode = ReportMode;
//     ctx.timeFormat = ui->fld_RptzeitFormat->WKZeitTyp();
//     ctx.options = InterfaceOptions(*UrAppCfg, ifXML, QStringLiteral("ResultList"));
//     SetEventZero(ctx);
//     InterfaceWritten = ExportErgResultList(ChildDBReport->InterfaceFileName(), ctx,
//                                            ErgMemRows(ReportMemDB), box);
//
// `box` is the window's progress box for interface files (may be null). The
// file is written in ISO-8859-1, as its head declares; every text passes
// XmlEscape, so markup characters become entity references and characters
// the encoding cannot hold character references.

#include "finish/results/ErgTextExport.h"

#include <QString>

#include <functional>
#include <vector>

namespace rdesk {

class IProgressBox;

// Writes the document to `fileName`, replacing it whole only when everything
// is written. On failure shows the reason ("Datei konnte nicht geoeffnet
// werden:" and the name, a write error, or which table could not be read)
// and returns false; an earlier file of that name then stays as it was.
bool ExportErgResultList(const QString &fileName, TErgExportContext &ctx, const std::vector<TErgMemRow> &rows,
                         IProgressBox *box = nullptr);

// The document body without its head and end: the class groups and team
// elements, one piece of text per call of `write` (each is followed by a line
// end in the file). Grouped by course when ErgXmlByCourse(ctx.reportMode).
// A team that is no longer in the team table is left out. A group whose
// category or course is gone is named "???", so that the document stays
// valid; every group opened is closed. Sets ctx.options to the XML kind and
// the list "ResultList". Database errors pass on as EUserError
// (RethrowErgReadError).
void WriteErgResultListBody(TErgExportContext &ctx, const std::vector<TErgMemRow> &rows,
                            const std::function<void(const QString &)> &write, IProgressBox *box = nullptr);

} // namespace rdesk
