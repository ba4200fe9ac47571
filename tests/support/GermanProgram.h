#pragma once
// The program folder of a test that runs the real program: the shipped
// language table (German) and factory layouts, and the program's objects;
// the event most such tests run, and the end of the program.
// Header only: the test programs that include it link the data and frame areas.

#include "support/TestFolder.h"

#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "frame/Pictures.h"
#include "frame/RlyMain.h"
#include "frame/mainAllg.h"
#include "platform/Paths.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace rdesk::test {

// A program folder of the program's own: the shipped language table (German)
// and factory layouts, and the program's objects over it without any event;
// the event database object with `services` (those the program block hands
// it, or none).
inline void PrepareGermanProgram(TestFolder &folder, TLongLivedObjects &objects, TEventServices services = {})
{
    SetApplicationTitle();
    paths::setProgramName(QStringLiteral("rdesk3"));
    QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
    EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
    folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
    folder.write(QStringLiteral("rdesk3.ini"), "[General]\r\nLanguage=3\r\n");
    objects.CreateAppCfg();
    objects.CreateWKCfg();
    objects.CreateWKDaten(services);
    EXPECT_GT(InstallShippedLayouts(*objects.appCfg, QStringLiteral(RDESK_RESOURCES_DIR)), 0);
}

// Event 1 "Stadtstaffel" of 14 June 2025, zero time 10:00, SportIdent chips:
// made from the templates and chosen as the program's event.
inline void CreateStadtstaffel(TLongLivedObjects &objects)
{
    TRlyWKCfg event;
    event.WKNr = 1;
    event.Name = QStringLiteral("Stadtstaffel");
    event.ZTDate = double(QDate(1899, 12, 30).daysTo(QDate(2025, 6, 14)));
    event.ZT = 10 * 36000;
    event.ChipSystem = 1;
    EXPECT_EQ(objects.wkDaten->CreateEventFolder(event), 0);
    objects.appCfg->SetWKI(1);
}

// Opens `tables` of the program's event, each under its name.
inline void OpenEventTables(TRlyWKDaten &daten, std::initializer_list<std::pair<db::Table *, const char *>> tables)
{
    for (auto [table, name] : tables) {
        daten.AttachTable(*table);
        table->SetTableName(QLatin1String(name));
        table->Open();
    }
}

// A field of the record in `t` set to `value`.
inline void SetFieldValue(db::Table &t, const char *field, const QVariant &value)
{
    t.FieldByName(QLatin1String(field)).SetValue(value);
}

// The end of a test's program: its child windows closed and deleted at
// once, the main window, the program's objects.
inline void CloseGermanProgram(std::unique_ptr<TRlyMainForm> &main, TLongLivedObjects &objects)
{
    if (main) {
        main->CloseAllChilds();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    main.reset();
    SetMainWindow(nullptr);
    objects.Release();
    paths::setProgramName({});
}

} // namespace rdesk::test
