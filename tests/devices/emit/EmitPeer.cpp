/*
 * Plays the device end of a pseudo-terminal from the test's own event loop. A notifier wakes the
 * peer when the driver has written; the bytes join a pending buffer, from which the MTR or ETR
 * handler cuts whole commands, records them and answers. Answers go into one output queue, written
 * as far as the line takes it, with a timer carrying on the rest. Nothing is answered unless the
 * code under test lets events run.
 */
#include "EmitPeer.h"

#include "devices/emit/EmitRecords.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace rdesk::test {

EmitPeer::EmitPeer(Kind kind) : m_kind(kind)
{
    if (!m_pty.valid())
        return;
    m_master = m_pty.masterFd();
    // Reading loops until nothing is left and writing until the line is full, so either could hang
    // on a blocking descriptor.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readMaster(); });
    m_flush = new QTimer(this);
    m_flush->setInterval(2);
    connect(m_flush, &QTimer::timeout, this, [this] { flush(); });
}

EmitPeer::~EmitPeer()
{
    // The notifier has to go before m_pty; as a mere child it would live until the QObject
    // destructor, which runs after the members are gone.
    delete m_notifier;
}

void EmitPeer::send(const QByteArray &bytes)
{
    if (m_master < 0)
        return;
    m_out += bytes;
    flush();
}

void EmitPeer::sendSlowly(const QByteArray &bytes, int block, int gapMs)
{
    int delay = 0;
    // `block` must be above 0 or the loop never ends. Ten bytes with block 4 and gap 5 go as 4, 4
    // and 2 bytes after 0, 5 and 10 ms.
    for (qsizetype i = 0; i < bytes.size(); i += block, delay += gapMs) {
        const QByteArray part = bytes.mid(i, block);
        QTimer::singleShot(delay, this, [this, part] { send(part); });
    }
}

void EmitPeer::flush()
{
    while (!m_out.isEmpty()) {
        const ssize_t n = ::write(m_master, m_out.constData(), size_t(qMin<qsizetype>(m_out.size(), 1024)));
        if (n > 0)
            m_out.remove(0, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // the line is full: go on later
    }
    if (m_out.isEmpty())
        m_flush->stop();
    else if (!m_flush->isActive())
        m_flush->start();
}

void EmitPeer::readMaster()
{
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        m_received.append(buf, n);
        m_pending.append(buf, n);
    }
    if (m_kind == Kind::MTR)
        handleMtr();
    else if (m_kind == Kind::ETR)
        handleEtr();
    else
        m_pending.clear();
}

void EmitPeer::handleMtr()
{
    while (m_pending.size() >= 3) {
        const QByteArray cmd = m_pending.left(3);
        int len = 3;
        if (cmd == "/SC")
            len = 9;
        else if (cmd == "/SB")
            len = 7;
        else if (cmd != "/ST" && cmd != "/CL") {
            // An unknown start costs one byte, so the peer finds its place again: "x/ST" drops the
            // x and then matches.
            m_pending.remove(0, 1);
            continue;
        }
        if (m_pending.size() < len)
            return;
        const QByteArray full = m_pending.left(len);
        m_pending.remove(0, len);
        m_commands.append(full);
        if (cmd == "/SC") {
            clockBytes = full.mid(3);
        } else if (cmd == "/SB") {
            // With firstPackage 1 and a request from 3, the first two records are skipped.
            // `answers` has no say here.
            const quint32 from = LongFromBytes(full.mid(3));
            QByteArray out;
            int delay = 0;
            for (int i = 0; i < stored.size(); ++i) {
                if (firstPackage + quint32(i) < from)
                    continue;
                if (recordGapMs > 0) {
                    const QByteArray record = stored[i];
                    QTimer::singleShot(delay, this, [this, record] { send(record); });
                    delay += recordGapMs;
                } else {
                    out += stored[i];
                }
            }
            send(out);
        } else if (answers) {
            if (cmd == "/CL")
                stored.clear();
            send(status);
        }
    }
}

void EmitPeer::handleEtr()
{
    for (;;) {
        // A command still lacking its CR stays pending until more bytes arrive.
        const qsizetype cr = m_pending.indexOf('\r');
        if (cr < 0)
            return;
        const QByteArray cmd = m_pending.left(cr + 1);
        m_pending.remove(0, cr + 1);
        m_commands.append(cmd);
        if (cmd == "?\r")
            send(lines.isEmpty() ? QByteArray("-\r") : lines.takeFirst());
    }
}

} // namespace rdesk::test
