#pragma once
// Who a runner of a file is, decided as the desk relies on it, apart from
// the import's own code: the oracle of the re-read scenarios. A person is
// one person in the whole event.
//
// Names compare without regard to letter case and blanks around them, cut to
// their fields (family name 24, given name 16 characters); ids cut to theirs
// (10). The spelling the event stores decides first, over the whole event: a
// name written as other systems write it (ä ae, ö oe, ü ue, ß ss, ø oe, æ
// ae, å aa: "Müller" as "Mueller") finds a person only where no person of
// that spelling is still to be found, and a runner found by his spelling
// holds back nobody he fits only so. A runner of the file is a stored person
// by
//   1. her own id with her whole name, spelled or written the other way;
//   2. the whole name as she is spelled, whatever ids the two have;
//   3. the whole name as other systems write it;
//   4. the same id, where the family or the given name agrees (an id whose
//      two names both differ from the person's is no identity: another
//      person has it by chance, and a protocol row names it);
//   5. the family name (spelled, then as other systems write it) where one
//      side gives no given name, whatever ids two systems gave her.
// Within each, persons of the runner's own team before persons of other
// teams, the person on his own leg first (by the name written the other way
// only where she is the one person he fits so), then one on another leg
// where she is the only one he fits and he the only runner fitting her. A
// person of another team is found only where the file frees her: it reads
// her team, gives her leg to another runner (or her team's category drops
// it), and no runner of her team still to be found fits her (while 1 and 2
// are looked at: fits her so). Two runners who fit one person by her id or
// her family name take nothing of hers, whatever their legs; where two
// persons fit one runner alike, or two runners one person, the file cannot
// tell: the runner takes nobody's values, and those persons keep theirs
// (where the file gives the leg of such a person to another runner, her
// team's rows cannot hold everyone: the team stays as it was).

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <climits>
#include <utility>

