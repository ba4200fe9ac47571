#pragma once
// "Daten reparieren": repairs the tables of the open event and of the
// archive. The dialog stays open after a run; "Schliessen" leaves it.

#include <QDialog>

#include <memory>

namespace Ui {
class TNavWKReparierenForm;
}
class QCheckBox;

namespace rdesk {

class TNavWKReparierenForm : public QDialog
{
    Q_OBJECT

public:
    explicit TNavWKReparierenForm(QWidget *owner);
    ~TNavWKReparierenForm() override;

    static constexpr int HelpContext = 1160;

    QCheckBox *fld_RepairWK() const;
    QCheckBox *fld_RepairArchiv() const;

    // "Starten1": the chosen repairs under the hourglass.
    void OkClicked();

private:
    bool RunRepairs();

    std::unique_ptr<Ui::TNavWKReparierenForm> ui;
};

} // namespace rdesk
