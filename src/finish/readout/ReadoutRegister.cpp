/*
 * Binds three command names to one handler that creates and shows a new read-out window at each
 * call instead of reusing an open one.
 */
#include "finish/readout/ReadoutRegister.h"

#include "finish/readout/RlyZielSIKartenLesen.h"

#include "frame/AreaCommands.h"

namespace rdesk {

void RegisterReadoutWindows(IAreaCommands &areas)
{
    for (const char *item : {"miZielSIKartenlesen", "tbZielSIKartenlesen", "tbZielEmitKartenlesen"})
        areas.BindCommand(QLatin1String(item), [&areas] {
            auto *w = new TRlyZielSIKartenLesenForm(areas.Owner(), areas.WindowServices());
            w->show();
        });
}

} // namespace rdesk
