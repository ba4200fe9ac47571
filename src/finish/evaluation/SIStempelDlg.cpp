/*
 * Edits the code and the time of one punch. The caller presets them with SetStempel, may change
 * the time display with SetTimeFormat, and reads ResultCode and ResultTime after the dialog has
 * closed. OkClicked is the only step that moves the typed values into the results, so after a
 * cancel these still hold the preset. A missing time is NullPunchTime in the results but NoTime in
 * the edit field, and it is converted in both directions.
 */
#include "finish/evaluation/SIStempelDlg.h"

#include "finish/evaluation/CardSave.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace rdesk {

// Until SetStempel or OK is called, the results are code -1 and the null time.
TSIStempelForm::TSIStempelForm(QWidget *owner) : QDialog(owner), m_time(NullPunchTime)
{
    setObjectName(QStringLiteral("TSIStempelForm"));
    setWindowTitle(QStringLiteral("Stempel bearbeiten"));
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    auto *group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("gb_Stempel"));
    auto label = [group](const char *name, const char *text) {
        auto *l = new QLabel(QLatin1String(text), group);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto *form = new QFormLayout(group);
    fld_CodeNr = new TPmIntegerEdit(group);
    fld_CodeNr->setObjectName(QStringLiteral("fld_CodeNr"));
    fld_CodeNr->SetMaxInputLength(3);
    // A code of 0 is shown as an empty field, which OkClicked refuses until a number is typed.
    fld_CodeNr->SetShowNull(false);
    fld_CodeZeit = new TPmWKZeitEdit(group);
    fld_CodeZeit->setObjectName(QStringLiteral("fld_CodeZeit"));
    // These three time settings are defaults that hold until SetTimeFormat replaces them.
    fld_CodeZeit->SetWKZeitTyp(MMMSS);
    fld_CodeZeit->SetAbsoluteTime(false);
    fld_CodeZeit->SetZeroTime(0);
    QLabel *codeLabel = label("lbl_CodeNr", "&Codenummer");
    codeLabel->setBuddy(fld_CodeNr);
    form->addRow(codeLabel, fld_CodeNr);
    QLabel *timeLabel = label("lbl_CodeZeit", "&Zeit");
    timeLabel->setBuddy(fld_CodeZeit);
    form->addRow(timeLabel, fld_CodeZeit);
    btn_OK = new QPushButton(QStringLiteral("&OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(btn_OK, QDialogButtonBox::AcceptRole);
    buttons->addButton(btn_Cancel, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    TranslateComponent(this);
    connectGuarded(btn_OK, &QPushButton::clicked, this, &TSIStempelForm::OkClicked);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSIStempelForm::SetStempel(int code, WKZeit time)
{
    m_code = code;
    m_time = time;
    fld_CodeNr->SetValue(code);
    // The edit knows "no time" as NoTime, while m_time above keeps the null time unchanged for the
    // caller.
    fld_CodeZeit->SetValue(time == NullPunchTime ? NoTime : time);
}

void TSIStempelForm::SetTimeFormat(int format, bool absolute, WKZeit zeroTime)
{
    fld_CodeZeit->SetWKZeitTyp(format);
    fld_CodeZeit->SetAbsoluteTime(absolute);
    fld_CodeZeit->SetZeroTime(zeroTime);
}

void TSIStempelForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fld_CodeNr->setFocus();
    fld_CodeNr->selectAll();
}

void TSIStempelForm::OkClicked()
{
    // Moving the focus makes the field being edited finish first. If it keeps the focus, the click
    // ends here without a further message and the results stay as they were.
    if (!MoveFocusTo(btn_OK))
        silentAbort();
    // Both fields take over their texts (the one left last did already).
    for (TPmEdit *e : std::initializer_list<TPmEdit *>{fld_CodeNr, fld_CodeZeit})
        if (!e->ExitField())
            silentAbort();
    if (fld_CodeNr->text().trimmed().isEmpty()) {
        RefuseField(fld_CodeNr, QStringLiteral("unvollstaendige Eingabe"));
    }
    // Both results are set only after every check has passed, so a refused OK never leaves a new
    // code beside an old time.
    m_code = fld_CodeNr->Value();
    // An empty text and a value that is no valid time both end as the null time, so the caller has
    // one mark to test for.
    m_time = fld_CodeZeit->text().trimmed().isEmpty() || !IsValidTime(fld_CodeZeit->Value())
                 ? NullPunchTime
                 : fld_CodeZeit->Value();
    accept();
}

} // namespace rdesk
