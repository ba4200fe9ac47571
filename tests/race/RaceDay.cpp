// The race day: the simulated SportIdent station on a pseudo-terminal, the
// finish desk (race_finish_desk) reading from it as a process of its own,
// the manual desk (race_manual_desk) typing finish times beside it, the
// finish desk killed and started again in the middle, and the check that
// every card sent is stored in the event and in the chip log exactly once.

#include "RaceCards.h"
#include "RaceDesk.h"

#include "devices/sportident/SIStationSim.h"
#include "support/PeerWaits.h"
#include "support/PseudoTerminal.h"

#include "devices/cards/SIKartenTXT.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>

#ifndef RDESK_RACE_FINISH_DESK
#error "RDESK_RACE_FINISH_DESK names the finish desk program"
#endif
#ifndef RDESK_RACE_MANUAL_DESK
#error "RDESK_RACE_MANUAL_DESK names the manual desk program"
#endif

namespace rdesk::race {
namespace {

// When the runner of `card` comes to the read-out: at the finish punch, or
// a minute after the last punch when the card holds no finish, or at its
// start when it holds nothing at all.
int readSecs(const TRaceCard &card)
{
    // A negative time marks a missing finish punch. The result orders the cards and sets when each
    // one is inserted into the station.
    if (card.FinishSecs >= 0)
        return card.FinishSecs;
    // Searched from the back, passing over punches without a time: if the last two are 3600 and
    // -1, the card is read at 3660.
    for (auto it = card.Punches.crbegin(); it != card.Punches.crend(); ++it)
        if (it->second >= 0)
            return it->second + 60;
    // An unknown start of -1 is raised to 0, so such a card is read at second 60 and comes before
    // the timed ones.
    return std::max(card.StartSecs, 0) + 60;
}

int eventNumber(const QString &eventFolder)
{
    // The event number is the last four characters of the folder name, which must be digits: a
    // name ending in 0042 gives 42. Without them the result is -1, which RunRaceDay refuses.
    static const QRegularExpression number(QStringLiteral("(\\d{4})$"));
    const auto m = number.match(QDir(eventFolder).dirName());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Cards of each chip in the event's card table.
std::optional<QMap<qint64, int>> storedChips(const QString &eventFolder, QString &error)
{
    // Connection names are global in Qt, so each call uses a fresh one and cannot replace a
    // connection opened elsewhere.
    const QString name = QStringLiteral("race_day_") + QUuid::createUuid().toString(QUuid::Id128);
    QMap<qint64, int> chips;
    {
        // The inner block ends the life of the database handle and the query before
        // removeDatabase, which requires that nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(eventFolder).filePath(QStringLiteral("rdesk.db")));
        // Read-only, because this is only a check on what the desks wrote. The busy timeout waits
        // up to ten seconds for a lock instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            error = QStringLiteral("event database: ") + db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT SIKartenNr FROM SITeiln")))
                error = QStringLiteral("card table: ") + q.lastError().text();
            while (q.next())
                ++chips[q.value(0).toLongLong()];
        }
    }
    QSqlDatabase::removeDatabase(name);
    // The text decides the outcome, so the caller must pass in an empty string; an old message
    // would turn a good read into a failure.
    if (!error.isEmpty())
        return std::nullopt;
    return chips;
}

// Records of each chip in the chip log file.
QMap<qint64, int> loggedChips(const QString &file)
{
    QMap<qint64, int> chips;
    QFile f(file);
    // A log that cannot be opened counts as empty, so a log that does not exist yet gives a
    // baseline of zero.
    if (!f.open(QIODevice::ReadOnly))
        return chips;
    TTxtSITeilnSatz record(0, 1, 0, 0, false);
    for (;;) {
        // Records have a fixed size and are read one after the other. A shorter rest at the end is
        // not a whole record and ends the count.
        const QByteArray bytes = f.read(ChipLogRecordSize);
        if (bytes.size() < ChipLogRecordSize)
            break;
        // A record that does not decode is not counted, but reading goes on at the next record
        // boundary.
        if (record.DecodeRecord(bytes))
            ++chips[record.SIKartenNr];
    }
    return chips;
}

// Owns the finish desk process through its starts and kills. The arguments are fixed at
// construction, so a desk started again gets the same device, log and race clock and carries on in
// the same race time.
class FinishDesk
{
public:
    // The arguments are positional. The log must stay at index 3, where start() looks for it when
    // the desk fails, and an interval of 0 stands for no automatic printing.
    FinishDesk(const TRaceDayOptions &o, const QString &device, const QString &log, const TRaceClock &clock)
        : m_args{o.ProgramFolder,
                 QString::number(eventNumber(o.EventFolder)),
                 device,
                 log,
                 o.PdfFolder,
                 QString::number(o.AutoPrint ? o.AutoPrintSecs : 0),
                 QString::number(clock.RaceSecs),
                 QString::number(clock.WallMs),
                 QString::number(clock.Speed)}
    {
    }
    ~FinishDesk() { kill(); }

