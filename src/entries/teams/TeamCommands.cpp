/*
 * Binds both command names to one handler that keeps a reference to `areas`, so `areas` must
 * outlive the bindings; an owner that is not the main form is ignored.
 */
#include "entries/teams/TeamCommands.h"

#include "entries/teams/RlyMldTeilnehmer.h"
#include "frame/AreaCommands.h"
#include "frame/mainAllg.h"

namespace rdesk {

void RegisterTeamWindows(IAreaCommands &areas)
{
    auto open = [&areas] {
        if (auto *main = dynamic_cast<TUrMainAllgForm *>(areas.Owner()))
            main->OpenChildWindow<TRlyMldTeilnehmerForm>(true);
    };
    areas.BindCommand(QStringLiteral("miMldTeilnehmer"), open);
    areas.BindCommand(QStringLiteral("tbMldTeilnehmer"), open);
}

} // namespace rdesk
