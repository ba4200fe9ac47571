/*
 * Clears a table of numbered rows that are no longer wanted and reports, through a callback, what
 * was deleted and what stays because it is still needed. A run starts with begin, which resets the
 * bookkeeping and learns the values of a new row. Taken, giveWay and Restore then record which
 * numbers are used, deleted early or brought back, and Settle deletes and reports the rest. Save
 * and Back copy and put back this bookkeeping only, not the rows of the table.
 */
#include "data/RowRenewal.h"

#include "data/RptFormat.h"
#include "data/WKZeit.h"
#include "platform/db/Table.h"

#include <algorithm>

namespace rdesk {

QString JoinedNames(const QString &first, const QString &second)
{
    // The outer trim removes the joining space when one name is empty: "" and "B" give "B".
    return (first.trimmed() + u' ' + second.trimmed()).trimmed();
}

QString NumberedNames(int nr, const QString &first, const QString &second)
{
    return QString::number(nr) + u' ' + JoinedNames(first, second);
}

TRowRenewal::TRowRenewal(db::Table &table, const QString &keyField, const QStringList &rowFields,
                         const QList<Value> &values)
    : m_table(table), m_key(keyField), m_rowFields(rowFields), m_values(values)
{
}

bool TRowRenewal::Kept(int) const
{
    return false;
}

void TRowRenewal::begin(const std::function<void(db::DataSet &)> &setDefaults)
{
    m_taken.clear();
    m_gaveWay.clear();
    m_deleted = 0;
    // the values of a new row, which a row's own values are compared with
    m_defaults.clear();
    // This row exists only so that the defaults can be read from it; it is cancelled below and
    // never posted.
    m_table.Append();
    setDefaults(m_table);
    for (const Value &v : std::as_const(m_values))
        m_defaults.insert(v.field, valueText(v, m_table.FieldByName(v.field).Value()));
    m_table.Cancel();
}

void TRowRenewal::Taken(int nr)
{
    m_taken.insert(nr);
}

TRowRenewal::Values TRowRenewal::current() const
{
    Values values;
    for (const QString &name : m_rowFields)
        values.insert(name, m_table.FieldByName(name).Value());
    return values;
}

TRowRenewal::Gone TRowRenewal::take(int nr)
{
    Gone gone;
    gone.nr = nr;
    // A number without a row comes back with no values and is not counted as deleted.
    if (!m_table.Locate(m_key, nr))
        return gone;
    // Copied before the delete, because afterwards the cursor no longer stands on this row.
    gone.values = current();
    m_table.Delete();
    ++m_deleted;
    return gone;
}

bool TRowRenewal::giveWay(const QList<int> &numbers, int nr)
{
    bool gave = false;
    for (int other : numbers) {
        if (other == nr || Kept(other) || m_taken.contains(other) || !Needed(other).isEmpty())
            continue;
        m_gaveWay.append(take(other));
        gave = true;
    }
    return gave;
}

bool TRowRenewal::GaveWay(int nr) const
{
    return std::any_of(m_gaveWay.begin(), m_gaveWay.end(), [nr](const Gone &g) { return g.nr == nr; });
}

bool TRowRenewal::Restore(int nr)
{
    const auto it = std::find_if(m_gaveWay.begin(), m_gaveWay.end(), [nr](const Gone &g) { return g.nr == nr; });
    if (it == m_gaveWay.end())
        return false;
    // Fills the fields of the record the cursor holds; posting it is left to the caller.
    for (auto v = it->values.constBegin(); v != it->values.constEnd(); ++v)
        m_table.FieldByName(v.key()).SetValue(v.value());
    m_gaveWay.erase(it);
    --m_deleted;
    return true;
}

TRowRenewal::Saved TRowRenewal::Save() const
{
    return {m_taken, m_gaveWay, m_deleted};
}

void TRowRenewal::Back(const Saved &saved)
{
    m_taken = saved.taken;
    m_gaveWay = saved.gaveWay;
    m_deleted = saved.deleted;
}

void TRowRenewal::Settle(const Row &row)
{
    // The numbers are collected first, since the deletes and searches below move the cursor and
    // would upset a walk over the table.
    QList<int> numbers;
    for (m_table.First(); !m_table.Eof(); m_table.Next())
        numbers << m_table.FieldByName(m_key).AsInteger();
    // Rows that gave way earlier are reported with those deleted here, in number order: 7 earlier
    // and 3 now give 3, 7.
    QList<Gone> gone = m_gaveWay;
    for (int nr : std::as_const(numbers)) {
        if (Kept(nr) || m_taken.contains(nr))
            continue;
        const QString need = Needed(nr);
        if (need.isEmpty())
            gone << take(nr);
        else if (m_table.Locate(m_key, nr))
            row(Text(nr, current()), need);
    }
    std::sort(gone.begin(), gone.end(), [](const Gone &a, const Gone &b) { return a.nr < b.nr; });
    for (const Gone &g : std::as_const(gone))
        name(g, row);
    m_gaveWay.clear();
}

QString TRowRenewal::valueText(const Value &value, const QVariant &stored) const
{
    // Null becomes empty text, which name() leaves out.
    if (!stored.isValid() || stored.isNull())
        return QString();
    switch (value.kind) {
    case Value::Money:
        return MoneyToRptStr(true, stored.toDouble());
    case Value::Time:
    case Value::ClockTime:
        return TimeText(value, stored.toInt());
    case Value::Text:
    case Value::Number:
        break;
    }
    return stored.toString();
}

void TRowRenewal::name(const Gone &gone, const Row &row) const
{
    row(Text(gone.nr, gone.values), GoneMessage());
    for (const Value &v : m_values) {
        // Compared as formatted text, so a value that reads like the default of a new row is not
        // reported.
        const QString value = valueText(v, gone.values.value(v.field));
        if (!value.isEmpty() && value != m_defaults.value(v.field))
            row(QString::number(gone.nr) + u' ' + Caption(v.field) + QStringLiteral(": ") + value, ValueMessage());
    }
}

} // namespace rdesk
