// "Wettkampf > Importieren" of an event's team file (the event export's CSV
// file) at 2,000 and 4,000 teams of 7 legs in 400 clubs:
// - into a new, empty event ("Staffeln: Loeschen und neu erzeugen"), every
//   team and runner inserted;
// - read again into the event it was exported from with the options of a
//   new program folder after an entry import ("Staffeln: Hinzufuegen und
//   aendern", clubs and categories anew), every team found by its start
//   number and changed.
// - read with "Nur vorhandene aendern" into that event after the start
//   numbers of the file were changed, every line refused ("Startnummer
//   unbekannt").
// - read again after every runner of the file was renamed, into the event
//   whose runners carry an id the file does not give: every runner row goes
//   to another person, and each person who leaves is a row of the protocol
//   with the id she loses.
// - last year's file with every person on another team, every card read:
//   each read-out follows its card to the person's new row.
// - read again with a "Zeitformat" its finishes do not have (MMM:SS,Z for a
//   file of H:MM:SS), every line refused at its first finish, after it wrote
//   its team and a runner: each line's savepoint is rolled back.
// The time per team should stay about the same from 2,000 to 4,000 teams
// (the counter "teams/s"): the import grows with the file, not with its
// square.

#include "support/BenchEvent.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "data/WKInterface.h"
#include "data/WKTeilnDatei.h"
#include "platform/Codec.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace rdesk;

