#pragma once
// The program folder of a test that runs the real program: the shipped
// language table (German) and factory layouts, and the program's objects.
// Header only: the test programs that include it link the data and frame areas.

#include "support/TestFolder.h"

#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/ShippedLayouts.h"
#include "frame/Pictures.h"
#include "platform/Paths.h"

#include <QFile>

#include <gtest/gtest.h>

namespace rdesk::test {

// A program folder of the program's own: the shipped language table (German)
// and factory layouts, and the program's objects over it without any event.
inline void PrepareGermanProgram(TestFolder &folder, TLongLivedObjects &objects)
{
    SetApplicationTitle();
    paths::setProgramName(QStringLiteral("rdesk3"));
    QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
    EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
    folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
    folder.write(QStringLiteral("rdesk3.ini"), "[General]\r\nLanguage=3\r\n");
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    objects.CreateWKDaten();
    EXPECT_GT(InstallShippedLayouts(*objects.appCfg, QStringLiteral(RDESK_RESOURCES_DIR)), 0);
}

} // namespace rdesk::test
