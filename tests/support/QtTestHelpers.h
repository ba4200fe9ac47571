#pragma once
// Small helpers that make Qt values and event waits work well with GoogleTest.

#include <QString>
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
// reported and they return from the test as if it had passed.
template <typename Condition>
bool eventually(Condition condition, int timeoutMs = 2000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace rdesk::test
