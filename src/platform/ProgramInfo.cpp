#include "platform/ProgramInfo.h"

#include <QGuiApplication>

namespace rdesk {

QString ProductTitle()
{
    return QStringLiteral("Rdesk3");
}

QString ProgramNameAndVersion()
{
    return ProductTitle() + QStringLiteral(" ") + QStringLiteral(RDESK_VERSION);
}

QString ProgramDate()
{
    return QStringLiteral("3.3.2008");
}

QString ProgramTitle()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? ProductTitle() : name;
}

QString ProgramBanner()
{
    return ProductTitle() + QStringLiteral(" - Staffel-Auswertung");
}

QString ProgramWebSite()
{
    return QString();
}

} // namespace rdesk
