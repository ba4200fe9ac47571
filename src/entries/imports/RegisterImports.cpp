#include "entries/imports/RegisterImports.h"

#include "entries/imports/RlyMldImport.h"
#include "entries/imports/RlyMldImportLaeufer.h"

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

void RegisterImportWindows(IAreaCommands &areas)
{
    areas.BindCommand(QStringLiteral("miMldImportAlles"), [&areas] { openOnce<TRlyMldImportForm>(areas); });
    areas.BindCommand(QStringLiteral("miMldImportLaeufer"), [&areas] { openOnce<TRlyMldImportLaeuferForm>(areas); });
}

} // namespace rdesk
