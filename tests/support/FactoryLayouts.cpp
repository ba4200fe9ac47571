/*
 * Names a shipped report layout and copies it to where a window under test looks for it. The copy
 * takes its source and its file name from the same path function, so the two cannot differ.
 */
#include "FactoryLayouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rdesk::test {

QString FactoryLayoutFile(int helpContext, int reportNumber)
{
    // Both numbers are padded with zeros: 1234 and 5 give 001234005.rpf.
    return QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/%1%2.rpf")
        .arg(helpContext, 6, 10, QLatin1Char('0'))
        .arg(reportNumber, 3, 10, QLatin1Char('0'));
}

bool InstallFactoryLayout(const QString &reportDir, int helpContext, int reportNumber)
{
    const QString source = FactoryLayoutFile(helpContext, reportNumber);
    const QString folder = reportDir + QStringLiteral("/Default");
    if (!QFile::exists(source) || !QDir().mkpath(folder))
        return false;
    const QString target = folder + u'/' + QFileInfo(source).fileName();
    // QFile::copy does not overwrite, so an older copy has to go first.
    QFile::remove(target);
    return QFile::copy(source, target) && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace rdesk::test
