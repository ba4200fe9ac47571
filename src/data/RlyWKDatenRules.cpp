// Record rules of the event database object that keep teams, runners,
// categories and courses consistent: one runner row per leg, the course parts
// and variants of a course, forking combinations, the totals of a runner's
// course, the reserve category and reserve runners.

#include "data/DbFailure.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/PostenCode.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/RunnerChips.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QSqlQuery>

#include <exception>
#include <utility>

namespace rdesk {

namespace {

const QString VariantLetters = QStringLiteral("ABCDEFGHIJ");
constexpr int MaxParts = 10;
constexpr int MaxCodes = 64;

int clampTo(int n, int lo, int hi)
{
    return n < lo ? lo : (n > hi ? hi : n);
}

// Posts the record being inserted; a record without an id gets the next
// number of the table first (a table whose window numbers its records has
// done so already in its own handler).
void postWithId(db::Table &table, const QString &idField)
{
    db::Field &id = table.FieldByName(idField);
    if (id.IsNull())
        id.SetAsInteger(NextAutoId(table, QString(), 1));
    table.Post();
}

// The single variant string of leg `leg` of category `katNr` (see
// SingleVariantString); empty when the leg has no course, its course forks or
// the event lacks the tables.
QString singleVariantOfLeg(db::Database &dbase, int katNr, int leg)
{
    try {
        QSqlQuery q = dbase.run(QStringLiteral("SELECT b.\"AnzTb\", b.\"AnzVar\" FROM \"Kat\" k JOIN \"Bahnen\" b "
                                               "ON b.\"BahnNr\" = k.\"BahnNr%1\" WHERE k.\"KatNr\" = ? AND b.\"BahnNr\" > 0")
                                    .arg(leg),
                                {katNr});
        if (q.next())
            return SingleVariantString(q.value(0).toInt(), q.value(1).toInt());
    } catch (const db::EDatabaseError &) {
        // no course tables: no variant
    }
    return {};
}

// The category of team `team` as stored (for a caller that hands over only
// the team's IdNr); -1 when it is not found.
int categoryOfTeam(db::Database &dbase, int team)
{
    QSqlQuery q = dbase.run(QStringLiteral("SELECT \"KatNr\" FROM \"Teiln\" WHERE \"IdNr\" = ?"), {team});
    return q.next() && !q.value(0).isNull() ? q.value(0).toInt() : -1;
}

// True when team `team` is stored (seen from inside the caller's transaction).
bool teamIsStored(db::Database &dbase, int team)
{
    return dbase.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Teiln\" WHERE \"IdNr\" = ?"), {team},
                        QStringLiteral("Teiln"))
               .toLongLong()
           > 0;
}

void cancelEdit(db::DataSet &table)
{
    try {
        if (table.State() == db::dsEdit || table.State() == db::dsInsert)
            table.Cancel();
    } catch (const std::exception &) {
    }
}

// After a rolled-back write: the cursor forgets rows it posted meanwhile.
void forgetRolledBack(db::Table &table)
{
    cancelEdit(table);
    try {
        if (table.Active())
            table.Refresh();
    } catch (const std::exception &) {
    }
}

} // namespace

// ---- Runners of a team -------------------------------------------------------

void TRlyWKDaten::DeleteRunnerRow(db::Table &teilnSt)
{
    const int runner = teilnSt.FieldByName(QStringLiteral("IdNr")).AsInteger();
    const int adress = FieldAsIntDef(teilnSt.FieldByName(QStringLiteral("AdressIdNr")));
    auto deleteKeyed = [&](const QString &tableName, int id) {
        if (id <= 0)
            return;
        db::Table other;
        other.SetDatabaseName(teilnSt.DatabaseName());
        other.SetTableName(tableName);
        OpenTable(other);
        if (other.Locate(QStringLiteral("IdNr"), id))
            other.Delete();
        other.Close();
    };
    // noted before his card goes: the numbers he was found by
    TRunnerChips chips(teilnSt);
    chips.Gone(runner);
    deleteKeyed(QStringLiteral("Adress"), adress);
    deleteKeyed(QStringLiteral("SITeiln"), runner);
    teilnSt.Delete();
    // A chip moved to him goes back to the runner registered with it.
    if (!chips.Settle().isEmpty())
        teilnSt.Refresh();
}

