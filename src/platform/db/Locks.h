#pragma once
// Table locks between cursors, programs and computers.
//
// Every table has a lock file "<Table>.lck" in its database's folder (an
// existing file whose name differs only in letter case is used). This process
// holds one descriptor per table file and puts a flock on it: shared while any
// cursor of the process has the table open normally, exclusive while a cursor
// has it open exclusively or holds a table lock. Other programs, on this or
// another computer sharing the folder, fail their non-blocking flock and get
// an engine error. The kernel drops the locks of a program that crashes.
//
// Within the process a registry counts the holders:
// - Shared (normal open): refused while a cursor of this process has the table
//   open exclusively, or another program holds it exclusively.
// - Exclusive (exclusive open): refused while a cursor of this process has it
//   open normally, or another program has it open at all. Several exclusive
//   cursors of this process may coexist (a second cursor takes over the
//   exclusive flag of the first).
// - TableLock (a table lock, emptying): refused only while another program has
//   the table open; this process's own cursors keep working.
// - Sole (delete, restructure, overwrite): refused while any cursor of this
//   process or any other program has the table open.

#include <QString>

namespace rdesk::db {

enum class LockMode { Shared, Exclusive, TableLock, Sole };

class TableLockHandle
{
public:
    TableLockHandle() = default;
    TableLockHandle(TableLockHandle &&other) noexcept;
    TableLockHandle &operator=(TableLockHandle &&other) noexcept;
    TableLockHandle(const TableLockHandle &) = delete;
    TableLockHandle &operator=(const TableLockHandle &) = delete;
    ~TableLockHandle();

    bool held() const { return !m_key.isEmpty(); }
    LockMode mode() const { return m_mode; }
    void release();

private:
    friend class LockRegistry;
    QString m_key;
    LockMode m_mode = LockMode::Shared;
};

class LockRegistry
{
public:
    // Takes a lock on table `table` of the database in `folder`; raises the
    // engine error (ErrAccessDenied for a refused shared open, ErrNeedExclusive
    // otherwise) when it cannot be had at once.
    static TableLockHandle acquire(const QString &folder, const QString &table, LockMode mode);

    // Number of cursors of this process that have the table open.
    static int openCount(const QString &folder, const QString &table);

    // Path of the lock file of a table (case-insensitive match in the folder).
    static QString lockFilePath(const QString &folder, const QString &table);
};

} // namespace rdesk::db
