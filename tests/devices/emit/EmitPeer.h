#pragma once
// A simulated Emit device on a pseudo-terminal: the driver opens the slave
// side through its serial port like a real port; the peer reads what the
// driver sends on the master side and answers as an MTR or an ETR would.

#include "support/PseudoTerminal.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;
class QTimer;

namespace rdesk::test {

class EmitPeer : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Reader250, MTR, ETR };

    explicit EmitPeer(Kind kind);
    ~EmitPeer() override;

    bool ok() const { return m_pty.valid(); }
    QString portName() const { return m_pty.devicePath(); }

    // Queues bytes for the driver; they are written as the line takes them.
    void send(const QByteArray &bytes);
    // Queues bytes in blocks of `block`, one block every `gapMs` ms.
    void sendSlowly(const QByteArray &bytes, int block, int gapMs);
    bool allSent() const { return m_out.isEmpty(); }
    // Everything the driver has sent so far.
    QByteArray received() const { return m_received; }
    QList<QByteArray> commands() const { return m_commands; }

    // MTR: whether it answers "/ST" and "/CL"; the status it sends; the card
    // records it keeps (package numbers from `firstPackage`).
    bool answers = true;
    QByteArray status;
    QList<QByteArray> stored;
    quint32 firstPackage = 1;
    // The MTR sends its stored records one by one, this many ms apart (0:
    // all at once). A record may be damaged or cut short by the test.
    int recordGapMs = 0;
    // ETR: the lines it gives, one per poll; "-" CR after the last.
    QList<QByteArray> lines;
    // The last clock command's six bytes.
    QByteArray clockBytes;

private:
    void readMaster();
    void flush();
    void handleMtr();
    void handleEtr();

    Kind m_kind;
    PseudoTerminal m_pty;
    int m_master = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_received;
    QByteArray m_pending;
    QByteArray m_out;
    QTimer *m_flush = nullptr;
    QList<QByteArray> m_commands;
};

} // namespace rdesk::test
