/*
 * Connects the commands of the courses menu with their windows: RegisterCourses binds a callback
 * to each item name, and running it opens the matching window through the main form.
 */
#include "courses/model/CoursesArea.h"

#include "courses/files/RlyBahnImport.h"
#include "courses/forking/RlyBahnVerteilung.h"
#include "courses/model/RlyBahnBahnen.h"
#include "courses/model/RlyBahnKategorien.h"
#include "courses/network/RlyBahnPosBes.h"

#include "frame/AreaCommands.h"
#include "frame/mainAllg.h"

namespace rdesk {

namespace {

// Does nothing when the owner is not a TUrMainAllgForm.
template <class Child>
void openOnce(IAreaCommands &areas)
{
    if (auto *main = qobject_cast<TUrMainAllgForm *>(areas.Owner()))
        main->OpenChildWindow<Child>(true);
}

} // namespace

void RegisterCourses(IAreaCommands &areas)
{
    // Both names open the same window type. The callbacks hold areas by reference, so it must
    // outlive the bindings.
    for (const char *item : {"miBahnBahnen", "tbBahnBahnen"})
        areas.BindCommand(QLatin1String(item), [&areas] { openOnce<TRlyBahnBahnenForm>(areas); });
    areas.BindCommand(QStringLiteral("miBahnPostennetz"), [&areas] { openOnce<TRlyBahnPostennetzForm>(areas); });
    areas.BindCommand(QStringLiteral("miBahnKatzuBahn"), [&areas] { openOnce<TRlyBahnKategorienForm>(areas); });
    areas.BindCommand(QStringLiteral("miBahnverteilung"), [&areas] { openOnce<TRlyBahnVerteilungForm>(areas); });
    areas.BindCommand(QStringLiteral("miBahnImport"), [&areas] { openOnce<TRlyBahnImportForm>(areas); });
}

} // namespace rdesk
