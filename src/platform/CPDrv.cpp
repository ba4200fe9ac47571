#include "platform/CPDrv.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>

namespace rdesk {

int cp::BaudOrdinal(int rate)
{
    for (int i = 1; i < 16; ++i)
        if (BaudRates[i] == rate)
            return i;
    return BaudCustom;
}

TCommPortDriver::TCommPortDriver(QObject *parent) : QObject(parent) {}

TCommPortDriver::~TCommPortDriver()
{
    Disconnect();
}

QString TCommPortDriver::DevicePath() const
{
    if (Port >= 1 && Port <= cp::PortCount)
        return QStringLiteral("/dev/ttyS%1").arg(Port - 1);
    return PortName;
}

int TCommPortDriver::BaudRateValue() const
{
    if (BaudRate >= 1 && BaudRate < 16)
        return cp::BaudRates[BaudRate];
    return CustomBaudRate;
}

bool TCommPortDriver::Connect()
{
    if (Connected())
        return true;
    m_error.clear();
    const QString path = DevicePath();
    if (path.isEmpty()) {
        m_error = QStringLiteral("no port");
        return false;
    }
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(path);
    if (!port->open(QIODevice::ReadWrite)) {
        m_error = port->errorString();
        return false;
    }
    static const QSerialPort::DataBits dataBits[4] = {QSerialPort::Data5, QSerialPort::Data6,
                                                      QSerialPort::Data7, QSerialPort::Data8};
    static const QSerialPort::StopBits stopBits[3] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                      QSerialPort::TwoStop};
    static const QSerialPort::Parity parity[5] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                  QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                  QSerialPort::SpaceParity};
    bool ok = port->setBaudRate(BaudRateValue());
    ok = port->setDataBits(dataBits[std::clamp(DataBits, 0, 3)]) && ok;
    ok = port->setParity(parity[std::clamp(Parity, 0, 4)]) && ok;
    ok = port->setStopBits(stopBits[std::clamp(StopBits, 0, 2)]) && ok;
    if (HwFlow == cp::HwFlowRtsCts)
        ok = port->setFlowControl(QSerialPort::HardwareControl) && ok;
    else if (SwFlow == cp::SwFlowXonXoff)
        ok = port->setFlowControl(QSerialPort::SoftwareControl) && ok;
    else
        ok = port->setFlowControl(QSerialPort::NoFlowControl) && ok;
    if (!ok) {
        m_error = port->errorString();
        port->close();
        return false;
    }
    // Modem lines are not there on every device (a pseudo-terminal has
    // none): a refused DTR or RTS is no failure.
    if (HwFlow == cp::HwFlowNoneRtsOn)
        port->setRequestToSend(true);
    port->setDataTerminalReady(EnableDTROnOpen);
    port->clearError();
    connect(port.get(), &QSerialPort::readyRead, this, &TCommPortDriver::readAvailable);
    connect(port.get(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { portError(int(e)); });
    m_port = std::move(port);
    return true;
}

void TCommPortDriver::Disconnect()
{
    if (!m_port)
        return;
    auto port = std::move(m_port);
    port->disconnect(this);
    port->close();
}

bool TCommPortDriver::Connected() const
{
    return m_port && m_port->isOpen();
}

bool TCommPortDriver::SendData(const QByteArray &bytes)
{
    if (!Connected())
        return false;
    if (bytes.isEmpty())
        return true;
    const qint64 n = m_port->write(bytes);
    if (n != bytes.size())
        return false;
    // Hand the bytes to the device now rather than on the next event.
    m_port->flush();
    return true;
}

void TCommPortDriver::readAvailable()
{
    if (!m_port)
        return;
    const QByteArray bytes = m_port->readAll();
    if (!bytes.isEmpty())
        emit ReceiveData(bytes);
}

void TCommPortDriver::portError(int error)
{
    const auto e = QSerialPort::SerialPortError(error);
    // A device that vanished (unplugged adapter, closed peer) leaves the port
    // open and failing: close it; the next command opens it again.
    if (e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
        (CheckLineStatus && e == QSerialPort::WriteError)) {
        const QString reason = m_port ? m_port->errorString() : QString();
        Disconnect();
        emit PortFailed(reason);
    }
}

