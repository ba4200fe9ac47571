// A second program on the same data folder, for the event lifecycle tests.
//
//   data_event_peer create <program folder> <n> <step>
//     creates event n (answering yes to the overwrite question) and kills
//     itself at the first step named <step> ("folder", "table", "config",
//     "replace"; "none": runs to the end and exits 0).
//   data_event_peer hold <program folder> <n>
//     opens event n, appends a team "kept" (IdNr 2) to Teiln and keeps the table open;
//     prints "ready" and exits when standard input closes or says "quit".
//   data_event_peer write <program folder> <n>
//     opens event n and, until standard input says "quit", adds teams, each
//     in one transaction with its runner (team IdNr = runner StIdNr); prints
//     "ready" after the first.

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>

using namespace rdesk;

namespace {

// Yes to every question; messages go to standard error.
class YesService : public MessageService
{
public:
    int show(const MessageRequest &request) override
    {
        std::cerr << request.caption.toStdString() << ": " << request.text.toStdString() << std::endl;
        return request.buttons.testFlag(MsgButton::Yes) ? mrYes : mrOk;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const std::string command = argv[1];
    paths::setProgramFolder(QString::fromLocal8Bit(argv[2]));
    const auto n = std::uint16_t(std::atoi(argv[3]));
    YesService yes;
    MessageService::setInstance(&yes);
    TRlyAppCfg appCfg;
    PublishAppCfg(&appCfg);
    TRlyWKCfg wkCfg;
    PublishWKCfg(&wkCfg);
    auto daten = std::make_unique<TRlyWKDaten>();
    PublishWKDaten(daten.get());

    if (command == "create" && argc >= 5) {
        const std::string kill = argv[4];
        daten->OnCreateStep = [kill](const char *step) {
            if (kill == step)
                std::raise(SIGKILL);
        };
        wkCfg.WKNr = n;
        wkCfg.Name = QStringLiteral("Neu vom Peer");
        return daten->CreateEventFolder(wkCfg) == 0 ? 0 : 1;
    }
    if (command == "hold") {
        if (daten->OpenEvent(n) != 0)
            return 1;
        db::Table teiln;
        daten->AttachTable(teiln);
        teiln.SetTableName(QStringLiteral("Teiln"));
        teiln.Open();
        teiln.Append();
        teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(2);
        teiln.FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("kept"));
        teiln.Post();
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line) && line != "quit") {
        }
        return 0;
    }
    if (command == "write") {
        if (daten->OpenEvent(n) != 0)
            return 1;
        db::Table teiln, teilnSt;
        daten->AttachTable(teiln);
        teiln.SetTableName(QStringLiteral("Teiln"));
        teiln.Open();
        daten->AttachTable(teilnSt);
        teilnSt.SetTableName(QStringLiteral("TeilnSt"));
        teilnSt.Open();
        QSocketNotifier input(0, QSocketNotifier::Read);
        bool quit = false;
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            std::string line;
            if (!std::getline(std::cin, line) || line == "quit")
                quit = true;
        });
        for (int id = 1000; !quit; ++id) {
            {
                db::Transaction tx(*teiln.GetDatabase());
                teiln.Append();
                teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
                teiln.Post();
                teilnSt.Append();
                teilnSt.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
                teilnSt.FieldByName(QStringLiteral("StIdNr")).SetAsInteger(id);
                teilnSt.Post();
                tx.commit();
            }
            if (id == 1000)
                std::cout << "ready" << std::endl;
            QCoreApplication::processEvents();
        }
        return 0;
    }
    return 2;
}