namespace rdesk::test::reread {

// A name as the desk spells it, and as other systems write it.
inline QString spelled(const QString &text, int width)
{
    return text.trimmed().left(width).toLower();
}
inline QString folded(const QString &text, int width)
{
    QString t = spelled(text, width);
    for (const auto &[letter, written] : {std::pair{"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"ß", "ss"}, {"ø", "oe"},
                                          {"æ", "ae"}, {"å", "aa"}})
        t.replace(QString::fromUtf8(letter), QLatin1String(written));
    return t;
}
inline QString idKey(const QString &id)
{
    return id.trimmed().left(10);
}

// A stored person of the event (her team's id and her leg) and a runner the
// file gives (the team the file reads him into, his leg).
struct KnownRunner
{
    int person = 0, team = 0, leg = 0;
    QString family, given, id;
};
struct FileRunner
{
    int team = 0, leg = 0;
    QString family, given, id;
};
// A stored team the file reads: the legs it gives a runner, and the legs its
// category keeps.
struct ReadTeam
{
    QSet<int> given;
    int legs = INT_MAX;
};

enum class Tier { IdName, Name, Folded, Id, Family, FoldedFamily, None };

inline bool namesAgree(const KnownRunner &k, const FileRunner &r)
{
    const QString given = folded(r.given, 16);
    return folded(k.family, 24) == folded(r.family, 24) || (!given.isEmpty() && folded(k.given, 16) == given);
}

inline Tier fit(const KnownRunner &k, const FileRunner &r)
{
    const QString ki = idKey(k.id), ri = idKey(r.id);
    const bool sameId = !ki.isEmpty() && ki == ri;
    if (spelled(r.family, 24).isEmpty() && spelled(r.given, 16).isEmpty())
        return sameId ? Tier::Id : Tier::None;
    const bool family = !spelled(r.family, 24).isEmpty() && spelled(k.family, 24) == spelled(r.family, 24);
    const bool foldedFamily = !folded(r.family, 24).isEmpty() && folded(k.family, 24) == folded(r.family, 24);
    if (sameId && foldedFamily && folded(k.given, 16) == folded(r.given, 16))
        return Tier::IdName;
    if (family && spelled(k.given, 16) == spelled(r.given, 16))
        return Tier::Name;
    if (foldedFamily && folded(k.given, 16) == folded(r.given, 16))
        return Tier::Folded;
    if (sameId && namesAgree(k, r))
        return Tier::Id;
    if (folded(k.given, 16).isEmpty() || folded(r.given, 16).isEmpty())
        return family ? Tier::Family : foldedFamily ? Tier::FoldedFamily : Tier::None;
    return Tier::None;
}

// The same id on a runner and a person whose names both differ.
inline bool contradicts(const KnownRunner &k, const FileRunner &r)
{
    return !idKey(r.id).isEmpty() && idKey(k.id) == idKey(r.id) && !namesAgree(k, r);
}

struct Identity
{
    QList<int> person;                       // per runner: the stored person, 0 nobody of the event, -1 untold
    QSet<int> untold;                        // persons the file cannot tell apart from another
    QList<std::pair<int, int>> contradicted; // runner index and person: the same id, both names differ
    QSet<int> stays;                         // teams whose rows cannot hold everyone: they stay as they were
};

// `untoldTaken`: a person the file cannot tell at one tier is no longer
// found at a later one (the rule leaves it open; the oracle accepts both).
inline Identity identify(const QList<KnownRunner> &known, const QList<FileRunner> &runners,
                         const QHash<int, ReadTeam> &read, bool untoldTaken)
{
    // whether the file gives a person's leg to a runner, or drops it
    const auto leaves = [&](const KnownRunner &k) {
        const auto t = read.constFind(k.team);
        return t != read.constEnd() && (t->given.contains(k.leg) || k.leg > t->legs);
    };
    // how each runner fits each person
    QList<QList<Tier>> fits(runners.size());
    for (int i = 0; i < runners.size(); ++i)
        for (int k = 0; k < known.size(); ++k)
            fits[i] << fit(known[k], runners[i]);
    const auto bySpelling = [](Tier t) { return t == Tier::IdName || t == Tier::Name; };
    QSet<int> stays;
    Identity id;
    for (;;) {
        id = Identity();
        id.person = QList<int>(runners.size(), 0);
        QList<bool> settled(runners.size(), false);
        for (int i = 0; i < runners.size(); ++i)
            settled[i] = stays.contains(runners[i].team);
        QSet<int> taken; // indices into known
        QSet<int> untold;
        const auto free = [&](int k) { return !taken.contains(k) && !(untoldTaken && untold.contains(k)); };
        QList<int> untoldRunners; // runners the file cannot tell, of every tier
        QList<QList<int>> namesakesOf(runners.size());
        for (const Tier tier : {Tier::IdName, Tier::Name, Tier::Folded, Tier::Id, Tier::Family, Tier::FoldedFamily}) {
            // a runner of her team still to be found who fits her (while
            // spellings are looked at: by her spelling) holds her back
            const auto claimed = [&](int k) {
                for (int j = 0; j < runners.size(); ++j)
                    if (!settled[j] && runners[j].team == known[k].team && fits[j][k] != Tier::None
                        && (!bySpelling(tier) || bySpelling(fits[j][k])))
                        return true;
                return false;
            };
            const auto released = [&](int k) { return !stays.contains(known[k].team) && leaves(known[k]) && !claimed(k); };
            // the persons a runner may be at this tier: of his team, else
            // those the file frees from theirs
            const auto candidates = [&](int i) {
                QList<int> own, other;
                for (int k = 0; k < known.size(); ++k) {
                    if (!free(k) || fits[i][k] != tier)
                        continue;
                    if (known[k].team == runners[i].team)
                        own << k;
                    else if (released(k))
                        other << k;
                }
                return own.isEmpty() ? other : own;
            };
            const auto fitters = [&](int k) {
                int n = 0;
                for (int j = 0; j < runners.size(); ++j)
                    n += !settled[j] && candidates(j).contains(k) ? 1 : 0;
                return n;
            };
            QList<int> untoldNow;
            const auto cannotTell = [&](int i, const QList<int> &c) {
                id.person[i] = -1;
                settled[i] = true;
                untoldNow << c;
                namesakesOf[i] = c;
                untoldRunners << i;
            };
            if (tier == Tier::Id || tier == Tier::Family || tier == Tier::FoldedFamily) {
                // two who fit one take nothing of hers
                QList<std::pair<int, QList<int>>> shared;
                for (int i = 0; i < runners.size(); ++i) {
                    if (settled[i])
                        continue;
                    const QList<int> c = candidates(i);
                    for (int k : c)
                        if (fitters(k) > 1) {
                            shared.append({i, c});
                            break;
                        }
                }
                for (const auto &[i, c] : shared)
                    cannotTell(i, c);
                for (int k : std::as_const(untoldNow))
                    taken.insert(k);
            }
            // the person on the runner's own leg (by the name written the
            // other way: where she is the one person he fits so)
            QList<QList<int>> before(runners.size());
            for (int i = 0; i < runners.size(); ++i)
                before[i] = settled[i] ? QList<int>() : candidates(i);
            for (int i = 0; i < runners.size(); ++i) {
                if (settled[i] || (tier == Tier::Folded && before[i].size() != 1))
                    continue;
                for (int k : before[i]) {
                    if (known[k].team == runners[i].team && known[k].leg == runners[i].leg && !taken.contains(k)) {
                        id.person[i] = known[k].person;
                        settled[i] = true;
                        taken.insert(k);
                        break;
                    }
                }
            }
            // then one on another leg, where each is the other's only fit:
            // all such pairs at once, again until none is left (one found
            // may leave another runner one person, or free one he held
            // back), so that the file's order decides nothing
            for (bool more = true; more;) {
                more = false;
                QList<std::pair<int, int>> found;
                for (int i = 0; i < runners.size(); ++i) {
                    if (settled[i])
                        continue;
                    const QList<int> c = candidates(i);
                    if (c.size() == 1 && fitters(c[0]) == 1)
                        found.append({i, c[0]});
                }
                for (const auto &[i, k] : found) {
                    id.person[i] = known[k].person;
                    settled[i] = more = true;
                    taken.insert(k);
                }
            }
            // the rest the file cannot tell
            QList<std::pair<int, QList<int>>> rest;
            for (int i = 0; i < runners.size(); ++i)
                if (!settled[i])
                    rest.append({i, candidates(i)});
            for (const auto &[i, c] : rest)
                if (!c.isEmpty())
                    cannotTell(i, c);
            for (int k : std::as_const(untoldNow)) {
                untold.insert(k);
                taken.insert(k);
            }
        }
        // a team that would lose a person the file may still mean stays, and
        // so does the team of the runner who may be her
        QSet<int> more = stays;
        for (int i : std::as_const(untoldRunners))
            for (int k : std::as_const(namesakesOf[i]))
                if (leaves(known[k])) {
                    more.insert(known[k].team);
                    more.insert(runners[i].team);
                }
        for (int k : std::as_const(untold))
            id.untold.insert(known[k].person);
        if (more == stays)
            break;
        stays = more;
    }
    id.stays = stays;
    for (int i = 0; i < runners.size(); ++i) {
        if (stays.contains(runners[i].team))
            continue;
        for (const KnownRunner &k : known)
            if (k.team == runners[i].team && contradicts(k, runners[i]))
                id.contradicted.append({i, k.person});
    }
    return id;
}

} // namespace rdesk::test::reread
