// The checks of an event's opening read each file once and hold no lock
// while they check: another desk commits during them as if nothing ran. The
// archive, shared by every event and seldom written, is checked whole only
// when it holds other bytes than at its last check that passed.

#include "WKDatenFixture.h"

#include "support/PeerWaits.h"

#include "data/Allgemein.h"
#include "data/ArchiveCheck.h"
#include "platform/Errors.h"
#include "platform/db/DbError.h"
#include "platform/db/FileCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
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

// ---- The archive's check off the opening ------------------------------------------------

namespace {

// Processes events until `done` (a check's thread and its queued verdict
// take their time; nothing here asserts how long).
template <typename Done>
bool processUntil(Done done)
{
    for (int i = 0; i < 20000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

// The archive's check held once the engine has begun it (CopyCheck::Hold),
// released when the guard goes at the latest.
class HeldArchiveCheck
{
public:
    HeldArchiveCheck() { db::CopyCheck::Hold(true); }
    ~HeldArchiveCheck() { release(); }
    HeldArchiveCheck(const HeldArchiveCheck &) = delete;
    HeldArchiveCheck &operator=(const HeldArchiveCheck &) = delete;
    // Waits until the check stands at the hold.
    static bool reached()
    {
        return processUntil([] { return db::CopyCheck::Held() == 1; });
    }
    void release() { db::CopyCheck::Hold(false); }
};

class ArchiveCheckOff : public OpeningChecks
{
protected:
    ArchiveCheckOff()
    {
        EXPECT_EQ(open(1), 0); // the archive's check passed and is recorded
        daten->CloseEvent();
        checks.clear();
    }

    // The archive written since its last check (a runner added).
    void writeArchive()
    {
        addRow(daten->ArchiveFolder, QStringLiteral("ArTeiln"),
               {{"IdNr", ++runners}, {"Name", "Aebi"}, {"Vorname", "Jörg"}});
    }
    // The archive written since, and then damaged so that its size and its
    // change counter stay (a letter of the runner's given name flipped):
    // only the engine's check of the pages finds it.
    void damageArchive()
    {
        writeArchive();
        QFile file(archiveFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QString given = QStringLiteral("Jörg");
        const qsizetype at = file.readAll().indexOf(QByteArray(reinterpret_cast<const char *>(given.utf16()), 8));
        ASSERT_GT(at, 100);
        ASSERT_TRUE(file.seek(at));
        ASSERT_EQ(file.write("X"), 1);
    }
    // The event is open and can be read and written.
    void expectEventUsable()
    {
        EXPECT_EQ(cfg->WKNr, 1);
        addRow(eventFolder(1), QStringLiteral("Teiln"), {{"IdNr", 5}, {"StBez", "offen"}});
        EXPECT_EQ(value(eventFolder(1), QStringLiteral("Teiln"), QStringLiteral("IdNr"), 5, QStringLiteral("StBez"))
                      .toString()
                      .toStdString(),
                  "offen");
    }
    // Whether the next opening checks the archive whole (no record of its
    // bytes as they are now).
    bool archiveCheckedAtNextOpening()
    {
        daten->CloseEvent();
        checks.clear();
        EXPECT_EQ(open(1), 0);
        return checksOf(archiveFile()) > 0;
    }
    // The records of the archive's checks that passed, as kept beside it.
    QByteArray recordsKept() const
    {
        QFile records(archiveFile() + QStringLiteral(".checked"));
        return records.open(QIODevice::ReadOnly) ? records.readAll() : QByteArray();
    }
    bool archiveSetAside() const { return QFileInfo::exists(archiveFile() + QStringLiteral(".damaged")); }

    int runners = 0;
};

} // namespace

// An archive written since its last check: the opening reads it and returns
// with the engine's check of its pages still running on a thread of its own
// (held here); the event is open and usable meanwhile. Released, the check
// passes and is recorded: the next opening does not check it again.
TEST_F(ArchiveCheckOff, TheOpeningReturnsBeforeTheArchivesCheckEnds)
{
    writeArchive();
    HeldArchiveCheck held;
    ASSERT_EQ(daten->OpenEvent(1), 0);
    EXPECT_EQ(CurrentArchiveCheck(), ArchiveCheckState::Running);
    EXPECT_EQ(checksOf(archiveFile()), 1);
    ASSERT_TRUE(HeldArchiveCheck::reached());
    expectEventUsable();
    EXPECT_EQ(CurrentArchiveCheck(), ArchiveCheckState::Running);
    held.release();
    ASSERT_TRUE(processUntil([] { return CurrentArchiveCheck() == ArchiveCheckState::None; }));
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_FALSE(archiveCheckedAtNextOpening());
}

// Damage the archive's check finds after the opening is reported with the
// question the opening asks, once nothing else goes on: not while a command
// runs (here one whose message box is up while the verdict comes). OK
// rebuilds the archive; Cancel leaves it as it is and the event open.
class DamageFoundAfterTheOpening : public ArchiveCheckOff, public ::testing::WithParamInterface<int>
{
};

TEST_P(DamageFoundAfterTheOpening, AsksAtASafeMoment)
{
    const int answer = GetParam();
    damageArchive();
    HeldArchiveCheck held;
    ASSERT_EQ(daten->OpenEvent(1), 0);
    ASSERT_TRUE(HeldArchiveCheck::reached());
    EXPECT_TRUE(messages.shown().isEmpty()) << "nothing asked during the opening";
    messages.showAsWindows(true);
    messages.answer(mrOk, QStringLiteral("ein anderer Befehl"));
    runGuarded([&] {
        held.release();
        ASSERT_TRUE(processUntil([] { return CurrentArchiveCheck() == ArchiveCheckState::QuestionDue; }));
        ShowInfo(QStringLiteral("Info"), QStringLiteral("ein anderer Befehl"));
        // the event loop runs a while (the question looks for its moment
        // again and again): it still waits
        for (int i = 0; i < 30; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
    });
    ASSERT_EQ(messages.shown().size(), 1) << "no question while the command ran";
    EXPECT_EQ(CurrentArchiveCheck(), ArchiveCheckState::QuestionDue);
    messages.answer(mrOk, QStringLiteral("Datei korrupt"));
    messages.answer(answer, QStringLiteral("Die Daten des Archivs sind unvollstaendig oder beschaedigt."));
    if (answer == mrOk)
        messages.answer(mrOk, QStringLiteral("Die beschaedigte Datei des Archivs wurde beiseite gelegt"));
    ASSERT_TRUE(processUntil([] { return CurrentArchiveCheck() == ArchiveCheckState::None; }));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(archiveSetAside(), answer == mrOk);
    expectEventUsable();
}

INSTANTIATE_TEST_SUITE_P(Answers, DamageFoundAfterTheOpening, ::testing::Values(int(mrOk), int(mrCancel)),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == mrOk ? "Ok" : "Cancel");
                         });

// A write to the archive while its check runs waits for the verdict: after
// a check that passes it goes through (and the check is recorded), after
// one that finds damage it does not happen, with the error of a damaged
// file that says it was not stored, and the question that follows says so
// too.
TEST_F(ArchiveCheckOff, AWriteToTheArchiveWaitsForTheVerdict)
{
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "intact");
        if (damaged)
            damageArchive();
        else
            writeArchive();
        HeldArchiveCheck held;
        ASSERT_EQ(daten->OpenEvent(1), 0);
        ASSERT_TRUE(HeldArchiveCheck::reached());
        held.release(); // the check goes on; its verdict is not taken yet
        ASSERT_EQ(CurrentArchiveCheck(), ArchiveCheckState::Running);
        const int club = damaged ? 10 : 9;
        bool written = false;
        QString refusal;
        try {
            addRow(daten->ArchiveFolder, QStringLiteral("ArClub"), {{"ClubNr", club}, {"Ort", "Bern"}});
            written = true;
        } catch (const db::EDBEngineError &e) {
            refusal = e.message();
            EXPECT_EQ(e.ErrorCode(), db::ErrFileCorrupt);
        }
        EXPECT_EQ(written, !damaged);
        EXPECT_EQ(refusal.contains(QStringLiteral("nicht gespeichert")), damaged) << refusal.toStdString();
        EXPECT_EQ(CurrentArchiveCheck(), damaged ? ArchiveCheckState::QuestionDue : ArchiveCheckState::None);
        if (damaged) {
            messages.answer(mrCancel, QStringLiteral("wurde nicht gespeichert"));
            FinishArchiveCheck();
            EXPECT_EQ(messages.pendingAnswers(), 0);
            ASSERT_EQ(messages.shown().size(), 1) << "the refusal said that the file is damaged";
            EXPECT_TRUE(messages.last().text.contains(
                QStringLiteral("Die Daten des Archivs sind unvollstaendig oder beschaedigt.")));
            EXPECT_FALSE(value(daten->ArchiveFolder, QStringLiteral("ArClub"), QStringLiteral("ClubNr"), club,
                               QStringLiteral("Ort"))
                             .isValid());
        } else {
            EXPECT_EQ(value(daten->ArchiveFolder, QStringLiteral("ArClub"), QStringLiteral("ClubNr"), club,
                            QStringLiteral("Ort"))
                          .toString()
                          .toStdString(),
                      "Bern");
        }
        daten->CloseEvent();
    }
}

