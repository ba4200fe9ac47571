/*
 * Gathers in memory what the control reports need, so that a report can go through the courses of
 * many controls without moving a table cursor again. Three passes build the list: the first makes
 * one entry per course row and remembers its place by BahnNr, the second and third hang part codes
 * and category names on those entries through that index. The passes leave the three cursors at
 * the end of their tables.
 */
#include "courses/network/PostenReports.h"

#include "data/PmDBComp.h"
#include "platform/db/DataSet.h"

#include <QHash>

namespace rdesk {

QList<TCourseOfControls> LoadCoursesOfControls(db::DataSet &bahnen, db::DataSet &bahnTeil, db::DataSet &kat)
{
    QList<TCourseOfControls> courses;
    QHash<int, int> indexOf;
    for (bahnen.First(); !bahnen.Eof(); bahnen.Next()) {
        TCourseOfControls c;
        c.BahnNr = FieldAsIntDef(bahnen.FieldByName(QStringLiteral("BahnNr")));
        c.Bez = bahnen.FieldByName(QStringLiteral("Bez")).AsString();
        indexOf.insert(c.BahnNr, int(courses.size()));
        courses << c;
    }
    for (bahnTeil.First(); !bahnTeil.Eof(); bahnTeil.Next()) {
        const auto it = indexOf.constFind(FieldAsIntDef(bahnTeil.FieldByName(QStringLiteral("BahnNr"))));
        // Parts of a course that is not in the list are passed over.
        if (it == indexOf.constEnd())
            continue;
        TCourseOfControls &c = courses[it.value()];
        for (int k = 1; k <= 64; ++k) {
            const db::Field &f = bahnTeil.FieldByName(QStringLiteral("CodeNr%1").arg(k));
            // Entries 31, 32, null, 40 give 31 and 32; the 40 behind the gap is not read.
            if (f.IsNull() || f.AsInteger() <= 0)
                break;
            c.Codes.insert(f.AsInteger());
        }
    }
    for (kat.First(); !kat.Eof(); kat.Next()) {
        // A set, so a category with the same course on legs 1 and 3 is named once for it.
        QSet<int> run;
        for (int leg = 1; leg <= 10; ++leg) {
            const db::Field &f = kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg));
            if (!f.IsNull() && f.AsInteger() > 0)
                run.insert(f.AsInteger());
        }
        const QString name = kat.FieldByName(QStringLiteral("KatLang")).AsString();
        for (int nr : run) {
            const auto it = indexOf.constFind(nr);
            if (it != indexOf.constEnd())
                courses[it.value()].KatLang << name;
        }
    }
    return courses;
}

QList<QStringList> NamesInRows(const QStringList &names, int perRow)
{
    QList<QStringList> rows;
    if (perRow < 1)
        return rows;
    // Five names with perRow 2 give rows of 2, 2 and 1; mid() stops at the end of the list.
    for (qsizetype i = 0; i < names.size(); i += perRow)
        rows << names.mid(i, perRow);
    return rows;
}

} // namespace rdesk
