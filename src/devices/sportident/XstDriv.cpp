/*
 * Talks to a SportIdent station over a serial line, sending commands and cutting the received
 * bytes into frames. Received bytes collect in the parser, and a queued call turns them into
 * frames in MessageQueue. In automatic mode ProcessQueue acts on them as card reports; otherwise a
 * waiting SendAndWait takes the first as its reply, so an exchange needs AutomaticMode off. Waits
 * run a nested event loop, in which the owner or the driver may be asked to go; BusyGuard counts
 * the calls in progress and puts deletion off until the last one has returned.
 */
#include "devices/sportident/XstDriv.h"

#include "devices/sportident/ComDrv32Cfg.h"
#include "devices/sportident/SIControlCard.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace rdesk {

using namespace xst;

// Puts STX before and ETX behind the given bytes: Command({'H'}) gives STX 'H' ETX. The wake-up
// byte, the second STX and the DLE escapes are added later by BuildFrame, so the bytes passed here
// must be unescaped.
QByteArray xst::Command(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray c;
    c.append(char(STX));
    for (std::uint8_t b : bytes)
        c.append(char(b));
    c.append(char(ETX));
    return c;
}

// Reply time in seconds, returned by reference to one static that the drivers of the process
// share. Whoever changes it for one exchange must put it back, as InitDevice does on both of its
// ways out.
std::uint16_t &XstWaitTime()
{
    static std::uint16_t w = 5;
    return w;
}

// Factor on the reply time: SendAndWait waits XstWaitTime * 1000 * this many milliseconds, so 5 *
// 1000 * 1 = 5000 with the defaults.
int &XstWaitStretch()
{
    static int f = 1;
    return f;
}

bool &XstGlobalDebug()
{
    static bool d = false;
    return d;
}

QString &XstDeviceName()
{
    static QString n;
    return n;
}

// The command line switch wins; the settings file is read only when the switch is absent, and a
// missing entry counts as off.
bool DeviceDebugRequested()
{
    if (QCoreApplication::arguments().contains(QStringLiteral("--device-debug")))
        return true;
    const IniFile ini(paths::settingsFile());
    return ini.readBool(QStringLiteral("ComPort"), QStringLiteral("Debug"), false);
}

// ---- Frame parser -------------------------------------------------------------

bool TXstFrameParser::Receive(const QByteArray &bytes)
{
    if (m_ring.size() + bytes.size() <= BufferSize) {
        m_ring.append(bytes);
        return true;
    }
    // Too much at once drops the half-built frame as well, since its continuation is no longer
    // certain. The newest BufferSize bytes are kept, and false tells the caller to trace the loss.
    Reset();
    m_ring = bytes.right(BufferSize);
    return false;
}

QList<QByteArray> TXstFrameParser::Process(bool *overflow)
{
    QList<QByteArray> frames;
    if (overflow)
        *overflow = false;
    if (m_ring.isEmpty())
        return frames;
    // An escape whose second byte has yet to come is carried to the next call only while a partial
    // frame waits; with nothing collected, a leftover DLE belongs to no frame.
    if (m_frame.isEmpty())
        m_dlePending = false;
    m_frame.reserve(m_frame.size() + m_ring.size());
    for (char c : std::as_const(m_ring)) {
        // The first DLE is dropped and the byte after it taken as it is, so DLE DLE yields one
        // DLE. Unescaping comes before the cutting, which is why ExtractFrame finds the end of a
        // frame by its length and not by searching for ETX.
        if (std::uint8_t(c) == DLE && !m_dlePending) {
            m_dlePending = true;
            continue;
        }
        m_frame.append(c);
        m_dlePending = false;
    }
    m_ring.clear();
    if (m_frame.size() > BufferSize) {
        // A frame is at most a few hundred bytes: this is noise. Start over.
        m_frame.clear();
        m_dlePending = false;
        if (overflow)
            *overflow = true;
        return frames;
    }
    qsizetype pos = 0;
    for (;;) {
        QByteArray f = ExtractFrame(pos);
        if (f.isEmpty())
            break;
        frames.append(std::move(f));
    }
    // ExtractFrame leaves pos at the first byte it could not use yet. What lies before it is
    // consumed, and the start of an incomplete frame stays for the next call.
    m_frame.remove(0, std::min(pos, m_frame.size()));
    return frames;
}