// Closing the event, opening an event, or a repair of the archive while the
// archive's check runs interrupts the check (it stands held here) and waits
// for its thread: no record is written, so the next opening checks the
// archive again.
TEST_F(ArchiveCheckOff, ClosingOpeningOrARepairWhileTheArchiveIsCheckedEndsTheCheckUnrecorded)
{
    enum class End { Closing, Opening, Repair };
    for (const End end : {End::Closing, End::Opening, End::Repair}) {
        SCOPED_TRACE(end == End::Closing ? "closing" : end == End::Opening ? "another opening" : "a repair");
        writeArchive();
        const QByteArray records = recordsKept();
        {
            HeldArchiveCheck held;
            ASSERT_EQ(daten->OpenEvent(1), 0);
            ASSERT_TRUE(HeldArchiveCheck::reached());
            if (end == End::Opening) {
                ASSERT_EQ(daten->OpenEvent(1), 0); // begins a check of its own, held too
                ASSERT_TRUE(HeldArchiveCheck::reached());
                daten->CloseEvent();
            } else if (end == End::Repair) {
                EXPECT_EQ(daten->RepairArchiveTables(), 0); // nothing damaged: its indexes rebuilt
            } else {
                daten->CloseEvent();
            }
            EXPECT_EQ(CurrentArchiveCheck(), ArchiveCheckState::None);
            EXPECT_EQ(db::CopyCheck::Held(), 0);
        }
        QCoreApplication::processEvents(); // nothing of the check is left to come
        EXPECT_EQ(recordsKept(), records) << "no record written";
        if (end != End::Repair) { // (the repair's new indexes are bytes of their own)
            EXPECT_TRUE(archiveCheckedAtNextOpening());
        }
        EXPECT_TRUE(messages.shown().isEmpty());
        daten->CloseEvent();
    }
}

