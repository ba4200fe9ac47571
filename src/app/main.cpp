// The program block of Rdesk3: single-instance guard, splash window, the
// three long-lived objects (settings, event configuration, event database),
// the main window and the message loop; then the orderly end.
//
// The environment variable RDESK3_PROGRAM_FOLDER, when set, makes another
// folder the program folder (settings file, local data folder, logs).

#include "courses/descriptions/IOFSymbols.h"
#include "courses/model/CoursesArea.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "devices/cards/CardCheck.h"
#include "devices/emit/NavZielEmitSetMTR.h"
#include "devices/lostcards/RlySILost.h"
#include "devices/stations/NavZielSIPostenAuswerten.h"
#include "entries/fees/RlyMldStartgeld.h"
#include "entries/teams/TeamCommands.h"
#include "entries/imports/RegisterImports.h"
#include "entries/master/RegisterMaster.h"
#include "frame/FrameEventUi.h"
#include "frame/InstanceMgr.h"
#include "frame/Pictures.h"
#include "frame/RlyMain.h"
#include "frame/Splash.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "startlists/settings/StlRegister.h"
#include "finish/readout/ReadoutRegister.h"

#include <QApplication>
#include <QPointer>

#include <exception>
#include <memory>

using namespace rdesk;

namespace {

// The services of the event database object that areas above the data
// layer implement.
struct TEventServiceParts
{
    TFrameEventUi ui;
    TEventCardCheck cardCheck;

    TEventServices Services() { return TEventServices{&ui, &cardCheck, ConvertIOFSymChar}; }
};

// Creates the three objects and publishes them. Throws EWKDatenStartup when
// the event data cannot be set up. The data-format tag "V102A" and the event
// folder prefix "RlyWK" are constants of the data layer.
void createLongLivedObjects(TLongLivedObjects &objects, TEventServiceParts &services)
{
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    objects.CreateWKDaten(services.Services());
}

// Each area above the frame binds its menu items and tool buttons here, in
// layer order (devices, entries, courses, start lists, finish).
void registerAreas(IAreaCommands &areas)
{
    // Devices: the Emit timing settings open the MTR window; the lost cards
    // and the station evaluation have their windows.
    RegisterEmitWindows();
    RegisterLostCardWindows(areas);
    RegisterStationWindows(areas);
    // Entries: the entry fees.
    RegisterFeeWindows(areas);
    // Entries: the team entry window.
    RegisterTeamWindows(areas);
    // Entries: categories and clubs.
    RegisterMasterWindows(areas);
    // Entries: team and runner imports.
    RegisterImportWindows(areas);
    // Courses: controls, courses, the courses of the legs and the forking distribution.
    RegisterCourses(areas);
    // Start lists: start settings, mass start, restart.
    RegisterStartLists(areas);
    // Finish: the finish read-out window.
    RegisterReadoutWindows(areas);
}

// While the splash window is up, a message box would open behind it (the
// splash stays on top): the splash goes away before any box is shown.
class TSplashHidingMessages final : public MessageService
{
public:
    explicit TSplashHidingMessages(QWidget *splash) : m_splash(splash) { MessageService::setInstance(this); }
    ~TSplashHidingMessages() override { MessageService::setInstance(nullptr); }
    TSplashHidingMessages(const TSplashHidingMessages &) = delete;
    TSplashHidingMessages &operator=(const TSplashHidingMessages &) = delete;

    int show(const MessageRequest &request) override
    {
        if (m_splash)
            m_splash->hide();
        return m_boxes.show(request);
    }

private:
    QPointer<QWidget> m_splash;
    QtMessageService m_boxes;
};

int runProgram(QApplication &app)
{
    TInstanceManager guard(TInstanceManager::DefaultInstanceName());
    if (TInstanceManager::ShouldEnd(guard.Start(QCoreApplication::arguments().join(u' ').toUtf8())))
        return 0; // the running copy comes to the front

    // Database errors that reach a command's guard are shown with the
    // program's own German messages.
    InstallDbErrorPresenter();

    SetApplicationTitle();

    auto splash = std::make_unique<TSplashForm>();
    splash->ShowNow();
    auto splashMessages = std::make_unique<TSplashHidingMessages>(splash.get());

    // The services outlive the objects that use them.
    TEventServiceParts eventServices;
    TLongLivedObjects objects;
    try {
        createLongLivedObjects(objects, eventServices);
    } catch (const EWKDatenStartup &e) {
        // Without its data the program cannot work.
        splashMessages.reset();
        splash.reset();
        ShowError(e.message());
        return 1;
    }

    TRlyMainForm mainForm(registerAreas);
    SetMainWindow(&mainForm);
    splashMessages.reset();
    splash.reset();
    mainForm.UpdateMenus();

    const int code = app.exec();
    SetMainWindow(nullptr);
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString folder = qEnvironmentVariable("RDESK3_PROGRAM_FOLDER");
    if (!folder.isEmpty())
        paths::setProgramFolder(folder);

    int code = 1;
    // A start-up error (the settings, the data folder, the main window) is
    // shown and ends the program.
    runGuarded([&] { code = runProgram(app); });
    return code;
}
