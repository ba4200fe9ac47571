#include "entries/imports/MldImportRows.h"

#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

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

bool TRunnerPerson::nobody() const
{
    return dbId().isEmpty() && vorname.isEmpty() && (name.isEmpty() || name == Translate(QStringLiteral("N.N.")));
}

QList<TRunnerPerson> loadTeamPersons(db::Database &d, int teamId)
{
    QString columns;
    for (const char *name : PersonFields)
        columns += QStringLiteral(", ") + QLatin1String(name);
    QList<TRunnerPerson> persons;
    // asked once per team of the file: the statement is kept
    d.eachRow(QStringLiteral("SELECT IdNr, LNr, COALESCE(Name, ''), COALESCE(Vorname, '')%1 FROM TeilnSt "
                             "WHERE StIdNr = ? ORDER BY LNr, IdNr")
                  .arg(columns),
              {teamId}, QStringLiteral("TeilnSt"), [&persons](const QSqlQuery &q) {
                  TRunnerPerson p;
                  p.rowId = q.value(0).toInt();
                  p.leg = q.value(1).toInt();
                  p.name = q.value(2).toString();
                  p.vorname = q.value(3).toString();
                  for (int i = 0; i < PersonFieldCount; ++i)
                      p.values[i] = q.value(4 + i);
                  persons.append(p);
              });
    return persons;
}

bool samePerson(const TRunnerPerson &p, const QString &name, const QString &vorname, const QString &dbId)
{
    const QString id = p.dbId();
    if (!dbId.isEmpty() && !id.isEmpty())
        return id == dbId.left(10);
    if (name.isEmpty() && vorname.isEmpty())
        return false;
    if (db::compareText(p.name, name.left(24), false) != 0)
        return false;
    return p.vorname.isEmpty() || vorname.isEmpty() || db::compareText(p.vorname, vorname.left(16), false) == 0;
}

int findPerson(const QList<TRunnerPerson> &persons, const QSet<int> &taken, int leg, const QString &name,
               const QString &vorname, const QString &dbId)
{
    for (int i = 0; i < persons.size(); ++i) {
        if (persons[i].leg == leg && !taken.contains(i) && samePerson(persons[i], name, vorname, dbId))
            return i;
    }
    for (int i = 0; i < persons.size(); ++i) {
        if (!taken.contains(i) && !persons[i].nobody() && samePerson(persons[i], name, vorname, dbId))
            return i;
    }
    return -1;
}

void applyPerson(db::DataSet &runner, const TRunnerPerson *person)
{
    for (int i = 0; i < PersonFieldCount; ++i) {
        db::Field &f = fld(runner, PersonFields[i]);
        const bool flag = i == PfRented || i == PfMale;
        const bool text = i == PfDbId || i == PfText1 || i == PfText2;
        if (!person) {
            // the values of a new runner row
            if (flag)
                f.SetAsBoolean(i == PfMale);
            else if (text)
                f.SetAsString(QString());
            else
                f.SetAsInteger(-1);
            continue;
        }
        const QVariant &v = person->values[i];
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
    QStringList parts;
    const auto number = [&](int i) { return p.values[i].isNull() ? -1 : p.values[i].toInt(); };
    if (p.card() > 0)
        parts << Translate(QStringLiteral("Chip")) + u' ' + QString::number(p.card());
    if (p.values[PfRented].toBool())
        parts << Translate(QStringLiteral("gemietet"));
    if (!p.dbId().isEmpty())
        parts << QStringLiteral("Id ") + p.dbId();
    if (number(PfYear) >= 0)
        parts << Translate(QStringLiteral("Jg")) + u' ' + QStringLiteral("%1").arg(number(PfYear), 2, 10, QLatin1Char('0'));
    if (!p.values[PfMale].isNull() && !p.values[PfMale].toBool())
        parts << Translate(QStringLiteral("weiblich"));
    for (int i : {PfNum1, PfNum2}) {
        if (number(i) != -1)
            parts << QLatin1String(PersonFields[i]) + u' ' + QString::number(number(i));
    }
    for (int i : {PfText1, PfText2}) {
        if (!p.values[i].toString().isEmpty())
            parts << QLatin1String(PersonFields[i]) + u' ' + p.values[i].toString();
    }
    if (number(PfAddress) > 0) {
        QSqlQuery q = d.run(QStringLiteral("SELECT COALESCE(Name, ''), COALESCE(Strasse, ''), COALESCE(Ort, '') FROM Adress "
                                           "WHERE IdNr = ?"),
                            {number(PfAddress)}, QStringLiteral("Adress"));
        if (q.next())
            parts << Translate(QStringLiteral("Adresse")) + u' '
                         + QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}
                               .filter(QRegularExpression(QStringLiteral("\\S")))
                               .join(QStringLiteral(" "));
    }
    return parts.isEmpty() ? QString() : QStringLiteral(", ") + parts.join(QStringLiteral(", "));
}

