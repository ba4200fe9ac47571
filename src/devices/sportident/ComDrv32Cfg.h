#pragma once
// The port settings dialog: port and line settings of the serial port
// component of a driver. Ports are the serial ports found on this computer
// ("<device path>:  <description>"), or the numbered ports "COM1:" ..
// "COM16:" (the serial lines /dev/ttyS0 .. /dev/ttyS15) when none is found;
// any other device path (a USB adapter not yet listed, a pseudo-terminal)
// can be typed into the port list.

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TComDrv32CfgForm;
}

namespace rdesk {

class TCommPortDriver;

class TComDrv32CfgForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 10240;

    // Builds the dialog for a port (a connected port is disconnected); an
    // empty caption keeps the dialog's own. `ports` replaces the ports found
    // (for tests; empty: EnumerateComPorts).
    static std::unique_ptr<TComDrv32CfgForm> CreateForPort(QWidget *owner, TCommPortDriver &port,
                                                            const QString &caption,
                                                            const QStringList *ports = nullptr);
    ~TComDrv32CfgForm() override;

    void btnOKClick();
    void btn_HilfeClick();

private:
    TComDrv32CfgForm(QWidget *owner, TCommPortDriver &port);

    std::unique_ptr<Ui::TComDrv32CfgForm> ui;
    TCommPortDriver &m_port;
};

// The port number of a list entry: the text between its fourth character and
// its first colon, or `fallback` when the colon is not after the fourth
// character or the text is no number.
int PortEntryNumber(const QString &entry, int fallback);
// The device path of an entry ("<path>:  <description>" or a typed path);
// empty for the numbered entries "COMn:".
QString PortEntryPath(const QString &entry);

} // namespace rdesk
