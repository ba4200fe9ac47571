#pragma once
// The factory layouts the program ships beside its program file
// (Report/Default: report layouts, Layout/Default: label layouts) and where
// the program reads them: the sub-folder "Default" of the settings' report
// and layout folders. When the program folder is not the folder of the
// program file (RDESK3_PROGRAM_FOLDER, or a read-only installation whose
// program folder is the user's data folder), the start-up copies them there.

#include <QString>

namespace rdesk {

class TUrAppCfg;

// Copies every file of `shippedFolder`/Report/Default into
// `cfg.ReportDir`/Default and of `shippedFolder`/Layout/Default into
// `cfg.LayoutDir`/Default where it is missing or differs from the shipped
// one (a factory layout is never changed in place: the user's own copies
// lie in the folders themselves). Nothing when the folders are the same.
// Returns the number of files copied; throws EUserError naming the file
// that could not be copied.
int InstallShippedLayouts(const TUrAppCfg &cfg, const QString &shippedFolder);

} // namespace rdesk