namespace {

using bench::FillRelay;
using bench::TBenchProgram;
using bench::TRelayShape;

constexpr int Legs = 7;

// Event 1 filled with `teams` teams and exported; the file's name.
QString exportedEvent(TBenchProgram &program, int teams)
{
    FillRelay(program.Daten(), TRelayShape{teams, Legs, 4, 400});
    const QString file = program.Folder() + QStringLiteral("/event.csv");
    if (!ExportEventTeams(program.Daten(), program.Daten().EventFolder, file, InterfaceOptions(program.App(), 0),
                          SSMMSS, nullptr))
        return {};
    return file;
}

// Event 1 filled with `teams` teams and exported, each line of the file after
// the format line rewritten by `rewrite`; the file's name (empty when it
// could not be written).
QString rewrittenEvent(TBenchProgram &program, int teams, const std::function<void(QString &)> &rewrite)
{
    const QString file = exportedEvent(program, teams);
    QStringList lines;
    if (file.isEmpty() || !readTextLines(file, lines))
        return {};
    for (int i = 1; i < lines.size(); ++i)
        rewrite(lines[i]);
    return writeTextLines(file, lines) ? file : QString();
}

// Event 1 filled with `teams` teams whose legs have finishes, exported with
// the team start and team time columns (the 5th and 6th) left empty; the
// file's name.
QString exportedWithFinishes(TBenchProgram &program, int teams)
{
    bench::TRelayRows rows;
    rows.Team = [](db::Table &teiln, int team) {
        for (int leg = 1; leg <= Legs; ++leg)
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(leg * 18000 + team % 600 * 10 + leg);
    };
    FillRelay(program.Daten(), TRelayShape{teams, Legs, 4, 400}, rows);
    const QString file = program.Folder() + QStringLiteral("/event.csv");
    QStringList lines;
    if (!ExportEventTeams(program.Daten(), program.Daten().EventFolder, file, InterfaceOptions(program.App(), 0),
                          SSMMSS, nullptr)
        || !readTextLines(file, lines))
        return {};
    const QChar separator = CsvDelimChar(program.App());
    for (int i = 1; i < lines.size(); ++i) {
        QStringList fields = lines.at(i).split(separator);
        if (fields.size() > 5) {
            fields[4].clear();
            fields[5].clear();
        }
        lines[i] = fields.join(separator);
    }
    return writeTextLines(file, lines) ? file : QString();
}

// The separators the export wrote with, the times as it wrote them.
TTeilnImportOptions importOptions(TBenchProgram &program, int action)
{
    TTeilnImportOptions o;
    o.teilnAction = action;
    o.clubNew = true;
    o.katNew = true;
    o.separator = CsvDelimChar(program.App());
    const QString text = CsvStringDelimChar(program.App());
    o.delimiter = text.isEmpty() ? QChar(u'"') : text.at(0);
    o.timeFormat = SSMMSS;
    return o;
}

// Imports `file` into the open event; its counts (none when the run failed).
std::optional<TTeilnImportCounts> runImport(TBenchProgram &program, const QString &file, int action,
                                            TWKZeitTyp format = SSMMSS)
{
    TTeilnImportOptions options = importOptions(program, action);
    options.timeFormat = format;
    TTeilnImport run(program.Daten(), program.Daten().EventFolder, options);
    if (!run.OpenTables() || !run.Run(file, nullptr))
        return std::nullopt;
    return run.Counts();
}

// The teams it stored (-1: a line was refused or the run failed).
int importFile(TBenchProgram &program, const QString &file, int action)
{
    const std::optional<TTeilnImportCounts> c = runImport(program, file, action);
    return !c || c->TeamErrors + c->RunnerErrors > 0 ? -1 : c->TeamsInserted + c->TeamsChanged;
}

void BM_EventImportIntoNewEvent(benchmark::State &state)
{
    const int teams = int(state.range(0));
    TBenchProgram program;
    bench::TQuietMessages quiet;
    const QString file = exportedEvent(program, teams);
    if (file.isEmpty()) {
        state.SkipWithError("the event could not be exported");
        return;
    }
    int n = 1;
    std::int64_t imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        program.Cfg().WKNr = std::uint16_t(++n);
        const bool made = program.Daten().CreateEventFolder(program.Cfg()) == 0
                          && program.Daten().OpenEvent(std::uint16_t(n)) == 0;
        state.ResumeTiming();
        if (!made) {
            state.SkipWithError("event could not be created");
            break;
        }
        const int stored = importFile(program, file, 0);
        if (stored != teams) {
            state.SkipWithError("not every team was imported");
            break;
        }
        imported += stored;
    }
    state.counters["teams/s"] = benchmark::Counter(double(imported), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventImportIntoNewEvent)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EventImportReadAgain(benchmark::State &state)
{
    const int teams = int(state.range(0));
    TBenchProgram program;
    bench::TQuietMessages quiet;
    const QString file = exportedEvent(program, teams);
    if (file.isEmpty()) {
        state.SkipWithError("the event could not be exported");
        return;
    }
    std::int64_t imported = 0;
    for (auto _ : state) {
        const int stored = importFile(program, file, 3);
        if (stored != teams) {
            state.SkipWithError("not every team was read again");
            break;
        }
        imported += stored;
    }
    state.counters["teams/s"] = benchmark::Counter(double(imported), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventImportReadAgain)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EventImportEveryLineRefused(benchmark::State &state)
{
    const int teams = int(state.range(0));
    TBenchProgram program;
    bench::TQuietMessages quiet;
    // start numbers the event does not have
    const QChar separator = CsvDelimChar(program.App());
    int startNr = 50000;
    const QString file = rewrittenEvent(program, teams, [&](QString &line) {
        line = QString::number(++startNr) + line.mid(line.indexOf(separator));
    });
    if (file.isEmpty()) {
        state.SkipWithError("the event could not be exported and rewritten");
        return;
    }
    std::int64_t read = 0;
    for (auto _ : state) {
        const std::optional<TTeilnImportCounts> c = runImport(program, file, 1);
        if (!c || c->TeamErrors != teams) {
            state.SkipWithError("not every line was refused");
            break;
        }
        read += teams;
    }
    state.counters["teams/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventImportEveryLineRefused)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EventImportEveryLineRefusedAfterWriting(benchmark::State &state)
{
    const int teams = int(state.range(0));
    TBenchProgram program;
    bench::TQuietMessages quiet;
    const QString file = exportedWithFinishes(program, teams);
    if (file.isEmpty()) {
        state.SkipWithError("the event could not be exported and rewritten");
        return;
    }
    std::int64_t read = 0;
    for (auto _ : state) {
        // the finishes are H:MM:SS, read as MMM:SS,Z
        const std::optional<TTeilnImportCounts> c = runImport(program, file, 3, MMMSSZ);
        if (!c || c->RunnerErrors != teams || c->TimeFormatErrors != teams) {
            state.SkipWithError("not every line was refused at a finish");
            break;
        }
        read += teams;
    }
    state.counters["teams/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EventImportEveryLineRefusedAfterWriting)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_EventImportOtherRunners(benchmark::State &state)
{
    const int teams = int(state.range(0));
    TBenchProgram program;
    bench::TQuietMessages quiet;
    // the file's runners are others ("Runner<id>" of FillRelay)
    const QString file = rewrittenEvent(program, teams, [](QString &line) {
        line.replace(QStringLiteral("Runner"), QStringLiteral("Other"));
    });
    if (file.isEmpty()) {
        state.SkipWithError("the event could not be exported and rewritten");
        return;
    }
    std::int64_t read = 0;
    std::int64_t named = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // the event's runners as they were, each with an id
            auto d = db::Database::open(program.Daten().EventFolder);
            d->execute(QStringLiteral("UPDATE TeilnSt SET Name = 'Runner' || IdNr, DBIdNr = 'X' || IdNr"));
        }
        int rows = 0;
        TTeilnImport run(program.Daten(), program.Daten().EventFolder, importOptions(program, 3));
        run.OnTeamRow = [&rows](const QString &, const QString &) { ++rows; };
        state.ResumeTiming();
        if (!run.OpenTables() || !run.Run(file, nullptr) || run.Counts().TeamsChanged != teams) {
            state.SkipWithError("not every team was read again");
            break;
        }
        if (rows != teams * Legs) {
            state.SkipWithError("not every runner who left was named");
            break;
        }
        read += teams;
        named += rows;
    }
    state.counters["teams/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
    state.counters["rows"] = benchmark::Counter(double(named) / double(std::max<std::int64_t>(1, state.iterations())));
}
BENCHMARK(BM_EventImportOtherRunners)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Last year's file over this year's event with every card read: each line
// gives its team the runners of the next team (the last line those of the
// first), each with the card she holds, so that every person is on another
// team and every read-out follows its card to her new row (the cards wait
// for the lines that let go of them). "Hinzufuegen und aendern".
void BM_EventImportReadOutsFollowTheirCards(benchmark::State &state)
{
    const int teams = int(state.range(0));
    TBenchProgram program;
    bench::TQuietMessages quiet;
    const QString exported = exportedEvent(program, teams);
    QStringList lines;
    if (exported.isEmpty() || !readTextLines(exported, lines) || lines.size() != teams + 1) {
        state.SkipWithError("the event could not be exported");
        return;
    }
    const QChar separator = CsvDelimChar(program.App());
    constexpr int TeamColumns = 23;
    QList<QStringList> fields;
    for (int i = 1; i < lines.size(); ++i)
        fields << lines.at(i).split(separator);
    for (int i = 0; i < teams; ++i) {
        QStringList line = fields.at(i).mid(0, TeamColumns);
        line += fields.at((i + 1) % teams).mid(TeamColumns);
        lines[i + 1] = line.join(separator);
    }
    const QString file = program.Folder() + QStringLiteral("/vorjahr.csv");
    if (!writeTextLines(file, lines)) {
        state.SkipWithError("the file could not be written");
        return;
    }
    std::int64_t read = 0;
    int onHolder = 0, unlinked = 0, named = 0, counted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // this year's runners with their cards, every card read
            auto d = db::Database::open(program.Daten().EventFolder);
            d->execute(QStringLiteral("UPDATE TeilnSt SET Name = 'Runner' || IdNr, SIKartenNr = 100000 + IdNr"));
            d->execute(QStringLiteral("DELETE FROM SITeiln"));
            d->execute(QStringLiteral("INSERT INTO SITeiln (IdNr, SIKartenNr, SICnt) SELECT IdNr, SIKartenNr, 1 FROM TeilnSt"));
        }
        TTeilnImport run(program.Daten(), program.Daten().EventFolder, importOptions(program, 3));
        int rows = 0;
        run.OnTeamRow = [&rows](const QString &, const QString &message) {
            rows += message.startsWith(QLatin1String("Chip-Auslesung")) ? 1 : 0;
        };
        state.ResumeTiming();
        if (!run.OpenTables() || !run.Run(file, nullptr) || run.Counts().TeamsChanged != teams) {
            state.SkipWithError("not every team was read again");
            break;
        }
        run.CloseTables();
        read += teams;
        state.PauseTiming();
        {
            auto d = db::Database::open(program.Daten().EventFolder);
            onHolder = d->scalar(QStringLiteral("SELECT COUNT(*) FROM SITeiln s JOIN TeilnSt r ON r.IdNr = s.IdNr "
                                                "AND r.SIKartenNr = s.SIKartenNr"))
                           .toInt();
            unlinked = d->scalar(QStringLiteral("SELECT COUNT(*) FROM SITeiln WHERE IdNr < 0")).toInt();
        }
        named = rows;
        counted = run.Counts().ReadOutsUnlinked;
        state.ResumeTiming();
    }
    state.counters["teams/s"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
    // read-outs on the runner who holds their card, and linked to none; the
    // protocol's rows of read-outs and its count of those linked to none
    state.counters["onHolder"] = onHolder;
    state.counters["unlinked"] = unlinked;
    state.counters["rows"] = named;
    state.counters["counted"] = counted;
}
BENCHMARK(BM_EventImportReadOutsFollowTheirCards)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
