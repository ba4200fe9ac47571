#pragma once
// TXstTreiber: the base of the SportIdent drivers. A hidden window that owns
// one serial port, collects the bytes the station sends, cuts them into
// frames, sends commands and waits for their replies, keeps the status lamp
// and reports device errors to the user or to its owner. It never interprets
// card contents itself: the reader driver (SIV3ReadDriv) and the station
// driver (SIV3Driv) override its hooks.
//
// Everything runs on the user-interface thread. Bytes from the port go into
// the receive buffer; a queued call parses them. A frame is taken only with
// its ETX where its length says; an STX that starts no frame (line noise) is
// skipped, and bytes that wait for the rest of a frame while the line stays
// quiet are dropped, so that the next frame is read. A command that waits for its
// reply runs a local event loop until the reply frame arrives or the wait time
// runs out. The owner hears of the driver by signals: `DrvData` (a card or
// punch waits in the driver's lists), `DrvError` (a device error while the
// owner asked for asynchronous errors) and `DrvStation` (a station system
// block was read; emitted directly, the owner reads it at once).
//
// Lifetime: the owner frees its driver with `TXstTreiber::Free` (or holds it
// in a `TXstTreiberPtr`). A driver freed, or an owner closed or destroyed,
// while an exchange waits ends that exchange quietly; the driver is deleted
// only after its own calls have returned, and an owner's deferred deletion
// waits for them as well.

#include "platform/CPDrv.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QEventLoop;
class QTimer;
class QPlainTextEdit;
class QLabel;

namespace rdesk {

namespace xst {
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ETX = 0x03;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;
constexpr std::uint8_t DLE = 0x10;
constexpr std::uint8_t WakeUp = 0xFF;
// Size of the receive buffer and of the frame buffer.
constexpr qsizetype BufferSize = 9000;

// Error codes of ReportError.
constexpr int ErrRead = 1;
constexpr int ErrCommunication = 2;
constexpr int ErrUnknownCommand = 3;
constexpr int ErrNotReady = 4;
constexpr int ErrNeedsNewerStation = 5;
constexpr int ErrExtendedProtocol = 6;

// A command string: STX, command byte, parameters, ETX.
QByteArray Command(std::initializer_list<std::uint8_t> bytes);
} // namespace xst

// Values shared by every driver of the process.
std::uint16_t &XstWaitTime();  // reply wait time in whole seconds (5 normally)
// The reply waits of the drivers (XstWaitTime, the wait for a card's blocks,
// the Emit driver's wait for a record) are the times of the devices'
// protocols. Tests stretch them by this factor (1 normally): a device that
// answers late on a busy machine is then not taken for one that does not
// answer, and a wait that runs out cannot pass for one that ended early.
int &XstWaitStretch();
bool &XstGlobalDebug();        // debug mode of the drivers
QString &XstDeviceName();      // "SI-Station" once a reader exists

// True when the drivers' trace is switched on: the key "Debug" of the
// section "ComPort" in the settings file is set, or the program was started
// with the option "--device-debug".
bool DeviceDebugRequested();

// How frames are cut: the command lengths of a driver.
class IXstFrameRules
{
public:
    virtual ~IXstFrameRules() = default;
    virtual bool IsExtendedCommand(std::uint8_t cmd) const = 0;
    virtual int LegacyCommandLength(std::uint8_t cmd) const = 0;
    // Length of the frame from the command byte at `cmdPos` of `buf`; 255
    // while the length byte has not arrived.
    virtual int ExtendedCommandLength(std::uint8_t cmd, const QByteArray &buf, qsizetype cmdPos) const = 0;
};

// The receive buffer and the frame buffer with the frame cutter.
class TXstFrameParser
{
public:
    explicit TXstFrameParser(const IXstFrameRules &rules) : m_rules(rules) {}

