/*
 * Asks for the code number of a control and remembers it for the next time. The constructor fills
 * an editable combo box from the code list in RlyWKCfg, OkClicked checks the typed text with
 * CheckInsertCode and writes list and code back, and AskInsertCode runs the dialog and returns the
 * code. The result travels through RlyWKCfg->LastInsertCode and not through the dialog, so without
 * a configuration the answer is -1 even after OK.
 */
#include "finish/evaluation/SIInsertCodeDlg.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "frame/ModalDialog.h"
#include "platform/Errors.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rdesk {

QStringList ParseInsertCodeList(const QString &list)
{
    QStringList items;
    QString rest = list.trimmed();
    while (!rest.isEmpty()) {
        const int blank = rest.indexOf(QLatin1Char(' '));
        const QString part = blank < 0 ? rest : rest.left(blank);
        // Trimming the remainder swallows repeated blanks, so no part is ever empty. "31  45 x 50"
        // gives "31" and "45" and stops at "x".
        rest = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();
        bool ok = false;
        const int code = part.toInt(&ok);
        if (!ok || code <= 0)
            break;
        items << part;
    }
    return items;
}

// The returned text decides whether `code` may be used: it stays untouched for empty text, becomes
// 0 for "abc" and is already 300 when "300" is refused.
QString CheckInsertCode(const QString &text, int &code)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("unvollstaendige Eingabe");
    bool ok = false;
    code = t.toInt(&ok);
    if (!ok || code <= 0)
        return QStringLiteral("Falsches Zahlen-Format");
    // The three characters the field accepts still allow 256 to 999, so the upper limit has to be
    // tested here.
    if (code > 255)
        return QStringLiteral("Wert nicht im erlaubten Bereich");
    return QString();
}

TSIInsertCodeForm::TSIInsertCodeForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TSIInsertCodeForm"));
    setWindowTitle(QStringLiteral("Posten werten"));
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    auto *text = new QLabel(QStringLiteral("Geben Sie die Code-Nr. des Postens an, der gewertet werden soll."), this);
    text->setObjectName(QStringLiteral("lbl_Text"));
    text->setWordWrap(true);
    lbl_Warnung = new QLabel(QStringLiteral("Diese Aktion kann nur manuell rueckgaengig gemacht werden!"), this);
    lbl_Warnung->setObjectName(QStringLiteral("lbl_Warnung"));
    lbl_Warnung->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    lbl_Warnung->setWordWrap(true);
    fld_Inscode = new QComboBox(this);
    fld_Inscode->setObjectName(QStringLiteral("fld_Inscode"));
    fld_Inscode->setEditable(true);
    // Enter must not add unchecked text to the list; OkClicked adds a new code itself once it has
    // passed the check.
    fld_Inscode->setInsertPolicy(QComboBox::NoInsert);
    btn_OK = new QPushButton(QStringLiteral("&OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(btn_OK, QDialogButtonBox::AcceptRole);
    buttons->addButton(btn_Cancel, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(lbl_Warnung);
    layout->addWidget(fld_Inscode);
    layout->addWidget(buttons);
    TranslateComponent(this);

    // The fallback -1 matches no item, because the parser keeps only numbers above 0, so the first
    // item is chosen instead.
    const int last = RlyWKCfg ? RlyWKCfg->LastInsertCode : -1;
    fld_Inscode->addItems(ParseInsertCodeList(RlyWKCfg ? RlyWKCfg->InsertCodeList : QString()));
    // The search compares texts: a last code of 31 finds the item "31" but not one stored as
    // "031".
    const int chosen = fld_Inscode->findText(QString::number(last));
    if (chosen >= 0)
        fld_Inscode->setCurrentIndex(chosen);
    else if (fld_Inscode->count() > 0)
        fld_Inscode->setCurrentIndex(0);
    else
        fld_Inscode->setEditText(QString());

    connectGuarded(btn_OK, &QPushButton::clicked, this, &TSIInsertCodeForm::OkClicked);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSIInsertCodeForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (fld_Inscode->lineEdit())
        fld_Inscode->lineEdit()->setMaxLength(3);
    fld_Inscode->setFocus();
    // With the preset selected, the first typed digit replaces it.
    if (fld_Inscode->lineEdit())
        fld_Inscode->lineEdit()->selectAll();
}

void TSIInsertCodeForm::OkClicked()
{
    btn_OK->setFocus();
    // A refused attempt leaves the result at 0, the same as a cancelled dialog.
    setResult(0);
    const QString text = fld_Inscode->currentText().trimmed();
    int code = 0;
    // Nothing below tests the error again, so the storing steps rely on RefuseField leaving this
    // function.
    const QString error = CheckInsertCode(text, code);
    if (!error.isEmpty())
        RefuseField(fld_Inscode, error);
    // A new code goes to the end of the list, and a code already listed with the same text is not
    // added twice.
    if (fld_Inscode->findText(text) < 0)
        fld_Inscode->addItem(text);
    QStringList items;
    for (int i = 0; i < fld_Inscode->count(); ++i)
        items << fld_Inscode->itemText(i);
    if (RlyWKCfg) {
        RlyWKCfg->InsertCodeList = items.join(QLatin1Char(' '));
        RlyWKCfg->LastInsertCode = code;
        RlyWKCfg->WriteInsertCodes();
    }
    accept();
}

int AskInsertCode(bool hideWarning)
{
    auto *dialog = new TSIInsertCodeForm(MainForm());
    dialog->lbl_Warnung->setVisible(!hideWarning);
    CenterOnActiveForm(dialog);
    // Stays -1 unless the dialog ends with OK while a configuration is loaded.
    int code = -1;
    ExecModal(dialog, [&](TSIInsertCodeForm &, int result) {
        if (result == QDialog::Accepted && RlyWKCfg)
            code = RlyWKCfg->LastInsertCode;
    });
    return code;
}

} // namespace rdesk
