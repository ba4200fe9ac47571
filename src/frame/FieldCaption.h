#pragma once
// The caption of an input field as the user sees it: the text of the label
// that names it (its buddy), so that a message can say which field it means.

#include <QString>

class QWidget;

namespace rdesk {

// The text of the label whose buddy is `field`, without the accelerator "&"
// and a trailing ":"; empty when no label names the field.
QString FieldCaption(const QWidget *field);

// `message` (a key of the language table, translated) followed on a new line
// by the caption of `field` when it has one.
QString MessageForField(const QString &message, const QWidget *field);

} // namespace rdesk
