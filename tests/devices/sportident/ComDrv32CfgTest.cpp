// The port settings dialog: which entry it selects, what OK stores, and how
// it looks.

#include "devices/sportident/ComDrv32Cfg.h"

#include "data/PmMLComp.h"
#include "data/Help.h"
#include "platform/Paths.h"
#include "platform/CPDrv.h"

#include "support/QtTestHelpers.h"
#include "support/TestFolder.h"

#include <QComboBox>
#include <QDir>
#include <QTabWidget>
#include <QImage>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {
// Looks a box up by its object name. If there is none, the failure names it, which a null pointer
// alone would not do.
QComboBox *combo(QDialog *d, const char *name)
{
    auto *c = d->findChild<QComboBox *>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
} // namespace

// OK writes the choices back into the port object that was handed in, so that object has to
// outlive the dialog.
TEST(ComDrv32Cfg, FoundPortIsSelectedAndKept)
{
    TCommPortDriver port;
    port.Port = 3;
    // The ports are given out of order on purpose: the box must sort them, so that COM1 comes
    // first, and still select the entry of port 3.
    const QStringList found{QStringLiteral("COM3:  USB Serial Port"), QStringLiteral("COM1:  Kommunikationsanschluss")};
    auto dlg = TComDrv32CfgForm::CreateForPort(nullptr, port, QString(), &found);
    EXPECT_EQ(combo(dlg.get(), "cboPort")->currentText(), QStringLiteral("COM3:  USB Serial Port"));
    EXPECT_EQ(combo(dlg.get(), "cboPort")->itemText(0), QStringLiteral("COM1:  Kommunikationsanschluss"));
    // The click handler is called directly, so the dialog needs no event loop; its result can be
    // read right after.
    dlg->btnOKClick();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(port.Port, 3);
}

TEST(ComDrv32Cfg, FixedListInTextOrderAndLineSettings)
{
    TCommPortDriver port;
    port.Port = 12;
    port.BaudRate = cp::Baud38400;
    port.Parity = cp::ParityEven;
    port.StopBits = cp::StopBits15;
    port.EnableDTROnOpen = true;
    // An empty list of found ports makes the dialog offer its fixed list of 16 instead.
    const QStringList none;
    auto dlg = TComDrv32CfgForm::CreateForPort(nullptr, port, QStringLiteral("SI-Station"), &none);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("SI-Station"));
    ASSERT_EQ(combo(dlg.get(), "cboPort")->count(), 16);
    // Sorted as text, COM1 is followed by COM10 to COM16 at the indexes 1 to 7, and COM2 comes at
    // 8. An index in the box is therefore not a port number.
    EXPECT_TRUE(combo(dlg.get(), "cboPort")->itemText(1).startsWith(QStringLiteral("COM10:")));
    EXPECT_TRUE(combo(dlg.get(), "cboPort")->itemText(7).startsWith(QStringLiteral("COM16:")));
    EXPECT_TRUE(combo(dlg.get(), "cboPort")->itemText(8).startsWith(QStringLiteral("COM2:")));
    // The device number is one less than the port number: COM12 is /dev/ttyS11.
    EXPECT_EQ(combo(dlg.get(), "cboPort")->currentText(), QStringLiteral("COM12:  /dev/ttyS11"));
    EXPECT_EQ(combo(dlg.get(), "cboBaud")->currentText(), QStringLiteral("38400"));
    EXPECT_EQ(combo(dlg.get(), "cboStop")->currentText(), QStringLiteral("1.5"));
    EXPECT_EQ(combo(dlg.get(), "cboDTR")->currentIndex(), 1);
    // These boxes are set by index, and the expectations after OK show the mapping: the third data
    // entry is 7 bits, the third flow entry is RTS/CTS, and the second check entry turns the line
    // check on.
    combo(dlg.get(), "cboData")->setCurrentIndex(2);
    combo(dlg.get(), "cboHwFlow")->setCurrentIndex(2);
    combo(dlg.get(), "cboDevCheck")->setCurrentIndex(1);
    dlg->btnOKClick();
    EXPECT_EQ(port.Port, 12);
    EXPECT_EQ(port.DevicePath(), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(port.DataBits, cp::DataBits7);
    EXPECT_EQ(port.HwFlow, cp::HwFlowRtsCts);
    EXPECT_TRUE(port.CheckLineStatus);
    // Parity was not touched in the dialog and must come back as it went in.
    EXPECT_EQ(port.Parity, cp::ParityEven);
}

