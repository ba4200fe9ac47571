#include "app/AreaRegistration.h"

#include "courses/model/CoursesArea.h"
#include "devices/emit/NavZielEmitSetMTR.h"
#include "devices/lostcards/RlySILost.h"
#include "devices/stations/NavZielSIPostenAuswerten.h"
#include "entries/fees/RlyMldStartgeld.h"
#include "entries/imports/RegisterImports.h"
#include "entries/master/RegisterMaster.h"
#include "entries/teams/TeamCommands.h"
#include "finish/readout/ReadoutRegister.h"
#include "finish/results/ResultsRegister.h"
#include "finish/manual/ManualRegister.h"
#include "finish/reports/ReportsRegister.h"
#include "finish/evaluation/EvaluationRegister.h"
#include "finish/chips/ChipsRegister.h"
#include "finish/cards/RlyZielSIPostenAuswerten.h"
#include "frame/AreaCommands.h"
#include "startlists/settings/StlRegister.h"

namespace rdesk {

void RegisterAreas(IAreaCommands &areas)
{
    // Devices: the Emit timing settings open the MTR window; the lost cards
    // and the station evaluation have their windows.
    RegisterEmitWindows();
    RegisterLostCardWindows(areas);
    RegisterStationWindows(areas);
    // Entries: the entry fees.
    RegisterFeeWindows(areas);
    // Entries: the team entry window.
    RegisterTeamWindows(areas);
    // Entries: categories and clubs.
    RegisterMasterWindows(areas);
    // Entries: team and runner imports.
    RegisterImportWindows(areas);
    // Courses: controls, courses, the courses of the legs and the forking distribution.
    RegisterCourses(areas);
    // Start lists: start settings, mass start, restart.
    RegisterStartLists(areas);
    // Finish: the finish read-out window.
    RegisterReadoutWindows(areas);
    // Finish: the results window.
    RegisterResultsWindows(areas);
    // Finish: finish times typed by hand and in the order of the finish punches.
    RegisterManualFinishWindows(areas);
    // Finish: the finish protocol and the checks of the finish desk.
    RegisterFinishReportWindows(areas);
    // Finish: the card evaluation window.
    RegisterEvaluationWindows(areas);
    // Finish: the spare controls and the chip assignment.
    RegisterChipWindows(areas);
    // Finish: the relay station evaluation (runners who did not start)
    // takes over the devices' station command.
    RegisterNotStartedWindow(areas);
}

} // namespace rdesk
