#pragma once
// Another desk on the same data folder, as a process of its own: it writes
// a row, or holds the event file's write lock, when the test asks it to
// (the event peer's "desk" command). Every request is answered before the
// call returns, so what the other desk did is in the file from then on.
//
// It is also a desk on a slow network share that enters teams through the
// program's own data layer: each of its transactions holds the event file's
// write lock while it writes its rows (other desks still read, none writes),
// then its commit holds the whole file while it writes it (nobody reads), for
// as long as the share takes; after a save it reads its list of teams again,
// slowly too. One transaction or read held at the moment the test chooses
// (beginSlowCommit, slowCommitTakesTheFile, finishSlowCommit; beginSlowRead,
// finishSlowRead), or saves and reads again and again, each holding its lock
// for a while (commitAgainAndAgain .. stopCommitting).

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

    // Writes team `id` (club 1, category 1, two runners with ids 10 * id +
    // leg) as a desk on a slow share: returns once its rows are written, its
    // transaction holding the write lock (reads of other desks pass), and
    // holds it there. slowCommitTakesTheFile() goes on into the commit and
    // returns once that holds the file (no desk reads). finishSlowCommit()
    // returns once the team is committed.
    bool beginSlowCommit(int id)
    {
        m_slowTeam = id;
        m_slowStep = "writing";
        return expectReply(request("team " + QByteArray::number(id)), "writing");
    }
    bool slowCommitTakesTheFile()
    {
        if (m_slowStep != "writing")
            return m_slowStep == "committing";
        m_slowStep = "committing";
        return expectReply(request("go"), "committing");
    }
    // Reads the other desk's team list again as on the slow share: returns
    // once the read holds the file's read lock (no other desk commits
    // meanwhile), which finishSlowRead() lets go.
    bool beginSlowRead()
    {
        const QByteArray reply = request("list");
        EXPECT_EQ(reply, QByteArray("reading 0"));
        return reply == "reading 0";
    }
    bool finishSlowRead()
    {
        const QByteArray reply = request("go");
        EXPECT_TRUE(reply.startsWith("read ")) << reply.toStdString();
        return reply.startsWith("read ");
    }
    bool finishSlowCommit()
    {
        if (m_slowStep == "writing" && !slowCommitTakesTheFile())
            return false;
        m_slowStep.clear();
        return expectReply(request("go"), "committed");
    }
    // Commits teams `firstId`, `firstId` + 1, ... again and again, each
    // transaction holding the write lock `holdMs` (half of it the file), and
    // reads the list after each (a tenth of `holdMs`); returns once the first
    // holds the lock. stopCommitting() ends them after the one under way and
    // gives the number of teams committed.
    bool commitAgainAndAgain(int firstId, int holdMs)
    {
        const QByteArray reply = request("teams " + QByteArray::number(firstId) + ' ' + QByteArray::number(holdMs));
        EXPECT_EQ(reply, QByteArray("started"));
        return reply == "started";
    }
    int stopCommitting()
    {
        const QByteArray reply = request("stop");
        EXPECT_TRUE(reply.startsWith("stopped ")) << reply.toStdString();
        return reply.startsWith("stopped ") ? reply.mid(8).toInt() : -1;
    }

private:
    bool expectReply(const QByteArray &reply, const char *step) const
    {
        const QByteArray wanted = QByteArray(step) + ' ' + QByteArray::number(m_slowTeam);
        EXPECT_EQ(reply, wanted);
        return reply == wanted;
    }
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
    int m_slowTeam = 0;
    QByteArray m_slowStep; // where the held transaction is
};

} // namespace rdesk::test
