/*
 * Sets up the start-up window from its form and puts it on the screen without waiting for the
 * caller to return to the event loop.
 */
#include "frame/Splash.h"

#include "ui_Splash.h"

#include "frame/Pictures.h"

#include "platform/ProgramInfo.h"
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace rdesk {

TSplashForm::TSplashForm()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TSplashForm>())
{
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TSplashForm { background-color: #c0dcc0; }"));
    setFixedSize(263, 187);
    ui->img_Programm->setPixmap(ProgramIconPixmap(32));
    ui->img_SILogo->setPixmap(SILogoPixmap().scaledToHeight(26, Qt::SmoothTransformation));
    ui->img_EmitLogo->setPixmap(EmitLogoPixmap().scaledToHeight(26, Qt::SmoothTransformation));
    ui->lbl_Version->setText(ProgramNameAndVersion());
    ui->lbl_Version->setProperty("noTranslation", true);
    // Relies on the fixed size set above. On a 1920 x 1080 screen at 0,0 the centres 959,539 and
    // 131,93 give the top left corner 828,446.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

TSplashForm::~TSplashForm() = default;

void TSplashForm::ShowNow()
{
    show();
    raise();
    repaint();
    // Lets the window system handle the showing before the caller goes on; clicks and keys stay
    // queued.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace rdesk
