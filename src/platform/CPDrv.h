#pragma once
// The serial port component of the device drivers, over QSerialPort.
//
// The drivers set the line settings as ordinals of the tables below, connect,
// send byte strings and receive what the device sends through the signal
// `ReceiveData`, raised on the user-interface thread as soon as bytes arrive.
// The settings are kept in a section of the application settings file:
// "ComPort" for the SportIdent stations, a section of its own for each other
// kind of device (the Emit readers: "ComPortEmit"), so that switching the
// chip system finds each device's port and line settings as they were left.
//
// Ports are device names on this platform. Port 0 (custom) is the device path
// in `PortName` (/dev/ttyUSB0, a pseudo-terminal, any path); ports 1 to 16
// (the numbered ports COM1 .. COM16 of older settings files) are the serial
// lines /dev/ttyS0 .. /dev/ttyS15.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QSerialPort;

namespace rdesk {

class IniFile;

// Ordinals of the line settings, in the order the settings file keeps them.
namespace cp {
constexpr int PortCustom = 0;        // Port: 0 custom, 1..16 numbered ports
constexpr int PortCount = 16;
// BaudRate ordinals: 0 custom, then the rates of BaudRates[1..15].
constexpr int BaudCustom = 0, Baud4800 = 6, Baud9600 = 7, Baud38400 = 10;
constexpr int BaudRates[16] = {0,    110,   300,   600,   1200,  2400,   4800,   9600,
                               14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr int DataBits5 = 0, DataBits6 = 1, DataBits7 = 2, DataBits8 = 3;
constexpr int StopBits1 = 0, StopBits15 = 1, StopBits2 = 2;
constexpr int ParityNone = 0, ParityOdd = 1, ParityEven = 2, ParityMark = 3, ParitySpace = 4;
constexpr int HwFlowNone = 0, HwFlowNoneRtsOn = 1, HwFlowRtsCts = 2;
constexpr int SwFlowNone = 0, SwFlowXonXoff = 1;
// The ordinal of a baud rate, or BaudCustom when it has none.
int BaudOrdinal(int rate);
} // namespace cp

class TCommPortDriver : public QObject
{
    Q_OBJECT

public:
    explicit TCommPortDriver(QObject *parent = nullptr);
    ~TCommPortDriver() override;

    // Line settings (ordinals, see cp::).
    int Port = 1;
    QString PortName;              // device path of the custom port
    int BaudRate = cp::Baud4800;
    int CustomBaudRate = 9600;     // the rate used while BaudRate is custom
    int DataBits = cp::DataBits8;
    int StopBits = cp::StopBits1;
    int Parity = cp::ParityNone;
    int HwFlow = cp::HwFlowNone;
    int SwFlow = cp::SwFlowNone;
    bool EnableDTROnOpen = false;
    bool CheckLineStatus = false;  // device check: a port whose device is gone reports an error
    int InputTimeout = 700;        // ms; the drivers' own waits use their wait time
    int PollingDelay = 50;         // ms; bytes are delivered as they arrive, without polling
    int InBufSize = 8192;
    int OutBufSize = 8192;
    QString Section = QStringLiteral("ComPort"); // settings section
    // The shared section of an earlier version's settings file, read instead
    // of `Section` while the file has no such section yet (empty: none). A
    // file begun by this version never falls back: each device starts from
    // its own defaults.
    QString FallbackSection;

    // The device the current settings name.
    QString DevicePath() const;
    // The bits per second the current settings name.
    int BaudRateValue() const;

    // Opens and configures the port; true on success (a port already open
    // counts as success). The reason of a failure is in ErrorString.
    bool Connect();
    void Disconnect();
    bool Connected() const;
    // Writes the bytes; true when all of them were handed to the device.
    bool SendData(const QByteArray &bytes);
    QString ErrorString() const { return m_error; }

    // Reads / writes the settings keys of `Section` in the settings file
    // (empty `file`: the application settings file). A missing key gives its
    // default. SavePortSettings returns false when the file cannot be written.
    void LoadPortSettings(const QString &file = QString());
    bool SavePortSettings(const QString &file = QString()) const;

signals:
    // Bytes arrived from the device.
    void ReceiveData(const QByteArray &bytes);
    // The device went away or failed while open; the port is closed.
    void PortFailed(const QString &reason);

private:
    // The section LoadPortSettings reads (see FallbackSection).
    QString SettingsSection(const IniFile &ini) const;
    void readAvailable();
    void portError(int error);

    std::unique_ptr<QSerialPort> m_port;
    QString m_error;
};

// The serial ports present, each as "<device path>:  <description>"; empty
// when none are found. Pseudo-terminals are never listed: the port dialog
// also takes a typed device path.
QStringList EnumerateComPorts();

} // namespace rdesk
