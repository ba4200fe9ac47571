/*
 * Connects menu and toolbar command names to lambdas that create the start-list windows when a
 * command runs; binding itself opens nothing. The organisation, creation, mass-start and restart
 * organisation windows go through openOnce, which constructs one only if none is open. The
 * start-list and restart-list commands skip that check and construct a new window each time.
 */
#include "startlists/settings/StlRegister.h"

#include "data/Allgemein.h"
#include "frame/AreaCommands.h"
#include "startlists/draw/RlyStlErstellen.h"
#include "startlists/lists/RlyStlListen.h"
#include "startlists/massstart/RlyStlNotstart.h"
#include "startlists/restart/RlyRestartListen.h"
#include "startlists/restart/RlyRestartOrganisation.h"
#include "startlists/settings/RlyStlOrganisation.h"

namespace rdesk {

namespace {

// Brings the open window of the class to the front or opens one.
template <class W> void openOnce(IAreaCommands &areas)
{
    if (ActivateOpenForm<W>())
        return;
    auto *w = new W(areas.Owner(), areas.WindowServices());
    w->show();
}

} // namespace

// The lambdas hold `areas` by reference and use it only when a command runs, so it must outlive
// the bindings made here.
void RegisterStartLists(IAreaCommands &areas)
{
    areas.BindCommand(QStringLiteral("miStlOrganisation"), [&areas] { openOnce<TRlyStlOrganisationForm>(areas); });
    areas.BindCommand(QStringLiteral("miStlErstellen"), [&areas] { openOnce<TRlyStlErstellenForm>(areas); });
    // Start lists may be open several times.
    for (const char *item : {"miStlListen", "tbStlListen"})
        areas.BindCommand(QLatin1String(item), [&areas] {
            auto *w = new TRlyStlListenForm(areas.Owner(), areas.WindowServices());
            w->show();
        });
    areas.BindCommand(QStringLiteral("miStlNotstart"), [&areas] { openOnce<TRlyStlNotstartForm>(areas); });
    areas.BindCommand(QStringLiteral("miRestartListen"), [&areas] {
        auto *w = new TRlyRestartListenForm(areas.Owner(), areas.WindowServices());
        w->show();
    });
    areas.BindCommand(QStringLiteral("miRestartOrganisation"),
                      [&areas] { openOnce<TRlyRestartOrganisationForm>(areas); });
}

} // namespace rdesk
