#pragma once
// Table operations, automatic numbering and the German database messages.
//
// Table operations open, close, empty, repoint and repair a stored table and
// turn the engine's errors into the program's messages; after a message the
// caller's action ends with a silent abort (ESilentAbort).
//
// Numbering: NextAutoId reads the number on the last row of a table in the
// order of an index, without moving the caller's cursor. Read and post belong
// together: a number is only safe from other
// computers when it is read and posted inside one write transaction on the
// table's database (db::Transaction; BEGIN IMMEDIATE holds the database's
// write lock, so a second computer waits until the first has posted).
// PostNumbered and TPmDBAutoInc do exactly that.

#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace rdesk {

// ---- Table operations ------------------------------------------------------
// Opens and refreshes the table; 0. An engine error shows its message
// (DbErrorText), any other database error "Datenbank ist nicht lesbar. ..."
// with the table name; both then end the action with a silent abort. Other
// errors pass on. `requiredFields` are fields the caller relies on: a table
// that lacks one of them counts as unreadable (it is closed again).
int OpenTable(db::Table &table, const QStringList &requiredFields = {});
// While one exists (on this thread), OpenTable shows nothing for another
// program's lock on the file that outlasts the busy wait (another desk in
// the middle of a long write): it closes the table it opened and raises the
// engine's error (db::ErrLocked) for its caller to report, as a window that
// opens its tables says that another desk writes.
class TLocksToCaller
{
public:
    TLocksToCaller();
    ~TLocksToCaller();
    TLocksToCaller(const TLocksToCaller &) = delete;
    TLocksToCaller &operator=(const TLocksToCaller &) = delete;
    static bool Active();
};
// Opens the closed table exclusively: no other program and no other cursor
// of this one may have it open meanwhile. False, with nothing shown, when
// another has it open (the caller says what the task needs); the table is
// then closed and no longer exclusive, as after any other failure, which
// OpenTable shows and ends as OpenTable does.
bool OpenTableExclusive(db::Table &table);
// The message that a task needs the event's tables to itself ("Fuer diese
// Aufgabe wird exclusiver Zugriff ..."). When windows of this program have
// one of `tables` of the database in `folder` open (any of its tables when
// `tables` is empty), it names them by their titles: closing them is what
// the user has to do first. For tasks that this program's own cursors keep
// out (an exclusive or sole open); a table lock is kept out only by others.
QString ExclusiveAccessText(const QString &folder, const QStringList &tables = {});
// Closes the table; 0, or -1 after an error (an engine error is shown).
int CloseTable(db::Table &table);
// Opens the tables (OpenTable, in the order given) for one piece of work and
// closes them (CloseTable) when it ends, also after an error; a table that
// could not be opened closes the ones opened before it.
class TOpenedTables
{
public:
    explicit TOpenedTables(std::initializer_list<db::Table *> tables);
    ~TOpenedTables();
    TOpenedTables(const TOpenedTables &) = delete;
    TOpenedTables &operator=(const TOpenedTables &) = delete;

private:
    std::vector<db::Table *> m_opened;
};
// Empties the table and leaves it open (OpenTable) on its first row. An open
// table is emptied through its own cursor, so a table lock it holds stays
// held. `suspendState` is kept for callers: this engine has no table state
// to switch off while emptying. Failure (typically another program has the
// table open): the "exclusiver Zugriff" message naming the table, the table
// is opened again, then a silent abort. Result 0.
int ClearTable(db::Table &table, bool suspendState);
// Closes `target` and gives it the database, table name, index and exclusive
// flag of `source`.
using db::CloneTableSettings;
// CloseTable, then the database folder, primary index, not exclusive.
void SetTableDatabase(db::Table &table, const QString &databaseName);
// Rebuilds the table's indexes (and the table when its rows are damaged). An
// open table is closed first and opened again afterwards. Engine errors of
// the repair pass on.
void RepairTable(db::Table &table);

// ---- Numbering -------------------------------------------------------------
// Next number for a new record: the value of the field named like the index
// (the table's first field for the primary index, empty name) on the last row
// in that index's order, plus one; at least `firstId`; `firstId` for an empty
// table. The caller's cursor is not touched. Call it inside a db::Transaction
// on the table's database and post in the same transaction.
int NextAutoId(db::Table &table, const QString &indexName, int firstId);

