#pragma once
// The report layouts shipped in resources/Report/Default, put where a window
// under test looks for them, so report tests build their rows with the very
// layouts a fresh installation has.

#include <QString>

namespace rdesk::test {

// The shipped layout file <helpContext 6 digits><report 3 digits>.rpf.
QString FactoryLayoutFile(int helpContext, int reportNumber);

// Copies that file into `reportDir`/Default (replacing a copy there); false
// when it is not shipped or cannot be copied.
bool InstallFactoryLayout(const QString &reportDir, int helpContext, int reportNumber);

} // namespace rdesk::test
