// The finish desk of the race day, as a process of its own: the program as
// the organiser runs it (program folder, real main window with every area's
// windows, the event opened as the last one), the read-out window "Chips
// lesen" opened from its menu item and reading from the station on the
// given serial device, and the results window "Ergebnisse" printing the
// provisional results automatically to PDF on the race clock.
//
//     race_finish_desk <program folder> <event number> <device> <log file>
//                      <pdf folder> <auto print secs, 0: none>
//                      <race secs> <wall ms> <speed>
//
// Standard output says "ready <chip log file>" once the reader is connected.
// The log file gets one line per event, flushed at once (the parent kills
// this process in the middle of the race):
//     card <chip> <card path ms> <peak memory kB> <ms since the epoch>
//          <ms of the path up to the commit and chip log, before the card is shown>
//     commit <ms of a plain synced commit after the card>
//     print <n> <bytes> <ms>  (the n-th automatic print, kept as auto-<n>.pdf;
//                              the read-out and results windows are then
//                              saved as race_finish_desk.png and
//                              race_results.png beside it)
//     box <text>              (a message box, answered with its focused
//                              button, as Enter does)

#include "RaceDesk.h"

#include "devices/StretchedDeviceWaits.h"

#include "app/AreaRegistration.h"
#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "finish/readout/RlyZielSIKartenLesen.h"
#include "finish/results/RlyBerErg.h"
#include "finish/results/RlyZielErg.h"
#include "frame/Pictures.h"
#include "frame/RlyMain.h"
#include "frame/mainAllg.h"
#include "platform/CPDrv.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Db.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <memory>

using namespace rdesk;

namespace {

QFile g_log;

void logLine(const QString &line)
{
    g_log.write(line.toUtf8() + '\n');
    g_log.flush();
}

// Every box goes into the log and is answered as Enter answers it.
class LoggedMessages final : public MessageService
{
public:
    LoggedMessages() { MessageService::setInstance(this); }
    ~LoggedMessages() override { MessageService::setInstance(nullptr); }
    int show(const MessageRequest &request) override
    {
        logLine(QStringLiteral("box ") + QString(request.text).replace(u'\n', u' '));
        return modalResultOf(request.focused);
    }
};

template <class W>
W *openFromMenu(TRlyMainForm &main, const char *item)
{
    auto *a = main.findChild<QAction *>(QLatin1String(item));
    if (!a || !a->isEnabled())
        return nullptr;
    a->trigger();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        if (auto *w = main.findChild<W *>(); w && w->isVisible())
            return w;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return nullptr;
}

// The port of the finish reader: the simulated station's device.
void setReaderPort(const QString &device)
{
    IniFile ini(paths::settingsFile());
    ini.writeInteger(QStringLiteral("ComPort"), QStringLiteral("V10Port"), cp::PortCustom);
    ini.writeString(QStringLiteral("ComPort"), QStringLiteral("V10PortName"), device);
    ini.writeInteger(QStringLiteral("ComPort"), QStringLiteral("V10Baudrate"), cp::Baud38400);
    ini.save();
}

// The card path: from the reader's "cards ready" to the card stored and
// shown. The window's own handling of the signal is connected again behind
// the clock, unchanged.
class CardTimer
{
public:
    CardTimer(TRlyZielSIKartenLesenForm &w, const QString &referenceFolder) : m_w(w)
    {
        m_reference = db::Database::open(referenceFolder, true);
        m_reference->run(QStringLiteral("CREATE TABLE IF NOT EXISTS race_reference (id INTEGER PRIMARY KEY, v INTEGER)"));
        m_reference->run(QStringLiteral("INSERT OR REPLACE INTO race_reference (id, v) VALUES (1, 0)"));
        TXstTreiber *driver = w.SIDriver();
        QObject::disconnect(driver, &TXstTreiber::DrvData, &w, nullptr);
        QObject::connect(driver, &TXstTreiber::DrvData, &w, [this] {
            m_ready.push_back(m_clock.nsecsElapsed());
            runGuarded([this] { m_w.DrvData(); });
        });
        m_clock.start();
        auto stored = w.Arrival()->Stored;
        w.Arrival()->Stored = [this, stored](const TStoredCard &card) {
            const qint64 committed = m_clock.nsecsElapsed();
            stored(card);
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 from = m_ready.empty() ? committed : m_ready.front();
            if (!m_ready.empty())
                m_ready.pop_front();
            logLine(QStringLiteral("card %1 %2 %3 %4 %5")
                        .arg(card.Card.SIKartenNr)
                        .arg(double(now - from) / 1e6, 0, 'f', 3)
                        .arg(race::PeakRssKb())
                        .arg(QDateTime::currentMSecsSinceEpoch())
                        .arg(double(committed - from) / 1e6, 0, 'f', 3));
            QTimer::singleShot(0, &m_w, [this] { referenceCommit(); });
        };
    }

private:
    // A plain synced commit on the same disk, as the reference of the card's own.
    void referenceCommit()
    {
        QElapsedTimer t;
        t.start();
        db::Transaction tx(*m_reference);
        m_reference->run(QStringLiteral("UPDATE race_reference SET v = v + 1 WHERE id = 1"));
        tx.commit();
        logLine(QStringLiteral("commit %1").arg(double(t.nsecsElapsed()) / 1e6, 0, 'f', 3));
    }

