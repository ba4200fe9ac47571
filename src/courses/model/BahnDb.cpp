/*
 * Keeps the part rows in BahnTeil in step with the course rows in Bahnen, and copies whole courses
 * with their parts. TCoursePartsKeeper hooks into the post of a course: a transaction opens before
 * the write, SyncCourseParts moves, deletes and adds part rows after it, and both changes then
 * commit or roll back together. The functions that change part rows first collect bookmarks and
 * only then touch the rows. They work on the caller's cursor, whose pending input, range and
 * filter are dropped.
 */
#include "courses/model/BahnDb.h"

#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <exception>

namespace rdesk {

namespace {

const QString KeyFields = QStringLiteral("BahnNr;TbNr;Var");

int fieldInt(const db::DataSet &ds, const QString &name)
{
    return FieldAsIntDef(ds.FieldByName(name));
}

// An edit or insert still open on the cursor is discarded, not posted. Range and filter go as
// well, so that the steps after it can reach every row of the table.
void clearCursor(db::Table &table)
{
    if (table.State() == db::dsEdit || table.State() == db::dsInsert)
        table.Cancel();
    table.CancelRange();
    if (table.Filtered())
        table.SetFiltered(false);
}

// Ids of the part rows of a course, read in one pass.
std::vector<std::pair<db::Bookmark, QString>> partRowsOf(db::Table &bahnTeil, int bahnNr, bool withKey)
{
    std::vector<std::pair<db::Bookmark, QString>> rows;
    bahnTeil.SetIndexName(QStringLiteral("TbNrVar"));
    bahnTeil.SetRange({bahnNr}, {bahnNr});
    // Only bookmarks are gathered here: deleting a row or changing its BahnNr during the walk
    // would alter the very range being walked. With withKey, part 10 with variant b gives the key
    // 10B.
    for (bahnTeil.First(); !bahnTeil.Eof(); bahnTeil.Next()) {
        QString key;
        if (withKey)
            key = QStringLiteral("%1%2").arg(fieldInt(bahnTeil, QStringLiteral("TbNr")))
                      .arg(bahnTeil.FieldByName(QStringLiteral("Var")).AsString().toUpper());
        rows.emplace_back(bahnTeil.GetBookmark(), key);
    }
    bahnTeil.CancelRange();
    return rows;
}

} // namespace

// Stops at the first match and leaves the cursor there. An empty leg reads as -1, so bahnNr must
// be a real course number.
bool CourseInUse(db::DataSet &kat, int bahnNr)
{
    for (kat.First(); !kat.Eof(); kat.Next()) {
        for (int i = 1; i <= MaxLegs; ++i) {
            if (fieldInt(kat, QStringLiteral("BahnNr%1").arg(i)) == bahnNr)
                return true;
        }
    }
    return false;
}

// The result has MaxPartCodes entries, with CodeNr k at index k - 1; empty fields keep their place
// instead of being skipped.
QVector<int> PartCodes(const db::DataSet &bahnTeil)
{
    QVector<int> codes;
    codes.reserve(MaxPartCodes);
    for (int k = 1; k <= MaxPartCodes; ++k)
        codes << fieldInt(bahnTeil, QStringLiteral("CodeNr%1").arg(k));
    return codes;
}

void DeleteCourseParts(db::Table &bahnTeil, int bahnNr)
{
    clearCursor(bahnTeil);
    for (const auto &row : partRowsOf(bahnTeil, bahnNr, false)) {
        bahnTeil.GotoBookmark(row.first);
        bahnTeil.Delete();
    }
}

void SyncCourseParts(TRlyWKDaten &daten, db::Table &bahnTeil, int oldNr, int bahnNr, int parts, int variants)
{
    // Counts outside the limits are clamped. With p or v at 0 the course needs no rows: the check
    // below is skipped and the rows present are all deleted.
    const int p = parts < 0 ? 0 : (parts > MaxCourseParts ? MaxCourseParts : parts);
    const int v = variants < 0 ? 0 : (variants > MaxVariants ? MaxVariants : variants);
    // No part row for a course that is not stored: another desk deleted or
    // renumbered it while this one held it (a post that changed nothing
    // wrote no course row to find that out).
    if (p > 0 && v > 0
        && bahnTeil.GetDatabase()
                   ->scalar(QStringLiteral("SELECT COUNT(*) FROM \"Bahnen\" WHERE \"BahnNr\" = ?"), {bahnNr},
                            QStringLiteral("Bahnen"))
                   .toLongLong()
               == 0)
        throw db::EDBEngineError(db::ErrRecordChanged, QStringLiteral("Bahnen"),
                                 QStringLiteral("Bahn %1 ist nicht gespeichert").arg(bahnNr));
    clearCursor(bahnTeil);
    // A new course arrives with oldNr -1 and has nothing to move. On a renumbering from 5 to 8,
    // rows already under 8 are deleted first, so they cannot mix with those coming from 5. The
    // moved rows are edited in place and keep their IdNr and codes.
    if (oldNr > 0 && oldNr != bahnNr) {
        DeleteCourseParts(bahnTeil, bahnNr);
        for (const auto &row : partRowsOf(bahnTeil, oldNr, false)) {
            bahnTeil.GotoBookmark(row.first);
            bahnTeil.Edit();
            bahnTeil.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(bahnNr);
            bahnTeil.Post();
        }
    }
    QSet<QString> present;
    // The key splits into number and last letter, so 10B is part 10, variant 2. With p = 2 and v =
    // 2, rows 1A, 1B, 1C and 2A lose 1C here, and the loop below adds 2B. Of two rows with the
    // same key, the first one read stays.
    for (const auto &row : partRowsOf(bahnTeil, bahnNr, true)) {
        const QString &key = row.second;
        const int part = key.left(key.size() - 1).toInt();
        const int letter = VariantNumber(key.back());
        if (part < 1 || part > p || letter < 1 || letter > v || present.contains(key)) {
            bahnTeil.GotoBookmark(row.first);
            bahnTeil.Delete();
        } else {
            present.insert(key);
        }
    }
    for (int part = 1; part <= p; ++part) {
        for (int j = 1; j <= v; ++j) {
            const QString letter(VariantLetter(j));
            if (present.contains(QString::number(part) + letter))
                continue;
            bahnTeil.Append();
            daten.SetBahnTeilDefaults(bahnTeil);
            bahnTeil.FieldByName(QStringLiteral("IdNr")).SetAsInteger(NextAutoId(bahnTeil, QString(), 1));
            bahnTeil.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(bahnNr);
            bahnTeil.FieldByName(QStringLiteral("TbNr")).SetAsInteger(part);
            bahnTeil.FieldByName(QStringLiteral("Var")).SetAsString(letter);
            bahnTeil.Post();
        }
    }
}

int DuplicateCourse(TRlyWKDaten &daten, db::Table &bahnen, db::Table &bahnTeil, int bahnNr)
{
    clearCursor(bahnen);
    clearCursor(bahnTeil);
    if (!bahnen.Locate(QStringLiteral("BahnNr"), bahnNr))
        return -1;
    // The values are taken before Append, which moves the cursor off the source row.
    struct Course
    {
        int zielTyp, zielStr, startCode, anzTb, anzVar;
    } source{fieldInt(bahnen, QStringLiteral("ZielTyp")), fieldInt(bahnen, QStringLiteral("ZielStr")),
             fieldInt(bahnen, QStringLiteral("StartCodeNr")), fieldInt(bahnen, QStringLiteral("AnzTb")),
             fieldInt(bahnen, QStringLiteral("AnzVar"))};
    // Declared outside the try block, so after a failure the cursors are cancelled before the
    // uncommitted transaction is rolled back on leaving the function.
    db::Transaction tx(*bahnen.GetDatabase());
    int newNr = -1;
    try {
        newNr = NextAutoId(bahnen, QString(), 1);
        bahnen.Append();
        daten.SetBahnenDefaults(bahnen);
        bahnen.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(newNr);
        bahnen.FieldByName(QStringLiteral("Bez")).SetAsString(Translate(QStringLiteral("Bahn")) + QStringLiteral(" ")
                                                              + QString::number(newNr));
        bahnen.FieldByName(QStringLiteral("ZielTyp")).SetAsInteger(source.zielTyp);
        bahnen.FieldByName(QStringLiteral("ZielStr")).SetAsInteger(source.zielStr);
        bahnen.FieldByName(QStringLiteral("StartCodeNr")).SetAsInteger(source.startCode);
        bahnen.FieldByName(QStringLiteral("AnzTb")).SetAsInteger(source.anzTb);
        bahnen.FieldByName(QStringLiteral("AnzVar")).SetAsInteger(source.anzVar);
        // If a TCoursePartsKeeper is attached to this table, the post also creates default part
        // rows for the new number; the delete below clears those too, before the copies are added.
        bahnen.Post();
        // Rows under the new number left by an earlier course are not taken over.
        DeleteCourseParts(bahnTeil, newNr);
        for (const auto &row : partRowsOf(bahnTeil, bahnNr, false)) {
            bahnTeil.GotoBookmark(row.first);
            // All fields are buffered because Append leaves the source row. IdNr and BahnNr are
            // overwritten afterwards, so the copy gets its own id and belongs to the new course.
            QVector<QVariant> values;
            for (int f = 0; f < bahnTeil.FieldCount(); ++f)
                values << bahnTeil.Fields(f).Value();
            bahnTeil.Append();
            for (int f = 0; f < bahnTeil.FieldCount(); ++f)
                bahnTeil.Fields(f).SetValue(values[f]);
            bahnTeil.FieldByName(QStringLiteral("IdNr")).SetAsInteger(NextAutoId(bahnTeil, QString(), 1));
            bahnTeil.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(newNr);
            bahnTeil.Post();
        }
        tx.commit();
    } catch (...) {
        bahnen.Cancel();
        bahnTeil.Cancel();
        throw;
    }
    bahnTeil.Refresh();
    bahnen.Refresh();
    bahnen.Locate(QStringLiteral("BahnNr"), newNr);
    return newNr;
}

// ---- Keeping the part rows of posted courses -------------------------------------

TCoursePartsKeeper::TCoursePartsKeeper(TRlyWKDaten &daten, db::Table &bahnen, db::Table &bahnTeil, QObject *parent)
    : QObject(parent)
    , m_daten(daten)
    , m_bahnen(bahnen)
    , m_bahnTeil(bahnTeil)
{
    m_hooks[0] = m_bahnen.BeforePost.add([this](db::DataSet &) { beforePost(); });
    m_hooks[1] = m_bahnen.AfterWrite.add([this](db::DataSet &) { afterWrite(); });
    m_hooks[2] = m_bahnen.OnPostFailed.add([this](db::DataSet &) { postFailed(); });
}

// The hooks capture this, so they must go before the object does; the table has to outlive the
// keeper.
TCoursePartsKeeper::~TCoursePartsKeeper()
{
    m_bahnen.BeforePost.remove(m_hooks[0]);
    m_bahnen.AfterWrite.remove(m_hooks[1]);
    m_bahnen.OnPostFailed.remove(m_hooks[2]);
}

// The number from before the edit can be had only now, as the write replaces it. Changing course 5
// to 8 stores 5 here, and afterWrite reads 8 from the row; an insert stores -1.
void TCoursePartsKeeper::beforePost()
{
    const QVariant old = m_bahnen.State() == db::dsEdit ? m_bahnen.FieldByName(QStringLiteral("BahnNr")).OldValue()
                                                        : QVariant();
    m_oldNr = old.isValid() && !old.isNull() ? old.toInt() : -1;
    if (!m_tx)
        m_tx = std::make_unique<db::Transaction>(*m_bahnen.GetDatabase());
}

void TCoursePartsKeeper::afterWrite()
{
    m_adjusting = true;
    // Clears the flag on an exception as well. Adjusting() stays true through the refresh and
    // AfterAdjust, until the function ends.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_adjusting};
    {
        // A savepoint: a failure here undoes the part rows only, the course
        // row goes with the outer transaction when the post fails.
        db::Transaction parts(*m_bahnen.GetDatabase());
        SyncCourseParts(m_daten, m_bahnTeil, m_oldNr, fieldInt(m_bahnen, QStringLiteral("BahnNr")),
                        fieldInt(m_bahnen, QStringLiteral("AnzTb")), fieldInt(m_bahnen, QStringLiteral("AnzVar")));
        if (BeforeCommit)
            BeforeCommit();
        parts.commit();
    }
    // The course row and its part rows become permanent together here. An exception above skips
    // this and leaves m_tx open for postFailed to drop.
    if (m_tx) {
        m_tx->commit();
        m_tx.reset();
    }
    m_bahnTeil.Refresh();
    if (AfterAdjust)
        AfterAdjust();
}

void TCoursePartsKeeper::postFailed()
{
    // The rollback comes first, so that the refresh below reads the restored rows.
    m_tx.reset();
    try {
        if (m_bahnTeil.State() == db::dsEdit || m_bahnTeil.State() == db::dsInsert)
            m_bahnTeil.Cancel();
        m_bahnTeil.Refresh();
    } catch (const std::exception &) {
        // the part cursor shows what it read before; the rows are unchanged
    }
}

} // namespace rdesk
