// Report mode of the child windows.
#include "frame/childfrmAllg.h"

#include "data/Allgemein.h"
#include "platform/Errors.h"

namespace rdesk {

void TChildFormAllg::createReportGrid(QWidget *)
{
}

void TChildFormAllg::showReportGrid(bool)
{
}

void TChildFormAllg::closeReport()
{
}

void TChildFormAllg::clearReport()
{
}

void TChildFormAllg::zoomChanged(int)
{
}

void TChildFormAllg::SwitchToReportMode()
{
    ShowError(QStringLiteral("Bericht konnte nicht vollstaendig erzeugt werden"));
    SwitchToWorkMode();
}

void TChildFormAllg::RefreshReport()
{
}

void TChildFormAllg::LoadReportLayout()
{
}

void TChildFormAllg::ConfigureReportGrid()
{
}

void TChildFormAllg::RefreshActiveGrid()
{
}

} // namespace rdesk
