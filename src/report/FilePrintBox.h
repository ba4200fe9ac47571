#pragma once
// "Ausgabe laeuft ...": shows which report is written into which file while
// a text or HTML file is written. Stays on top, centred on the screen, no
// buttons.

#include <QDialog>

#include <memory>

namespace Ui {
class TFilePrintBox;
}

namespace rdesk {

class TFilePrintBox : public QDialog
{
    Q_OBJECT
public:
    TFilePrintBox(QWidget *owner, const QString &title, const QString &fileName);
    ~TFilePrintBox() override;

    QString TitleText() const;
    QString FileText() const;

private:
    std::unique_ptr<Ui::TFilePrintBox> ui;
};

} // namespace rdesk
