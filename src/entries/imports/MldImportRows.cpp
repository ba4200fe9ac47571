#include "entries/imports/MldImportRows.h"

#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RunnerValues.h"
#include "data/WKZeit.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/RawStatement.h"

#include <QSqlQuery>

#include <algorithm>
#include <limits>

namespace rdesk::mldimport {

db::Field &fld(db::DataSet &t, const char *name)
{
    return t.FieldByName(QLatin1String(name));
}

double readMoney(const QString &text)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

void cancelEdit(db::DataSet &t)
{
    try {
        if (t.State() == db::dsEdit || t.State() == db::dsInsert)
            t.Cancel();
    } catch (const std::exception &) {
        logDiscardedError("entry import: cancelling an edit");
    }
}

bool takesRunnerById(db::DataSet &runner, const QString &dbId)
{
    const QString id = fld(runner, "DBIdNr").AsString();
    if (id == dbId)
        return true;
    const QString name = fld(runner, "Name").AsString();
    return id.isEmpty() && fld(runner, "Vorname").AsString().isEmpty()
           && (name.isEmpty() || name == Translate(QStringLiteral("N.N.")));
}

namespace {

QString storedText(const db::Field &f, const QString &text)
{
    return f.Size() > 0 ? text.left(f.Size()) : text;
}

} // namespace

QStringList addressValues(const db::DataSet &adress, bool isNew, const QString *texts)
{
    QStringList values;
    for (int i = 0; i < 8; ++i)
        values << texts[i];
    if (isNew)
        return values;
    const db::Field &name = adress.FieldByName(QLatin1String(AddressFields[0]));
    const bool samePerson = texts[0].isEmpty() || name.AsString().isEmpty() || name.AsString() == storedText(name, texts[0]);
    if (!samePerson)
        return values;
    for (int i = 0; i < 8; ++i) {
        if (values[i].isEmpty())
            values[i] = adress.FieldByName(QLatin1String(AddressFields[i])).AsString();
    }
    return values;
}

bool addressDiffers(const db::DataSet &adress, const QStringList &values)
{
    for (int i = 0; i < 8; ++i) {
        const db::Field &f = adress.FieldByName(QLatin1String(AddressFields[i]));
        if (f.AsString() != storedText(f, values.at(i)))
            return true;
    }
    return false;
}

void openTable(db::Table &t, TRlyWKDaten &daten, const QString &name, const QString &index, bool archive)
{
    t.Close();
    if (archive)
        daten.AttachArchiveTable(t);
    else
        daten.AttachTable(t);
    t.SetTableName(name);
    t.SetIndexName(index);
    t.Open();
}

int readCard(const QString &text)
{
    if (text.isEmpty())
        return 0;
    if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return -1;
    bool ok = false;
    const int chip = text.toInt(&ok);
    return ok ? chip : -1;
}

namespace {

QString personsOnLegs(db::Database &d, const TEventPersons &persons, const QList<int> &which, int team)
{
    QStringList legs;
    for (int i : which) {
        const TRunnerPerson &p = persons.at(i);
        // a person of another team with its start number
        QString leg;
        if (p.team != team)
            leg = d.scalar(QStringLiteral("SELECT StartNr FROM Teiln WHERE IdNr = ?"), {p.team}, QStringLiteral("Teiln"))
                      .toString()
                  + QStringLiteral(", ");
        legs << leg + Translate(QStringLiteral("Strecke")) + u' ' + QString::number(p.leg) + QStringLiteral(": ") + p.shown();
    }
    return legs.join(QStringLiteral("; "));
}

} // namespace

void reportDisplaced(db::Database &d, const TEventPersons &persons, const QList<int> &displaced, int team,
                     const QString &text, const std::function<void(const QString &, const QString &)> &row)
{
    row(text + QStringLiteral(" (") + personsOnLegs(d, persons, displaced, team) + u')',
        QStringLiteral("Laeufer der Datei nicht eindeutig und ihre Strecken anders besetzt: Laeufer der Staffel nicht "
                       "geaendert"));
}

void reportNamesakes(db::Database &d, const TEventPersons &persons, const TPersonMatch &match, int team,
                     const QString &text, const QString &fileId,
                     const std::function<void(const QString &, const QString &)> &row)
{
    if (!match.namesakes.isEmpty())
        row(text + QStringLiteral(" (") + personsOnLegs(d, persons, match.namesakes, team) + u')',
            match.folded ? QStringLiteral("Name der Datei nur in anderer Schreibweise der Umlaute und nicht zu "
                                          "unterscheiden: die Laeufer behalten ihre Angaben, keiner uebernimmt sie")
            : match.namesakes.size() == 1
                ? QStringLiteral("Mehrere Laeufer der Datei passen auf denselben Laeufer: er behaelt seine Angaben, "
                                 "keiner uebernimmt sie")
                : QStringLiteral("Laeufer der Datei nicht eindeutig: die gleichnamigen Laeufer behalten ihre Angaben, er "
                                 "uebernimmt keine"));
    if (!match.contradicted.isEmpty())
        row(text + QStringLiteral(", Id ") + fileId + QStringLiteral(" (") + personsOnLegs(d, persons, match.contradicted, team)
                + u')',
            QStringLiteral("Id der Datei gehoert einem Laeufer anderen Namens: nicht derselbe Laeufer, jeder behaelt "
                           "seine Angaben"));
}

void applyPerson(db::DataSet &runner, const TRunnerPerson *person)
{
    for (int i = 0; i < PersonFieldCount; ++i) {
        db::Field &f = fld(runner, PersonFields[i]);
        const bool flag = i == PfRented || i == PfMale;
        const bool text = i == PfDbId || i == PfText1 || i == PfText2;
        if (!person) {
            // the values of a new runner row (registered with his card)
            if (i == PfRegistered)
                f.Clear();
            else if (flag)
                f.SetAsBoolean(i == PfMale);
            else if (text)
                f.SetAsString(QString());
            else
                f.SetAsInteger(-1);
            continue;
        }
        const QVariant v = person->value(i);
        if (v.isNull())
            f.Clear();
        else if (flag)
            f.SetAsBoolean(v.toBool());
        else if (text)
            f.SetAsString(v.toString());
        else
            f.SetAsInteger(v.toInt());
    }
}

QString describePerson(db::Database &d, const TRunnerPerson &p)
{
    // the words of every import that names a runner's values
    const auto number = [&](int i) { return p.isNull(i) ? -1 : p.value(i).toInt(); };
    TRunnerValues v;
    v.card = p.card();
    v.rented = p.value(PfRented).toBool();
    v.dbId = p.dbId();
    v.year = number(PfYear);
    v.female = !p.isNull(PfMale) && !p.value(PfMale).toBool();
    v.num1 = number(PfNum1);
    v.num2 = number(PfNum2);
    v.text1 = p.value(PfText1).toString();
    v.text2 = p.value(PfText2).toString();
    v.address = number(PfAddress);
    return DescribeRunnerValues(d, v);
}

void takeOverPerson(db::DataSet &runner, const TRunnerPerson *moved, const QString &fileName)
{
    applyPerson(runner, moved);
    fld(runner, "Name").SetAsString(moved               ? moved->name
                                    : fileName.isEmpty() ? Translate(QStringLiteral("N.N."))
                                                         : QString());
    fld(runner, "Vorname").SetAsString(moved ? moved->vorname : QString());
}

void TEventPlacement::Clear(const TEventPersons *persons)
{
    *this = TEventPlacement();
    m_persons = persons;
}

void TEventPlacement::SetTeamText(int team, const QString &text)
{
    m_teamTexts.insert(team, text);
}

QString TEventPlacement::LegText(int team, int leg) const
{
    if (m_legWord.isNull())
        m_legWord = Translate(QStringLiteral("Strecke"));
    const auto it = m_teamTexts.constFind(team);
    const QString teamText = it == m_teamTexts.constEnd() ? QString() : *it;
    const QString number = QString::number(leg);
    QString text;
    text.reserve(teamText.size() + 3 + m_legWord.size() + number.size());
    text.append(teamText).append(QLatin1String(", ")).append(m_legWord).append(u' ').append(number);
    return text;
}

void TEventPlacement::Meet(const TRunnerPerson &p)
{
    if (m_before.contains(p.rowId))
        return;
    const QList<TRunnerPerson> *all = m_persons ? &m_persons->All() : nullptr;
    if (all && !all->isEmpty() && &p >= all->constData() && &p < all->constData() + all->size()) {
        m_before.insert(p.rowId, &p);
    } else {
        m_copies.push_back(p);
        m_before.insert(p.rowId, &m_copies.back());
    }
    m_order.append(p.rowId);
}

void TEventPlacement::Keep(const TRunnerPerson &p)
{
    Meet(p);
    m_taken.insert(p.rowId);
}

void TEventPlacement::Move(const TRunnerPerson &p, int rowId, int team, int leg)
{
    Meet(p);
    m_taken.insert(p.rowId);
    m_placedOn.insert(p.rowId, Place{rowId, team, leg});
}

void TEventPlacement::Replace(const TRunnerPerson &p, const QString &by)
{
    Meet(p);
    m_replaced.insert(p.rowId, by);
}

void TEventPlacement::Removed(const TRunnerPerson &p, int aside)
{
    Meet(p);
    m_removed.insert(p.rowId, aside);
}

namespace {

// The finish (Ziel n) of each leg of the teams, read once.
QHash<int, QList<qint64>> legFinishes(db::Database &d)
{
    QString columns;
    for (int leg = 1; leg <= 10; ++leg)
        columns += QStringLiteral(", COALESCE(Ziel%1, %2)").arg(leg).arg(NoTime);
    QHash<int, QList<qint64>> finishes;
    d.eachRow(QStringLiteral("SELECT IdNr%1 FROM Teiln").arg(columns), {}, QStringLiteral("Teiln"), [&](const QSqlQuery &q) {
        QList<qint64> legs;
        for (int leg = 1; leg <= 10; ++leg)
            legs << q.value(leg).toLongLong();
        finishes.insert(q.value(0).toInt(), legs);
    });
    return finishes;
}

} // namespace

void TEventPlacement::Finish(db::Database &d, db::Table &adress, TReadOutLinks &links,
                             const std::function<void(const QString &, const QString &)> &row) const
{
    const auto who = [&](const TRunnerPerson &p) { return LegText(p.team, p.leg) + QStringLiteral(": ") + p.shown(); };
    // who left a leg that has a result: said for each such leg
    std::optional<QHash<int, QList<qint64>>> finishes;
    for (int rowId : m_order) {
        const TRunnerPerson &p = **m_before.constFind(rowId);
        const auto by = m_replaced.constFind(rowId);
        if (by == m_replaced.constEnd() || p.nobody())
            continue;
        if (!finishes)
            finishes = legFinishes(d);
        const qint64 finish = p.leg >= 1 && p.leg <= 10 ? finishes->value(p.team).value(p.leg - 1, NoTime) : NoTime;
        // a finish: a time, not the marker of none
        const bool hasFinish = finish < NoTime;
        if (hasFinish || p.readOut != 0)
            row(who(p) + QStringLiteral(" -> ") + by.value(),
                hasFinish ? QStringLiteral("Strecke hat schon eine Zielzeit: anderer Laeufer, Zielzeit und Wertung der "
                                           "Strecke bleiben")
                          : QStringLiteral("Strecke hat schon eine Chip-Auslesung: anderer Laeufer"));
    }
    for (int rowId : m_order) {
        const TRunnerPerson &p = **m_before.constFind(rowId);
        if (!m_replaced.contains(rowId) || m_taken.contains(rowId) || m_removed.contains(rowId))
            continue;
        const QString typed = describePerson(d, p);
        if (typed.isEmpty())
            continue;
        if (p.nobody())
            // typed at the desk for a leg whose runner it did not know yet:
            // the runner the file places there brings his own
            row(LegText(p.team, p.leg) + QStringLiteral(": ") + Translate(QStringLiteral("N.N.")) + typed,
                QStringLiteral("Angaben einer Strecke ohne Namen: kein Laeufer der Datei uebernimmt sie, geloescht"));
        else
            row(who(p) + typed, QStringLiteral("Laeufer nicht mehr in der Staffel: seine Angaben geloescht"));
        // his address goes with him, unless a runner row still points at it
        const int address = p.isNull(PfAddress) ? -1 : p.value(PfAddress).toInt();
        if (address > 0
            && d.scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE AdressIdNr = ?"), {address}, QStringLiteral("TeilnSt"))
                       .toInt()
                   == 0
            && adress.Locate(QStringLiteral("IdNr"), address))
            adress.Delete();
    }
    for (int rowId : m_order) {
        const TRunnerPerson &p = **m_before.constFind(rowId);
        const auto to = m_placedOn.constFind(rowId);
        if (to == m_placedOn.constEnd())
            continue;
        const QString where = to->team == p.team ? Translate(QStringLiteral("Strecke")) + u' ' + QString::number(to->leg)
                                                 : LegText(to->team, to->leg);
        if (to->team != p.team)
            // she keeps what was typed for her in her new team
            row(who(p) + QStringLiteral(" -> ") + where + describePerson(d, p),
                QStringLiteral("Laeufer in der Datei in einer anderen Staffel: seine Angaben gehen mit"));
        // (a leg beyond the category's is gone with the leg sync)
        if (!m_given.contains(rowId) && !m_removed.contains(rowId))
            row(who(p) + QStringLiteral(" -> ") + where + describePerson(d, p),
                QStringLiteral("Laeufer in der Datei auf einer anderen Strecke: seine bisherige bleibt, er steht zweimal in der Staffel"));
    }
    // the read-out of a person who left her row goes with her
    for (int rowId : m_order) {
        const TRunnerPerson &p = **m_before.constFind(rowId);
        const auto removed = m_removed.constFind(rowId);
        const int from = removed != m_removed.constEnd() ? removed.value() : m_replaced.contains(rowId) ? rowId : 0;
        if (p.readOut == 0 || from == 0)
            continue;
        const auto to = m_placedOn.constFind(rowId);
        links.Depart(p.readOut, from, to != m_placedOn.constEnd() ? to->rowId : -1, who(p));
    }
}

void noteCardChange(db::DataSet &runner, TMldGivenCard &given)
{
    db::Field &card = fld(runner, "SIKartenNr");
    const QVariant now = card.Value();
    const QVariant was = card.OldValue();
    given.stored = was.isNull() ? -1 : was.toInt();
    card.SetValue(was);
    given.onlyCard = !RecordDiffers(runner);
    card.SetValue(now);
    // the card the file gives is the one he is registered with
    fld(runner, RegisteredChipColumn).Clear();
}

bool cardHeldByAnother(db::Database &d, int chip, int rowId, const QSet<QPair<int, int>> &byRun)
{
    bool held = false;
    d.eachRow(QStringLiteral("SELECT IdNr FROM TeilnSt WHERE SIKartenNr = ? AND IdNr <> ?"), {chip, rowId},
              QStringLiteral("TeilnSt"), [&](const QSqlQuery &q) { held = held || !byRun.contains({chip, q.value(0).toInt()}); });
    return held;
}

void TReadOutLinks::Add(int chip, int rowId, const QString &runner, int fromRow)
{
    m_links.append({chip, rowId, fromRow, runner});
}

void TReadOutLinks::Depart(qint64 readOut, int fromRow, int toRow, const QString &runner)
{
    m_departures.append({readOut, fromRow, toRow, runner});
}

QStringList TReadOutLinks::Runners() const
{
    QStringList runners;
    for (const Link &l : m_links)
        runners << QString::number(l.chip) + QStringLiteral(": ") + l.runner;
    for (const Departure &d : m_departures)
        runners << d.runner;
    return runners;
}

namespace {

// Read-outs out of the way for a moment (the runner rows hold one each).
constexpr int ReadOutAside = -2000000000;

} // namespace

void TReadOutLinks::Apply(db::Database &d, db::Table &siTeiln,
                          const std::function<void(const QString &, const QString &)> &row) const
{
    if (m_links.isEmpty() && m_departures.isEmpty())
        return;
    // the read-outs: the runner row of each, and the first of each card
    QHash<int, int> firstOfCard; // card -> runner row
    QSet<int> rowsWithOne;
    QSet<QPair<int, int>> cardOfRow; // (card, runner row)
    QHash<qint64, std::pair<int, int>> where; // read-out -> runner row and card
    d.eachRow(QStringLiteral("SELECT SIKartenNr, IdNr, \"_rid\" FROM SITeiln WHERE SIKartenNr IS NOT NULL ORDER BY IdNr"), {},
              QStringLiteral("SITeiln"), [&](const QSqlQuery &q) {
                  const int chip = q.value(0).toInt(), id = q.value(1).toInt();
                  if (!firstOfCard.contains(chip))
                      firstOfCard.insert(chip, id);
                  rowsWithOne.insert(id);
                  cardOfRow.insert({chip, id});
                  where.insert(q.value(2).toLongLong(), {id, chip});
              });
    // Nothing to move where every read-out of a link is on its runner's row
    // already and no person left her row (a file read again unchanged).
    const auto linkedAlready = [&](const Link &l) {
        constexpr int None = std::numeric_limits<int>::min();
        const int from = l.fromRow >= 0 ? (cardOfRow.contains({l.chip, l.fromRow}) ? l.fromRow : None)
                                         : firstOfCard.value(l.chip, None);
        return from == None || from == l.rowId;
    };
    if (m_departures.isEmpty() && std::all_of(m_links.cbegin(), m_links.cend(), linkedAlready))
        return;
    // the card each runner row holds, read once
    QHash<int, int> cards;
    d.eachRow(QStringLiteral("SELECT IdNr, SIKartenNr FROM TeilnSt WHERE SIKartenNr > 0"), {}, QStringLiteral("TeilnSt"),
              [&](const QSqlQuery &q) { cards.insert(q.value(0).toInt(), q.value(1).toInt()); });
    const auto cardOfRunner = [&](int rowId) { return cards.value(rowId, -1); };
    // the read-outs of persons who left their rows, still there, where the
    // runner now on the row does not hold their card
    QHash<int, const Departure *> leaving; // runner row -> departure
    for (const Departure &dep : m_departures) {
        const auto it = where.constFind(dep.readOut);
        if (it != where.constEnd() && it->first == dep.fromRow && cardOfRunner(dep.fromRow) != it->second)
            leaving.insert(dep.fromRow, &dep);
    }
    struct Move
    {
        int from, to, chip;
        QString runner;
        const Departure *departure; // null: a link
    };
    QList<Move> moves;
    QSet<int> sources, targets;
    // (a read-out linked to no runner, or kept off a row the leg sync
    // deleted, has a number below 0)
    constexpr int NoReadOut = std::numeric_limits<int>::min();
    // a card the run leaves with several runners tells none of them the
    // read-out is his: it stays where it is
    QHash<int, QSet<int>> holders; // card -> the runner rows the run gives it to
    for (const Link &l : m_links)
        if (cardOfRunner(l.rowId) == l.chip)
            holders[l.chip].insert(l.rowId);
    for (const Link &l : m_links) {
        const int from = l.fromRow >= 0 ? (cardOfRow.contains({l.chip, l.fromRow}) ? l.fromRow : NoReadOut)
                                         : firstOfCard.value(l.chip, NoReadOut);
        if (from == NoReadOut || from == l.rowId || sources.contains(from) || targets.contains(l.rowId))
            continue;
        // the runner row must still hold the card (a card the run gave and
        // took back is not his), and no other runner the run gives it to,
        // nor the runner the read-out is with, holds it too
        if (cardOfRunner(l.rowId) != l.chip || holders.value(l.chip).size() > 1 || cardOfRunner(from) == l.chip)
            continue;
        moves.append({from, l.rowId, l.chip, l.runner, nullptr});
        sources.insert(from);
        targets.insert(l.rowId);
    }
    // each other read-out of a person who left: to her new row, else to no
    // runner
    QList<Move> parked;
    for (auto it = leaving.cbegin(); it != leaving.cend(); ++it) {
        const Departure &dep = *it.value();
        if (sources.contains(dep.fromRow))
            continue;
        const int chip = where.value(dep.readOut).second;
        if (dep.toRow > 0 && !targets.contains(dep.toRow)) {
            moves.append({dep.fromRow, dep.toRow, chip, dep.runner, &dep});
            targets.insert(dep.toRow);
        } else {
            parked.append({dep.fromRow, 0, chip, dep.runner, &dep});
        }
        sources.insert(dep.fromRow);
    }
    // A runner row whose own read-out stays keeps it; a move that so loses
    // its place keeps the read-out moving into its source where it is too (a
    // read-out of a person who left is linked to no runner instead).
    for (bool dropped = true; dropped;) {
        dropped = false;
        QSet<int> moving;
        for (const Move &m : moves)
            moving.insert(m.from);
        for (const Move &m : parked)
            moving.insert(m.from);
        QList<Move> instead;
        for (auto it = moves.begin(); it != moves.end();) {
            if (rowsWithOne.contains(it->to) && !moving.contains(it->to)) {
                if (it->departure) {
                    parked.append(*it);
                } else {
                    row(QString::number(it->chip) + QStringLiteral(": ") + it->runner,
                        QStringLiteral("Chip-Auslesung nicht zum Laeufer verschoben: er hat schon eine"));
                    dropped = true;
                    // the read-out of a person who left her row stays on it
                    // no more than any other: with her to her new row, else
                    // to no runner
                    if (const Departure *dep = leaving.value(it->from)) {
                        const Move withHer{it->from, dep->toRow, it->chip, dep->runner, dep};
                        if (dep->toRow > 0 && !targets.contains(dep->toRow)) {
                            instead.append(withHer);
                            targets.insert(dep->toRow);
                        } else {
                            parked.append(withHer);
                        }
                    }
                }
                it = moves.erase(it);
            } else {
                ++it;
            }
        }
        moves += instead;
    }
    // the numbers of read-outs linked to no runner go on below the lowest
    int unlinked = LowestUnlinkedReadOut(d);
    // out of the way first (a runner row holds one read-out at a time),
    // then to their runners
    const auto setRow = [&](int from, int to) {
        if (!siTeiln.Locate(QStringLiteral("IdNr"), from))
            return;
        siTeiln.Edit();
        fld(siTeiln, "IdNr").SetAsInteger(to);
        siTeiln.Post();
    };
    for (const Move &m : std::as_const(parked)) {
        setRow(m.from, --unlinked);
        row(QString::number(m.chip) + QStringLiteral(": ") + m.runner,
            QStringLiteral("Chip-Auslesung eines Laeufers, der seine Strecke verlassen hat: keinem Laeufer mehr zugeordnet"));
    }
    for (int i = 0; i < moves.size(); ++i)
        setRow(moves[i].from, ReadOutAside + i);
    for (int i = 0; i < moves.size(); ++i)
        setRow(ReadOutAside + i, moves[i].to);
}

namespace {

// A row of cardHolders as the protocol names the runner: "start number,
// Strecke n: name".
QString cardHolderText(const QSqlQuery &q)
{
    return q.value(1).toString() + QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' ' + q.value(2).toString()
           + QStringLiteral(": ") + (q.value(3).toString() + u' ' + q.value(4).toString()).trimmed();
}

QSqlQuery cardHolders(db::Database &d, int chip)
{
    return d.run(QStringLiteral("SELECT s.IdNr, t.StartNr, s.LNr, COALESCE(s.Name, ''), COALESCE(s.Vorname, '') "
                                "FROM TeilnSt s LEFT JOIN Teiln t ON t.IdNr = s.StIdNr "
                                "WHERE s.SIKartenNr = ? ORDER BY t.StartNr, s.LNr, s.IdNr"),
                 {chip}, QStringLiteral("TeilnSt"));
}

// The card of runner `rowId`, and the number he is registered with (null:
// his card is it).
void setRunnerCard(db::Table &teilnSt, int rowId, int chip, const QVariant &registered = QVariant())
{
    if (!teilnSt.Locate(QStringLiteral("IdNr"), rowId))
        return;
    teilnSt.Edit();
    fld(teilnSt, "SIKartenNr").SetAsInteger(chip);
    fld(teilnSt, RegisteredChipColumn).SetValue(registered);
    teilnSt.Post();
}

const QString CardKeptByHolder =
    QStringLiteral("Chipnummer hat schon ein anderer Laeufer: der erste behaelt sie, der Laeufer der Datei nicht");

} // namespace

int settleGivenCards(db::Database &d, db::Table &teilnSt, const QList<TMldGivenCard> &given,
                     const QList<TMldGivenCard> &heldBack, TReadOutLinks &links,
                     const std::function<void(const QString &, const QString &)> &row)
{
    int unchanged = 0;
    QSet<QPair<int, int>> byRun; // (card, runner row) the run gave
    for (const TMldGivenCard &g : given)
        byRun.insert({g.chip, g.rowId});
    // A card held back goes to the runner of the file unless a runner who
    // held it before the run keeps it: one the run gave it to as well (the
    // file gives it twice) or one the run gives another card lets go of it.
    QHash<int, int> pendingRows; // runner row -> its card held back
    for (const TMldGivenCard &g : heldBack)
        pendingRows.insert(g.rowId, g.chip);
    QList<std::pair<const TMldGivenCard *, QString>> kept; // and the runner who keeps the card
    QList<const TMldGivenCard *> granted;
    for (const TMldGivenCard &g : heldBack) {
        if (pendingRows.value(g.rowId) != g.chip)
            continue; // a later line gave the row another card
        QString keeper;
        for (QSqlQuery q = cardHolders(d, g.chip); q.next() && keeper.isEmpty();) {
            const int id = q.value(0).toInt();
            if (id != g.rowId && !byRun.contains({g.chip, id}) && !pendingRows.contains(id))
                keeper = cardHolderText(q);
        }
        if (keeper.isEmpty())
            granted.append(&g);
        else
            kept.append({&g, keeper});
    }
    for (const TMldGivenCard *g : granted) {
        setRunnerCard(teilnSt, g->rowId, g->chip);
        byRun.insert({g->chip, g->rowId});
        links.Add(g->chip, g->rowId, g->runner);
        if (g->unchangedRow)
            --unchanged;
    }
    for (const auto &[g, keeper] : kept) {
        // he keeps what he held, where the run gave that to nobody else
        if (g->before > 0
            && d.scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE SIKartenNr = ? AND IdNr <> ?"), {g->before, g->rowId},
                        QStringLiteral("TeilnSt"))
                       .toInt()
                   > 0) {
            setRunnerCard(teilnSt, g->rowId, -1, g->registered);
            if (g->unchangedRow)
                --unchanged;
        }
        row(QString::number(g->chip) + QStringLiteral(": ") + keeper + QStringLiteral("; ") + g->runner, CardKeptByHolder);
    }

