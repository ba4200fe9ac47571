/*
 * Ties three command names to one handler, which looks up the main form when a command fires and
 * opens the evaluation window there; another owner type leaves the command without effect.
 */
#include "finish/evaluation/EvaluationRegister.h"

#include "finish/evaluation/RlyZielSIKartenAuswerten.h"

#include "frame/AreaCommands.h"
#include "frame/mainAllg.h"

namespace rdesk {

void RegisterEvaluationWindows(IAreaCommands &areas)
{
    for (const char *item : {"miZielSIKartenAuswerten", "tbZielSIKartenAuswerten", "tbZielEmitKartenAuswerten"})
        areas.BindCommand(QLatin1String(item), [&areas] {
            if (auto *main = qobject_cast<TUrMainAllgForm *>(areas.Owner()))
                main->OpenChildWindow<TRlyZielSIKartenAuswertenForm>(true);
        });
}

} // namespace rdesk
