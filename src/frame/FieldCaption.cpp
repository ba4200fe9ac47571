/*
 * Finds the label whose buddy is a given input field and turns its text into a plain caption,
 * which MessageForField appends to a translated message.
 */
#include "frame/FieldCaption.h"

#include "data/PmMLComp.h"

#include <QLabel>
#include <QWidget>

namespace rdesk {

QString FieldCaption(const QWidget *field)
{
    if (!field)
        return {};
    const QWidget *window = field->window();
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->buddy() != field)
            continue;
        QString text = label->text();
        // A doubled ampersand is a literal one in label text, so it is parked as \x01 while the
        // single shortcut marks are removed: "&Name && Ort:" becomes "Name & Ort:", and then "Name
        // & Ort" once the colon is cut.
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        text.remove(QLatin1Char('&'));
        text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
        text = text.trimmed();
        while (text.endsWith(QLatin1Char(':')))
            text.chop(1);
        return text.trimmed();
    }
    return {};
}

QString MessageForField(const QString &message, const QWidget *field)
{
    QString text = Translate(message);
    const QString caption = FieldCaption(field);
    if (!caption.isEmpty())
        text += QStringLiteral("\\n") + Translate(QStringLiteral("Feld")) + QStringLiteral(": ") + caption;
    return text;
}

} // namespace rdesk
