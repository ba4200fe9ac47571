// The checks of an event's opening read each file once and hold no lock
// while they check: another desk commits during them as if nothing ran. The
// archive, shared by every event and seldom written, is checked whole only
// when it holds other bytes than at its last check that passed.

#include "WKDatenFixture.h"

#include "support/PeerWaits.h"

#include <QFile>
#include <QHash>
#include <QProcess>

using namespace rdesk;
using test::WKDatenFixture;

namespace {

// The brief wait of what the user starts (a read, a command): what another
// desk's commit may wait for a check at most.
constexpr int kBriefWaitMs = 250;

// Another desk as a process of its own (the event peer's "desk" command)
// that gives every commit the brief wait only: a commit that meets a read
// lock held longer is refused ("database is locked").
class BriefDesk
{
public:
    explicit BriefDesk(const QString &databaseFile)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(RDESK_EVENT_PEER), {QStringLiteral("desk"), databaseFile});
        EXPECT_TRUE(m_process.waitForStarted(test::kPeerHangMs));
        EXPECT_EQ(answer(), "ready");
        EXPECT_EQ(request("wait " + QByteArray::number(kBriefWaitMs)), "waiting");
    }
    ~BriefDesk()
    {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        EXPECT_TRUE(test::WaitForPeerEnd(m_process));
    }
    BriefDesk(const BriefDesk &) = delete;
    BriefDesk &operator=(const BriefDesk &) = delete;

    // Writes in a transaction of its own: "done", or "failed <reason>".
    QByteArray write(const QString &sql) { return request("do " + sql.toUtf8()); }

private:
    QByteArray request(const QByteArray &line)
    {
        m_process.write(line + '\n');
        return answer();
    }
    QByteArray answer() { return test::WaitForPeerLine(m_process) ? m_process.readLine().trimmed() : QByteArray(); }

    QProcess m_process;
};

class OpeningChecks : public WKDatenFixture
{
protected:
    OpeningChecks()
    {
        makeDaten();
        createEvent(1);
        daten->CloseEvent();
        // the checks the engine runs, of the whole file (table empty) or of
        // one table, counted by file
        db::SetIntegrityCheckHook([this](const QString &file, const QString &table) {
            ++checks[file];
            if (table.isEmpty() && onWholeCheck)
                onWholeCheck(file);
        });
    }
    ~OpeningChecks() override { db::SetIntegrityCheckHook({}); }

    QString eventFile() const { return db::Database::filePathFor(eventFolder(1)); }
    QString archiveFile() const { return db::Database::filePathFor(daten->ArchiveFolder); }
    int checksOf(const QString &file) const { return checks.value(file); }

    QHash<QString, int> checks;
    std::function<void(const QString &file)> onWholeCheck;
};

} // namespace

// Another desk commits while the opening checks the whole event file and
// the whole archive (written since the last check, so that it is checked
// too). Its commits get the brief wait, far shorter than the checks run on
// a large event: both go through at once, since the checks run on what was
// read and hold no lock of the files, and the other desk's rows are in them.
TEST_F(OpeningChecks, AnotherDesksCommitWaitsForNoCheckOfTheOpening)
{
    BriefDesk eventDesk(eventFile());
    BriefDesk archiveDesk(archiveFile());
    ASSERT_EQ(archiveDesk.write(QStringLiteral("INSERT INTO ArClub (ClubNr, Ort) VALUES (1, 'vorher')")).toStdString(),
              "done");
    QHash<QString, QByteArray> commits;
    onWholeCheck = [&](const QString &file) {
        if (file == eventFile())
            commits[file] = eventDesk.write(QStringLiteral("INSERT INTO Teiln (IdNr, StBez) VALUES (7, 'andere')"));
        else if (file == archiveFile())
            commits[file] = archiveDesk.write(QStringLiteral("INSERT INTO ArClub (ClubNr, Ort) VALUES (2, 'andere')"));
    };
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(commits.value(eventFile()).toStdString(), "done");
    EXPECT_EQ(commits.value(archiveFile()).toStdString(), "done");
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("Teiln"), QStringLiteral("IdNr"), 7, QStringLiteral("StBez"))
                  .toString()
                  .toStdString(),
              "andere");
    EXPECT_EQ(value(daten->ArchiveFolder, QStringLiteral("ArClub"), QStringLiteral("ClubNr"), 2, QStringLiteral("Ort"))
                  .toString()
                  .toStdString(),
              "andere");
    EXPECT_TRUE(messages.shown().isEmpty());
}

// The archive's whole check (and the look at the pages of its tables) runs
// when an event opens only when the archive holds other bytes than at its
// last check that passed: after a write, and after damage that changes no
// size and no change counter (a byte flipped in a row of a runner), which
// the check then finds as before. The event is checked at every opening.
TEST_F(OpeningChecks, TheArchiveIsCheckedOnlyWhenItsBytesChanged)
{
    ASSERT_EQ(open(1), 0);
    checks.clear();
    daten->CloseEvent();
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(checksOf(archiveFile()), 0) << "unchanged since its last check";
    EXPECT_EQ(checksOf(eventFile()), 1);

    addRow(daten->ArchiveFolder, QStringLiteral("ArTeiln"), {{"IdNr", 1}, {"Name", "Aebi"}, {"Vorname", "Jörg"}});
    checks.clear();
    daten->CloseEvent();
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(checksOf(archiveFile()), 1) << "written since";
    checks.clear();
    daten->CloseEvent();
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(checksOf(archiveFile()), 0);
    EXPECT_TRUE(messages.shown().isEmpty());

    // a letter of the runner's given name flipped in the file (in his row
    // or in the entry of the index on the names, which then disagree): the
    // size, the header and its change counter stay
    QFile file(archiveFile());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QString given = QStringLiteral("Jörg"); // the file holds texts in UTF-16
    const qsizetype at = file.readAll().indexOf(QByteArray(reinterpret_cast<const char *>(given.utf16()), 8));
    ASSERT_GT(at, 100);
    ASSERT_TRUE(file.seek(at));
    ASSERT_EQ(file.write("X"), 1);
    file.close();
    messages.answer(mrOk, QStringLiteral("Datei korrupt"));
    messages.answer(mrCancel, QStringLiteral("Die Daten des Archivs sind unvollstaendig oder beschaedigt."));
    checks.clear();
    daten->CloseEvent();
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(messages.pendingAnswers(), 0) << "the damage is found";
    EXPECT_GE(checksOf(archiveFile()), 1);
}
