// The program block of Rdesk3: single-instance guard, splash window, the
// three long-lived objects (settings, event configuration, event database),
// the main window and the message loop; then the orderly end.
//
// The environment variable RDESK3_PROGRAM_FOLDER, when set, makes another
// folder the program folder (settings file, local data folder, logs).

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "frame/FrameEventUi.h"
#include "frame/InstanceMgr.h"
#include "frame/Pictures.h"
#include "frame/RlyMain.h"
#include "frame/Splash.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QPointer>

#include <exception>
#include <memory>

using namespace rdesk;

namespace {

// The long-lived objects; they are freed in the order the main window's end
// requires: event database object, event configuration, settings.
struct TLongLivedObjects
{
    std::unique_ptr<TRlyAppCfg> appCfg;
    std::unique_ptr<TRlyWKCfg> wkCfg;
    std::unique_ptr<TRlyWKDaten> wkDaten;

    ~TLongLivedObjects()
    {
        PublishWKDaten(nullptr);
        wkDaten.reset();
        PublishWKCfg(nullptr);
        wkCfg.reset();
        PublishAppCfg(nullptr);
        appCfg.reset();
    }
};

// Creates the three objects and publishes them. Throws EWKDatenStartup when
// the event data cannot be set up.
void createLongLivedObjects(TLongLivedObjects &objects)
{
    CurrentDBVersion = QStringLiteral("V102A");
    objects.appCfg = std::make_unique<TRlyAppCfg>();
    PublishAppCfg(objects.appCfg.get());
    objects.appCfg->ProductKind = 1;

    objects.wkCfg = std::make_unique<TRlyWKCfg>();
    PublishWKCfg(objects.wkCfg.get());

    EventFolderPrefix = QStringLiteral("RlyWK");
    InstallFrameEventUi();
    objects.wkDaten = std::make_unique<TRlyWKDaten>();
    PublishWKDaten(objects.wkDaten.get());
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

    TLongLivedObjects objects;
    try {
        createLongLivedObjects(objects);
    } catch (const EWKDatenStartup &e) {
        // Without its data the program cannot work.
        splashMessages.reset();
        splash.reset();
        ShowError(e.message());
        return 1;
    }

    TRlyMainForm mainForm;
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
