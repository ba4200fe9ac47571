/*
 * Runs the conversation with an Emit card reader on a serial port and shows its bytes in a trace
 * window. Received bytes go to m_stream, and a queued call cuts them into records in m_queue. From
 * there either a waiting command takes its reply, or, while m_autoDispatch is on, the records are
 * decoded into m_cards and the owner is told by a queued DrvData. Commands wait in nested event
 * loops, so a command has to switch dispatch off first, and deletions are held back meanwhile.
 * Failed exchanges leave by silentAbort, and their callers restore the shared wait time and flags.
 */
#include "devices/emit/EmitDriv.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/WKZeit.h"
#include "devices/sportident/ComDrv32Cfg.h"
#include "devices/sportident/XstDriv.h"
#include "frame/ShortDate.h"
#include "platform/CPDrv.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace rdesk {

namespace {

bool s_debugRequested = false;
// While empty, DebugFolder falls back to the Log folder below the program folder.
QString s_debugFolder;

// Once the trace holds more than 500 lines it is cut to its last 200, so the costly rebuild of the
// text does not run again for each new line.
constexpr int TraceMaxLines = 500;
constexpr int TraceKeepLines = 200;
// Each byte takes three characters (blank and two hex digits) and a line ends once it is longer
// than 250, so a full line holds 84 bytes (252 characters).
constexpr int TraceLineWidth = 250;

} // namespace

// An invalid time gives the text of day 0 with 00:00:00, not an empty string. For a valid one the
// date is converted at midnight, so ShortDateText gets whole days and the time is added as text.
QString EmitDateTimeText(const QDateTime &t)
{
    if (!t.isValid())
        return ShortDateText(0) + QStringLiteral(" 00:00:00");
    return (ShortDateText(DateTimeToDays(QDateTime(t.date(), QTime(0, 0)))) + QLatin1Char(' ')
            + t.time().toString(QStringLiteral("hh:mm:ss")))
        .trimmed();
}

// Keeps the driver and the windows above it alive while it waits: deferred
// deletions of any of them are held back (and end the wait) and carried out
// when the outermost wait returns.
class TEmitWaitGuard
{
public:
    explicit TEmitWaitGuard(TEmitTreiber *d) : m_d(d)
    {
        // Only the outermost wait clears the request and installs the filters. A nested wait must
        // leave m_deleteRequested as it is, or a deletion asked for during the outer wait would be
        // forgotten.
        if (m_d->m_waitDepth++ == 0) {
            m_d->m_deleteRequested = false;
            // Deleting any ancestor deletes the driver too, so the whole parent chain is watched.
            // The driver's own deletion arrives in event() instead.
            for (QObject *o = m_d->parent(); o; o = o->parent()) {
                o->installEventFilter(m_d);
                m_d->m_watched.append(o);
            }
        }
    }
    ~TEmitWaitGuard()
    {
        // The depth reaches 0 before the deletions are posted again; HoldDeletion then lets them
        // pass.
        if (--m_d->m_waitDepth > 0)
            return;
        // The list holds QPointers because a watched object may have been deleted directly,
        // without a deferred event, while the wait ran.
        for (const QPointer<QObject> &o : std::as_const(m_d->m_watched)) {
            if (o)
                o->removeEventFilter(m_d);
        }
        m_d->m_watched.clear();
        // The list is emptied before anything is posted, so the next wait starts with none.
        // deleteLater only posts an event: nothing is destroyed while this destructor and its
        // callers are still on the stack.
        const auto deletes = std::exchange(m_d->m_deferredDeletes, {});
        for (const QPointer<QObject> &o : deletes) {
            if (o)
                o->deleteLater();
        }
    }
    TEmitWaitGuard(const TEmitWaitGuard &) = delete;
    TEmitWaitGuard &operator=(const TEmitWaitGuard &) = delete;

private:
    TEmitTreiber *m_d;
};

// ---- Status lamp ------------------------------------------------------------

TEmitLed::TEmitLed(QWidget *parent) : QWidget(parent), m_color(Qt::red)
{
    setObjectName(QStringLiteral("COMPortLED"));
    setMinimumSize(25, 25);
}

void TEmitLed::SetColor(const QColor &c)
{
    m_color = c;
    // repaint() draws at once. update() would wait for the event loop, which does not run while
    // WaitForMilliseconds sleeps.
    repaint();
}

void TEmitLed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(m_color);
    // Two pixels less than the shorter side leave room for the outline: a 25 x 25 lamp gets a
    // circle of 23, set 1 pixel in from the left and top.
    const int d = qMin(width(), height()) - 2;
    p.drawEllipse(QRect((width() - d) / 2, (height() - d) / 2, d, d));
}

// ---- Creation -----------------------------------------------------------------

