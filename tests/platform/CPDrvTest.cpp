// The serial port layer against a pseudo-terminal, and its settings keys.

#include "platform/CPDrv.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include "support/PseudoTerminal.h"
#include "support/QtTestHelpers.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

TEST(CPDrv, SendsAndReceivesOverAPseudoTerminalAtTheChosenSpeed)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.valid());
    TCommPortDriver port;
    // With PortCustom the driver opens the path in PortName; a plain number would select a fixed
    // serial device instead.
    port.Port = cp::PortCustom;
    port.PortName = pty.devicePath();
    port.BaudRate = cp::Baud38400;
    ASSERT_TRUE(port.Connect()) << port.ErrorString().toStdString();
    EXPECT_TRUE(port.Connected());
    // The speed is read back at the terminal, so this shows that the ordinal Baud38400 was turned
    // into the real rate and set on the device.
    EXPECT_EQ(pty.baudRate(), 38400);

    // The bytes 0xff and 0x03 are included because a terminal that still edits its input would
    // treat 0x03 as the interrupt character. They must pass unchanged.
    ASSERT_TRUE(port.SendData(QByteArray::fromHex("ff0202480303")));
    EXPECT_EQ(pty.read(1000), QByteArray::fromHex("ff0202480303"));

    // A reply may arrive in several pieces, so the handler appends. The buffer is captured by
    // reference.
    QByteArray received;
    QObject::connect(&port, &TCommPortDriver::ReceiveData, [&](const QByteArray &b) { received += b; });
    // 2 + 300 + 1 = 303 bytes, with the same kind of control bytes at both ends.
    const QByteArray reply = QByteArray::fromHex("0248") + QByteArray(300, 'x') + QByteArray::fromHex("03");
    ASSERT_TRUE(pty.write(reply));
    // Waits for the length only; the contents are compared afterwards, so a wrong byte is reported
    // as a difference and not as a timeout.
    EXPECT_TRUE(eventually([&] { return received.size() == reply.size(); }));
    EXPECT_EQ(received, reply);

    port.Disconnect();
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(port.SendData("x"));
}

TEST(CPDrv, DevicePathsAndFailedOpen)
{
    TCommPortDriver port;
    port.Port = 1;
    // Port numbers count from 1 and the device names from 0: port 1 is ttyS0 and port 16 is
    // ttyS15.
    EXPECT_EQ(port.DevicePath(), QStringLiteral("/dev/ttyS0"));
    port.Port = 16;
    EXPECT_EQ(port.DevicePath(), QStringLiteral("/dev/ttyS15"));
    port.Port = cp::PortCustom;
    port.PortName = QStringLiteral("/nonexistent/ttyX");
    // The custom path is returned as it stands, even if no such device exists; only Connect finds
    // that out and leaves a text in ErrorString.
    EXPECT_EQ(port.DevicePath(), port.PortName);
    EXPECT_FALSE(port.Connect());
    EXPECT_FALSE(port.ErrorString().isEmpty());
    EXPECT_FALSE(port.Connected());
    // BaudCustom takes the rate from CustomBaudRate. The way back works by lookup: 38400 has an
    // ordinal of its own, while 31250 has none and gives BaudCustom.
    port.BaudRate = cp::BaudCustom;
    port.CustomBaudRate = 31250;
    EXPECT_EQ(port.BaudRateValue(), 31250);
    EXPECT_EQ(cp::BaudOrdinal(38400), cp::Baud38400);
    EXPECT_EQ(cp::BaudOrdinal(31250), cp::BaudCustom);
}

TEST(CPDrv, SettingsDefaultsAndRoundTrip)
{
    // Must exist before the settings are loaded: it becomes the program folder and holds no
    // settings yet, so the values below are the driver's own defaults.
    TestFolder folder;
    TCommPortDriver port;
    port.LoadPortSettings();
    EXPECT_EQ(port.Port, 1);
    EXPECT_EQ(port.BaudRate, cp::Baud4800);
    EXPECT_EQ(port.DataBits, cp::DataBits8);
    EXPECT_EQ(port.Parity, cp::ParityNone);
    EXPECT_EQ(port.StopBits, cp::StopBits1);
    EXPECT_EQ(port.HwFlow, cp::HwFlowNone);
    EXPECT_EQ(port.SwFlow, cp::SwFlowNone);
    EXPECT_FALSE(port.EnableDTROnOpen);
    EXPECT_FALSE(port.CheckLineStatus);

    // Each value set here differs from the default checked above, so a field lost in saving or
    // loading shows up in the second driver.
    port.Port = cp::PortCustom;
    port.PortName = QStringLiteral("/dev/ttyUSB0");
    port.BaudRate = cp::Baud38400;
    port.Parity = cp::ParityEven;
    port.DataBits = cp::DataBits7;
    port.StopBits = cp::StopBits2;
    port.HwFlow = cp::HwFlowRtsCts;
    port.SwFlow = cp::SwFlowXonXoff;
    port.EnableDTROnOpen = true;
    port.CheckLineStatus = true;
    ASSERT_TRUE(port.SavePortSettings());

    const IniFile ini(paths::settingsFile());
    // The file holds ordinals, not rates: Baud38400 is stored as 10 and PortCustom as 0. The
    // fallback of -1 for the port tells a stored 0 from a missing key.
    EXPECT_EQ(ini.readInteger(QStringLiteral("ComPort"), QStringLiteral("V10Baudrate")), 10);
    EXPECT_EQ(ini.readInteger(QStringLiteral("ComPort"), QStringLiteral("V10Port"), -1), 0);
    EXPECT_EQ(ini.readString(QStringLiteral("ComPort"), QStringLiteral("V10DTR")), QStringLiteral("1"));

    // A second driver starts from its defaults, so what it holds after loading can only come from
    // the file.
    TCommPortDriver again;
    again.LoadPortSettings();
    EXPECT_EQ(again.Port, port.Port);
    EXPECT_EQ(again.PortName, port.PortName);
    EXPECT_EQ(again.BaudRate, port.BaudRate);
    EXPECT_EQ(again.Parity, port.Parity);
    EXPECT_EQ(again.DataBits, port.DataBits);
    EXPECT_EQ(again.StopBits, port.StopBits);
    EXPECT_EQ(again.HwFlow, port.HwFlow);
    EXPECT_EQ(again.SwFlow, port.SwFlow);
    EXPECT_TRUE(again.EnableDTROnOpen);
    EXPECT_TRUE(again.CheckLineStatus);
}

