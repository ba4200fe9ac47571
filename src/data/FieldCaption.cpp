/*
 * Builds error messages that name an input field the way the user sees it. The caption comes from
 * the widgets of the field's window and the value from the control itself; both are added to the
 * translated message, and an empty one gets no line. ShowFieldError returns to its caller, while
 * RefuseField shows the same box and then leaves by an exception.
 */
#include "data/FieldCaption.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace rdesk {

QString FieldCaption(const QWidget *field)
{
    if (!field)
        return {};
    const QWidget *window = field->window();
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    // The first label with this buddy decides, even when its text is empty; the group box is not
    // asked then.
    for (const QLabel *label : labels) {
        if (label->buddy() != field)
            continue;
        QString text = label->text();
        // A doubled "&" is a visible ampersand, so it is parked as \x01 while the single
        // accelerator marks go: "Start && &Ziel:" ends as "Start & Ziel".
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        text = text.trimmed();
        while (text.endsWith(QLatin1Char(':')))
            text.chop(1);
        // Trimmed again for a blank that stood before the colon: "Name :" gives "Name".
        return text.trimmed();
    }
    // A field without a label of its own is named by the frame around it.
    for (const QWidget *w = field->parentWidget(); w && w != window; w = w->parentWidget())
        if (const auto *group = qobject_cast<const QGroupBox *>(w); group && !group->title().isEmpty())
            return QString(group->title()).remove(QLatin1Char('&')).trimmed();
    return {};
}

QString FieldInputText(const QWidget *field)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(field))
        return edit->text().trimmed();
    if (const auto *combo = qobject_cast<const QComboBox *>(field))
        return combo->currentText().trimmed();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(field))
        return spin->text().trimmed();
    return {};
}

QString MessageForField(const QString &message, const QString &caption, const QString &value)
{
    QString text = Translate(message);
    if (!caption.isEmpty())
        text += QStringLiteral("\\n") + Translate(QStringLiteral("Feld")) + QStringLiteral(": ") + caption;
    if (!value.isEmpty())
        text += QStringLiteral("\\n") + Translate(QStringLiteral("Wert")) + QStringLiteral(": ") + value;
    return text;
}

QString MessageForField(const QString &message, const QWidget *field)
{
    return MessageForField(message, FieldCaption(field));
}

bool ShowFieldError(QWidget *field, const QString &message)
{
    if (field)
        field->setFocus();
    ShowError(MessageForField(message, FieldCaption(field), FieldInputText(field)));
    return false;
}

void RefuseField(QWidget *field, const QString &message)
{
    ShowFieldError(field, message);
    // The box has been shown by now, so the abort carries no message of its own; it must not
    // return, as the declaration promises.
    silentAbort();
}

} // namespace rdesk
