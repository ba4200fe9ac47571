#include "entries/master/RegisterMaster.h"

#include "entries/master/NavMldClub.h"
#include "entries/master/RlyMldKategorien.h"

#include "data/Allgemein.h"
#include "frame/AreaCommands.h"

namespace rdesk {

namespace {

// One window of the class at a time: an open one comes to the front.
template <class Child>
void openOnce(IAreaCommands &areas)
{
    if (ActivateOpenForm<Child>())
        return;
    auto *child = new Child(areas.Owner(), areas.WindowServices());
    child->show();
}

} // namespace

void RegisterMasterWindows(IAreaCommands &areas)
{
    areas.BindCommand(QStringLiteral("miMldKategorien"), [&areas] { openOnce<TRlyMldKategorienForm>(areas); });
    areas.BindCommand(QStringLiteral("miMldClub"), [&areas] { openOnce<TNavMldClubForm>(areas); });
}

} // namespace rdesk
