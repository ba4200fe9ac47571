// The club, team and runner line import (CSV and SSD): any line is imported
// or refused with a message, never crashes, and leaves no pending edit. The
// event is made once; each input runs in a transaction that is rolled back.

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "entries/imports/MldImportLines.h"
#include "entries/imports/MldImportRunners.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace rdesk;

namespace {

struct Event
{
    Event()
    {
        paths::setProgramFolder(dir.path());
        app = std::make_unique<TRlyAppCfg>();
        PublishAppCfg(app.get());
        cfg = std::make_unique<TRlyWKCfg>();
        PublishWKCfg(cfg.get());
        daten = std::make_unique<TRlyWKDaten>();
        PublishWKDaten(daten.get());
        if (daten->CreateEvent(1) != 0)
            std::abort();
        db::Table kat;
        daten->AttachTable(kat);
        kat.SetTableName(QStringLiteral("Kat"));
        kat.Open();
        for (int k = 1; k <= 2; ++k) {
            kat.Append();
            daten->SetKatDefaults(kat);
            kat.FieldByName(QStringLiteral("KatNr")).SetAsInteger(k);
            kat.FieldByName(QStringLiteral("KatKurz")).SetAsString(QStringLiteral("K%1").arg(k));
            kat.FieldByName(QStringLiteral("AnzL")).SetAsInteger(k + 1);
            kat.Post();
        }
        db::Table teiln;
        daten->AttachTable(teiln);
        teiln.SetTableName(QStringLiteral("Teiln"));
        teiln.Open();
        teiln.Append();
        daten->SetTeilnDefaults(teiln);
        teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(1);
        teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(1);
        teiln.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
        teiln.Post();
    }
    QTemporaryDir dir;
    std::unique_ptr<TRlyAppCfg> app;
    std::unique_ptr<TRlyWKCfg> cfg;
    std::unique_ptr<TRlyWKDaten> daten;
};

Event &event()
{
    static int argc = 1;
    static char name[] = "fuzz_mld_line";
    static char *argv[] = {name, nullptr};
    // the event's lifecycle sets the wait cursor: a GUI application, off screen
    // Both live to the end of the process: destroyed at exit, the
    // application would outlive the database connections' statics.
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *app = new QApplication(argc, argv);
    static Event *e = new Event;
    (void)offscreen;
    (void)app;
    return *e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    Event &e = event();
    TMldImportOptions options;
    options.teilnAction = data[0] & 3;
    options.format.ssd = (data[0] & 4) != 0;
    options.xml = (data[0] & 8) != 0;
    options.archive = (data[0] & 16) != 0;
    options.format.separator = QChar(char16_t(data[1] == 0 ? ';' : data[1]));
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const QStringList lines = text.split(u'\n');

    {
        TMldImport run(*e.daten, options);
        if (!run.OpenTables())
            std::abort();
        db::Transaction tx(*run.Database());
        for (const QString &line : lines) {
            if (data[0] & 32)
                run.ImportClubLine(line);
            else
                run.ImportTeamLine(line);
        }
        // rolled back: the next input finds the event as it was
    }
    {
        TMldLaeuferImport run(*e.daten, options.format);
        if (!run.OpenTables())
            std::abort();
        db::Transaction tx(*run.Database());
        for (const QString &line : lines)
            run.ImportRunnerLine(line);
    }
    return 0;
}
