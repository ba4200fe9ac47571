/*
 * Turns the progress of a batch into a percentage bar and reports the user's cancel through the
 * result of Step.
 */
#include "finish/reports/BatchProgressBox.h"

#include "data/PmMLComp.h"

#include <QApplication>
#include <QProgressDialog>

namespace rdesk {

TBatchProgressBox::TBatchProgressBox(QWidget *owner, const QString &caption)
    : m_dialog(std::make_unique<QProgressDialog>(owner))
{
    m_dialog->setWindowTitle(Translate(caption));
    m_dialog->setLabelText(Translate(caption));
    m_dialog->setCancelButtonText(Translate(QStringLiteral("Abbrechen")));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setRange(0, 100);
    m_dialog->setValue(0);
}

TBatchProgressBox::~TBatchProgressBox() = default;

bool TBatchProgressBox::Step(int done, int total)
{
    if (m_dialog->wasCanceled())
        return false;
    // The product is formed in 64 bits so large counts cannot overflow; 1 of 3 gives 33, and a
    // total of 0 counts as 100 instead of dividing by zero.
    const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
    if (percent != m_lastShown) {
        m_lastShown = percent;
        m_dialog->setValue(percent);
        // Lets a click on the cancel button be handled during the run, so the flag is read again
        // below.
        QApplication::processEvents();
    }
    return !m_dialog->wasCanceled();
}

bool TBatchProgressBox::Cancelled() const
{
    return m_dialog->wasCanceled();
}

} // namespace rdesk
