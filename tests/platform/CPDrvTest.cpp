// The serial port layer against a pseudo-terminal, and its settings keys.

#include "platform/CPDrv.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include "support/PseudoTerminal.h"
#include "support/QtTestHelpers.h"
#include "support/TestFolder.h"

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
    port.Port = cp::PortCustom;
    port.PortName = pty.devicePath();
    port.BaudRate = cp::Baud38400;
    ASSERT_TRUE(port.Connect()) << port.ErrorString().toStdString();
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(pty.baudRate(), 38400);

    ASSERT_TRUE(port.SendData(QByteArray::fromHex("ff0202480303")));
    EXPECT_EQ(pty.read(1000), QByteArray::fromHex("ff0202480303"));

    QByteArray received;
    QObject::connect(&port, &TCommPortDriver::ReceiveData, [&](const QByteArray &b) { received += b; });
    const QByteArray reply = QByteArray::fromHex("0248") + QByteArray(300, 'x') + QByteArray::fromHex("03");
    ASSERT_TRUE(pty.write(reply));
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
    EXPECT_EQ(port.DevicePath(), QStringLiteral("/dev/ttyS0"));
    port.Port = 16;
    EXPECT_EQ(port.DevicePath(), QStringLiteral("/dev/ttyS15"));
    port.Port = cp::PortCustom;
    port.PortName = QStringLiteral("/nonexistent/ttyX");
    EXPECT_EQ(port.DevicePath(), port.PortName);
    EXPECT_FALSE(port.Connect());
    EXPECT_FALSE(port.ErrorString().isEmpty());
    EXPECT_FALSE(port.Connected());
    port.BaudRate = cp::BaudCustom;
    port.CustomBaudRate = 31250;
    EXPECT_EQ(port.BaudRateValue(), 31250);
    EXPECT_EQ(cp::BaudOrdinal(38400), cp::Baud38400);
    EXPECT_EQ(cp::BaudOrdinal(31250), cp::BaudCustom);
}

TEST(CPDrv, SettingsDefaultsAndRoundTrip)
{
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
    EXPECT_EQ(ini.readInteger(QStringLiteral("ComPort"), QStringLiteral("V10Baudrate")), 10);
    EXPECT_EQ(ini.readInteger(QStringLiteral("ComPort"), QStringLiteral("V10Port"), -1), 0);
    EXPECT_EQ(ini.readString(QStringLiteral("ComPort"), QStringLiteral("V10DTR")), QStringLiteral("1"));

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

// A device of its own section keeps its settings apart from the shared one;
// while the file has no such section yet, the shared one is read.
TEST(CPDrv, ASectionOfItsOwnFallsBackToTheSharedOneUntilSaved)
{
    TestFolder folder;
    TCommPortDriver station;
    station.Port = cp::PortCustom;
    station.PortName = QStringLiteral("/dev/ttyUSB0");
    station.BaudRate = cp::Baud38400;
    ASSERT_TRUE(station.SavePortSettings());

    const auto reader = [] {
        auto port = std::make_unique<TCommPortDriver>();
        port->Section = QStringLiteral("ComPortEmit");
        port->FallbackSection = QStringLiteral("ComPort");
        port->LoadPortSettings();
        return port;
    };
    auto first = reader();
    EXPECT_EQ(first->PortName, station.PortName) << "a file written before: the shared section";
    EXPECT_EQ(first->BaudRate, cp::Baud38400);
    first->PortName = QStringLiteral("/dev/ttyUSB1");
    first->BaudRate = cp::Baud9600;
    ASSERT_TRUE(first->SavePortSettings());

    TCommPortDriver stationAgain;
    stationAgain.LoadPortSettings();
    EXPECT_EQ(stationAgain.PortName, station.PortName);
    EXPECT_EQ(stationAgain.BaudRate, cp::Baud38400);
    auto second = reader();
    EXPECT_EQ(second->PortName, QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(second->BaudRate, cp::Baud9600);
}