void TRlyWKDaten::SyncTeilnSt(db::DataSet &teiln, db::Table &teilnSt, int legs)
{
    const int count = clampTo(legs, 0, MaxLegs);
    const QString key = QStringLiteral("StIdNr;LNr");
    try {
        const int team = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
        db::Field *katField = teiln.FindField(QStringLiteral("KatNr"));
        const int katNr = katField ? FieldAsIntDef(*katField) : categoryOfTeam(*teilnSt.GetDatabase(), team);
        db::Transaction tx(*teilnSt.GetDatabase());
        // a team without runner rows yet (a new team) needs one search, not
        // one per leg
        const bool hasRunners = teilnSt.Locate(QStringLiteral("StIdNr"), team);
        bool teamChecked = false;
        for (int leg = 1; leg <= count; ++leg) {
            if (hasRunners && teilnSt.Locate(key, QVariantList{team, leg}))
                continue;
            // No runner row for a team that is not stored: another desk
            // deleted it (or gave it another number) while this one held it.
            if (!std::exchange(teamChecked, true) && !teamIsStored(*teilnSt.GetDatabase(), team))
                throw db::EDBEngineError(db::ErrRecordChanged, QStringLiteral("Teiln"),
                                         QStringLiteral("Staffel %1 ist nicht gespeichert").arg(team));
            teilnSt.Append();
            SetTeilnStDefaults(teilnSt);
            teilnSt.FieldByName(QStringLiteral("StIdNr")).SetAsInteger(team);
            teilnSt.FieldByName(QStringLiteral("LNr")).SetAsInteger(leg);
            // A leg on a course of one variant needs no distribution.
            teilnSt.FieldByName(QStringLiteral("Var")).SetAsString(legVariant(*teilnSt.GetDatabase(), katNr, leg));
            postWithId(teilnSt, QStringLiteral("IdNr"));
        }
        for (int leg = count + 1; leg <= MaxLegs && hasRunners; ++leg) {
            if (teilnSt.Locate(key, QVariantList{team, leg}))
                DeleteRunnerRow(teilnSt);
        }
        tx.commit();
    } catch (...) {
        // The runners stay as they were; the caller carries on.
        cancelEdit(teiln);
        forgetRolledBack(teilnSt);
        ShowCaughtDbError(teilnSt.TableName());
    }
    try {
        teilnSt.CancelRange();
    } catch (const std::exception &) {
    }
}

QString TRlyWKDaten::legVariant(db::Database &dbase, int katNr, int leg)
{
    LegVariants &c = m_legVariants;
    const quint64 transaction = dbase.transactionSerial();
    const quint64 katWrites = dbase.tableWrites(QStringLiteral("Kat"));
    const quint64 bahnenWrites = dbase.tableWrites(QStringLiteral("Bahnen"));
    if (transaction == 0 || c.database != &dbase || c.transaction != transaction || c.katWrites != katWrites
        || c.bahnenWrites != bahnenWrites || c.schema != dbase.schemaGeneration()) {
        c = LegVariants{&dbase, transaction, katWrites, bahnenWrites, dbase.schemaGeneration(), {}};
    }
    const int key = katNr * 16 + leg;
    const auto it = c.byLeg.constFind(key);
    if (it != c.byLeg.constEnd())
        return it.value();
    const QString variant = singleVariantOfLeg(dbase, katNr, leg);
    if (transaction != 0)
        c.byLeg.insert(key, variant);
    return variant;
}

// ---- Courses -----------------------------------------------------------------

int TRlyWKDaten::PowerCapped(int exponent, int base)
{
    long long product = 1;
    for (int i = 0; i < exponent; ++i) {
        product *= base;
        if (product > 9999)
            return 9999;
        // Only a negative base gives a negative product, and the next step
        // then exceeds 9999: stop here instead of risking an overflow.
        if (product < -9999 && i + 1 < exponent)
            return 9999;
    }
    return int(product);
}

int TRlyWKDaten::KombiCount(db::DataSet &bahnen)
{
    try {
        const int n = PowerCapped(bahnen.FieldByName(QStringLiteral("AnzTb")).AsInteger(),
                                  bahnen.FieldByName(QStringLiteral("AnzVar")).AsInteger());
        return n < 0 ? 0 : n;
    } catch (const std::exception &) {
        return 0;
    }
}

