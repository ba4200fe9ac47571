/*
 * Gives the event database object its windows by forwarding requests to the frame's dialogs.
 * CreateProgressBox returns an adapter that passes calls on to a TWarteBox, while the other two
 * methods call free functions of the same name. The caller owns the adapter, but the box is also a
 * child of the main window, so either may be destroyed first. The adapter therefore checks its
 * pointer before it uses the box.
 */
#include "frame/FrameEventUi.h"

#include "data/Allgemein.h"
#include "frame/NavNameToV10Dlg.h"
#include "frame/RlyWKBearbeiten.h"
#include "frame/Wartedlg.h"

#include <QPointer>

namespace rdesk {

namespace {

// The progress box of the event database object over a TWarteBox owned by
// the main window.
class TWarteBoxProgress final : public IProgressBox
{
public:
    TWarteBoxProgress(const QString &caption, const QString &text)
        : m_box(new TWarteBox(MainForm(), caption, text))
    {
    }
    // If the main window has already deleted the box, the QPointer is null and this delete does
    // nothing.
    ~TWarteBoxProgress() override { delete m_box; }
    TWarteBoxProgress(const TWarteBoxProgress &) = delete;
    TWarteBoxProgress &operator=(const TWarteBoxProgress &) = delete;

    void Show() override
    {
        if (m_box)
            m_box->show();
    }
    void Hide() override
    {
        if (m_box)
            m_box->hide();
    }
    void SetRange(int step, int max) override
    {
        if (m_box)
            m_box->SetRange(step, max);
    }
    void StepIt() override
    {
        if (m_box)
            m_box->StepIt();
    }
    void SetText(const QString &text) override
    {
        if (m_box)
            m_box->SetText(text);
    }
    QString Text() const override { return m_box ? m_box->Text() : QString(); }
    void SetSubText(const QString &text) override
    {
        if (m_box)
            m_box->SetSubText(text);
    }
    void SetCancellable(bool cancellable) override
    {
        if (m_box)
            m_box->SetCancellable(cancellable);
    }
    // Once the box is gone this reports false, so work still running is not taken as cancelled.
    bool Cancelled() override { return m_box && m_box->Cancelled(); }

private:
    // The main window may go first at shutdown.
    QPointer<TWarteBox> m_box;
};

} // namespace

std::unique_ptr<IProgressBox> TFrameEventUi::CreateProgressBox(const QString &caption, const QString &text)
{
    return std::make_unique<TWarteBoxProgress>(caption, text);
}

TNameSplitChoice TFrameEventUi::AskNameSplit(const QStringList &sampleNames)
{
    // The qualifier is needed: without it the name finds this method itself and the call recurses
    // without end.
    return rdesk::AskNameSplit(sampleNames);
}

void TFrameEventUi::EditEventSettings(const QString &caption)
{
    rdesk::EditEventSettings(caption);
}

} // namespace rdesk