    // Starts the desk and waits until its reader is connected.
    bool start(QString &error)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->start(QStringLiteral(RDESK_RACE_FINISH_DESK), m_args);
        QElapsedTimer t;
        t.start();
        QByteArray out;
        // Ends on the desk's "ready" or its end; the bound only stops a desk
        // that hangs (its start under the sanitizers takes a while).
        while (t.elapsed() < test::kPeerHangMs) {
            // A false return means either 200 ms without output or the end of the process, so the
            // state is asked as well before giving up.
            if (!m_process->waitForReadyRead(200) && m_process->state() == QProcess::NotRunning)
                break;
            // Collected over several reads, because the ready line may arrive in pieces.
            out += m_process->readAllStandardOutput();
            const int at = out.indexOf("ready ");
            // The line counts only once its newline is there, or the path could be cut short. In
            // "ready /a/log" plus newline, the newline is at 12, so 12 - 0 - 6 = 6 characters are
            // taken from position 6.
            if (at >= 0 && out.indexOf('\n', at) > at) {
                ChipLog = QString::fromLocal8Bit(out.mid(at + 6, out.indexOf('\n', at) - at - 6)).trimmed();
                return true;
            }
        }
        QFile log(m_args[3]);
        log.open(QIODevice::ReadOnly);
        // The two output texts go in through one arg call, so a percent sign followed by a digit
        // in the first is not taken for a placeholder of the second.
        error = QStringLiteral("the finish desk did not get ready (exit %1): %2\n%3")
                    .arg(m_process->exitCode())
                    .arg(QString::fromLocal8Bit(m_process->readAllStandardError()), QString::fromUtf8(log.readAll()));
        return false;
    }
    bool running() const { return m_process && m_process->state() == QProcess::Running; }
    // kill -9.
    void kill()
    {
        // May be called repeatedly: RunRaceDay kills the desk itself, and the destructor calls
        // this again on the way out.
        if (!m_process)
            return;
        if (m_process->state() != QProcess::NotRunning) {
            // Waiting for the end matters, because the next desk opens the same device and the
            // final check reads the files this one wrote.
            m_process->kill();
            m_process->waitForFinished(10000);
        }
        m_process.reset();
    }

