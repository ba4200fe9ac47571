#pragma once
// Asks how many teams from the first on serve as templates of the automatic
// distribution, and says what the templates are. 0 takes the first team as
// the one template of every team (the same as 1); only an empty field is
// refused.

#include <QDialog>

#include <memory>

namespace Ui {
class TKombiAutoForm;
}

namespace rdesk {

class TKombiAutoForm : public QDialog
{
    Q_OBJECT

public:
    // A negative initial value is taken as 0 (an empty field).
    TKombiAutoForm(QWidget *owner, int value);
    ~TKombiAutoForm() override;

    int Value() const;
    void SetText(const QString &text);
    // OK: an empty field shows "unvollstaendige Eingabe" and keeps the
    // dialog open; else the dialog closes with OK.
    void btn_OKClick();

private:
    std::unique_ptr<Ui::TKombiAutoForm> ui;
};

} // namespace rdesk
