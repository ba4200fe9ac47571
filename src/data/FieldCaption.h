#pragma once
// The caption of an input field as the user sees it: the text of the label
// that names it (its buddy), so that a message can say which field it means,
// and the refusal of an input that names its field and puts the cursor there.

#include <QString>

class QWidget;

namespace rdesk {

// The text of the label whose buddy is `field`, without the accelerator "&"
// and a trailing ":"; without such a label the title of the group box around
// the field; empty when neither names it.
QString FieldCaption(const QWidget *field);

// What the user typed into `field` (line edits, drop-downs, spin boxes),
// without surrounding blanks; empty for other controls.
QString FieldInputText(const QWidget *field);

// `message` (a key of the language table, translated), then on a line of its
// own "Feld: " and the caption when there is one, then "Wert: " and the value
// when one was typed.
QString MessageForField(const QString &message, const QString &caption, const QString &value = {});
// The same with the caption of `field` (no value).
QString MessageForField(const QString &message, const QWidget *field);

// Puts the focus into `field` and shows the error `message` naming the field
// by its label and with the text typed into it. Returns false.
bool ShowFieldError(QWidget *field, const QString &message);
// The same, then the current action ends with a silent abort.
[[noreturn]] void RefuseField(QWidget *field, const QString &message);

} // namespace rdesk
