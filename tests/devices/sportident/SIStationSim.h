#pragma once
// A simulated SportIdent station on the device side of a pseudo-terminal. It
// runs in a thread of its own, speaks the station protocol the drivers use
// (legacy frames with DLE escapes and sum bytes), answers the handshake,
// reports inserted cards and serves their memory, sends online punches and
// serves a backup memory. It answers only while the program's side of the
// line runs at the station's speed, as a real station would.

#include "support/PseudoTerminal.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace rdesk::test {

class SIStationSim
{
public:
    explicit SIStationSim(PseudoTerminal &pty);
    ~SIStationSim();

    // Line speed of the station (0: answers at any speed); with `pace` the
    // station sends no faster than the wire would carry the bytes.
    void setBaud(int baud, bool pace = false);
    // A station that never answers.
    void setSilent(bool silent);
    // The next `n` card memory replies go out with a wrong sum byte.
    void corruptNextCardReplies(int n);
    // Blocks 0, 6 and 7 of a block-8 read are sent in this order.
    void setBlock8Order(const QList<int> &order);
    // Answers a read of block `asked` with block `sent` once.
    void answerBlockWith(int asked, int sent);
    // The card is taken out after the program's ACK (default on). An ACK
    // takes out only a card whose memory the station has sent: one that
    // comes after the next card went in was the card before's.
    void setRemoveOnAck(bool remove);
    // What the program sends stays on the line, unread, until released; it
    // is then taken in the order it was sent (a station slow to take the
    // program's ACK while the next runner puts in a card).
    void holdCommands(bool hold);
    // Software version text of the system data (block 0 bytes 5-7).
    void setSoftVersion(const QByteArray &three);
    // Mode and code number of mode entry 1 (default 2 "Posten", code 31).
    void setMode(int mode, int code);
    // The station sends SI-card 6 blocks 0, 6, 7 on its own after insertion.
    void setAutosend(bool on);
    // 192-punch mode: the request for block 8 is answered with all eight
    // blocks, 0 to 7 (so are the blocks sent on its own).
    void setMode192(bool on);
    // Requests for SI-card 6 blocks are not answered (the runner pulled the
    // card before the station could send it).
    void setHoldBlockReplies(bool hold);
    // A burst of line noise: `n` pseudo-random bytes with frame starts (STX
    // followed by a command byte) among them.
    void sendNoise(int n, unsigned seed = 1);

    // Inserts a card: SI-card 5 image / SI-card 6 blocks (index = block).
    // A card still in the station is pulled first, as a runner does.
    void insertSI5(const QByteArray &image);
    void insertSI6(const std::array<QByteArray, 8> &blocks, std::int32_t number);
    void removeCard();
    // Sends a frame (content from the command byte on; framed and escaped
    // here), or raw bytes as they are.
    void sendFrame(const QByteArray &content);
    void sendRaw(const QByteArray &bytes);

    // Backup memory: bytes from address 0 (the records start at 256), the
    // address of the newest record and the memory top.
    void setBackupMemory(const QByteArray &memory, std::uint16_t newest, std::uint16_t top);

    // What the station saw.
    QList<QByteArray> commands() const;  // command frames from the command byte on
    int acks() const { return m_acks; }
    int naks() const { return m_naks; }
    // Time point (steady clock, ns) when the last byte of the last frame went out.
    std::int64_t lastFrameSentNs() const { return m_lastSentNs; }

    // Frames the station builds (content from the command byte on).
    static QByteArray frame(const QByteArray &content);
    static QByteArray withSum(char cmd, const QByteArray &body); // cmd, body, sum of body

private:
    void run();
    void handle(const QByteArray &cmd);
    void send(const QByteArray &bytes);
    // A card goes in (under m_mutex): the card still in is pulled first.
    void cardIn(int kind);
    bool speedMatches() const;
    QByteArray systemBlock(int n) const;

    PseudoTerminal &m_pty;
    mutable std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    // Under m_mutex:
    int m_baud = 38400;
    bool m_pace = false;
    bool m_silent = false;
    int m_corrupt = 0;
    QList<int> m_block8Order{0, 6, 7};
    int m_wrongAsked = -1, m_wrongSent = -1;
    bool m_removeOnAck = true;
    bool m_autosend = false;
    bool m_mode192 = false;
    bool m_holdBlocks = false;
    QByteArray m_soft = "580";
    int m_mode = 2;
    int m_code = 31;
    int m_cardKind = 0;
    bool m_cardServed = false; // the memory of the card in was sent
    bool m_holdCommands = false;
    QByteArray m_si5;
    std::array<QByteArray, 8> m_si6;
    QByteArray m_memory;
    std::uint16_t m_newest = 0, m_top = 0;
    QList<QByteArray> m_commands;
    QList<QByteArray> m_outbox;
    QByteArray m_in;

    std::atomic<int> m_acks{0};
    std::atomic<int> m_naks{0};
    std::atomic<std::int64_t> m_lastSentNs{0};
};

} // namespace rdesk::test
