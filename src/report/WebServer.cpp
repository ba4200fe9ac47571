/*
 * Converts an upload target to and from its line of fields and keeps its password in the
 * credentials store. Since AsString leaves the password out, TakeStoredPassword has to follow
 * FromString to fill it in, and it needs the server and user read there.
 */
#include "report/WebServer.h"

#include "data/Allgemein.h"
#include "data/Credentials.h"

#include <QStringList>

namespace rdesk {

namespace {

QString quoted(const QString &field)
{
    // A quotation mark further inside needs no quoting: a"b stays as it is, while "a becomes
    // """a".
    if (!field.contains(u';') && !field.startsWith(u'"'))
        return field;
    QString doubled = field;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

bool hasAccount(const TWebServer &w)
{
    return !w.Servername.isEmpty() || !w.Username.isEmpty();
}

} // namespace

QString TWebServer::AsString() const
{
    const QStringList fields = {quoted(Servername), quoted(HostDirName), quoted(Username),
                                QString(), quoted(RASEntry),
                                UseRAS ? QStringLiteral("1") : QStringLiteral("0")};
    return fields.join(u';');
}

void TWebServer::FromString(const QString &text)
{
    if (text.isEmpty())
        return;
    // Each call of next moves pos on, so the order of the calls below is the order of the fields.
    int pos = 1;
    const auto next = [&] { return ReadCsvField(pos, text, u';', u'"'); };
    Servername = next();
    HostDirName = next();
    Username = next();
    Password = next();
    RASEntry = next();
    UseRAS = next() == QLatin1String("1");
}

bool TWebServer::TakeStoredPassword()
{
    const QString kind = QString::fromLatin1(CredentialKind);
    if (Password.isEmpty()) {
        if (hasAccount(*this))
            Password = credentials::password(kind, Servername, Username);
        return false;
    }
    return credentials::setPassword(kind, Servername, Username, Password);
}

bool TWebServer::StorePassword() const
{
    if (!hasAccount(*this))
        return true;
    const QString kind = QString::fromLatin1(CredentialKind);
    // The store is written only when its password differs from this one.
    return Password == credentials::password(kind, Servername, Username)
           || credentials::setPassword(kind, Servername, Username, Password);
}

} // namespace rdesk
