/*
 * Plays a SportIdent station on a pseudo-terminal, with a thread that runs from constructor to
 * destructor. Each turn of run() sends what waits in m_outbox, reads the line, cuts complete
 * commands out of m_in and hands them to handle(). Answers are queued for the next turn, except
 * the removal after an ACK, which is sent at once. Calls from a test only change settings or queue
 * frames. They share that state with the thread through m_mutex, which is not recursive: cardIn()
 * and systemBlock() rely on the caller holding it, while send() takes it itself and must be called
 * without it.
 */
#include "SIStationSim.h"

#include <chrono>

namespace rdesk::test {

namespace {
constexpr std::uint8_t STX = 0x02, ETX = 0x03, ACK = 0x06, NAK = 0x15, DLE = 0x10;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

SIStationSim::SIStationSim(PseudoTerminal &pty) : m_pty(pty)
{
    // Started in the body, not in the initialiser list: m_thread is declared before most of the
    // state run() uses, and here all of it has been initialised.
    m_thread = std::thread([this] { run(); });
}

SIStationSim::~SIStationSim()
{
    // The flag is read once per turn, so a turn in progress is finished first. The join keeps the
    // thread from using members, or the terminal, after they are gone; the terminal must therefore
    // outlive this object.
    m_stop = true;
    m_thread.join();
}

void SIStationSim::setBaud(int baud, bool pace)
{
    std::lock_guard l(m_mutex);
    m_baud = baud;
    m_pace = pace;
}

// Silences answers only: commands are still recorded, ACKs still counted and obeyed, and inserted
// cards or sendFrame() still reach the line.
void SIStationSim::setSilent(bool silent)
{
    std::lock_guard l(m_mutex);
    m_silent = silent;
}

void SIStationSim::corruptNextCardReplies(int n)
{
    std::lock_guard l(m_mutex);
    m_corrupt = n;
}

void SIStationSim::setBlock8Order(const QList<int> &order)
{
    std::lock_guard l(m_mutex);
    m_block8Order = order;
}

void SIStationSim::answerBlockWith(int asked, int sent)
{
    std::lock_guard l(m_mutex);
    m_wrongAsked = asked;
    m_wrongSent = sent;
}

void SIStationSim::setRemoveOnAck(bool remove)
{
    std::lock_guard l(m_mutex);
    m_removeOnAck = remove;
}

void SIStationSim::setSoftVersion(const QByteArray &three)
{
    std::lock_guard l(m_mutex);
    m_soft = three;
}

void SIStationSim::setAutosend(bool on)
{
    std::lock_guard l(m_mutex);
    m_autosend = on;
}

void SIStationSim::setMode192(bool on)
{
    std::lock_guard l(m_mutex);
    m_mode192 = on;
}

void SIStationSim::setHoldBlockReplies(bool hold)
{
    std::lock_guard l(m_mutex);
    m_holdBlocks = hold;
}

void SIStationSim::sendNoise(int n, unsigned seed)
{
    QByteArray noise;
    // The same seed gives the same bytes, so a failing run can be repeated.
    unsigned x = seed * 2654435761u + 12345u;
    // Frame starts of long frames (legacy and extended) that never end.
    static const char starts[][2] = {{0x02, 'a'}, {0x02, char(0xF5)}, {0x02, '1'}, {0x02, 'B'}};
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Puts a two-byte frame start at offsets 3, 19, 35 and so on; the extra ++i counts its
        // second byte.
        if (i % 16 == 3) {
            const auto &st = starts[(x >> 8) % 4];
            noise.append(st[0]);
            noise.append(st[1]);
            ++i;
            continue;
        }
        noise.append(char((x >> 16) & 0xFF));
    }
    std::lock_guard l(m_mutex);
    // Queued raw, not through frame(), so control bytes in the noise reach the driver without
    // escapes.
    m_outbox.append(noise);
}

// Bytes below 0x20 get a DLE in front, so that data can't be taken for STX or ETX: 70 00 4D
// becomes 02 70 10 00 4D 03. The cast to unsigned keeps bytes from 0x80 up from comparing as
// negative and being escaped too.
QByteArray SIStationSim::frame(const QByteArray &content)
{
    QByteArray out;
    out.append(char(STX));
    for (char c : content) {
        if (std::uint8_t(c) < 0x20)
            out.append(char(DLE));
        out.append(c);
    }
    out.append(char(ETX));
    return out;
}

// The sum is taken modulo 256 over the body alone, without the command byte, and before escaping;
// the result still has to go through frame().
QByteArray SIStationSim::withSum(char cmd, const QByteArray &body)
{
    std::uint8_t sum = 0;
    for (char c : body)
        sum = std::uint8_t(sum + std::uint8_t(c));
    return QByteArray(1, cmd) + body + QByteArray(1, char(sum));
}

void SIStationSim::holdCommands(bool hold)
{
    std::lock_guard l(m_mutex);
    m_holdCommands = hold;
}

void SIStationSim::cardIn(int kind)
{
    // The removal is queued ahead of whatever the caller queues for the new card, so the driver
    // sees the old card leave first.
    if (m_cardKind != 0)
        m_outbox.append(frame("FO"));
    m_cardKind = kind;
    m_cardServed = false;
}

void SIStationSim::insertSI5(const QByteArray &image)
{
    std::lock_guard l(m_mutex);
    cardIn(5);
    m_si5 = image;
    m_outbox.append(frame("FI"));
}

void SIStationSim::insertSI6(const std::array<QByteArray, 8> &blocks, std::int32_t number)
{
    std::lock_guard l(m_mutex);
    cardIn(6);
    m_si6 = blocks;
    // A block that wasn't supplied in full becomes 128 bytes of 0xEE, so each block reply has its
    // full length.
    for (auto &b : m_si6)
        if (b.size() != 128)
            b = QByteArray(128, char(0xEE));
    // Here the blocks themselves announce the card and no "f" frame is sent. They bypass
    // cardReply(), so corruptNextCardReplies() and answerBlockWith() don't touch them. The card
    // counts as served at once, and the next ACK can take it out.
    if (m_autosend) {
        m_cardServed = true;
        for (int block : m_mode192 ? QList<int>{0, 1, 2, 3, 4, 5, 6, 7} : QList<int>{0, 6, 7})
            m_outbox.append(frame(withSum('a', QByteArray(1, 0) + QByteArray(1, char(block)) + m_si6[block])));
        return;
    }
    QByteArray f("f");
    f.append(QByteArray(3, 0));
    // The card number goes out high byte first: 821003 is sent as 00 0C 87 0B.
    f.append(char(number >> 24));
    f.append(char(number >> 16));
    f.append(char(number >> 8));
    f.append(char(number));
    m_outbox.append(frame(f));
}

void SIStationSim::removeCard()
{
    std::lock_guard l(m_mutex);
    m_cardKind = 0;
    m_outbox.append(frame("FO"));
}

void SIStationSim::sendFrame(const QByteArray &content)
{
    std::lock_guard l(m_mutex);
    m_outbox.append(frame(content));
}

void SIStationSim::sendRaw(const QByteArray &bytes)
{
    std::lock_guard l(m_mutex);
    m_outbox.append(bytes);
}

void SIStationSim::setBackupMemory(const QByteArray &memory, std::uint16_t newest, std::uint16_t top)
{
    std::lock_guard l(m_mutex);
    m_memory = memory;
    m_newest = newest;
    m_top = top;
}

QList<QByteArray> SIStationSim::commands() const
{
    std::lock_guard l(m_mutex);
    return m_commands;
}

bool SIStationSim::speedMatches() const
{
    return m_baud == 0 || m_pty.baudRate() == m_baud;
}

void SIStationSim::send(const QByteArray &bytes)
{
    bool pace;
    int baud;
    {
        // Settings are copied and the lock dropped before writing, as a paced frame takes long and
        // would block the test's calls meanwhile.
        std::lock_guard l(m_mutex);
        pace = m_pace;
        baud = m_baud;
    }
    if (pace && baud > 0) {
        // 10 bits a byte on the wire.
        const auto perByte = std::chrono::microseconds(10'000'000 / baud);
        for (char c : bytes) {
            m_pty.write(QByteArray(1, c));
            std::this_thread::sleep_for(perByte);
        }
    } else {
        m_pty.write(bytes);
    }
    m_lastSentNs = nowNs();
}

void SIStationSim::run()
{
    while (!m_stop) {
        QList<QByteArray> out;
        {
            std::lock_guard l(m_mutex);
            // Taking the whole queue in one swap keeps its order and lets send() lock the mutex
            // for itself.
            out.swap(m_outbox);
        }
        for (const QByteArray &b : out)
            send(b);
        const QByteArray in = m_pty.read(5);
        QList<QByteArray> cmds;
        {
            std::lock_guard l(m_mutex);
            m_in.append(in);
            // Held commands wait, in the order they came, until released.
            if (m_holdCommands || m_in.isEmpty())
                continue;
            // Cut commands: ACK / NAK alone, or STX.. cmd params ETX with DLE escapes.
            for (;;) {
                qsizetype i = 0;
                // Leading 0xFF bytes are skipped; if nothing else has come, the buffer is emptied.
                while (i < m_in.size() && std::uint8_t(m_in[i]) == 0xFF)
                    ++i;
                if (i >= m_in.size()) {
                    m_in.clear();
                    break;
                }
                const auto b = std::uint8_t(m_in[i]);
                if (b == ACK || b == NAK) {
                    cmds.append(QByteArray(1, char(b)));
                    m_in.remove(0, i + 1);
                    continue;
                }
                if (b != STX) {
                    // Drops one stray byte and tries again from the next, so the cutter finds its
                    // way back to a frame start.
                    m_in.remove(0, i + 1);
                    continue;
                }
                // A run of several STX counts as one frame start.
                while (i < m_in.size() && std::uint8_t(m_in[i]) == STX)
                    ++i;
                QByteArray content;
                bool complete = false;
                qsizetype j = i;
                for (; j < m_in.size(); ++j) {
                    const auto c = std::uint8_t(m_in[j]);
                    if (c == DLE && j + 1 < m_in.size()) {
                        // The byte after a DLE is taken as data whatever its value, so an escaped
                        // ETX doesn't end the command.
                        content.append(m_in[++j]);
                        continue;
                    }
                    if (c == DLE)
                        break;
                    // An ETX directly after STX is kept as the command's first byte, since a
                    // command can't be empty.
                    if (c == ETX && !content.isEmpty()) {
                        complete = true;
                        break;
                    }
                    content.append(char(c));
                }
                // Nothing is removed from m_in here: an unfinished command, or one cut off right
                // after a DLE, is parsed again from its start when more bytes have come.
                if (!complete)
                    break;
                cmds.append(content);
                m_in.remove(0, j + 1);
            }
        }
        // Runs outside the block above because handle() locks the mutex itself.
        for (const QByteArray &c : cmds)
            handle(c);
    }
}

void SIStationSim::setMode(int mode, int code)
{
    std::lock_guard l(m_mutex);
    m_mode = mode;
    m_code = code;
}

// Called by handle() with the mutex held. Blocks other than 0 and 13 come back as 14 zero bytes,
// and m_soft must hold at least three characters.
QByteArray SIStationSim::systemBlock(int n) const
{
    QByteArray data(14, 0);
    if (n == 0) {
        // Serial number, mode, software version, production date, config.
        data[0] = 0;
        data[1] = 0x01;
        data[2] = char(0xE2);
        data[3] = 0x40;
        data[4] = 5; // mode
        data[5] = m_soft.at(0);
        data[6] = m_soft.at(1);
        data[7] = m_soft.at(2);
        data[8] = 5;
        data[9] = 6;
        data[10] = 17;
        data[11] = char(0x80 | 0x10 | 0x01);
        data[12] = 0x23;
        data[13] = char(128);
    } else if (n == 13) {
        data[0] = 0x20; // training flag
        data[1] = char(m_mode);
        data[2] = char(m_code);
        data[5] = 10;
        data[6] = 4;
        data[7] = 1;
    }
    return data;
}

void SIStationSim::handle(const QByteArray &cmd)
{
    QList<QByteArray> replies;
    {
        std::lock_guard l(m_mutex);
        // Recorded before the silence and speed checks, so commands() also shows commands that got
        // no answer.
        m_commands.append(cmd);
        if (cmd.size() == 1 && std::uint8_t(cmd[0]) == ACK) {
            ++m_acks;
            if (m_removeOnAck && m_cardKind != 0 && m_cardServed) {
                m_cardKind = 0;
                replies.append(frame("FO"));
            }
        } else if (cmd.size() == 1 && std::uint8_t(cmd[0]) == NAK) {
            ++m_naks;
        }
    }
    if (cmd.size() == 1 && (std::uint8_t(cmd[0]) == ACK || std::uint8_t(cmd[0]) == NAK)) {
        // Sent directly instead of queued, so it stays ahead of a card that a test inserts in the
        // meantime.
        for (const QByteArray &r : replies)
            send(r);
        return;
    }
    {
        std::lock_guard l(m_mutex);
        if (m_silent)
            return;
    }
    if (!speedMatches())
        return;
    std::lock_guard l(m_mutex);
    const char c = cmd[0];
    // Builds a card memory reply and marks the card as served, even if the reply is spoiled. The
    // sum byte is changed before framing, so the frame stays well formed and only the sum check
    // can reject it.
    auto cardReply = [this](char command, const QByteArray &body) {
        m_cardServed = true;
        QByteArray f = withSum(command, body);
        if (m_corrupt > 0) {
            --m_corrupt;
            f[f.size() - 1] = char(f[f.size() - 1] + 1);
        }
        return frame(f);
    };
    switch (c) {
    case 'q':
        replies.append(frame(QByteArray("q") + QByteArray(1, 0) + "M"));
        break;
    case 'H':
        replies.append(frame("H"));
        break;
    case 'p':
        if (cmd.size() >= 2)
            replies.append(frame(QByteArray("p") + QByteArray(1, 0) + cmd[1]));
        break;
    case 'x':
        if (cmd.size() >= 2)
            replies.append(frame(QByteArray("x") + QByteArray(1, 0) + cmd[1]));
        break;
    case 's':
        if (cmd.size() >= 2) {
            // The block number is the upper half of the byte: 0xD0 asks for block 13.
            const int n = std::uint8_t(cmd[1]) >> 4;
            replies.append(frame(QByteArray("s") + QByteArray(1, 0) + cmd[1] + systemBlock(n)));
        }
        break;
    case '1':
        if (m_cardKind == 5)
            replies.append(cardReply('1', QByteArray(1, 0) + m_si5));
        break;
    case 'a':
        if (m_cardKind == 6 && cmd.size() >= 2 && !m_holdBlocks) {
            const int n = std::uint8_t(cmd[1]);
            const QList<int> blocks = n != 8 ? QList<int>{n}
                                      : m_mode192 ? QList<int>{0, 1, 2, 3, 4, 5, 6, 7}
                                                  : m_block8Order;
            for (int b : blocks) {
                int sent = b;
                // The swap works once, then -1 matches no block again. A replacement outside 0 to
                // 7 sends nothing, so answerBlockWith(6, -1) loses block 6 once.
                if (b == m_wrongAsked) {
                    sent = m_wrongSent;
                    m_wrongAsked = -1;
                }
                if (sent >= 0 && sent < 8)
                    replies.append(cardReply('a', QByteArray(1, 0) + QByteArray(1, char(sent)) + m_si6[sent]));
            }
        }
        break;
    case 't':
    case 'z':
        if (cmd.size() >= 4) {
            const int addr = std::uint8_t(cmd[1]) << 8 | std::uint8_t(cmd[2]);
            const int count = std::uint8_t(cmd[3]);
            // Address 0xFFFF isn't a place in memory but the question for the memory top.
            if (c == 't' && addr == 0xFFFF) {
                QByteArray r("t");
                r.append(char(0));
                r.append(char(m_top >> 8));
                r.append(char(m_top & 0xFF));
                r.append(char(1));
                r.append(char(0));
                replies.append(frame(r));
                break;
            }
            // Address 0 stands for the newest record; the reply carries the real address, from
            // which a reader can go on.
            const int start = addr == 0 ? m_newest : addr;
            QByteArray data;
            if (count == 0x80) {
                // A card image, stored backwards.
                QByteArray img = m_memory.mid(start, 128);
                // A read past the end of the memory is filled up with 0xFF before the bytes are
                // reversed.
                img.resize(128, char(0xFF));
                std::reverse(img.begin(), img.end());
                data = img;
            } else {
                const int size = m_soft.toInt() < 270 ? 4 : 6;
                // Whole records, newest first, each with its bytes in forward order: from 310 with
                // 6-byte records come 310, 304, 298. Places below 256 give zeros, and a count that
                // isn't a multiple of the record size is filled up with zeros below.
                for (int a = start; data.size() + size <= count; a -= size) {
                    if (a >= 256)
                        data.append(m_memory.mid(a, size));
                    else
                        data.append(QByteArray(size, 0));
                }
                data.resize(count, 0);
            }
            QByteArray r(1, c);
            r.append(char(0));
            r.append(char(start >> 8));
            r.append(char(start & 0xFF));
            r.append(char(data.size()));
            r.append(data);
            replies.append(frame(r));
        }
        break;
    default:
        break;
    }
    // Replies go out after the lock is released by the caller's scope end.
    m_outbox.append(replies);
}

} // namespace rdesk::test
