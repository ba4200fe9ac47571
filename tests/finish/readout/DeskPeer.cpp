// A second finish desk for the tests: a process of its own that opens event
// 1 of the program folder given and lets the card arrival store SportIdent
// cards of the chips given, one after the other, as a desk reading them at
// the finish would (a card that waits for the other desk's lock is tried
// again until it is stored). The card of argument i (from 3, counting chips
// only) finished `finish minutes` + i minutes after 9:00. Exit code 0 when
// every card was stored.
//
// An argument "wait" instead of a chip prints "wait" and goes on when a line
// comes on standard input, so that a test can set the desk's moments; every
// stored card prints "stored <chip>". An argument "writing" waits until
// another program holds the event file's write lock (another desk's card
// check in its corrections) and prints "writing"; from then on every stored
// card also prints "teams <k>": how many teams hold a finish on their first
// leg just after its commit.
//
//     finish_desk_peer <program folder> <finish minutes> <chip>|wait|writing [<chip>|wait|writing ...]
//
// With "keep <chip>" it reads the card of the chip while another desk holds
// the event's write lock: the card is kept in the chip log, the desk prints
// "kept <chip>" and waits to be killed (a desk that dies with a card kept);
// it counts on the open event's timing settings, as a real desk does.
//
//     finish_desk_peer <program folder> <finish minutes> keep <chip>
//
// With "commit <chip>" it keeps the card so, says "kept <chip>", and once a
// line comes on its standard input (the other desk is done) stores it: right
// after the card's commit, before the desk has noted that and logged the
// card with its owner, it says "committed" and waits to be killed.
//
//     finish_desk_peer <program folder> <finish minutes> commit <chip>
//
// With "--hold" it is another desk that keeps the event busy: it takes the
// event's write lock ("write"), an exclusive lock that keeps readers out
// too ("exclusive") or holds a read transaction ("read"), says "held" on its
// standard output and keeps it until a line (or the end) comes on its
// standard input.
//
//     finish_desk_peer --hold <program folder> write|exclusive|read
//
// With "--busy" it is another desk that writes in one transaction after the
// other without pause (a batch over a large event), each holding the
// event's write lock <ms>: it says "busy" once the first holds it, and when
// a line (or the end) comes on its standard input it ends after the
// transaction under way and says "stopped <transactions>".
//
//     finish_desk_peer --busy <program folder> <ms>

#include "finish/readout/CardArrival.h"

#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <sqlite3.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace rdesk;

namespace {

// Every box is printed and answered No (the peer asks nobody).
class PrintedMessages final : public MessageService
{
public:
    PrintedMessages() { MessageService::setInstance(this); }
    ~PrintedMessages() override { MessageService::setInstance(nullptr); }
    int show(const MessageRequest &request) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text));
        ++shown;
        return mrNo;
    }
    int shown = 0;
};

} // namespace

// Holds the event's write lock, an exclusive lock or a read transaction until told to stop.
int hold(TRlyWKDaten &daten, const QByteArray &mode)
{
    db::Table teiln;
    daten.AttachTable(teiln);
    teiln.SetTableName(QStringLiteral("Teiln"));
    teiln.Open();
    const auto database = teiln.GetDatabase();
    if (mode == "write") {
        database->run(QStringLiteral("BEGIN IMMEDIATE"));
        database->run(QStringLiteral("UPDATE Teiln SET StBez = StBez WHERE IdNr = -1"));
    } else if (mode == "exclusive") {
        // Nobody else reads either (a desk in the middle of its commit).
        database->run(QStringLiteral("BEGIN EXCLUSIVE"));
        database->run(QStringLiteral("UPDATE Teiln SET StBez = StBez WHERE IdNr = -1"));
    } else {
        database->run(QStringLiteral("BEGIN"));
        database->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln"));
    }
    std::printf("held\n");
    std::fflush(stdout);
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
    database->run(QStringLiteral("ROLLBACK"));
    return 0;
}