TEmitTreiber::TEmitTreiber(QWidget *owner, quint8 deviceType)
    : QWidget(owner, Qt::Window), m_owner(owner), m_stream(deviceType), m_deviceType(deviceType)
{
    setObjectName(QStringLiteral("EmitTreiber"));
    resize(398, 611);

    m_led = new TEmitLed(this);
    m_led->setToolTip(Translate(QStringLiteral("Status des Emit-Geraetes")));
    m_led->setFixedSize(25, 25);

    m_group = new QGroupBox(QStringLiteral("Communication flow trace"), this);
    m_group->setObjectName(QStringLiteral("GroupBox1"));
    m_label = new QLabel(QStringLiteral("Please wait a moment..."), m_group);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setStyleSheet(QStringLiteral("color: red"));
    m_trace = new QPlainTextEdit(m_group);
    m_trace->setObjectName(QStringLiteral("fld_Trace"));
    m_trace->setReadOnly(true);
    m_trace->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_trace->setFont(QFont(QStringLiteral("Monospace")));
    // Mouse events of a scroll area go to its viewport, so the double click that prints the trace
    // is caught there.
    m_trace->viewport()->installEventFilter(this);
    m_btnAus = new QPushButton(QStringLiteral("Close Port"), m_group);
    m_btnAus->setObjectName(QStringLiteral("BtnAus"));
    connect(m_btnAus, &QPushButton::clicked, this, [this] { runGuarded([this] { ClosePort(); }); });

    auto *gl = new QVBoxLayout(m_group);
    gl->addWidget(m_label);
    gl->addWidget(m_trace, 1);
    gl->addWidget(m_btnAus, 0, Qt::AlignLeft);
    auto *l = new QVBoxLayout(this);
    l->addWidget(m_led, 0, Qt::AlignLeft);
    l->addWidget(m_group, 1);

    m_port = new TCommPortDriver(this);
    m_port->setObjectName(QStringLiteral("ComPort"));
    // The Emit reader keeps its port apart from the SportIdent station's, so
    // that a switch of the chip system finds each where it was left.
    m_port->Section = QStringLiteral("ComPortEmit");
    m_port->FallbackSection = QStringLiteral("ComPort");
    // The sections must be named before this call, since it reads by them. The values fixed below
    // are set after it, so they hold whatever the settings contain.
    m_port->LoadPortSettings();
    m_port->HwFlow = cp::HwFlowNone;
    m_port->EnableDTROnOpen = false;
    m_port->InBufSize = 8192;
    m_port->OutBufSize = 8192;
    m_port->InputTimeout = 2000;
    SetBaudForDevice();
    connect(m_port, &TCommPortDriver::ReceiveData, this, [this](const QByteArray &data) {
        ComPortReceiveData(data);
    });
    connect(m_port, &TCommPortDriver::PortFailed, this, [this](const QString &) {
        // The device went away: the port is closed already. The owner hears
        // "nicht bereit" once the port's signal has returned.
        m_etrTimer->stop();
        // The lamp can change at once, but the error is queued: its message box and ClosePort must
        // not run inside the port's own signal.
        SetLed(LedError);
        QMetaObject::invokeMethod(
            this, [this] { runGuarded([this] { ReportError(ErrNotReady); }); }, Qt::QueuedConnection);
    });

    m_reinitTimer = new QTimer(this);
    m_reinitTimer->setSingleShot(true);
    // Each chunk of bytes received while a reinit is pending restarts this timer, so it fires only
    // after the device has been silent for the whole interval.
    m_reinitTimer->setInterval(ReinitQuietMs);
    connect(m_reinitTimer, &QTimer::timeout, this, [this] { runGuarded([this] { ReinitWhenQuiet(); }); });

    m_etrTimer = new QTimer(this);
    m_etrTimer->setObjectName(QStringLiteral("ETRTimer"));
    m_etrTimer->setInterval(PollIntervalMs);
    // Single shot: ETRTimerTimer starts it again at the end of a complete poll cycle, so a cycle
    // that takes longer than the interval is not overtaken by the next.
    m_etrTimer->setSingleShot(true);
    connect(m_etrTimer, &QTimer::timeout, this, [this] { runGuarded([this] { ETRTimerTimer(); }); });

    // Beside the owner, as high as it.
    if (owner) {
        const QRect og = owner->frameGeometry();
        // The window stands to the left of the owner but not beyond the screen's left edge: with
        // the owner at 300 and a width of 398 the result would be -98 and becomes 0.
        move(qMax(0, og.left() - width()), og.top());
        resize(width(), qMax(owner->height(), 100));
        setWindowTitle(QStringLiteral("Emit Driver - ") + owner->windowTitle());
    } else {
        setWindowTitle(QStringLiteral("Emit Driver"));
    }
    // The trace window is a developer's window and stays in English, as the
    // SportIdent driver's.

    SetLed(LedError);
    SetWaitTime(2);
    SetDebugMode(false);
    CheckDebugKey();
}

TEmitTreiber::~TEmitTreiber()
{
    if (m_waitLoop)
        m_waitLoop->exit(1);
    if (m_debugFile.isOpen())
        m_debugFile.close();
}

// Records still queued were cut by the rules of the old type and would be decoded wrongly under
// the new one, so they go. Cards already decoded stay in m_cards.
void TEmitTreiber::SetDeviceType(quint8 type)
{
    m_deviceType = type;
    m_stream.SetDeviceType(type);
    m_queue.clear();
}

// Hands over all waiting cards and leaves the list empty. One DrvData is posted per card, so after
// two quick cards the first call may take both and the second find none; the caller has to accept
// an empty list.
QList<TEmitControlCard> TEmitTreiber::TakeCards()
{
    return std::exchange(m_cards, {});
}

bool TEmitTreiber::PortOpen() const
{
    return m_port->Connected();
}

