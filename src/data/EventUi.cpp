// The quiet user-interface hooks of the event database object, used when no
// window system is there.

#include "data/EventUi.h"

namespace rdesk {

namespace {

// Keeps the texts and the position, shows nothing.
class QuietProgressBox final : public IProgressBox
{
public:
    void Show() override {}
    void Hide() override {}
    void SetRange(int step, int max) override
    {
        m_step = step;
        m_max = max;
        m_pos = 0;
    }
    void StepIt() override { m_pos = qMin(m_pos + m_step, m_max); }
    void SetText(const QString &text) override { m_text = text; }
    QString Text() const override { return m_text; }
    void SetSubText(const QString &text) override { m_subText = text; }

private:
    int m_step = 1;
    int m_max = 0;
    int m_pos = 0;
    QString m_text;
    QString m_subText;
};

class TQuietEventUi final : public IEventUi
{
public:
    std::unique_ptr<IProgressBox> CreateProgressBox(const QString &, const QString &) override
    {
        return std::make_unique<QuietProgressBox>();
    }
    TNameSplitChoice AskNameSplit(const QStringList &) override { return nsNachnameVorname; }
    void EditEventSettings(const QString &) override {}
};

} // namespace

IEventUi &QuietEventUi()
{
    static TQuietEventUi quiet;
    return quiet;
}

} // namespace rdesk
