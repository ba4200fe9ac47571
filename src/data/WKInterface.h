#pragma once
// Interface lines: the text files in which lists of teams, runners, clubs,
// addresses and courses are exchanged with other programs.
//
// Two line kinds share the column rules:
// - CSV: every column is followed by the separator (the last one too); text
//   columns are wrapped in the text delimiter, and so is any other value that
//   holds the separator, the text delimiter or a line break (a time with
//   tenths and "," as separator). A delimiter inside a value is doubled, so
//   that a reader (ReadCsvField, any CSV reader) takes it back as one
//   character; other values are written unchanged. Without a text delimiter
//   values are written bare, except one that holds the separator or a line
//   break or begins with a double quote: it is enclosed in double quotes,
//   the text delimiter every reader of these files assumes when none is set.
// - SSD: every column is padded or cut to its width (PadString): numbers
//   right-aligned (a longer value keeps its right-most characters), texts
//   left-aligned (a longer value keeps its left-most characters); no
//   separators.
// Format lines (the first line of a file) join the column titles with the
// separator, without one at the end, in both kinds; a title that holds the
// separator is wrapped in the text delimiter.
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

// The kinds of interface file (a report grid's CSVType).
enum TInterfaceFormat : std::uint8_t { ifCSV = 0, ifSSD = 1, ifXML = 2 };

// How one interface file is written: its kind, the separators and the time
// format of the settings, and for IOF XML the list its fragments belong to.
// The window that writes the file makes it and hands it to every writer.
struct TInterfaceOptions
{
    TInterfaceFormat Format = ifCSV;
    QChar Separator = QLatin1Char(';');
    QString TextDelimiter = QStringLiteral("\"");
    bool ExcelTimes = false; // times with leading zeros
    QString XmlList;         // "EntryList", "StartList", "ResultList"
    // A result list of the standing after this many legs: the team records
    // give the team's time, status and finish after these legs (and the IOF
    // XML result only its runners up to there), so that they match the
    // standing's place. 0 (or more than the category's legs): the whole race.
    int StandingLegs = 0;

    bool IsXml() const { return Format == ifXML; }
    bool IsSsd() const { return Format == ifSSD; }
};

// Kind `format` (a CSVType; other values give CSV) and IOF XML list `xmlList`
// with the separators and time format of the settings `cfg`.
TInterfaceOptions InterfaceOptions(const TUrAppCfg &cfg, int format, const QString &xmlList = QString());

enum class TColAlign { Left, Right };

// One line being built, column by column.
class TInterfaceLine
{
public:
    // SSD for ifSSD, else CSV with the options' separators.
    explicit TInterfaceLine(const TInterfaceOptions &options);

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

// The titles joined by the options' separator.
QString JoinTitles(const TInterfaceOptions &options, const QStringList &titles);
// The keys translated and joined by the options' separator.
QString JoinTranslatedTitles(const TInterfaceOptions &options, const QStringList &keys);

// Numbers and times of an interface file are written alike whatever the
// machine's locale, as the program writes them in German, the form its
// peers read: a comma before the decimals of money, ":" between the hours,
// minutes and seconds of a time.
constexpr char16_t FileDecimalSeparator = u',';

// A time of an interface line: FormatWKZeit, or FormatWKZeitLead0 with the
// options' ExcelTimes, with the separator of the files (FileTimeSeparator).
QString InterfaceTime(const TInterfaceOptions &options, WKZeit t, int format);
// Money with exactly two decimals after FileDecimalSeparator and no
// thousands separator.
QString InterfaceMoney(double value);

// The two format lines of the course file (course line, course-part line),
// joined by CR LF without one at the end.
QString CourseFileFormatLines(const TInterfaceOptions &options);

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
