#pragma once
// Who a runner of a file is, decided as the desk relies on it, apart from
// the import's own code: the oracle of the re-read scenarios.
//
// Names compare without regard to letter case and blanks around them, cut to
// their fields (family name 24, given name 16 characters), with the German
// transliteration folded (ä = ae, ö = oe, ü = ue, ß = ss); ids cut to theirs
// (10). A runner of the file is a stored person of his team by
//   1. the whole name, whatever ids the two have;
//   2. the same id, where the family or the given name agrees (an id whose
//      two names both differ from the person's is no identity: another
//      person has it by chance, and a protocol row names it);
//   3. the family name where one side gives no given name: on the runner's
//      own leg whatever the ids, on another leg where the ids do not differ.
// Within each, the person on the runner's own leg first, then one on another
// leg where she is the only one he fits and he the only runner fitting her.
// Where two persons fit one runner, or two runners one person, equally well
// the file cannot tell: the runner takes nobody's values, and those persons
// keep theirs.

#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace rdesk::test::reread {

// A name (or id) as the comparison sees it.
inline QString folded(const QString &text, int width)
{
    QString t = text.trimmed().left(width).toLower();
    t.replace(QStringLiteral("ä"), QStringLiteral("ae"));
    t.replace(QStringLiteral("ö"), QStringLiteral("oe"));
    t.replace(QStringLiteral("ü"), QStringLiteral("ue"));
    t.replace(QStringLiteral("ß"), QStringLiteral("ss"));
    return t;
}
inline QString idKey(const QString &id)
{
    return id.trimmed().left(10);
}

// A stored person of the team and a runner the file gives for a leg.
struct KnownRunner
{
    int person = 0, leg = 0;
    QString family, given, id;
};
struct FileRunner
{
    int leg = 0;
    QString family, given, id;
};

enum class Tier { Name, Id, Family, None };

inline bool namesAgree(const KnownRunner &k, const FileRunner &r)
{
    const QString given = folded(r.given, 16);
    return folded(k.family, 24) == folded(r.family, 24) || (!given.isEmpty() && folded(k.given, 16) == given);
}

inline Tier fit(const KnownRunner &k, const FileRunner &r)
{
    const QString kf = folded(k.family, 24), rf = folded(r.family, 24);
    const QString kg = folded(k.given, 16), rg = folded(r.given, 16);
    const QString ki = idKey(k.id), ri = idKey(r.id);
    const bool family = !rf.isEmpty() && kf == rf;
    const bool bothIds = !ki.isEmpty() && !ri.isEmpty();
    if (family && kg == rg)
        return Tier::Name;
    if (bothIds && ki == ri && namesAgree(k, r))
        return Tier::Id;
    if (family && (kg.isEmpty() || rg.isEmpty()) && (k.leg == r.leg || !bothIds || ki == ri))
        return Tier::Family;
    return Tier::None;
}

// The same id on a runner and a person whose names both differ.
inline bool contradicts(const KnownRunner &k, const FileRunner &r)
{
    return !idKey(r.id).isEmpty() && idKey(k.id) == idKey(r.id) && !namesAgree(k, r);
}

struct Identity
{
    QList<int> person;                       // per runner: the stored person, 0 nobody of the team, -1 untold
    QSet<int> untold;                        // persons the file cannot tell apart from another
    QList<std::pair<int, int>> contradicted; // runner index and person: the same id, both names differ
};

// `untoldTaken`: a person the file cannot tell at one tier is no longer
// found at a later one (the rule leaves it open; the oracle accepts both).
inline Identity identify(const QList<KnownRunner> &known, const QList<FileRunner> &runners, bool untoldTaken)
{
    Identity id;
    id.person = QList<int>(runners.size(), 0);
    QList<bool> settled(runners.size(), false);
    QSet<int> taken; // indices into known
    QSet<int> untold;
    const auto free = [&](int k) { return !taken.contains(k) && !(untoldTaken && untold.contains(k)); };
    for (const Tier tier : {Tier::Name, Tier::Id, Tier::Family}) {
        // the person on the runner's own leg
        for (int i = 0; i < runners.size(); ++i) {
            if (settled[i])
                continue;
            for (int k = 0; k < known.size(); ++k) {
                if (known[k].leg == runners[i].leg && free(k) && fit(known[k], runners[i]) == tier) {
                    id.person[i] = known[k].person;
                    settled[i] = true;
                    taken.insert(k);
                    break;
                }
            }
        }
        // then one on another leg, where each is the other's only fit
        const auto candidates = [&](int i) {
            QList<int> found;
            for (int k = 0; k < known.size(); ++k)
                if (free(k) && fit(known[k], runners[i]) == tier)
                    found << k;
            return found;
        };
        for (bool more = true; more;) {
            more = false;
            for (int i = 0; i < runners.size(); ++i) {
                if (settled[i])
                    continue;
                const QList<int> c = candidates(i);
                if (c.size() != 1)
                    continue;
                int rivals = 0;
                for (int j = 0; j < runners.size(); ++j)
                    rivals += !settled[j] && j != i && fit(known[c[0]], runners[j]) == tier ? 1 : 0;
                if (rivals > 0)
                    continue;
                id.person[i] = known[c[0]].person;
                settled[i] = more = true;
                taken.insert(c[0]);
            }
        }
        // the rest the file cannot tell
        QList<int> untoldNow;
        for (int i = 0; i < runners.size(); ++i) {
            if (settled[i])
                continue;
            const QList<int> c = candidates(i);
            if (c.isEmpty())
                continue;
            id.person[i] = -1;
            settled[i] = true;
            untoldNow << c;
        }
        for (int k : untoldNow) {
            untold.insert(k);
            id.untold.insert(known[k].person);
        }
    }
    for (int i = 0; i < runners.size(); ++i)
        for (const KnownRunner &k : known)
            if (contradicts(k, runners[i]))
                id.contradicted.append({i, k.person});
    return id;
}

} // namespace rdesk::test::reread
