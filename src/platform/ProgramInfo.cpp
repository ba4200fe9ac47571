/*
 * Builds the texts that name the program from one fixed title and the build-time macros
 * RDESK_VERSION and RDESK_BUILD_DATE; the caption title prefers the application's display name.
 */
#include "platform/ProgramInfo.h"

#include "platform/DateFormat.h"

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

QDate ProgramBuildDate()
{
    // The macro must read yyyy-MM-dd, otherwise the date is invalid.
    return QDate::fromString(QStringLiteral(RDESK_BUILD_DATE), Qt::ISODate);
}

QString ProgramDate()
{
    return FormatShortDate(ProgramBuildDate());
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
