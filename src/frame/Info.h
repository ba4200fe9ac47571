#pragma once
// The about box: program, version, the links to the maker's web site and
// support address. A click anywhere on the box closes it.

#include <QDialog>

#include <memory>

namespace Ui {
class THilfeInfoBox;
}

namespace rdesk {

class TURLLabel;

class THilfeInfoBox : public QDialog
{
    Q_OBJECT

public:
    // Always on top; translated.
    explicit THilfeInfoBox(QWidget *owner);
    ~THilfeInfoBox() override;

    TURLLabel *OnlineLink() const;
    TURLLabel *HotlineLink() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    std::unique_ptr<Ui::THilfeInfoBox> ui;
};

} // namespace rdesk
