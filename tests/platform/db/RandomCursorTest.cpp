// A seeded random walk through the dataset layer. One cursor (the desk's
// window) appends, edits and deletes rows, moves, searches, sets ranges and
// filters and switches its index, inside and outside transactions that are
// committed or rolled back; a second cursor of the program (another window)
// and a second connection to the file (another desk) write between its
// steps. After every step the cursor is compared with the file:
// - an edit or delete that went through found the row in the file as the
//   cursor showed it (nothing another window or desk wrote was overwritten),
//   and one that was refused left the file as it was;
// - while the cursor is up to date (not stale, and read again since the
//   other desk last wrote) its rows, their order and their values are those
//   of the file under its index, range and filter;
// - while the other desk holds the file locked beyond the (short) busy wait
//   for one step of the cursor, a step that raises the lock leaves the
//   cursor as it was: its filter, range, index, rows, record and values; the
//   cursor always stands on the record whose values it holds.
//
// It runs a few seconds in the suite. From the command line it runs longer:
//   RDESK_DB_RANDOM_STEPS=<steps, default 8000> RDESK_DB_RANDOM_SEED=<first seed, default 1>
// A failure names the seed of its walk and the steps before it.

#include "DbFixture.h"

#include "platform/db/Collation.h"
#include "platform/db/LockWait.h"

#include <sqlite3.h>

#include <QMap>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <random>

using namespace rdesk::db;
using rdesk::db::test::DbTest;

namespace {

// Plays random steps on a cursor and keeps a small model of its index, range and filter beside it,
// then works out from the raw rows of the file what the cursor should show. The test divides the
// wanted number of steps into walks, and each RandomWalk draws its choices from one generator, so
// adding, removing or reordering a draw changes what a seed replays. step() picks a weighted
// operation, the operation updates cursor and model together, and compare() checks the result. The
// first failure ends the walk and the test.
constexpr int StepsPerWalk = 200;
const char *const FieldNames[] = {"IdNr", "StartNr", "KatNr", "ClubNr", "StBez", "Bezahlt", "Startgeld"};
constexpr int FieldCount = int(std::size(FieldNames));
// The enumerators index FieldNames and the value lists of FileRow, so the order must be the same
// in both. cIdNr stands first so that columns drawn from cStartNr onwards leave the number of a
// row alone.
enum Column { cIdNr, cStartNr, cKatNr, cClubNr, cStBez, cBezahlt, cStartgeld };

// Missing, unreadable, zero and negative settings all give the fallback: a setting of 0 steps runs
// the default number.
int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

// A value as the file and the cursor may both give it: numbers as numbers
// (a Boolean is 0 or 1), texts quoted, null apart.
QString shown(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("null");
    if (v.typeId() == QMetaType::QString)
        return u'\'' + v.toString() + u'\'';
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Seventeen digits are enough to tell two doubles apart. An integer 5 from the file and a
    // double 5.0 from a field both come out as "5", so the storage type makes no difference.
    return QString::number(v.toDouble(), 'g', 17);
}

QString shown(const QVariantList &values)
{
    QStringList parts;
    for (const QVariant &v : values)
        parts << shown(v);
    return parts.join(u' ');
}

// The version is kept beside the values so that a refused write which still touched the row is
// noticed even when the values read the same.
struct FileRow
{
    qint64 version = 0;
    QVariantList values; // in the order of FieldNames
};
using FileRows = QMap<qint64, FileRow>; // by row id

// Reads the table straight from a connection, as it is there now (within a
// transaction of that connection: with its writes).
FileRows readFile(sqlite3 *handle)
{
    FileRows rows;
    sqlite3_stmt *q = nullptr;
    // Row id and version come first and the fields follow in the order of FieldNames, which is why
    // field c is column c + 2 below. A change to FieldNames needs the same change here.
    const QByteArray sql = "SELECT \"_rid\", \"_ver\", IdNr, StartNr, KatNr, ClubNr, StBez, Bezahlt, Startgeld FROM Teiln";
    EXPECT_EQ(sqlite3_prepare_v2(handle, sql.constData(), -1, &q, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    while (sqlite3_step(q) == SQLITE_ROW) {
        FileRow r;
        r.version = sqlite3_column_int64(q, 1);
        for (int c = 0; c < FieldCount; ++c) {
            const int col = c + 2;
            // Goes by the type SQLite stored for this value and not by the declared type of the
            // column; a null ends up in the default branch as a null QVariant.
            switch (sqlite3_column_type(q, col)) {
            case SQLITE_INTEGER: r.values << QVariant(qlonglong(sqlite3_column_int64(q, col))); break;
            case SQLITE_FLOAT: r.values << QVariant(sqlite3_column_double(q, col)); break;
            case SQLITE_TEXT:
                r.values << QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, col))));
                break;
            default: r.values << QVariant(); break;
            }
        }
        // The map sorts by row id, which gives the random picks by position a repeatable order.
        rows.insert(sqlite3_column_int64(q, 0), r);
    }
    sqlite3_finalize(q);
    return rows;
}

