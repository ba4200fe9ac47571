/*
 * Puts one line of text up for editing and hands it back through Text(), which has to be called
 * while the dialog object still exists, after exec() has returned.
 */
#include "report/LayoutTextDlg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rdesk {

TLayoutTextDialog::TLayoutTextDialog(QWidget *owner, const QString &text, const QString &caption) : QDialog(owner)
{
    setObjectName(QStringLiteral("TLayoutTextDialog"));
    auto *v = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Geben Sie den Text ein"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gv = new QVBoxLayout(group);
    fld_FixedText = new QLineEdit(group);
    fld_FixedText->setObjectName(QStringLiteral("fld_FixedText"));
    // The limit holds for the text passed in as well: a text of 70 characters is cut to 60 by
    // setText below.
    fld_FixedText->setMaxLength(60);
    fld_FixedText->setMinimumWidth(280);
    gv->addWidget(fld_FixedText);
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
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(fld_FixedText, &QLineEdit::returnPressed, this, &QDialog::accept);
    TranslateComponent(this);
    // Caption and text are set after TranslateComponent, so that this pass does not meet the
    // caller's own words.
    setWindowTitle(caption);
    fld_FixedText->setText(text);
    CenterOnActiveForm(this);
}

// Reads the field as it stands, even after Abbrechen, so the caller must look at the result of
// exec() first.
QString TLayoutTextDialog::Text() const
{
    return fld_FixedText->text();
}

} // namespace rdesk
