/*
 * Turns courses held in two database tables into the lines of the course file, and splits such
 * lines back into fields. On the writing side a course is located, its part rows are walked
 * through an index range and the result is joined into one block. On the reading side a small
 * cursor hands out the fields of one line from left to right, so the parsers must ask for them in
 * the order in which the writer puts them out. The parsers reject nothing; judging the values is
 * left to the caller.
 */
#include "courses/files/BahnDatei.h"

#include "data/Allgemein.h"
#include "data/PostenCode.h"
#include "data/RptFormat.h"
#include "platform/Codec.h"
#include "platform/db/Table.h"

#include <cmath>

namespace rdesk {

namespace {

const QString kBahnNr = QStringLiteral("BahnNr");

QString intField(const db::DataSet &t, const QString &name, bool showZero)
{
    return FieldIntToRptStr(t.FieldByName(name), showZero);
}

} // namespace

// Prints six decimals and strips zeros from the end, so 12.34 goes from 12.340000 to 12.34, and 5
// from 5.000000 over "5." to 5.0. The point stops the stripping, which is why 10 does not shrink
// to 1.
QString FormatCourseKm(double km)
{
    if (!std::isfinite(km))
        km = 0.0;
    QString text = QString::number(km, 'f', 6);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text += u'0';
    // A negative value too small for six decimals, such as -0.0000001, gets here as -0.0.
    if (text == QStringLiteral("-0.0"))
        text = QStringLiteral("0.0");
    return text;
}

// The comma is tried only when the text fails as it stands: 12,34 gives 12.34, but 1.234,5 becomes
// 1.234.5 and is refused. On false `km` keeps the caller's value.
bool ParseCourseKm(const QString &text, double &km)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    double v = t.toDouble(&ok); // QString::toDouble uses the C locale: a point
    if (!ok) {
        QString c = t;
        c.replace(u',', u'.');
        v = c.toDouble(&ok);
    }
    if (!ok || !std::isfinite(v))
        return false;
    km = v;
    return true;
}

QString CourseFileBlock(const TInterfaceOptions &options, int bahnNr, db::Table &bahnen, db::Table &bahnTeil)
{
    if (!bahnen.Locate(kBahnNr, QVariantList{bahnNr}))
        return QStringLiteral("???");
    TInterfaceLine course(options);
    const QString nr = intField(bahnen, kBahnNr, false);
    course.Bare(nr, CourseWidths[0], TColAlign::Right);
    course.Quoted(bahnen.FieldByName(QStringLiteral("Bez")).AsString(), CourseWidths[1], TColAlign::Left);
    course.Bare(intField(bahnen, QStringLiteral("StartCodeNr"), false), CourseWidths[2], TColAlign::Right);
    course.Bare(intField(bahnen, QStringLiteral("ZielStr"), true), CourseWidths[3], TColAlign::Right);
    course.Bare(intField(bahnen, QStringLiteral("AnzVar"), true), CourseWidths[4], TColAlign::Right);
    course.Bare(intField(bahnen, QStringLiteral("AnzTb"), true), CourseWidths[5], TColAlign::Right);
    QString block = course.Line();

    // The range applies to the leading field of the active index, so the index is chosen first. It
    // stays selected after the call; only the range is lifted again.
    bahnTeil.SetIndexName(QStringLiteral("TbNrVar"));
    bahnTeil.SetRange({bahnNr}, {bahnNr});
    for (bahnTeil.First(); !bahnTeil.Eof(); bahnTeil.Next()) {
        TInterfaceLine part(options);
        part.Bare(nr, CourseWidths[0], TColAlign::Right);
        part.Bare(intField(bahnTeil, QStringLiteral("TbNr"), true), PartNrWidth, TColAlign::Right);
        part.Bare(bahnTeil.FieldByName(QStringLiteral("Var")).AsString(), 1, TColAlign::Left);
        const db::Field &km = bahnTeil.FieldByName(QStringLiteral("BahnKm"));
        part.Quoted(FormatCourseKm(km.IsNull() ? 0.0 : km.AsFloat()), 12, TColAlign::Right);
        part.Bare(intField(bahnTeil, QStringLiteral("BahnHm"), true), 5, TColAlign::Right);
        for (int c = 1; c <= MaxPartCodes; ++c) {
            const db::Field &f = bahnTeil.FieldByName(QStringLiteral("CodeNr") + QString::number(c));
            // Null counts as -1, so a null, zero or negative code ends the list: with 31, 32 and
            // an empty CodeNr3 the line carries two codes, whatever stands in CodeNr4.
            const int code = f.IsNull() ? -1 : f.AsInteger();
            if (code <= 0)
                break;
            part.Bare(QString::number(code), 3, TColAlign::Right);
        }
        block += QStringLiteral("\r\n") + part.Line();
    }
    bahnTeil.CancelRange();
    block += QStringLiteral("\r\n") + CourseEndLine;
    return block;
}

