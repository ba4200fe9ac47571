/*
 * Ties the menu command miZielReports to opening the finish reports window; without a main window
 * the command does nothing.
 */
#include "finish/reports/ReportsRegister.h"

#include "finish/reports/RlyZielReports.h"

#include "frame/AreaCommands.h"
#include "frame/mainAllg.h"

namespace rdesk {

void RegisterFinishReportWindows(IAreaCommands &areas)
{
    areas.BindCommand(QStringLiteral("miZielReports"), [] {
        if (auto *main = MainWindow())
            main->OpenChildWindow<TRlyZielReportsForm>(true);
    });
}

} // namespace rdesk
