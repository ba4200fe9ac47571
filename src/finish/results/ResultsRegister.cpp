/*
 * Binds one handler to both command names, so each trigger constructs and shows another results
 * form with the area's owner and window services.
 */
#include "finish/results/ResultsRegister.h"

#include "finish/results/RlyZielErg.h"

#include "frame/AreaCommands.h"

namespace rdesk {

void RegisterResultsWindows(IAreaCommands &areas)
{
    for (const char *item : {"miZielErg", "tbZielErg"})
        areas.BindCommand(QLatin1String(item), [&areas] {
            auto *w = new TRlyZielErgForm(areas.Owner(), areas.WindowServices());
            w->show();
        });
}

} // namespace rdesk
