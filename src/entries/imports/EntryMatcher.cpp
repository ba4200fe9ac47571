#include "entries/imports/EntryMatcher.h"

#include "platform/db/Database.h"
#include "platform/db/RawStatement.h"

#include <QSqlQuery>
#include <QVarLengthArray>

#include <algorithm>

namespace rdesk::mldimport {

QVariant TRunnerPerson::value(int field) const
{
    if (isNull(field))
        return QVariant();
    return isText(field) ? QVariant(m_texts[textOf(field)]) : QVariant(m_numbers[field]);
}

void TRunnerPerson::setValue(int field, const QVariant &value)
{
    const quint16 bit = quint16(1u << field);
    m_null = value.isNull() ? quint16(m_null | bit) : quint16(m_null & ~bit);
    if (isText(field))
        m_texts[textOf(field)] = value.isNull() ? QString() : value.toString();
    else
        m_numbers[field] = value.isNull() ? 0 : value.toLongLong();
}

void TRunnerPerson::setText(int field, QString text)
{
    m_null = quint16(m_null & ~(1u << field));
    m_texts[textOf(field)] = std::move(text);
}

void TRunnerPerson::setNumber(int field, qint64 number)
{
    m_null = quint16(m_null & ~(1u << field));
    m_numbers[field] = number;
}

bool TRunnerPerson::nobody() const
{
    return NobodyYet(name, vorname, dbId());
}

namespace {

using NameKeys = TNameKeys;

NameKeys keysOf(const QString &name, const QString &vorname, const QString &dbId)
{
    return TNameKeys::Of(name, vorname, dbId);
}

// A stored person the protocol knows by no name: "N.N." or nothing.
bool namesNobody(const TRunnerPerson &p)
{
    return NamesNobody(p.name, p.vorname);
}

void appendAll(QList<int> &to, const QHash<QString, QList<int>> &from, const QString &key)
{
    if (key.isEmpty())
        return;
    const auto it = from.constFind(key);
    if (it != from.constEnd())
        to += it.value();
}

} // namespace

TPersonFit personFit(const TRunnerPerson &p, const QString &name, const QString &vorname, const QString &dbId)
{
    if (p.nobody())
        return TPersonFit::None;
    return FitNameKeys(keysOf(p.name, p.vorname, p.dbId()), namesNobody(p), keysOf(name, vorname, dbId));
}

// ---- The persons of the event -----------------------------------------------------------------

namespace {

QString personColumns()
{
    QString columns;
    for (const char *name : PersonFields)
        columns += QStringLiteral(", s.") + QLatin1String(name);
    return columns;
}

// The persons of the rows of `q` (team, row, leg, name, given name, the
// person fields, read-out, its card).
QList<TRunnerPerson> readPersons(db::RawStatement &q, int expected = 0)
{
    QList<TRunnerPerson> persons;
    persons.reserve(expected);
    while (q.step()) {
        TRunnerPerson p;
        p.team = int(q.intValue(0));
        p.rowId = int(q.intValue(1));
        p.leg = int(q.intValue(2));
        p.name = q.text(3);
        p.vorname = q.text(4);
        // each value as the field keeps it, without a QVariant where the
        // engine holds it so (a text, an integer)
        for (int i = 0; i < PersonFieldCount; ++i) {
            const int column = 5 + i;
            if (q.isNull(column))
                p.setValue(i, QVariant());
            else if (TRunnerPerson::isText(i))
                p.setText(i, q.text(column));
            else if (q.isInteger(column))
                p.setNumber(i, q.intValue(column));
            else
                p.setValue(i, q.value(column));
        }
        p.readOut = q.intValue(5 + PersonFieldCount);
        p.readOutCard = int(q.intValue(6 + PersonFieldCount));
        persons.append(std::move(p));
    }
    q.reset();
    return persons;
}

QString personSelect(const QString &where)
{
    return QStringLiteral("SELECT s.StIdNr, s.IdNr, s.LNr, COALESCE(s.Name, ''), COALESCE(s.Vorname, '')%1, "
                          "COALESCE(r.\"_rid\", 0), COALESCE(r.SIKartenNr, -1) FROM TeilnSt s "
                          "LEFT JOIN SITeiln r ON r.IdNr = s.IdNr %2 ORDER BY s.StIdNr, s.LNr, s.IdNr")
        .arg(personColumns(), where);
}

} // namespace

QList<TRunnerPerson> loadTeamPersons(db::Database &d, int teamId)
{
    db::RawStatement q(d.handle(), personSelect(QStringLiteral("WHERE s.StIdNr = ?")), QStringLiteral("TeilnSt"));
    q.bindInt(0, teamId);
    return readPersons(q);
}

void TEventPersons::Load(db::Database &d)
{
    // every runner row of the event: read straight from the engine, without
    // the row cache of a query
    db::RawStatement q(d.handle(), personSelect(QString()), QStringLiteral("TeilnSt"));
    Set(readPersons(q, d.scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt"), {}, QStringLiteral("TeilnSt")).toInt()));
}

void TEventPersons::LoadTeam(db::Database &d, int teamId)
{
    Set(loadTeamPersons(d, teamId));
}

void TEventPersons::Set(QList<TRunnerPerson> persons)
{
    m_all = std::move(persons);
    index();
}

void TEventPersons::index()
{
    m_byTeam.clear();
    m_onLeg.clear();
    m_keys.clear();
    m_keys.reserve(m_all.size());
    for (auto *h : {&m_byName, &m_byFolded, &m_byId, &m_noGiven, &m_noGivenFolded})
        h->clear();
    m_byFamily.reset();
    m_onLeg.reserve(m_all.size());
    m_byName.reserve(m_all.size());
    for (int i = 0; i < m_all.size(); ++i) {
        const TRunnerPerson &p = m_all.at(i);
        m_keys.append(keysOf(p.name, p.vorname, p.dbId()));
        m_byTeam[p.team].append(i);
        if (p.nobody())
            continue;
        const NameKeys &k = m_keys.last();
        m_byName[k.whole].append(i);
        if (k.foldedWhole != k.whole)
            m_byFolded[k.foldedWhole].append(i);
        if (!k.id.isEmpty())
            m_byId[k.id].append(i);
        // a family name alone fits only where one side gives no given name
        if (!k.family().isEmpty() && k.foldedGiven().isEmpty()) {
            m_noGiven[k.family().toString()].append(i);
            if (k.foldedFamily() != k.family())
                m_noGivenFolded[k.foldedFamily().toString()].append(i);
        }
    }
    // the first row of a leg is its person
    for (int i = int(m_all.size()) - 1; i >= 0; --i)
        m_onLeg.insert(legKey(m_all.at(i).team, m_all.at(i).leg), i);
}

void TEventPersons::DropNameLookups()
{
    m_keys = QList<TNameKeys>();
    for (auto *h : {&m_byName, &m_byFolded, &m_byId, &m_noGiven, &m_noGivenFolded})
        *h = QHash<QString, QList<int>>();
    m_byFamily.reset();
}

QList<int> TEventPersons::Candidates(const TNameKeys &k) const
{
    QList<int> found;
    const bool folds = k.foldedWhole != k.whole;
    // (a person whose folded name is her spelled one is found by it)
    appendAll(found, m_byName, k.whole);
    if (folds)
        appendAll(found, m_byName, k.foldedWhole);
    appendAll(found, m_byFolded, k.foldedWhole);
    appendAll(found, m_byId, k.id);
    if (!k.family().isEmpty()) {
        // the family name: of persons without a given name, or where the
        // runner gives none, of all
        const bool familyFolds = k.foldedFamily() != k.family();
        const QHash<QString, QList<int>> *spelled = &m_noGiven, *folded = &m_noGivenFolded;
        if (k.foldedGiven().isEmpty()) {
            if (!m_byFamily) {
                m_byFamily.emplace();
                for (int i = 0; i < m_all.size(); ++i) {
                    const NameKeys &p = m_keys.at(i);
                    if (m_all.at(i).nobody() || p.family().isEmpty())
                        continue;
                    m_byFamily->first[p.family().toString()].append(i);
                    if (p.foldedFamily() != p.family())
                        m_byFamily->second[p.foldedFamily().toString()].append(i);
                }
            }
            spelled = &m_byFamily->first;
            folded = &m_byFamily->second;
        }
        appendAll(found, *spelled, k.family().toString());
        if (familyFolds)
            appendAll(found, *spelled, k.foldedFamily().toString());
        appendAll(found, *folded, k.foldedFamily().toString());
    }
    if (found.size() > 1) {
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    return found;
}

QList<int> TEventPersons::Candidates(const QString &name, const QString &vorname, const QString &dbId) const
{
    return Candidates(keysOf(name, vorname, dbId));
}

QList<int> TEventPersons::WithWholeName(const TNameKeys &k) const
{
    QList<int> found;
    appendAll(found, m_byName, k.whole);
    if (k.foldedWhole != k.whole)
        appendAll(found, m_byName, k.foldedWhole);
    appendAll(found, m_byFolded, k.foldedWhole);
    if (found.size() > 1) {
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    return found;
}

// ---- Who each runner of the file is ----------------------------------------------------------

namespace {

class PersonDecision
{
public:
    PersonDecision(const TEventPersons &persons, const QList<TFileRunner> &runners, const QHash<int, TFileTeam> &teams)
        : m_p(persons), m_runners(runners), m_teams(teams)
    {
        // the persons each runner fits, with the fit, looked up once (the
        // fits of runner i: m_fits from m_firstFit[i] to m_firstFit[i + 1])
        m_fits.reserve(runners.size() + runners.size() / 4);
        m_firstFit.reserve(runners.size() + 1);
        m_ownLeg = QList<int>(runners.size(), -1);
        m_ownFit = QList<TPersonFit>(runners.size(), TPersonFit::None);
        m_runnerKeys.reserve(runners.size());
        for (int i = 0; i < runners.size(); ++i) {
            const TFileRunner &r = runners.at(i);
            m_runnerKeys.append(r.keys.whole.isNull() ? keysOf(r.name, r.vorname, r.dbId) : r.keys);
            const NameKeys &rk = m_runnerKeys.last();
            QList<int> candidates = persons.Candidates(rk);
            const int own = persons.OnLeg(r.team, r.leg);
            m_ownLeg[i] = own;
            if (own >= 0 && !candidates.contains(own))
                candidates.append(own);
            m_firstFit.append(int(m_fits.size()));
            for (int person : std::as_const(candidates)) {
                const TRunnerPerson &p = persons.at(person);
                if (p.nobody())
                    continue;
                const TPersonFit fit = FitNameKeys(persons.Keys(person), namesNobody(p), rk);
                if (fit == TPersonFit::None)
                    continue;
                m_fits.append({person, fit, p.team == r.team});
                if (person == own)
                    m_ownFit[i] = fit;
            }
        }
        m_firstFit.append(int(m_fits.size()));
    }

    TEventMatch decide()
    {
        TEventMatch result;
        for (;;) {
            result = decideOnce();
            // a team whose rows cannot hold everyone stays as it was: its
            // runners take no one, and its persons stay where they are
            QSet<int> refused = m_refused;
            for (int i = 0; i < m_runners.size(); ++i) {
                if (m_refused.contains(m_runners.at(i).team))
                    continue;
                for (int person : std::as_const(result.runners.at(i).namesakes)) {
                    const TRunnerPerson &p = m_p.at(person);
                    if (!leaves(p))
                        continue;
                    // her team stays, and so does the runner's: a runner who
                    // may be her takes no one, nor is he one new
                    for (const int team : {p.team, m_runners.at(i).team}) {
                        QList<int> &displaced = m_displaced[team];
                        if (!displaced.contains(person))
                            displaced.append(person);
                        refused.insert(team);
                    }
                }
            }
            if (refused == m_refused)
                break;
            m_refused = refused;
        }
        for (auto it = m_displaced.begin(); it != m_displaced.end(); ++it)
            std::sort(it->begin(), it->end());
        result.displaced = m_displaced;
        return result;
    }

private:
    struct Fit
    {
        int person;
        TPersonFit fit;
        bool ownTeam; // she is of the runner's team
    };

    // The first stage: her spelling, or her id with her whole name.
    static bool bySpelling(TPersonFit fit) { return fit == TPersonFit::IdName || fit == TPersonFit::Name; }

    // Whether the file gives the person's leg to a runner, or her team's
    // category drops it.
    bool leaves(const TRunnerPerson &p) const
    {
        const auto team = m_teams.constFind(p.team);
        return team != m_teams.constEnd() && (team->givenLegs.contains(p.leg) || p.leg > team->legs);
    }
    // Whether runners of other teams may find her: the file frees her leg
    // and no runner of her team still to be found fits her (`claim`).
    bool released(int person) const
    {
        const TRunnerPerson &p = m_p.at(person);
        return !m_refused.contains(p.team) && leaves(p) && !m_claimed.contains(person);
    }
    // The persons a runner of their own team still to be found fits: while
    // spellings are matched, those he fits by her spelling (a runner found
    // by his spelling, or one who fits her only folded, keeps nobody from
    // another team's runner who spells her alike); later, by any fit.
    void claim(TPersonFit tier, const QList<bool> &settled)
    {
        m_claimed.clear();
        const bool spelled = bySpelling(tier);
        for (int i = 0; i < settled.size(); ++i) {
            if (settled.at(i))
                continue;
            for (int k = m_firstFit.at(i); k < m_firstFit.at(i + 1); ++k) {
                const Fit &f = m_fits.at(k);
                if (f.ownTeam && (!spelled || bySpelling(f.fit)))
                    m_claimed.insert(f.person);
            }
        }
    }

    TEventMatch decideOnce()
    {
        const int n = int(m_runners.size());
        TEventMatch result;
        result.runners = QList<TPersonMatch>(n);
        QList<TPersonMatch> &match = result.runners;
        QList<bool> settled(n, false);
        for (int i = 0; i < n; ++i)
            settled[i] = m_refused.contains(m_runners.at(i).team);
        // persons found, and persons the file may mean but cannot tell:
        // nobody takes them at a later step
        QSet<int> taken;
        QList<QList<int>> cand(n);
        QHash<int, int> fitters; // person -> runners she fits at the tier
        for (const TPersonFit tier : {TPersonFit::IdName, TPersonFit::Name, TPersonFit::FoldedName, TPersonFit::Id,
                                      TPersonFit::FamilyName, TPersonFit::FoldedFamilyName}) {
            const auto collect = [&] {
                claim(tier, settled);
                fitters.clear();
                for (int i = 0; i < n; ++i) {
                    cand[i].clear();
                    if (settled[i])
                        continue;
                    // persons of his own team first
                    QList<int> other;
                    for (int k = m_firstFit.at(i); k < m_firstFit.at(i + 1); ++k) {
                        const Fit &f = m_fits.at(k);
                        if (f.fit != tier || taken.contains(f.person))
                            continue;
                        if (f.ownTeam)
                            cand[i].append(f.person);
                        else if (released(f.person))
                            other.append(f.person);
                    }
                    if (cand[i].isEmpty())
                        cand[i] = other;
                    for (int p : std::as_const(cand[i]))
                        ++fitters[p];
                }
            };
            const auto settle = [&](int i, int person) {
                match[i].person = person;
                settled[i] = true;
                taken.insert(person);
            };
            QList<int> untold;
            const bool folded = tier == TPersonFit::FoldedName || tier == TPersonFit::FoldedFamilyName;
            const auto cannotTell = [&](int i) {
                match[i].namesakes = cand[i];
                match[i].folded = folded;
                for (int p : std::as_const(cand[i]))
                    match[i].shared = match[i].shared || fitters.value(p) > 1;
                settled[i] = true;
                untold += cand[i];
            };
            if (bySpelling(tier)) {
                // her spelling on the runner's own leg: her, before any other
                // runner or person is looked at
                for (int i = 0; i < n; ++i) {
                    const int own = m_ownLeg.at(i);
                    if (!settled[i] && own >= 0 && m_ownFit.at(i) == tier && !taken.contains(own))
                        settle(i, own);
                }
            } else if (tier == TPersonFit::FoldedName) {
                // the folded name on his own leg: her, where she is the only
                // person left he fits so (else the file cannot tell which)
                collect();
                for (int i = 0; i < n; ++i) {
                    const int own = m_ownLeg.at(i);
                    if (!settled[i] && own >= 0 && cand[i].size() == 1 && cand[i].first() == own && !taken.contains(own))
                        settle(i, own);
                }
            } else {
                // two runners who fit one person by her id or her family name
                // take nothing of hers, whatever their legs
                collect();
                for (int i = 0; i < n; ++i)
                    if (!settled[i]
                        && std::any_of(cand[i].cbegin(), cand[i].cend(), [&](int p) { return fitters.value(p) > 1; }))
                        cannotTell(i);
                for (int p : std::as_const(untold))
                    taken.insert(p);
                // the person on the runner's own leg
                collect();
                for (int i = 0; i < n; ++i) {
                    const int own = m_ownLeg.at(i);
                    if (!settled[i] && own >= 0 && !taken.contains(own) && cand[i].contains(own))
                        settle(i, own);
                }
            }
            // then persons elsewhere, each fitting one runner alone whom she
            // alone fits, until no more are found (one found may leave
            // another runner one person, or free a person he claimed)
            for (bool found = true; found;) {
                found = false;
                collect();
                for (int i = 0; i < n; ++i) {
                    if (!settled[i] && cand[i].size() == 1 && fitters.value(cand[i].first()) == 1) {
                        settle(i, cand[i].first());
                        found = true;
                    }
                }
            }
            // the file cannot tell who they are: nobody takes these persons
            collect();
            for (int i = 0; i < n; ++i)
                if (!settled[i] && !cand[i].isEmpty())
                    cannotTell(i);
            for (int p : std::as_const(untold))
                taken.insert(p);
        }
        // an id of a team mate under another name is said
        for (int i = 0; i < n; ++i) {
            const TFileRunner &r = m_runners.at(i);
            const NameKeys &rk = m_runnerKeys.at(i);
            if (m_refused.contains(r.team) || rk.id.isEmpty())
                continue;
            for (int p : m_p.OfTeam(r.team))
                if (p != match[i].person && m_p.Keys(p).id == rk.id
                    && NamesContradict(namesNobody(m_p.at(p)), m_p.Keys(p), rk))
                    match[i].contradicted.append(p);
        }
        return result;
    }

    const TEventPersons &m_p;
    const QList<TFileRunner> &m_runners;
    const QHash<int, TFileTeam> &m_teams;
    QList<Fit> m_fits;
    QList<int> m_firstFit;
    QList<int> m_ownLeg;          // the person on each runner's leg (-1: none)
    QList<TPersonFit> m_ownFit;   // how the runner fits her
    QList<NameKeys> m_runnerKeys;
    QSet<int> m_claimed;  // persons a runner of their own team still to be found fits
    QSet<int> m_refused;  // teams that stay as they were
    QHash<int, QList<int>> m_displaced;
};

} // namespace

TEventMatch matchEventPersons(const TEventPersons &persons, const QList<TFileRunner> &runners,
                              const QHash<int, TFileTeam> &teams)
{
    return PersonDecision(persons, runners, teams).decide();
}

// ---- Which team an entry means -------------------------------------------------------------

namespace {

// The (team, person) of each stored person an entry's runners name.
using TNamedPersons = QVarLengthArray<std::pair<int, int>, 8>;

// The persons each entry's runners name by their whole names, in the two
// stages of the persons: a person whom a runner names by her id with her
// name, or by her spelling, is named by no runner who spells her otherwise,
// and a runner who names a person so names nobody he fits only more loosely.
// `teamOfId`: the index of each stored team by its IdNr.
QList<TNamedPersons> namedPersons(const QList<TEntryKeys> &entries, const TEventPersons &persons,
                                  const QHash<int, int> &teamOfId)
{
    struct NameFit
    {
        int entry, runner, person;
        TPersonFit fit;
    };
    QList<NameFit> fits;
    QHash<int, TPersonFit> bestOf; // person -> the best fit any runner has to her
    int runner = 0;
    for (int e = 0; e < entries.size(); ++e) {
        for (const TFileRunner &r : entries.at(e).runners) {
            ++runner;
            if (r.name.trimmed().isEmpty())
                continue;
            const TNameKeys keys = r.keys.whole.isNull() ? TNameKeys::Of(r.name, r.vorname, r.dbId) : r.keys;
            for (int p : persons.WithWholeName(keys)) {
                const TNameKeys &pk = persons.Keys(p);
                const TPersonFit fit = !keys.id.isEmpty() && keys.id == pk.id ? TPersonFit::IdName
                                       : keys.whole == pk.whole             ? TPersonFit::Name
                                                                            : TPersonFit::FoldedName;
                fits.append({e, runner, p, fit});
                const auto best = bestOf.find(p);
                if (best == bestOf.end())
                    bestOf.insert(p, fit);
                else if (fit < *best)
                    *best = fit;
            }
        }
    }
    QList<TNamedPersons> named(entries.size());
    for (qsizetype k = 0; k < fits.size();) {
        // the fits of one runner: the best of those no other runner betters
        qsizetype end = k;
        TPersonFit his = TPersonFit::None;
        for (; end < fits.size() && fits.at(end).runner == fits.at(k).runner; ++end)
            if (fits.at(end).fit == bestOf.value(fits.at(end).person))
                his = std::min(his, fits.at(end).fit);
        for (; k < end; ++k) {
            const NameFit &f = fits.at(k);
            if (f.fit != his || f.fit != bestOf.value(f.person))
                continue;
            if (const auto t = teamOfId.constFind(persons.at(f.person).team); t != teamOfId.constEnd()) {
                TNamedPersons &of = named[f.entry];
                if (!std::count(of.cbegin(), of.cend(), std::pair{*t, f.person}))
                    of.append({*t, f.person});
            }
        }
    }
    return named;
}

// What an entry says (club, class, designation, entry id, start number and
// its runners), as one text.
QString entryText(const TEntryKeys &entry)
{
    QStringList runners;
    for (const TFileRunner &r : entry.runners)
        runners << QString::number(r.leg) + u'|' + spelledName(r.name, NameSize) + u'|' + spelledName(r.vorname, GivenSize)
                       + u'|' + r.dbId.trimmed();
    runners.sort();
    return QStringList{QString::number(entry.clubNr), QString::number(entry.katNr), entry.designation, entry.entryId,
                       QString::number(entry.startNr), runners.join(u'\x1f')}
        .join(u'\x1e');
}

// The place of each entry `wanted` names in the order of what the entries
// say (entryText), entries that say the same in the order of the file; the
// others' places are of no use. Each text is made once, before any of them
// is compared: the order is read from numbers, not from texts a comparison
// would have to keep alive.
QList<int> saidOrder(const QList<TEntryKeys> &entries, const QList<bool> &wanted)
{
    QList<QString> texts(entries.size());
    QList<int> order;
    for (int e = 0; e < entries.size(); ++e) {
        if (!wanted.at(e))
            continue;
        texts[e] = entryText(entries.at(e));
        order.append(e);
    }
    std::sort(order.begin(), order.end(), [&texts](int a, int b) {
        const int c = texts.at(a).compare(texts.at(b));
        return c != 0 ? c < 0 : a < b;
    });
    QList<int> place(entries.size(), int(order.size()));
    for (int i = 0; i < order.size(); ++i)
        place[order.at(i)] = i;
    return place;
}

} // namespace

TEntryTeams findEntryTeams(const QList<TEntryKeys> &entries, const QList<TStoredTeam> &teams, const TEventPersons &persons)
{
    QHash<int, int> teamOfId; // IdNr -> index into teams
    QHash<QString, QList<int>> byEntryId;
    QHash<QString, QList<int>> byClubName; // club and designation
    QHash<int, QList<int>> byStartNr;
    for (int t = 0; t < teams.size(); ++t) {
        const TStoredTeam &team = teams.at(t);
        teamOfId.insert(team.id, t);
        if (!team.entryId.isEmpty())
            byEntryId[team.entryId].append(t);
        byClubName[QString::number(team.clubNr) + u'|' + team.designation].append(t);
        if (team.startNr > 0)
            byStartNr[team.startNr].append(t);
    }
    const QList<TNamedPersons> namedOf = namedPersons(entries, persons, teamOfId);
    // Evidence of each entry for each team: a runner of the team the entry
    // names counts more than any key of the entry that agrees with the team.
    struct Pair
    {
        int weight, entry, team;
    };
    QList<Pair> pairs;
    // per entry: the teams it may mean
    QVarLengthArray<int, 16> candidates;
    const auto addCandidate = [&](int t) {
        if (!std::count(candidates.cbegin(), candidates.cend(), t))
            candidates.append(t);
    };
    for (int e = 0; e < entries.size(); ++e) {
        const TEntryKeys &entry = entries.at(e);
        const auto &named = namedOf.at(e);
        candidates.clear();
        // the teams whose persons the runners name
        for (const auto &[t, p] : named)
            addCandidate(t);
        if (!entry.entryId.isEmpty())
            for (int t : byEntryId.value(entry.entryId))
                addCandidate(t);
        for (int t : byClubName.value(QString::number(entry.clubNr) + u'|' + entry.designation))
            addCandidate(t);
        if (entry.startNr > 0)
            for (int t : byStartNr.value(entry.startNr))
                addCandidate(t);
        for (int t : std::as_const(candidates)) {
            const TStoredTeam &team = teams.at(t);
            const int runners = int(std::count_if(named.cbegin(), named.cend(), [t](const auto &n) { return n.first == t; }));
            const bool idAgrees = !entry.entryId.isEmpty() && team.entryId == entry.entryId;
            const bool designation = team.designation == entry.designation;
            const bool classAndDesignation = designation && entry.katNr > 0 && team.katNr == entry.katNr;
            const bool startNr = entry.startNr > 0 && team.startNr == entry.startNr;
            const bool sameClub = entry.clubNr >= 0 && team.clubNr == entry.clubNr;
            // A team of another club only where it keeps the entry's id and
            // runs the entry's runners; a line without class by its start
            // number alone.
            const bool eligible = sameClub || (runners > 0 && (idAgrees || entry.clubNr < 0))
                                  || (entry.katNr <= 0 && startNr);
            const int weight = 4 * runners + (idAgrees ? 2 : 0) + (classAndDesignation ? 3 : 0) + (startNr ? 1 : 0)
                               + (runners > 0 && designation && !classAndDesignation ? 1 : 0);
            if (eligible && weight > 0)
                pairs.append({weight, e, t});
        }
    }
    // Two entries that weigh alike for a team: what they say decides which
    // goes first, not where they stand in the file.
    QList<bool> paired(entries.size(), false);
    for (const Pair &p : std::as_const(pairs))
        paired[p.entry] = true;
    const QList<int> said = saidOrder(entries, paired);
    std::sort(pairs.begin(), pairs.end(), [&](const Pair &a, const Pair &b) {
        if (a.weight != b.weight)
            return a.weight > b.weight;
        if (a.entry != b.entry)
            return said.at(a.entry) < said.at(b.entry);
        const TStoredTeam &x = teams.at(a.team), &y = teams.at(b.team);
        const int xs = x.startNr > 0 ? x.startNr : INT_MAX, ys = y.startNr > 0 ? y.startNr : INT_MAX;
        return xs != ys ? xs < ys : x.id < y.id;
    });
    TEntryTeams result;
    result.team = QList<int>(entries.size(), 0);
    QSet<int> takenTeams;
    QList<bool> placed(entries.size(), false);
    for (const Pair &p : std::as_const(pairs)) {
        if (placed[p.entry] || takenTeams.contains(p.team))
            continue;
        placed[p.entry] = true;
        takenTeams.insert(p.team);
        result.team[p.entry] = teams.at(p.team).id;
    }
    // a key that points at another team decides nothing: said
    for (int e = 0; e < entries.size(); ++e) {
        const TEntryKeys &entry = entries.at(e);
        for (int t : byEntryId.value(entry.entryId))
            if (teams.at(t).id != result.team[e])
                result.contradictions.append({e, teams.at(t).id, true});
        if (entry.startNr > 0)
            for (int t : byStartNr.value(entry.startNr))
                if (teams.at(t).id != result.team[e])
                    result.contradictions.append({e, teams.at(t).id, false});
    }
    return result;
}

} // namespace rdesk::mldimport