    // Only a card two runners hold needs settling; settling never makes
    // another such card.
    QSet<int> heldTwice;
    for (QSqlQuery q = d.run(QStringLiteral("SELECT SIKartenNr FROM TeilnSt WHERE SIKartenNr > 0 "
                                            "GROUP BY SIKartenNr HAVING COUNT(*) > 1"),
                             {}, QStringLiteral("TeilnSt"));
         q.next();)
        heldTwice.insert(q.value(0).toInt());
    for (const TMldGivenCard &g : given) {
        if (!heldTwice.contains(g.chip))
            continue;
        bool holds = false;
        int keeper = 0;
        QString keeperText;
        for (QSqlQuery q = cardHolders(d, g.chip); q.next();) {
            const int id = q.value(0).toInt();
            if (id == g.rowId) {
                holds = true;
            } else if (keeper == 0 && !byRun.contains({g.chip, id})) {
                keeper = id;
                keeperText = cardHolderText(q);
            }
        }
        if (!holds || keeper == 0)
            continue;
        // the runner the file gave it to keeps what he held, where nobody
        // else holds that now
        const bool beforeFree =
            g.before > 0
            && d.scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE SIKartenNr = ?"), {g.before}, QStringLiteral("TeilnSt"))
                       .toInt()
                   == 0;
        if (!teilnSt.Locate(QStringLiteral("IdNr"), g.rowId))
            continue;
        const int kept = beforeFree ? g.before : -1;
        setRunnerCard(teilnSt, g.rowId, kept, g.registered);
        if (g.onlyCard && kept == g.stored)
            ++unchanged;
        row(QString::number(g.chip) + QStringLiteral(": ") + keeperText + QStringLiteral("; ") + g.runner, CardKeptByHolder);
    }
    return unchanged;
}

QString femaleWord()
{
    return Translate(QStringLiteral("W_Female")).toUpper();
}

void unlockAndClose(const std::vector<db::Table *> &tables, const char *what)
{
    for (db::Table *t : tables) {
        try {
            if (t->Active()) {
                t->UnlockTable();
                t->Close();
            }
        } catch (const std::exception &) {
            logDiscardedError(what);
        }
    }
}

} // namespace rdesk::mldimport