    // Stores received bytes. False when they did not fit: both buffers were
    // reset and only the newest bytes kept.
    bool Receive(const QByteArray &bytes);
    // Removes DLE escapes, cuts the complete frames and returns them in
    // arrival order; incomplete bytes stay. `overflow` is set when the frame
    // buffer would have grown past its size (it is then reset).
    QList<QByteArray> Process(bool *overflow = nullptr);
    // Cuts one frame at `pos` of the frame buffer (empty when none is
    // complete) and moves `pos` past it.
    QByteArray ExtractFrame(qsizetype &pos) const;
    // After the line was quiet while bytes waited: drops the start of a
    // frame that never completed (line noise) and returns the frames found
    // behind it; the frame buffer is empty afterwards.
    QList<QByteArray> Resync();
    void Reset();
    bool HasInput() const { return !m_ring.isEmpty(); }
    const QByteArray &FrameBuffer() const { return m_frame; }

private:
    const IXstFrameRules &m_rules;
    QByteArray m_ring;
    QByteArray m_frame;
    bool m_dlePending = false;
};

// The status lamp: a filled circle.
class TXstLed : public QWidget
{
    Q_OBJECT
public:
    explicit TXstLed(QWidget *parent = nullptr);
    void SetColor(const QColor &c);
    QColor Color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

class TXstTreiber : public QWidget, protected IXstFrameRules
{
    Q_OBJECT

public:
    explicit TXstTreiber(QWidget *owner);
    ~TXstTreiber() override;

    // Frees a driver now, or after its running exchange when one waits.
    static void Free(TXstTreiber *driver);
    struct Deleter
    {
        void operator()(TXstTreiber *d) const { Free(d); }
    };

    // ---- Hooks, in the order of the design ---------------------------------
    virtual bool IsAck(const QByteArray &reply) const;
    virtual void ReportError(int code, const QByteArray &frame);
    virtual void SetStatus(int code);
    virtual void ReadCard();
    virtual void SetCardInField(bool present);
    bool IsExtendedCommand(std::uint8_t cmd) const override;
    int LegacyCommandLength(std::uint8_t cmd) const override;
    int ExtendedCommandLength(std::uint8_t cmd, const QByteArray &buf, qsizetype cmdPos) const override;
    virtual bool HandleMessage(const QByteArray &frame);
    virtual void ResetBuffers();
    virtual void OpenPort();
    virtual void ClosePort();
    virtual void InitDevice();
    virtual void SetLed(int state);
    virtual void ProcessQueue();
    virtual QString ErrorText(int code, const QByteArray &frame) const;

    // ---- Framing -----------------------------------------------------------
    // The bytes that go out for a command string (wake-up byte, STX, DLE
    // escapes of a legacy command's parameters).
    static QByteArray BuildFrame(const QByteArray &command);
    // Sum of the bytes from the second to the last-but-one equals the last.
    static bool CheckSum(const QByteArray &frame);
    // The SportIdent CRC-16 (polynomial 0x8005) of `data`.
    static std::uint16_t CalcCrc(const QByteArray &data);
    // The CRC over all bytes but the last two equals the last two.
    static bool CheckCrc(const QByteArray &frame);

    // ---- Exchanges ---------------------------------------------------------
    // Sends a command and returns the first frame that arrives within the
    // wait time. A failed write or no reply: port closed, lamp red, "nicht
    // bereit" reported, and the calling operation ends silently.
    QByteArray SendAndWait(const QByteArray &command);
    // Sends without waiting; a failed write is handled as above.
    void SendCommand(const QByteArray &command);
    // Closes the port and shows the port settings dialog; the settings are
    // saved after OK. The port stays closed; the next command opens it.
    void ConfigurePort();
    // Puts the status lamp onto a panel of the owner.
    void PlaceLed(QWidget *parent);
    // What an owner does on DrvError: the last error's text in a message box,
    // then its status (a station not ready closes the port, the lamp red).
    void ShowLastError();
    // Switches debug mode on when the settings or the command line ask for it.
    void CheckDebugKey();
    bool IsNewestStation() const { return StationSoftVersion >= 500; }
    // Counts the station's card reports (inserted, pulled) handled so far.
    int CardEvents() const { return m_cardEvents; }

