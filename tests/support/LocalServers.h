#pragma once
// Real FTP and SMTP servers on the loopback address for transfer tests:
// pyftpdlib and aiosmtpd (Debian's python3-pyftpdlib, python3-aiosmtpd),
// each on a free port, bounded to two minutes of run time and killed when the
// object goes away.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace rdesk::test {

class LocalServer
{
public:
    ~LocalServer();
    bool running() const { return m_process.state() == QProcess::Running; }
    int port() const { return m_port; }
    // "127.0.0.1:port"
    QString host() const;
    void stop();

protected:
    // Starts `/usr/bin/python3 args` with PORT in args replaced by a free
    // port; waits until the port accepts connections.
    bool start(QStringList args);

    QProcess m_process;
    int m_port = 0;
};

// An FTP server with one user whose home folder is `root()`.
class TestFtpServer : public LocalServer
{
public:
    TestFtpServer(const QString &user, const QString &password);
    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

// An FTP server that offers TLS with a self-signed certificate, which a
// client that checks certificates refuses (needs the openssl command).
class TestTlsFtpServer : public LocalServer
{
public:
    TestTlsFtpServer();

private:
    QTemporaryDir m_dir;
};

// An SMTP server that requires a login (LOGIN or PLAIN) and stores every
// message it accepts as a file of the mail folder.
class TestSmtpServer : public LocalServer
{
public:
    TestSmtpServer(const QString &user, const QString &password);
    // The messages received so far, in the order of arrival.
    QList<QByteArray> messages() const;

private:
    QTemporaryDir m_dir;
};

// A port on which nothing listens (just freed).
int ClosedPort();

} // namespace rdesk::test
