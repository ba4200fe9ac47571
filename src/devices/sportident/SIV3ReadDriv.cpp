/*
 * Runs the session with a card station, reads SI5 and SI6 cards and online punches, and reads the
 * station's backup memory. HandleMessage takes frames the station sends by itself, while ReadCard
 * turns automatic mode off and asks for the card data with SendAndWait. Decoded cards collect in
 * ReadCards, PostDrvData announces them and TakeCards hands them over. Bad card data travels as
 * ReadFailed and a silent answer as ESilentAbort; both end in EndRead unless the driver is
 * released. The backup count methods set the memory tops that the backup reading needs, so they
 * come first.
 */
#include "devices/sportident/SIV3ReadDriv.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace rdesk {

using namespace xst;

namespace {

// Tries for one request: the SI5 frame, a single SI6 block, or a whole block 8 answer.
constexpr int CardReadTries = 3;

// Runs `body`; a failure other than the owner going away ends in `onFail`.
class ReadFailed : public std::exception
{
};

// Reports nothing itself. ReadSI5, ReadSI6 and ReadStationSentSI6 catch the exception and report
// the error, so the helpers that call this must run inside their try blocks.
[[noreturn]] void fail()
{
    throw ReadFailed();
}

bool hasChar(const QString &s, char c)
{
    return s.contains(QLatin1Char(c));
}

} // namespace

TSIV3LeseTreiber::TSIV3LeseTreiber(QWidget *owner) : TXstTreiber(owner)
{
    setWindowTitle(QStringLiteral("SIReadV3 Trace") +
                   (owner ? QStringLiteral(" - ") + owner->windowTitle() : QString()));
    if (auto *g = findChild<QWidget *>(QStringLiteral("GroupBox2")))
        g->setProperty("title", QStringLiteral("SI card dump"));
    Led()->setToolTip(Translate(QStringLiteral("Status der SI-Station")));
    XstDeviceName() = QStringLiteral("SI-Station");
    m_reopenTimer = new QTimer(this);
    // Single shot, because ReopenPort starts the timer again itself when another try is due.
    m_reopenTimer->setSingleShot(true);
    connect(m_reopenTimer, &QTimer::timeout, this, [this] { runGuarded([this] { ReopenPort(); }); });
    CheckDebugKey();
}

TSIV3LeseTreiber::~TSIV3LeseTreiber() = default;

bool TSIV3LeseTreiber::Aborting() const
{
    return IsReleased();
}

// ---- Hooks --------------------------------------------------------------------

void TSIV3LeseTreiber::ReadCard()
{
    if (!ReadEnabled)
        return;
    if (m_readingCard) {
        // A card announced while a read runs (the runner pulled the card
        // being read and put the next one in): it is read as soon as the
        // running read has ended.
        m_readPending = true;
        return;
    }
    m_readingCard = true;
    try {
        // Several announcements during one read lead to one further round, since m_readPending is
        // a flag and not a count. The round is skipped when the card has left again or the port is
        // gone.
        do {
            m_readPending = false;
            // CardChanged compares with this count, so it must be taken before the first request
            // of the round.
            m_readCardEvents = CardEvents();
            if (CardKind == 6)
                ReadSI6();
            else
                ReadSI5();
        } while (m_readPending && CardInField && ReadEnabled && !Aborting() && ComPort().Connected());
    } catch (...) {
        // Left set, the flag would turn later announcements into pending ones that no loop picks
        // up.
        m_readingCard = false;
        throw;
    }
    m_readingCard = false;
}

bool TSIV3LeseTreiber::Reopening() const
{
    // The timer is no longer active while its own timeout runs, so the running try needs the
    // separate flag.
    return m_reopenRunning || m_reopenTimer->isActive();
}

bool TSIV3LeseTreiber::CardChanged() const
{
    return CardEvents() != m_readCardEvents;
}

bool TSIV3LeseTreiber::PutBackCardFrame(const QByteArray &reply)
{
    // The station reports the card pulled (or the next card in) instead of
    // answering: the read ends at once, and the report is handled when it
    // has ended.
    if (reply.isEmpty() || (reply[0] != 'F' && reply[0] != 'f'))
        return false;
    // The report goes to the front because it came before whatever is queued by now. Callers
    // answer a true result with fail().
    MessageQueue.prepend(reply);
    return true;
}

void TSIV3LeseTreiber::ReportReadError()
{
    // The error's recovery empties the buffers: card reports that came
    // during the read are kept for after it.
    const auto isCardFrame = [](const QByteArray &f) { return !f.isEmpty() && (f[0] == 'F' || f[0] == 'f'); };
    QList<QByteArray> cardFrames;
    for (const QByteArray &f : std::as_const(MessageQueue)) {
        if (isCardFrame(f))
            cardFrames.append(f);
    }
    // Taken out before the recovery runs, so that a report cannot be in the queue twice after the
    // saved ones are put back.
    MessageQueue.removeIf(isCardFrame);
    ReportError(ErrRead, {});
    // The saved reports go ahead of frames that arrived in the meantime, which keeps the order of
    // arrival.
    MessageQueue = cardFrames + MessageQueue;
}

// The common end of a card read, successful or not. The flags are reset before ProcessQueue
// because HandleMessage starts a station-sent SI6 read only while SI6ReadRunning is clear. Inside
// ReadCard, m_readingCard is still set here, so a card announced from the queue becomes pending
// and is read by ReadCard's loop instead of by a nested read.
void TSIV3LeseTreiber::EndRead(bool portLost)
{
    RestoreCursor();
    AutomaticMode = true;
    SI6ReadRunning = false;
    if (portLost) {
        // The station stopped answering: the port is closed. The lamp stays
        // red and the port is opened again in a while.
        SetLed(1);
        StartReopen();
        return;
    }
    SetLed(0);
    // Card reports that came during the read (the card pulled, the next one
    // in) are handled now.
    if (!MessageQueue.isEmpty())
        ProcessQueue();
}

