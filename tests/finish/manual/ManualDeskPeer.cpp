// A finish desk that types finish times, as a process of its own for the
// tests: it opens event 1 of the program folder given and enters, for the
// k-th start number given (k from 1), the finish time `base minutes` + k
// tenths of a second on the leg given, as the window "Zielzeiten eingeben"
// does. One protocol line per entry on standard output, with "reread" when
// another desk had changed the team between the check and the write:
//
//     <start number> <old finish> <new finish> [reread]
//
// Two words among the start numbers let a test set the moments of the desk:
// "wait" prints "wait" and goes on when a line comes on standard input;
// "hold" makes the next entry, once checked, print "held <start number>" and
// wait for a line on standard input before it is written.
//
// Exit code 0 when every entry was written.
//
//     finish_manual_peer <program folder> <leg> <base minutes> <start number>|wait|hold ...

#include "finish/manual/ZielEingabe.h"

#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/db/Table.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

using namespace rdesk;

namespace {

// Prints `what` and returns once a line came on standard input.
void waitForLine(const QByteArray &what)
{
    std::printf("%s\n", what.constData());
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        std::fprintf(stderr, "no line after %s\n", what.constData());
}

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

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 5)
        return 2;
    paths::setProgramFolder(QString::fromLocal8Bit(argv[1]));
    const QString leg = QString::fromLocal8Bit(argv[2]);
    const int base = QByteArray(argv[3]).toInt();
    PrintedMessages messages;
    TLongLivedObjects objects;
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    objects.CreateWKDaten();
    if (objects.wkDaten->OpenEvent(1) != 0)
        return 3;
    db::Table teiln, teilnSt, kat, club;
    const std::pair<db::Table *, const char *> tables[] = {
        {&teiln, "Teiln"}, {&teilnSt, "TeilnSt"}, {&kat, "Kat"}, {&club, "Club"}};
    for (const auto &[t, name] : tables) {
        objects.wkDaten->AttachTable(*t);
        t->SetTableName(QLatin1String(name));
        t->Open();
    }
    int written = 0, entries = 0;
    bool hold = false;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "wait") == 0) {
            waitForLine("wait");
            continue;
        }
        if (std::strcmp(argv[i], "hold") == 0) {
            hold = true;
            continue;
        }
        ++entries;
        TZielEingabeInput in;
        in.StartNr = QString::fromLocal8Bit(argv[i]);
        in.Leg = leg;
        in.Time = base * 600 + entries;
        teiln.Refresh();
        TZielEingabeResult r = CheckZielEingabe({teiln, teilnSt, kat, club}, in, [] { return true; });
        if (!r.Ok) {
            std::fprintf(stderr, "refused %s: %s\n", argv[i], qPrintable(r.Message));
            continue;
        }
        if (hold) {
            waitForLine(QByteArray("held ") + argv[i]);
            hold = false;
        }
        try {
            WriteZielEingabe({teiln, teilnSt, kat, club}, in, r);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "failed %s: %s\n", argv[i], e.what());
            continue;
        }
        std::printf("%s %d %d%s\n", argv[i], r.OldZiel, r.Ziel, r.Reread ? " reread" : "");
        std::fflush(stdout);
        ++written;
    }
    return written == entries && messages.shown == 0 ? 0 : 1;
}
