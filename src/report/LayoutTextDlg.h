#pragma once
// "Geben Sie den Text ein": the fixed text of a layout column (at most 60
// characters); the caption is the column's name. Enter acts as OK.

#include <QDialog>

class QLineEdit;

namespace rdesk {

class TLayoutTextDialog : public QDialog
{
    Q_OBJECT
public:
    TLayoutTextDialog(QWidget *owner, const QString &text, const QString &caption);
    QString Text() const;
    QLineEdit *fld_FixedText;
};

} // namespace rdesk
