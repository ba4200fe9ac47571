#include "devices/sportident/SIV3ReadDriv.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"

namespace rdesk {

using namespace xst;

namespace {

constexpr int CardReadTries = 3;

// Runs `body`; a failure other than the owner going away ends in `onFail`.
class ReadFailed : public std::exception
{
};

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
    if (CardKind == 6)
        ReadSI6();
    else
        ReadSI5();
}

bool TSIV3LeseTreiber::IsExtendedCommand(std::uint8_t cmd) const
{
    return cmd == 't' || cmd == 0xC4 || cmd == 0x83 || TXstTreiber::IsExtendedCommand(cmd);
}

int TSIV3LeseTreiber::LegacyCommandLength(std::uint8_t cmd) const
{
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

bool TSIV3LeseTreiber::HandleMessage(const QByteArray &frame)
{
    if (frame.isEmpty())
        return false;
    switch (frame[0]) {
    case '1': {
        const bool ok = CheckSum(frame);
        QByteArray body = frame.mid(1);
        if (Debug)
            DumpCard(body.mid(1, SIImageSize));
        if (ok) {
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

bool TSIV3LeseTreiber::ReplyMatchesRequest(const QByteArray &request, const QByteArray &reply) const
{
    if (reply.isEmpty() || request.size() < 2 || reply[0] != request[1])
        return false;
    if (reply.size() < 3)
        return true;
    const qsizetype n = reply.size() - 2;
    return request.size() >= 2 + n && reply.mid(2, n) == request.mid(2, n);
}

bool TSIV3LeseTreiber::ReplyMatchesRequestByte(const QByteArray &request, const QByteArray &reply) const
{
    if (reply.isEmpty() || request.size() < 2 || reply[0] != request[1])
        return false;
    return reply.size() < 6 || (request.size() >= 4 && reply[4] == request[3]);
}

// ---- Session ------------------------------------------------------------------

void TSIV3LeseTreiber::StartSession()
{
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
        try {
            reply = SendAndWait(q);
        } catch (const ESilentAbort &) {
            if (Aborting())
                throw;
            // No answer: the station may run at the other speed.
            secondTry = true;
            ComPort().BaudRate = savedBaud == cp::Baud38400 ? cp::Baud4800 : cp::Baud38400;
            AsyncErrors = savedAsync;
            ErrorsSuppressed = false;
            OpenPort();
            AutomaticMode = false;
            reply = SendAndWait(q);
        }
        if (!reply.isEmpty() && reply[0] != 'q') {
            ErrorsSuppressed = false;
            if (IsExtendedProtocolFrame(reply))
                ReportExtendedProtocol(reply);
            else
                ReportError(ErrCommunication, {});
        }
    } catch (const ESilentAbort &) {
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

void TSIV3LeseTreiber::Acknowledge(bool ok)
{
    if (!ok)
        SendCommand(QByteArray(1, char(NAK)));
    else if (CardInField)
        SendCommand(QByteArray(1, char(ACK)));
}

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
    try {
        std::optional<TControlCard> card;
        for (int attempt = 0; attempt < CardReadTries && !card; ++attempt) {
            const QByteArray reply = SendAndWait(Command({'1'}));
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
        if (Aborting())
            throw;
        ReportError(ErrRead, {});
    } catch (const ReadFailed &) {
        ReportError(ErrRead, {});
    }
    RestoreCursor();
    AutomaticMode = true;
    SetLed(0);
}

QByteArray TSIV3LeseTreiber::BlockBody(const QByteArray &reply)
{
    if (reply.isEmpty() || reply[0] != 'a' || !CheckSum(reply))
        return {};
    QByteArray body = reply.mid(1);
    body.resize(131, 0);
    return body;
}

void TSIV3LeseTreiber::ReadBlock(int n, TControlCard &card, bool blocksRead[8])
{
    QByteArray body;
    for (int attempt = 0; attempt < CardReadTries && body.isEmpty(); ++attempt) {
        body = BlockBody(SendAndWait(Command({'a', std::uint8_t(n)})));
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
    if (n == 0 && card.NumberInMemory != CardNumber)
        fail();
}

void TSIV3LeseTreiber::DecodeBlockFrames(const QList<QByteArray> &frames, TControlCard &card,
                                         bool numberFromCard, bool blocksRead[8])
{
    // Each frame is taken by the block number it carries: blocks 0, 6 and 7,
    // each once.
    QByteArray bodies[8];
    for (const QByteArray &f : frames) {
        const QByteArray body = BlockBody(f);
        if (body.isEmpty())
            fail();
        const int block = std::uint8_t(body[1]);
        if ((block != 0 && block != 6 && block != 7) || !bodies[block].isEmpty()) {
            Trace(QStringLiteral("*** unexpected block %1").arg(block));
            fail();
        }
        bodies[block] = body;
    }
    for (int block : {0, 6, 7}) {
        if (bodies[block].isEmpty())
            fail();
        if (Debug)
            DumpCard(bodies[block].mid(2, SIImageSize));
        if (block == 0 && numberFromCard)
            CardNumber = BytesToInt32(bodies[0].mid(2 + 10, 4));
        if (!DecodeSI6Block(bodies[block], block, CardNumber, card))
            fail();
        blocksRead[block] = true;
        if (block == 0 && card.NumberInMemory != CardNumber)
            fail();
    }
}

void TSIV3LeseTreiber::ReadBlock8(TControlCard &card, bool blocksRead[8])
{
    for (int attempt = 0;; ++attempt) {
        AFrames.clear();
        AutomaticMode = true;
        SendCommand(Command({'a', 8}));
        const bool got = WaitFor([this] { return AFrames.size() >= 3; }, 5000);
        AutomaticMode = false;
        if (!got) {
            AFrames.clear();
            fail();
        }
        const QList<QByteArray> frames = AFrames.mid(0, 3);
        AFrames.clear();
        const bool sumsOk = std::all_of(frames.begin(), frames.end(),
                                        [](const QByteArray &f) { return !BlockBody(f).isEmpty(); });
        if (!sumsOk && attempt + 1 < CardReadTries) {
            Trace(QStringLiteral("*** card frame refused"));
            continue;
        }
        DecodeBlockFrames(frames, card, false, blocksRead);
        return;
    }
}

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
    auto card = std::make_unique<TControlCard>();
    try {
        const QString sel = SI6BlockSelection;
        bool read[8] = {};
        if (!hasChar(sel, '0') && !hasChar(sel, '1') && !hasChar(sel, '6') && !hasChar(sel, '8') &&
            !hasChar(sel, '3')) {
            card->CardKind = 6;
            card->CardNumber = CardNumber;
        } else {
            if (hasChar(sel, '0'))
                ReadBlock(0, *card, read);
            if (hasChar(sel, '1'))
                ReadBlock(1, *card, read);
            if (hasChar(sel, '6')) {
                ReadBlock(0, *card, read);
                if (card->PunchCount > 0)
                    ReadBlock(6, *card, read);
                if (card->PunchCount > 32)
                    ReadBlock(7, *card, read);
            }
            if (hasChar(sel, '8'))
                ReadBlock8(*card, read);
            if (hasChar(sel, '3') && card->PunchCount <= SI6MaxPunches64) {
                ReadBlock(2, *card, read);
                if (card->ExtraRecordCount > 0)
                    ReadBlock(3, *card, read);
                if (card->ExtraRecordCount > 16)
                    ReadBlock(4, *card, read);
                if (card->ExtraRecordCount > 32)
                    ReadBlock(5, *card, read);
            }
            if (read[0])
                ReadPunchBlocks(*card, read);
        }
        ReadCards.push_back(std::move(card));
        PostDrvData();
    } catch (const ESilentAbort &) {
        if (Aborting())
            throw;
        ReportError(ErrRead, {});
    } catch (const ReadFailed &) {
        ReportError(ErrRead, {});
    }
    RestoreCursor();
    AutomaticMode = true;
    SI6ReadRunning = false;
    SetLed(0);
}

void TSIV3LeseTreiber::ReadStationSentSI6()
{
    BusyGuard busy(this);
    SI6ReadRunning = true;
    AutomaticMode = false;
    SetLed(2);
    auto card = std::make_unique<TControlCard>();
    try {
        AutomaticMode = true;
        const bool got = WaitFor([this] { return AFrames.size() >= 3; }, 5000);
        AutomaticMode = false;
        const QList<QByteArray> frames = AFrames.mid(0, 3);
        AFrames.clear();
        if (!got)
            fail();
        bool read[8] = {};
        DecodeBlockFrames(frames, *card, true, read);
        ReadPunchBlocks(*card, read);
        ReadCards.push_back(std::move(card));
        PostDrvData();
    } catch (const ESilentAbort &) {
        if (Aborting())
            throw;
        ReportError(ErrRead, {});
    } catch (const ReadFailed &) {
        ReportError(ErrRead, {});
    }
    RestoreCursor();
    AutomaticMode = true;
    SI6ReadRunning = false;
    SetLed(0);
}

} // namespace rdesk
