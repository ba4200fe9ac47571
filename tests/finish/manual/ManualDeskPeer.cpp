// A finish desk that types finish times, as a process of its own for the
// tests: it opens event 1 of the program folder given and enters, for each
// start number given, the finish time `base minutes` + the start number's
// position (tenths of a second) on the leg given, as the window "Zielzeiten
// eingeben" does. One protocol line per entry on standard output:
//
//     <start number> <old finish> <new finish>
//
// Exit code 0 when every entry was written.
//
//     finish_manual_peer <program folder> <leg> <base minutes> <start number> ...

#include "finish/manual/ZielEingabe.h"

#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/db/Table.h"

#include <QApplication>

#include <cstdio>

using namespace rdesk;

namespace {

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
    for (int i = 4; i < argc; ++i) {
        ++entries;
        TZielEingabeInput in;
        in.StartNr = QString::fromLocal8Bit(argv[i]);
        in.Leg = leg;
        in.Time = base * 600 + i;
        teiln.Refresh();
        TZielEingabeResult r = CheckZielEingabe({teiln, teilnSt, kat, club}, in, [] { return true; });
        if (!r.Ok) {
            std::fprintf(stderr, "refused %s: %s\n", argv[i], qPrintable(r.Message));
            continue;
        }
        try {
            WriteZielEingabe({teiln, teilnSt, kat, club}, in, r);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "failed %s: %s\n", argv[i], e.what());
            continue;
        }
        std::printf("%s %d %d\n", argv[i], r.OldZiel, r.Ziel);
        std::fflush(stdout);
        ++written;
    }
    return written == entries && messages.shown == 0 ? 0 : 1;
}