void TEmitTreiber::PlaceLed(QWidget *panel)
{
    if (!panel)
        return;
    // The panel becomes the lamp's parent and so its owner. The fixed 25 x 25 size from the
    // constructor is lifted below, or the layout could not stretch the lamp to the panel.
    m_led->setParent(panel);
    m_led->setMinimumSize(0, 0);
    m_led->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (!panel->layout()) {
        auto *l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
    }
    panel->layout()->addWidget(m_led);
    // Changing the parent hides a widget, so the lamp has to be shown again.
    m_led->show();
}

void TEmitTreiber::SetLed(int state)
{
    switch (state) {
    case LedIdle:
        m_led->SetColor(QColor(0x00, 0xFF, 0x00));
        break;
    case LedError:
        m_led->SetColor(QColor(0xFF, 0x00, 0x00));
        break;
    case LedBusy:
        m_led->SetColor(QColor(0xFF, 0x00, 0xFF));
        break;
    case LedSky:
        m_led->SetColor(QColor(0xA6, 0xCA, 0xF0));
        break;
    default:
        m_led->SetColor(QColor(0, 0, 0));
        break;
    }
}

QString TEmitTreiber::DeviceCaption() const
{
    return Translate(QStringLiteral("Emit")) + QLatin1Char(' ') + EmitDeviceName(m_deviceType);
}

void TEmitTreiber::SetBaudForDevice()
{
    m_port->BaudRate = m_deviceType == EmitETR || m_deviceType == EmitRTR ? cp::Baud4800 : cp::Baud9600;
}

// ---- Shared values ------------------------------------------------------------

int TEmitTreiber::WaitTime() { return XstWaitTime(); }
// The value belongs to the SportIdent driver's globals and is shared with it. Methods here that
// change it therefore put back 2 seconds on every way out, also when they fail.
void TEmitTreiber::SetWaitTime(int seconds) { XstWaitTime() = std::uint16_t(seconds); }
bool TEmitTreiber::DebugMode() { return XstGlobalDebug(); }
// Also shared: switching debug mode here switches it for the SportIdent driver as well.
void TEmitTreiber::SetDebugMode(bool on) { XstGlobalDebug() = on; }

QString TEmitTreiber::DebugFolder()
{
    return s_debugFolder.isEmpty() ? paths::withSlash(paths::programFolder()) + QStringLiteral("Log")
                                   : s_debugFolder;
}

bool TEmitTreiber::DebugRequested()
{
    return s_debugRequested || DeviceDebugRequested();
}

void TEmitTreiber::SetDebugRequested(bool on) { s_debugRequested = on; }

void TEmitTreiber::SetDebugFolder(const QString &folder) { s_debugFolder = folder; }

// ---- Receiving ----------------------------------------------------------------

void TEmitTreiber::ComPortReceiveData(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    // No exception may pass into the port's signal. If one occurs, the unparsed bytes and
    // unhandled records are dropped and receiving goes on.
    try {
        SetLed(LedBusy);
        QByteArray stored = data;
        // This reader sends its bytes XORed with a constant. The mask is undone on a copy before
        // the stream and the trace see the data, so everything later works on plain bytes.
        if (m_deviceType == EmitReader250) {
            for (char &c : stored)
                c = char(quint8(c) ^ Emit250Xor);
        }
        m_stream.Append(stored);
        if (m_reinitPending)
            m_reinitTimer->start(); // the device is still sending
        if (XstGlobalDebug())
            TraceBytes(stored, true);
        // One parse call is posted however many chunks arrive before the event loop reaches it;
        // that call then takes all of them together.
        if (!m_parsePosted) {
            m_parsePosted = true;
            QMetaObject::invokeMethod(this, &TEmitTreiber::WMDrvReceive, Qt::QueuedConnection);
        }
    } catch (...) {
        ResetBuffers();
    }
}

void TEmitTreiber::WMDrvReceive()
{
    // Cleared before parsing, so that bytes arriving while the handler runs post a new call and do
    // not stay in the stream unparsed.
    m_parsePosted = false;
    try {
        ProcessInput();
    } catch (...) {
        // The bytes not yet parsed are dropped; decoded cards stay.
        ResetBuffers();
    }
}

void TEmitTreiber::ProcessInput()
{
    if (m_stream.Buffered() == 0)
        return;
    m_queue += m_stream.Extract();
    // Records nobody waits for (unasked lines while dispatch is off) do not
    // pile up: only the newest are kept.
    if (m_queue.size() > MaxQueuedRecords)
        m_queue.remove(0, m_queue.size() - MaxQueuedRecords);
    // quit() only marks the nested loop to end; WaitForRecord looks at m_queue after this method
    // has returned. With m_autoDispatch on, the code below would have emptied the queue by then
    // and the wait would go on until its limit. That is why an exchange switches dispatch off
    // first.
    if (m_waitLoop && !m_queue.isEmpty())
        m_waitLoop->quit();
    if (m_autoDispatch) {
        if (m_queue.isEmpty())
            SetLed(LedIdle);
        else
            DispatchRecords();
    }
}