// Writes in transactions back to back until told to stop.
int busy(TRlyWKDaten &daten, int ms)
{
    db::Table teiln;
    daten.AttachTable(teiln);
    teiln.SetTableName(QStringLiteral("Teiln"));
    teiln.Open();
    const auto database = teiln.GetDatabase();
    int transactions = 0;
    for (;;) {
        {
            db::Transaction tx(*database);
            database->execute(QStringLiteral("UPDATE Teiln SET StBez = StBez WHERE IdNr = -1"));
            if (transactions == 0) {
                std::printf("busy\n");
                std::fflush(stdout);
            }
            QThread::msleep(ulong(ms));
            tx.commit();
        }
        ++transactions;
        pollfd input{0, POLLIN, 0};
        if (::poll(&input, 1, 0) > 0)
            break;
    }
    std::printf("stopped %d\n", transactions);
    return 0;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const bool holding = QByteArray(argv[1]) == "--hold";
    const bool busyDesk = QByteArray(argv[1]) == "--busy";
    paths::setProgramFolder(QString::fromLocal8Bit(argv[holding || busyDesk ? 2 : 1]));
    const int minutes = QByteArray(argv[2]).toInt();
    PrintedMessages messages;
    TLongLivedObjects objects;
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    objects.CreateWKDaten();
    if (objects.wkDaten->OpenEvent(1) != 0)
        return 3;
    if (holding)
        return hold(*objects.wkDaten, QByteArray(argv[3]));
    if (busyDesk)
        return busy(*objects.wkDaten, QByteArray(argv[3]).toInt());
    db::Table teiln, teilnSt, kat, siTeiln, posReserv, bahnTeil;
    const std::pair<db::Table *, const char *> tables[] = {{&teiln, "Teiln"},         {&teilnSt, "TeilnSt"},
                                                           {&kat, "Kat"},             {&siTeiln, "SITeiln"},
                                                           {&posReserv, "PosReserv"}, {&bahnTeil, "BahnTeil"}};
    for (const auto &[t, name] : tables) {
        objects.wkDaten->AttachTable(*t);
        t->SetTableName(QLatin1String(name));
        t->Open();
    }
    TArrivalSettings settings;
    settings.ZeroTime = 9 * 36000;
    settings.TimeFormat = 1;
    settings.Options = TCardOptions{};
    settings.ChipLogFile = objects.wkDaten->ChipLogFileName(0, 0);
    settings.EventId = objects.wkCfg->EventId;
    const bool committing = QByteArray(argv[3]) == "commit" && argc == 5;
    const bool keeping = (QByteArray(argv[3]) == "keep" || committing) && argc == 5;
    if (keeping) {
        settings.EventTiming = [] { return TEventTiming::Current(); };
        settings.ChipLogFile = objects.wkDaten->ChipLogFileName(1, 0); // event 1's, as its desks have it
    }
    TCardArrival arrival(TArrivalTables{teiln, teilnSt, kat, siTeiln, posReserv, bahnTeil}, settings);
    int stored = 0;
    arrival.Stored = [&stored](const TStoredCard &) { ++stored; };
    if (keeping) {
        auto c = std::make_shared<TControlCard>();
        c->Valid = true;
        c->CardKind = 6;
        c->CardNumber = QByteArray(argv[4]).toInt();
        c->FinishRecord = {2, 1, 9 * 36000 + minutes * 600};
        TWaitingCard w;
        w.SI = c;
        arrival.Add(w);
        arrival.Run();
        if (!arrival.LockWaiting() || arrival.WaitingNotKept() > 0) {
            std::printf("not kept\n");
            return 1;
        }
        std::printf("kept %s\n", argv[4]);
        std::fflush(stdout);
        char line[16];
        (void)std::fgets(line, sizeof line, stdin); // until killed
        if (!committing)
            return 0;
        arrival.WriteStep = [](const char *step) {
            if (std::strcmp(step, "committed") != 0)
                return;
            std::printf("committed\n");
            std::fflush(stdout);
            char rest[16];
            (void)std::fgets(rest, sizeof rest, stdin); // until killed
            std::_Exit(4); // never ends the card: as killed
        };
        while (arrival.Waiting() > 0) {
            arrival.Run();
            QThread::msleep(5);
        }
        return 1; // the card was not stored
    }
    int cards = 0;
    const auto teamsWithAFinish = [&teiln] {
        return teiln.GetDatabase()
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE Ziel1 < %1").arg(NoTime))
            .toInt();
    };
    // True while another program holds the write lock: a connection of its
    // own that does not wait is refused it.
    const auto anotherWrites = [file = QFile::encodeName(teiln.GetDatabase()->filePath())] {
        sqlite3 *probe = nullptr;
        if (sqlite3_open_v2(file.constData(), &probe, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(probe);
            return false;
        }
        const int rc = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(probe);
        return rc == SQLITE_BUSY;
    };
    bool counting = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "writing") == 0) {
            QElapsedTimer waited;
            waited.start();
            bool seen = false;
            while (!(seen = anotherWrites()) && waited.elapsed() < 60000)
                QThread::msleep(1);
            std::printf(seen ? "writing\n" : "nobody writes\n");
            std::fflush(stdout);
            counting = true;
            continue;
        }
        if (std::strcmp(argv[i], "wait") == 0) {
            std::printf("wait\n");
            std::fflush(stdout);
            char line[64];
            if (!std::fgets(line, sizeof line, stdin))
                std::fprintf(stderr, "no line after wait\n");
            continue;
        }
        auto c = std::make_shared<TControlCard>();
        c->Valid = true;
        c->CardKind = 6;
        c->CardNumber = QByteArray(argv[i]).toInt();
        c->FinishRecord = {2, 1, 9 * 36000 + (minutes + 3 + cards) * 600};
        TWaitingCard w;
        w.SI = c;
        arrival.Add(w);
        const int before = stored;
        arrival.Run();
        // The other desk holds the lock: the card waits and is tried again.
        while (arrival.Waiting() > 0) {
            QThread::msleep(5);
            arrival.Run();
        }
        if (stored > before) {
            std::printf("stored %s\n", argv[i]);
            if (counting)
                std::printf("teams %d\n", teamsWithAFinish());
            std::fflush(stdout);
        }
        ++cards;
    }
    std::printf("stored %d of %d\n", stored, cards);
    return stored == cards && messages.shown == 0 ? 0 : 1;
}
