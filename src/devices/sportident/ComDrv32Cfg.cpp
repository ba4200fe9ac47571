/*
 * Lets the user pick the port and line settings of a serial port component from combo boxes and
 * writes them back on OK. CreateForPort fills the lists and selects the component's present
 * values; btnOKClick reads the choices back, and the two PortEntry functions turn the chosen port
 * text into a number or a device path. Apart from the port, each setting is derived from the index
 * of the chosen item, so the order of the list items is part of the stored format. The dialog
 * works on the component by reference, so the component must outlive it.
 */
#include "devices/sportident/ComDrv32Cfg.h"

#include "ui_ComDrv32Cfg.h"

#include "data/PmMLComp.h"
#include "data/Help.h"
#include "platform/CPDrv.h"
#include "platform/Errors.h"

#include <QLineEdit>

#include <algorithm>

namespace rdesk {

// In "COM12:  /dev/ttyS11" the colon stands at index 5, so the two characters from index 3 on give
// 12. The first three characters are not checked here; CreateForPort tests the COM prefix itself.
int PortEntryNumber(const QString &entry, int fallback)
{
    const qsizetype colon = entry.indexOf(u':');
    if (colon < 4)
        return fallback;
    bool ok = false;
    const int n = entry.mid(3, colon - 3).toInt(&ok);
    return ok ? n : fallback;
}

QString PortEntryPath(const QString &entry)
{
    const QString text = entry.trimmed();
    if (text.startsWith(QStringLiteral("COM")))
        return {};
    // Only a colon followed by two blanks ends the path, so a path that contains a colon itself
    // stays whole: "/dev/ttyUSB0:  Adapter" gives "/dev/ttyUSB0".
    const qsizetype sep = text.indexOf(QStringLiteral(":  "));
    QString path = sep >= 0 ? text.left(sep) : text;
    // Trimming turns an entry without a description, "/dev/ttyS0:  ", into "/dev/ttyS0:", where
    // the separator is no longer found and the colon has to go separately.
    if (path.endsWith(u':'))
        path.chop(1);
    return path.trimmed();
}

TComDrv32CfgForm::TComDrv32CfgForm(QWidget *owner, TCommPortDriver &port)
    : QDialog(owner), ui(std::make_unique<Ui::TComDrv32CfgForm>()), m_port(port)
{
    ui->setupUi(this);
    TranslateComponent(this);
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { runGuarded([this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btn_Hilfe, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_HilfeClick(); }); });
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
TComDrv32CfgForm::~TComDrv32CfgForm() = default;

std::unique_ptr<TComDrv32CfgForm> TComDrv32CfgForm::CreateForPort(QWidget *owner, TCommPortDriver &port,
                                                                 const QString &caption,
                                                                 const QStringList *ports)
{
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<TComDrv32CfgForm> f(new TComDrv32CfgForm(owner, port));
    Ui::TComDrv32CfgForm &u = *f->ui;
    if (!caption.isEmpty())
        f->setWindowTitle(caption);
    // The dialog does not connect the port again, not even after Cancel.
    if (port.Connected())
        port.Disconnect();

    QStringList entries = ports ? *ports : EnumerateComPorts();
    if (entries.isEmpty()) {
        for (int n = 1; n <= cp::PortCount; ++n)
            entries << QStringLiteral("COM%1:  /dev/ttyS%2").arg(n).arg(n - 1);
    }
    // Sorted as text by the port name before the colon (COM1, COM10 ..
    // COM16, COM2 .. COM9), then by the rest.
    std::sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
        const QString pa = a.section(u':', 0, 0), pb = b.section(u':', 0, 0);
        const int c = pa.compare(pb, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // The list offers the ports; a device path may be typed as well.
    u.cboPort->setEditable(true);
    // Pressing Enter must not add typed text to the list; btnOKClick takes it from currentText.
    u.cboPort->setInsertPolicy(QComboBox::NoInsert);
    u.cboPort->addItems(entries);

    // BaudRate counts from 1: 9600 stands at index 6 and is stored as 7.
    u.cboBaud->addItems({QStringLiteral("110"), QStringLiteral("300"), QStringLiteral("600"),
                         QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                         QStringLiteral("9600"), QStringLiteral("14400"), QStringLiteral("19200"),
                         QStringLiteral("38400"), QStringLiteral("56000"), QStringLiteral("57600"),
                         QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000")});
    u.cboData->addItems({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    // These items are added after TranslateComponent has run in the constructor, so each is
    // translated here.
    u.cboParity->addItems({Translate(QStringLiteral("cp_None")), Translate(QStringLiteral("cp_Odd")),
                           Translate(QStringLiteral("cp_Even")), Translate(QStringLiteral("cp_Mark")),
                           Translate(QStringLiteral("cp_Space"))});
    u.cboStop->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    u.cboHwFlow->addItems({Translate(QStringLiteral("cp_None")), Translate(QStringLiteral("cp_RTS on")),
                           Translate(QStringLiteral("cp_RTS/CTS"))});
    u.cboSwFlow->addItems({Translate(QStringLiteral("cp_None")), Translate(QStringLiteral("cp_XON/XOFF"))});
    u.cboDTR->addItems({Translate(QStringLiteral("cp_OFF")), Translate(QStringLiteral("cp_Standard"))});
    u.cboDevCheck->addItems({Translate(QStringLiteral("Nein")), Translate(QStringLiteral("Ja"))});

    // The port: a custom port by its path, a numbered one by its number (or
    // by the device path it stands for).
    int select = -1;
    if (port.Port == cp::PortCustom) {
        for (int i = 0; i < u.cboPort->count() && select < 0; ++i)
            if (PortEntryPath(u.cboPort->itemText(i)) == port.PortName)
                select = i;
    } else {
        const QString path = port.DevicePath();
        for (int i = 0; i < u.cboPort->count() && select < 0; ++i) {
            const QString e = u.cboPort->itemText(i);
            // The prefix test keeps a device path with digits from its fourth character to the
            // colon from passing as a numbered port.
            if (PortEntryNumber(e, 0) == port.Port && e.startsWith(QStringLiteral("COM")))
                select = i;
            else if (PortEntryPath(e) == path)
                select = i;
        }
    }
    if (select >= 0) {
        u.cboPort->setCurrentIndex(select);
    } else if (port.Port == cp::PortCustom && !port.PortName.isEmpty()) {
        // A custom path outside the list is shown as typed text; index -1 first leaves no list
        // entry current.
        u.cboPort->setCurrentIndex(-1);
        u.cboPort->setEditText(port.PortName);
    } else {
        // When nothing matches, the first entry is shown, and OK then stores that one.
        u.cboPort->setCurrentIndex(0);
    }
    u.cboPort->lineEdit()->setCursorPosition(0);
    // A BaudRate of 0 selects nothing, and OK then writes 0 back.
    u.cboBaud->setCurrentIndex(port.BaudRate - 1);
    u.cboData->setCurrentIndex(port.DataBits);
    u.cboParity->setCurrentIndex(port.Parity);
    u.cboStop->setCurrentIndex(port.StopBits);
    u.cboHwFlow->setCurrentIndex(port.HwFlow);
    u.cboSwFlow->setCurrentIndex(port.SwFlow);
    u.cboDTR->setCurrentIndex(port.EnableDTROnOpen ? 1 : 0);
    u.cboDevCheck->setCurrentIndex(port.CheckLineStatus ? 1 : 0);
    return f;
}

void TComDrv32CfgForm::btnOKClick()
{
    setResult(0);
    const QString entry = ui->cboPort->currentText().trimmed();
    const QString path = PortEntryPath(entry);
    // "COM3:  /dev/ttyS2" has no path and stores port 3, while PortName keeps its old value. An
    // empty text has no path either and gives port 1.
    if (path.isEmpty()) {
        m_port.Port = PortEntryNumber(entry, 1);
    } else {
        m_port.Port = cp::PortCustom;
        m_port.PortName = path;
    }
    m_port.BaudRate = ui->cboBaud->currentIndex() + 1;
    // Without a selection the index is -1, which is stored as the first item.
    m_port.DataBits = std::max(0, ui->cboData->currentIndex());
    m_port.Parity = std::max(0, ui->cboParity->currentIndex());
    m_port.StopBits = std::max(0, ui->cboStop->currentIndex());
    m_port.HwFlow = std::max(0, ui->cboHwFlow->currentIndex());
    m_port.SwFlow = std::max(0, ui->cboSwFlow->currentIndex());
    m_port.EnableDTROnOpen = ui->cboDTR->currentIndex() > 0;
    m_port.CheckLineStatus = ui->cboDevCheck->currentIndex() > 0;
    accept();
}

void TComDrv32CfgForm::btn_HilfeClick()
{
    ShowHelpContext(HelpContext);
}

} // namespace rdesk
