/*
 * Pages through sample names and returns how they are to be split into first name and surname.
 * ShowName is the one place that changes the index, and it sets the text and both arrow buttons
 * with it, so the three always agree. AskNameSplit runs the dialog modally and reads the checked
 * button before the dialog is deleted.
 */
#include "frame/NavNameToV10Dlg.h"

#include "ui_NavNameToV10Dlg.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "frame/ModalDialog.h"

#include <QPointer>

namespace rdesk {

TNavNameToV10Form::TNavNameToV10Form(QWidget *owner, const QStringList &sampleNames)
    : QDialog(owner), ui(std::make_unique<Ui::TNavNameToV10Form>()), m_names(sampleNames)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    TranslateComponent(this);
    // -1 marks an empty list; ShowName then clears the field and disables both arrows.
    ShowName(m_names.isEmpty() ? -1 : 0);
    ui->btn_OK->setFocus();
    CenterOnActiveForm(this);

    connectGuarded(ui->btn_Prior, &QToolButton::clicked, this, &TNavNameToV10Form::PriorName);
    connectGuarded(ui->btn_Next, &QToolButton::clicked, this, &TNavNameToV10Form::NextName);
    connect(ui->btn_OK, &QPushButton::clicked, this, &QDialog::accept);
}

TNavNameToV10Form::~TNavNameToV10Form() = default;

TNameSplitChoice TNavNameToV10Form::Choice() const
{
    if (ui->rb_Nachname->isChecked())
        return nsNachnameVorname;
    if (ui->rb_Vorname->isChecked())
        return nsVornameNachname;
    if (ui->rb_Komma->isChecked())
        return nsNachnameKommaVorname;
    if (ui->rb_Nichts->isChecked())
        return nsNichtTeilen;
    return nsNachnameVorname;
}

QString TNavNameToV10Form::ShownName() const
{
    return ui->fld_Name->text();
}

void TNavNameToV10Form::PriorName()
{
    if (m_index > 0)
        ShowName(m_index - 1);
}

// Stops at the last name without wrapping round. The test repeats the button state because the
// method is public and can be called without the button.
void TNavNameToV10Form::NextName()
{
    if (m_index >= 0 && m_index < m_names.size() - 1)
        ShowName(m_index + 1);
}

// `index` must be -1 or a valid position in m_names. With three names, index 0 enables only Next,
// 1 enables both and 2 only Prior.
void TNavNameToV10Form::ShowName(int index)
{
    m_index = index;
    ui->fld_Name->setText(index >= 0 ? m_names.at(index) : QString());
    ui->btn_Prior->setEnabled(index > 0);
    ui->btn_Next->setEnabled(index >= 0 && index < m_names.size() - 1);
}

TNameSplitChoice AskNameSplit(const QStringList &sampleNames)
{
    // The modal loop may see the main window go; the guard notices it.
    TNameSplitChoice choice = nsNachnameVorname;
    // The result of exec() is ignored: the checked button counts however the dialog was closed. If
    // the dialog is destroyed during exec(), the callback does not run and the preset
    // nsNachnameVorname is returned.
    ExecModal(new TNavNameToV10Form(MainForm(), sampleNames),
              [&choice](TNavNameToV10Form &form, int) { choice = form.Choice(); });
    return choice;
}

} // namespace rdesk
