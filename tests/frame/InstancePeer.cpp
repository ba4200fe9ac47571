// A second process for the single-instance and network-lost tests.
//
//   frame_instance_peer handover <name> <waitMs> <text>
//       runs the guard and exits with 10 handed over, 11 no answer,
//       12 refused, 20 first instance
//   frame_instance_peer crash <name>
//       becomes the first instance and dies without cleaning up (exit 3)
//   frame_instance_peer netlost
//       presses "Programm abbrechen" of the network-lost dialog

#include "frame/InstanceMgr.h"
#include "frame/NetzwerkFehlerDlg.h"

#include <QApplication>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

using namespace rdesk;

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("handover") && args.size() >= 5) {
        TInstanceManager guard(args[2]);
        switch (guard.Start(args[4].toUtf8(), args[3].toInt())) {
        case TInstanceManager::HandedOver:
            return 10;
        case TInstanceManager::NoAnswer:
            return 11;
        case TInstanceManager::Refused:
            return 12;
        case TInstanceManager::FirstInstance:
            return 20;
        }
    }
    if (mode == QLatin1String("crash") && args.size() >= 3) {
        auto *guard = new TInstanceManager(args[2]);
        if (guard->Start("crash") != TInstanceManager::FirstInstance)
            return 1;
        std::fflush(stdout);
        std::_Exit(3);
    }
    if (mode == QLatin1String("netlost")) {
        TNetzwerkFehlerForm form(nullptr, nullptr);
        form.show();
        form.findChild<QPushButton *>(QStringLiteral("btn_Close"))->click();
        return 0; // not reached: the button ends the process
    }
    return 2;
}