void TEmitTreiber::DispatchRecords()
{
    // Every record of the batch is handled before a read error is reported,
    // and the error is reported after this handler has returned: its message
    // and its recovery never run inside the receiving of bytes.
    int failed = 0;
    while (!m_queue.isEmpty()) {
        const QByteArray r = m_queue.takeFirst();
        switch (m_deviceType) {
        case EmitReader250:
            if (!TEmitStream::CheckRecord(EmitReader250, r)) {
                // The reader repeats a damaged card's frame as long as the
                // card lies on it: one error per card (by its number bytes).
                const QByteArray key = r.mid(2, 3);
                if (key == m_lastBadKey && m_lastBadFrame.isValid() && m_lastBadFrame.elapsed() < RepeatWindowMs) {
                    // The restart makes the window run from the latest repeat, not from the first
                    // frame. A card may lie on the reader far longer than RepeatWindowMs and still
                    // counts once, as long as its frames follow each other closely enough.
                    m_lastBadFrame.restart();
                } else {
                    m_lastBadKey = key;
                    m_lastBadFrame.restart();
                    ++failed;
                }
            } else if (r == m_lastReaderRecord && m_lastReaderFrame.isValid()
                       && m_lastReaderFrame.elapsed() < RepeatWindowMs) {
                // The reader repeats its frame while the card lies on it.
                m_lastReaderFrame.restart();
            } else {
                // A damaged frame does not touch these two values: a good frame, a damaged one and
                // the same good frame again within the window deliver the card once.
                m_lastReaderRecord = r;
                m_lastReaderFrame.restart();
                DeliverCard(DecodeECard(r, Clock::instance().now()));
            }
            break;
        case EmitMTR:
            // The size is tested first because bytes 4 and 5 are read next. The type byte, its
            // letter ('M' for a card, 'S' for a status) and the check must all agree; any other
            // record counts as damaged.
            if (r.size() >= 6 && quint8(r[4]) == EmitMTRCardData && r[5] == 'M'
                && TEmitStream::CheckRecord(EmitMTR, r)) {
                DeliverCard(DecodeMTRCard(r));
            } else if (r.size() >= 6 && quint8(r[4]) == EmitMTRStatusData && r[5] == 'S'
                       && TEmitStream::CheckRecord(EmitMTR, r)) {
                TakeStatus(r);
            } else {
                ++failed;
            }
            break;
        default:
            break; // lines are taken only inside a poll cycle
        }
    }
    if (failed > 0) {
        m_damagedRecords += failed;
        ScheduleReadError();
    }
}

void TEmitTreiber::ScheduleReadError()
{
    // One report at a time: records that fail while it is queued or its
    // message is shown are covered by it.
    if (m_readErrorQueued || m_readErrorShowing)
        return;
    m_readErrorQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flags change over before the report starts. ReportError may show a message box
            // whose event loop keeps receiving, and records that fail then must find one of the
            // two set, or a second box would open over the first.
            m_readErrorQueued = false;
            m_readErrorShowing = true;
            runGuarded([this] { ReportError(ErrRead); });
            m_readErrorShowing = false;
        },
        Qt::QueuedConnection);
}

// Asks for a new start of the device once it is silent. ComPortReceiveData restarts the timer with
// every chunk, and ClosePort cancels the request.
void TEmitTreiber::ScheduleReinit()
{
    m_reinitPending = true;
    m_reinitTimer->start();
}

void TEmitTreiber::ReinitWhenQuiet()
{
    if (!m_reinitPending)
        return;
    // InitDevice closes the port and clears the queue, which would take the reply away from the
    // exchange still waiting further up the stack. The request stays pending and is tried again
    // after another interval.
    if (m_waitDepth > 0) {
        m_reinitTimer->start(); // an exchange runs: later
        return;
    }
    m_reinitPending = false;
    InitDevice();
}

void TEmitTreiber::DeliverCard(TEmitControlCard card)
{
    if (XstGlobalDebug())
        TraceCard(card);
    // The card is stored before the notice is posted, so the owner finds it when DrvData runs.
    // ResetBuffers leaves m_cards alone, so a later error does not lose it.
    m_cards.append(std::move(card));
    PostDrvData();
}

void TEmitTreiber::TakeStatus(const QByteArray &record)
{
    m_mtrStatus = DecodeMTRStatus(record);
    m_mtrStatusValid = true;
    if (XstGlobalDebug())
        TraceStatus();
}

void TEmitTreiber::PostDrvData()
{
    // Queued, so the owner's reaction runs from the event loop and not in the middle of a batch or
    // a poll cycle. It may still run inside a nested wait.
    QMetaObject::invokeMethod(this, &TEmitTreiber::DrvData, Qt::QueuedConnection);
}

void TEmitTreiber::PostDrvError()
{
    QMetaObject::invokeMethod(this, &TEmitTreiber::DrvError, Qt::QueuedConnection);
}

// ---- Sending ------------------------------------------------------------------

void TEmitTreiber::SendCommand(const QByteArray &command)
{
    // Opens the port when needed. When the bytes cannot be sent, the port is closed, the error
    // reported and silentAbort leaves, so the caller's remaining steps do not run against a dead
    // port.
    if (XstGlobalDebug())
        TraceBytes(command, false);
    if (!m_port->Connected())
        OpenPort();
    if (!m_port->SendData(command)) {
        ClosePort();
        SetLed(LedError);
        ResetBuffers();
        ReportError(ErrNotReady);
        silentAbort();
    }
}

QByteArray TEmitTreiber::SendAndWait(const QByteArray &command)
{
    // The first record after the command is taken as its reply, whatever its kind, so callers
    // check it. A record already in m_queue would end the wait at once; this is why exchanges
    // clear the buffers before they start.
    SendCommand(command);
    if (WaitForRecord(XstWaitTime())) {
        const QByteArray reply = m_queue.first();
        // Records that came in together with the reply are dropped here, so that they are not
        // taken for the reply to the next command.
        m_queue.clear();
        return reply;
    }
    if (m_deleteRequested)
        silentAbort(); // the window is closing: stop quietly
    ClosePort();
    SetLed(LedError);
    ResetBuffers();
    ReportError(ErrNotReady);
    silentAbort();
}

