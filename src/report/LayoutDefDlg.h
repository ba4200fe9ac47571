#pragma once
// "Etiketten-Einstellungen": the sheet settings of a label layout (name,
// default font, printer, orientation, rows and columns, page margins, file
// version), changed directly in the layout. Leaving a number field stores it
// at once and shows the sheet and label sizes again. Help context 10210.

#include <QDialog>

#include <functional>

class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace rdesk {

class TLabelLayout;

// The platform's font dialog over the main window; on OK `font` takes the choice.
bool EditLayoutFont(QFont &font);

class TLayoutDefDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 10210;

    TLayoutDefDialog(QWidget *owner, TLabelLayout *layout);

    // The font dialog (EditLayoutFont); tests replace it.
    std::function<bool(QFont &)> ChooseFont;

    // Stores the number fields that are not empty, recomputes the sheet and
    // shows the sizes.
    void StoreNumbers();
    void ShowSizes();
    void FontClicked();
    void PrinterClicked();
    void OrientationChanged(int index);
    // OK: the last field's value is stored, then Name and Ver; closes with OK.
    void OkClicked();

    QLineEdit *fld_Name, *fld_DefaultFont, *fld_Drucker;
    QLineEdit *fld_AnzReihen, *fld_AnzSpalten, *fld_ORandMM, *fld_RRandMM, *fld_LRandMM, *fld_URandMM;
    QComboBox *fld_Orientation, *fld_Version;
    QLabel *fld_Size, *fld_LabelSize;
    QToolButton *btn_DruckerFontEinstellen, *btn_DruckerEinstellen;
    QPushButton *btn_OK, *btn_Abbruch;

private:
    void showFont();
    TLabelLayout *m_layout;
};

} // namespace rdesk
