#pragma once
// The course file: the program's own interface file for courses, delimited
// (".csv") or in fixed-width columns (".ssd").
//
// Layout: two format lines, then one block per course: the course line
// (number, name, start code, finish run-in, variants, parts), one part line
// per part row (course number, part number, variant letter, length in km,
// climb, the codes up to the first empty one) and the end line "//***".
//
// The fixed-width part number is written in 2 columns; the reader also takes
// files with a 5-column part number (it tells them apart by the eighth
// character, which is the variant letter in the 2-column form). Lengths are
// written with the decimals they carry (12.34 stays 12.34, 0 is 0.0).

#include "data/WKInterface.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace rdesk {

namespace db {
class DataSet;
class Table;
} // namespace db

inline const QString CourseEndLine = QStringLiteral("//***");

// Widths of the fixed-width course line and part line.
constexpr int CourseWidths[] = {5, 30, 3, 5, 5, 5};
constexpr int PartNrWidth = 2;      // written
constexpr int PartNrWidthWide = 5;  // also read

// A length in km as the course file writes it: point as decimal separator,
// the decimals it has (up to six), at least one.
QString FormatCourseKm(double km);
// A length written with a point (or, failing that, a comma); false when the
// text is no number.
bool ParseCourseKm(const QString &text, double &km);

// The course block of course `bahnNr`: course line, part lines in the order
// part number, variant letter, end line; joined by CR LF without one at the
// end. "???" when `bahnen` has no such course. `bahnen` and `bahnTeil` are
// open cursors on the tables; their positions move.
QString CourseFileBlock(const TInterfaceOptions &options, int bahnNr, db::Table &bahnen, db::Table &bahnTeil);

// Writes the whole file (format lines and the blocks of `bahnNrs` in this
// order) in Windows-1252. False when it cannot be written; characters the
// code page cannot hold are written as "?" with one warning that names them
// and their lines.
bool WriteCourseFile(const QString &fileName, const TInterfaceOptions &options, const QList<int> &bahnNrs,
                     db::Table &bahnen, db::Table &bahnTeil);

// How a course file is read: the kind (ifSSD fixed width, else delimited),
// the separator and the string delimiter the reader assumes (the double quote
// when the settings say none).
struct TCourseFileFormat
{
    bool Ssd = false;
    QChar Separator = QLatin1Char(';');
    QChar StringDelimiter = QLatin1Char('"');
};
// The reading format of interface options (an empty text delimiter reads as
// the double quote).
TCourseFileFormat CourseFileFormatOf(const TInterfaceOptions &options);

// The fields of a course line as read: numbers are -1 when empty or no number.
struct TCourseLine
{
    QString NrText;
    int BahnNr = -1;
    QString Bez;
    QString StartText; // empty: the line gives no start code
    int StartCodeNr = -1;
    QString ZielText; // empty: the line gives no finish run-in
    int ZielStr = -1;
    QString VarText;
    int AnzVar = -1;
    QString TbText;
    int AnzTb = -1;
};
TCourseLine ParseCourseLine(const TCourseFileFormat &format, const QString &line);

// The fields of a part line as read.
struct TPartLine
{
    QString NrText;   // empty: the current course
    int BahnNr = -1;
    int TbNr = -1;
    QString Var;
    QString KmText;
    QString HmText; // empty: the line gives no climb
    int BahnHm = -1;
    QStringList Codes; // up to 64 code fields as read (trimmed)
};
TPartLine ParsePartLine(const TCourseFileFormat &format, const QString &line);

// The format test of the import: the first two titles of each of the two
// format lines, in capitals, compared with those of `expected` (the format
// lines joined by CR LF). `firstLines` are the file's first two lines.
bool FormatLinesMatch(const QString &expected, const QStringList &firstLines, QChar separator);

} // namespace rdesk
