#include "frame/InstanceMgr.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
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

// A folder only this user can enter: the folder exists, belongs to the
// user and grants nothing to group or others.
bool ownerOnlyFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || info.isSymLink())
        return false;
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::getuid())
        return false;
#endif
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    return (info.permissions() & others) == 0;
}

} // namespace

QString TInstanceManager::RuntimeFolder()
{
    // XDG_RUNTIME_DIR: the user's own folder, mode 0700
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (ownerOnlyFolder(runtime))
        return runtime;
    // Without one: a folder of our own in the user's data folder, made
    // owner-only here. Never the shared temporary folder, where another
    // account could take the names first.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                        + QStringLiteral("/rdesk3-run");
    QDir().mkpath(own);
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return ownerOnlyFolder(own) ? own : QString();
}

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
    const QString folder = RuntimeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(m_name + QStringLiteral(".lock"));
}

QString TInstanceManager::SocketName() const
{
    const QString folder = RuntimeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(m_name + QStringLiteral(".socket"));
}

bool TInstanceManager::IsListening() const
{
    return m_server && m_server->isListening();
}

TInstanceManager::TStartResult TInstanceManager::Start(const QByteArray &commandLine, int waitMs)
{
    if (LockFileName().isEmpty()) {
        // No folder of the user's own: run unguarded rather than not at all.
        return FirstInstance;
    }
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
    const QString socketName = SocketName();
    if (removeStale)
        QLocalServer::removeServer(socketName);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketName)) {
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
        socket.connectToServer(SocketName());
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
