#include "data/Credentials.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>

namespace rdesk::credentials {
namespace {

QString g_file;

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString entryKey(const QString &server, const QString &user)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(user)) + u'@'
           + QString::fromLatin1(QUrl::toPercentEncoding(server.trimmed().toLower()));
}

// Writes the bytes to a temporary file created with mode 0600 and renames it
// over the target, so the password is never readable by others, not even for
// a moment, and a failed write leaves the old file in place.
bool writeOwnerOnly(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        QFile::setPermissions(info.absolutePath(), kOwnerOnly | QFileDevice::ExeOwner);
    }
    const QString tmp = path + QStringLiteral(".tmp");
    QFile::remove(tmp);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly, kOwnerOnly))
        return false;
    const bool written = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    if (!written || !QFile::setPermissions(tmp, kOwnerOnly)
        || std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

} // namespace

QString file()
{
    if (!g_file.isEmpty())
        return g_file;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("credentials.ini"));
}

void setFile(const QString &path)
{
    g_file = path;
}

QString password(const QString &kind, const QString &server, const QString &user)
{
    const IniFile ini(file());
    const QString stored = ini.readString(kind, entryKey(server, user));
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toLatin1()));
}

bool setPassword(const QString &kind, const QString &server, const QString &user,
                 const QString &password)
{
    IniFile ini(file());
    const QString key = entryKey(server, user);
    const QString value = QString::fromLatin1(QUrl::toPercentEncoding(password));
    if (password.isEmpty()) {
        if (!ini.valueExists(kind, key))
            return true;
        ini.deleteKey(kind, key);
    } else {
        if (ini.readString(kind, key) == value && ini.valueExists(kind, key))
            return true;
        ini.writeString(kind, key, value);
    }
    // The file is written by this module alone, so it is rebuilt from the
    // entries (every value is ASCII after the percent-encoding).
    QByteArray bytes;
    for (const QString &section : ini.sections()) {
        const QStringList keys = ini.keys(section);
        if (keys.isEmpty())
            continue;
        bytes += '[' + section.toLatin1() + "]\r\n";
        for (const QString &k : keys)
            bytes += k.toLatin1() + '=' + ini.readString(section, k).toLatin1() + "\r\n";
    }
    return writeOwnerOnly(file(), bytes);
}

} // namespace rdesk::credentials
