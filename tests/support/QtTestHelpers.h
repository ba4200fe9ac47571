#pragma once
// Small helpers that make Qt values and event waits work well with GoogleTest.

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>
#include <QTest>

#include <ostream>

// GoogleTest prints a QString in failure messages as text, not as bytes.
// Declared in the global namespace, QString's own, so that lookup finds it.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace rdesk::test {

// Processes events until `condition` holds (at most `timeoutMs`); returns
// whether it came true. Use it as EXPECT_TRUE(eventually(...)): QtTest's
// QTRY_* macros cannot be used under GoogleTest, since their failures are not
// reported and they return from the test as if it had passed. The bound only
// ends a wait for what never comes: it holds for the sanitizers' build on a
// busy machine, and a wait that succeeds ends as soon as the condition holds.
template <typename Condition>
bool eventually(Condition condition, int timeoutMs = 10000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Every cell of `model` as a view shows it, row by row, a row's cells
// separated by '|'.
inline QStringList ShownRows(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model.columnCount(); ++c)
            row << model.data(model.index(r, c), Qt::DisplayRole).toString();
        rows << row.join(u'|');
    }
    return rows;
}

} // namespace rdesk::test
