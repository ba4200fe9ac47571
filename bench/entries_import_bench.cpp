// The team import of an IOF XML entry list of the size of the largest relay
// (Jukola: 1,960 teams of 7 runners in 400 clubs) into an empty event:
// scanning the list and importing its lines, as the import window does.
// Goal: under 3 s; the counter "teams/s" gives the rate.

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "data/XMLAllg.h"
#include "entries/imports/MldImportLines.h"
#include "entries/imports/XMLIOFEntryRelay.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int Clubs = 400;
constexpr int Classes = 3;

const QString Families[] = {QStringLiteral("Müller"), QStringLiteral("Virtanen"), QStringLiteral("Öberg"),
                            QStringLiteral("Korhonen"), QStringLiteral("Weiß"), QStringLiteral("Ålund"),
                            QStringLiteral("Nieminen"), QStringLiteral("Zürcher")};

QByteArray entryList()
{
    QString x = XmlDocHead(QStringLiteral("EntryList")) + QStringLiteral("\r\n");
    int bib = 0;
    int person = 0;
    for (int c = 1; c <= Clubs; ++c) {
        x += QStringLiteral("<ClubEntry><Club><ClubId>%1</ClubId><ShortName>%2</ShortName>"
                            "<CountryId value=\"FIN\"/></Club>\r\n")
                 .arg(c)
                 .arg(XmlEscape(Families[c % 8] + QStringLiteral(" OK %1").arg(c)));
        const int teams = Teams / Clubs + (c <= Teams % Clubs ? 1 : 0);
        for (int t = 0; t < teams; ++t) {
            ++bib;
            x += QStringLiteral("<Entry><BibNumber>%1</BibNumber><TeamName>Team %1</TeamName>\r\n").arg(bib);
            for (int leg = 1; leg <= Legs; ++leg) {
                ++person;
                x += QStringLiteral("<Person sex=\"M\"><PersonName><Family>%1</Family><Given>Jörg</Given></PersonName>"
                                    "<PersonId>%2</PersonId><BirthDate><Date>1980-01-01</Date></BirthDate></Person>"
                                    "<CCard><CCardId>%3</CCardId><PunchingUnitType value=\"SI\"/></CCard>"
                                    "<TeamSequence>%4</TeamSequence>\r\n")
                         .arg(XmlEscape(Families[person % 8] + QString::number(person)))
                         .arg(person)
                         .arg(100000 + person)
                         .arg(leg);
            }
            x += QStringLiteral("<EntryClass><ClassShortName>K%1</ClassShortName></EntryClass></Entry>\r\n")
                     .arg(1 + bib % Classes);
        }
        x += QStringLiteral("</ClubEntry>\r\n");
    }
    return (x + XmlDocEnd(QStringLiteral("EntryList"))).toLatin1();
}

struct Program
{
    Program()
    {
        paths::setProgramFolder(dir.path());
        app = std::make_unique<TRlyAppCfg>();
        PublishAppCfg(app.get());
        cfg = std::make_unique<TRlyWKCfg>();
        PublishWKCfg(cfg.get());
        daten = std::make_unique<TRlyWKDaten>();
        PublishWKDaten(daten.get());
        document = entryList();
    }
    ~Program()
    {
        PublishWKDaten(nullptr);
        daten.reset();
        PublishWKCfg(nullptr);
        PublishAppCfg(nullptr);
        paths::setProgramFolder({});
    }

    // A new empty event with the three classes.
    bool emptyEvent()
    {
        ++event;
        if (daten->CreateEvent(std::uint16_t(event)) != 0)
            return false;
        db::Table kat;
        daten->AttachTable(kat);
        kat.SetTableName(QStringLiteral("Kat"));
        kat.Open();
        db::Transaction tx(*kat.GetDatabase());
        for (int k = 1; k <= Classes; ++k) {
            kat.Append();
            daten->SetKatDefaults(kat);
            kat.FieldByName(QStringLiteral("KatNr")).SetAsInteger(k);
            kat.FieldByName(QStringLiteral("KatKurz")).SetAsString(QStringLiteral("K%1").arg(k));
            kat.FieldByName(QStringLiteral("AnzL")).SetAsInteger(Legs);
            kat.Post();
        }
        tx.commit();
        return true;
    }

    QTemporaryDir dir;
    std::unique_ptr<TRlyAppCfg> app;
    std::unique_ptr<TRlyWKCfg> cfg;
    std::unique_ptr<TRlyWKDaten> daten;
    QByteArray document;
    int event = 0;
};

void BM_ImportJukolaEntryList(benchmark::State &state)
{
    Program p;
    int teams = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!p.emptyEvent()) {
            state.SkipWithError("event could not be created");
            return;
        }
        state.ResumeTiming();
        auto reader = CreateXmlImport<TXMLImportIOFEntryRelay>();
        TXmlScanner scanner;
        if (!scanner.Scan(p.document, *reader)) {
            state.SkipWithError("entry list could not be scanned");
            return;
        }
        reader->CloseLog();
        TMldImportOptions options;
        options.teilnAction = 3;
        options.xml = true;
        TMldImport run(*p.daten, options);
        if (!run.OpenTables()) {
            state.SkipWithError("tables could not be opened");
            return;
        }
        run.Run(reader->Lines(), nullptr);
        teams = run.Counts().TeamsInserted;
        if (run.Counts().RunnersOfNewTeams != Teams * Legs) {
            state.SkipWithError("runners missing");
            return;
        }
    }
    state.counters["teams"] = teams;
    state.counters["teams/s"] = benchmark::Counter(double(teams) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportJukolaEntryList)->Unit(benchmark::kMillisecond)->Iterations(3);

// The club lines of an entry import into an empty event: each new club is
// checked against the clubs already there (same place and abbreviation,
// same number). The check is a look-up in the club indexes, so the time per
// club stays the same as the club table grows (Complexity: O(N)).
void BM_ImportClubLines(benchmark::State &state)
{
    Program p;
    const int clubs = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (!p.emptyEvent()) {
            state.SkipWithError("event could not be created");
            return;
        }
        TMldImportOptions options;
        options.teilnAction = 3;
        options.xml = true;
        TMldImport run(*p.daten, options);
        if (!run.OpenTables()) {
            state.SkipWithError("tables could not be opened");
            return;
        }
        QStringList lines;
        for (int c = 1; c <= clubs; ++c)
            lines << run.BuildClubLine(c, QStringLiteral("OK%1").arg(c), Families[c % 8] + QString::number(c),
                                       QStringLiteral("FIN"));
        state.ResumeTiming();
        db::Transaction tx(*run.Database());
        for (const QString &line : lines)
            run.ImportClubLine(line);
        tx.commit();
        if (run.Counts().ClubsInserted != clubs) {
            state.SkipWithError("clubs missing");
            return;
        }
    }
    state.SetComplexityN(clubs);
    state.counters["clubs/s"] = benchmark::Counter(double(clubs) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportClubLines)->Unit(benchmark::kMillisecond)->Iterations(1)->RangeMultiplier(4)->Range(1000, 16000)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