// Returns the next frame from its command byte on, without STX and ETX, and moves pos behind it.
// An empty result means that nothing more can be cut yet; it can't be mistaken for a frame, since
// a frame has at least one byte.
QByteArray TXstFrameParser::ExtractFrame(qsizetype &pos) const
{
    const QByteArray &b = m_frame;
    const qsizetype len = b.size();
    for (;;) {
        if (pos >= len) {
            pos = len;
            return {};
        }
        const auto first = std::uint8_t(b[pos]);
        // ACK and NAK come as single bytes without STX and ETX, so they are recognised only where
        // a frame could begin; inside a frame the same values are data.
        if (first == ACK || first == NAK) {
            ++pos;
            return QByteArray(1, char(first));
        }
        qsizetype s = b.indexOf(char(STX), pos);
        if (s < 0) {
            // No frame start: only the last byte is kept.
            pos = len - 1;
            return {};
        }
        // A frame may open with several STX, as BuildFrame itself sends two. The last of the run
        // is the one directly before the command byte.
        while (s + 1 < len && std::uint8_t(b[s + 1]) == STX)
            ++s;
        pos = s;
        if (s == len - 1)
            return {};
        const qsizetype cmdPos = s + 1;
        const auto cmd = std::uint8_t(b[cmdPos]);
        const int n = m_rules.IsExtendedCommand(cmd) ? m_rules.ExtendedCommandLength(cmd, b, cmdPos)
                                                     : m_rules.LegacyCommandLength(cmd);
        if (n <= 0) {
            // No command of the link: this STX was line noise. The next frame
            // starts at a later STX.
            pos = s + 1;
            continue;
        }
        // n counts the command byte but not the ETX. For STX 'F' 'I' ETX, cmdPos is 1, len 4 and n
        // 2: the 3 bytes there are the n + 1 needed, the ETX is found at index 3, and 'F' 'I' is
        // returned with pos at 4.
        if (len - cmdPos < n + 1)
            return {}; // the ETX has not arrived: keep the frame from its STX
        if (std::uint8_t(b[cmdPos + n]) != ETX) {
            // No ETX where the frame ends: not a frame. Resynchronise on the
            // next STX.
            pos = s + 1;
            continue;
        }
        pos = cmdPos + n + 1;
        return b.mid(cmdPos, n);
    }
}

QList<QByteArray> TXstFrameParser::Resync()
{
    // Called when the line has been quiet while an incomplete frame waited:
    // a frame is sent in one go, so what waits is the start of a frame that
    // never came (noise). Its STX is dropped and the rest cut again, until
    // nothing but complete frames were found.
    QList<QByteArray> frames;
    m_dlePending = false;
    // Example: a stray STX 'B' followed by STX 'F' 'I' ETX. 'B' claims 130 bytes, so the parser
    // would go on waiting. Dropping the first STX leaves 'B' STX 'F' 'I' ETX, from which 'F' 'I'
    // is cut; the next round finds no STX and ends. The loop is finite, as each round removes at
    // least one byte.
    for (;;) {
        const qsizetype s = m_frame.indexOf(char(STX));
        if (s < 0) {
            m_frame.clear();
            return frames;
        }
        m_frame.remove(0, s + 1);
        qsizetype pos = 0;
        for (;;) {
            QByteArray f = ExtractFrame(pos);
            if (f.isEmpty())
                break;
            frames.append(std::move(f));
        }
        m_frame.remove(0, std::min(pos, m_frame.size()));
    }
}

void TXstFrameParser::Reset()
{
    m_ring.clear();
    m_frame.clear();
    m_dlePending = false;
}

// ---- Lamp ---------------------------------------------------------------------

TXstLed::TXstLed(QWidget *parent) : QWidget(parent), m_color(255, 0, 0)
{
    setMinimumSize(25, 25);
}

void TXstLed::SetColor(const QColor &c)
{
    m_color = c;
    update();
}

void TXstLed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(m_color);
    // Four pixels are left for the 2 pixel pen: at the minimum size of 25 the circle is 21 wide
    // and starts at (25 - 21) / 2 = 2.
    const int d = std::min(width(), height()) - 4;
    p.drawEllipse((width() - d) / 2, (height() - d) / 2, d, d);
}

// ---- Driver -------------------------------------------------------------------

TXstTreiber::BusyGuard::BusyGuard(TXstTreiber *d) : m_d(d)
{
    ++m_d->m_busy;
}

// Only the outermost guard acts. It carries out what was put off while calls were on the stack:
// first the owner's deletion that eventFilter held back, then the driver's own. Both use
// deleteLater, because members of the driver may still be running when the guard goes.
TXstTreiber::BusyGuard::~BusyGuard()
{
    if (--m_d->m_busy > 0)
        return;
    if (m_d->m_ownerDeletePending && m_d->m_owner) {
        m_d->m_ownerDeletePending = false;
        m_d->m_owner->deleteLater();
    }
    if (m_d->m_freePending || m_d->m_ownerGone)
        m_d->deleteLater();
}

