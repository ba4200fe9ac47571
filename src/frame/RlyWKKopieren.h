#pragma once
// "Wettkampf kopieren": data of another event of the data folder into the
// open event (or into a new event made in the dialog), the whole event or
// chosen parts with their options (data/WKKopieren.h). The dialog stays open
// after a copy until "Schliessen".

#include "data/WKKopieren.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TRlyWKKopierenForm;
}
class QCheckBox;
class QComboBox;

namespace rdesk {

class TRlyWKKopierenForm : public QDialog
{
    Q_OBJECT

public:
    explicit TRlyWKKopierenForm(QWidget *owner);
    ~TRlyWKKopierenForm() override;

    static constexpr int HelpContext = 1120;

    // The other events of the data folder; no choice.
    void FillSourceList();
    // The check boxes follow each other (see the options' rules).
    void UpdateOptions();
    // The options as checked.
    TWKKopierenOptions Options() const;
    // The checks before a copy; false after the message (or a No).
    bool CheckOptions();
    // "Starten1": the copy, then the conversion of older data.
    void OkClicked();
    // Copy into a new event instead of the open one.
    void CreateEventClicked();

    QComboBox *fld_WKQuelle() const;
    QCheckBox *CheckBox(const char *name) const;

private:
    int SourceNumber() const;
    void AfterCopy();

    std::unique_ptr<Ui::TRlyWKKopierenForm> ui;
};

} // namespace rdesk