// Another desk: a connection of its own to the file, writing with plain SQL
// as another program of this kind does (a new row at version 0, a change
// raising the version).
class OtherDesk
{
public:
    explicit OtherDesk(const QString &file)
    {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // SQLite keeps collations per connection, so a statement here that needs one of the
        // program's own would fail without this.
        registerCollations(m_db);
        // Much longer than the waits the cursor gets, so that a short lock held by the program's
        // connection does not fail a step of this desk.
        sqlite3_busy_timeout(m_db, 5000);
        exec("PRAGMA synchronous = OFF", {});
    }
    // exec() finalizes its statement before it returns, so none is left open that would make the
    // close fail.
    ~OtherDesk() { sqlite3_close(m_db); }
    OtherDesk(const OtherDesk &) = delete;
    OtherDesk &operator=(const OtherDesk &) = delete;

    // Runs one statement with its values bound in order to the question marks. A transaction can
    // span several calls, as lockedStep() does with BEGIN and ROLLBACK.
    void exec(const char *sql, const QVariantList &params)
    {
        sqlite3_stmt *q = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, sql, -1, &q, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &v = params.at(i);
            // SQLite numbers parameters from 1, hence i + 1. The UTF-8 bytes of a text are a
            // temporary that is gone after the call, so SQLITE_TRANSIENT makes SQLite take its own
            // copy. Whatever is neither null, text nor double is bound as an integer, a Boolean as
            // 0 or 1.
            if (v.isNull())
                sqlite3_bind_null(q, i + 1);
            else if (v.typeId() == QMetaType::QString)
                sqlite3_bind_text(q, i + 1, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(q, i + 1, v.toDouble());
            else
                sqlite3_bind_int64(q, i + 1, v.toLongLong());
        }
        // One step completes an insert, update, delete or transaction command, so no loop is
        // needed.
        const int rc = sqlite3_step(q);
        EXPECT_TRUE(rc == SQLITE_DONE || rc == SQLITE_ROW) << sqlite3_errmsg(m_db);
        sqlite3_finalize(q);
    }

private:
    sqlite3 *m_db = nullptr;
};

// The order of an index of the team table: its fields, null first, texts
// without regard to letter case; equal keys in the order of their row ids.
struct IndexModel
{
    const char *name;
    // Most significant field first. The front one is also the field that setRange() and FindKey in
    // search() work on.
    std::vector<int> fields;
};
const IndexModel Indexes[] = {
    {"", {cIdNr}},
    {"StartNr", {cStartNr}},
    {"KatNr", {cKatNr, cStartNr}},
    {"StBez", {cStBez}},
};

// Gives -1, 0 or 1, with two nulls equal and a null before a value: null against 3 is -1. Numbers
// are compared as whole numbers, which suits the index fields but would lose the halves of
// Startgeld.
int compareModel(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.typeId() == QMetaType::QString)
        return compareText(a.toString(), b.toString(), false);
    const qint64 x = a.toLongLong(), y = b.toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The same condition twice: as the text the cursor gets and as a function on the values of a file
// row, in the order of FieldNames. Both must be changed together.
struct FilterModel
{
    const char *text;
    std::function<bool(const QVariantList &)> passes;
};

bool equalsInt(const QVariant &v, int n)
{
    return !v.isNull() && v.toLongLong() == n;
}

// A comparison with null does not hold, not even an unequal one: a row without ClubNr fails
// ClubNr<>1. In the condition with "or" one true side is enough, so KatNr 1 passes with any
// ClubNr.
const FilterModel Filters[] = {
    {"KatNr=2", [](const QVariantList &r) { return equalsInt(r[cKatNr], 2); }},
    {"ClubNr<>1", [](const QVariantList &r) { return !r[cClubNr].isNull() && r[cClubNr].toLongLong() != 1; }},
    {"(KatNr=1) or (ClubNr=2)", [](const QVariantList &r) { return equalsInt(r[cKatNr], 1) || equalsInt(r[cClubNr], 2); }},
    {"StartNr>20", [](const QVariantList &r) { return !r[cStartNr].isNull() && r[cStartNr].toLongLong() > 20; }},
};

// Several names differ only in letter case. They are equal keys in the StBez index, so their rows
// must come in the order of their row ids.
const char *const Names[] = {"anna", "Anna", "Bert", "bert", "Cora", "Dora", "dora", "Emil", "Fritz"};

// Holds the three writers and the model. m_index, m_filter, m_range and m_hasRange must describe
// what m_a was last told, since passes() and compare() rely on them; a new step that changes the
// cursor's view has to set them too. m_a and m_b share the program's Database, while m_desk has a
// connection of its own, so its writes are tracked separately by m_exact.
class RandomWalk
{
public:
    // m_desk takes the path from m_db because the parameter db has been moved from by then. That
    // needs m_db to be declared before m_desk, as members are initialized in the order of their
    // declaration.
    RandomWalk(std::shared_ptr<Database> db, const QString &folder, unsigned seed)
        : m_db(std::move(db)), m_folder(folder), m_seed(seed), m_random(seed), m_desk(m_db->filePath())
    {
        m_db->execute(QStringLiteral("PRAGMA synchronous = OFF"));
    }