// The widget gets no Qt parent, so the owner's destruction doesn't delete it directly. The
// destroyed signal and the event filter connect the two lifetimes instead, which lets a running
// exchange unwind first.
TXstTreiber::TXstTreiber(QWidget *owner)
    : QWidget(nullptr, Qt::Window), m_parser(*this), m_owner(owner)
{
    setObjectName(QStringLiteral("XstTreiber"));
    setWindowTitle(QStringLiteral("Xst Base Station Driver"));
    resize(398, 611);

    auto *layout = new QVBoxLayout(this);
    m_led = new TXstLed(this);
    m_led->setObjectName(QStringLiteral("COMPortLED"));
    m_led->setToolTip(Translate(QStringLiteral("Status der SI-Station")));
    layout->addWidget(m_led, 0, Qt::AlignLeft);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    auto *group1 = new QGroupBox(QStringLiteral("Communication flow trace"), splitter);
    group1->setObjectName(QStringLiteral("GroupBox1"));
    auto *l1 = new QVBoxLayout(group1);
    m_waitLabel = new QLabel(QStringLiteral("Please wait a moment..."), group1);
    m_waitLabel->setObjectName(QStringLiteral("Label1"));
    m_waitLabel->setStyleSheet(QStringLiteral("color: red"));
    m_waitLabel->hide();
    m_trace = new QPlainTextEdit(group1);
    m_trace->setObjectName(QStringLiteral("fld_Trace"));
    m_trace->setReadOnly(true);
    l1->addWidget(m_waitLabel);
    l1->addWidget(m_trace);
    auto *group2 = new QGroupBox(QStringLiteral("Transponder dump"), splitter);
    group2->setObjectName(QStringLiteral("GroupBox2"));
    auto *l2 = new QVBoxLayout(group2);
    m_dump = new QPlainTextEdit(group2);
    m_dump->setObjectName(QStringLiteral("fld_Dump"));
    m_dump->setReadOnly(true);
    l2->addWidget(m_dump);
    splitter->addWidget(group1);
    splitter->addWidget(group2);
    splitter->setSizes({450, 148});
    layout->addWidget(splitter, 1);

    if (owner) {
        const QRect g = owner->frameGeometry();
        move(std::max(0, g.left() - width()), g.top());
        resize(width(), std::max(owner->height(), 100));
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + owner->windowTitle());
        connect(owner, &QObject::destroyed, this, &TXstTreiber::OwnerGone);
        owner->installEventFilter(this);
    }

    // Defaults for the port, set before the stored settings are loaded. The input timeout follows
    // the load, so it is 5000 whatever the load did.
    m_port.PortName = QStringLiteral("/dev/ttyS1");
    m_port.Port = cp::PortCustom;
    m_port.LoadPortSettings();
    m_port.InputTimeout = 5000;
    connect(&m_port, &TCommPortDriver::ReceiveData, this, &TXstTreiber::ComPortReceiveData);
    // The port closed itself (the device went away): the lamp shows it at
    // once, and the owner hears "nicht bereit" as of any other failure once
    // the port's signal has returned. The next command opens the port again.
    connect(&m_port, &TCommPortDriver::PortFailed, this, [this](const QString &reason) {
        Trace(QStringLiteral("*** port: ") + reason);
        AutomaticMode = false;
        ResetBuffers();
        SetLed(1);
        QMetaObject::invokeMethod(
            this, [this] { runGuarded([this] { ReportError(ErrNotReady, {}); }); }, Qt::QueuedConnection);
    });
    m_resyncTimer = new QTimer(this);
    m_resyncTimer->setSingleShot(true);
    m_resyncTimer->setInterval(QuietResyncMs);
    // The timer fires from the event loop, where no caller could catch an exception; runGuarded
    // takes that part, and the guard keeps the driver alive while the frames found are handled.
    connect(m_resyncTimer, &QTimer::timeout, this, [this] {
        BusyGuard busy(this);
        runGuarded([this] { ResyncInput(); });
    });
    XstGlobalDebug() = false;
    Debug = false;
    SetLed(1);
}

TXstTreiber::~TXstTreiber()
{
    if (m_owner)
        m_owner->removeEventFilter(this);
    if (m_waitLoop)
        m_waitLoop->quit();
}

// Use this in place of delete: with a call in progress the driver is only marked and hidden, and
// the running wait is woken so that it aborts. The last BusyGuard then deletes it. A null driver
// is accepted.
void TXstTreiber::Free(TXstTreiber *driver)
{
    if (!driver)
        return;
    if (driver->m_busy > 0) {
        driver->m_freePending = true;
        driver->hide();
        if (driver->m_waitLoop)
            driver->m_waitLoop->quit();
        return;
    }
    delete driver;
}

// m_owner is cleared first, so that nothing reaches the dying widget. During an exchange the wait
// is woken and ends by a silent abort, and the last BusyGuard deletes the driver; otherwise the
// deletion is queued here.
void TXstTreiber::OwnerGone()
{
    m_owner = nullptr;
    m_ownerGone = true;
    if (m_busy > 0) {
        if (m_waitLoop)
            m_waitLoop->quit();
        return;
    }
    deleteLater();
}

