/*
 * Lists the runners whose leg is run on a course with more than one variant but who have no
 * variant entered, as category, team and leg. One query does the selection, leaving out the
 * reserve category and legs beyond the category's number of legs.
 */
#include "data/ForkedLegs.h"

#include "data/NavWKDatenArchiv.h"
#include "data/RlyResults.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <QSqlQuery>

namespace rdesk {

QStringList RunnersWithoutVariant(db::Database &dbase)
{
    // Each leg has its own course column in the category, so the join picks it by leg number: leg
    // 2 reads k."BahnNr2". A leg above MaxLegs yields NULL, which joins no course and drops the
    // row.
    QString course = QStringLiteral("CASE t.\"LNr\"");
    for (int leg = 1; leg <= MaxLegs; ++leg)
        course += QStringLiteral(" WHEN %1 THEN k.\"BahnNr%1\"").arg(leg);
    course += QStringLiteral(" END");
    const QString sql =
        QStringLiteral("SELECT k.\"KatKurz\", tm.\"StartNr\", tm.\"StBez\", t.\"LNr\" FROM \"TeilnSt\" t "
                       "JOIN \"Teiln\" tm ON tm.\"IdNr\" = t.\"StIdNr\" "
                       "JOIN \"Kat\" k ON k.\"KatNr\" = tm.\"KatNr\" "
                       "JOIN \"Bahnen\" b ON b.\"BahnNr\" = %1 "
                       "WHERE b.\"BahnNr\" > 0 AND b.\"AnzVar\" > 1 AND b.\"AnzTb\" > 0 AND t.\"LNr\" <= k.\"AnzL\" "
                       "AND k.\"KatNr\" <> ? AND (t.\"Var\" IS NULL OR TRIM(t.\"Var\") = '') "
                       "ORDER BY k.\"KatKurz\", tm.\"StartNr\", tm.\"IdNr\", t.\"LNr\"")
            .arg(course);
    // Declared outside the try, so rows read before an error are still returned.
    QStringList runners;
    try {
        QSqlQuery q = dbase.run(sql, {ReserveKatNr});
        while (q.next()) {
            // A missing or zero start number makes the entry show the trimmed "StBez" instead.
            const int startNr = q.value(1).isNull() ? -1 : q.value(1).toInt();
            const QString team = startNr > 0 ? QString::number(startNr) : q.value(2).toString().trimmed();
            runners << QStringLiteral("%1 %2/%3").arg(q.value(0).toString().trimmed(), team).arg(q.value(3).toInt());
        }
    } catch (const db::EDatabaseError &) {
        // an event without course tables has no forked legs
        logDiscardedError("runners without variant");
    }
    return runners;
}

} // namespace rdesk