// A device of its own section (the Emit reader) reads the shared section
// only in a settings file of an earlier version, which kept one set for every
// device, and only until it saved its own. In a program folder begun by this
// version the station's port is the station's alone: the reader starts from
// its own defaults, also after the station saved its port again.
TEST(CPDrv, ASectionOfItsOwnFallsBackOnlyToAnEarlierVersionsSharedSection)
{
    // Both section names must be set before LoadPortSettings, which uses them. The driver is a
    // QObject and cannot be copied or moved, so it is handed out by pointer.
    const auto reader = [] {
        auto port = std::make_unique<TCommPortDriver>();
        port->Section = QStringLiteral("ComPortEmit");
        port->FallbackSection = QStringLiteral("ComPort");
        port->LoadPortSettings();
        return port;
    };
    const struct
    {
        const char *name;
        bool earlierVersion; // the station's settings as an earlier version wrote them
        bool shared;         // the reader's first opening takes the station's port
    } cases[] = {
        {"a new program folder", false, false},
        {"the settings file of an earlier version", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own; otherwise the reader's section saved in the first
        // case would hide the fallback in the second.
        TestFolder folder;
        if (c.earlierVersion) {
            QFile file(paths::settingsFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Written by hand and not with SavePortSettings, since the two cases must differ only
            // in who wrote the file. The values name the same port and speed as the station in the
            // other branch: custom, ttyUSB0, ordinal 10 for 38400.
            file.write("[ComPort]\r\nV10Port=0\r\nV10PortName=/dev/ttyUSB0\r\nV10Baudrate=10\r\n");
            file.close();
        } else {
            TCommPortDriver station;
            station.Port = cp::PortCustom;
            station.PortName = QStringLiteral("/dev/ttyUSB0");
            station.BaudRate = cp::Baud38400;
            ASSERT_TRUE(station.SavePortSettings());
        }
        // The station opens and closes once more before the first Emit opening.
        TCommPortDriver station;
        station.LoadPortSettings();
        EXPECT_EQ(station.PortName, QStringLiteral("/dev/ttyUSB0"));
        // Saving again must change nothing for the reader: an earlier version's file still offers
        // its shared section, and a new file still does not.
        ASSERT_TRUE(station.SavePortSettings());

        auto first = reader();
        // In the new folder the reader gets port 1, an empty name and 4800, although the station's
        // section is there with other values.
        EXPECT_EQ(first->Port, c.shared ? cp::PortCustom : 1);
        EXPECT_EQ(first->PortName, c.shared ? QStringLiteral("/dev/ttyUSB0") : QString());
        EXPECT_EQ(first->BaudRate, c.shared ? cp::Baud38400 : cp::Baud4800);
        // Chosen to differ from the station's port and speed, so that a mix-up of the two sections
        // would show below.
        first->Port = cp::PortCustom;
        first->PortName = QStringLiteral("/dev/ttyUSB1");
        first->BaudRate = cp::Baud9600;
        ASSERT_TRUE(first->SavePortSettings());

        // Each keeps its own from now on.
        TCommPortDriver stationAgain;
        stationAgain.LoadPortSettings();
        EXPECT_EQ(stationAgain.PortName, QStringLiteral("/dev/ttyUSB0"));
        EXPECT_EQ(stationAgain.BaudRate, cp::Baud38400);
        // Now that the reader's own section exists, the fallback no longer counts: both cases give
        // ttyUSB1 and 9600.
        auto second = reader();
        EXPECT_EQ(second->PortName, QStringLiteral("/dev/ttyUSB1"));
        EXPECT_EQ(second->BaudRate, cp::Baud9600);
    }
}