bool TXstTreiber::eventFilter(QObject *watched, QEvent *event)
{
    // The owner's deferred deletion waits until no exchange of this driver
    // is on the stack.
    if (watched == m_owner && event->type() == QEvent::DeferredDelete && m_busy > 0) {
        m_ownerDeletePending = true;
        if (m_waitLoop)
            m_waitLoop->quit();
        // True swallows the event, so the owner stays alive for now; BusyGuard calls deleteLater
        // on it again once the stack is clear.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TXstTreiber::closeEvent(QCloseEvent *event)
{
    XstGlobalDebug() = false;
    QWidget::closeEvent(event);
}

// ---- Hooks --------------------------------------------------------------------

bool TXstTreiber::IsAck(const QByteArray &reply) const
{
    return !reply.isEmpty() && std::uint8_t(reply[0]) == ACK;
}

// Remembers the error and then either shows it and sets the station's state at once or, with
// AsyncErrors, only posts DrvError and leaves both to ShowLastError. Exceptions end here, so
// callers that must stop have to call silentAbort themselves after this returns.
void TXstTreiber::ReportError(int code, const QByteArray &frame)
{
    if (ErrorsSuppressed)
        return;
    try {
        const QString text = ErrorText(code, frame);
        if (Debug)
            Trace(Translate(QStringLiteral("*** Fehler: ")) + text);
        LastError = code;
        LastErrorFrame = frame;
        if (!AsyncErrors) {
            ShowError(text);
            SetStatus(code);
        } else {
            PostDrvError();
        }
    } catch (const ESilentAbort &) {
    } catch (...) {
        presentError(std::current_exception());
    }
}

void TXstTreiber::ShowLastError()
{
    if (LastError == 0)
        return;
    ShowError(ErrorText(LastError, LastErrorFrame));
    SetStatus(LastError);
}

// Errors after which the station can't be used close the port; others start the session anew.
// InitDevice may fail and report ErrNotReady, which leads back here, but that code takes the
// closing branch, so the recursion ends.
void TXstTreiber::SetStatus(int code)
{
    SetLed(code + 1);
    if (code == ErrNotReady || code == ErrNeedsNewerStation || code == ErrExtendedProtocol) {
        ClosePort();
        SetLed(1);
    } else {
        InitDevice();
    }
}

void TXstTreiber::ReadCard() {}

// CardNumber and CardKind must be set before a call with true, because ReadCard starts from here
// and may run a whole exchange before this returns. The counter is raised for removals too, so a
// running read can tell that the card in the field has changed.
void TXstTreiber::SetCardInField(bool present)
{
    ++m_cardEvents;
    CardInField = present;
    if (!present) {
        CardNumber = -1;
        CardKind = 0;
    } else {
        ReadCard();
    }
}

bool TXstTreiber::IsExtendedCommand(std::uint8_t cmd) const
{
    // Besides the extended commands of the design (0xF0 and above), every
    // frame of the extended protocol (command bytes from 0x80 on, except the
    // legacy replies 0xC4 and 0xCA) is cut by its length byte, so that such a
    // frame is recognised rather than swallowing the buffer.
    return cmd >= 0x80 && cmd != 0xC4 && cmd != 0xCA;
}

// Length of a frame including the command byte but not the ETX: 2 for 'F' covers 'F' and the
// letter behind it. 0 means unknown and makes the parser skip the STX as noise; this holds for
// 0xC4 and 0xCA too unless a subclass gives their length.
int TXstTreiber::LegacyCommandLength(std::uint8_t cmd) const
{
    switch (cmd) {
    case 'A': return 18;
    case 'B': return 130;
    case 'C': case 'E': case 'F': case 'G': case 'I': case 'K': case 'L': return 2;
    case 'D': case 'M': return 3;
    case 'H': return 1;
    case 'b': return 4;
    case 'f': return 8;
    default: return 0;
    }
}

int TXstTreiber::ExtendedCommandLength(std::uint8_t cmd, const QByteArray &buf, qsizetype cmdPos) const
{
    if (cmd < 0x80)
        return 0;
    // The length byte hasn't arrived. 255 is more than the buffer holds from here on, so
    // ExtractFrame keeps the frame and asks again when more bytes are there.
    if (cmdPos + 1 >= buf.size())
        return 255;
    // The four extra bytes are the command, the length byte and a two-byte CRC: a length byte of 3
    // gives 7, with the ETX behind them.
    return std::uint8_t(buf[cmdPos + 1]) + 4;
}

// False means the frame was not consumed. ProcessQueue then checks whether it belongs to the
// extended protocol, and DispatchFrames leaves it in the queue as a possible reply.
bool TXstTreiber::HandleMessage(const QByteArray &)
{
    return false;
}

void TXstTreiber::ResetBuffers()
{
    m_parser.Reset();
    MessageQueue.clear();
    if (m_resyncTimer)
        m_resyncTimer->stop();
}

// Old bytes and frames are dropped before connecting, so that nothing from an earlier session
// passes for an answer. On failure the error is reported and the caller is left by a silent abort;
// code after a call may rely on an open port.
void TXstTreiber::OpenPort()
{
    ResetBuffers();
    if (!m_port.Connect()) {
        Trace(QStringLiteral("*** ") + m_port.DevicePath() + QStringLiteral(": ") + m_port.ErrorString());
        ReportError(ErrNotReady, {});
        silentAbort();
    }
    SetLed(0);
    QThread::msleep(75);
}

void TXstTreiber::ClosePort()
{
    AutomaticMode = false;
    m_port.Disconnect();
    SetLed(1); // the lamp shows the port closed
    if (!m_port.SavePortSettings())
        Trace(QStringLiteral("*** ") + FileWriteErrorText(paths::settingsFile()));
}

// Opens the port afresh and asks the station for a sign of life with 'H'. Automatic mode stays off
// until the answer has been checked, since ProcessQueue would otherwise take the reply out of the
// queue before SendAndWait sees it.
void TXstTreiber::InitDevice()
{
    CardInField = false;
    ResetBuffers();
    if (m_port.Connected())
        ClosePort();
    OpenPort();
    // This check gets one second in place of five. The value is shared by the drivers, so it is
    // restored in the catch branch as well as after a reply.
    XstWaitTime() = 1;
    AutomaticMode = false;
    QByteArray reply;
    try {
        reply = SendAndWait(Command({'H'}));
    } catch (...) {
        XstWaitTime() = 5;
        throw;
    }
    XstWaitTime() = 5;
    if (reply.isEmpty() || reply[0] != 'H') {
        ReportError(ErrNotReady, {});
        silentAbort();
    }
    ResetBuffers();
    AutomaticMode = true;
    CardNumber = -1;
    CardKind = 0;
    NotifyOwner = true;
}

// A state outside 0 to 3 gives black. SetStatus passes the error code plus one, so the codes and
// these cases belong together.
void TXstTreiber::SetLed(int state)
{
    QColor c;
    switch (state) {
    case 0: c = QColor(0, 255, 0); break;
    case 1: c = QColor(255, 0, 0); break;
    case 2: c = QColor(255, 0, 255); break;
    case 3: c = QColor(240, 202, 166); break;
    default: c = QColor(0, 0, 0); break;
    }
    m_led->SetColor(c);
}

// Empties the queue before a read starts: ReadCard waits for replies in the same queue, and a
// leftover frame would be taken for one. Several insertions in one batch therefore lead to a
// single read, with the number and kind of the last. Each frame is removed before it is handled,
// as the handling may come back to the queue.
void TXstTreiber::ProcessQueue()
{
    bool readDue = false;
    while (!MessageQueue.isEmpty()) {
        QByteArray f = MessageQueue.takeFirst();
        const auto cmd = std::uint8_t(f[0]);
        if (cmd == 'F') {
            // Padding a short frame makes the test of its second byte valid; the blank then
            // matches neither letter and ends as an unknown command.
            if (f.size() < 2)
                f.append(' ');
            if (f[1] == 'I') {
                readDue = true;
                CardNumber = -1;
                CardKind = 5;
            } else if (f[1] == 'O') {
                SetCardInField(false);
            } else {
                ReportError(ErrUnknownCommand, f);
            }
        } else if (cmd == 'f') {
            if (f.size() < 2)
                f.append(' ');
            if (const auto n = DecodeCardNumberFrame(f)) {
                readDue = true;
                CardNumber = *n;
                CardKind = 6;
            } else {
                ReportError(ErrRead, f);
            }
        } else if (!HandleMessage(f) && IsExtendedProtocolFrame(f)) {
            ReportExtendedProtocol(f);
        }
    }
    if (readDue)
        SetCardInField(true);
}

QString TXstTreiber::ErrorText(int code, const QByteArray &frame) const
{
    const QString name = Translate(XstDeviceName().isEmpty() ? QStringLiteral("SI-Station") : XstDeviceName());
    switch (code) {
    case ErrRead:
        return name + u' ' + Translate(QStringLiteral(": Lesefehler"));
    case ErrCommunication:
        return name + u' ' + Translate(QStringLiteral(": Kommunikationsfehler"));
    case ErrUnknownCommand:
        return name + u' ' + Translate(QStringLiteral(": Befehl unbekannt: ")) + QString::fromLatin1(frame);
    case ErrNotReady:
        return name + u' ' + Translate(QStringLiteral("nicht bereit"));
    case ErrNeedsNewerStation:
        return Translate(QStringLiteral("Fuer diese Funktion wird die neueste Version der SI-Stationen benoetigt."));
    case ErrExtendedProtocol:
        return name + u' ' +
               Translate(QStringLiteral(": Die Station ist auf das erweiterte Protokoll eingestellt.\\\\n"
                                        "Stellen Sie sie mit SI-Config auf das Standard-Protokoll um."));
    default:
        return name + u' ' + Translate(QStringLiteral(": Allgemeiner Fehler, Code:")) + u' ' +
               QString::number(code);
    }
}

// ---- Framing ------------------------------------------------------------------

QByteArray TXstTreiber::BuildFrame(const QByteArray &command)
{
    QByteArray out;
    out.reserve(command.size() * 2 + 2);
    bool legacy = false;
    if (command.size() >= 2) {
        const auto cmd = std::uint8_t(command[1]);
        legacy = cmd < 0x80 || cmd == 0xC4 || cmd == 0xCA;
    }
    out.append(char(WakeUp));
    if (command.size() > 1)
        out.append(char(STX));
    for (qsizetype i = 0; i < command.size(); ++i) {
        const auto b = std::uint8_t(command[i]);
        if (legacy && i >= 2 && i < command.size() - 1 && b < 0x20)
            out.append(char(DLE));
        out.append(char(b));
    }
    return out;
}

// The last byte must equal the sum of the bytes between it and the command byte, modulo 256. For
// 'B' 0xF0 0x20 0x10 the sum is 0x110, which leaves 0x10, so the frame passes. The command byte is
// not part of the sum.
bool TXstTreiber::CheckSum(const QByteArray &frame)
{
    if (frame.size() < 2)
        return false;
    std::uint8_t sum = 0;
    for (qsizetype i = 1; i < frame.size() - 1; ++i)
        sum = std::uint8_t(sum + std::uint8_t(frame[i]));
    return sum == std::uint8_t(frame[frame.size() - 1]);
}

// CRC with the polynomial 0x8005. The first two bytes are the starting value, and the rest is
// shifted in bit by bit, a word at a time. With an even count the last round shifts in a zero
// word; with an odd count it takes the last byte as the high half. Example: 00 01 00 starts with
// 0x0001 and has one round, whose sixteenth shift pushes the 1 out and gives 0x8005.
std::uint16_t TXstTreiber::CalcCrc(const QByteArray &data)
{
    const qsizetype count = data.size();
    if (count < 2)
        return 0;
    auto byte = [&](qsizetype i) { return std::uint16_t(std::uint8_t(data[i])); };
    std::uint16_t crc = std::uint16_t(byte(0) << 8 | byte(1));
    if (count == 2)
        return crc;
    qsizetype pos = 2;
    for (qsizetype round = count / 2; round > 0; --round) {
        std::uint16_t word;
        if (round > 1) {
            word = std::uint16_t(byte(pos) << 8 | byte(pos + 1));
            pos += 2;
        } else {
            word = (count & 1) ? std::uint16_t(byte(pos) << 8) : 0;
        }
        for (int bit = 0; bit < 16; ++bit) {
            const bool top = crc & 0x8000;
            crc = std::uint16_t(crc << 1);
            if (word & 0x8000)
                ++crc;
            if (top)
                crc ^= 0x8005;
            word = std::uint16_t(word << 1);
        }
    }
    return crc;
}

bool TXstTreiber::CheckCrc(const QByteArray &frame)
{
    if (frame.size() < 4)
        return false;
    // The CRC is stored high byte first at the end of the frame and covers everything before it,
    // the command and length bytes included.
    const std::uint16_t crc = CalcCrc(frame.left(frame.size() - 2));
    return crc == std::uint16_t(std::uint8_t(frame[frame.size() - 2]) << 8 | std::uint8_t(frame[frame.size() - 1]));
}

bool TXstTreiber::IsExtendedProtocolFrame(const QByteArray &frame)
{
    if (frame.isEmpty())
        return false;
    const auto cmd = std::uint8_t(frame[0]);
    return cmd >= 0x80 && cmd != 0xC4 && cmd != 0xCA;
}

void TXstTreiber::ReportExtendedProtocol(const QByteArray &frame)
{
    Trace(QStringLiteral("*** extended protocol frame ") + QString::fromLatin1(frame.left(8).toHex(' ')));
    if (m_extendedReported)
        return;
    // Such a station may send many of these frames. The flag is set before the report, because the
    // report can run an event loop in which the next frame arrives; later frames are only traced.
    m_extendedReported = true;
    ReportError(ErrExtendedProtocol, frame);
}

// ---- Exchanges ----------------------------------------------------------------

bool TXstTreiber::WaitFor(const std::function<bool()> &done, int ms)
{
    BusyGuard busy(this);
    auto aborted = [this] { return m_freePending || m_ownerGone || m_ownerDeletePending; };
    if (!done() && !aborted()) {
        QEventLoop loop;
        // Waits can nest. DispatchFrames and the abort paths wake only the innermost loop, so the
        // outer one is remembered and put back afterwards.
        QEventLoop *outer = m_waitLoop;
        m_waitLoop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(ms);
        while (!done() && !aborted() && timer.isActive())
            loop.exec();
        m_waitLoop = outer;
    }
    // The outer wait is woken too, so that it sees the same flags and unwinds in turn.
    if (aborted()) {
        // The owner no longer waits for this exchange: end it quietly.
        if (m_waitLoop)
            m_waitLoop->quit();
        silentAbort();
    }
    return done();
}

// Sends a command and returns the first frame in the queue, which may be a card report in place of
// the answer, so callers must check the command byte. AutomaticMode must be off. A failed write or
// a timeout closes the port and leaves by a silent abort, so an empty result never stands for "no
// answer".
QByteArray TXstTreiber::SendAndWait(const QByteArray &command)
{
    BusyGuard busy(this);
    const QByteArray framed = BuildFrame(command);
    if (Debug)
        TraceBytes(framed, false);
    if (!m_port.Connected())
        OpenPort();
    // What waits is no reply to this command; a card report stays (it then
    // is the reply: the card in the field has changed).
    MessageQueue.removeIf([](const QByteArray &f) { return f.isEmpty() || (f[0] != 'F' && f[0] != 'f'); });
    const bool written = m_port.SendData(framed);
    if (written && WaitFor([this] { return !MessageQueue.isEmpty(); }, int(XstWaitTime()) * 1000 * XstWaitStretch())) {
        QByteArray reply = MessageQueue.takeFirst();
        // Other frames behind the reply are dropped, except the station's
        // card reports (a card pulled, the next card in): they are handled
        // once the exchange has ended.
        MessageQueue.removeIf([](const QByteArray &f) { return f.isEmpty() || (f[0] != 'F' && f[0] != 'f'); });
        return reply;
    }
    // Closed here and not left to the report: ReportError does nothing to the port when errors are
    // suppressed or delivered later.
    ClosePort();
    SetLed(1);
    ResetBuffers();
    ReportError(ErrNotReady, {});
    silentAbort();
}

// Sends without waiting. Whatever the station answers arrives later through DispatchFrames.
void TXstTreiber::SendCommand(const QByteArray &command)
{
    const QByteArray framed = BuildFrame(command);
    if (Debug)
        TraceBytes(framed, false);
    if (!m_port.Connected())
        OpenPort();
    if (!m_port.SendData(framed)) {
        ClosePort();
        SetLed(1);
        ResetBuffers();
        ReportError(ErrNotReady, {});
        silentAbort();
    }
}

// The port is closed for the dialog and stays closed afterwards; the next SendAndWait or
// SendCommand opens it with the new settings.
void TXstTreiber::ConfigurePort()
{
    ClosePort();
    SetLed(1);
    auto dialog = TComDrv32CfgForm::CreateForPort(m_owner, m_port, QString());
    CenterOnActiveForm(dialog.get());
    QPointer<TComDrv32CfgForm> alive(dialog.get());
    BusyGuard busy(this);
    const int result = dialog->exec();
    // The nested event loop of the dialog may have destroyed it together with its parent. The
    // pointer is then given up without a delete, which would be the second one.
    if (!alive) {
        (void)dialog.release(); // freed with its parent window
        return;
    }
    if (result == QDialog::Accepted && !m_port.SavePortSettings())
        ShowFileWriteError(paths::settingsFile());
}

void TXstTreiber::PlaceLed(QWidget *parent)
{
    m_led->setParent(parent);
    if (parent) {
        if (!parent->layout()) {
            auto *l = new QVBoxLayout(parent);
            l->setContentsMargins(0, 0, 0, 0);
        }
        parent->layout()->addWidget(m_led);
    }
    // Qt hides a widget when its parent changes, so the lamp must be shown again.
    m_led->show();
}

void TXstTreiber::CheckDebugKey()
{
    if (!DeviceDebugRequested())
        return;
    Debug = true;
    XstGlobalDebug() = true;
    show();
    DumpCard(QByteArray(SIImageSize, 0));
    if (m_owner)
        m_owner->activateWindow();
}

// ---- Receiving ----------------------------------------------------------------

void TXstTreiber::ComPortReceiveData(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (!m_parser.Receive(bytes))
        Trace(QStringLiteral("*** receive buffer overflow: buffers reset"));
    if (Debug)
        TraceBytes(bytes, true);
    // Several chunks that arrive before the event loop gets round to them share one queued call;
    // the cutting never runs inside the port's signal.
    if (!m_receivePosted) {
        m_receivePosted = true;
        QMetaObject::invokeMethod(this, &TXstTreiber::WMDrvReceive, Qt::QueuedConnection);
    }
}

void TXstTreiber::WMDrvReceive()
{
    // Cleared before the work, not after it: a card read started from ProcessInput waits in a
    // nested loop, and its replies can only be processed if a new call may be posted meanwhile.
    m_receivePosted = false;
    BusyGuard busy(this);
    runGuarded([this] { ProcessInput(); });
}

void TXstTreiber::ProcessInput()
{
    if (!m_parser.HasInput())
        return;
    bool overflow = false;
    const QList<QByteArray> frames = m_parser.Process(&overflow);
    if (overflow)
        Trace(QStringLiteral("*** frame buffer overflow: buffers reset"));
    // Bytes that wait for the rest of their frame: when the line stays quiet,
    // they were noise (see ResyncInput).
    if (m_parser.FrameBuffer().isEmpty())
        m_resyncTimer->stop();
    else
        m_resyncTimer->start();
    DispatchFrames(frames);
}

void TXstTreiber::ResyncInput()
{
    // With fresh bytes waiting the line isn't quiet, and ProcessInput will deal with them together
    // with the partial frame.
    if (m_parser.HasInput() || m_parser.FrameBuffer().isEmpty())
        return;
    Trace(QStringLiteral("*** line noise dropped: ") + QString::fromLatin1(m_parser.FrameBuffer().left(16).toHex(' ')));
    DispatchFrames(m_parser.Resync());
}

// Outside automatic mode, and with no card in the field, HandleMessage gets the frames from the
// front until it refuses one; that one stays, as it may be the awaited reply. With a card in the
// field the frames are left untouched for the running read.
void TXstTreiber::DispatchFrames(const QList<QByteArray> &frames)
{
    MessageQueue.append(frames);
    if (AutomaticMode) {
        if (!MessageQueue.isEmpty())
            ProcessQueue();
    } else if (!CardInField) {
        while (!MessageQueue.isEmpty() && HandleMessage(MessageQueue.first()))
            MessageQueue.removeFirst();
    }
    // A waiting exchange looks at what arrived (it waits on when its
    // condition does not hold yet).
    if (m_waitLoop && !frames.isEmpty())
        m_waitLoop->quit();
}

// Queued, so the owner's handler runs from the event loop and not in the middle of the code that
// reports the card.
void TXstTreiber::PostDrvData()
{
    QMetaObject::invokeMethod(this, &TXstTreiber::DrvData, Qt::QueuedConnection);
}

void TXstTreiber::PostDrvError()
{
    QMetaObject::invokeMethod(this, &TXstTreiber::DrvError, Qt::QueuedConnection);
}

// ---- Trace --------------------------------------------------------------------

void TXstTreiber::Trace(const QString &line)
{
    if (!Debug)
        return;
    if (m_trace->blockCount() > 500) {
        const QStringList lines = m_trace->toPlainText().split(u'\n');
        m_trace->setPlainText(lines.mid(lines.size() - 200).join(u'\n'));
    }
    m_trace->appendPlainText(line);
}

void TXstTreiber::TraceBytes(const QByteArray &bytes, bool received)
{
    QString line = received ? QStringLiteral("L ") : QStringLiteral("S ");
    for (char c : bytes) {
        line += QStringLiteral(" %1").arg(std::uint8_t(c), 2, 16, QLatin1Char('0')).toUpper();
        // Each byte takes three characters, so with the two-character prefix the first line is cut
        // after 83 bytes (2 + 3 * 83 = 251). Continuation lines carry no prefix.
        if (line.size() > 250) {
            Trace(line);
            line.clear();
        }
    }
    if (!line.isEmpty())
        Trace(line);
}

// Shows the first 128 bytes as 8 rows of 16. A shorter image is filled up with 00 on display, so
// those zeros can't be told from real ones.
void TXstTreiber::DumpCard(const QByteArray &image)
{
    const QString block = Translate(QStringLiteral("Block"));
    for (int row = 0; row < 8; ++row) {
        QString line = block + u' ' + QString::number(row) + QStringLiteral("  ");
        for (int i = 0; i < 16; ++i) {
            const qsizetype at = row * 16 + i;
            const auto b = at < image.size() ? std::uint8_t(image[at]) : 0;
            line += QStringLiteral(" %1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        }
        m_dump->appendPlainText(line);
    }
    m_dump->appendPlainText(QString());
    // Trimming from above 3000 lines down to 1000 makes the costly rebuild of the text rare; the
    // time is added as the last line kept.
    if (m_dump->blockCount() > 3000) {
        QStringList lines = m_dump->toPlainText().split(u'\n');
        lines.append(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        m_dump->setPlainText(lines.mid(lines.size() - 1000).join(u'\n'));
    }
}

} // namespace rdesk
