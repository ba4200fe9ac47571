#include "data/WKInterface.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/NavWKDaten.h"
#include "data/PmMLComp.h"
#include "data/RptFormat.h"
#include "data/WKInterfaceXml.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"


#include <stdexcept>

namespace rdesk {

// ---- Settings and line primitives ---------------------------------------------

TInterfaceOptions InterfaceOptions(const TUrAppCfg &cfg, int format, const QString &xmlList)
{
    TInterfaceOptions options;
    options.Format = format == ifSSD ? ifSSD : format == ifXML ? ifXML : ifCSV;
    options.Separator = CsvDelimChar(cfg);
    options.TextDelimiter = CsvStringDelimChar(cfg);
    options.ExcelTimes = cfg.ExcelFormat;
    options.XmlList = xmlList;
    return options;
}

namespace {

// A value as one field of a delimited line: enclosed in the text delimiter
// (with every delimiter inside doubled) when `always` or when it holds the
// separator, the delimiter or a line break, which a reader would otherwise
// take for the end of the field (a time with tenths and "," as separator, a
// time and ":" as the own separator, a title with a blank and " " as
// separator).
//
// Without a text delimiter the value stays as it is, unless a reader could
// not take it back whole: a value that holds the separator or a line break
// (the fee "45,50" with "," as separator, a team name with a blank and " "
// as separator), or that begins with a double quote, is enclosed in double
// quotes as in any CSV file. The program's readers (and spreadsheets) take
// the double quote as text delimiter when none is set.
QString delimitedField(const QString &value, QChar separator, const QString &delimiter, bool always)
{
    if (delimiter.isEmpty()) {
        const bool breaks = value.contains(separator) || value.contains(u'\r') || value.contains(u'\n')
            || value.startsWith(u'"');
        return breaks ? delimitedField(value, separator, QStringLiteral("\""), true) : value;
    }
    if (!always && !value.contains(separator) && !value.contains(delimiter) && !value.contains(u'\r')
        && !value.contains(u'\n'))
        return value;
    QString v = value;
    v.replace(delimiter, delimiter + delimiter);
    return delimiter + v + delimiter;
}

} // namespace

TInterfaceLine::TInterfaceLine(const TInterfaceOptions &options)
    : m_ssd(options.IsSsd()), m_separator(options.Separator), m_delimiter(options.TextDelimiter)
{
}

void TInterfaceLine::Bare(const QString &value, int width, TColAlign align)
{
    if (m_ssd) {
        m_line += PadString(value, width, align == TColAlign::Right ? 2 : 0);
        return;
    }
    m_line += delimitedField(value, m_separator, m_delimiter, false);
    m_line += m_separator;
}

void TInterfaceLine::Quoted(const QString &value, int width, TColAlign align)
{
    if (m_ssd) {
        Bare(value, width, align);
        return;
    }
    m_line += delimitedField(value, m_separator, m_delimiter, true);
    m_line += m_separator;
}

void TInterfaceLine::Raw(const QString &columns)
{
    m_line += columns;
}

void TInterfaceLine::Int(const db::Field &field, int width)
{
    Bare(FieldIntToRptStr(field, true), width, TColAlign::Right);
}

void TInterfaceLine::Int0(const db::Field &field, int width)
{
    Bare(FieldIntToRptStr(field, false), width, TColAlign::Right);
}

void TInterfaceLine::Flag(const db::Field &field, int width)
{
    Bare(FieldBoolToX0(field), width, TColAlign::Left);
}

void TInterfaceLine::Text(const db::Field &field, int width)
{
    Quoted(field.AsString(), width, TColAlign::Left);
}

QString JoinTitles(const TInterfaceOptions &options, const QStringList &titles)
{
    QStringList fields;
    fields.reserve(titles.size());
    for (const QString &title : titles)
        fields << delimitedField(title, options.Separator, options.TextDelimiter, false);
    return fields.join(options.Separator);
}

QString JoinTranslatedTitles(const TInterfaceOptions &options, const QStringList &keys)
{
    QStringList titles;
    titles.reserve(keys.size());
    for (const QString &key : keys)
        titles << Translate(key);
    return JoinTitles(options, titles);
}

QString InterfaceTime(const TInterfaceOptions &options, WKZeit t, int format)
{
    return options.ExcelTimes ? FormatWKZeitLead0(t, format, FileTimeSeparator)
                              : FormatWKZeit(t, format, FileTimeSeparator);
}

QString InterfaceMoney(double value)
{
    QString text = QString::number(value, 'f', 2);
    text.replace(QLatin1Char('.'), QChar(FileDecimalSeparator));
    return text;
}

QString CourseFileFormatLines(const TInterfaceOptions &options)
{
    QStringList parts{Translate(QStringLiteral("Bahnnummer")), Translate(QStringLiteral("Tb.Nr.")),
                      Translate(QStringLiteral("Var.")), Translate(QStringLiteral("km_Kilometer")),
                      Translate(QStringLiteral("Hm_Climbmeter"))};
    const QString posten = Translate(QStringLiteral("Posten"));
    for (int i = 1; i <= 10; ++i)
        parts << posten + QString::number(i);
    parts << Translate(QStringLiteral("(und weitere)..."));
    return JoinTranslatedTitles(options, {QStringLiteral("Bahnnummer"), QStringLiteral("Bahn"),
                                          QStringLiteral("Start"), QStringLiteral("Ziel"), QStringLiteral("Var"),
                                          QStringLiteral("Teilb")})
        + QStringLiteral("\r\n") + JoinTitles(options, parts);
}

void ForEachTeamRunner(db::DataSet &teiln, db::DataSet &teilnSt, const std::function<void()> &body)
{
    teilnSt.SetFilter(QStringLiteral("StIdNr=") + QString::number(teiln.FieldByName(QStringLiteral("IdNr")).AsInteger()));
    teilnSt.SetFiltered(true);
    teilnSt.Refresh();
    for (teilnSt.First(); !teilnSt.Eof(); teilnSt.Next())
        body();
}

// ---- Clubs, addresses and lost chips --------------------------------------------

namespace {

constexpr int AdressWidths[8] = {24, 24, 24, 10, 30, 20, 20, 30};
const char *const AdressFields[8] = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};

void writeEmptyAdress(TInterfaceLine &line)
{
    for (int width : AdressWidths)
        line.Quoted(QString(), width);
}

// Moves the address table to the address `ref` refers to; false for a
// missing reference (NULL or negative) or address.
bool locateAdress(const db::Field &ref, db::DataSet &adress)
{
    if (ref.IsNull() || ref.AsInteger() < 0)
        return false;
    return adress.Locate(QStringLiteral("IdNr"), ref.AsInteger());
}

} // namespace

