#pragma once
// The number dialog: asks for one whole number, optionally with an upper
// limit.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TNummernForm;
}

namespace rdesk {

class TPmIntegerEdit;

class TNummernForm : public QDialog
{
    Q_OBJECT

public:
    // Caption and label text are translated; a negative value becomes 0 (an
    // empty field). The caller may set Max, shows the dialog modally and
    // reads Value after OK.
    TNummernForm(QWidget *owner, int value, const QString &labelText, const QString &caption);
    ~TNummernForm() override;

    // The largest value accepted; 0 = no upper limit.
    int Max = 0;

    TPmIntegerEdit *Nummer() const;
    int Value() const;

    // The OK button: the number must be given and not above Max; then the
    // dialog is accepted. A refused entry has its message shown and ends in a
    // silent abort with the dialog still open.
    void OkClicked();

private:
    std::unique_ptr<Ui::TNummernForm> ui;
};

} // namespace rdesk
