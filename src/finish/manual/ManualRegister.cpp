/*
 * Binds two menu commands to the manual finish windows; the main window is looked up at each call,
 * so a command does nothing while there is none.
 */
#include "finish/manual/ManualRegister.h"

#include "finish/manual/RlyZielEingabe.h"
#include "finish/manual/RlyZielSIEingabe.h"

#include "frame/AreaCommands.h"
#include "frame/mainAllg.h"

namespace rdesk {

void RegisterManualFinishWindows(IAreaCommands &areas)
{
    areas.BindCommand(QStringLiteral("miZielEingabe"), [] {
        if (auto *main = MainWindow())
            main->OpenChildWindow<TRlyZielEingabeForm>(true);
    });
    areas.BindCommand(QStringLiteral("miZielSIZielEingabe"), [] {
        if (auto *main = MainWindow())
            main->OpenChildWindow<TRlyZielSIEingabeForm>(true);
    });
}

} // namespace rdesk