void WriteAdressColumns(TInterfaceLine &line, db::DataSet &adress)
{
    for (int i = 0; i < 8; ++i)
        line.Text(adress.FieldByName(QLatin1String(AdressFields[i])), AdressWidths[i]);
}

void WriteAdressColumnsOf(TInterfaceLine &line, const db::Field &ref, db::DataSet &adress)
{
    if (locateAdress(ref, adress))
        WriteAdressColumns(line, adress);
    else
        writeEmptyAdress(line);
}

QString TNavWKDaten::WriteAdressRecord(const TInterfaceOptions &options, db::DataSet &adress)
{
    if (options.IsXml())
        return XmlContactElement(adress);
    TInterfaceLine line(options);
    WriteAdressColumns(line, adress);
    return line.Line();
}

QString TNavWKDaten::WriteSILostHeader(const TInterfaceOptions &options)
{
    return JoinTranslatedTitles(options, {QStringLiteral("Datum"), QStringLiteral("Chip"), QStringLiteral("Text")});
}

QString TNavWKDaten::WriteClubHeader(const TInterfaceOptions &options)
{
    QStringList keys{QStringLiteral("Club-Nr."), QStringLiteral("Abk"), QStringLiteral("Ort"),
                     QStringLiteral("Nat"), QStringLiteral("Club_Num1"), QStringLiteral("Club_Num2"),
                     QStringLiteral("Club_Text1"), QStringLiteral("Club_Text2")};
    for (int i = 1; i <= 3; ++i) {
        const QString n = QString::number(i);
        for (const char *key : {"Name", "Strasse", "Zeile2", "PLZ", "Ort", "Tel", "Fax", "EMail"})
            keys << QLatin1String(key) + n;
    }
    return JoinTranslatedTitles(options, keys);
}

QString TNavWKDaten::WriteClubRecord(const TInterfaceOptions &options, db::DataSet &club, db::DataSet &adress)
{
    const bool xml = options.IsXml();
    const QString refs[3] = {QStringLiteral("AdressIdNr"), QStringLiteral("AdressIdNr2"),
                             QStringLiteral("AdressIdNr3")};
    if (xml) {
        QString contacts;
        if (options.XmlList == QLatin1String("EntryList")) {
            for (const QString &ref : refs) {
                if (locateAdress(club.FieldByName(ref), adress))
                    contacts += WriteAdressRecord(options, adress);
            }
        }
        return XmlClubElement(club, contacts);
    }

    TInterfaceLine line(options);
    line.Int(club.FieldByName(QStringLiteral("ClubNr")), 5);
    line.Text(club.FieldByName(QStringLiteral("Abk")), 10);
    line.Text(club.FieldByName(QStringLiteral("Ort")), 30);
    line.Text(club.FieldByName(QStringLiteral("Nat")), 3);
    line.Int(club.FieldByName(QStringLiteral("Num1")), 5);
    line.Int(club.FieldByName(QStringLiteral("Num2")), 5);
    line.Text(club.FieldByName(QStringLiteral("Text1")), 20);
    line.Text(club.FieldByName(QStringLiteral("Text2")), 20);
    for (const QString &ref : refs) {
        if (locateAdress(club.FieldByName(ref), adress)) {
            // The block of the (possibly overridden) address writer.
            line.Raw(WriteAdressRecord(options, adress));
        } else {
            writeEmptyAdress(line);
        }
    }
    return line.Line();
}

} // namespace rdesk
