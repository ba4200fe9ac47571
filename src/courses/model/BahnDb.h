#pragma once
// Courses and their part rows in the event tables.
//
// A saved course with AnzTb = t and AnzVar = v has exactly the part rows
// (course, i, letter j) for i = 1..t and j = 1..v in BahnTeil. The course row
// and its part rows change together in one transaction: saving a course
// (also with a new number, whose part rows move with it), deleting it, and
// duplicating it; a failure leaves both tables as they were.

#include "courses/model/BahnModel.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

namespace rdesk {

namespace db {
class DataSet;
class Database;
class Table;
class Transaction;
} // namespace db

class TRlyWKDaten;

// True when a category runs course `bahnNr` on any of its legs
// (Kat.BahnNr1..10). Reads `kat` from its first row; the cursor moves.
bool CourseInUse(db::DataSet &kat, int bahnNr);

// The codes CodeNr1..CodeNr64 of the current part row (NULL as -1).
QVector<int> PartCodes(const db::DataSet &bahnTeil);

// Inside the caller's transaction: the part rows of course `oldNr` become
// those of `bahnNr` (rows still lying under `bahnNr` go first), then the rows
// of `bahnNr` are made to match `parts` x `variants`: missing rows are added
// with the part defaults, rows beyond are deleted, the others keep their
// data. `bahnTeil` is any cursor on the table; its range and filter are
// cancelled. Raises on a database error, and with the record-changed error
// naming Bahnen when course `bahnNr` is not stored while it would need rows.
void SyncCourseParts(TRlyWKDaten &daten, db::Table &bahnTeil, int oldNr, int bahnNr, int parts, int variants);

// Deletes every part row of course `bahnNr` (inside the caller's transaction).
void DeleteCourseParts(db::Table &bahnTeil, int bahnNr);

// Copies the course `bahnNr` with all its part rows to the next free number
// (named "Bahn" + number); start settings are not copied. One transaction.
// Returns the new number.
int DuplicateCourse(TRlyWKDaten &daten, db::Table &bahnen, db::Table &bahnTeil, int bahnNr);

// Keeps the part rows of the courses posted through `bahnen` in step: the
// post of a course opens a write transaction (in BeforePost, after the
// handlers added before), adjusts the part rows when the course is written
// (renumbered rows move with it) and commits; when anything fails, the
// transaction is rolled back, the course stays in edit and the error goes
// to the table's post-error handling.
class TCoursePartsKeeper : public QObject
{
    Q_OBJECT

public:
    TCoursePartsKeeper(TRlyWKDaten &daten, db::Table &bahnen, db::Table &bahnTeil, QObject *parent = nullptr);
    ~TCoursePartsKeeper() override;

    // True while part rows are being adjusted.
    bool Adjusting() const { return m_adjusting; }
    // Tests: runs after the part rows were adjusted, before the commit.
    std::function<void()> BeforeCommit;
    // Runs after the part rows of a saved course were adjusted and committed.
    std::function<void()> AfterAdjust;

private:
    void beforePost();
    void afterWrite();
    void postFailed();

    TRlyWKDaten &m_daten;
    db::Table &m_bahnen;
    db::Table &m_bahnTeil;
    std::unique_ptr<db::Transaction> m_tx;
    int m_oldNr = -1;
    bool m_adjusting = false;
    int m_hooks[3] = {};
};

} // namespace rdesk
