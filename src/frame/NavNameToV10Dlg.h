#pragma once
// The question how the names of the runners of an old event are split into
// first name and surname when the event is converted to the current format.

#include "data/EventUi.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class TNavNameToV10Form;
}

namespace rdesk {

class TNavNameToV10Form : public QDialog
{
    Q_OBJECT

public:
    // Shows `sampleNames` (the names as stored so far) one at a time, the
    // first one first; the arrow buttons page through them. Translated and
    // centred over the active window.
    TNavNameToV10Form(QWidget *owner, const QStringList &sampleNames);
    ~TNavNameToV10Form() override;

    // The chosen method; "Nachname Vorname" also when nothing is checked.
    TNameSplitChoice Choice() const;

    // The index of the name shown (-1 without names).
    int NameIndex() const { return m_index; }
    QString ShownName() const;
    void PriorName();
    void NextName();

private:
    void ShowName(int index);

    std::unique_ptr<Ui::TNavNameToV10Form> ui;
    QStringList m_names;
    int m_index = -1;
};

// Shows the question modally over the main window and returns the method
// chosen (TNameSplit).
TNameSplitChoice AskNameSplit(const QStringList &sampleNames);

} // namespace rdesk
