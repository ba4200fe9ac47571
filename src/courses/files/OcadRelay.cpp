/*
 * Reads lines of an OCAD relay export and derives parts and variants from the code sequences of
 * the legs. ParseOcadLine turns one line into codes with distances, OcadJoinControls finds the
 * codes that end a part, and OcadVariantStrings cuts the legs at these joins and letters the
 * different sections. Both derivation functions read a sequence only up to its first code that is
 * not positive. The order of the legs matters: the first one supplies the candidates for joins,
 * and letters are given as new sections turn up.
 */
#include "courses/files/OcadRelay.h"

#include "courses/files/BahnDatei.h"
#include "data/Allgemein.h"
#include "data/PostenCode.h"

#include <algorithm>
#include <vector>

namespace rdesk {

TOcadLeg ParseOcadLine(const QString &line)
{
    TOcadLeg leg;
    leg.Line = line;
    QStringList f;
    for (int pos = 1; pos <= line.size();) {
        const int before = pos;
        f << ReadCsvField(pos, line, QLatin1Char(';'), QLatin1Char('"')).trimmed();
        if (pos <= before)
            break;
    }
    // Empty fields at the end would otherwise pass for the last pair, which the loop below takes
    // as the finish.
    while (!f.isEmpty() && f.back().isEmpty())
        f.removeLast();
    if (f.size() > 2) {
        const QString nr = f.at(2);
        const int dot = nr.indexOf(u'.');
        if (dot >= 1) {
            leg.StartNr = SafeStrToInt(nr.left(dot));
            leg.LNr = SafeStrToInt(nr.mid(dot + 1));
            leg.NumberOk = true;
        }
    }
    if (f.size() > 4)
        leg.BahnHm = SafeStrToInt(f.at(4));
    if (f.size() > 5)
        leg.StartCodeNr = SafeStrToInt(f.at(5).mid(1));
    double pending = 0.0;
    for (qsizetype i = 6; i < f.size(); i += 2) {
        double d = 0.0;
        if (!ParseCourseKm(f.at(i), d) || d < 0.0 || d > 1000.0)
            d = 0.0;
        // With 0.5;31;0.3;x;0.4;32;0.2;F1 control 31 gets 0.5, control 32 gets 0.3 + 0.4 = 0.7 and
        // the finish 0.2.
        pending += d;
        const QString code = i + 1 < f.size() ? f.at(i + 1) : QString();
        // The last pair counts as the finish whatever its code.
        const bool last = i + 2 >= f.size();
        if (last || code.startsWith(u'F', Qt::CaseInsensitive)) {
            leg.HasFinish = true;
            leg.FinishKm = pending;
            break;
        }
        bool ok = false;
        const int c = code.toInt(&ok);
        if (!ok || c <= 0 || c > 999)
            continue; // dropped; its distance goes to the next kept point
        if (leg.Codes.size() >= MaxPartCodes)
            continue;
        leg.Codes << c;
        leg.Dists << pending;
        pending = 0.0;
    }
    return leg;
}

// Candidates are the codes of the first leg from its second on. One is dropped when a leg lacks
// it, and marked when a leg reaches it from another control than the first leg does. With legs 31
// 32 33 100 and 31 34 33 100, 32 is dropped, 33 is marked because it follows 32 in one leg and 34
// in the other, and 100 is marked from the start as the last candidate: the joins are 33 and 100.
QVector<int> OcadJoinControls(const QList<QVector<int>> &legs)
{
    struct Candidate
    {
        int code;
        int pred;
        bool marked;
    };
    if (legs.isEmpty())
        return {};
    const QVector<int> &first = legs.front();
    std::vector<Candidate> cands;
    for (qsizetype i = 1; i < first.size() && first.at(i) > 0; ++i)
        cands.push_back({first.at(i), 0, false});
    for (size_t j = 0; j < cands.size(); ++j) {
        if (j + 1 == cands.size())
            cands[j].pred = cands[j].code;
        else
            cands[j].pred = j == 0 ? 1 : cands[j - 1].code;
        cands[j].marked = cands[j].pred == cands[j].code;
    }
    for (const QVector<int> &row : legs) {
        qsizetype n = 0;
        while (n < row.size() && row.at(n) > 0)
            ++n;
        // Runs backwards, so that an erase moves only candidates already handled for this leg.
        for (size_t jj = cands.size(); jj-- > 0;) {
            qsizetype k = -1;
            for (qsizetype i = 0; i < n; ++i) {
                if (row.at(i) == cands[jj].code) {
                    k = i;
                    break;
                }
            }
            if (k < 0) {
                cands.erase(cands.begin() + std::ptrdiff_t(jj));
                // After the erase this index holds the following candidate, whose predecessor is
                // no longer common to the legs.
                if (jj + 1 < cands.size())
                    cands[jj].marked = true;
            } else if (k > 0 && row.at(k - 1) != cands[jj].pred) {
                cands[jj].marked = true;
                cands[jj].pred = cands[jj].code;
            }
        }
    }
    QVector<int> joins;
    for (const Candidate &c : cands) {
        if (c.marked)
            joins << c.code;
    }
    return joins;
}

QStringList OcadVariantStrings(const QList<QVector<int>> &legs, const QVector<int> &joins, int variants,
                               QList<QList<QVector<int>>> *sections)
{
    const int v = std::clamp(variants, 0, MaxVariants);
    QList<QList<QVector<int>>> parts(joins.size(), QList<QVector<int>>(v));
    QStringList result;
    for (const QVector<int> &row : legs) {
        qsizetype n = 0;
        while (n < row.size() && row.at(n) > 0)
            ++n;
        qsizetype pos = 0;
        QString var;
        bool ok = true;
        for (qsizetype t = 0; t < joins.size() && ok; ++t) {
            ok = false;
            for (int j = 0; j < v; ++j) {
                QVector<int> &codes = parts[t][j];
                // Slots fill in order, so the first empty one means that no known section matched;
                // the leg's own section up to and including the join goes in there.
                if (codes.isEmpty()) {
                    qsizetype k = -1;
                    for (qsizetype i = pos; i < n; ++i) {
                        if (row.at(i) == joins.at(t)) {
                            k = i;
                            break;
                        }
                    }
                    if (k < 0)
                        break;
                    codes = row.mid(pos, k - pos + 1);
                    var += VariantLetter(j + 1);
                    pos = k + 1;
                    ok = true;
                    break;
                }
                bool equal = true;
                for (qsizetype i = 0; i < codes.size() && equal; ++i) {
                    if (pos + i >= MaxPartCodes)
                        break;
                    equal = pos + i < n && row.at(pos + i) == codes.at(i);
                }
                if (equal) {
                    var += VariantLetter(j + 1);
                    pos += codes.size();
                    ok = true;
                    break;
                }
            }
        }
        // A leg that misses a join or finds all variants taken by other sections gets an empty
        // string; sections it filled before that stay.
        result << (ok ? var : QString());
    }
    if (sections)
        *sections = parts;
    return result;
}

} // namespace rdesk
