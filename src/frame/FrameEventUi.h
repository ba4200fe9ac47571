#pragma once
// The windows that the event database object shows while it opens,
// converts and checks events: the progress box, the question how old runner
// names are split and the event settings dialog. The main window installs
// them at start-up with InstallFrameEventUi.

#include "data/EventUi.h"

namespace rdesk {

class TFrameEventUi final : public IEventUi
{
public:
    std::unique_ptr<IProgressBox> CreateProgressBox(const QString &caption, const QString &text) override;
    int AskNameSplit(const QStringList &sampleNames) override;
    void EditEventSettings(const QString &caption) override;
};

// Installs the frame's windows for the event database object;
// UninstallFrameEventUi restores the quiet default.
void InstallFrameEventUi();
void UninstallFrameEventUi();

} // namespace rdesk