void TSIV3LeseTreiber::StartReopen()
{
    if (Aborting())
        return;
    // A new loss of the port gets the full number of tries again.
    m_reopenAttempts = 0;
    m_reopenTimer->start(ReopenIntervalMs);
}

// One try to open the port and get a 'q' answer from the station. A failed try starts the timer
// for the next one until ReopenTries is reached, and only then is the user told.
void TSIV3LeseTreiber::ReopenPort()
{
    if (Aborting() || ComPort().Connected())
        return;
    if (QApplication::activeModalWidget()) {
        // A dialog is open (the port settings, a message): not under it.
        m_reopenTimer->start(ReopenIntervalMs);
        return;
    }
    // Counted after the dialog test, so waiting behind an open dialog uses up no try.
    ++m_reopenAttempts;
    BusyGuard busy(this);
    // Clears the flag on every way out, including the exception passed on for a released driver.
    struct Running
    {
        bool &flag;
        explicit Running(bool &f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(m_reopenRunning);
    // A failed try is expected here and must not bring up a message. The old value has to be back
    // before the final ReportError and before the exception is passed on.
    const bool suppressed = ErrorsSuppressed;
    ErrorsSuppressed = true;
    bool ok = false;
    try {
        AutomaticMode = false;
        XstWaitTime() = 1;
        OpenPort();
        SetLed(1); // red until the station answers
        const QByteArray reply = SendAndWait(Command({'q'}));
        ok = !reply.isEmpty() && reply[0] == 'q';
    } catch (const ESilentAbort &) {
        if (Aborting()) {
            ErrorsSuppressed = suppressed;
            XstWaitTime() = 5;
            throw;
        }
    }
    ErrorsSuppressed = suppressed;
    XstWaitTime() = 5;
    if (ok) {
        Trace(QStringLiteral("*** port opened again after %1 tries").arg(m_reopenAttempts));
        ResetBuffers();
        // The card may have been changed while the port was closed, so what was known about it no
        // longer counts.
        CardInField = false;
        CardNumber = -1;
        CardKind = 0;
        AutomaticMode = true;
        SetLed(0);
        return;
    }
    // The port may have opened without a usable answer. It is closed again because the next try
    // returns at once when it finds the port connected.
    if (ComPort().Connected())
        ClosePort();
    SetLed(1);
    if (m_reopenAttempts < ReopenTries) {
        m_reopenTimer->start(ReopenIntervalMs);
        return;
    }
    // Given up: the user is told that the station still does not answer.
    ReportError(ErrNotReady, {});
}

bool TSIV3LeseTreiber::IsExtendedCommand(std::uint8_t cmd) const
{
    return cmd == 't' || cmd == 0xC4 || cmd == 0x83 || TXstTreiber::IsExtendedCommand(cmd);
}

int TSIV3LeseTreiber::LegacyCommandLength(std::uint8_t cmd) const
{
    // Lengths count from the command byte. The 125 of 'z' are 5 leading bytes and 120 data bytes,
    // which is 30 backup records of four bytes or 20 of six.
    switch (cmd) {
    case '0': return 5;
    case '1': return 131;
    case '2': return 129;
    case '3': return 7;
    case 'S': case 'T': return 12;
    case 'a': return 132;
    case 'p': case 'q': return 3;
    case 'u': return 2;
    case 'v': case 'w': return 8;
    case 'z': case 0xCA: return 125;
    default: return TXstTreiber::LegacyCommandLength(cmd);
    }
}

// These frames carry their own length. For 't' the count is the fifth byte, with 0 standing for
// 256, and 5 leading bytes are added: 0x80 gives 133 and 0 gives 261. For 0x83 the byte after the
// command counts, so 10 gives 14. Until the count byte has arrived, 255 is returned as a
// provisional length.
int TSIV3LeseTreiber::ExtendedCommandLength(std::uint8_t cmd, const QByteArray &buf, qsizetype cmdPos) const
{
    if (cmd == 't' || cmd == 0xC4) {
        if (cmdPos + 4 >= buf.size())
            return 255;
        const int n = std::uint8_t(buf[cmdPos + 4]);
        return (n == 0 ? 256 : n) + 5;
    }
    if (cmd == 0x83) {
        if (cmdPos + 1 >= buf.size())
            return 255;
        return std::uint8_t(buf[cmdPos + 1]) + 4;
    }
    return TXstTreiber::ExtendedCommandLength(cmd, buf, cmdPos);
}

// True means the frame is dealt with, which includes frames refused with a read error. False
// leaves it to the caller.
bool TSIV3LeseTreiber::HandleMessage(const QByteArray &frame)
{
    if (frame.isEmpty())
        return false;
    switch (frame[0]) {
    case '1': {
        // The checksum is tested on the whole frame, before the command byte is cut off.
        const bool ok = CheckSum(frame);
        QByteArray body = frame.mid(1);
        if (Debug)
            DumpCard(body.mid(1, SIImageSize));
        if (ok) {
            // DecodeSI5 gets 130 bytes however long the frame was; a short one is filled with
            // zeros. A card that cannot be decoded falls through to the same error as a bad
            // checksum.
            body.resize(130, 0);
            if (auto card = DecodeSI5(body)) {
                ReadCards.push_back(std::make_unique<TControlCard>(std::move(*card)));
                PostDrvData();
                return true;
            }
        }
        ReportError(ErrRead, {});
        return true;
    }
    case '3':
        if (CheckSum(frame)) {
            if (auto p = DecodeLegacyPunch(frame)) {
                OnlinePunches.AddStempel(p->FromT, p->Code, p->CardNumber, p->Weekday, p->Time);
                PostDrvData();
            }
        } else {
            ReportError(ErrRead, {});
        }
        return true;
    case 'S':
    case 'T':
        // The CRC is tested for 'S' frames, and there only while CheckCRC is on.
        if (frame[0] == 'T' || !CheckCRC || CheckCrc(frame)) {
            if (auto p = DecodeOnlinePunch(frame)) {
                OnlinePunches.AddStempel(p->FromT, p->Code, p->CardNumber, p->Weekday, p->Time);
                PostDrvData();
            }
        } else {
            ReportError(ErrRead, {});
        }
        return true;
    case 'a':
        // During a running SI6 read the frame is just collected, and the loop in
        // WaitForBlockAnswer finds it in AFrames. Otherwise it is the first frame of a card the
        // station sends by itself and starts that read.
        AFrames.append(frame);
        if (!SI6ReadRunning)
            ReadStationSentSI6();
        return true;
    case '0':
    case '2':
    case 'u':
    case 'v':
    case 'w':
        return true; // frames this driver does not use
    default:
        return false;
    }
}

// Punches and cards not yet taken are lost here, so results have to be fetched before anything
// that resets the buffers.
void TSIV3LeseTreiber::ResetBuffers()
{
    TXstTreiber::ResetBuffers();
    OnlinePunches.Clear();
    ReadCards.clear();
}

void TSIV3LeseTreiber::InitDevice()
{
    ResetBuffers();
}

// The request has one byte before its command, so reply[0] is compared with request[1]. The
// reply's second byte is skipped and the rest must repeat the request's parameters: for a
// three-byte reply that is the single byte at index 2. A reply shorter than three bytes matches by
// its command alone.
bool TSIV3LeseTreiber::ReplyMatchesRequest(const QByteArray &request, const QByteArray &reply) const
{
    if (reply.isEmpty() || request.size() < 2 || reply[0] != request[1])
        return false;
    if (reply.size() < 3)
        return true;
    const qsizetype n = reply.size() - 2;
    return request.size() >= 2 + n && reply.mid(2, n) == request.mid(2, n);
}

// Compares a single parameter, the reply's fifth byte with the request's fourth. Replies shorter
// than six bytes match by their command alone.
bool TSIV3LeseTreiber::ReplyMatchesRequestByte(const QByteArray &request, const QByteArray &reply) const
{
    if (reply.isEmpty() || request.size() < 2 || reply[0] != request[1])
        return false;
    return reply.size() < 6 || (request.size() >= 4 && reply[4] == request[3]);
}

// ---- Session ------------------------------------------------------------------

void TSIV3LeseTreiber::StartSession()
{
    // A reopening try must not come in between while the port is opened here.
    m_reopenTimer->stop();
    const bool savedAsync = AsyncErrors;
    const int savedBaud = ComPort().BaudRate;
    bool secondTry = false;
    BusyGuard busy(this);
    try {
        AutomaticMode = false;
        XstWaitTime() = 1;
        OpenPort();
        const QByteArray q = Command({'q'});
        ResetBuffers();
        AsyncErrors = true;
        ErrorsSuppressed = true;
        QByteArray reply;
        // A card report that waited on the line (a card pulled or put in
        // while no program listened, or right as the port opened) is no
        // answer to the handshake: the station is asked again.
        const auto handshake = [this, &q] {
            QByteArray r = SendAndWait(q);
            // At most four requests in all. A card report that is still returned after them is
            // treated below like any other answer that is not 'q'.
            for (int i = 0; i < 3 && !r.isEmpty() && (r[0] == 'F' || r[0] == 'f'); ++i)
                r = SendAndWait(q);
            return r;
        };
        try {
            reply = handshake();
        } catch (const ESilentAbort &) {
            if (Aborting())
                throw;
            // No answer: the station may run at the other speed.
            secondTry = true;
            // 38400 changes to 4800, and any other setting to 38400. Errors are shown again from
            // here on, since no further try follows. If the station answers, the new speed stays
            // in place.
            ComPort().BaudRate = savedBaud == cp::Baud38400 ? cp::Baud4800 : cp::Baud38400;
            AsyncErrors = savedAsync;
            ErrorsSuppressed = false;
            OpenPort();
            AutomaticMode = false;
            reply = handshake();
        }
        if (!reply.isEmpty() && reply[0] != 'q') {
            ErrorsSuppressed = false;
            if (IsExtendedProtocolFrame(reply))
                ReportExtendedProtocol(reply);
            else
                ReportError(ErrCommunication, {});
        }
    } catch (const ESilentAbort &) {
        // The second speed did not work either, so the configured one comes back. The exception
        // ends here unless it comes from a released driver's own handling further out, so a normal
        // return does not prove that a station answered.
        if (secondTry && !Aborting())
            ComPort().BaudRate = savedBaud;
    }
    ErrorsSuppressed = false;
    if (!Aborting()) {
        ResetBuffers();
        m_extendedReported = false;
    }
    XstWaitTime() = 5;
    AutomaticMode = true;
}

// A refusal is sent in any case, an acknowledgement only while the card is still in the station.
void TSIV3LeseTreiber::Acknowledge(bool ok)
{
    if (!ok)
        SendCommand(QByteArray(1, char(NAK)));
    else if (CardInField)
        SendCommand(QByteArray(1, char(ACK)));
}

// Ownership passes to the caller and ReadCards is left empty, so a second call returns no card
// twice.
std::vector<std::unique_ptr<TControlCard>> TSIV3LeseTreiber::TakeCards()
{
    return std::exchange(ReadCards, {});
}

// ---- Card reading -------------------------------------------------------------

void TSIV3LeseTreiber::ReadSI5()
{
    if (!CardInField)
        return;
    BusyGuard busy(this);
    AutomaticMode = false;
    SetLed(2);
    bool portLost = false;
    try {
        std::optional<TControlCard> card;
        // A frame that passes the checksum but cannot be decoded uses up a try as well.
        for (int attempt = 0; attempt < CardReadTries && !card; ++attempt) {
            const QByteArray reply = SendAndWait(Command({'1'}));
            if (PutBackCardFrame(reply))
                fail();
            if (reply.isEmpty() || reply[0] != '1' || !CheckSum(reply)) {
                Trace(QStringLiteral("*** card frame refused"));
                continue;
            }
            QByteArray body = reply.mid(1);
            body.resize(130, 0);
            if (Debug)
                DumpCard(body.mid(1, SIImageSize));
            card = DecodeSI5(body);
        }
        if (!card)
            fail();
        ReadCards.push_back(std::make_unique<TControlCard>(std::move(*card)));
        PostDrvData();
    } catch (const ESilentAbort &) {
        // For a released driver the exception goes on without EndRead, so no lamp, timer or queue
        // is touched any more.
        if (Aborting())
            throw;
        // No answer: "nicht bereit" has been reported and the port closed.
        portLost = !ComPort().Connected();
        if (!portLost)
            ReportReadError();
    } catch (const ReadFailed &) {
        ReportReadError();
    }
    EndRead(portLost);
}

// An empty result means a wrong command or a bad checksum. Otherwise the command byte is gone, the
// block number is at index 1, the card image starts at index 2, and the length is fixed at 131.
QByteArray TSIV3LeseTreiber::BlockBody(const QByteArray &reply)
{
    if (reply.isEmpty() || reply[0] != 'a' || !CheckSum(reply))
        return {};
    QByteArray body = reply.mid(1);
    body.resize(131, 0);
    return body;
}

// Reads block n, 0 to 7, with repeated requests for damaged frames. CardNumber must already be
// that of the announced card, as the decoder gets it. A block is marked as read only after it has
// been decoded.
void TSIV3LeseTreiber::ReadBlock(int n, TControlCard &card, bool blocksRead[8])
{
    QByteArray body;
    for (int attempt = 0; attempt < CardReadTries && body.isEmpty(); ++attempt) {
        const QByteArray reply = SendAndWait(Command({'a', std::uint8_t(n)}));
        if (PutBackCardFrame(reply))
            fail();
        body = BlockBody(reply);
        if (body.isEmpty())
            Trace(QStringLiteral("*** card frame refused"));
    }
    if (body.isEmpty())
        fail();
    // The block is the one the frame says it is; another block than the one
    // asked for is an error.
    if (std::uint8_t(body[1]) != n) {
        Trace(QStringLiteral("*** block %1 instead of %2").arg(std::uint8_t(body[1])).arg(n));
        fail();
    }
    if (Debug)
        DumpCard(body.mid(2, SIImageSize));
    if (!DecodeSI6Block(body, n, CardNumber, card))
        fail();
    blocksRead[n] = true;
    // The number stored on the card must be the announced one; otherwise blocks of two cards could
    // end up in one record.
    if (n == 0 && card.NumberInMemory != CardNumber)
        fail();
}

// Looks at the block number without testing the checksum. It serves to judge whether an answer is
// complete, while DecodeBlockFrames does the real test.
int TSIV3LeseTreiber::FrameBlock(const QByteArray &frame)
{
    return frame.size() >= 3 && frame[0] == 'a' ? std::uint8_t(frame[2]) : -1;
}

namespace {

// Which blocks the 'a' frames carry, and the punch count of block 0 (-1
// without block 0).
int blocksOf(const QList<QByteArray> &frames, bool have[8])
{
    int punchCount = -1;
    for (const QByteArray &f : frames) {
        const int b = TSIV3LeseTreiber::FrameBlock(f);
        if (b < 0 || b > 7)
            continue;
        have[b] = true;
        // Three bytes precede the image in the frame (command, one more byte, block number), and
        // the punch count is image byte 18.
        if (b == 0 && f.size() > 3 + 18)
            punchCount = std::uint8_t(f[3 + 18]);
    }
    return punchCount;
}

} // namespace

bool TSIV3LeseTreiber::BlockAnswerComplete(const QList<QByteArray> &frames)
{
    bool have[8] = {};
    blocksOf(frames, have);
    // Eight frames end the wait even if some repeat a block or carry no usable number; decoding
    // then decides about them.
    return frames.size() >= 8 || (have[0] && have[6] && have[7]);
}

// Without block 0 the punch count is -1 and nothing counts as missing. Eight frames end this wait
// too, whatever blocks they carry.
bool TSIV3LeseTreiber::Mode192BlocksMissing(const QList<QByteArray> &frames)
{
    bool have[8] = {};
    const int punchCount = blocksOf(frames, have);
    return punchCount > SI6MaxPunches64 && frames.size() < 8
           && !std::all_of(std::begin(have), std::end(have), [](bool h) { return h; });
}

void TSIV3LeseTreiber::WaitForBlockAnswer(const std::function<bool()> &frameCheck, bool watchCard)
{
    // Blocks 0, 6 and 7 first; a card in 192-punch mode is answered with all
    // eight blocks by a station in that mode: those that follow are waited
    // for a moment (a station that sends only 0, 6 and 7 is asked for the
    // rest afterwards).
    auto changed = [this, watchCard] { return watchCard && CardChanged(); };
    const bool got = WaitFor([&] { return frameCheck() || changed(); }, BlockWaitMs * XstWaitStretch());
    // In the second wait frameCheck is called for its effect, not its result: for a station-sent
    // card it moves queued frames to AFrames. If the time runs out, the read goes on with the
    // blocks that came.
    if (got && !changed() && Mode192BlocksMissing(AFrames))
        WaitFor([&] { frameCheck(); return !Mode192BlocksMissing(AFrames) || changed(); },
                Mode192GraceMs * XstWaitStretch());
}

void TSIV3LeseTreiber::DecodeBlockFrames(const QList<QByteArray> &frames, TControlCard &card,
                                         bool numberFromCard, bool blocksRead[8])
{
    // Each frame is taken by the block number it carries, each block once;
    // blocks 0, 6 and 7 must be there. Block 0 goes first: its punch count
    // tells what the other blocks hold.
    QByteArray bodies[8];
    for (const QByteArray &f : frames) {
        const QByteArray body = BlockBody(f);
        // One damaged frame fails the whole set, so a card is not put together from part of an
        // answer.
        if (body.isEmpty())
            fail();
        const int block = std::uint8_t(body[1]);
        if (block > 7 || !bodies[block].isEmpty()) {
            Trace(QStringLiteral("*** unexpected block %1").arg(block));
            fail();
        }
        bodies[block] = body;
    }
    if (bodies[0].isEmpty() || bodies[6].isEmpty() || bodies[7].isEmpty())
        fail();
    for (int block = 0; block < 8; ++block) {
        if (bodies[block].isEmpty())
            continue;
        if (Debug)
            DumpCard(bodies[block].mid(2, SIImageSize));
        // A card the station sends by itself was not announced, so its number comes from image
        // bytes 10 to 13 of block 0. It has to be known before the other blocks are decoded, as
        // they are checked against it.
        if (block == 0 && numberFromCard)
            CardNumber = BytesToInt32(bodies[0].mid(2 + 10, 4));
        if (!DecodeSI6Block(bodies[block], block, CardNumber, card))
            fail();
        blocksRead[block] = true;
        if (block == 0 && card.NumberInMemory != CardNumber)
            fail();
    }
}

// Asks for block 8, which the station answers with several 'a' frames. Automatic mode is on during
// the wait so that HandleMessage collects them in AFrames; SI6ReadRunning, set by ReadSI6, keeps
// it from starting a second read.
void TSIV3LeseTreiber::ReadBlock8(TControlCard &card, bool blocksRead[8])
{
    for (int attempt = 0;; ++attempt) {
        // Frames of a refused answer must not mix with the new one, or blocks would appear twice.
        AFrames.clear();
        AutomaticMode = true;
        SendCommand(Command({'a', 8}));
        // The wait also ends when the card is pulled (or the next one is
        // announced).
        WaitForBlockAnswer([this] { return BlockAnswerComplete(AFrames); }, true);
        // Judged anew, because the wait also ends on a card change or when the time is up.
        const bool got = BlockAnswerComplete(AFrames);
        AutomaticMode = false;
        if (CardChanged()) {
            Trace(QStringLiteral("*** card pulled during the read"));
            AFrames.clear();
            fail();
        }
        if (!got) {
            AFrames.clear();
            fail();
        }
        const QList<QByteArray> frames = AFrames;
        AFrames.clear();
        const bool sumsOk = std::all_of(frames.begin(), frames.end(),
                                        [](const QByteArray &f) { return !BlockBody(f).isEmpty(); });
        // After the last try damaged frames are still passed on, and DecodeBlockFrames then fails
        // the read.
        if (!sumsOk && attempt + 1 < CardReadTries) {
            Trace(QStringLiteral("*** card frame refused"));
            continue;
        }
        DecodeBlockFrames(frames, card, false, blocksRead);
        return;
    }
}

// Fetches the punch blocks that SI6NeedsBlock asks for and that have not been read yet. Block 0
// must have been decoded before, as the card's contents decide what is needed.
void TSIV3LeseTreiber::ReadPunchBlocks(TControlCard &card, bool blocksRead[8])
{
    for (int block : {6, 7, 2, 3, 4, 5})
        if (!blocksRead[block] && SI6NeedsBlock(card, block))
            ReadBlock(block, card, blocksRead);
}

void TSIV3LeseTreiber::ReadSI6()
{
    if (!CardInField)
        return;
    BusyGuard busy(this);
    SI6ReadRunning = true;
    AutomaticMode = false;
    SetLed(2);
    bool portLost = false;
    auto card = std::make_unique<TControlCard>();
    try {
        // Copied, so that the selection stays the same for the whole read.
        const QString sel = SI6BlockSelection;
        bool read[8] = {};
        // With none of these digits selected no block is requested, and the card consists of its
        // kind and the announced number.
        if (!hasChar(sel, '0') && !hasChar(sel, '1') && !hasChar(sel, '6') && !hasChar(sel, '8') &&
            !hasChar(sel, '3')) {
            card->CardKind = 6;
            card->CardNumber = CardNumber;
        } else {
            if (hasChar(sel, '0'))
                ReadBlock(0, *card, read);
            if (hasChar(sel, '1'))
                ReadBlock(1, *card, read);
            // Block 0 is read first because its punch count decides about the rest: 20 punches
            // need block 6, 40 need blocks 6 and 7.
            if (hasChar(sel, '6')) {
                ReadBlock(0, *card, read);
                if (card->PunchCount > 0)
                    ReadBlock(6, *card, read);
                if (card->PunchCount > 32)
                    ReadBlock(7, *card, read);
            }
            if (hasChar(sel, '8'))
                ReadBlock8(*card, read);
            // The extra records are read as far as their count requires: 20 of them need blocks 2,
            // 3 and 4. With more than SI6MaxPunches64 punches these blocks are left to
            // ReadPunchBlocks.
            if (hasChar(sel, '3') && card->PunchCount <= SI6MaxPunches64) {
                ReadBlock(2, *card, read);
                if (card->ExtraRecordCount > 0)
                    ReadBlock(3, *card, read);
                if (card->ExtraRecordCount > 16)
                    ReadBlock(4, *card, read);
                if (card->ExtraRecordCount > 32)
                    ReadBlock(5, *card, read);
            }
            // Without block 0 the punch count is unknown, so no further blocks are derived from
            // it.
            if (read[0])
                ReadPunchBlocks(*card, read);
        }
        ReadCards.push_back(std::move(card));
        PostDrvData();
    } catch (const ESilentAbort &) {
        if (Aborting())
            throw;
        // No answer: "nicht bereit" has been reported and the port closed.
        portLost = !ComPort().Connected();
        if (!portLost)
            ReportReadError();
    } catch (const ReadFailed &) {
        ReportReadError();
    }
    EndRead(portLost);
}

// Reads a card whose blocks the station sends without being asked. HandleMessage has already put
// the first frame into AFrames, so the list must not be cleared before the wait.
void TSIV3LeseTreiber::ReadStationSentSI6()
{
    BusyGuard busy(this);
    SI6ReadRunning = true;
    AutomaticMode = false;
    SetLed(2);
    bool portLost = false;
    auto card = std::make_unique<TControlCard>();
    try {
        AutomaticMode = true;
        // Block frames that arrived together with the first one are still
        // queued: they belong to this card.
        auto takeQueued = [this] {
            while (!MessageQueue.isEmpty() && !MessageQueue.first().isEmpty() && MessageQueue.first()[0] == 'a')
                AFrames.append(MessageQueue.takeFirst());
            return BlockAnswerComplete(AFrames);
        };
        // The card is not watched here: the event count that CardChanged compares with is taken by
        // ReadCard, which is not involved.
        WaitForBlockAnswer(takeQueued, false);
        const bool got = BlockAnswerComplete(AFrames);
        AutomaticMode = false;
        const QList<QByteArray> frames = AFrames;
        AFrames.clear();
        if (!got)
            fail();
        bool read[8] = {};
        DecodeBlockFrames(frames, *card, true, read);
        // Punches beyond 64 are asked for while the card still sits in the
        // station: the replies are then taken as replies, not as cards.
        const bool wasInField = CardInField;
        CardInField = true;
        try {
            ReadPunchBlocks(*card, read);
        } catch (...) {
            // The handlers below go on working after a failed read, so the flag must be right
            // again before they run.
            CardInField = wasInField;
            throw;
        }
        CardInField = wasInField;
        ReadCards.push_back(std::move(card));
        PostDrvData();
    } catch (const ESilentAbort &) {
        if (Aborting())
            throw;
        // No answer: "nicht bereit" has been reported and the port closed.
        portLost = !ComPort().Connected();
        if (!portLost)
            ReportReadError();
    } catch (const ReadFailed &) {
        ReportReadError();
    }
    EndRead(portLost);
}

} // namespace rdesk

// ---- Station backup memory ------------------------------------------------------

namespace rdesk {

namespace {

// Backup records start at this address. Reading runs downwards to it and then goes on at the top.
constexpr std::uint16_t MemoryStart = 256;

bool allFF(const QByteArray &b)
{
    return std::all_of(b.begin(), b.end(), [](char c) { return std::uint8_t(c) == 0xFF; });
}

// Looks for at least `run` bytes of 0xFF in a row; any other byte starts the count again.
bool hasFFRun(const QByteArray &b, int run)
{
    int n = 0;
    for (char c : b) {
        n = std::uint8_t(c) == 0xFF ? n + 1 : 0;
        if (n >= run)
            return true;
    }
    return false;
}

// High byte first. The caller makes sure that at + 1 is within the data.
std::uint16_t word(const QByteArray &b, qsizetype at)
{
    return std::uint16_t(std::uint8_t(b[at]) << 8 | std::uint8_t(b[at + 1]));
}

// A high byte above 0xF0 marks an error value. Other words are multiplied by ten: 0x1000 gives
// 40960.
std::int32_t wordTime(std::uint16_t w)
{
    return (w >> 8) > 0xF0 ? ErrorTimeValue(w) : std::int32_t(w) * 10;
}

} // namespace

// The station has to repeat the access character. The buffers are emptied before the request so
// that an old frame is not taken for the answer.
void TSIV3LeseTreiber::SetAccessMode(char access)
{
    BusyGuard busy(this);
    AutomaticMode = false;
    ResetBuffers();
    const QByteArray request = Command({'p', std::uint8_t(access)});
    const QByteArray reply = SendAndWait(request);
    if (!ReplyMatchesRequest(request, reply)) {
        ReportError(ErrRead, {});
        silentAbort();
    }
    ResetBuffers();
    AutomaticMode = true;
}

std::uint16_t TSIV3LeseTreiber::ReadMemoryTop()
{
    BusyGuard busy(this);
    AutomaticMode = false;
    XstWaitTime() = 20;
    QByteArray reply;
    try {
        // One byte is requested at 0xFFFF; what counts is the address in the reply, not the data.
        reply = SendAndWait(Command({'t', 0xFF, 0xFF, 0x01}));
    } catch (...) {
        XstWaitTime() = 5;
        throw;
    }
    XstWaitTime() = 5;
    if (reply.size() < 4 || (reply[0] != 't' && std::uint8_t(reply[0]) != 0xC4)) {
        ReportError(ErrRead, {});
        silentAbort();
    }
    return word(reply, 2);
}

// Rounds the top down to a record start and remembers it for ReadBackupRecords. With four-byte
// records a top of 1023 becomes 1020, which makes 192 records. A top below MemoryStart gives 0 and
// leaves PunchMemTop as it was.
int TSIV3LeseTreiber::BackupPunchCount()
{
    const int size = StationSoftVersion < 270 ? 4 : 6;
    const std::uint16_t top = ReadMemoryTop();
    if (top < MemoryStart)
        return 0;
    PunchMemTop = std::uint16_t(MemoryStart + (top - MemoryStart) / size * size);
    return (PunchMemTop - MemoryStart) / size + 1;
}

// Works like BackupPunchCount but keeps its result in TimeMemTop, so reading times does not
// disturb the position for punches.
int TSIV3LeseTreiber::BackupTimeCount()
{
    const int size = StationSoftVersion < 270 ? 4 : 6;
    const std::uint16_t top = ReadMemoryTop();
    if (top < MemoryStart)
        return 0;
    TimeMemTop = std::uint16_t(MemoryStart + (top - MemoryStart) / size * size);
    return (TimeMemTop - MemoryStart) / size + 1;
}

// Card images share PunchMemTop with the punches but use steps of 128: a top of 1023 becomes 896,
// which makes 6 images. The count method for the kind to be read therefore has to be the last one
// called before reading.
int TSIV3LeseTreiber::BackupCardCount()
{
    const std::uint16_t top = ReadMemoryTop();
    if (top < MemoryStart)
        return 0;
    PunchMemTop = std::uint16_t(MemoryStart + (top - MemoryStart) / 128 * 128);
    return (PunchMemTop - MemoryStart) / 128 + 1;
}

bool TSIV3LeseTreiber::ReadBackupPunches(std::uint16_t &address, TOnlineStempelList &list)
{
    list.Clear();
    return ReadBackupRecords('t', address, list, nullptr);
}

bool TSIV3LeseTreiber::ReadBackupTimes(std::uint16_t &address, TOnlineStempelList &list)
{
    list.Clear();
    return ReadBackupRecords('z', address, list, nullptr);
}

// New images are added to the list, while the punch and time variants empty theirs first.
bool TSIV3LeseTreiber::ReadBackupCardBlock(std::uint16_t &address, QList<QByteArray> &images)
{
    TOnlineStempelList unused;
    return ReadBackupRecords('t', address, unused, &images);
}

// Reads one reply's worth of backup records, going down in memory. An address of 0 starts at the
// position the station reports; afterwards the caller passes the updated address back in until
// true is returned. Then the reading has gone round to its starting point or has met erased
// memory.
bool TSIV3LeseTreiber::ReadBackupRecords(char cmd, std::uint16_t &address, TOnlineStempelList &list,
                                         QList<QByteArray> *images)
{
    BusyGuard busy(this);
    const bool times = cmd == 'z';
    const bool cards = images != nullptr;
    const int size = cards ? 128 : (StationSoftVersion < 270 ? 4 : 6);
    // 30 records of four bytes and 20 of six both make 120 bytes, which is the value of the 'x'
    // sent as count.
    const int perReply = cards ? 1 : (size == 4 ? 30 : 20);
    std::uint16_t &top = times ? TimeMemTop : PunchMemTop;
    std::uint16_t &stop = times ? TimeMemStop : PunchMemStop;
    const bool first = address == 0;
    const std::uint16_t callAddress = address;
    AutomaticMode = false;
    XstWaitTime() = 20;
    struct Restore
    {
        ~Restore() { XstWaitTime() = 5; }
    } restore;
    if (first) {
        SetLed(2);
        stop = 0;
    }
    const std::uint8_t count = cards ? 0x80 : 'x';
    const std::uint8_t replyAlt = times ? 0xCA : 0xC4;
    QByteArray reply;
    bool accepted = false;
    for (int attempt = 0; attempt < 5 && !accepted; ++attempt) {
        // Each try asks for the same address again.
        address = callAddress;
        reply = SendAndWait(Command({std::uint8_t(cmd), std::uint8_t(address >> 8), std::uint8_t(address & 0xFF), count}));
        accepted = reply.size() >= 5 && (reply[0] == cmd || std::uint8_t(reply[0]) == replyAlt) &&
                   (address == 0 || address == 0xFFFF || word(reply, 2) == address);
    }
    if (!accepted) {
        ReportError(ErrRead, {});
        AutomaticMode = true;
        silentAbort();
    }
    const std::uint16_t replyAddress = word(reply, 2);
    address = replyAddress;
    // A count of 0 stands for 256 bytes, as in ExtendedCommandLength. For card images it gives no
    // data and ends the reading.
    const QByteArray data = reply.mid(5, std::uint8_t(reply[4]) == 0 && !cards ? 256 : std::uint8_t(reply[4]));
    bool exhausted = false;
    if (cards) {
        // 32 bytes of 0xFF in a row are taken as erased memory.
        if (data.isEmpty() || hasFFRun(data, 32)) {
            exhausted = true;
        } else {
            QByteArray image(data);
            // The bytes arrive from the highest address down, so they are turned round. The
            // reply's second byte goes in front, which puts image byte i at index i + 1, as
            // DecodeBackupCards expects.
            std::reverse(image.begin(), image.end());
            image.prepend(reply[1]);
            image.resize(129, 0);
            if (Debug)
                DumpCard(image.mid(1));
            images->append(image);
            address = std::uint16_t(address - 128);
        }
    } else {
        // A record cut off at the end of the data is not decoded.
        for (int k = 0; k < perReply && (k + 1) * size <= data.size(); ++k) {
            const QByteArray r = data.mid(k * size, size);
            if (allFF(r)) {
                exhausted = true;
                break;
            }
            auto b = [&](int i) { return std::uint8_t(r[i]); };
            std::int32_t card = -1, weekday = -1, time = NoTime;
            if (!times && size == 4) {
                // Time and card number both come with the low byte first.
                time = wordTime(std::uint16_t(b(1) * 256 + b(0)));
                card = b(3) * 256 + b(2);
            } else if (!times) {
                card = DecodeCardNumber(0, b(0), b(5), b(4), 0);
                const TSITdTime t = DecodeTDTime(b(1), b(3), b(2));
                time = t.Time;
                weekday = t.Weekday;
            } else if (size == 4) {
                time = wordTime(std::uint16_t(b(2) * 256 + b(1)));
                // The word counts in tens and half of byte 0 adds the rest: a word of 0x1000 with
                // 10 in byte 0 gives 40965. Values from NoTime upwards are left alone.
                if (time < NoTime)
                    time += b(0) / 2;
            } else {
                const TSITdTime t = DecodeTDTime(b(1), b(4), b(3));
                time = t.Time;
                weekday = t.Weekday;
            }
            list.AddStempel(false, 0, card, weekday, time);
            address = std::uint16_t(address - size);
            // The second test catches the 16-bit address running below zero and coming out as a
            // large number.
            if (address < MemoryStart || address > replyAddress)
                break;
            // Once the reading has gone on from the top, it ends where the first reply began, so
            // that records are not listed twice.
            if (stop != 0 && replyAddress > stop && address <= stop)
                break;
        }
    }
    // Below the start of the memory the reading goes on at its top (a card
    // image may start at the very first address).
    if (address < MemoryStart + (cards ? 0 : 1) || address > replyAddress)
        address = top;
    // Remembers where the reading began, which is the mark for its end after the wrap.
    if (first)
        stop = replyAddress;
    bool done = exhausted;
    // Only a call that began above the starting point can be the last one: the reading has then
    // wrapped. It is done when the address is down at that point or back at the top.
    if (!done && !first)
        done = stop < callAddress && (address <= stop || address == top);
    // Between the calls the lamp and automatic mode stay as they are for a running read.
    if (done) {
        SetLed(0);
        AutomaticMode = true;
    }
    return done;
}

// Repeats the single reads until the end and returns how many were needed. The count method for
// the same kind must have run before, because the limit comes from its top: 1020 with four-byte
// records allows 191 + 3 = 194 calls. For card images `part` stays empty and the copying loop does
// nothing.
int TSIV3LeseTreiber::ReadAllBackup(char cmd, TOnlineStempelList &out, QList<QByteArray> *images)
{
    // One reply covers at least one record: more calls than the memory has
    // records (plus the wrap) means the station answers nonsense.
    const int size = images ? 128 : (StationSoftVersion < 270 ? 4 : 6);
    const std::uint16_t top = cmd == 'z' ? TimeMemTop : PunchMemTop;
    const int cap = (std::max<int>(top, MemoryStart) - MemoryStart) / size + 3;
    std::uint16_t address = 0;
    TOnlineStempelList part;
    for (int calls = 0; calls < cap; ++calls) {
        const bool done = images ? ReadBackupCardBlock(address, *images)
                                 : (cmd == 'z' ? ReadBackupTimes(address, part) : ReadBackupPunches(address, part));
        for (int i = 0; i < part.Count(); ++i) {
            const TOnlineStempel *p = part[i];
            out.AddStempel(p->FromT, p->Code, p->CardNumber, p->Weekday, p->Time);
        }
        part.Clear();
        if (done)
            return calls + 1;
    }
    Trace(QStringLiteral("*** backup memory: no end after %1 reads").arg(cap));
    AutomaticMode = true;
    ReportError(ErrRead, {});
    silentAbort();
}

// Turns the collected images into cards. They were read downwards in memory, so going from the
// last entry to the first visits them in ascending order. Entries that look like neither card kind
// are skipped.
void TSIV3LeseTreiber::DecodeBackupCards(const QList<QByteArray> &images)
{
    // An entry is the block number byte the station stores before the image,
    // then the 128 image bytes.
    auto img = [](const QByteArray &entry, int i) {
        return i + 1 < entry.size() ? std::uint8_t(entry[i + 1]) : std::uint8_t(0);
    };
    for (qsizetype i = images.size() - 1; i >= 0; --i) {
        const QByteArray &e = images[i];
        const bool si5 = img(e, 7) == 0 && img(e, 6) < 10 && img(e, 24) == 'V';
        // Four 0xED bytes at image positions 4 to 7 identify block 0 of an SI6 card.
        const bool si6 = !si5 && img(e, 4) == 0xED && img(e, 5) == 0xED && img(e, 6) == 0xED && img(e, 7) == 0xED;
        if (si5) {
            QByteArray frame = e;
            frame.resize(130, 0);
            if (auto card = DecodeSI5(frame))
                ReadCards.push_back(std::make_unique<TControlCard>(std::move(*card)));
        } else if (si6) {
            // Blocks 6 and 7 follow block 0 in memory and so stand before it in the list. If the
            // list ends too early, zeros take their place.
            const QByteArray b6 = i >= 1 ? images[i - 1] : QByteArray(129, 0);
            const QByteArray b7 = i >= 2 ? images[i - 2] : QByteArray(129, 0);
            CardNumber = BytesToInt32(e.mid(1 + 10, 4));
            auto card = std::make_unique<TControlCard>();
            // One more leading byte gives the layout of BlockBody, with the image starting at
            // index 2.
            auto asFrame = [](const QByteArray &entry) {
                QByteArray f = QByteArray(1, 0) + entry;
                f.resize(131, 0);
                return f;
            };
            DecodeSI6Block(asFrame(e), 0, CardNumber, *card);
            DecodeSI6Block(asFrame(b6), 6, CardNumber, *card);
            DecodeSI6Block(asFrame(b7), 7, CardNumber, *card);
            ReadCards.push_back(std::move(card));
            // Together with the loop's own step this passes three entries: block 0 at index 5 uses
            // 5, 4 and 3, and the search goes on at 2.
            i -= 2;
        }
    }
}

} // namespace rdesk
