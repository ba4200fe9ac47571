#pragma once
// A label job that keeps what each label gets, field by field.

#include "data/LabelJob.h"

#include <QList>
#include <QMap>
#include <QString>

namespace rdesk::test {

class TRecordingLabelJob : public ILabelJob
{
public:
    void NextLabel() override { labels.append(QMap<int, QString>()); }
    void SetField(const QString &text, int fieldId, int) override
    {
        if (labels.isEmpty())
            labels.append(QMap<int, QString>());
        labels.last()[fieldId] = text;
    }
    // The value of `fieldId` on every label.
    QStringList column(int fieldId) const
    {
        QStringList values;
        for (const auto &label : labels)
            values << label.value(fieldId);
        return values;
    }
    QList<QMap<int, QString>> labels;
};

} // namespace rdesk::test