void TRlyWKDaten::UpdateBahnTeile(db::DataSet &bahnen, db::Table &bahnTeil, int parts, int variants)
{
    const int p = clampTo(parts, 0, MaxParts);
    const int v = clampTo(variants, 0, VariantLetters.size());
    const QString key = QStringLiteral("BahnNr;TbNr;Var");
    try {
        const int bahnNr = bahnen.FieldByName(QStringLiteral("BahnNr")).AsInteger();
        auto letter = [](int i) { return QString(VariantLetters.at(i - 1)); };
        auto removeRow = [&](int part, int var) {
            if (bahnTeil.Locate(key, QVariantList{bahnNr, part, letter(var)}))
                bahnTeil.Delete();
        };
        db::Transaction tx(*bahnTeil.GetDatabase());
        for (int part = 1; part <= p; ++part) {
            for (int var = 1; var <= v; ++var) {
                if (bahnTeil.Locate(key, QVariantList{bahnNr, part, letter(var)}))
                    continue;
                bahnTeil.Append();
                SetBahnTeilDefaults(bahnTeil);
                bahnTeil.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(bahnNr);
                bahnTeil.FieldByName(QStringLiteral("TbNr")).SetAsInteger(part);
                bahnTeil.FieldByName(QStringLiteral("Var")).SetAsString(letter(var));
                postWithId(bahnTeil, QStringLiteral("IdNr"));
            }
            for (int var = v + 1; var <= VariantLetters.size(); ++var)
                removeRow(part, var);
        }
        for (int part = p + 1; part <= MaxParts; ++part) {
            for (int var = 1; var <= VariantLetters.size(); ++var)
                removeRow(part, var);
        }
        tx.commit();
    } catch (...) {
        cancelEdit(bahnen);
        forgetRolledBack(bahnTeil);
        ShowCaughtDbError(bahnTeil.TableName());
    }
    try {
        bahnTeil.CancelRange();
    } catch (const std::exception &) {
    }
}

void TRlyWKDaten::BahnTeilData(int bahnNr, db::DataSet &bahnTeil, const QString &letters, double &km, int &hm,
                               int &controls)
{
    km = 0.0;
    hm = 0;
    controls = 0;
    try {
        double length = 0.0;
        int climb = 0;
        int count = 0;
        for (int i = 0; i < letters.size(); ++i) {
            if (!bahnTeil.Locate(QStringLiteral("BahnNr;TbNr;Var"),
                                 QVariantList{bahnNr, i + 1, QString(letters.at(i))}))
                continue;
            const int partClimb = bahnTeil.FieldByName(QStringLiteral("BahnHm")).AsInteger();
            const double partLength = bahnTeil.FieldByName(QStringLiteral("BahnKm")).AsFloat();
            climb += partClimb < 0 ? 0 : partClimb;
            length += partLength < 0.0 ? 0.0 : partLength;
            for (int c = 1; c <= MaxCodes; ++c) {
                const db::Field &f = bahnTeil.FieldByName(QStringLiteral("CodeNr") + QString::number(c));
                const int code = f.IsNull() ? -1 : f.AsInteger();
                if (code < 0)
                    break;
                if (IsPostenCode(code))
                    ++count;
            }
        }
        km = length;
        hm = climb;
        controls = count;
    } catch (const std::exception &) {
        km = 0.0;
        hm = 0;
        controls = 0;
    }
}

// ---- Reserve category and reserve runners ------------------------------------

int TRlyWKDaten::AddReserveRunner(db::Table &teiln, db::Table &teilnSt)
{
    const QString reserve = Translate(QStringLiteral("Reserve"));
    int runner = -1;
    try {
        db::Transaction tx(*teiln.GetDatabase());
        teiln.Append();
        SetTeilnDefaults(teiln);
        teiln.FieldByName(QStringLiteral("KatNr")).SetAsInteger(ReserveKatNr);
        teiln.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(-1);
        teiln.FieldByName(QStringLiteral("StBez")).SetAsString(reserve);
        const int team = NextAutoId(teiln, QString(), 1);
        teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(team);
        teiln.Post();

        teilnSt.Append();
        SetTeilnStDefaults(teilnSt);
        runner = NextAutoId(teilnSt, QString(), 1);
        teilnSt.FieldByName(QStringLiteral("IdNr")).SetAsInteger(runner);
        teilnSt.FieldByName(QStringLiteral("StIdNr")).SetAsInteger(team);
        teilnSt.FieldByName(QStringLiteral("LNr")).SetAsInteger(1);
        teilnSt.FieldByName(QStringLiteral("Name")).SetAsString(reserve);
        teilnSt.Post();
        tx.commit();
    } catch (...) {
        cancelEdit(teiln);
        cancelEdit(teilnSt);
        teiln.CancelRange();
        teilnSt.CancelRange();
        forgetRolledBack(teiln);
        forgetRolledBack(teilnSt);
        throw;
    }
    teiln.CancelRange();
    teilnSt.CancelRange();
    teiln.Refresh();
    teilnSt.Refresh();
    return runner;
}

void TRlyWKDaten::CreateReserveKat(db::Table &kat)
{
    CreateReserveKatIn(*this, kat, 1);
}

} // namespace rdesk
