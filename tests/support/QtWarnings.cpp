#include "support/QtWarnings.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>

namespace rdesk::test {

namespace {

QMutex g_mutex;
QHash<QString, int> g_expected; // fragment -> count
int g_total = 0;
QtMessageHandler g_previous = nullptr;

// Messages of the offscreen test platform that say nothing about the program.
const QStringList &harmless()
{
    static const QStringList list{
        QStringLiteral("This plugin does not support"),
        // The test machine's environment, not the program: no runtime folder.
        QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"),
    };
    return list;
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg) {
        if (g_previous)
            g_previous(type, context, message);
        return;
    }
    bool expected = false;
    bool harmlessMessage = false;
    for (const QString &h : harmless())
        harmlessMessage = harmlessMessage || message.contains(h);
    {
        QMutexLocker lock(&g_mutex);
        if (!harmlessMessage && !(context.category && QByteArray(context.category).startsWith("rdesk.")))
            ++g_total;
        for (auto it = g_expected.begin(); it != g_expected.end(); ++it) {
            if (message.contains(it.key())) {
                ++it.value();
                expected = true;
            }
        }
    }
    // The program's own log lines (categories "rdesk.*", such as an error
    // let go after it was reported) are no warnings of Qt.
    const bool ownLog = context.category && QByteArray(context.category).startsWith("rdesk.");
    expected = expected || harmlessMessage || ownLog;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (!expected && ::testing::UnitTest::GetInstance()->current_test_info())
        ADD_FAILURE() << "Qt warning: " << message.toStdString();
}

} // namespace

void InstallQtWarningCheck()
{
    g_previous = qInstallMessageHandler(handler);
}

ExpectQtWarning::ExpectQtWarning(const QString &fragment)
    : m_fragment(fragment)
{
    QMutexLocker lock(&g_mutex);
    g_expected.insert(fragment, 0);
}

ExpectQtWarning::~ExpectQtWarning()
{
    QMutexLocker lock(&g_mutex);
    g_expected.remove(m_fragment);
}

int ExpectQtWarning::Count() const
{
    QMutexLocker lock(&g_mutex);
    return g_expected.value(m_fragment);
}

int QtWarningCount()
{
    QMutexLocker lock(&g_mutex);
    return g_total;
}

} // namespace rdesk::test
