#pragma once
// "Neue Spalte": chooses the column to insert into a layout line: a new
// empty column (10 mm wide) or one of the line's hidden columns.

#include <QDialog>

class QListWidget;

namespace rdesk {

class TRptLabelListe;

// ChooseColumn's answer: the line index of a hidden column, or one of these.
constexpr int kChooseCancelled = -2;
constexpr int kChooseNewEmpty = -1;

class TPmReportColSelectForm : public QDialog
{
    Q_OBJECT
public:
    TPmReportColSelectForm(QWidget *owner, const TRptLabelListe &line);
    // The chosen entry: kChooseNewEmpty or a line index.
    int Chosen() const;
    QListWidget *fld_Spalten;
};

// Shows the dialog for `line`; kChooseCancelled on cancel.
int ChooseColumn(QWidget *owner, const TRptLabelListe &line);

} // namespace rdesk
