#pragma once
// Another desk on the same data folder, as a process of its own: it writes
// a row, or holds the event file's write lock, when the test asks it to
// (the event peer's "desk" command). Every request is answered before the
// call returns, so what the other desk did is in the file from then on.

#include "support/PeerWaits.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace rdesk::test {

class AnotherDesk
{
public:
    explicit AnotherDesk(const QString &databaseFile)
    {
        m_process.start(QStringLiteral(RDESK_EVENT_PEER), {QStringLiteral("desk"), databaseFile});
        EXPECT_TRUE(m_process.waitForStarted(kPeerHangMs));
        EXPECT_EQ(answer(), QByteArray("ready")) << m_process.readAllStandardError().toStdString();
    }
    ~AnotherDesk()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        EXPECT_TRUE(WaitForPeerEnd(m_process));
    }
    AnotherDesk(const AnotherDesk &) = delete;
    AnotherDesk &operator=(const AnotherDesk &) = delete;

    // Runs the statement in a write transaction of its own and commits it.
    bool write(const QString &sql)
    {
        const QByteArray reply = request("do " + sql.toUtf8());
        EXPECT_EQ(reply, QByteArray("done")) << sql.toStdString();
        return reply == "done";
    }
    // Holds the event file's write lock until release().
    bool lock() { return request("lock") == "locked"; }
    void release() { request("release"); }

private:
    QByteArray request(const QByteArray &line)
    {
        m_process.write(line + '\n');
        return answer();
    }
    QByteArray answer()
    {
        return WaitForPeerLine(m_process) ? m_process.readLine().trimmed() : QByteArray();
    }

    QProcess m_process;
};

} // namespace rdesk::test
