/*
 * Asks for a lower and an upper time limit in a modal dialog and hands both back in one step.
 * AskCheckstempel builds the dialog and runs it; OkClicked lets it close with Accepted only after
 * both fields pass their exit check and hold text. The caller's variables are written in the
 * result callback, and only for an accepted dialog.
 */
#include "finish/evaluation/NavSICheckStempelDlg.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rdesk {

TSICheckstempelForm::TSICheckstempelForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TSICheckstempelForm"));
    setWindowTitle(QStringLiteral("Pruefstempel ueberpruefen"));
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    auto *text = new QLabel(
        QStringLiteral("Geben Sie an, wie lange der Pruefstempel vor der Startzeit liegen darf (MMM:SS)."), this);
    text->setObjectName(QStringLiteral("lbl_Text"));
    text->setWordWrap(true);
    // Both fields take a plain duration: no clock time and a zero time of 0, so what is typed does
    // not depend on the event's start of day.
    auto makeEdit = [this](const char *name) {
        auto *e = new TPmWKZeitEdit(this);
        e->setObjectName(QLatin1String(name));
        e->SetWKZeitTyp(MMMSS);
        e->SetAbsoluteTime(false);
        e->SetZeroTime(0);
        return e;
    };
    fld_DiffMIn = makeEdit("fld_DiffMIn");
    fld_DiffMax = makeEdit("fld_DiffMax");
    auto label = [this](const char *name, const char *text) {
        auto *l = new QLabel(QLatin1String(text), this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto *form = new QFormLayout;
    QLabel *minLabel = label("lbl_DiffMIn", "&Mindestens");
    minLabel->setBuddy(fld_DiffMIn);
    form->addRow(minLabel, fld_DiffMIn);
    QLabel *maxLabel = label("lbl_DiffMax", "&Hoechstens");
    maxLabel->setBuddy(fld_DiffMax);
    form->addRow(maxLabel, fld_DiffMax);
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
    layout->addLayout(form);
    layout->addWidget(buttons);
    TranslateComponent(this);
    connectGuarded(btn_OK, &QPushButton::clicked, this, &TSICheckstempelForm::OkClicked);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs its checks in order: focus leaves the field being edited, both fields settle their text,
// then both must be filled. A failed step leaves the dialog open.
void TSICheckstempelForm::OkClicked()
{
    // 0 equals QDialog::Rejected, so an OK that stops halfway leaves no accepted result behind.
    setResult(0);
    if (!MoveFocusTo(btn_OK))
        silentAbort();
    for (TPmWKZeitEdit *e : {fld_DiffMIn, fld_DiffMax})
        if (!e->ExitField())
            silentAbort();
    // A second loop, so that emptiness is judged only once both fields have settled their text.
    // RefuseField has to end the handler, as nothing else here keeps an empty field from reaching
    // accept.
    for (TPmWKZeitEdit *e : {fld_DiffMIn, fld_DiffMax}) {
        if (e->text().trimmed().isEmpty()) {
            RefuseField(e, QStringLiteral("unvollstaendige Eingabe"));
        }
    }
    accept();
}

bool AskCheckstempel(WKZeit &minimum, WKZeit &maximum)
{
    auto *dialog = new TSICheckstempelForm(MainForm());
    CenterOnActiveForm(dialog);
    bool ok = false;
    // The fields are read here, while the dialog is at hand as d; the pointer is not used after
    // ExecModal.
    ExecModal(dialog, [&](TSICheckstempelForm &d, int result) {
        if (result == QDialog::Accepted) {
            minimum = d.fld_DiffMIn->Value();
            maximum = d.fld_DiffMax->Value();
            ok = true;
        }
    });
    return ok;
}

} // namespace rdesk
