#include "platform/Errors.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rdesk3"));
    QApplication::setApplicationDisplayName(QStringLiteral("Rdesk3"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Rdesk3"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