    // Taken from the desk's ready line at each start. It outlives kill(), so the log can still be
    // read for the final check.
    QString ChipLog;

private:
    QStringList m_args;
    std::unique_ptr<QProcess> m_process;
};

// The desk's own protocol, gathered from its log file. The lists of times hold milliseconds in the
// order of the lines, and BeyondCommitMs has an entry only where a commit line could be paired
// with a card line.
struct TDeskLog
{
    QList<double> CardMs, CommitMs, BeyondCommitMs;
    qint64 PeakRssKb = 0;
    int Prints = 0;
    qint64 LastPrintMs = 0;   // when the last print's file was written
    QStringList Boxes, Errors;
};

// The first word of a line selects how it is read, and unknown words are passed over. It is called
// repeatedly while the desk is still writing, so the length of a line is checked before its fields
// are used.
TDeskLog readDeskLog(const QString &file)
{
    TDeskLog log;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return log;
    double lastCard = -1;   // the card whose reference commit comes next
    // Splitting gives at least one element even for an empty line, so w[0] below is valid.
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QStringList w = line.split(u' ');
        if (w[0] == QLatin1String("card") && w.size() >= 4) {
            log.CardMs.append(w[2].toDouble());
            lastCard = w[2].toDouble();
            log.PeakRssKb = std::max(log.PeakRssKb, w[3].toLongLong());
        } else if (w[0] == QLatin1String("commit") && w.size() >= 2) {
            log.CommitMs.append(w[1].toDouble());
            // A card of 12.5 ms followed by a commit of 4.0 ms gives 8.5. The card is then used
            // up, so a second commit in a row is not paired with it.
            if (lastCard >= 0)
                log.BeyondCommitMs.append(lastCard - w[1].toDouble());
            lastCard = -1;
        } else if (w[0] == QLatin1String("print")) {
            ++log.Prints;
            if (w.size() >= 4)
                log.LastPrintMs = std::max(log.LastPrintMs, w[3].toLongLong());
        } else if (w[0] == QLatin1String("box")) {
            // Cut from the whole line rather than taken from the words, because the message may
            // contain spaces.
            log.Boxes.append(line.mid(4));
        } else if (w[0] == QLatin1String("error")) {
            log.Errors.append(line.mid(6));
        }
    }
    return log;
}

// Checks the count of each expected chip in both directions. Chips that were found but not
// expected are not seen here; the caller looks for them itself. A negative `stored` switches the
// adding up off.
void compare(const char *where, const QMap<qint64, int> &expected, const QMap<qint64, int> &found,
             QStringList &problems, int &stored)
{
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const int n = found.value(it.key());
        if (n < it.value())
            problems << QStringLiteral("%1: chip %2 lost (%3 of %4)").arg(QLatin1String(where)).arg(it.key()).arg(n).arg(it.value());
        else if (n > it.value())
            problems << QStringLiteral("%1: chip %2 stored %3 times, sent %4").arg(QLatin1String(where)).arg(it.key()).arg(n).arg(it.value());
        // Surplus copies do not raise the total: with 2 expected and 3 found, 2 are added and the
        // surplus is reported as a problem.
        if (stored >= 0)
            stored += std::min(n, it.value());
    }
}

} // namespace

