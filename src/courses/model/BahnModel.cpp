#include "courses/model/BahnModel.h"

#include "data/RlyWKDaten.h"

namespace rdesk {

namespace {

constexpr int MaxPostenTextLength = 180;
constexpr int MaxListedKombis = 9999;

void addCombinations(QString &s, int p, int anzVar, QStringList &out)
{
    if (p > s.size()) {
        out << s;
        return;
    }
    for (int v = 1; v <= anzVar; ++v) {
        s[p - 1] = VariantLetter(v);
        addCombinations(s, p + 1, anzVar, out);
    }
}

} // namespace

QString PostenText(const QVector<int> &codes)
{
    QString text;
    for (int code : codes) {
        if (code < 1)
            break;
        if (IsPflichtstreckeCode(code))
            text += QStringLiteral("<%1> ").arg(code);
        else
            text += QStringLiteral("%1 ").arg(code);
    }
    return text.left(MaxPostenTextLength);
}

QString PartLabel(int tbNr, const QString &var)
{
    return QString::number(tbNr) + var;
}

int KombiCountOf(int anzTb, int anzVar)
{
    const int n = TRlyWKDaten::PowerCapped(anzTb, anzVar);
    return n < 0 ? 0 : n;
}

bool KombiCountExceedsLimit(int anzTb, int anzVar)
{
    long long product = 1;
    for (int i = 0; i < anzTb; ++i) {
        product *= anzVar;
        if (product > MaxListedKombis)
            return true;
    }
    return false;
}

QStringList Combinations(int anzTb, int anzVar)
{
    QStringList out;
    if (anzTb < 1 || anzVar < 1 || anzTb > MaxCourseParts || anzVar > MaxVariants
        || KombiCountExceedsLimit(anzTb, anzVar))
        return out;
    QString s(anzTb, VariantLetter(1));
    out.reserve(KombiCountOf(anzTb, anzVar));
    addCombinations(s, 1, anzVar, out);
    return out;
}

bool IsCombinationOf(const QString &var, int anzTb, int anzVar)
{
    if (anzTb < 1 || var.size() != anzTb)
        return false;
    for (QChar c : var) {
        const int v = VariantNumber(c);
        if (v < 1 || v > anzVar)
            return false;
    }
    return true;
}

TLegCourseCheck CheckLegCourses(int anzL, const TLegCourseNumbers &bahnNr,
                                const std::function<int(int bahnNr)> &anzVarOf)
{
    const int legs = anzL < 0 ? 0 : (anzL > MaxLegs ? MaxLegs : anzL);
    if (legs < 1)
        return {};
    if (bahnNr[0] <= 0) {
        for (int i = 2; i <= legs; ++i) {
            if (bahnNr[i - 1] > 0)
                return {TLegCourseCheck::Incomplete, 1, 0};
        }
        return {};
    }
    for (int i = 2; i <= legs; ++i) {
        if (bahnNr[i - 1] < 0)
            return {TLegCourseCheck::Incomplete, i, 0};
    }
    for (int i = 1; i <= legs; ++i) {
        int n = 0;
        for (int j = 1; j <= legs; ++j)
            n += bahnNr[j - 1] == bahnNr[i - 1] ? 1 : 0;
        // A course that one leg runs alone may be forked all the same: its
        // variants go round the teams, not round the legs of one team.
        if (n == 1)
            continue;
        const int anzVar = anzVarOf(bahnNr[i - 1]);
        // A course of one variant is not forked: every leg that runs it runs
        // the same course (a plain relay, the same course on the first and
        // the last leg), and there is nothing to distribute.
        if (anzVar == 1)
            continue;
        if (anzVar >= 0 && anzVar != n)
            return {TLegCourseCheck::AskVariants, i, anzVar};
    }
    return {};
}

bool FillAllLegs(int anzL, TLegCourseNumbers &bahnNr, int anzVarOfLeg1)
{
    if (anzL < 1 || anzL > MaxLegs || bahnNr[0] <= 0 || anzVarOfLeg1 != anzL)
        return false;
    bool changed = false;
    for (int i = 2; i <= anzL; ++i) {
        changed = changed || bahnNr[i - 1] != bahnNr[0];
        bahnNr[i - 1] = bahnNr[0];
    }
    return changed;
}

} // namespace rdesk
