#pragma once
// "Ausdruck laeuft ...": the progress box of a print run with its cancel
// button "Abbruch". Modeless, stays on top, centred on the screen. The print
// engine marks the time it prints (SetPrinting) and looks at Cancelled after
// each copy.

#include <QDialog>

#include <memory>

namespace Ui {
class TPrintBox;
}
class QPushButton;

namespace rdesk {

class TPrintBox : public QDialog
{
    Q_OBJECT
public:
    // `jobTitle` is the print job's title; the printer's name is shown after "auf".
    TPrintBox(QWidget *owner, const QString &jobTitle, const QString &printerName);
    ~TPrintBox() override;

    bool Cancelled = false;

    // Title := job title + " (copy/total)", repainted at once.
    void SetProgress(int copy, int total);
    void SetPrinting(bool printing) { m_printing = printing; }
    // "Abbruch": closes the box; while printing, Cancelled := true and the
    // user is told "Ausdruck abgebrochen".
    void OKButtonClick();

    QString TitleText() const;
    QString PrinterText() const;
    QPushButton *CancelButton() const;

private:
    std::unique_ptr<Ui::TPrintBox> ui;
    QString m_jobTitle;
    bool m_printing = false;
};

} // namespace rdesk
