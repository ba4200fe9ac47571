/*
 * Runs small Python servers for FTP, FTP with TLS and SMTP on the local machine, so that client
 * code can be tested against real connections. Each server's constructor puts together its
 * arguments, after writing its script to a folder where it has one, and hands them to the shared
 * start, which picks a port, launches the process and waits until it accepts connections. The
 * shared destructor stops the process. Mail sent to the SMTP server ends up as files, which are
 * read back from its folder.
 */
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

// Takes port, mail folder, user and password in this order. Mail is accepted only after a login,
// which is allowed without TLS. The controller serves from its own thread, so the main thread has
// to sleep in a loop to keep the process alive.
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

// An FTP server that offers TLS with a self-signed certificate made for the
// run; it says nothing useful beyond AUTH TLS, as a client must stop there.
const char *const kTlsFtpScript = R"(import os, socket, ssl, subprocess, sys
port = int(sys.argv[1]); folder = sys.argv[2]
key = os.path.join(folder, 'key.pem'); cert = os.path.join(folder, 'cert.pem')
subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1',
                '-days', '1', '-keyout', key, '-out', cert], check=True, capture_output=True)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(('127.0.0.1', port))
server.listen(5)
while True:
    conn, _ = server.accept()
    try:
        conn.sendall(b'220 ready\r\n')
        lines = conn.makefile('rb')
        while True:
            line = lines.readline()
            if not line:
                break
            if line.strip().upper().startswith(b'AUTH'):
                conn.sendall(b'234 go ahead\r\n')
                try:
                    context.wrap_socket(conn, server_side=True).close()
                except Exception:
                    pass
                break
            conn.sendall(b'502 not here\r\n')
    except Exception:
        pass
    finally:
        conn.close()
)";

// Tells whether something listens on the port. The probe is a real client to the server: the TLS
// script greets it, finds the connection closed and goes on to the next one.
bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    const bool ok = socket.waitForConnected(200);
    socket.abort();
    return ok;
}

} // namespace

// Port 0 lets the system choose a free port. The listener is gone when the function returns, so
// the number belongs to a port that nobody is serving.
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
        // A server that does not end within five seconds is killed, and the second wait lets
        // QProcess see its end.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool LocalServer::start(QStringList args)
{
    m_port = ClosedPort();
    // The port is known only now, so callers write PORT in its place. The text is replaced
    // wherever it occurs in an argument, user and password included.
    for (QString &a : args)
        a.replace(QStringLiteral("PORT"), QString::number(m_port));
    // coreutils' timeout bounds the server's run also when the test dies
    m_process.setProgram(QStringLiteral("timeout"));
    // The server gets SIGTERM after 120 seconds and, if it is still there, SIGKILL 5 seconds
    // later.
    m_process.setArguments(QStringList{QStringLiteral("--kill-after=5"), QStringLiteral("120"), QStringLiteral("/usr/bin/python3")} + args);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    // A started process is not yet a listening server, so the port is tried up to 100 times. With
    // refused connections the pauses alone add up to about ten seconds.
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
    // Here -w gives the user write access, so uploads work too, and -d makes the temporary folder
    // the root.
    start({QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
           QStringLiteral("-p"), QStringLiteral("PORT"), QStringLiteral("-w"), QStringLiteral("-d"), m_root.path(),
           QStringLiteral("-u"), user, QStringLiteral("-P"), password});
}

TestTlsFtpServer::TestTlsFtpServer()
{
    const QString script = m_dir.filePath(QStringLiteral("ftpsd.py"));
    QFile f(script);
    if (f.open(QIODevice::WriteOnly))
        f.write(kTlsFtpScript);
    // Closing writes the buffered script to disk before Python opens it.
    f.close();
    start({script, QStringLiteral("PORT"), m_dir.path()});
}

TestSmtpServer::TestSmtpServer(const QString &user, const QString &password)
{
    const QString script = m_dir.filePath(QStringLiteral("smtpd.py"));
    QFile f(script);
    if (f.open(QIODevice::WriteOnly))
        f.write(kSmtpScript);
    f.close();
    // The mail goes to a subfolder, apart from the script. The order must match the sys.argv
    // positions the script reads.
    start({script, QStringLiteral("PORT"), m_dir.filePath(QStringLiteral("mail")), user, password});
}

// Returns the raw messages, oldest first. A Maildir keeps newly delivered mail in "new"; while
// that folder is missing or empty the list is empty.
QList<QByteArray> TestSmtpServer::messages() const
{
    QDir dir(m_dir.filePath(QStringLiteral("mail/new")));
    QFileInfoList files = dir.entryInfoList(QDir::Files);
    // Mails stored at the same moment fall back to the file name, so the order is the same on each
    // call.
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