bool TEmitTreiber::WaitForRecord(int seconds)
{
    TEmitWaitGuard guard(this);
    QElapsedTimer t;
    t.start();
    // The limit is in milliseconds: 2 seconds with a stretch of 1 give 2000. The product is formed
    // in 64 bits, so a long wait does not overflow.
    const qint64 limit = qint64(seconds) * 1000 * XstWaitStretch();
    // The conditions are checked again after each loop, since a loop may end without a record. The
    // timer then gets only the time left, so the total stays within the limit.
    while (m_queue.isEmpty() && !m_deleteRequested && t.elapsed() < limit) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(limit - t.elapsed()));
        // ProcessInput and HoldDeletion wake the loop m_waitLoop points to. A nested wait puts its
        // own loop there and gives the outer one back afterwards.
        QEventLoop *outer = std::exchange(m_waitLoop, &loop);
        loop.exec();
        m_waitLoop = outer;
    }
    return !m_queue.isEmpty() && !m_deleteRequested;
}

// Lets events run for the given time. Unlike WaitForRecord it does not end when a record arrives,
// and it leaves by silentAbort when a deletion was asked for meanwhile.
void TEmitTreiber::PumpFor(int ms)
{
    TEmitWaitGuard guard(this);
    QElapsedTimer t;
    t.start();
    while (!m_deleteRequested && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(int(ms - t.elapsed()), &loop, &QEventLoop::quit);
        // With no loop registered, neither a record nor a deletion request cuts the pause short;
        // the request is looked at when the time is up.
        QEventLoop *outer = std::exchange(m_waitLoop, nullptr);
        loop.exec();
        m_waitLoop = outer;
    }
    if (m_deleteRequested)
        silentAbort();
}

// Returning true swallows the deferred deletion, so the object lives on until the outermost
// TEmitWaitGuard posts it again. Outside a wait, deletions pass untouched.
bool TEmitTreiber::HoldDeletion(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::DeferredDelete || m_waitDepth == 0)
        return false;
    // deleteLater may be called repeatedly for one object; it is noted once.
    if (!m_deferredDeletes.contains(watched))
        m_deferredDeletes.append(watched);
    m_deleteRequested = true;
    if (m_waitLoop)
        m_waitLoop->quit();
    return true;
}

bool TEmitTreiber::event(QEvent *event)
{
    if (HoldDeletion(this, event))
        return true;
    return QWidget::event(event);
}

