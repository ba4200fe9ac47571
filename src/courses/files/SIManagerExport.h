#pragma once
// Export of the courses for SportIdent's course software: every forking
// combination of a course is a course of its own, one line each, numbered
// course number x 1000 + combination number.
//
// A course whose combination numbers do not fit the 5-column number field
// (course numbers from 100 on, or 0 and below) or whose numbers would repeat
// (more than 1000 combinations) is not exported; the other courses are.

#include "data/Allgemein.h"
#include "data/WKInterface.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rdesk {

namespace db {
class Table;
} // namespace db

class TRlyWKDaten;

// The 70 column titles joined by `separator` (no separator at the end).
QString ExportHeaderLine(QChar separator);

// All combinations of `parts` parts over `variants` variants in ascending
// order, the last part changing fastest (AA, AB, BA, BB). One empty-ish
// combination ("A" x parts) when there is nothing to combine.
QStringList ExportKombis(int parts, int variants);

// Why the course with this number and combination count cannot be exported
// (translated), or empty when it can.
QString ExportRefusal(int bahnNr, qint64 kombis);

struct TSIExportResult
{
    bool Written = false;
    int Lines = 0;          // combination lines
    QStringList Refused;    // one text per course not exported
    TUnmappableLines Unmappable;   // characters written as "?", by line
};

// Writes the file `fileName` (options: SSD or CSV with their separators) for
// the courses `bahnNrs` in this order; courses that do not exist are
// skipped. Nothing is shown.
TSIExportResult WriteSIManagerExport(TRlyWKDaten &daten, const QString &fileName, const TInterfaceOptions &options,
                                     const QList<int> &bahnNrs, db::Table &bahnen, db::Table &bahnTeil);

// WriteSIManagerExport, then the messages: the file that cannot be written,
// or the courses not exported, and the characters written as "?".
TSIExportResult ExportSIManager(TRlyWKDaten &daten, const QString &fileName, const TInterfaceOptions &options,
                                const QList<int> &bahnNrs, db::Table &bahnen, db::Table &bahnTeil);

} // namespace rdesk
