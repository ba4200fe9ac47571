#pragma once
// "Loeschen und neu erzeugen" of the clubs or the categories of a team
// import: what goes and what stays of a table whose rows the lines take by
// their number (ClubRenewal.h, KatRenewal.h).
//
// The option takes away the rows that nothing needs any more, never a link.
// A row a line takes stays. Once the lines are read, each row no line took
// and nothing needs (Needed) is deleted, and the row and each value typed
// for it (a value other than a new row's) are protocol rows; a row something
// needs stays as it was, with a row that says why.
//
// A row whose name a row of the file wants, and that the option takes away
// anyway, gives way at once (the derived class finds it by its name) and is
// named with the others; where a later line gives its number, it comes back
// with its own values (Restore).
//
// Everything runs inside the caller's transaction on the caller's cursor.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace rdesk {

namespace db {
class DataSet;
class Table;
} // namespace db

// A row of categories or clubs as the protocols name it: its number and its
// two names (short and long name; abbreviation and place), blanks around
// them aside, e.g. "12 H21 Herren".
QString NumberedNames(int nr, const QString &first, const QString &second);
// The two names alone ("H21 Herren").
QString JoinedNames(const QString &first, const QString &second);

class TRowRenewal
{
public:
    // A protocol row: the text (a row, a value) and the untranslated message.
    using Row = std::function<void(const QString &text, const QString &message)>;
    // A value a user types for a row, as the protocol shows it.
    struct Value
    {
        // Time: a span; ClockTime: a time the windows may show as a time of
        // day (the start of a category)
        enum Kind { Text, Number, Money, Time, ClockTime };
        QString field;
        Kind kind = Text;
    };
    using Values = QMap<QString, QVariant>; // by field name

    virtual ~TRowRenewal() = default;
    TRowRenewal(const TRowRenewal &) = delete;
    TRowRenewal &operator=(const TRowRenewal &) = delete;

    // A line takes row `nr` (found, changed or made): it stays.
    void Taken(int nr);
    bool IsTaken(int nr) const { return m_taken.contains(nr); }
    // Whether row `nr` gave way to a row of the file (and may come back).
    bool GaveWay(int nr) const;
    // The cursor stands on a new row of number `nr` with its defaults: a row
    // of that number that gave way comes back with its own values (true; the
    // caller then writes only what its line gives).
    bool Restore(int nr);
    // After the lines: deletes each row no line took that nothing needs,
    // keeps the others, and says so in rows.
    void Settle(const Row &row);
    // The rows deleted by the run.
    int Deleted() const { return m_deleted; }

    // What a line did here, for a caller that takes back a line of its own (a
    // savepoint rolled back): Back forgets what was done since Save.
    struct Saved;
    Saved Save() const;
    void Back(const Saved &saved);

protected:
    // `rowFields`: every stored field but the key (what comes back with a
    // row); `values`: the typed ones the protocol names, in its order.
    TRowRenewal(db::Table &table, const QString &keyField, const QStringList &rowFields, const QList<Value> &values);

    // Forgets an earlier run and learns the values of a new row.
    void begin(const std::function<void(db::DataSet &)> &setDefaults);
    // Deletes each row of `numbers` but `nr` that the option takes away
    // anyway; true when one was (the cursor then stands elsewhere).
    bool giveWay(const QList<int> &numbers, int nr);

    // Why row `nr` stays though no line took it (an untranslated message);
    // empty when nothing needs it.
    virtual QString Needed(int nr) = 0;
    // A row that is never taken away (the vacant club).
    virtual bool Kept(int nr) const;
    // How the protocol names row `nr` with its values.
    virtual QString Text(int nr, const Values &values) const = 0;
    virtual QString Caption(const QString &field) const = 0;
    // The messages of a row deleted and of each value that goes with it.
    virtual QString GoneMessage() const = 0;
    virtual QString ValueMessage() const = 0;
    // A stored time of kind Time or ClockTime as the protocol names it.
    virtual QString TimeText(const Value &value, int stored) const = 0;

    db::Table &m_table;

private:
    struct Gone
    {
        int nr = 0;
        Values values;
    };
    Values current() const;
    Gone take(int nr);
    QString valueText(const Value &value, const QVariant &stored) const;
    void name(const Gone &gone, const Row &row) const;

    QString m_key;
    QStringList m_rowFields;
    QList<Value> m_values;
    QSet<int> m_taken;
    QList<Gone> m_gaveWay;
    QMap<QString, QString> m_defaults; // the values of a new row, as texts
    int m_deleted = 0;
};

struct TRowRenewal::Saved
{
    QSet<int> taken;
    QList<Gone> gaveWay;
    int deleted = 0;
};

} // namespace rdesk