bool TEmitTreiber::eventFilter(QObject *watched, QEvent *event)
{
    if (HoldDeletion(watched, event))
        return true;
    if (watched == m_trace->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        runGuarded([this] { fld_TraceDblClick(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Port handling ---------------------------------------------------------------

void TEmitTreiber::OpenPort()
{
    bool ok = false;
    try {
        // Bytes and records left from the last connection must not be taken for replies on the new
        // one.
        ResetBuffers();
        ok = m_port->Connect();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        m_etrTimer->stop();
        SetLed(LedError);
        ShowError(QStringLiteral("Schnittstelle nicht bereit"));
        silentAbort();
    }
    SetLed(LedIdle);
    // Events run during this pause, so bytes that arrive are already parsed. ConnectDevice and the
    // MTR commands clear the buffers afterwards for that reason. The call can leave by silentAbort
    // when the window is being closed.
    PumpFor(75);
}

void TEmitTreiber::ClosePort()
{
    // Everything that could use the port later (reinit, dispatch, polling) is stopped before it is
    // disconnected. OpenPort does not switch dispatch on again; InitDevice and ConnectDevice do
    // that once their conversation is over.
    m_reinitPending = false;
    m_reinitTimer->stop();
    m_autoDispatch = false;
    m_etrTimer->stop();
    m_port->Disconnect();
    m_port->SavePortSettings();
    SetLed(LedError);
}

void TEmitTreiber::ResetBuffers()
{
    // Only bytes not yet parsed and records not yet handled are dropped:
    // cards already decoded wait for their owner.
    m_stream.Reset();
    m_queue.clear();
}

void TEmitTreiber::ConfigurePort()
{
    // The port stays closed after the dialog, also when it is cancelled; the next command or
    // connect opens it with the new settings.
    ClosePort();
    SetLed(LedError);
    QWidget *over = m_owner ? m_owner.data() : static_cast<QWidget *>(this);
    auto dialog = TComDrv32CfgForm::CreateForPort(over, *m_port, QString());
    CenterOnActiveForm(dialog.get());
    // The dialog is a child of the window it lies over. If that window is destroyed directly while
    // the dialog is open, the dialog goes with it, and the unique pointer must give it up and not
    // delete it a second time.
    QPointer<TComDrv32CfgForm> alive(dialog.get());
    int result = QDialog::Rejected;
    {
        TEmitWaitGuard guard(this); // the owner is not deleted under the dialog
        result = dialog->exec();
    }
    if (!alive) {
        (void)dialog.release(); // freed with its parent window
        return;
    }
    if (result == QDialog::Accepted && !m_port->SavePortSettings())
        ShowFileWriteError(paths::settingsFile());
}

// ---- Errors ------------------------------------------------------------------------

QString TEmitTreiber::ErrorText(int code) const
{
    const QString device = Translate(QStringLiteral("Emit")) + QLatin1Char(' ');
    if (code == ErrNotReady)
        return device + Translate(QStringLiteral("nicht bereit"));
    return device + Translate(QStringLiteral(": Lesefehler"));
}

void TEmitTreiber::ReportError(int code)
{
    const QString text = ErrorText(code);
    if (XstGlobalDebug())
        TraceLine(Translate(QStringLiteral("*** Fehler: ")) + text);
    // Kept for ShowLastError. With m_asyncErrors set, only DrvError is posted here: the message
    // and the recovery in SetStatus wait until ShowLastError is called, so no box opens in the
    // middle of a conversation.
    m_lastError = code;
    if (m_asyncErrors) {
        PostDrvError();
        return;
    }
    ShowError(text);
    SetStatus(code);
}

void TEmitTreiber::ShowLastError()
{
    if (m_lastError == 0)
        return;
    ShowError(ErrorText(m_lastError));
    SetStatus(m_lastError);
}

void TEmitTreiber::SetStatus(int code)
{
    // Recovery depends on the error: a device that is not ready has its port closed, a read error
    // starts the device anew. InitDevice can itself leave by silentAbort, so code after
    // ReportError may not be reached.
    SetLed(LedError);
    if (code == ErrNotReady)
        ClosePort();
    else if (m_deviceType == EmitMTR && m_port->Connected())
        ScheduleReinit(); // the MTR may still be sending its records
    else
        InitDevice();
}

// ---- Device conversations ------------------------------------------------------------

void TEmitTreiber::InitDevice()
{
    ResetBuffers();
    // The port is closed and opened again even when it is working, which also stops polling and
    // cancels a pending reinit.
    if (m_port->Connected())
        ClosePort();
    OpenPort();
    if (m_deviceType == EmitMTR) {
        SetWaitTime(1);
        // Must be off while the status is awaited, or DispatchRecords would take the reply. It is
        // switched on again only after the check below has passed and the buffers are empty.
        m_autoDispatch = false;
        QByteArray reply;
        try {
            reply = SendAndWait(StatusCommand());
        } catch (...) {
            SetWaitTime(2);
            throw;
        }
        SetWaitTime(2);
        // The first record may also be a card the MTR was just sending; only a status record shows
        // that it answered.
        if (!TEmitStream::IsStatusRecord(reply)) {
            ReportError(ErrNotReady);
            silentAbort();
        }
    }
    ResetBuffers();
    m_autoDispatch = true;
    SetWaitTime(2);
}

bool TEmitTreiber::ConnectDevice()
{
    m_autoDispatch = false;
    bool result = false;
    const bool async = m_asyncErrors;
    // Run on both ways out. The buffers are cleared before dispatch comes back on, so leftovers of
    // the conversation are not handled as fresh records.
    const auto restore = [this, async] {
        ResetBuffers();
        m_asyncErrors = async;
        SetWaitTime(2);
        m_autoDispatch = true;
    };
    try {
        SetWaitTime(1);
        OpenPort();
        ResetBuffers();
        switch (m_deviceType) {
        case EmitMTR: {
            // Set only after OpenPort, which shows its own message. From here on a missing reply
            // is posted as DrvError.
            m_asyncErrors = true;
            const QByteArray reply = SendAndWait(StatusCommand());
            if (TEmitStream::IsStatusRecord(reply)) {
                TakeStatus(reply);
                result = true;
            }
            break;
        }
        case EmitETR:
        case EmitRTR:
            // The first poll cycle runs at once, so cards already waiting in the device are
            // fetched now; its regular end starts the timer for the next.
            ETRTimerTimer();
            result = true;
            break;
        default:
            result = true;
            break;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

void TEmitTreiber::StartSession()
{
    // The connection runs event loops in which the driver may be deleted, so the lamp is touched
    // only while the object still exists. Exceptions end here.
    QPointer<TEmitTreiber> self(this);
    bool ok = false;
    try {
        ok = ConnectDevice();
    } catch (const ESilentAbort &) {
        ok = false;
    } catch (...) {
        ok = false;
    }
    if (self && ok)
        SetLed(LedIdle);
}

void TEmitTreiber::ETRTimerTimer()
{
    m_etrTimer->stop();
    // Replies must stay in the queue for SendAndWait: DispatchRecords throws the lines of these
    // devices away.
    m_autoDispatch = false;
    struct LampLime {
        TEmitTreiber *d;
        ~LampLime() { d->SetLed(LedIdle); }
    } lamp{this};

    QByteArray reply = SendAndWait(PollCommand());
    // Each line is polled, checked, acknowledged and followed by the next poll until a reply
    // starts with '-', which ends the cycle. Lines of kind 'A' to 'I' are acknowledged without
    // being used, 'K' and 'L' carry a card, and any other kind counts as a read error.
    while (!reply.startsWith('-')) {
        bool accepted = TEmitStream::CheckRecord(m_deviceType, reply);
        if (accepted) {
            const char kind = reply.isEmpty() ? '\0' : reply[0];
            if (kind >= 'A' && kind <= 'I')
                accepted = true;
            else if (kind == 'K' || kind == 'L')
                accepted = TakeETRCard(reply);
            else
                accepted = false;
        }
        if (!accepted) {
            SendCommand(AckCommand());
            ReportError(ErrRead);
            return;
        }
        // Switched off in each round, because whatever ran in the event loop of the last wait may
        // have switched it on, and the next reply would then not reach SendAndWait.
        m_autoDispatch = false;
        SendCommand(AckCommand());
        reply = SendAndWait(PollCommand());
    }
    m_etrTimer->start();
}

// The card is in m_cards before the caller sends the acknowledgement, so a failure while
// acknowledging does not lose it.
bool TEmitTreiber::TakeETRCard(const QByteArray &line)
{
    if (!TEmitStream::CheckRecord(m_deviceType, line))
        return false;
    DeliverCard(DecodeETRCard(line, m_deviceType));
    return true;
}

QDateTime TEmitTreiber::NextClockInstant(const QDateTime &now, int above, int below)
{
    const int ms = now.time().msec();
    if (ms > above && ms < below)
        return now;
    // Goes to millisecond above + 1 of the next second, also when this second's window is still to
    // come. With 100 and 180: at .150 now is returned; at .050 it adds 1051 ms and at .700 it adds
    // 401 ms, both reaching .101 of the next second.
    return now.addMSecs(1000 - ms + above + 1);
}

QDateTime TEmitTreiber::WaitForMilliseconds(int above, int below)
{
    const QDateTime now = Clock::instance().now();
    const QDateTime target = NextClockInstant(now, above, below);
    const qint64 wait = now.msecsTo(target);
    // Sleeps without running events, at most 1001 + above milliseconds, so the window stands still
    // for up to about a second.
    if (wait > 0)
        QThread::msleep(quint64(wait));
    const QDateTime after = Clock::instance().now();
    const int ms = after.time().msec();
    // A clock that stands still (or jumps) gives the computed instant.
    return ms > above && ms < below && after >= target ? after : target;
}

void TEmitTreiber::ReadMTRStatus(QDateTime &mtrClock, QDateTime &pcTime)
{
    QPointer<TEmitTreiber> self(this);
    m_autoDispatch = false;
    WaitForMilliseconds(100, 180);
    StartSession();
    if (!self)
        return;
    // Read right after the session has returned, so that the two clock values belong together as
    // closely as possible. The output values stay untouched when the driver was deleted meanwhile.
    pcTime = Clock::instance().now();
    mtrClock = m_mtrStatus.MTRClock;
    m_autoDispatch = true;
}

bool TEmitTreiber::SetMTRClock()
{
    m_autoDispatch = false;
    bool result = false;
    const bool async = m_asyncErrors;
    try {
        SetWaitTime(1);
        // Opened ahead of the command: if SendCommand had to open the port itself, the 75 ms pause
        // in OpenPort would fall between the chosen instant and the sending, and the MTR would be
        // set late.
        OpenPort();
        ResetBuffers();
        m_asyncErrors = true;
        // The argument is worked out first: it waits for the start of a second (milliseconds 1 to
        // 79) and gives that instant, which is sent at once. No reply is awaited, so true means
        // that the command was handed to the port.
        SendCommand(ClockCommand(WaitForMilliseconds(0, 80)));
        result = true;
    } catch (...) {
        ResetBuffers();
        m_asyncErrors = async;
        SetWaitTime(2);
        m_autoDispatch = true;
        throw;
    }
    ResetBuffers();
    m_asyncErrors = async;
    SetWaitTime(2);
    m_autoDispatch = true;
    return result;
}

bool TEmitTreiber::ClearMTRBackup()
{
    m_autoDispatch = false;
    bool result = false;
    const bool async = m_asyncErrors;
    try {
        // Clearing gets 20 seconds for its reply instead of the usual 2; both ways out put the 2
        // back.
        SetWaitTime(20);
        OpenPort();
        SetLed(LedBusy);
        // Events still pending are handled before the buffers are cleared, so a record they bring
        // is dropped and not taken for the reply to the clear command.
        QCoreApplication::processEvents();
        ResetBuffers();
        m_asyncErrors = true;
        const QByteArray reply = SendAndWait(ClearCommand());
        // Only a valid status reply replaces the status: a card record or a
        // damaged reply must not show up as package numbers.
        result = TEmitStream::IsStatusRecord(reply);
        if (result)
            TakeStatus(reply);
    } catch (...) {
        ResetBuffers();
        m_asyncErrors = async;
        SetWaitTime(2);
        m_autoDispatch = true;
        throw;
    }
    ResetBuffers();
    m_asyncErrors = async;
    SetWaitTime(2);
    m_autoDispatch = true;
    return result;
}

// ---- Debug mode --------------------------------------------------------------------------

void TEmitTreiber::CheckDebugKey()
{
    SetDebugMode(DebugRequested());
    setVisible(XstGlobalDebug());
    // Showing the trace window may take the focus, so it is given back to the owner.
    if (XstGlobalDebug() && m_owner)
        m_owner->activateWindow();
}

void TEmitTreiber::closeEvent(QCloseEvent *event)
{
    // The user closes the trace window: debug mode ends for every driver.
    SetDebugMode(false);
    // The window is the driver itself: it is only hidden and the close refused, so the port and
    // the reading of cards go on.
    hide();
    event->ignore();
}

void TEmitTreiber::TraceLine(const QString &line)
{
    m_trace->appendPlainText(line);
    if (m_debugFileOpen && m_debugFile.isOpen()) {
        m_debugFile.write(line.toUtf8() + '\n');
        // Flushed line by line, so the file holds the trace up to the last line even if the
        // program ends abruptly.
        m_debugFile.flush();
    }
}

void TEmitTreiber::TraceBytes(const QByteArray &bytes, bool received)
{
    if (!XstGlobalDebug())
        return;
    // Checked once per block of bytes, before it is added; lines of cards and statuses may exceed
    // the limit until the next block comes.
    if (m_trace->document()->blockCount() > TraceMaxLines) {
        const QStringList lines = m_trace->toPlainText().split(QLatin1Char('\n'));
        m_trace->setPlainText(lines.mid(lines.size() - TraceKeepLines).join(QLatin1Char('\n')));
    }
    const QString prefix = received ? Clock::instance().now().time().toString(QStringLiteral("hh:mm:ss"))
                                          + QStringLiteral(" R ")
                                    : QStringLiteral("S ");
    QString line;
    bool first = true;
    for (char c : bytes) {
        line += QStringLiteral(" %1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
        // Only the first line of a block carries the time or the "S" mark; the lines that continue
        // it start with the bytes.
        if (line.size() > TraceLineWidth) {
            TraceLine((first ? prefix : QString()) + line);
            first = false;
            line.clear();
        }
    }
    if (!line.isEmpty())
        TraceLine((first ? prefix : QString()) + line);
}

void TEmitTreiber::TraceCard(const TEmitControlCard &card)
{
    if (!XstGlobalDebug())
        return;
    TraceLine(QStringLiteral("---------- ECard no. %1  %2/%3").arg(card.CardNo).arg(card.ProdWeek).arg(card.ProdYear));
    TraceLine(QStringLiteral("Device ") + EmitDeviceName(card.DeviceType) + QStringLiteral(" Id ")
              + QString::number(card.DeviceId) + QStringLiteral("  Timestamp ") + EmitDateTimeText(card.ReadTime));
    TraceLine(card.Text);
    QString line;
    for (int i = 0; i < EmitEntryCount; ++i) {
        line += QStringLiteral("  ") + QString::number(card.Entries[i].Code) + QLatin1Char(' ')
                + FormatWKZeit(card.Entries[i].Time, SSMMSS);
        // Seven entries go on a line; a shorter rest is written after the loop.
        if ((i + 1) % 7 == 0) {
            TraceLine(line);
            line.clear();
        }
    }
    if (!line.isEmpty())
        TraceLine(line);
}

void TEmitTreiber::TraceStatus()
{
    if (!XstGlobalDebug())
        return;
    const TEmitMTRStatus &s = m_mtrStatus;
    TraceLine(QStringLiteral("***** Status Device ") + EmitDeviceName(m_deviceType) + QStringLiteral(" Id ")
              + QString::number(s.MTRId) + QStringLiteral("  Time ") + EmitDateTimeText(s.MTRClock));
    TraceLine(QStringLiteral("Batt %1 RecPac %2 OldPac %3 CurrSess %4")
                  .arg(s.Battery)
                  .arg(s.RecentPackage)
                  .arg(s.OldestPackage)
                  .arg(s.CurrentSessionStart));
    QString line = QStringLiteral("PrevSess ");
    for (quint32 p : s.PreviousSessionStarts)
        line += QLatin1Char(' ') + QString::number(p);
    TraceLine(line);
}

void TEmitTreiber::fld_TraceDblClick()
{
    // A printer object without further settings stands for the system's default printer; no dialog
    // is shown.
    QPrinter printer;
    PrintTrace(printer);
}

void TEmitTreiber::PrintTrace(QPrinter &printer) const
{
    QPainter p;
    if (!p.begin(&printer))
        return;
    p.setFont(QFont(QStringLiteral("Monospace"), 8));
    const int lineHeight = p.fontMetrics().height();
    // Taken in pixels at the printer's resolution, the unit the painter draws in, so it can be
    // compared with y.
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    // drawText places the baseline at y, so the first line starts one line height down; at 0 it
    // would lie above the printable area.
    int y = lineHeight;
    for (const QString &line : m_trace->toPlainText().split(QLatin1Char('\n'))) {
        if (y > pageHeight) {
            printer.newPage();
            y = lineHeight;
        }
        p.drawText(0, y, line);
        y += lineHeight;
    }
    p.end();
}

void TEmitTreiber::OpenDebugFile()
{
    // m_debugFileOpen is first the wish for a file and then the sign that lines go to it. Without
    // the wish or outside debug mode nothing is opened.
    if (!m_debugFileOpen || !XstGlobalDebug())
        return;
    const QDateTime now = Clock::instance().now();
    const QString folder = DebugFolder();
    QDir().mkpath(folder);
    m_debugFile.close();
    m_debugFile.setFileName(paths::withSlash(folder) + QStringLiteral("EmitDebug_")
                            + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".txt"));
    if (!m_debugFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        ShowError(QStringLiteral("Could not open Emit Debug file"));
        // The wish is withdrawn, so TraceLine keeps to the window and the next call does not show
        // the message again.
        m_debugFileOpen = false;
        silentAbort();
    }
}

void TEmitTreiber::CloseDebugFile()
{
    if (!m_debugFileOpen || !XstGlobalDebug())
        return;
    m_debugFile.close();
    m_debugFileOpen = false;
}

} // namespace rdesk