// Gives the record being inserted or edited in `table` the next number in
// field `fieldName` (NextAutoId with `indexName`, `firstId`) and posts it, all
// in one write transaction. Returns the number posted.
int PostNumbered(db::Table &table, const QString &fieldName, const QString &indexName, int firstId);

enum TUpdateAction { uaAfterInsert = 0, uaBeforePost = 1 };

// Numbers the new records of a table in its first field (an AutoInc field is
// left to the engine, which numbers it on the write). The number is read
// and posted in one write transaction that opens in BeforePost and ends with
// the write: committed as soon as the record is written, before any AfterPost
// handler runs (whatever those do, the posted record stays stored); rolled
// back when the post fails. With uaAfterInsert
// the record gets a number when inserted, to be shown at once; at the post it
// is checked again and replaced when another computer took it meanwhile.
class TPmDBAutoInc : public QObject
{
    Q_OBJECT

public:
    explicit TPmDBAutoInc(QObject *parent = nullptr);
    ~TPmDBAutoInc() override;

    void SetDataSet(db::Table *table);  // hooks the table's events (Loaded)
    db::Table *DataSet() const { return m_table; }
    void SetFirstId(int id) { m_firstId = id; }
    int FirstId() const { return m_firstId; }
    void SetEnabled(bool on) { m_enabled = on; }
    bool Enabled() const { return m_enabled; }
    void SetUpdateAction(TUpdateAction a) { m_updateAction = a; }
    TUpdateAction UpdateAction() const { return m_updateAction; }

    // Hooks AfterInsert, BeforePost, AfterWrite, OnPostFailed, BeforeCancel,
    // AfterClose and OnPostError of the table (once). BeforePost handlers added before run
    // first; hook the component after the window's own checks, since the
    // write lock is held from the number to the end of the post.
    void Loaded();
    // True while a numbering transaction is open (between BeforePost and the
    // end of the post).
    bool Numbering() const { return bool(m_tx); }

private:
    enum Hook { hkAfterInsert, hkBeforePost, hkAfterWrite, hkPostFailed, hkBeforeCancel, hkAfterClose, hkCount };

    void unhook();
    bool numbersField() const;
    void afterInsert();
    void beforePost();
    db::DataAction postError(db::DataSet &table, const db::EDatabaseError &error);
    void beginTransaction();
    void endTransaction(bool commit);
    int giveNumber();
    bool numberTaken(int number) const;

    QPointer<db::Table> m_table;
    int m_firstId = 1;
    bool m_enabled = true;
    TUpdateAction m_updateAction = uaBeforePost;
    bool m_hooked = false;
    int m_insertNumber = -1;           // number given on insert (uaAfterInsert)
    int m_hookIds[hkCount] = {};
    std::function<db::DataAction(db::DataSet &, const db::EDatabaseError &)> m_savedPostError;
    std::shared_ptr<db::Database> m_txDb;
    std::unique_ptr<db::Transaction> m_tx;
};

// ---- Messages ----------------------------------------------------------------
// The message of an engine error code (untranslated, with the "\\n" marker),
// with the engine's own text for codes that have no message of their own.
QString DbErrorMessage(int code, const QString &detail);
// True when the message of `code` names the caller's file instead of the table
// that the engine reports.
bool DbErrorShowsCallerName(int code);
// Shows the message of `error` in the "Datenbank-Fehler" box with the file
// name (the error's table, or `fileName` where the message names the caller's).
// Another desk's write lock (db::ErrLocked) is no error of a table: it is
// said with the one word of the lock (AnotherDeskWritesText), in a box of its
// own that names no file.
void DbErrorText(const db::EDBEngineError &error, const QString &fileName);
// The one word for whatever another desk's write lock stopped (a command, a
// save, an edit): another computer writes into this event now, and what was
// asked can be asked again in a moment (translated).
QString AnotherDeskWritesText();

// Shows db::EDBEngineError that reaches a slot guard through DbErrorText;
// every other error as before.
void InstallDbErrorPresenter();

// The field's integer value; -1 when NULL or not convertible.
int FieldAsIntDef(const db::Field &field);

} // namespace rdesk
