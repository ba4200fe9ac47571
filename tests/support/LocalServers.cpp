#include "support/LocalServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>

namespace rdesk::test {

namespace {

const char *const kSmtpScript = R"(import sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import AuthResult, LoginPassword
port = int(sys.argv[1]); maildir = sys.argv[2]
user = sys.argv[3].encode(); password = sys.argv[4].encode()
def check(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password:
        return AuthResult(success=True)
    return AuthResult(success=False, handled=False)
c = Controller(Mailbox(maildir), hostname='127.0.0.1', port=port, authenticator=check,
               auth_require_tls=False, auth_required=True)
c.start()
try:
    while True:
        time.sleep(1)
finally:
    c.stop()
)";

bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    const bool ok = socket.waitForConnected(200);
    socket.abort();
    return ok;
}

} // namespace

int ClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

LocalServer::~LocalServer()
{
    stop();
}

QString LocalServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void LocalServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        // SIGTERM: `timeout` passes it on to the server
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool LocalServer::start(QStringList args)
{
    m_port = ClosedPort();
    for (QString &a : args)
        a.replace(QStringLiteral("PORT"), QString::number(m_port));
    // coreutils' timeout bounds the server's run also when the test dies
    m_process.setProgram(QStringLiteral("timeout"));
    m_process.setArguments(QStringList{QStringLiteral("--kill-after=5"), QStringLiteral("120"), QStringLiteral("/usr/bin/python3")} + args);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    for (int i = 0; i < 100; ++i) {
        if (accepts(m_port))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(100);
    }
    return false;
}

TestFtpServer::TestFtpServer(const QString &user, const QString &password)
{
    start({QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
           QStringLiteral("-p"), QStringLiteral("PORT"), QStringLiteral("-w"), QStringLiteral("-d"), m_root.path(),
           QStringLiteral("-u"), user, QStringLiteral("-P"), password});
}

TestSmtpServer::TestSmtpServer(const QString &user, const QString &password)
{
    const QString script = m_dir.filePath(QStringLiteral("smtpd.py"));
    QFile f(script);
    if (f.open(QIODevice::WriteOnly))
        f.write(kSmtpScript);
    f.close();
    start({script, QStringLiteral("PORT"), m_dir.filePath(QStringLiteral("mail")), user, password});
}

QList<QByteArray> TestSmtpServer::messages() const
{
    QDir dir(m_dir.filePath(QStringLiteral("mail/new")));
    QFileInfoList files = dir.entryInfoList(QDir::Files);
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() == b.lastModified() ? a.fileName() < b.fileName()
                                                    : a.lastModified() < b.lastModified();
    });
    QList<QByteArray> out;
    for (const QFileInfo &fi : files) {
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    return out;
}

} // namespace rdesk::test