TRaceDayReport RunRaceDay(const TRaceDayOptions &options)
{
    TRaceDayReport report;
    TRaceDayOptions o = options;
    if (!QFileInfo(o.EventFolder).isDir() || eventNumber(o.EventFolder) < 0) {
        report.Error = QStringLiteral("no event folder: ") + o.EventFolder;
        return report;
    }
    // Declared before the desk, so the folder is removed only after the desk process has ended.
    QTemporaryDir scratch;
    if (o.PdfFolder.isEmpty())
        o.PdfFolder = scratch.path();
    QDir().mkpath(o.PdfFolder);
    if (o.Speed <= 0)
        o.Speed = 10.0;
    test::PseudoTerminal pty;
    if (!pty.valid()) {
        report.Error = QStringLiteral("no pseudo-terminal");
        return report;
    }
    test::SIStationSim station(pty);

    QList<TRaceCard> cards = o.Cards;
    // Stable, so cards read in the same second keep the order in which they were given.
    std::stable_sort(cards.begin(), cards.end(),
                     [](const TRaceCard &a, const TRaceCard &b) { return readSecs(a) < readSecs(b); });
    int first = cards.isEmpty() ? 0 : readSecs(cards.first());
    // A manual time may lie before the first card, and the clock must start before both: with
    // cards from 36000 and a manual time of 35900 it starts at 35895.
    for (const TManualTime &m : o.ManualTimes)
        first = std::min(first, m.FinishSecs);
    const QString deskLog = QDir(o.PdfFolder).filePath(QStringLiteral("race_finish_desk.log"));
    // Lines of an earlier run in the same folder would otherwise count as cards and prints of this
    // one.
    QFile::remove(deskLog);

    // What the event holds before the race (an event may hold cards already).
    QString error;
    // Taken before the desk starts, so that whatever it stores counts as new.
    const auto before = storedChips(o.EventFolder, error);
    if (!before) {
        report.Error = error;
        return report;
    }

    // The race clock starts a few (race) seconds before the first card.
    const TRaceClock clock{first - 5, QDateTime::currentMSecsSinceEpoch() + 2000, o.Speed};
    FinishDesk desk(o, pty.devicePath(), deskLog, clock);
    if (!desk.start(report.Error))
        return report;
    // The log's path is known only from the ready line, so this baseline comes after the start,
    // but before the first card is sent.
    const QMap<qint64, int> loggedBefore = loggedChips(desk.ChipLog);

    QProcess manual;
    // Started once the finish desk is ready, with the same clock. Each time is passed as start
    // number, leg and finish second, such as 105:3:41000.
    if (!o.ManualTimes.isEmpty()) {
        QStringList args{o.ProgramFolder, QString::number(eventNumber(o.EventFolder)),
                         QString::number(clock.RaceSecs), QString::number(clock.WallMs), QString::number(clock.Speed)};
        for (const TManualTime &m : o.ManualTimes)
            args << QStringLiteral("%1:%2:%3").arg(m.StartNo).arg(m.Leg).arg(m.FinishSecs);
        manual.start(QStringLiteral(RDESK_RACE_MANUAL_DESK), args);
    }

    // A count per chip and not a set, because a chip carried on two legs is read twice and must be
    // stored twice.
    QMap<qint64, int> sent;
    QStringList problems;
    QElapsedTimer raceTimer;
    for (const TRaceCard &card : cards) {
        const qint64 due = clock.WallAt(readSecs(card));
        // A card already due is sent at once, so a slow desk is caught up with. The lower bound of
        // 1 matters: the due time may pass between the two clock readings, and a negative
        // difference would become a huge unsigned sleep.
        while (QDateTime::currentMSecsSinceEpoch() < due)
            QThread::msleep(quint64(std::clamp<qint64>(due - QDateTime::currentMSecsSinceEpoch(), 1, 20)));
        // Read before the card goes in. Taken afterwards, a quick acknowledgement could already be
        // included and the wait would run to its limit.
        const int acks = station.acks();
        if (!raceTimer.isValid())
            raceTimer.start();
        station.insertSI6(SI6Blocks(card), std::int32_t(card.Chip));
        QElapsedTimer waited;
        waited.start();
        while (station.acks() == acks && waited.elapsed() < 30000 && desk.running())
            QThread::usleep(200);
        report.ReadToAckMs.append(double(waited.nsecsElapsed()) / 1e6);
        if (station.acks() == acks) {
            report.Error = QStringLiteral("card %1 (start number %2, leg %3) was not acknowledged")
                               .arg(card.Chip)
                               .arg(card.StartNo)
                               .arg(card.Leg);
            // Leaves the loop but not the function, so the cards sent until then are still checked
            // against the event and the log.
            break;
        }
        // Counted only after the acknowledgement, so the final check demands just the cards the
        // desk has accepted.
        ++sent[card.Chip];
        ++report.CardsSent;
        // Equality lets this happen at most once. A setting of 0 means no kill, since the count is
        // at least 1 here.
        if (report.CardsSent == o.KillAfterCards) {
            // The finish desk dies the hard way right after the card was
            // acknowledged, and is started again.
            desk.kill();
            if (!desk.start(report.Error)) {
                // The last twelve commands show how far the new desk got. With only five the start
                // would be -7, and the lower bound makes it 0.
                for (const QByteArray &c : station.commands().mid(std::max<qsizetype>(0, station.commands().size() - 12)))
                    report.Error += QStringLiteral("\nstation saw ") + QString::fromLatin1(c.toHex(' '));
                break;
            }
            ++report.Restarts;
        }
    }

    report.WallSecs = raceTimer.isValid() ? double(raceTimer.elapsed()) / 1000.0 : 0;
    // A manual desk that was not started is in the NotRunning state and skips the wait.
    if (manual.state() != QProcess::NotRunning && !manual.waitForFinished(120000))
        problems << QStringLiteral("the manual desk did not finish");
    if (!o.ManualTimes.isEmpty()) {
        if (manual.exitStatus() != QProcess::NormalExit || manual.exitCode() != 0)
            problems << QStringLiteral("manual desk (exit %1): %2")
                            .arg(manual.exitCode())
                            .arg(QString::fromLocal8Bit(manual.readAllStandardError()));
        report.ManualTyped = int(manual.readAllStandardOutput().count("typed "));
    }
    // The protocol lines of the last cards, and one automatic print after them.
    QElapsedTimer t;
    t.start();
    // The card acknowledged just before a kill may have no line in the log, so one fewer is
    // awaited per restart: 99 lines for 100 cards and one restart. Running out of time here is no
    // error.
    while (t.elapsed() < 5000 && readDeskLog(deskLog).CardMs.size() < report.CardsSent - report.Restarts)
        QThread::msleep(20);
    if (o.AutoPrint) {
        // A print written after the last card was stored.
        const qint64 lastCard = QDateTime::currentMSecsSinceEpoch();
        // The print interval is in race time and is divided by the speed: 300 seconds at speed 10
        // take 30 seconds, plus 3 on either side.
        const qint64 wait = 3000 + qint64(o.AutoPrintSecs * 1000.0 / o.Speed) + 3000;
        t.restart();
        while (t.elapsed() < wait && readDeskLog(deskLog).LastPrintMs < lastCard && desk.running())
            QThread::msleep(50);
    }
    // Stopped before the stores are read, so the desk adds nothing while they are compared.
    desk.kill();

    // Every card sent is stored once: in the event and in the chip log.
    const auto after = storedChips(o.EventFolder, error);
    if (!after) {
        problems << error;
    } else {
        // The baselines are included, so cards held before the race are neither missed nor
        // reported as unknown.
        QMap<qint64, int> expected = *before, expectedLog = loggedBefore;
        for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
            expected[it.key()] += it.value();
            expectedLog[it.key()] += it.value();
        }
        int stored = 0, none = -1;
        compare("event", expected, *after, problems, stored);
        // Takes off the cards held before: 40 before and 100 sent give 140 in the comparison and
        // 100 reported.
        report.CardsStored = stored - int(std::accumulate(before->cbegin(), before->cend(), 0));
        compare("chip log", expectedLog, loggedChips(desk.ChipLog), problems, none);
        for (auto it = after->cbegin(); it != after->cend(); ++it)
            if (!expected.contains(it.key()))
                problems << QStringLiteral("event: chip %1 stored but never sent").arg(it.key());
    }

    const TDeskLog log = readDeskLog(deskLog);
    report.CardPathMs = log.CardMs;
    report.CommitMs = log.CommitMs;
    report.BeyondCommitMs = log.BeyondCommitMs;
    report.PeakRssKb = log.PeakRssKb;
    report.AutoPrints = log.Prints;
    report.Boxes = log.Boxes;
    problems << log.Errors;
    if (o.AutoPrint && log.Prints == 0)
        problems << QStringLiteral("no automatic print");
    // Added to an error from the card loop instead of replacing it, so the cause of an early end
    // stays first.
    if (!problems.isEmpty())
        report.Error += (report.Error.isEmpty() ? QString() : QStringLiteral("\n")) + problems.join(u'\n');
    // The count is compared as well, so success needs all given cards sent and not just a list
    // without problems.
    report.Ok = report.Error.isEmpty() && report.CardsSent == o.Cards.size();
    return report;
}

} // namespace rdesk::race