bool WriteCourseFile(const QString &fileName, const TInterfaceOptions &options, const QList<int> &bahnNrs,
                     db::Table &bahnen, db::Table &bahnTeil)
{
    QStringList lines = CourseFileFormatLines(options).split(QStringLiteral("\r\n"));
    for (int nr : bahnNrs)
        lines += CourseFileBlock(options, nr, bahnen, bahnTeil).split(QStringLiteral("\r\n"));
    if (!writeTextLines(fileName, lines))
        return false;
    ReportUnmappableLines(fileName, lines);
    return true;
}

TCourseFileFormat CourseFileFormatOf(const TInterfaceOptions &options)
{
    TCourseFileFormat f;
    f.Ssd = options.IsSsd();
    f.Separator = options.Separator;
    f.StringDelimiter = options.TextDelimiter.isEmpty() ? QLatin1Char('"') : options.TextDelimiter.at(0);
    return f;
}

namespace {

// Cursor over one line. It keeps references, so format and line must outlive it; the position
// counts from 1 and lies past the size once the line is used up.
class FieldReader
{
public:
    FieldReader(const TCourseFileFormat &format, const QString &line) : m_format(format), m_line(line) {}
    QString next(int width)
    {
        return ReadRecordField(m_line, m_pos, m_format.Ssd ? 1 : 0, m_format.StringDelimiter, m_format.Separator,
                               width);
    }
    bool atEnd() const { return m_pos > m_line.size(); }

private:
    const TCourseFileFormat &m_format;
    const QString &m_line;
    int m_pos = 1;
};

} // namespace

// The texts are kept beside the numbers because an empty field and an unreadable one both give -1;
// only the text tells "not given" from "wrong".
TCourseLine ParseCourseLine(const TCourseFileFormat &format, const QString &line)
{
    FieldReader r(format, line);
    TCourseLine c;
    c.NrText = r.next(CourseWidths[0]);
    c.BahnNr = SafeStrToInt(c.NrText);
    c.Bez = r.next(CourseWidths[1]);
    c.StartText = r.next(CourseWidths[2]);
    c.StartCodeNr = SafeStrToInt(c.StartText);
    c.ZielText = r.next(CourseWidths[3]);
    c.ZielStr = SafeStrToInt(c.ZielText);
    c.VarText = r.next(CourseWidths[4]);
    c.AnzVar = SafeStrToInt(c.VarText);
    c.TbText = r.next(CourseWidths[5]);
    c.AnzTb = SafeStrToInt(c.TbText);
    return c;
}

TPartLine ParsePartLine(const TCourseFileFormat &format, const QString &line)
{
    // Fixed width: the part number takes 2 columns when the eighth character
    // is the variant letter, else 5 (files of older writers).
    int partWidth = PartNrWidthWide;
    // In "    1 1A" the course number fills five characters and the part number two, so index 7
    // holds the A. The size test keeps at(7) within a short line.
    if (format.Ssd && line.size() >= 8 && line.at(7).isLetter())
        partWidth = PartNrWidth;
    FieldReader r(format, line);
    TPartLine p;
    p.NrText = r.next(CourseWidths[0]);
    p.BahnNr = SafeStrToInt(p.NrText);
    p.TbNr = SafeStrToInt(r.next(partWidth));
    p.Var = r.next(1);
    p.KmText = r.next(12);
    p.HmText = r.next(5);
    p.BahnHm = SafeStrToInt(p.HmText);
    // Empty fields between codes are kept, so a code's place in the list is its place in the line.
    for (int i = 0; i < MaxPartCodes && !r.atEnd(); ++i)
        p.Codes << r.next(3);
    return p;
}

bool FormatLinesMatch(const QString &expected, const QStringList &firstLines, QChar separator)
{
    const QStringList want = expected.toUpper().split(QStringLiteral("\r\n"));
    if (want.size() < 2 || firstLines.size() < 2)
        return false;
    for (int i = 0; i < 2; ++i) {
        const QString cut = CutAtSecond(firstLines.at(i).toUpper(), separator);
        // Every string starts with the empty one, so without the first test a line that yields no
        // titles would pass.
        if (cut.isEmpty() || !want.at(i).startsWith(cut))
            return false;
    }
    return true;
}

} // namespace rdesk
