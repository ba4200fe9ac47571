// A second finish desk for the tests: a process of its own that opens event
// 1 of the program folder given and lets the card arrival store SportIdent
// cards of the chips given, one after the other, as a desk reading them at
// the finish would. The card of argument i (from 3, counting chips only)
// finished `finish minutes` + i minutes after 9:00. Exit code 0 when every
// card was stored.
//
// An argument "wait" instead of a chip prints "wait" and goes on when a line
// comes on standard input, so that a test can set the desk's moments; every
// stored card prints "stored <chip>".
//
//     finish_desk_peer <program folder> <finish minutes> <chip>|wait [<chip>|wait ...]

#include "finish/readout/CardArrival.h"

#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>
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

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    paths::setProgramFolder(QString::fromLocal8Bit(argv[1]));
    const int minutes = QByteArray(argv[2]).toInt();
    PrintedMessages messages;
    TLongLivedObjects objects;
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    objects.CreateWKDaten();
    if (objects.wkDaten->OpenEvent(1) != 0)
        return 3;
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
    TCardArrival arrival(TArrivalTables{teiln, teilnSt, kat, siTeiln, posReserv, bahnTeil}, settings);
    int stored = 0;
    arrival.Stored = [&stored](const TStoredCard &) { ++stored; };
    int cards = 0;
    for (int i = 3; i < argc; ++i) {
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
        if (stored > before) {
            std::printf("stored %s\n", argv[i]);
            std::fflush(stdout);
        }
        ++cards;
    }
    std::printf("stored %d of %d\n", stored, cards);
    return stored == cards && messages.shown == 0 ? 0 : 1;
}
