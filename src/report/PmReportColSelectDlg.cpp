/*
 * Fills a list with one entry for a new empty column and one for each column of the line that is
 * not Visible, and returns the pick as an int. Each entry carries its answer in Qt::UserRole, so
 * the position in the list is never mapped back to the line. ChooseColumn runs the dialog modally
 * and reads Chosen only after it was accepted.
 */
#include "report/PmReportColSelectDlg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "report/RptGrids.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace rdesk {

TPmReportColSelectForm::TPmReportColSelectForm(QWidget *owner, const TRptLabelListe &line) : QDialog(owner)
{
    setObjectName(QStringLiteral("TPmReportColSelectForm"));
    setWindowTitle(QStringLiteral("Neue Spalte"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *v = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Waehlen Sie die Spalte"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gv = new QVBoxLayout(group);
    fld_Spalten = new QListWidget(group);
    fld_Spalten->setObjectName(QStringLiteral("fld_Spalten"));
    gv->addWidget(fld_Spalten);
    v->addWidget(group);
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("btn_OK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("btn_Abbruch"));
    auto *h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(ok);
    h->addWidget(cancel);
    v->addLayout(h);
    // Runs before the list is filled: the empty entry translates its own text below, and the
    // columns' display names go in as they are.
    TranslateComponent(this);
    auto *empty = new QListWidgetItem(Translate(QStringLiteral("Leere Spalte")), fld_Spalten);
    empty->setData(Qt::UserRole, kChooseNewEmpty);
    for (int i = 0; i < line.Count(); ++i) {
        if (line.Label(i).Visible)
            continue;
        auto *item = new QListWidgetItem(line.Label(i).DisplayName(), fld_Spalten);
        // The index counts all labels of the line, hidden or not: with labels 1 and 3 hidden, list
        // rows 1 and 2 carry 1 and 3.
        item->setData(Qt::UserRole, i);
    }
    // Row 0 is the empty column and exists even when nothing is hidden, so OK without a click
    // answers kChooseNewEmpty.
    fld_Spalten->setCurrentRow(0);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(fld_Spalten, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    CenterOnActiveForm(this);
}

int TPmReportColSelectForm::Chosen() const
{
    const QListWidgetItem *item = fld_Spalten->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : kChooseNewEmpty;
}

int ChooseColumn(QWidget *owner, const TRptLabelListe &line)
{
    TPmReportColSelectForm form(owner, line);
    return form.exec() == QDialog::Accepted ? form.Chosen() : kChooseCancelled;
}

} // namespace rdesk
