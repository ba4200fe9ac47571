#pragma once
// The code dialog "Posten werten": the code number of a control that is to
// be counted as punched, chosen from the codes used before in this event
// (WK.CFG Event/InsertCodeList, the last one Event/LastInsertCode).

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

namespace rdesk {

// The items of a stored code list: the blank-separated parts as written, up
// to the first part that is not a number above 0.
QStringList ParseInsertCodeList(const QString &list);

// Checks a typed code: the error text ("" when valid) and the code.
QString CheckInsertCode(const QString &text, int &code);

class TSIInsertCodeForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSIInsertCodeForm(QWidget *owner);

    // OK: a code 1..255; stores the list and the code in the event's
    // configuration and closes.
    void OkClicked();

    QLabel *lbl_Warnung = nullptr;
    QComboBox *fld_Inscode = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Cancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

// Asks for the code; the code after OK, -1 after cancel. `hideWarning`
// hides the notice that the action can only be undone by hand.
int AskInsertCode(bool hideWarning);

} // namespace rdesk
