#pragma once
// The single-instance guard: one running copy of the program per program file
// name and user. The first copy holds a lock file and listens on a local
// socket; a second copy sends it its command line, waits for the answer and
// ends. Both live in the user's runtime folder. A lock or socket left by a
// crashed copy never blocks a start: the lock
// file is stale once its process is gone, and only then is a left-over socket
// name removed.
//
// Message of a second copy: 32-bit data value (0), 32-bit byte count, then
// the command line bytes (UTF-8, no terminating zero); all integers
// little-endian. The first copy reads exactly the byte count, stores the
// text, calls its notify handler and answers with the 32-bit value 1.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace rdesk {

class TInstanceManager : public QObject
{
    Q_OBJECT

public:
    enum TStartResult {
        FirstInstance,  // this copy runs and receives the messages of later ones
        HandedOver,     // a running copy took the command line: end this one
        NoAnswer,       // a running copy did not answer in time: end this one
        Refused,        // a running copy answered 0 or less: go on without a guard
    };
    // The wait of a second copy for the first one.
    static constexpr int DefaultWaitMs = 5000;

    // <program file name>-<user id>, the name of lock file and socket.
    static QString DefaultInstanceName();

    explicit TInstanceManager(const QString &instanceName, QObject *parent = nullptr);
    ~TInstanceManager() override;

    // Runs the guard. Fails (std::runtime_error) when the first copy cannot
    // listen on its socket.
    TStartResult Start(const QByteArray &commandLine, int waitMs = DefaultWaitMs);
    // True for the results after which this copy ends.
    static bool ShouldEnd(TStartResult result) { return result == HandedOver || result == NoAnswer; }

    QString InstanceName() const { return m_name; }
    // Lock file and socket live in the user's own runtime folder (mode 0700:
    // no other account can take their names first); empty when there is
    // none, and the copy then runs unguarded.
    static QString RuntimeFolder();
    QString LockFileName() const;
    QString SocketName() const;
    bool IsListening() const;

    // The last message received.
    QString LastText;
    std::uint32_t LastData = 0;
    std::uint32_t LastCount = 0;
    // Called after each message (the main window brings itself to the front).
    std::function<void()> OnNotify;
    // The value answered to a second copy.
    std::int32_t Answer = 1;

    // Messages longer than this are refused (the connection is dropped).
    static constexpr std::uint32_t MaxMessageBytes = 1 << 20;

private:
    TStartResult HandOver(const QByteArray &commandLine, int waitMs);
    void Listen(bool removeStale);
    void NewConnection();
    void DataArrived(QLocalSocket *socket);

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    QHash<QLocalSocket *, QByteArray> m_buffers;
};

// The guard of this process when it is the first copy; nullptr otherwise.
TInstanceManager *ActiveInstanceManager();

} // namespace rdesk
