/*
 * Turns stored courses into a text file with a title line and one line for each combination of
 * part variants. The part and variant counts from bahnen pass ExportRefusal first; only then does
 * ExportKombis build the letter strings, and each letter selects a record in bahnTeil by its
 * position. All lines gather in memory and are written together at the end, so a refused or absent
 * course leaves no partial output. Both tables are searched with Locate, which moves their current
 * record, so callers must not rely on its position afterwards. WriteSIManagerExport stays silent,
 * and ExportSIManager adds the messages.
 */
#include "courses/files/SIManagerExport.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/PostenCode.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "platform/Codec.h"
#include "platform/db/Table.h"

#include <QVector>

#include <algorithm>

namespace rdesk {

namespace {

constexpr int kMaxKombis = 1000;
constexpr int kMaxNumber = 99999;

// Raises variants to the power of parts: 3 parts with 2 variants give 8. It stops once the product
// passes kMaxNumber and returns 100000 as "too many", so large counts cannot overflow. Counts of
// zero or below give 1, matching the single fallback combination of ExportKombis.
qint64 kombiCount(int parts, int variants)
{
    if (parts <= 0 || variants <= 0)
        return 1;
    qint64 n = 1;
    for (int i = 0; i < parts; ++i) {
        n *= variants;
        if (n > kMaxNumber)
            return kMaxNumber + 1;
    }
    return n;
}

} // namespace

QString ExportHeaderLine(QChar separator)
{
    QStringList titles;
    for (const char *key : {"Bahnnummer", "Bahn", "km_Kilometer", "Hm_Climbmeter", "Start", "Ziel"})
        titles << Translate(QLatin1String(key));
    const QString posten = Translate(QStringLiteral("Posten"));
    for (int i = 1; i <= MaxPartCodes; ++i)
        titles << posten + QString::number(i);
    return titles.join(separator);
}

QStringList ExportKombis(int parts, int variants)
{
    const int t = std::max(parts, 0);
    const int v = std::min(variants, MaxVariants);
    QStringList result;
    const qint64 count = kombiCount(t, v);
    // The fallback keeps one letter per part: 3 parts without variants give "AAA", no parts give
    // an empty string. It also keeps a huge count from filling the list.
    if (t == 0 || v <= 0 || count > kMaxNumber) {
        result << QString(t, u'A');
        return result;
    }
    QVector<int> digits(t, 0);
    for (qint64 i = 0; i < count; ++i) {
        QString s;
        for (int d : digits)
            s += VariantLetter(d + 1);
        result << s;
        // Counts up like an odometer: a digit that reaches v returns to 0 and carries to its left.
        // With 2 parts and 2 variants, 0 1 becomes 1 0, so "AB" is followed by "BA".
        for (int p = t - 1; p >= 0; --p) {
            if (++digits[p] < v)
                break;
            digits[p] = 0;
        }
    }
    return result;
}

QString ExportRefusal(int bahnNr, qint64 kombis)
{
    const QString course = Translate(QStringLiteral("Bahn")) + u' ' + QString::number(bahnNr) + QStringLiteral(": ");
    if (kombis > kMaxKombis)
        return course + Translate(QStringLiteral("mehr als 1000 Kombinationen, die Nummern waeren doppelt"));
    // The highest number used is bahnNr * 1000 + kombis - 1, because combinations count from 0.
    // Course 99 with 1000 combinations ends at 99999 and just fits; course 100 starts at 100000
    // and does not.
    if (bahnNr <= 0 || qint64(bahnNr) * 1000 + kombis - 1 > kMaxNumber)
        return course + Translate(QStringLiteral("die Kombinations-Nummern passen nicht in 5 Stellen"));
    return {};
}

TSIExportResult WriteSIManagerExport(TRlyWKDaten &daten, const QString &fileName, const TInterfaceOptions &options,
                                     const QList<int> &bahnNrs, db::Table &bahnen, db::Table &bahnTeil)
{
    TSIExportResult result;
    QStringList lines{ExportHeaderLine(options.Separator)};
    for (int nr : bahnNrs) {
        if (!bahnen.Locate(QStringLiteral("BahnNr"), nr))
            continue;
        const int parts = bahnen.FieldByName(QStringLiteral("AnzTb")).AsInteger();
        const int variants = bahnen.FieldByName(QStringLiteral("AnzVar")).AsInteger();
        // Must come before ExportKombis: it limits the list to 1000 entries, which keeps the line
        // numbers below distinct.
        const QString refusal = ExportRefusal(nr, kombiCount(parts, variants));
        if (!refusal.isEmpty()) {
            result.Refused << refusal;
            continue;
        }
        const QString bez = bahnen.FieldByName(QStringLiteral("Bez")).AsString();
        const QString start = FieldIntToRptStr(bahnen.FieldByName(QStringLiteral("StartCodeNr")), false);
        const QString ziel = FieldIntToRptStr(bahnen.FieldByName(QStringLiteral("ZielStr")), true);
        const QStringList kombis = ExportKombis(parts, variants);
        for (qsizetype i = 0; i < kombis.size(); ++i) {
            const QString &kombi = kombis.at(i);
            double km = 0.0;
            int hm = 0;
            int controls = 0;
            daten.BahnTeilData(nr, bahnTeil, kombi, km, hm, controls);
            TInterfaceLine line(options);
            // Course 12 with combination "BA", at index 2 of AA, AB, BA, BB, gets the number
            // 12002.
            line.Bare(QString::number(nr * 1000 + int(i % 1000)), 5, TColAlign::Right);
            line.Quoted(bez + u' ' + kombi, 30, TColAlign::Left);
            line.Quoted(QString::number(km, 'f', 1), 12, TColAlign::Right);
            line.Bare(QString::number(hm), 5, TColAlign::Right);
            line.Bare(start, 3, TColAlign::Right);
            line.Bare(ziel, 5, TColAlign::Right);
            for (qsizetype p = 0; p < kombi.size(); ++p) {
                // The letter at position p is the variant of part p + 1, so "BA" takes variant B
                // of part 1 and variant A of part 2. A part without a record adds no controls, but
                // the line is still written.
                if (!bahnTeil.Locate(QStringLiteral("BahnNr;TbNr;Var"),
                                     QVariantList{nr, int(p + 1), QString(kombi.at(p))}))
                    continue;
                for (int c = 1; c <= MaxPartCodes; ++c) {
                    const db::Field &f = bahnTeil.FieldByName(QStringLiteral("CodeNr") + QString::number(c));
                    // Null counts like zero or a negative code: it ends the part's list, so codes
                    // after a gap are not exported.
                    const int code = f.IsNull() ? -1 : f.AsInteger();
                    if (code <= 0)
                        break;
                    line.Bare(QString::number(code), 3, TColAlign::Right);
                }
            }
            lines << line.Line();
            ++result.Lines;
        }
    }
    result.Written = writeTextLines(fileName, lines);
    if (result.Written)
        for (const QString &l : lines)
            result.Unmappable.Add(l);
    return result;
}

TSIExportResult ExportSIManager(TRlyWKDaten &daten, const QString &fileName, const TInterfaceOptions &options,
                                const QList<int> &bahnNrs, db::Table &bahnen, db::Table &bahnTeil)
{
    TSIExportResult result = WriteSIManagerExport(daten, fileName, options, bahnNrs, bahnen, bahnTeil);
    // A failed write returns here, so refused courses are not reported in that case.
    if (!result.Written) {
        ShowError(Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")) + u' ' + MessageArg(fileName));
        return result;
    }
    if (!result.Refused.isEmpty())
        ShowError(Translate(QStringLiteral("Diese Bahnen wurden nicht exportiert:")) + QStringLiteral("\\n")
                  + result.Refused.join(QStringLiteral("\\n")));
    result.Unmappable.Show(fileName);
    return result;
}

} // namespace rdesk