    // False after the first failure.
    bool run(int steps)
    {
        m_a = open();
        m_b = open();
        // The first rows come from the other window, so m_a has to read them by a Refresh before
        // the file and the cursor can be compared.
        for (int i = 0; i < 12; ++i)
            appendBy(*m_b);
        m_a->Refresh();
        m_exact = true;
        // Each step is compared at once, so a difference is reported at the step that caused it
        // and not some steps later.
        for (m_step = 1; m_step <= steps && !m_failed; ++m_step) {
            step();
            if (!m_failed)
                compare();
        }
        m_a.reset();
        m_b.reset();
        return !m_failed;
    }

private:
    std::unique_ptr<Table> open()
    {
        auto t = std::make_unique<Table>();
        t->SetDatabaseName(m_folder);
        t->SetTableName("Teiln");
        t->Open();
        return t;
    }

    // Gives 0 to n - 1; n must be above zero, so callers rule out an empty table first. The
    // numbers of mt19937 are fixed by the C++ standard, those of the library's distributions are
    // not, so taking the remainder keeps a seed repeatable elsewhere.
    int rnd(int n) { return int(m_random() % unsigned(n)); }
    bool chance(int percent) { return rnd(100) < percent; }

    void log(const QString &what)
    {
        m_log.push_back(QStringLiteral("%1: %2").arg(m_step).arg(what));
        // Keeps the last 30 lines, enough to see what led to a failure without printing a whole
        // walk.
        if (m_log.size() > 30)
            m_log.pop_front();
    }

    void fail(const QString &what)
    {
        // Only the first failure is reported, because checks after it would run on a cursor and
        // model that already disagree.
        if (m_failed)
            return;
        m_failed = true;
        QStringList steps(m_log.begin(), m_log.end());
        ADD_FAILURE() << "seed " << m_seed << ", step " << m_step << ": " << what.toStdString() << "\nsteps:\n  "
                      << steps.join(QStringLiteral("\n  ")).toStdString();
    }

    QVariant randomValue(int column)
    {
        // Small ranges make equal keys and filter hits frequent: 40 start numbers with about 15
        // percent nulls, categories 1 to 4, clubs 0 to 3. Startgeld runs from 0 to 17.5 in steps
        // of 2.5, which a double holds exactly, so it can be compared as text.
        switch (column) {
        case cStartNr: return chance(15) ? QVariant() : QVariant(1 + rnd(40));
        case cKatNr: return 1 + rnd(4);
        case cClubNr: return rnd(4);
        case cStBez: return QString::fromLatin1(Names[rnd(int(std::size(Names)))]);
        case cBezahlt: return chance(50);
        case cStartgeld: return double(rnd(8)) * 2.5;
        default: return {};
        }
    }

    QVariantList cursorValues(Table &t)
    {
        // In the order of FieldNames, so that the list can be set against the values of a FileRow.
        QVariantList values;
        for (const char *name : FieldNames)
            values << t.FieldByName(QLatin1String(name)).Value();
        return values;
    }

    std::optional<FileRow> fileRow(qint64 rid)
    {
        // Reads through the program's own connection, so inside a transaction it sees the writes
        // not yet committed. No value means that the row is not in the file.
        const FileRows rows = readFile(m_db->handle());
        const auto it = rows.constFind(rid);
        return it == rows.constEnd() ? std::nullopt : std::optional<FileRow>(*it);
    }

    // ---- the steps

    void step()
    {
        struct Op
        {
            int weight;
            void (RandomWalk::*run)();
        };
        static const Op ops[] = {
            {8, &RandomWalk::appendByCursor}, {12, &RandomWalk::editByCursor}, {4, &RandomWalk::deleteByCursor},
            {10, &RandomWalk::move},          {6, &RandomWalk::search},        {5, &RandomWalk::setRange},
            {3, &RandomWalk::cancelRange},    {5, &RandomWalk::filter},        {5, &RandomWalk::switchIndex},
            {6, &RandomWalk::refresh},        {10, &RandomWalk::otherWindow},  {8, &RandomWalk::otherDesk},
            {8, &RandomWalk::transaction},    {4, &RandomWalk::lockedStep},
        };
        // The weights add up to 94. A pick of 20 loses 8 for the append and 12 for the edit, which
        // leaves 0, and falls below zero with the 4 of the delete; so 20 to 23 delete.
        int total = 0;
        for (const Op &op : ops)
            total += op.weight;
        int pick = rnd(total);
        for (const Op &op : ops) {
            if ((pick -= op.weight) < 0) {
                // Must be read before the operation runs, since the change from stale to not stale
                // during the step is what shows that the cursor read its order again.
                const bool wasStale = m_a->Stale();
                (this->*op.run)();
                // a stale cursor that read its order again read its rows too
                if (wasStale && !m_a->Stale())
                    m_exact = true;
                return;
            }
        }
    }

