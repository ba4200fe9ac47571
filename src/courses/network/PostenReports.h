#pragma once
// What the reports of the control network list: for each course the codes
// its parts hold and the categories that run it, and the category names of
// a control set out in rows of a fixed number of columns.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace rdesk {

namespace db {
class DataSet;
}

// One course with what the report of a control needs of it.
struct TCourseOfControls
{
    int BahnNr = 0;
    QString Bez;
    QSet<int> Codes;     // codes of every part and variant, each read up to its first empty entry
    QStringList KatLang; // categories running the course on any leg, once each, in category order
};

// Every course of `bahnen`, in the table's order, with the codes of its parts
// from `bahnTeil` and its categories from `kat`.
QList<TCourseOfControls> LoadCoursesOfControls(db::DataSet &bahnen, db::DataSet &bahnTeil, db::DataSet &kat);

// The names set out `perRow` to a row, left to right. No row at all when a
// row has no place for a name (perRow below 1): each row takes at least one
// name, so the rows always come to an end.
QList<QStringList> NamesInRows(const QStringList &names, int perRow);

} // namespace rdesk
