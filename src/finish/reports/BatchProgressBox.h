#pragma once
// The progress box of the batch card checks: a bar over the teams (or the
// chosen runners) and a cancel button. `Step` is what the checks' progress
// hook calls; it returns false once the user cancelled, and the run then ends
// with "+++ Aktion abgebrochen".

#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace rdesk {

class TBatchProgressBox
{
public:
    TBatchProgressBox(QWidget *owner, const QString &caption);
    ~TBatchProgressBox();
    TBatchProgressBox(const TBatchProgressBox &) = delete;
    TBatchProgressBox &operator=(const TBatchProgressBox &) = delete;

    // `done` of `total` handled; false when the user cancelled. The box is
    // repainted about a hundred times per run, not at every step.
    bool Step(int done, int total);
    bool Cancelled() const;
    QProgressDialog &Dialog() const { return *m_dialog; }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    int m_lastShown = -1;
};

} // namespace rdesk