    void appendBy(Table &t)
    {
        // The counter goes up even when the append is later rolled back, so an IdNr is not given
        // twice and names one row at most.
        const int id = ++m_lastId;
        t.Append();
        t.FieldByName("IdNr").SetValue(id);
        for (int c = cStartNr; c < FieldCount; ++c)
            t.FieldByName(QLatin1String(FieldNames[c])).SetValue(randomValue(c));
        t.Post();
    }

    void appendByCursor()
    {
        // Logged before the write, with the number appendBy() is about to take, so that a failing
        // append is in the list of steps too.
        log(QStringLiteral("cursor appends %1").arg(m_lastId + 1));
        appendBy(*m_a);
    }

    // Edits or deletes the cursor's row as it shows it, without reading it
    // again first (as a window does).
    void writeByCursor(bool remove)
    {
        if (m_a->IsEmpty())
            return;
        // In half the cases the write goes to the row the cursor happens to stand on, which it may
        // have read long ago.
        if (chance(50))
            m_a->SetRecNo(1 + rnd(m_a->RecordCount()));
        const qint64 rid = m_a->RecordId();
        // What the cursor shows and what the file holds are both taken before the write. Neither
        // can be had afterwards: the write changes the file, and the cursor may come to another
        // row.
        const QVariantList shownValues = cursorValues(*m_a);
        const std::optional<FileRow> before = fileRow(rid);
        const int column = cStartNr + rnd(FieldCount - cStartNr);
        const QVariant value = randomValue(column);
        log(QStringLiteral("cursor %1 row %2 (%3)%4")
                .arg(remove ? QStringLiteral("deletes") : QStringLiteral("edits"))
                .arg(rid)
                .arg(shown(shownValues))
                .arg(remove ? QString() : QStringLiteral(": %1 = %2").arg(QLatin1String(FieldNames[column]), shown(value))));
        QVariantList written;
        bool accepted = false;
        try {
            if (remove) {
                m_a->Delete();
            } else {
                m_a->Edit();
                m_a->FieldByName(QLatin1String(FieldNames[column])).SetValue(value);
                // Taken from the fields before Post(), because a posted row can leave the filter
                // or range and the cursor then stands on the next one.
                written = cursorValues(*m_a);
                m_a->Post();
            }
            accepted = true;
        } catch (const EDBEngineError &e) {
            // Brings the cursor back from editing, so that the next step starts from browsing. The
            // one refusal accepted here is that the row was changed by someone else.
            m_a->Cancel();
            if (e.ErrorCode() != ErrRecordChanged)
                return fail(QStringLiteral("raised %1: %2").arg(e.ErrorCode()).arg(e.Detail()));
        }
        const std::optional<FileRow> after = fileRow(rid);
        if (accepted) {
            // If the desk set ClubNr from 1 to 2 while the cursor still shows 1, the two texts
            // differ here and an accepted write is a failure. A refusal goes to the branch below,
            // where the file must be untouched.
            if (!before || shown(before->values) != shown(shownValues))
                return fail(QStringLiteral("wrote over a row the cursor did not show as it was: %1")
                                .arg(before ? shown(before->values) : QStringLiteral("(none)")));
            // After a delete the row must be gone; after an edit it must hold the values read just
            // before Post().
            if (remove ? after.has_value() : (!after || shown(after->values) != shown(written)))
                return fail(QStringLiteral("the file does not hold what was posted"));
        } else if (before.has_value() != after.has_value()
                   || (before && (before->version != after->version || shown(before->values) != shown(after->values)))) {
            return fail(QStringLiteral("a refused write changed the file"));
        }
    }

    void editByCursor() { writeByCursor(false); }
    void deleteByCursor() { writeByCursor(true); }

    void move()
    {
        switch (rnd(6)) {
        case 0: log("First"), m_a->First(); break;
        case 1: log("Last"), m_a->Last(); break;
        case 2: log("Next"), m_a->Next(); break;
        case 3: log("Prior"), m_a->Prior(); break;
        case 4: {
            // From -4 to 4, so moves of zero and moves beyond either end occur as well.
            const int by = rnd(9) - 4;
            log(QStringLiteral("MoveBy %1").arg(by));
            m_a->MoveBy(by);
            break;
        }
        default:
            if (!m_a->IsEmpty()) {
                const int recNo = 1 + rnd(m_a->RecordCount());
                log(QStringLiteral("SetRecNo %1").arg(recNo));
                m_a->SetRecNo(recNo);
            }
        }
    }

