#pragma once
// Interface lines: the text files in which lists of teams, runners, clubs,
// addresses and courses are exchanged with other programs.
//
// Two line kinds share the column rules:
// - CSV: every column is followed by the separator (the last one too); text
//   columns are wrapped in the text delimiter. A delimiter inside a value is
//   doubled, so that a reader (ReadCsvField) takes it back as one character;
//   other values are written unchanged.
// - SSD: every column is padded or cut to its width (PadString): numbers
//   right-aligned (a longer value keeps its right-most characters), texts
//   left-aligned (a longer value keeps its left-most characters); no
//   separators.
// Format lines (the first line of a file) join the column titles with the
// separator, without one at the end, in both kinds.
//
// The record operations of the event database object (TNavWKDaten,
// TRlyWKDaten) write the lines with TInterfaceLine; with the third kind, IOF
// XML, they write XML fragments instead (see WKInterfaceXml.cpp).

#include "data/WKZeit.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace rdesk {

namespace db {
class DataSet;
class Field;
} // namespace db

class TUrAppCfg;

// Values of the settings field InterfaceFormat.
enum TInterfaceFormat : std::uint8_t { ifCSV = 0, ifSSD = 1, ifXML = 2 };

// The settings object the interface writers read (the global one); raises
// std::logic_error when the program has not published it.
const TUrAppCfg &InterfaceSettings();

enum class TColAlign { Left, Right };

// One line being built, column by column.
class TInterfaceLine
{
public:
    // Kind and delimiters of the settings (InterfaceFormat 1 SSD, else CSV).
    TInterfaceLine();
    TInterfaceLine(int format, QChar separator, const QString &textDelimiter);

    bool IsSsd() const { return m_ssd; }

    // A column written bare in CSV.
    void Bare(const QString &value, int width, TColAlign align);
    // A column wrapped in the text delimiter in CSV.
    void Quoted(const QString &value, int width, TColAlign align = TColAlign::Left);

    // Columns made elsewhere (with their separators in CSV).
    void Raw(const QString &columns);

    // Typical columns of a field: int (FieldIntToRptStr, ShowZero true) and
    // int0 (ShowZero false), right-aligned and bare; flag (FieldBoolToX0),
    // left-aligned and bare; text, left-aligned and quoted.
    void Int(const db::Field &field, int width);
    void Int0(const db::Field &field, int width);
    void Flag(const db::Field &field, int width);
    void Text(const db::Field &field, int width);

    const QString &Line() const { return m_line; }

private:
    bool m_ssd = false;
    QChar m_separator;
    QString m_delimiter;
    QString m_line;
};

// The titles joined by the separator of the settings.
QString JoinTitles(const QStringList &titles);
// The keys translated and joined by the separator of the settings.
QString JoinTranslatedTitles(const QStringList &keys);

// A time of an interface line: FormatWKZeit, or FormatWKZeitLead0 when the
// settings' ExcelFormat is set.
QString InterfaceTime(WKZeit t, int format);
// Money with exactly two decimals in the locale's decimal separator and no
// thousands separator.
QString InterfaceMoney(double value);

// The two format lines of the course file (course line, course-part line),
// joined by CR LF without one at the end.
QString CourseFileFormatLines();

// The eight address columns (Name, Strasse, Zus, PLZ, Ort, Tel, Fax, EMail)
// of the address table's current row.
void WriteAdressColumns(TInterfaceLine &line, db::DataSet &adress);
// The address columns of the address that `ref` (an address id field) refers
// to; empty columns when the reference is NULL or negative or the address
// table has no such row (located on "IdNr").
void WriteAdressColumnsOf(TInterfaceLine &line, const db::Field &ref, db::DataSet &adress);

// Sets the runner table's filter to the team's runners ("StIdNr=" and the
// team's IdNr), switches filtering on and calls `body` for each runner row
// from the first to the last (in the order of the table's index, "StLNr":
// leg order). The filter stays set.
void ForEachTeamRunner(db::DataSet &teiln, db::DataSet &teilnSt, const std::function<void()> &body);

} // namespace rdesk