namespace {

// Another start of the program, as a process of its own (the event peer's
// "checks"): opens event `n` and says how often the archive was checked
// whole.
QByteArray ChecksOfAnotherStart(const QString &programFolder, int n)
{
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral(RDESK_EVENT_PEER), {QStringLiteral("checks"), programFolder, QString::number(n)});
    if (!peer.waitForStarted(test::kPeerHangMs) || !test::WaitForPeerLine(peer))
        return {};
    const QByteArray line = peer.readLine().trimmed();
    test::WaitForPeerEnd(peer);
    return line;
}

QJsonObject RecordsOf(const QByteArray &kept)
{
    return QJsonDocument::fromJson(kept).object();
}

} // namespace

// The record of the archive's check that passed names the kind of check by
// what the check depends on, which is the same in every process: another
// start of the program (three of them, each a process of its own) opens the
// event with the archive unchanged since this one checked it and checks it
// no more, and writes no record of its own. The records that other desks and
// versions left beside the archive stay.
TEST_F(ArchiveCheckOff, AnotherStartOfTheProgramDoesNotCheckTheUnchangedArchiveAgain)
{
    writeArchive();
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(checksOf(archiveFile()), 1) << "written since";
    daten->CloseEvent();
    QJsonObject records = RecordsOf(recordsKept());
    ASSERT_EQ(records.size(), 1);
    for (int i = 1; i <= 7; ++i)
        records.insert(QStringLiteral("other version %1").arg(i),
                       QJsonObject{{QStringLiteral("size"), QStringLiteral("1")},
                                   {QStringLiteral("counter"), QStringLiteral("1")},
                                   {QStringLiteral("hash"), QStringLiteral("1")},
                                   {QStringLiteral("at"), QString::number(100 + i)}});
    {
        QFile file(archiveFile() + QStringLiteral(".checked"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
    }
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        EXPECT_EQ(ChecksOfAnotherStart(folder.path(), 1).toStdString(), "checks 0");
        EXPECT_EQ(RecordsOf(recordsKept()).keys(), records.keys());
    }
}

// Eight records of other kinds of check lie beside the archive (other desks,
// other versions): the check of a new kind puts out the one written longest
// ago, whatever its name, and keeps the others.
TEST_F(ArchiveCheckOff, ANewKindOfCheckPutsOutTheRecordWrittenLongestAgo)
{
    QJsonObject records;
    for (int i = 0; i < 8; ++i)
        records.insert(QString(QChar(u'a' + i)), QJsonObject{{QStringLiteral("size"), QStringLiteral("1")},
                                                             {QStringLiteral("counter"), QStringLiteral("1")},
                                                             {QStringLiteral("hash"), QStringLiteral("1")},
                                                             {QStringLiteral("at"), QString::number(8 - i)}});
    {
        QFile file(archiveFile() + QStringLiteral(".checked"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(records).toJson(QJsonDocument::Compact));
    }
    writeArchive();
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(checksOf(archiveFile()), 1);
    daten->CloseEvent();
    const QJsonObject kept = RecordsOf(recordsKept());
    EXPECT_EQ(kept.size(), 8);
    EXPECT_FALSE(kept.contains(QStringLiteral("h"))) << "the oldest goes";
    for (const char *name : {"a", "b", "c", "d", "e", "f", "g"})
        EXPECT_TRUE(kept.contains(QLatin1String(name))) << name;
}
