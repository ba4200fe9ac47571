#pragma once
// "Vorlaeufiges Ergebnis automatisch drucken": the interval of the automatic
// printing of provisional results, kept in the application settings
// (General/AutoResultIntSec, tenths of a second) and written at once.

#include <QDialog>

#include <memory>

namespace Ui {
class TErgAutoIntSekForm;
}

namespace rdesk {

class TPmWKZeitEdit;

class TErgAutoIntSekForm : public QDialog
{
    Q_OBJECT

public:
    explicit TErgAutoIntSekForm(QWidget *owner);
    ~TErgAutoIntSekForm() override;

    TPmWKZeitEdit *Interval() const;

    // OK: an empty interval is refused ("unvollstaendige Eingabe", focus on
    // the edit, the dialog stays open); otherwise the interval is stored and
    // the settings file written.
    void OkClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TErgAutoIntSekForm> ui;
};

// Shows the dialog modally; true when it closed with OK.
bool AskErgAutoInterval(QWidget *owner);

} // namespace rdesk
