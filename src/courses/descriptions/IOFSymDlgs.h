#pragma once
// The small dialogs of the IOF description of a control: the size entry of
// column F (heights, sizes, heights on a slope, heights of two objects) and
// the marked-route entry. Their number fields take digits only.

#include <QDialog>

class QAbstractButton;
class QGroupBox;
class QLineEdit;
class QToolButton;

namespace rdesk {

namespace db {
class DataSet;
}

// "Groessenangabe fuer Spalte F": the numbers of one dimension kind (251..254).
class TIOFSymFDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TIOFSymFDlg(QWidget *owner);

    // Shows the group of `kind` filled from the dimension text `dim` and
    // places the dialog 10 pixels right of and below `anchor`'s corner.
    void Prepare(int kind, const QString &dim, QWidget *anchor = nullptr);
    // OK: the edits of the kind must not be empty ("unvollstaendige
    // Eingabe", the first empty one focused, the dialog stays open).
    void btn_OKClick();
    // The dimension text: the given one until OK composes a new one.
    QString Result() const { return m_result; }
    int Kind() const { return m_kind; }

    QGroupBox *gb_FHoehe, *gb_FDim, *gb_FHang, *gb_F2Obj;
    QLineEdit *fld_FHoehe, *fld_FDim1, *fld_FDim2, *fld_FHang1, *fld_FHang2, *fld_F2Obj1, *fld_F2Obj2;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QGroupBox *groupOf(int kind) const;
    int m_kind = 0;
    QString m_result;
};

// "Pflichtstrecke": the kind and length of a marked route.
class TIOFSymRouteForm : public QDialog
{
    Q_OBJECT

public:
    // Opens on the current row of the control table `posBes`.
    TIOFSymRouteForm(QWidget *owner, db::DataSet &posBes);

    // A kind button: the length edit is enabled for the taped routes.
    void btn_AwayClick(QAbstractButton *button);
    // OK: a taped route needs its length; the row is put into edit and
    // written (posted later by the control network window).
    void btn_OKClick();

    QToolButton *btn_Away, *btn_Between, *btn_Crossing, *btn_Passage;
    QLineEdit *fld_FStrecke;

private:
    db::DataSet &m_posBes;
};

// Runs the marked-route dialog for the current row of `posBes`; true when
// it ended with OK.
bool EditIOFSymRoute(QWidget *owner, db::DataSet &posBes);

} // namespace rdesk