    // Locate by number, FindKey on the current index, Locate by the
    // beginning of a name: a row found holds what was searched for.
    void search()
    {
        const int column = Indexes[m_index].fields.front();
        QVariant wanted;
        // Despite its name it is true when the search reported a hit but the row does not match. A
        // true value is therefore what needs explaining below.
        bool found = false;
        switch (rnd(3)) {
        case 0:
            // From 1 to m_lastId + 2, so the last two numbers were never given out: with 12 rows
            // appended, 13 and 14 must not be found.
            wanted = 1 + rnd(m_lastId + 2);
            log(QStringLiteral("Locate IdNr %1").arg(wanted.toInt()));
            found = m_a->Locate("IdNr", wanted) && !matches(cIdNr, wanted, false);
            break;
        case 1:
            // FindKey looks in the first field of the current index, so the value has to suit that
            // field. Start numbers go from 1 to 40, which makes 0 and 41 certain misses.
            wanted = column == cStBez ? randomValue(cStBez) : QVariant(rnd(column == cIdNr ? m_lastId + 2 : 42));
            log(QStringLiteral("FindKey %1").arg(shown(wanted)));
            found = m_a->FindKey({wanted}) && !matches(column, wanted, false);
            break;
        default:
            // One to three letters in capitals, such as "AN" for anna, so a hit needs both the
            // partial match and the disregard of case.
            wanted = randomValue(cStBez).toString().left(1 + rnd(3)).toUpper();
            log(QStringLiteral("Locate StBez %1...").arg(shown(wanted)));
            found = m_a->Locate("StBez", wanted, LocateOptions{true, true}) && !matches(cStBez, wanted, true);
            break;
        }
        if (!found)
            return;
        // Until the cursor reads its rows again, its keys are those it read:
        // the row found may since have been changed by another desk (it
        // shows the row as it is now) or deleted (it stands there empty and
        // refuses an edit).
        const std::optional<FileRow> now = fileRow(m_a->RecordId());
        // A cursor that is up to date has no excuse. Otherwise the row must show exactly what the
        // file holds now, or be empty because it is gone from the file.
        const bool changedElsewhere = !m_exact && (now ? shown(now->values) == shown(cursorValues(*m_a))
                                                       : m_a->FieldByName("IdNr").IsNull());
        if (!changedElsewhere)
            fail(QStringLiteral("the search stands on a row with %1").arg(shown(cursorValues(*m_a))));
    }

    bool matches(int column, const QVariant &wanted, bool beginning)
    {
        const QVariant value = m_a->FieldByName(QLatin1String(FieldNames[column])).Value();
        if (beginning)
            return startsWithText(value.toString(), wanted.toString(), false);
        // The same comparison as for the expected order, so names that differ only in case count
        // as a match.
        return compareModel(value, wanted) == 0;
    }

    void setRange()
    {
        const IndexModel &ix = Indexes[m_index];
        // The bounds are whole numbers, which a text index has no use for.
        if (ix.fields.front() == cStBez)
            return;
        // One or two values beyond those that occur, so that a range can also lie past the last
        // key.
        const int top = ix.fields.front() == cIdNr ? m_lastId + 1 : (ix.fields.front() == cKatNr ? 5 : 42);
        // The upper bound is drawn on top of the lower one and so is not below it: with KatNr, a
        // is 0 to 4 and b is at most a + 4.
        const int a = rnd(top), b = a + rnd(top);
        // Each bound is left out in a fifth of the cases, which means open on that side and goes
        // to SetRange() as an empty list. The log shows such a bound as -1.
        m_range = {chance(80) ? std::optional<int>(a) : std::nullopt, chance(80) ? std::optional<int>(b) : std::nullopt};
        log(QStringLiteral("SetRange %1..%2").arg(m_range.first.value_or(-1)).arg(m_range.second.value_or(-1)));
        m_a->SetRange(m_range.first ? QVariantList{*m_range.first} : QVariantList{},
                      m_range.second ? QVariantList{*m_range.second} : QVariantList{});
        m_hasRange = true;
    }

    void cancelRange()
    {
        log("CancelRange");
        m_a->CancelRange();
        m_hasRange = false;
    }

    void filter()
    {
        // Switches the filter on or off and leaves its text alone. While no text has been set,
        // m_filter is -1 and passes() lets the rows through.
        if (chance(30)) {
            const bool on = !m_a->Filtered();
            log(on ? QStringLiteral("SetFiltered on") : QStringLiteral("SetFiltered off"));
            m_a->SetFiltered(on);
            return;
        }
        // Recorded even while filtering is off, because the text takes effect when a later step
        // switches it on.
        m_filter = rnd(int(std::size(Filters)));
        log(QStringLiteral("SetFilter %1").arg(QLatin1String(Filters[m_filter].text)));
        m_a->SetFilter(QLatin1String(Filters[m_filter].text));
    }

    void switchIndex()
    {
        m_index = rnd(int(std::size(Indexes)));
        log(QStringLiteral("SetIndexName '%1'").arg(QLatin1String(Indexes[m_index].name)));
        m_a->SetIndexName(QLatin1String(Indexes[m_index].name));
        // Changing the index ends a range. The model expects that even when the draw gives the
        // index already in use.
        m_hasRange = false;
    }

    void refresh()
    {
        log("Refresh");
        m_a->Refresh();
        // Set after the Refresh has returned, so a Refresh stopped by a lock does not count as
        // having read the rows.
        m_exact = true;
    }