TEST(ComDrv32Cfg, CustomBaudAndDevicePaths)
{
    TCommPortDriver port;
    // With PortCustom the port is identified by PortName. In the found entries the path is the
    // part before the colon, and the rest is description.
    port.Port = cp::PortCustom;
    port.PortName = QStringLiteral("/dev/ttyUSB0");
    port.BaudRate = cp::BaudCustom;
    const QStringList found{QStringLiteral("/dev/ttyUSB0:  FT232R USB UART"), QStringLiteral("/dev/ttyS0:  ttyS0")};
    auto dlg = TComDrv32CfgForm::CreateForPort(nullptr, port, QString(), &found);
    EXPECT_EQ(combo(dlg.get(), "cboPort")->currentText(), QStringLiteral("/dev/ttyUSB0:  FT232R USB UART"));
    // A custom baud rate has no entry in the box, so nothing is selected. OK must then leave the
    // rate alone instead of storing one from the list.
    EXPECT_EQ(combo(dlg.get(), "cboBaud")->currentIndex(), -1);
    dlg->btnOKClick();
    EXPECT_EQ(port.BaudRate, cp::BaudCustom);
    EXPECT_EQ(port.Port, cp::PortCustom);
    EXPECT_EQ(port.PortName, QStringLiteral("/dev/ttyUSB0"));

    // A path that is not listed (a pseudo-terminal) is typed in.
    port.PortName = QStringLiteral("/dev/pts/7");
    auto again = TComDrv32CfgForm::CreateForPort(nullptr, port, QString(), &found);
    EXPECT_EQ(combo(again.get(), "cboPort")->currentText(), QStringLiteral("/dev/pts/7"));
    // Stands for the user typing over the path. The text has no description, so the whole of it
    // becomes the port name.
    combo(again.get(), "cboPort")->setEditText(QStringLiteral("/dev/pts/9"));
    again->btnOKClick();
    EXPECT_EQ(port.PortName, QStringLiteral("/dev/pts/9"));
    // "COM" has no digits, so the second argument is returned as the default. The next entry has
    // nothing after its colon and gives an empty path.
    EXPECT_EQ(PortEntryNumber(QStringLiteral("COM"), 1), 1);
    EXPECT_EQ(PortEntryPath(QStringLiteral("COM4:")), QString());
}

TEST(ComDrv32Cfg, HelpOpensItsPage)
{
    TestFolder folder;
    QDir(folder.path()).mkpath(QStringLiteral("Help"));
    // An empty page is enough, because the test looks at the address that is opened and not at the
    // content.
    QFile page(folder.path() + QStringLiteral("/Help/10240.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    QUrl opened;
    // Catches the address instead of starting a browser. The function refers to the local variable
    // "opened", so the previous opener has to be put back before the test ends.
    const UrlOpener previous = SetUrlOpener([&](const QUrl &u) { opened = u; return true; });
    TCommPortDriver port;
    auto dlg = TComDrv32CfgForm::CreateForPort(nullptr, port, QString());
    dlg->btn_HilfeClick();
    SetUrlOpener(previous);
    EXPECT_TRUE(opened.toString().endsWith(QStringLiteral("10240.html"))) << opened.toString().toStdString();
}

TEST(ComDrv32Cfg, ScreenshotInGerman)
{
    TestFolder folder;
    // The program name and the copied language file belong together: both are rdesk3. The name is
    // global and is cleared at the end, so that later tests do not inherit it.
    paths::setProgramName(QStringLiteral("rdesk3"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"), folder.path() + QStringLiteral("/rdesk3.MLF")));
    TMLTranslator translator;
    // The language is chosen before the dialog is created. "Keine" and "Aus" below show that its
    // entries were translated, while RTS/CTS stays as it is.
    translator.SetLanguage(3);
    TCommPortDriver port;
    port.Port = cp::PortCustom;
    port.PortName = QStringLiteral("/dev/ttyUSB0");
    port.BaudRate = cp::Baud38400;
    const QStringList found{QStringLiteral("/dev/ttyUSB0:  SPORTident USB to UART Bridge"),
                            QStringLiteral("/dev/ttyS0:  ttyS0")};
    auto dlg = TComDrv32CfgForm::CreateForPort(nullptr, port, QString(), &found);
    EXPECT_EQ(combo(dlg.get(), "cboParity")->currentText(), QStringLiteral("Keine"));
    EXPECT_EQ(combo(dlg.get(), "cboHwFlow")->itemText(2), QStringLiteral("RTS/CTS"));
    EXPECT_EQ(combo(dlg.get(), "cboDTR")->currentText(), QStringLiteral("Aus"));
    dlg->show();
    // Lets the event loop run so that the dialog is laid out and painted before the picture is
    // taken. The same is needed after changing the page below.
    QTest::qWait(50);
    const QImage image = dlg->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + QStringLiteral("/ComDrv32Cfg.png")));
    dlg->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    QTest::qWait(50);
    EXPECT_TRUE(dlg->grab().toImage().save(dir + QStringLiteral("/ComDrv32Cfg_Flow.png")));
    // The dialog goes first, so that nothing of it runs after the program name has been cleared.
    dlg.reset();
    paths::setProgramName({});
}
