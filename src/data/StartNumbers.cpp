/*
 * Guards team start numbers in two ways: a partial unique index in the database, and a check of
 * one record while it is being posted. The index is built only once no duplicates are left,
 * because creating it over shared numbers would fail. The check in ClaimStartNr does not depend on
 * the index, so it also works for an event that has none.
 */
#include "data/StartNumbers.h"

#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

namespace rdesk {

const QString StartNrUniqueIndex = QStringLiteral("Teiln_StartNr_unique");

namespace {

const QString Teams = QStringLiteral("Teiln");

// The rows the unique index holds; the same condition in the index and in
// the checks, so that both agree on what a duplicate is.
const QString Guarded = QStringLiteral("StartNr > 0 AND ClubNr <> 0");

// A NULL club is not vacant here: its team still goes through the check in ClaimStartNr.
bool isVacant(const QVariant &clubNr)
{
    return !clubNr.isNull() && clubNr.toInt() == 0;
}

} // namespace

int CountDuplicateStartNumbers(db::Database &database)
{
    // The inner query yields one row per shared number, not per team: 5, 5, 5, 7, 7, 9 gives 2.
    return database
        .scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT StartNr FROM Teiln WHERE %1 "
                               "GROUP BY StartNr HAVING COUNT(*) > 1)")
                    .arg(Guarded),
                {}, Teams)
        .toInt();
}

QString StartNrUniqueIndexStatement()
{
    return QStringLiteral("CREATE UNIQUE INDEX %1 ON Teiln (StartNr) WHERE %2").arg(db::quoteIdent(StartNrUniqueIndex), Guarded);
}

bool HasUniqueStartNumbers(db::Database &database)
{
    return database
               .scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                       {StartNrUniqueIndex})
               .toInt()
           > 0;
}

bool EnsureUniqueStartNumbers(db::Database &database)
{
    try {
        if (!database.tableExists(Teams))
            return false;
        if (HasUniqueStartNumbers(database))
            return true;
        if (CountDuplicateStartNumbers(database) > 0)
            return false;
        database.run(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON Teiln (StartNr) WHERE %2")
                         .arg(db::quoteIdent(StartNrUniqueIndex), Guarded),
                     {}, Teams);
        return true;
    } catch (const db::EDatabaseError &) {
        // read-only or locked by another desk: the next opening tries again
        logDiscardedError("unique start numbers");
        return false;
    }
}

int ClaimStartNr(db::Table &teams, int proposed)
{
    db::Field &startNr = teams.FieldByName(QStringLiteral("StartNr"));
    const int number = startNr.IsNull() ? 0 : startNr.AsInteger();
    if (number <= 0)
        return 0; // unnumbered
    if (isVacant(teams.FieldByName(QStringLiteral("ClubNr")).Value()))
        return number;
    db::Database &database = *teams.GetDatabase();
    // A record being inserted has no stored row to leave out, hence 0; an edited one must not
    // collide with itself.
    const qint64 own = teams.State() == db::dsInsert ? 0 : teams.RecordId();
    const auto takenByOther = [&](int nr) {
        return database
                   .scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE StartNr = ? AND ClubNr <> 0 "
                                          "AND \"_rid\" <> ?"),
                           {nr, own}, Teams)
                   .toInt()
               > 0;
    };
    if (!takenByOther(number))
        return number;
    if (number != proposed)
        return -1;
    // Gaps are not filled, and vacant places count too: with 1, 2 and 7 on other rows the result
    // is 8. COALESCE turns the NULL of an empty table into 0, which gives 1.
    const int next = database
                         .scalar(QStringLiteral("SELECT COALESCE(MAX(StartNr), 0) + 1 FROM Teiln WHERE \"_rid\" <> ?"),
                                 {own}, Teams)
                         .toInt();
    // Only the field is changed here; the post that is under way stores it.
    startNr.SetAsInteger(next);
    return next;
}

} // namespace rdesk