    // The second cursor reads the row again and writes it: never refused.
    void otherWindowWrites()
    {
        const FileRows rows = readFile(m_db->handle());
        // An empty table leaves nothing to edit or delete, so a row is appended.
        const int what = rows.isEmpty() ? 0 : rnd(3);
        try {
            if (what == 0) {
                log(QStringLiteral("window appends %1").arg(m_lastId + 1));
                appendBy(*m_b);
                return;
            }
            const FileRow &row = *std::next(rows.begin(), rnd(int(rows.size())));
            const int id = row.values[cIdNr].toInt();
            // With the row freshly read and no other writer active during the step, a refusal
            // would be wrong. This cursor gets no range or filter, so Locate must find the row
            // just seen in the file.
            m_b->Refresh();
            if (!m_b->Locate("IdNr", id))
                return fail(QStringLiteral("the window does not find row IdNr %1").arg(id));
            if (what == 1) {
                const int column = cStartNr + rnd(FieldCount - cStartNr);
                const QVariant value = randomValue(column);
                log(QStringLiteral("window edits IdNr %1: %2 = %3").arg(id).arg(QLatin1String(FieldNames[column]), shown(value)));
                m_b->Edit();
                m_b->FieldByName(QLatin1String(FieldNames[column])).SetValue(value);
                m_b->Post();
            } else {
                log(QStringLiteral("window deletes IdNr %1").arg(id));
                m_b->Delete();
            }
        } catch (const EDatabaseError &e) {
            m_b->Cancel();
            fail(QStringLiteral("the window's write of a row it had just read failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }

    void otherWindow() { otherWindowWrites(); }

    void otherDesk()
    {
        // Read through the program's connection. No transaction of the program is open here, as
        // transaction() ends its own before it returns, so both connections see the same rows.
        const FileRows rows = readFile(m_db->handle());
        const int what = rows.isEmpty() ? 0 : rnd(3);
        if (what == 0) {
            const int id = ++m_lastId;
            QVariantList values{id};
            for (int c = cStartNr; c < FieldCount; ++c)
                values << randomValue(c);
            log(QStringLiteral("desk inserts %1").arg(id));
            m_desk.exec("INSERT INTO Teiln (IdNr, StartNr, KatNr, ClubNr, StBez, Bezahlt, Startgeld, \"_ver\") "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
                        values);
        } else {
            const FileRow &row = *std::next(rows.begin(), rnd(int(rows.size())));
            const int id = row.values[cIdNr].toInt();
            if (what == 1) {
                const int column = cStartNr + rnd(FieldCount - cStartNr);
                const QVariant value = randomValue(column);
                log(QStringLiteral("desk edits IdNr %1: %2 = %3").arg(id).arg(QLatin1String(FieldNames[column]), shown(value)));
                // A column name cannot be bound as a parameter, so it is put in from FieldNames.
                // Raising the version along with the value is how a cursor with the older version
                // can tell that the row has changed.
                const QByteArray sql = QByteArray("UPDATE Teiln SET ") + FieldNames[column]
                                       + " = ?, \"_ver\" = \"_ver\" + 1 WHERE IdNr = ?";
                m_desk.exec(sql.constData(), {value, id});
            } else {
                log(QStringLiteral("desk deletes IdNr %1").arg(id));
                m_desk.exec("DELETE FROM Teiln WHERE IdNr = ?", {id});
            }
        }
        m_exact = false; // seen after the cursor's next Refresh
    }

    // One step of the cursor while the other desk holds the file locked.
    void lockedStep()
    {
        // What the cursor shows from outside, taken before the lock and after it, so that the two
        // can be compared member by member.
        struct Shown
        {
            QString filter;
            bool filtered, range, stale;
            QString index;
            std::vector<qint64> rows;
            int recNo;
            qint64 record;
            QString values;
        };
        const auto shownNow = [this] {
            // The values are listed in the order of the members of Shown; the empty braces stand
            // for the rows, which the loop fills in by their ids.
            Shown s{m_a->Filter(), m_a->Filtered(), m_a->HasRange(), m_a->Stale(), m_a->IndexName(), {},
                    m_a->RecNo(),  m_a->RecordId(), shown(cursorValues(*m_a))};
            for (int i = 0; i < m_a->RecordCount(); ++i)
                s.rows.push_back(m_a->BookmarkAt(i).id);
            return s;
        };
        const Shown before = shownNow();
        // setRange(), filter() and switchIndex() change the model before the cursor's call can
        // raise, so a copy is needed to go back to. m_exact needs none, since refresh() sets it
        // only after success.
        const int index = m_index, filterModel = m_filter;
        const bool hasRange = m_hasRange;
        const auto range = m_range;
        log("desk holds the file locked");
        // One millisecond, so that a step which meets the lock gives up almost at once.
        SetBusyWaitMs(1);
        m_desk.exec("BEGIN EXCLUSIVE", {});
        bool locked = false;
        try {
            // The search and write steps are not reused here, because they read the file through
            // fileRow() and the lock would stop that reading as well. Cases 1, 7 and 8 call the
            // cursor directly instead.
            switch (rnd(9)) {
            case 0: move(); break;
            case 1:
                log("Locate IdNr / FindKey");
                if (chance(50))
                    m_a->Locate("IdNr", 1 + rnd(m_lastId + 2));
                else
                    m_a->FindKey({Indexes[m_index].fields.front() == cStBez ? randomValue(cStBez) : QVariant(rnd(42))});
                break;
            case 2: setRange(); break;
            case 3: cancelRange(); break;
            case 4: filter(); break;
            case 5: switchIndex(); break;
            case 6: refresh(); break;
            case 7:
                log("Edit");
                if (!m_a->IsEmpty()) {
                    m_a->Edit();
                    m_a->FieldByName("ClubNr").SetValue(rnd(4));
                    m_a->Post();
                }
                break;
            default:
                log("Delete");
                if (!m_a->IsEmpty())
                    m_a->Delete();
                break;
            }
        } catch (const EDatabaseError &e) {
            // The lock is the one error expected here; another database error fails the walk.
            const auto *engine = dynamic_cast<const EDBEngineError *>(&e);
            if (!engine || engine->ErrorCode() != ErrLocked)
                fail(QStringLiteral("raised under the lock: %1").arg(e.message()));
            locked = true;
        }
        // The lock has to be gone and the file forgotten as locked before the cursor is looked at
        // again, or reading its values could raise the lock once more outside the try block.
        m_desk.exec("ROLLBACK", {});
        SetBusyWaitMs(0);
        ForgetLockedFiles();
        log(locked ? QStringLiteral("desk lets go; the step raised the lock") : QStringLiteral("desk lets go"));
        if (m_a->State() != dsBrowse)
            m_a->Cancel(); // a new row the lock kept out
        // Holds whether or not the step raised: the row at the current position and the record
        // whose values are in the fields must be the same.
        if (!m_a->IsEmpty() && m_a->BookmarkAt(m_a->RecNo() - 1).id != m_a->RecordId())
            return fail(QStringLiteral("the cursor stands on record %1 and holds the values of row id %2")
                            .arg(m_a->RecNo()).arg(m_a->RecordId()));
        // The step got through without meeting the lock, so its changes stand and the model
        // already describes them.
        if (!locked)
            return;
        // The step was refused, so the cursor is expected to have its old settings, and the model
        // goes back to them. Otherwise the next compare() would check against a range or filter
        // the cursor did not take.
        m_index = index, m_filter = filterModel, m_hasRange = hasRange, m_range = range;
        const Shown after = shownNow();
        if (after.filter != before.filter || after.filtered != before.filtered || after.range != before.range
            || after.index != before.index)
            return fail(QStringLiteral("the lock changed the filter, range or index of the cursor"));
        // A cursor that was stale before must still be so, or rows it has yet to read would pass
        // as read.
        if (after.rows != before.rows || after.stale != before.stale)
            return fail(QStringLiteral("the lock changed the rows of the cursor or its mark of rows to read again"));
        if (after.recNo != before.recNo || after.record != before.record || after.values != before.values)
            return fail(QStringLiteral("the lock moved the cursor from record %1 (%2) to record %3 (%4)")
                            .arg(before.recNo).arg(before.values).arg(after.recNo).arg(after.values));
    }

    void transaction()
    {
        const bool commit = chance(50);
        const int writes = 1 + rnd(3);
        log(QStringLiteral("transaction of %1 writes, %2").arg(writes).arg(commit ? "committed" : "rolled back"));
        {
            // The block ends the transaction, which rolls back unless commit() was called. step()
            // looks at the cursor's stale mark after that, and compare() then sets the cursor
            // against what is left in the file.
            Transaction tx(*m_db);
            for (int i = 0; i < writes && !m_failed; ++i) {
                // now and then a write of its own, inside
                std::optional<Transaction> inner;
                // Drawn whether or not there is an inner transaction. The inner one lives for a
                // single turn of the loop, so it ends before the next write and before the outer
                // one.
                const bool innerCommit = chance(50);
                if (chance(30)) {
                    log(innerCommit ? QStringLiteral("inner transaction, committed")
                                    : QStringLiteral("inner transaction, rolled back"));
                    inner.emplace(*m_db);
                }
                switch (rnd(4)) {
                case 0: appendByCursor(); break;
                case 1: editByCursor(); break;
                case 2: deleteByCursor(); break;
                default: otherWindowWrites(); break;
                }
                // Must come before the end of the loop body, where an inner transaction without a
                // commit is undone while the outer one goes on.
                if (inner && innerCommit)
                    inner->commit();
            }
            if (commit)
                tx.commit();
        }
        log(QStringLiteral("transaction ended"));
    }

    // ---- the comparison

    bool passes(const QVariantList &values) const
    {
        // The filter counts only while the cursor has it switched on, though m_filter may already
        // name one.
        if (m_a->Filtered() && m_filter >= 0 && !Filters[m_filter].passes(values))
            return false;
        if (!m_hasRange)
            return true;
        // The range looks at the first field of the index and includes both bounds. As null sorts
        // before the numbers, a row without StartNr is outside 0..30 but inside a range that has
        // only the upper bound 30.
        const QVariant key = values[Indexes[m_index].fields.front()];
        if (m_range.first && compareModel(key, *m_range.first) < 0)
            return false;
        return !m_range.second || compareModel(key, *m_range.second) <= 0;
    }

    void compare()
    {
        // A cursor that is behind may rightly differ from the file, so nothing is compared until
        // it has read again. The checks inside the single steps still apply meanwhile.
        if (!m_exact || m_a->Stale() || m_a->State() != dsBrowse)
            return;
        const FileRows rows = readFile(m_db->handle());
        std::vector<qint64> expected;
        for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
            if (passes(it->values))
                expected.push_back(it.key());
        }
        const std::vector<int> &key = Indexes[m_index].fields;
        // The row id decides between equal keys and leaves one possible order. With the KatNr
        // index, row 8 (KatNr 1), row 5 (KatNr 2, no StartNr) and row 3 (KatNr 2, StartNr 7) come
        // in that order.
        std::stable_sort(expected.begin(), expected.end(), [&](qint64 a, qint64 b) {
            for (int f : key) {
                const int c = compareModel(rows[a].values[f], rows[b].values[f]);
                if (c != 0)
                    return c < 0;
            }
            return a < b;
        });
        // Checked first, because the loop below uses positions of the expected list to ask the
        // cursor for its rows.
        if (m_a->RecordCount() != int(expected.size()))
            return fail(QStringLiteral("the cursor shows %1 rows, the file holds %2").arg(m_a->RecordCount()).arg(expected.size()));
        for (int i = 0; i < int(expected.size()); ++i) {
            const qint64 rid = expected[std::size_t(i)];
            if (m_a->BookmarkAt(i).id != rid)
                return fail(QStringLiteral("row %1 of the cursor is row id %2, in the file %3").arg(i + 1).arg(m_a->BookmarkAt(i).id).arg(rid));
            // Each row is read by its position, as a grid reads it; the current one is checked
            // again below through its fields.
            QVariantList values;
            for (int c = 0; c < FieldCount; ++c)
                values << m_a->ValueAt(i, m_a->FieldByName(QLatin1String(FieldNames[c])).Index());
            if (shown(values) != shown(rows[rid].values))
                return fail(QStringLiteral("row id %1 shows %2, the file holds %3").arg(rid).arg(shown(values), shown(rows[rid].values)));
        }
        // With no rows expected there is no current record to check. Otherwise RecNo() counts from
        // 1, and it is tested against the size before it is used as a position in the list.
        if (!expected.empty()) {
            const int recNo = m_a->RecNo();
            if (recNo < 1 || recNo > int(expected.size()) || m_a->RecordId() != expected[std::size_t(recNo - 1)])
                return fail(QStringLiteral("the current row %1 (record %2) is not in its place").arg(m_a->RecordId()).arg(recNo));
            if (shown(cursorValues(*m_a)) != shown(rows[m_a->RecordId()].values))
                return fail(QStringLiteral("the current row shows %1, the file holds %2")
                                .arg(shown(cursorValues(*m_a)), shown(rows[m_a->RecordId()].values)));
        }
    }

    std::shared_ptr<Database> m_db;
    QString m_folder;
    unsigned m_seed;
    std::mt19937 m_random;
    OtherDesk m_desk;
    std::unique_ptr<Table> m_a; // the cursor under test
    std::unique_ptr<Table> m_b; // another window's cursor
    // The highest IdNr given out in this walk by cursor, window or desk alike, whether or not its
    // row still exists.
    int m_lastId = 0;
    int m_index = 0;
    // Position in Filters of the text last set, -1 before the first one.
    int m_filter = -1;
    bool m_hasRange = false;
    // The bounds last set, left as they are when a range is cancelled; m_hasRange tells whether
    // they count.
    std::pair<std::optional<int>, std::optional<int>> m_range;
    bool m_exact = false; // read again since the other desk last wrote
    int m_step = 0;
    bool m_failed = false;
    std::deque<QString> m_log;
};

class RandomCursorTest : public DbTest
{
};

TEST_F(RandomCursorTest, TheCursorShowsTheFileAndNeverOverwritesWhatOthersWrote)
{
    const int steps = envNumber("RDESK_DB_RANDOM_STEPS", 8000);
    const unsigned firstSeed = unsigned(envNumber("RDESK_DB_RANDOM_SEED", 1));
    // The default 8000 steps make 40 walks with seeds 1 to 40; 450 steps would make walks of 200,
    // 200 and 50. To replay a failure alone, give its seed as the first seed and at most 200
    // steps.
    for (int walk = 0; walk * StepsPerWalk < steps; ++walk) {
        // A walk numbers its rows from 1 again and expects no others in the file, so what the walk
        // before left behind has to go.
        db->emptyTable("Teiln");
        RandomWalk random(db, folder(), firstSeed + unsigned(walk));
        if (!random.run(std::min(StepsPerWalk, steps - walk * StepsPerWalk)))
            break;
    }
}

} // namespace