// ---- Settings ---------------------------------------------------------------

namespace {

// Marks a section written by a version that keeps each device's port apart:
// it holds the settings of its own device only. A section without it was
// written by an earlier version, which kept one set for every device.
const QString OwnDeviceKey = QStringLiteral("V10OwnDevice");

} // namespace

QString TCommPortDriver::SettingsSection(const IniFile &ini) const
{
    // A file of an earlier version keeps the one set of every device in the
    // shared section: a device without a section of its own reads that one.
    // A shared section written by this version belongs to its own device, and
    // another device starts from its own defaults.
    if (FallbackSection.isEmpty() || ini.sectionExists(Section) || !ini.sectionExists(FallbackSection)
        || ini.readBool(FallbackSection, OwnDeviceKey, false))
        return Section;
    return FallbackSection;
}

void TCommPortDriver::LoadPortSettings(const QString &file)
{
    const IniFile ini(file.isEmpty() ? paths::settingsFile() : file);
    const QString section = SettingsSection(ini);
    Port = std::clamp(ini.readInteger(section, QStringLiteral("V10Port"), 1), 0, cp::PortCount);
    PortName = ini.readString(section, QStringLiteral("V10PortName"), PortName);
    BaudRate = std::clamp(ini.readInteger(section, QStringLiteral("V10Baudrate"), cp::Baud4800), 0, 15);
    Parity = std::clamp(ini.readInteger(section, QStringLiteral("V10Parity"), cp::ParityNone), 0, 4);
    DataBits = std::clamp(ini.readInteger(section, QStringLiteral("V10Databits"), cp::DataBits8), 0, 3);
    StopBits = std::clamp(ini.readInteger(section, QStringLiteral("V10Stopbits"), cp::StopBits1), 0, 2);
    HwFlow = std::clamp(ini.readInteger(section, QStringLiteral("V10HWFlow"), cp::HwFlowNone), 0, 2);
    SwFlow = std::clamp(ini.readInteger(section, QStringLiteral("V10SWFlow"), cp::SwFlowNone), 0, 1);
    EnableDTROnOpen = ini.readBool(section, QStringLiteral("V10DTR"), false);
    CheckLineStatus = ini.readBool(section, QStringLiteral("V10CheckDev"), false);
}

bool TCommPortDriver::SavePortSettings(const QString &file) const
{
    IniFile ini(file.isEmpty() ? paths::settingsFile() : file);
    // A section of an earlier version stays unmarked: it still serves the
    // devices that have no section of their own yet.
    if (!ini.sectionExists(Section) || ini.readBool(Section, OwnDeviceKey, false))
        ini.writeBool(Section, OwnDeviceKey, true);
    ini.writeInteger(Section, QStringLiteral("V10Port"), Port);
    ini.writeString(Section, QStringLiteral("V10PortName"), PortName);
    ini.writeInteger(Section, QStringLiteral("V10Baudrate"), BaudRate);
    ini.writeInteger(Section, QStringLiteral("V10Parity"), Parity);
    ini.writeInteger(Section, QStringLiteral("V10Databits"), DataBits);
    ini.writeInteger(Section, QStringLiteral("V10Stopbits"), StopBits);
    ini.writeInteger(Section, QStringLiteral("V10HWFlow"), HwFlow);
    ini.writeInteger(Section, QStringLiteral("V10SWFlow"), SwFlow);
    ini.writeBool(Section, QStringLiteral("V10DTR"), EnableDTROnOpen);
    ini.writeBool(Section, QStringLiteral("V10CheckDev"), CheckLineStatus);
    return !ini.isModified() || ini.save();
}

QStringList EnumerateComPorts()
{
    QStringList list;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        QString name = info.description().trimmed();
        const qsizetype cut = name.indexOf(QStringLiteral("(COM"));
        if (cut >= 0)
            name = name.left(cut).trimmed();
        if (name.isEmpty())
            name = info.portName();
        list << info.systemLocation().trimmed() + QStringLiteral(":  ") + name;
    }
    return list;
}

} // namespace rdesk
