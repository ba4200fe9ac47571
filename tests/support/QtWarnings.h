#pragma once
// Qt's warnings fail the test that caused them: a normal session prints
// nothing on standard error. A test that provokes a warning on purpose says
// so with ExpectQtWarning; a few messages of the test platform itself (the
// offscreen plugin) are known to be harmless and pass, and so do the
// program's own log lines (logging categories "rdesk.*").

#include <QString>

namespace rdesk::test {

// Installs the check (TestMain does it before the tests run).
void InstallQtWarningCheck();

// While it lives, warnings containing `fragment` are expected: they pass,
// and are counted.
class ExpectQtWarning
{
public:
    explicit ExpectQtWarning(const QString &fragment);
    ~ExpectQtWarning();
    ExpectQtWarning(const ExpectQtWarning &) = delete;
    ExpectQtWarning &operator=(const ExpectQtWarning &) = delete;

    int Count() const;

private:
    QString m_fragment;
};

// Number of Qt warnings seen so far, expected or not, apart from the
// harmless ones of the test platform.
int QtWarningCount();

} // namespace rdesk::test
