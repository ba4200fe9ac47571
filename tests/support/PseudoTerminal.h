#pragma once
// A pseudo-terminal pair for device tests: the program opens `devicePath()`
// with its serial port code, the test plays the device on the other side.
// Both sides are raw (no echo, no line editing, 8 bits).

#include <QByteArray>
#include <QString>

namespace rdesk::test {

class PseudoTerminal
{
public:
    PseudoTerminal();   // opens the pair; valid() tells whether that worked
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool valid() const { return m_master >= 0; }
    QString devicePath() const { return m_path; }
    int masterFd() const { return m_master; }

    // Writes all bytes to the program's side; false on an error.
    bool write(const QByteArray &bytes);
    // Reads what has arrived, waiting at most `timeoutMs` for the first byte.
    QByteArray read(int timeoutMs);
    // Bits per second the program set on its side (0 when unknown).
    int baudRate() const;

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};

} // namespace rdesk::test
