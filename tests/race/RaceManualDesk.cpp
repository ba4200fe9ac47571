// The second desk of the race day, as a process of its own: the program's
// main window over the same program folder and event, the window
// "Zielzeiten eingeben" opened from its menu item, and each finish time
// typed with the keys once the race clock has passed it by half a minute
// (the time a timekeeper needs to write it down).
//
//     race_manual_desk <program folder> <event number> <race secs> <wall ms>
//                      <speed> <start no>:<leg>:<finish secs> ...
//
// One line per entry on standard output, "typed <start no> <leg> <finish
// secs>"; boxes go to standard error and are answered No. Exit code 0 when
// every time was typed and no box came up. The window is saved as
// race_manual_desk.png in the program folder after the last entry.

#include "RaceDesk.h"

#include "app/AreaRegistration.h"
#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/WKCfg.h"
#include "finish/manual/RlyZielEingabe.h"
#include "frame/PmComp.h"
#include "frame/Pictures.h"
#include "frame/RlyMain.h"
#include "frame/mainAllg.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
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

// A running time after the zero time as the window takes it: h:mm:ss.
QString typedTime(int tenths)
{
    const int secs = tenths / 10;
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600)
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

void waitUntil(qint64 wallMs)
{
    while (QDateTime::currentMSecsSinceEpoch() < wallMs)
        QTest::qWait(int(std::min<qint64>(50, wallMs - QDateTime::currentMSecsSinceEpoch()) + 1));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 6)
        return 2;
    const QStringList args = app.arguments();
    const race::TRaceClock clock{args[3].toInt(), args[4].toLongLong(), args[5].toDouble()};
    QList<race::TManualTime> times;
    for (int i = 6; i < args.size(); ++i) {
        const QStringList f = args[i].split(u':');
        if (f.size() != 3)
            return 2;
        times.append({f[0].toInt(), f[1].toInt(), f[2].toInt()});
    }
    std::stable_sort(times.begin(), times.end(),
                     [](const race::TManualTime &a, const race::TManualTime &b) { return a.FinishSecs < b.FinishSecs; });

    SetApplicationTitle();
    paths::setProgramFolder(args[1]);
    paths::setProgramName(QStringLiteral("rdesk3"));
    PrintedMessages messages;
    TLongLivedObjects objects;
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    objects.CreateWKDaten();
    objects.appCfg->SetWKI(std::uint16_t(args[2].toInt()));
    // Times are typed as running times after the zero time.
    objects.appCfg->StZAbs = false;
    objects.appCfg->RptZFormat = SSMMSS;
    int typed = 0;
    {
        TRlyMainForm main(RegisterAreas);
        SetMainWindow(&main);
        main.resize(1100, 700);
        main.show();
        auto *item = main.findChild<QAction *>(QStringLiteral("miZielEingabe"));
        if (!item || !item->isEnabled())
            return 4;
        item->trigger();
        TRlyZielEingabeForm *w = nullptr;
        if (!QTest::qWaitFor([&] {
                w = main.findChild<TRlyZielEingabeForm *>();
                return w && w->isVisible();
            }))
            return 5;
        const WKZeit zero = RlyWKCfg->ZT;
        for (const race::TManualTime &t : times) {
            waitUntil(clock.WallAt(t.FinishSecs + 30));
            w->fld_StartNr->setFocus();
            w->fld_StartNr->selectAll();
            QTest::keyClicks(w->fld_StartNr, QString::number(t.StartNo));
            QTest::keyClick(w->fld_StartNr, Qt::Key_Return);
            QTest::keyClicks(w->fld_LNr, QString::number(t.Leg));
            QTest::keyClick(w->fld_LNr, Qt::Key_Return);
            QTest::keyClicks(w->fld_Ziel, typedTime(t.FinishSecs * 10 - zero));
            QTest::keyClick(w->fld_Ziel, Qt::Key_Return);
            std::printf("typed %d %d %d\n", t.StartNo, t.Leg, t.FinishSecs);
            std::fflush(stdout);
            ++typed;
        }
        // The desk as it looks after the last entry, in the program folder.
        w->grab().save(QDir(args[1]).filePath(QStringLiteral("race_manual_desk.png")));
        // The typed sections stay queued for the quick results: the desk
        // leaves them unprinted.
        w->Schnellw.List.Clear();
        main.CloseAllChilds();
        QApplication::processEvents();
        SetMainWindow(nullptr);
    }
    return typed == times.size() && messages.shown == 0 ? 0 : 1;
}