    // Bytes from the port (the port's receive signal lands here).
    void ComPortReceiveData(const QByteArray &bytes);
    // Parses what has arrived and dispatches the frames.
    void ProcessInput();
    // A frame is sent in one go: bytes that wait this long for the rest of
    // their frame were line noise, and the frames behind them are cut anew.
    static constexpr int QuietResyncMs = 250;

    TCommPortDriver &ComPort() { return m_port; }
    // The command lengths by which this driver cuts frames.
    const IXstFrameRules &FrameRules() const { return *this; }
    TXstLed *Led() const { return m_led; }
    QWidget *Owner() const { return m_owner; }

    // Debug trace.
    void TraceBytes(const QByteArray &bytes, bool received);
    void Trace(const QString &line);
    void DumpCard(const QByteArray &image);
    QPlainTextEdit *TraceMemo() const { return m_trace; }
    QPlainTextEdit *DumpMemo() const { return m_dump; }

    // ---- State -------------------------------------------------------------
    bool CardInField = false;
    bool ErrorsSuppressed = false;
    std::int32_t StationSoftVersion = 240;
    std::int32_t CardNumber = -1;
    std::uint8_t CardKind = 0;
    bool AutomaticMode = true;
    bool CheckCRC = true;
    bool NotifyOwner = true;
    bool AsyncErrors = false;
    bool Debug = false;
    std::int32_t LastError = 0;
    QByteArray LastErrorFrame;        // the frame of the last error (unknown command)
    QList<QByteArray> MessageQueue;
    QString LastSystemBlockText;

signals:
    void DrvData();
    void DrvError();
    void DrvStation();

protected:
    // Runs the event loop until `done` holds or `ms` pass; false on time-out.
    // Throws ESilentAbort when the driver is freed or its owner goes away
    // meanwhile.
    bool WaitFor(const std::function<bool()> &done, int ms);
    // Posts a signal to the owner (never raises).
    void PostDrvData();
    void PostDrvError();
    // True for frames of the extended protocol, which these drivers do not
    // speak.
    static bool IsExtendedProtocolFrame(const QByteArray &frame);
    // Tells the user once per session that the station speaks the extended
    // protocol.
    void ReportExtendedProtocol(const QByteArray &frame);
    bool m_extendedReported = false;

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closing the trace window ends the debug mode of the drivers.
    void closeEvent(QCloseEvent *event) override;
    // True once the driver was freed or its owner went away while busy: the
    // running operation ends quietly.
    bool IsReleased() const { return m_freePending || m_ownerGone || m_ownerDeletePending; }

    // Counts the driver's calls that may wait; deletion waits for them.
    class BusyGuard
    {
    public:
        explicit BusyGuard(TXstTreiber *d);
        ~BusyGuard();
        BusyGuard(const BusyGuard &) = delete;
        BusyGuard &operator=(const BusyGuard &) = delete;

    private:
        TXstTreiber *m_d;
    };

private:
    void WMDrvReceive();
    void OwnerGone();
    // Frames cut: queued and, in automatic mode, dispatched.
    void DispatchFrames(const QList<QByteArray> &frames);
    // The line stayed quiet while an incomplete frame waited: resynchronise.
    void ResyncInput();

    TCommPortDriver m_port;
    TXstFrameParser m_parser;
    QPointer<QWidget> m_owner;
    TXstLed *m_led = nullptr;
    QPlainTextEdit *m_trace = nullptr;
    QPlainTextEdit *m_dump = nullptr;
    QLabel *m_waitLabel = nullptr;
    bool m_receivePosted = false;
    int m_busy = 0;
    bool m_freePending = false;
    bool m_ownerGone = false;
    bool m_ownerDeletePending = false;
    QEventLoop *m_waitLoop = nullptr;
    QTimer *m_resyncTimer = nullptr;
    int m_cardEvents = 0;
};

using TXstTreiberPtr = std::unique_ptr<TXstTreiber, TXstTreiber::Deleter>;

} // namespace rdesk