void takeOverPerson(db::DataSet &runner, const TRunnerPerson *moved, const QString &fileName)
{
    applyPerson(runner, moved);
    fld(runner, "Name").SetAsString(moved               ? moved->name
                                    : fileName.isEmpty() ? Translate(QStringLiteral("N.N."))
                                                         : QString());
    fld(runner, "Vorname").SetAsString(moved ? moved->vorname : QString());
}

int TTeamPlacement::onLeg(int leg) const
{
    for (int i = 0; i < before.size(); ++i)
        if (before[i].leg == leg)
            return i;
    return -1;
}

void TTeamPlacement::reportAfterRun(db::Database &d, db::Table &adress, int legs, const std::function<QString(int)> &legText,
                                    const std::function<void(const QString &, const QString &)> &row) const
{
    for (int i = 0; i < before.size(); ++i) {
        const TRunnerPerson &p = before[i];
        if (p.leg > legs || p.nobody() || taken.contains(i) || !replaced.contains(p.leg))
            continue;
        const QString typed = describePerson(d, p);
        if (typed.isEmpty())
            continue;
        row(legText(p.leg) + QStringLiteral(": ") + (p.name + u' ' + p.vorname).trimmed() + typed,
            QStringLiteral("Laeufer nicht mehr in der Staffel: seine Angaben geloescht"));
        // his address goes with him, unless a runner row still points at it
        const int address = p.values[PfAddress].isNull() ? -1 : p.values[PfAddress].toInt();
        if (address > 0
            && d.scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE AdressIdNr = ?"), {address}, QStringLiteral("TeilnSt"))
                       .toInt()
                   == 0
            && adress.Locate(QStringLiteral("IdNr"), address))
            adress.Delete();
    }
    for (const auto &[i, to] : moves) {
        const TRunnerPerson &p = before[i];
        if (!given.contains(p.leg))
            row(legText(p.leg) + QStringLiteral(": ") + (p.name + u' ' + p.vorname).trimmed() + QStringLiteral(" -> ")
                    + Translate(QStringLiteral("Strecke")) + u' ' + QString::number(to),
                QStringLiteral("Laeufer in der Datei auf einer anderen Strecke: seine bisherige bleibt, er steht zweimal in der Staffel"));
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
}

int settleGivenCards(db::Database &d, db::Table &teilnSt, db::Table &siTeiln, const QList<TMldGivenCard> &given,
                     const std::function<void(const QString &, const QString &)> &row)
{
    int unchanged = 0;
    QSet<QPair<int, int>> byRun; // (card, runner row) the run gave
    for (const TMldGivenCard &g : given)
        byRun.insert({g.chip, g.rowId});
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
        QSqlQuery q = d.run(QStringLiteral("SELECT s.IdNr, t.StartNr, s.LNr, COALESCE(s.Name, ''), COALESCE(s.Vorname, '') "
                                           "FROM TeilnSt s LEFT JOIN Teiln t ON t.IdNr = s.StIdNr "
                                           "WHERE s.SIKartenNr = ? ORDER BY t.StartNr, s.LNr, s.IdNr"),
                            {g.chip}, QStringLiteral("TeilnSt"));
        bool holds = false;
        int keeper = 0;
        QString keeperText;
        while (q.next()) {
            const int id = q.value(0).toInt();
            if (id == g.rowId) {
                holds = true;
            } else if (keeper == 0 && !byRun.contains({g.chip, id})) {
                keeper = id;
                keeperText = q.value(1).toString() + QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' '
                             + q.value(2).toString() + QStringLiteral(": ")
                             + (q.value(3).toString() + u' ' + q.value(4).toString()).trimmed();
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
        teilnSt.Edit();
        fld(teilnSt, "SIKartenNr").SetAsInteger(kept);
        teilnSt.Post();
        if (g.onlyCard && kept == g.stored)
            ++unchanged;
        // a read-out of the card the run linked to him goes back
        if (siTeiln.Locate(QStringLiteral("SIKartenNr"), g.chip) && fld(siTeiln, "IdNr").AsInteger() == g.rowId
            && d.scalar(QStringLiteral("SELECT COUNT(*) FROM SITeiln WHERE IdNr = ?"), {keeper}, QStringLiteral("SITeiln"))
                       .toInt()
                   == 0) {
            siTeiln.Edit();
            fld(siTeiln, "IdNr").SetAsInteger(keeper);
            siTeiln.Post();
        }
        row(QString::number(g.chip) + QStringLiteral(": ") + keeperText + QStringLiteral("; ") + g.runner,
            QStringLiteral("Chipnummer hat schon ein anderer Laeufer: der erste behaelt sie, der Laeufer der Datei nicht"));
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
