#pragma once
// Reads of the grids while they paint.
//
// A grid reads its rows while Qt paints it (the model's data(), a delegate's
// paint), where no exception may leave our code. When another desk holds an
// event's write lock beyond the busy wait, such a read cannot run: the grid
// keeps what it shows, its window says so in the status line, and once the
// lock is gone (TLockWatch) the grid refreshes. A read is not even tried
// while a file is known to be locked, so a paint waits the busy wait at most
// once, not once per row.

#include "data/PmDBComp.h"
#include "platform/db/LockWait.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTimer;
class QWidget;

namespace rdesk {

namespace db {
class DataSet;
class Table;
}
class TPmDBGrid;

// How long a read the user starts (a move to another row, a new record, a
// window opening) waits for another desk's lock before it says so: a
// moment, never the busy wait.
constexpr int BriefLockWaitMs = db::CommandLockWaitMs;

// True when the database in folder `databaseName` can be read now. It waits
// BriefLockWaitMs at most (not at all while the file is known to be locked);
// a lock found is watched (TLockWatch). Errors other than the lock count as
// readable: the read that follows reports them.
bool ReadableNow(const QString &databaseName);

// Runs `move` (the cursor of `dataSet` to another record) as a user's move:
// a record that cannot be read because another desk holds the lock leaves
// the cursor, after a moment, on the record it stood on, and the status line
// of `widget`'s window says why; false then. Other errors pass on.
bool MoveForUser(QWidget *widget, db::DataSet &dataSet, const std::function<void()> &move);

enum class TGridRead {
    Done,       // the read ran
    Postponed,  // another program holds a file locked: try again once TLockWatch says it is free
    Failed      // any other error: it is shown (after the paint); the grid keeps what it shows
};

// Runs `read`; never throws.
TGridRead ReadForPaint(const std::function<void()> &read);

// While it lives, reads wait a moment (BriefLockWaitMs) for another desk's
// lock and a table opened meanwhile raises the lock (TLocksToCaller): for
// what a command reads before it shows something (a range dialog) and lets
// the command say that it can be run again.
class TBriefRead
{
public:
    TBriefRead() = default;
    TBriefRead(const TBriefRead &) = delete;
    TBriefRead &operator=(const TBriefRead &) = delete;

private:
    db::LockWaitBudget m_wait{BriefLockWaitMs};
    TLocksToCaller m_locksToCaller;
};

// Runs work of the user's (what runGuarded runs on the user-interface
// thread: a command, a key, a click, a timer's message) so that it waits
// for another desk's lock only a moment (db::CommandLockWait) and a table it
// opens raises the lock (TLocksToCaller). Work the lock stopped says so in
// one box (TLockWatch::TryAgainText: it was not done, it can be done again),
// never with the file's box, and ends quietly. The main window makes it the
// wrapper of all guarded work (setGuardedWork).
void RunUserWork(const std::function<void()> &work);

// Probes the files another program held locked every second while there are
// any and announces when all of them can be read again.
class TLockWatch : public QObject
{
    Q_OBJECT

public:
    static TLockWatch &Instance();
    // Starts probing (nothing happens while no file is known to be locked).
    void Watch();
    // Probes now (tests; the timer calls it too).
    void Probe();
    bool Watching() const;

    // The status-line text of a window whose grid waits (translated).
    static QString WaitingText();
    // ... whose rows of the current record wait to be read.
    static QString RowsWaitingText();
    // ... that opens once the lock is gone.
    static QString OpeningText();
    // ... whose command did not run (also the message of a refused edit).
    static QString TryAgainText();
    // Shows `text` in the status line of the window of `widget`, or clears
    // it there when it still shows WaitingText and `text` is empty. The
    // list's word (WaitingText) does not replace one of the other words.
    static void ShowInStatusLine(QWidget *widget, const QString &text);
    // Clears the status line of the window of `widget` when it shows `text`.
    static void ClearFromStatusLine(QWidget *widget, const QString &text);

signals:
    void released();

private:
    TLockWatch();
    QTimer *m_timer;
};

// The rows a window shows for the current record of its main table: the
// runners of a team, the parts of a course, the teams of a category. `read`
// reads them for the current record (sets the filter or range of `rows` and
// reads them, or fills a display of the window's own). A read that meets
// another desk's lock stops after a moment: the rows are withheld (the grid
// set with SetGrid shows none, the display is emptied by `clear`), the
// status line says why, an edit of `rows` is refused with a message, and the
// read runs again once the lock is gone. The rows of the record shown before
// are never shown, nor edited, under another record.
class TDetailRows : public QObject
{
    Q_OBJECT

public:
    TDetailRows(QWidget *window, db::Table &rows, std::function<void()> read);

    // The grid of the rows: it shows none while they are withheld.
    void SetGrid(TPmDBGrid *grid);
    // An edit of `rows` (it starts with Edit: a value typed, a chip read, an
    // archive runner taken over) is refused unless the rows were read.
    void GuardEdits();
    // Empties a display of the window's own while the rows are withheld.
    void SetClear(std::function<void()> clear) { m_clear = std::move(clear); }

    // Reads the rows of the current record; false when another desk's lock
    // stopped the read (it runs again once the lock is gone). Other errors
    // pass on; the rows count as not read then.
    bool Show();
    // True when the last read of the rows ran.
    bool Shown() const { return m_shown; }
    // Raises the message of TryAgainText unless the rows were read.
    void Check() const;

signals:
    // The rows were read once the lock had gone.
    void shownAfterWait();

private:
    void withhold();
    void lockReleased();

    QPointer<QWidget> m_window;
    db::Table &m_rows;
    std::function<void()> m_read;
    std::function<void()> m_clear;
    QPointer<TPmDBGrid> m_grid;
    bool m_shown = false;
    bool m_waiting = false;
};

} // namespace rdesk
