#include "frame/InstanceMgr.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QtEndian>

#include <stdexcept>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace rdesk {

namespace {

TInstanceManager *g_active = nullptr;

constexpr int kHeaderBytes = 8;

QByteArray littleEndian32(std::uint32_t value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QString userId()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    const QString user = qEnvironmentVariable("USERNAME");
    return user.isEmpty() ? QStringLiteral("user") : user;
#endif
}

// Keeps letters, digits, "-", "_" and "."; everything else becomes "_".
QString safeName(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.') || c.unicode() > 127)
            c = u'_';
    }
    return out;
}

} // namespace

TInstanceManager *ActiveInstanceManager()
{
    return g_active;
}

QString TInstanceManager::DefaultInstanceName()
{
    const QString file = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return safeName(file) + u'-' + safeName(userId());
}

TInstanceManager::TInstanceManager(const QString &instanceName, QObject *parent)
    : QObject(parent), m_name(instanceName)
{
}

TInstanceManager::~TInstanceManager()
{
    if (g_active == this)
        g_active = nullptr;
    if (m_server) {
        // The server deletes its connections with it: they must not call
        // back into this half-destroyed guard.
        for (QLocalSocket *socket : m_server->findChildren<QLocalSocket *>())
            socket->disconnect(this);
        m_server->close();
        m_server.reset();
    }
}

QString TInstanceManager::LockFileName() const
{
    return QDir(QDir::tempPath()).filePath(m_name + QStringLiteral(".lock"));
}

bool TInstanceManager::IsListening() const
{
    return m_server && m_server->isListening();
}

TInstanceManager::TStartResult TInstanceManager::Start(const QByteArray &commandLine, int waitMs)
{
    m_lock = std::make_unique<QLockFile>(LockFileName());
    // Stale only when the holding process is gone, never by age: a copy that
    // runs for days keeps its lock.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        // No copy runs: a socket name left by a crashed one is removed.
        Listen(true);
        return FirstInstance;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // The lock cannot be made at all (no temporary folder): run unguarded
        // rather than not at all, but never take a running copy's socket.
        m_lock.reset();
        Listen(false);
        return FirstInstance;
    }
    m_lock.reset();
    return HandOver(commandLine, waitMs);
}

void TInstanceManager::Listen(bool removeStale)
{
    if (removeStale)
        QLocalServer::removeServer(m_name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        if (!m_lock)
            return; // unguarded start
        throw std::runtime_error(QStringLiteral("Single-instance socket %1: %2")
                                     .arg(m_name, m_server->errorString())
                                     .toStdString());
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] { NewConnection(); });
    g_active = this;
}

TInstanceManager::TStartResult TInstanceManager::HandOver(const QByteArray &commandLine, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    // The first copy holds the lock from the start and listens a moment
    // later: keep trying until the wait is over.
    for (;;) {
        socket.connectToServer(m_name);
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return NoAnswer;
        QThread::msleep(50);
    }
    QByteArray message = littleEndian32(0) + littleEndian32(std::uint32_t(commandLine.size())) + commandLine;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return NoAnswer;
    }
    while (socket.bytesAvailable() < 4) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return NoAnswer;
    }
    const QByteArray answer = socket.read(4);
    const auto value = qFromLittleEndian<std::int32_t>(answer.constData());
    socket.disconnectFromServer();
    return value > 0 ? HandedOver : Refused;
}

void TInstanceManager::NewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { DataArrived(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        DataArrived(socket);
    }
}

void TInstanceManager::DataArrived(QLocalSocket *socket)
{
    if (!m_buffers.contains(socket))
        return;
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (buffer.size() < kHeaderBytes)
        return;
    const auto data = qFromLittleEndian<std::uint32_t>(buffer.constData());
    const auto count = qFromLittleEndian<std::uint32_t>(buffer.constData() + 4);
    if (count > MaxMessageBytes) {
        m_buffers.remove(socket);
        socket->abort();
        return;
    }
    if (buffer.size() < kHeaderBytes + qsizetype(count))
        return;
    // Exactly `count` bytes: the text need not end with a zero byte.
    LastText = QString::fromUtf8(buffer.constData() + kHeaderBytes, qsizetype(count));
    LastData = data;
    LastCount = count;
    m_buffers.remove(socket);
    socket->write(littleEndian32(std::uint32_t(Answer)));
    socket->flush();
    if (OnNotify)
        OnNotify();
}

} // namespace rdesk