    TRlyZielSIKartenLesenForm &m_w;
    std::shared_ptr<db::Database> m_reference;
    QElapsedTimer m_clock;
    std::deque<qint64> m_ready;
};

// "Automatisch" on the race clock: the range dialog answered "only the
// changed categories"; every print is kept as auto-<n>.pdf.
bool startAutoPrint(TRlyMainForm &main, const QString &pdfFolder, int secs, const race::TRaceClock &clock)
{
    QDirIterator it(RlyAppCfg->ReportDir, {QStringLiteral("005050005.rpf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    if (!it.hasNext())
        return false;
    const QString pdf = QDir(pdfFolder).filePath(QStringLiteral("automatisch.pdf"));
    {
        IniFile ini(it.next());
        ini.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), pdf);
        ini.save();
    }
    RlyAppCfg->AutoResultIntSec = secs * 10;
    auto *w = openFromMenu<TRlyZielErgForm>(main, "miZielErg");
    if (!w)
        return false;
    const QDate day = QDate::currentDate();
    w->Clock = [clock, day] { return clock.NowOn(day); };
    w->AskPrintDialog = false;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = qobject_cast<TBereichRlyErgebnisForm *>(QApplication::activeModalWidget());
        if (!d || answered)
            return;
        answered = true;
        if (auto *changed = d->findChild<QRadioButton *>(QStringLiteral("rb_DrAutoGeaendert")))
            changed->click();
        if (auto *ok = d->findChild<QPushButton *>(QStringLiteral("btn_OK")))
            ok->click();
    });
    poll.start(20);
    w->miERgAuto->trigger();
    poll.stop();
    auto *keeper = new QTimer(&main);
    auto printed = std::make_shared<int>(0);
    QObject::connect(keeper, &QTimer::timeout, [pdf, printed, &main] {
        // A print under way (its file still growing) is left alone.
        const QFileInfo info(pdf);
        if (!info.exists() || info.lastModified().msecsTo(QDateTime::currentDateTime()) < 500)
            return;
        // Numbered on from the prints of a desk that ran before this one.
        QString kept;
        do
            kept = QFileInfo(pdf).dir().filePath(QStringLiteral("auto-%1.pdf").arg(++*printed));
        while (QFileInfo::exists(kept));
        const qint64 size = QFileInfo(pdf).size();
        QFile::rename(pdf, kept);
        // The desk as it looks after the print, for a look afterwards (put
        // in place whole before the print is logged: the parent may kill
        // the desk once it has seen the print).
        for (const auto &[window, name] :
             {std::pair<QWidget *, const char *>{main.findChild<TRlyZielSIKartenLesenForm *>(), "race_finish_desk.png"},
              std::pair<QWidget *, const char *>{main.findChild<TRlyZielErgForm *>(), "race_results.png"}}) {
            const QString png = QFileInfo(pdf).dir().filePath(QLatin1String(name));
            if (window && window->grab().save(png + QStringLiteral(".part"), "PNG")) {
                QFile::remove(png);
                QFile::rename(png + QStringLiteral(".part"), png);
            }
        }
        logLine(QStringLiteral("print %1 %2 %3").arg(*printed).arg(size).arg(info.lastModified().toMSecsSinceEpoch()));
    });
    keeper->start(200);
    return answered && w->IsReportMode();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 10)
        return 2;
    const QStringList args = app.arguments();
    const QString programFolder = args[1], device = args[3], pdfFolder = args[5];
    const int eventNr = args[2].toInt(), autoSecs = args[6].toInt();
    race::TRaceClock clock{args[7].toInt(), args[8].toLongLong(), args[9].toDouble()};
    g_log.setFileName(args[4]);
    if (!g_log.open(QIODevice::WriteOnly | QIODevice::Append))
        return 3;

    SetApplicationTitle();
    paths::setProgramFolder(programFolder);
    paths::setProgramName(QStringLiteral("rdesk3"));
    LoggedMessages messages;
    TLongLivedObjects objects;
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    objects.CreateWKDaten();
    setReaderPort(device);
    // The simulated station answers late when the machine is busy or the
    // program runs under the sanitizers: a late reply is not a station that
    // is not there. Replies that come in time end the waits as before.
    test::StretchedDeviceWaits stretched;
    objects.appCfg->SetWKI(std::uint16_t(eventNr));
    int code = 0;
    {
        TRlyMainForm main(RegisterAreas);
        SetMainWindow(&main);
        main.resize(1100, 700);
        main.show();
        auto *reader = openFromMenu<TRlyZielSIKartenLesenForm>(main, "miZielSIKartenlesen");
        if (!reader || !reader->SIDriver()) {
            logLine(QStringLiteral("error no read-out window"));
            return 4;
        }
        QElapsedTimer t;
        t.start();
        while (!reader->SIDriver()->ComPort().Connected() && t.elapsed() < 20000 * test::StretchedDeviceWaits::Factor)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!reader->SIDriver()->ComPort().Connected()) {
            logLine(QStringLiteral("error reader not connected"));
            return 5;
        }
        // The desk parks chips without owner on a reserve place silently and
        // takes the owner dialog's proposal as it stands.
        if (auto *silent = reader->findChild<QCheckBox *>(QStringLiteral("fld_SISilentMode")))
            silent->setChecked(true);
        reader->OwnerDialog = [](const TOwnerCard &, int &, int &) {};
        CardTimer timer(*reader, QDir(pdfFolder).filePath(QStringLiteral("reference")));
        if (autoSecs > 0 && !startAutoPrint(main, pdfFolder, autoSecs, clock)) {
            logLine(QStringLiteral("error automatic printing did not start"));
            return 6;
        }
        std::printf("ready %s\n", qPrintable(reader->ChipLogFile));
        std::fflush(stdout);
        code = app.exec();
        SetMainWindow(nullptr);
    }
    return code;
}
