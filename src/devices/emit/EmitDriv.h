#pragma once
// The Emit driver: a window, hidden unless the drivers run in debug mode, that
// owns one serial port, cuts what an Emit device sends into records, checks
// them, turns card records into card images and tells its owner that cards
// are waiting. It also sends the few commands the devices understand and
// polls the ETR and RTR, which only answer when asked.
//
// Everything runs on the user-interface thread. Received bytes are parsed in
// a queued call; the owner is told by the queued signals DrvData (a card was
// appended to the card list) and DrvError (a device error while the owner
// asked for asynchronous errors). A synchronous exchange runs a local event
// loop until the reply arrives or the wait time runs out; while it waits, the
// driver and the windows that own it are not deleted: a deferred deletion
// ends the wait (the exchange stops quietly) and is carried out when the
// outermost wait has returned.

#include "devices/emit/EmitRecords.h"
#include "devices/emit/EmitStream.h"
#include "platform/CPDrv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QTextStream>
#include <QWidget>

#include <memory>

class QEventLoop;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTimer;

namespace rdesk {


// The status lamp of a driver: a circle with a 2-pixel pen.
// A date-time as date and time text: the short date and the time with
// seconds.
QString EmitDateTimeText(const QDateTime &t);

class TEmitLed : public QWidget
{
    Q_OBJECT
public:
    explicit TEmitLed(QWidget *parent = nullptr);
    QColor Color() const { return m_color; }
    void SetColor(const QColor &c);
    QSize sizeHint() const override { return {25, 25}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
};

class TEmitTreiber : public QWidget
{
    Q_OBJECT
public:
    // Lamp states of SetLed.
    enum LedState { LedIdle = 0, LedError = 1, LedBusy = 2, LedSky = 3, LedBlack = 4 };
    // Device error codes.
    enum { ErrRead = 1, ErrNotReady = 4 };
    // The ETR/RTR poll interval.
    static constexpr int PollIntervalMs = 3000;
    // The 250 Reader sends a card's frame again and again while the card
    // lies on it: a frame equal to the last one, less than this long after
    // it, is a repeat and gives no card. The same card read again after it
    // was taken away gives a card again.
    static constexpr int RepeatWindowMs = 3000;
    // Records kept in the queue at most.
    static constexpr int MaxQueuedRecords = 64;
    // After a read error the MTR is initialised again once the line has
    // been quiet this long: a status request sent while the MTR still sends
    // its records would be answered by a record.
    static constexpr int ReinitQuietMs = 500;

    TEmitTreiber(QWidget *owner, quint8 deviceType);
    ~TEmitTreiber() override;

    // ---- What owners use ---------------------------------------------------
    quint8 DeviceType() const { return m_deviceType; }
    // A new device type; call SetBaudForDevice afterwards.
    void SetDeviceType(quint8 type);
    // Cards decoded and not yet taken, in arrival order.
    const QList<TEmitControlCard> &Cards() const { return m_cards; }
    // Takes every waiting card (the caller owns them now).
    QList<TEmitControlCard> TakeCards();
    void ClearCards() { m_cards.clear(); }
    int LastError() const { return m_lastError; }
    // What an owner does on DrvError: the last error's text in a message
    // box, then its status (not ready closes the port, the lamp red).
    void ShowLastError();
    // Records cut and not yet handled.
    qsizetype QueuedRecords() const { return m_queue.size(); }
    // Records that failed their check since the driver was created (a
    // repeat of a damaged 250 Reader frame counts once).
    int DamagedRecords() const { return m_damagedRecords; }
    bool AsyncErrors() const { return m_asyncErrors; }
    void SetAsyncErrors(bool on) { m_asyncErrors = on; }
    bool AutoDispatch() const { return m_autoDispatch; }
    const TEmitMTRStatus &MTRStatus() const { return m_mtrStatus; }
    // Whether MTRStatus came from a valid status record (false until one
    // arrived).
    bool MTRStatusValid() const { return m_mtrStatusValid; }
    bool DebugFileOpen() const { return m_debugFileOpen; }
    void SetDebugFileOpen(bool on) { m_debugFileOpen = on; }
    QString DebugFileName() const { return m_debugFile.fileName(); }
    TCommPortDriver *ComPort() const { return m_port; }
    bool PortOpen() const;

    // Puts the status lamp onto a panel of the owner, filling it.
    void PlaceLed(QWidget *panel);
    TEmitLed *Led() const { return m_led; }
    void SetLed(int state);
    // Translated "Emit" + " " + the device type name.
    QString DeviceCaption() const;
    // 9600 baud for the 250 Reader and the MTR, 4800 for the ETR and RTR.
    void SetBaudForDevice();

    // Closes the port and shows the port settings dialog; OK saves them.
    void ConfigurePort();
    // Opens the port and starts the device as its type requires; the lamp
    // turns lime when the device answered. Ends quietly on errors (a device
    // error has been reported by then).
    void StartSession();
    // Stops polling, closes the port, saves the port settings; lamp red.
    void ClosePort();

