/*
 * Connects two menu commands to their windows: chip assignment creates a new window on each call,
 * while spare controls go through the main window and do nothing if the owner is of another type.
 */
#include "finish/chips/ChipsRegister.h"

#include "finish/chips/RlyZielPosReserv.h"
#include "finish/chips/RlyZielSIKartenZuordnen.h"

#include "frame/AreaCommands.h"
#include "frame/mainAllg.h"

namespace rdesk {

void RegisterChipWindows(IAreaCommands &areas)
{
    areas.BindCommand(QStringLiteral("miZielSIKartenZuordnen"), [&areas] {
        auto *w = new TRlyZielSIKartenzuordnenForm(areas.Owner(), areas.WindowServices());
        w->show();
    });
    areas.BindCommand(QStringLiteral("miZielPosReserv"), [&areas] {
        if (auto *main = qobject_cast<TUrMainAllgForm *>(areas.Owner()))
            main->OpenChildWindow<TRlyZielPosReservForm>(true);
    });
}

} // namespace rdesk
