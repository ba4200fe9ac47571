#pragma once
// A field of a dataset: typed access to one column of the current record.
//
// A field reads and writes the dataset's current record buffer. Reading a
// null value gives 0, false or the empty text; IsNull tells. Writing needs the
// dataset in edit or insert mode (calculated fields may also be written while
// the dataset calculates); the value is converted to the field's type, texts
// are cut to the field's size, and OnValidate (throw to refuse; the old value
// comes back) and OnChange run after it.
//
// Text, DisplayText and SetText go through OnGetText/OnSetText when they are
// set (the field editors hang themselves there); OnGetText starts with an
// empty text.

#include "platform/db/Event.h"
#include "platform/db/TableDef.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

namespace rdesk::db {

class DataSet;

class Field
{
public:
    Field(DataSet &owner, const FieldDef &def, bool calculated);
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    DataSet &Dataset() const { return *m_owner; }
    const QString &FieldName() const { return m_def.name; }
    FieldType DataType() const { return m_def.type; }
    int Size() const { return m_def.size; }
    bool Required() const { return m_def.required; }
    void SetRequired(bool r) { m_def.required = r; }
    const FieldDef &Def() const { return m_def; }
    int Index() const { return m_index; }          // position among the dataset's fields
    bool Calculated() const { return m_calculated; }
    bool ReadOnly() const { return m_readOnly || m_def.type == FieldType::AutoInc; }
    void SetReadOnly(bool ro) { m_readOnly = ro; }
    QString DisplayLabel() const { return m_label.isEmpty() ? m_def.name : m_label; }
    void SetDisplayLabel(const QString &label) { m_label = label; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    qintptr Tag() const { return m_tag; }
    void SetTag(qintptr tag) { m_tag = tag; }

    // Reading
    QVariant Value() const;        // the stored value (null QVariant for NULL)
    QVariant OldValue() const;     // the value before the current edit
    bool IsNull() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    double AsCurrency() const { return AsFloat(); }
    double AsDateTime() const { return AsFloat(); } // day number, 0 = 30 December 1899
    bool AsBoolean() const;
    QString AsString() const;

    // Writing
    void SetValue(const QVariant &v);
    void SetAsInteger(int v) { SetValue(QVariant(qlonglong(v))); }
    void SetAsLargeInt(qint64 v) { SetValue(QVariant(qlonglong(v))); }
    void SetAsFloat(double v) { SetValue(QVariant(v)); }
    void SetAsCurrency(double v) { SetValue(QVariant(v)); }
    void SetAsDateTime(double v) { SetValue(QVariant(v)); }
    void SetAsBoolean(bool v) { SetValue(QVariant(v)); }
    void SetAsString(const QString &v);
    void Clear() { SetValue(QVariant()); }

    // Texts for editors and grids
    QString Text() const;          // the edit text
    QString DisplayText() const;   // the display text
    void SetText(const QString &text);

    Event<Field &> OnChange;
    Event<Field &> OnValidate;
    std::function<void(Field &, QString &text, bool displayText)> OnGetText;
    std::function<void(Field &, const QString &text)> OnSetText;

private:
    friend class DataSet;
    QString textOf(bool display) const;
    // The value in the current record. It, OldValue and SetValue reach the
    // dataset's record buffer and are defined with the dataset (DataSet.cpp):
    // the field's own unit knows the dataset by name only.
    const QVariant &stored() const;

    DataSet *m_owner;
    FieldDef m_def;
    int m_index = -1;
    bool m_calculated;
    bool m_readOnly = false;
    bool m_visible = true;
    QString m_label;
    qintptr m_tag = 0;
};

// Day numbers (0 = 30 December 1899, fraction = time of day) and Qt dates.
QDateTime dateTimeFromDays(double days);
double daysFromDateTime(const QDateTime &dt);
QDate dateFromDays(double days);
double daysFromDate(const QDate &d);

} // namespace rdesk::db
