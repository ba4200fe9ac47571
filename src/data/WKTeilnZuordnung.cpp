#include "data/WKTeilnZuordnung.h"

#include "data/PersonNames.h"
#include "data/PmMLComp.h"
#include "platform/db/Database.h"

#include <QSqlQuery>

#include <algorithm>

namespace rdesk {

// ---- Persons -----------------------------------------------------------------

void MatchLegPersons(const QList<TLegPersons> &legs, QList<int> &runnerOf, QList<int> &personOf)
{
    const int n = int(legs.size());
    QList<TNameKeys> persons, runners;
    QList<bool> nobody, namesNobody;
    for (const TLegPersons &l : legs) {
        persons.append(TNameKeys::Of(l.storedName, l.storedVorname, l.storedId));
        runners.append(TNameKeys::Of(l.name, l.vorname, l.dbId));
        nobody.append(NobodyYet(l.storedName, l.storedVorname, l.storedId));
        namesNobody.append(NamesNobody(l.storedName, l.storedVorname));
    }
    const auto fits = [&](int person, int runner) {
        return !nobody.at(person)
               && FitNameKeys(persons.at(person), namesNobody.at(person), runners.at(runner)) != TPersonFit::None;
    };
    runnerOf = QList<int>(n, -1);
    personOf = QList<int>(n, -1);
    // (a file read again gives every person on her leg: nothing more to decide)
    bool onOwnLegs = true;
    for (int i = 0; i < n; ++i) {
        if (fits(i, i)) {
            runnerOf[i] = i;
            personOf[i] = i;
        } else {
            onOwnLegs = onOwnLegs && nobody.at(i);
        }
    }
    if (onOwnLegs)
        return;
    QList<QList<int>> runnersFitting(n), personsFitted(n);
    for (int p = 0; p < n; ++p) {
        if (runnerOf.at(p) >= 0 || nobody.at(p))
            continue;
        for (int r = 0; r < n; ++r) {
            if (r != p && personOf.at(r) < 0 && fits(p, r)) {
                runnersFitting[p].append(r);
                personsFitted[r].append(p);
            }
        }
    }
    for (int p = 0; p < n; ++p) {
        if (runnersFitting.at(p).size() != 1)
            continue;
        const int r = runnersFitting.at(p).first();
        if (personsFitted.at(r).size() == 1) {
            runnerOf[p] = r;
            personOf[r] = p;
        }
    }
}

// ---- The run -------------------------------------------------------------------

namespace {

// The columns a runner is named by, and the tables they come from: runner
// row, its team and the team's club.
const QString RunnerColumns =
    QStringLiteral("r.LNr, COALESCE(r.Name, ''), COALESCE(r.Vorname, ''), t.StartNr, COALESCE(t.StBez, ''), "
                   "COALESCE(c.Abk, ''), COALESCE(c.Ort, ''), r.StIdNr");
const QString RunnerJoins = QStringLiteral("LEFT JOIN Teiln t ON t.IdNr = r.StIdNr LEFT JOIN Club c ON c.ClubNr = t.ClubNr");
enum RunnerColumn { ColLeg, ColName, ColVorname, ColStartNr, ColStBez, ColAbk, ColOrt, ColTeamId };

// A team as the lines of the import name it: "start number club team".
QString teamWords(const QVariant &startNr, const QString &stBez, const QString &abk, const QString &ort)
{
    const int number = startNr.isNull() ? -1 : startNr.toInt();
    return (number > 0 ? QString::number(number) + u' ' : QString())
           + ((abk + u' ' + ort).simplified() + u' ' + stBez).simplified();
}

// The team of the RunnerColumns from column `first` of `q` on.
QString teamText(const QSqlQuery &q, int first)
{
    return teamWords(q.value(first + ColStartNr), q.value(first + ColStBez).toString(), q.value(first + ColAbk).toString(),
                     q.value(first + ColOrt).toString());
}

// The runner's leg and name after his team: ", Strecke n: name".
QString legAndName(int leg, const QString &name, const QString &vorname)
{
    return QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' ' + QString::number(leg) + QStringLiteral(": ")
           + (name + u' ' + vorname).trimmed();
}

const char *const ReadOutMoved = "Chip-Auslesung einem anderen Laeufer zugeordnet";
const char *const ReadOutLinked = "Chip-Auslesung ohne Laeufer dem Laeufer mit ihrer Chipnummer zugeordnet";
const char *const ReadOutNotMoved = "Chip-Auslesung nicht zum Laeufer verschoben: er hat schon eine";
const char *const ReadOutOfLeaver =
    "Chip-Auslesung eines Laeufers, der seine Strecke verlassen hat: keinem Laeufer mehr zugeordnet";
const char *const ReadOutOfOtherCard =
    "Chip-Auslesung eines Laeufers, dem die Datei eine andere Chipnummer gibt: keinem Laeufer mehr zugeordnet";
const char *const ReadOutOfRemoved = "Chip-Auslesung eines entfernten Laeufers: keinem Laeufer mehr zugeordnet";

} // namespace

TTeilnZuordnung::TTeilnZuordnung(db::Database &database) : m_database(database) {}

void TTeilnZuordnung::Begin()
{
    m_readOuts.clear();
    m_allGone = false;
    m_written.clear();
    m_gone.clear();
    m_personRow.clear();
    m_personOn.clear();
    m_heldBack.clear();
    m_heldBackOf.clear();
    m_givenByRun.clear();
    m_fileRows.clear();
    m_fileRunners.clear();
    m_fileCardOrder.clear();
    m_line = {};
    m_database.eachRow(QStringLiteral("SELECT s.\"_rid\", s.IdNr, COALESCE(s.SIKartenNr, -1), r.IdNr, %1 "
                                      "FROM SITeiln s LEFT JOIN TeilnSt r ON r.IdNr = s.IdNr AND s.IdNr > 0 %2 "
                                      "ORDER BY s.IdNr")
                           .arg(RunnerColumns, RunnerJoins),
                       {}, QStringLiteral("SITeiln"), [&](const QSqlQuery &q) {
                           ReadOut r;
                           r.rid = q.value(0).toLongLong();
                           r.rowBefore = std::max(0, q.value(1).toInt());
                           r.chip = q.value(2).toInt();
                           if (r.rowBefore > 0) {
                               if (!q.value(3).isNull()) {
                                   r.teamId = q.value(4 + ColTeamId).toInt();
                                   r.team = teamText(q, 4);
                                   r.legAndName = legAndName(q.value(4 + ColLeg).toInt(), q.value(4 + ColName).toString(),
                                                             q.value(4 + ColVorname).toString());
                               }
                               m_personRow.insert(r.rowBefore, r.rowBefore);
                               m_personOn.insert(r.rowBefore, r.rowBefore);
                           }
                           m_readOuts.append(r);
                       });
}

void TTeilnZuordnung::AllRowsGone()
{
    m_allGone = true;
    for (auto it = m_personRow.begin(); it != m_personRow.end(); ++it)
        it.value() = -1;
    m_personOn.clear();
}

void TTeilnZuordnung::BeginLine()
{
    m_line = {};
}

void TTeilnZuordnung::RowWritten(int rowId)
{
    m_line.written.append(rowId);
}

void TTeilnZuordnung::RowGone(int rowId)
{
    m_line.gone.append(rowId);
}

void TTeilnZuordnung::PersonsMoved(const QList<int> &rows, const QList<int> &runnerOf)
{
    for (int p = 0; p < rows.size() && p < runnerOf.size(); ++p) {
        const int r = runnerOf.at(p);
        m_line.moved.append({rows.at(p), r >= 0 && r < rows.size() ? rows.at(r) : -1});
    }
}

bool TTeilnZuordnung::CardHeldByAnother(int card, int rowId, const QList<int> &except) const
{
    bool held = false;
    m_database.eachRow(QStringLiteral("SELECT IdNr FROM TeilnSt WHERE SIKartenNr = ? AND IdNr <> ?"), {card, rowId},
                       QStringLiteral("TeilnSt"), [&](const QSqlQuery &q) {
                           const int id = q.value(0).toInt();
                           held = held
                                  || !(except.contains(id) || m_givenByRun.contains({card, id})
                                       || m_line.given.contains({card, id}));
                       });
    return held;
}

void TTeilnZuordnung::CardGiven(int card, int rowId, bool changed, const QString &runner)
{
    // (a card the row held before the line is the event's)
    if (changed)
        m_line.given.insert({card, rowId});
    m_line.fileCards.append({card, rowId});
    m_line.fileRunners.append(runner);
}

void TTeilnZuordnung::CardHeldBack(const THeldCard &card)
{
    m_line.heldBack.append(card);
}

void TTeilnZuordnung::giveFileCard(int card, int rowId, const QString &runner)
{
    auto rows = m_fileRows.find(card);
    if (rows == m_fileRows.end()) {
        rows = m_fileRows.insert(card, {});
        m_fileCardOrder.append(card);
    }
    // (a team the file gives twice names its runner once)
    if (rows->contains(rowId))
        return;
    rows->append(rowId);
    m_fileRunners[card].append(runner);
}

void TTeilnZuordnung::LineStored()
{
    // what the line did to the cards
    for (int rowId : std::as_const(m_line.written))
        m_heldBackOf.remove(rowId);
    for (int rowId : std::as_const(m_line.gone))
        m_heldBackOf.remove(rowId);
    for (const THeldCard &h : std::as_const(m_line.heldBack)) {
        m_heldBack.append(h);
        m_heldBackOf.insert(h.rowId, h.chip);
    }
    m_givenByRun.unite(m_line.given);
    for (int i = 0; i < m_line.fileCards.size(); ++i)
        giveFileCard(m_line.fileCards.at(i).first, m_line.fileCards.at(i).second, m_line.fileRunners.at(i));
    // and to the rows and their persons, all of the line's moves at once (two
    // persons exchanged each take the other's row)
    for (int rowId : std::as_const(m_line.written))
        m_written.insert(rowId);
    QList<std::pair<int, int>> now; // (person's row before the run, row now)
    for (const auto &[from, to] : std::as_const(m_line.moved)) {
        const auto it = m_personOn.constFind(from);
        if (it != m_personOn.constEnd())
            now.append({it.value(), to});
    }
    for (int rowId : std::as_const(m_line.gone)) {
        m_gone.insert(rowId);
        const auto it = m_personOn.constFind(rowId);
        if (it != m_personOn.constEnd())
            now.append({it.value(), -1});
    }
    for (const auto &[from, to] : std::as_const(m_line.moved))
        m_personOn.remove(from);
    for (int rowId : std::as_const(m_line.gone))
        m_personOn.remove(rowId);
    for (const auto &[person, to] : std::as_const(now)) {
        m_personRow.insert(person, to);
        if (to > 0)
            m_personOn.insert(to, person);
    }
    m_line = {};
}

QList<THeldCardDecision> TTeilnZuordnung::DecideHeldBack()
{
    // the runner who holds `chip` and keeps it (not given it by the run, not
    // waiting for another card held back): "start number, Strecke n: name"
    const auto keeperOf = [&](int chip, int rowId) {
        QString keeper;
        m_database.eachRow(QStringLiteral("SELECT s.IdNr, t.StartNr, s.LNr, COALESCE(s.Name, ''), COALESCE(s.Vorname, '') "
                                          "FROM TeilnSt s LEFT JOIN Teiln t ON t.IdNr = s.StIdNr "
                                          "WHERE s.SIKartenNr = ? AND s.IdNr <> ? ORDER BY t.StartNr, s.LNr, s.IdNr"),
                           {chip, rowId}, QStringLiteral("TeilnSt"), [&](const QSqlQuery &q) {
                               const int id = q.value(0).toInt();
                               if (!keeper.isEmpty() || m_givenByRun.contains({chip, id}) || m_heldBackOf.contains(id))
                                   return;
                               keeper = q.value(1).toString() + QStringLiteral(", ") + Translate(QStringLiteral("Strecke"))
                                        + u' ' + q.value(2).toString() + QStringLiteral(": ")
                                        + (q.value(3).toString() + u' ' + q.value(4).toString()).trimmed();
                           });
        return keeper;
    };
    QList<THeldCardDecision> decisions;
    QSet<int> decided;
    // (a row two lines held a card back for waits for the later one)
    for (int i = int(m_heldBack.size()) - 1; i >= 0; --i) {
        const THeldCard &h = m_heldBack.at(i);
        if (m_heldBackOf.value(h.rowId) != h.chip || decided.contains(h.rowId))
            continue; // a later line wrote the row again, or it is gone
        decided.insert(h.rowId);
        decisions.prepend({h, QString()});
    }
    // the keepers as the cards are before any is given: a card given now is
    // no keeper's
    for (THeldCardDecision &d : decisions)
        d.keeper = keeperOf(d.card.chip, d.card.rowId);
    for (const THeldCardDecision &d : std::as_const(decisions)) {
        if (!d.keeper.isEmpty())
            continue;
        m_givenByRun.insert({d.card.chip, d.card.rowId});
        giveFileCard(d.card.chip, d.card.rowId, d.card.runner);
    }
    return decisions;
}

QList<std::pair<int, QStringList>> TTeilnZuordnung::CardsGivenSeveral() const
{
    QList<std::pair<int, QStringList>> several;
    for (int chip : m_fileCardOrder) {
        const QStringList &runners = m_fileRunners.value(chip);
        if (runners.size() > 1)
            several.append({chip, runners});
    }
    return several;
}

QString TTeilnZuordnung::RunnerText(int rowId) const
{
    QString text;
    m_database.eachRow(QStringLiteral("SELECT %1 FROM TeilnSt r %2 WHERE r.IdNr = ?").arg(RunnerColumns, RunnerJoins),
                       {rowId}, QStringLiteral("TeilnSt"), [&](const QSqlQuery &q) {
                           text = teamText(q, 0)
                                  + legAndName(q.value(ColLeg).toInt(), q.value(ColName).toString(), q.value(ColVorname).toString());
                       });
    return text;
}

QString TTeilnZuordnung::runnerBefore(const ReadOut &readOut) const
{
    if (readOut.legAndName.isEmpty())
        return Translate(QStringLiteral("N.N."));
    QString team = readOut.team;
    if (!m_allGone) {
        m_database.eachRow(QStringLiteral("SELECT t.StartNr, COALESCE(t.StBez, ''), COALESCE(c.Abk, ''), COALESCE(c.Ort, '') "
                                          "FROM Teiln t LEFT JOIN Club c ON c.ClubNr = t.ClubNr WHERE t.IdNr = ?"),
                           {readOut.teamId}, QStringLiteral("Teiln"), [&](const QSqlQuery &q) {
                               team = teamWords(q.value(0), q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
                           });
    }
    return team + readOut.legAndName;
}

TReadOutPlan TTeilnZuordnung::PlanReadOuts() const
{
    TReadOutPlan plan;
    if (m_readOuts.isEmpty())
        return plan;
    // Which read-outs the run concerns: of a row it wrote or deleted, or of a
    // card the file gives. The others stay where they are.
    const auto concerned = [&](const ReadOut &r) {
        return (r.rowBefore > 0 && (m_allGone || m_written.contains(r.rowBefore) || m_gone.contains(r.rowBefore)))
               || m_fileRows.contains(r.chip);
    };
    if (std::none_of(m_readOuts.cbegin(), m_readOuts.cend(), concerned))
        return plan;
    // the number each read-out has now (put aside, or still on its row)
    QHash<qint64, int> idNow;
    m_database.eachRow(QStringLiteral("SELECT \"_rid\", IdNr FROM SITeiln"), {}, QStringLiteral("SITeiln"),
                       [&](const QSqlQuery &q) { idNow.insert(q.value(0).toLongLong(), q.value(1).toInt()); });
    // the runner rows there are now, with the card each holds (0 or below:
    // none)
    QHash<int, int> cardOf;
    m_database.eachRow(QStringLiteral("SELECT IdNr, SIKartenNr FROM TeilnSt"), {}, QStringLiteral("TeilnSt"),
                       [&](const QSqlQuery &q) {
                           cardOf.insert(q.value(0).toInt(), q.value(1).isNull() ? 0 : q.value(1).toInt());
                       });
    // (a read-out without a card number is held by the runner it read)
    const auto holds = [&](int rowId, int chip) { return rowId > 0 && (chip <= 0 || cardOf.value(rowId, -1) == chip); };
    const auto rowGone = [&](int rowId) { return m_allGone || m_gone.contains(rowId); };
    // the one runner the file gives the card who holds it at the end
    const auto fileHolder = [&](int chip) {
        int holder = 0;
        for (int rowId : m_fileRows.value(chip)) {
            if (chip <= 0 || !holds(rowId, chip))
                continue;
            if (holder != 0)
                return 0;
            holder = rowId;
        }
        return holder;
    };

    struct Decision
    {
        const ReadOut *readOut = nullptr;
        int now = 0;                   // its IdNr now
        // the runners it may go to, best first (0: none)
        int withPerson = 0, stays = 0, byCard = 0, person = 0;
        int to = 0;                    // where it goes (0: none)
    };
    QList<Decision> open;
    QSet<int> taken; // runner rows that have their read-out
    for (const ReadOut &r : m_readOuts) {
        const auto now = idNow.constFind(r.rid);
        if (now == idNow.constEnd())
            continue; // (deleted)
        if (!concerned(r)) {
            if (now.value() > 0)
                taken.insert(now.value());
            continue;
        }
        Decision d;
        d.readOut = &r;
        d.now = now.value();
        if (r.rowBefore > 0) {
            const int person = m_personRow.value(r.rowBefore, r.rowBefore);
            if (person > 0 && holds(person, r.chip))
                d.withPerson = person;
            // (a read-out without a card number goes with its person only)
            if (r.chip > 0 && !rowGone(r.rowBefore) && holds(r.rowBefore, r.chip))
                d.stays = r.rowBefore;
            // The person it read, where the run left her in the event with
            // another card: it is her run, unless another runner holds its card.
            if (person > 0 && !rowGone(person) && cardOf.contains(person))
                d.person = person;
        }
        d.byCard = fileHolder(r.chip);
        open.append(d);
    }
    // With her person where she holds its card, then where it is, then to
    // the runner the file gives its card, then with her person all the same;
    // a runner row takes one read-out, his own before one linked to no
    // runner that the file gives him the card of.
    const auto assign = [&](int Decision::*candidate, bool linked) {
        for (Decision &d : open) {
            const int row = d.*candidate;
            if (d.to != 0 || row == 0 || taken.contains(row) || (d.readOut->rowBefore > 0) != linked)
                continue;
            d.to = row;
            taken.insert(row);
        }
    };
    for (const bool linked : {true, false}) {
        assign(&Decision::withPerson, linked);
        assign(&Decision::stays, linked);
    }
    assign(&Decision::byCard, true);
    assign(&Decision::person, true);
    assign(&Decision::byCard, false);
    const auto named = [&](const ReadOut &r) { return QString::number(r.chip) + QStringLiteral(": "); };
    const auto row = [&](const QString &text, const char *message) {
        plan.rows.append({text, QString::fromLatin1(message)});
    };
    for (const Decision &d : std::as_const(open)) {
        const ReadOut &r = *d.readOut;
        const bool wasLinked = r.rowBefore > 0;
        if (d.to != 0) {
            if (d.now != d.to)
                plan.moves.append({d.now, d.to});
            // the same runner: her row, and she is still on it
            const bool sameRunner = wasLinked && !m_allGone && d.to == r.rowBefore
                                    && m_personRow.value(r.rowBefore, r.rowBefore) == r.rowBefore;
            if (sameRunner)
                continue;
            if (wasLinked)
                row(named(r) + runnerBefore(r) + QStringLiteral(" -> ") + RunnerText(d.to), ReadOutMoved);
            else
                row(named(r) + RunnerText(d.to), ReadOutLinked);
            continue;
        }
        // a runner it would go to has one of his own
        const int refused = d.withPerson ? d.withPerson : d.stays ? d.stays : d.byCard ? d.byCard : d.person;
        if (refused != 0)
            row(named(r) + RunnerText(refused), ReadOutNotMoved);
        if (!wasLinked)
            continue; // linked to no runner before, and after
        plan.moves.append({d.now, 0});
        ++plan.unlinked;
        const int person = m_personRow.value(r.rowBefore, r.rowBefore);
        if (m_allGone)
            row(named(r) + runnerBefore(r), ReadOutOfRemoved);
        else if (person <= 0)
            row(named(r) + runnerBefore(r), ReadOutOfLeaver);
        else {
            const QString now = RunnerText(person);
            row(named(r) + (now.isEmpty() ? runnerBefore(r) : now), ReadOutOfOtherCard);
        }
    }
    return plan;
}

} // namespace rdesk
