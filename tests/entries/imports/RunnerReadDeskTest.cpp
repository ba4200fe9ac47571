// The runner import and another desk on the same event: another desk that
// wants the event's write lock between the last runner line and the links of
// the read-outs (as the finish desk storing a card) does not come between
// them. After the read each read-out is on the row of the runner who holds
// its card, and the count rows say what the read did.

#include "ImportFixture.h"

#include "../../data/HeldWriteLock.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "support/PeerWaits.h"

#include <QProcess>

using namespace rdesk;

namespace {

class RunnerReadDesk : public test::ImportFixture
{
protected:
    RunnerReadDesk() { fillEvent(); }

    // Another desk, as a process of its own, takes the event file's write
    // lock if it can get it at once (true), and holds it until release().
    bool deskLocks()
    {
        m_desk.start(QStringLiteral(RDESK_EVENT_PEER),
                     {QStringLiteral("lock"), folder.path(), QStringLiteral("1"), db::Database::filePathFor(daten->EventFolder)});
        EXPECT_TRUE(m_desk.waitForStarted(test::kPeerHangMs));
        return test::WaitForPeerLine(m_desk) && m_desk.readLine().trimmed() == "ready";
    }
    void release()
    {
        if (m_desk.state() == QProcess::NotRunning)
            return;
        m_desk.write("quit\n");
        m_desk.closeWriteChannel();
        EXPECT_TRUE(test::WaitForPeerEnd(m_desk));
    }
    // Runner `id` of team 5 holds card `chip`.
    void giveCard(int id, int chip)
    {
        db::Table &t = table(QStringLiteral("TeilnSt"));
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), id));
        t.Edit();
        t.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(chip);
        t.Post();
        t.Close();
    }
    // The runner row that holds the read-out of `chip`.
    QString readOutRow(int chip) { return field("SITeiln", "SIKartenNr", chip, "IdNr"); }

    QProcess m_desk;
};

// Two runners with read-outs of their cards exchange their legs in a runner
// file; another desk asks for the write lock after the last line.
TEST_F(RunnerReadDesk, AnotherDeskDoesNotComeBetweenTheRunnersAndTheirReadOuts)
{
    for (const int leg : {1, 2}) {
        giveCard(leg, 110 + leg);
        add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), leg}, {QStringLiteral("SIKartenNr"), 110 + leg}});
    }
    const QStringList lines{daten->WriteTeilnStHeader(TInterfaceOptions{}), QStringLiteral("5;1;Alt2;Vor;;;112;;;;;;;;;;"),
                            QStringLiteral("5;2;Alt1;Vor;;;111;;;;;;;;;;")};
    const test::ShortBusyWait wait(200);
    bool deskLocked = false;
    bool failed = false;
    TMldLaeuferCounts counts;
    {
        TMldLaeuferImport run(*daten, TMldLineFormat{});
        run.OnMessage = [this](const QString &text, const QString &m) { messages << text + u'|' + m; };
        ASSERT_TRUE(run.OpenTables());
        run.OnLinesDone = [&] { deskLocked = deskLocks(); };
        try {
            run.Run(lines, 1, nullptr);
        } catch (const db::EDatabaseError &) {
            failed = true; // nothing of the read stays
        }
        release();
        counts = run.Counts();
    }
    const QString legOne = runner(5, 1, "IdNr"), legTwo = runner(5, 2, "IdNr");
    if (failed) {
        EXPECT_EQ(runner(5, 1, "Name"), "Alt1") << messages.join(u'\n').toStdString();
        EXPECT_EQ(readOutRow(111), legOne);
        EXPECT_EQ(readOutRow(112), legTwo);
        return;
    }
    EXPECT_FALSE(deskLocked);
    EXPECT_EQ(runner(5, 1, "Name"), "Alt2") << messages.join(u'\n').toStdString();
    EXPECT_EQ(runner(5, 1, "SIKartenNr"), "112");
    EXPECT_EQ(readOutRow(112), legOne) << messages.join(u'\n').toStdString();
    EXPECT_EQ(readOutRow(111), legTwo);
    EXPECT_EQ(counts.RunnersChanged - counts.RunnersUnchanged, 2);
    EXPECT_EQ(counts.RunnerErrors, 0);
}

} // namespace
