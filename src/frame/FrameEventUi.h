#pragma once
// The windows that the event database object shows while it opens,
// converts and checks events: the progress box, the question how old runner
// names are split and the event settings dialog. The program block hands one
// TFrameEventUi to the event database object (TEventServices::ui).

#include "data/EventUi.h"

namespace rdesk {

class TFrameEventUi final : public IEventUi
{
public:
    std::unique_ptr<IProgressBox> CreateProgressBox(const QString &caption, const QString &text) override;
    TNameSplitChoice AskNameSplit(const QStringList &sampleNames) override;
    void EditEventSettings(const QString &caption) override;
};

} // namespace rdesk