    // MTR operations.
    void ReadMTRStatus(QDateTime &mtrClock, QDateTime &pcTime);
    bool SetMTRClock();
    bool ClearMTRBackup();
    QByteArray SendFromCommand(quint32 package) const { return rdesk::SendFromCommand(package); }

    // Sends a command without waiting; a failed write closes the port,
    // reports error 4 and aborts silently.
    void SendCommand(const QByteArray &command);
    // Sends a command and waits for the next record (see the class comment).
    QByteArray SendAndWait(const QByteArray &command);

    // Debug file (only in debug mode, with DebugFileOpen set).
    void OpenDebugFile();
    void CloseDebugFile();

    // ---- Process-wide values shared with the SportIdent drivers -------------
    // (XstWaitTime, XstGlobalDebug; the waits stretch by XstWaitStretch)
    static int WaitTime();
    static void SetWaitTime(int seconds);
    static bool DebugMode();
    static void SetDebugMode(bool on);
    // Debug mode is asked for by the settings or the command line (see
    // DeviceDebugRequested) or by SetDebugRequested; every driver created
    // afterwards runs in it.
    static bool DebugRequested();
    static void SetDebugRequested(bool on);
    // Where the debug files go (a writable log folder); empty: the default,
    // the folder "Log" in the program folder.
    static QString DebugFolder();
    static void SetDebugFolder(const QString &folder);

    // ---- Debug trace ----------------------------------------------------------
    QPlainTextEdit *Trace() const { return m_trace; }
    void TraceBytes(const QByteArray &bytes, bool received);
    void TraceCard(const TEmitControlCard &card);
    void TraceStatus();
    void TraceLine(const QString &line);
    // Prints the trace on the default printer.
    void fld_TraceDblClick();
    void PrintTrace(QPrinter &printer) const;

    // The instant to send a clock command: `now` when its milliseconds lie
    // above `above` and below `below`, else the next second at above + 1 ms.
    static QDateTime NextClockInstant(const QDateTime &now, int above, int below);

signals:
    void DrvData();
    void DrvError();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Holds back a deferred deletion that arrives while the driver waits.
    bool HoldDeletion(QObject *watched, QEvent *event);

private:
    friend class TEmitWaitGuard;

    void ComPortReceiveData(const QByteArray &data);
    void WMDrvReceive();
    void ProcessInput();
    void DispatchRecords();
    void DeliverCard(TEmitControlCard card);
    // Reports a read error once the records of the batch are dispatched.
    void ScheduleReadError();
    // The MTR is initialised again when the line has been quiet.
    void ScheduleReinit();
    void ReinitWhenQuiet();
    void TakeStatus(const QByteArray &record);
    void OpenPort();
    void ResetBuffers();
    void ReportError(int code);
    QString ErrorText(int code) const;
    void SetStatus(int code);
    void InitDevice();
    bool ConnectDevice();
    void ETRTimerTimer();
    bool TakeETRCard(const QByteArray &line);
    void CheckDebugKey();
    // Pumps events for `ms` milliseconds (guarded like a wait).
    void PumpFor(int ms);
    // Waits until a record is queued, the time (`seconds`, stretched by
    // XstWaitStretch) runs out or a deletion is requested; returns whether a
    // record is queued.
    bool WaitForRecord(int seconds);
    // Waits (real time) until the PC clock's milliseconds lie in the window
    // and returns that instant.
    QDateTime WaitForMilliseconds(int above, int below);
    void PostDrvData();
    void PostDrvError();

    QPointer<QWidget> m_owner;
    TCommPortDriver *m_port = nullptr;
    TEmitStream m_stream;
    QList<QByteArray> m_queue;          // records cut and not yet handled
    QList<TEmitControlCard> m_cards;    // cards not yet taken by the owner
    QByteArray m_lastReaderRecord;      // the 250 Reader repeats its frames
    QElapsedTimer m_lastReaderFrame;
    QByteArray m_lastBadKey;            // card number bytes of the last damaged frame
    QElapsedTimer m_lastBadFrame;
    int m_damagedRecords = 0;
    bool m_readErrorQueued = false;
    bool m_readErrorShowing = false;
    bool m_reinitPending = false;
    QTimer *m_reinitTimer = nullptr;
    quint8 m_deviceType;
    bool m_autoDispatch = true;
    int m_lastError = 0;
    bool m_asyncErrors = false;
    TEmitMTRStatus m_mtrStatus;
    bool m_mtrStatusValid = false;
    bool m_debugFileOpen = false;
    QFile m_debugFile;
    bool m_parsePosted = false;

    // Nested waits.
    int m_waitDepth = 0;
    QEventLoop *m_waitLoop = nullptr;
    bool m_deleteRequested = false;
    QList<QPointer<QObject>> m_deferredDeletes;
    QList<QPointer<QObject>> m_watched;

    TEmitLed *m_led = nullptr;
    QGroupBox *m_group = nullptr;
    QLabel *m_label = nullptr;
    QPlainTextEdit *m_trace = nullptr;
    QPushButton *m_btnAus = nullptr;
    QTimer *m_etrTimer = nullptr;
};

} // namespace rdesk
