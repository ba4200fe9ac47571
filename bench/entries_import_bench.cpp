// The team import of an IOF XML entry list of the size of the largest relay
// (Jukola: 1,960 teams of 7 runners in 400 clubs) into an empty event:
// scanning the list and importing its lines, as the import window does.
// Beside it the plain reference: the same file read with QXmlStreamReader
// and its clubs, teams and runners inserted into the same empty event's
// tables with statements prepared once, in one transaction.
// Goal: the import takes at most 1.5 times the plain reference; the counter
// "teams/s" gives the rate.
// The same list read again unchanged (1,960 and 4,000 teams) beside its
// plain reference: the file parsed, each team found by its entry id in a
// hash read once, and its team and runner rows stored again with statements
// prepared once. Goal: the re-read within 1.5 times that reference.

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "data/XMLAllg.h"
#include "entries/imports/MldImportLines.h"
#include "entries/imports/XMLIOFEntryRelay.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/db/TableDef.h"

#include <QApplication>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <climits>
#include <memory>

using namespace rdesk;

namespace {

constexpr int Teams = 1960;
constexpr int Legs = 7;
constexpr int TeamsPerClub = 5;
constexpr int Classes = 3;

const QString Families[] = {QStringLiteral("Müller"), QStringLiteral("Virtanen"), QStringLiteral("Öberg"),
                            QStringLiteral("Korhonen"), QStringLiteral("Weiß"), QStringLiteral("Ålund"),
                            QStringLiteral("Nieminen"), QStringLiteral("Zürcher")};

QByteArray entryList(int teamCount = Teams)
{
    const int clubs = teamCount / TeamsPerClub;
    QString x = XmlDocHead(QStringLiteral("EntryList")) + QStringLiteral("\r\n");
    int bib = 0;
    int person = 0;
    for (int c = 1; c <= clubs; ++c) {
        const QString clubName = Families[c % 8] + QStringLiteral(" OK %1").arg(c);
        x += QStringLiteral("<ClubEntry><Club><ClubId>%1</ClubId><Name>%2 ry</Name><ShortName>%2</ShortName>"
                            "<CountryId value=\"FIN\"/></Club>\r\n")
                 .arg(c)
                 .arg(XmlEscape(clubName));
        const int teams = teamCount / clubs + (c <= teamCount % clubs ? 1 : 0);
        for (int t = 0; t < teams; ++t) {
            ++bib;
            x += QStringLiteral("<Entry><EntryId>%1</EntryId><TeamName>%2 %3</TeamName>\r\n")
                     .arg(100000 + bib)
                     .arg(XmlEscape(clubName))
                     .arg(t + 1);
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
    explicit Program(int teamCount = Teams) : teams(teamCount)
    {
        paths::setProgramFolder(dir.path());
        app = std::make_unique<TRlyAppCfg>();
        PublishAppCfg(app.get());
        cfg = std::make_unique<TRlyWKCfg>();
        PublishWKCfg(cfg.get());
        daten = std::make_unique<TRlyWKDaten>();
        PublishWKDaten(daten.get());
        document = entryList(teamCount);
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
    int teams = Teams;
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

// The same list read again into the event that holds its teams: every
// team is found by the entry id it keeps and its runners by their names;
// nothing is written.
void BM_ReimportJukolaEntryList(benchmark::State &state)
{
    Program p(int(state.range(0)));
    const auto import = [&p] {
        auto reader = CreateXmlImport<TXMLImportIOFEntryRelay>();
        TXmlScanner scanner;
        if (!scanner.Scan(p.document, *reader))
            return TMldImportCounts{};
        reader->CloseLog();
        TMldImportOptions options;
        options.teilnAction = 3;
        options.xml = true;
        TMldImport run(*p.daten, options);
        if (!run.OpenTables())
            return TMldImportCounts{};
        run.Run(reader->Lines(), nullptr);
        return run.Counts();
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (!p.emptyEvent() || import().TeamsInserted != p.teams) {
            state.SkipWithError("the list could not be imported");
            return;
        }
        state.ResumeTiming();
        const TMldImportCounts again = import();
        if (again.TeamsChangedOrFound != p.teams || again.RunnersOfExistingTeams != p.teams * Legs
            || again.RunnersUnchanged != p.teams * Legs) {
            state.SkipWithError("teams not found again unchanged");
            return;
        }
    }
    state.counters["teams"] = p.teams;
}
BENCHMARK(BM_ReimportJukolaEntryList)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(Teams)->Arg(4000);



// The plain reference of the import above: the same file parsed and its
// rows inserted, nothing checked.
struct PlainRows
{
    struct Person
    {
        QString family, given, personId, birth, card;
        int leg = 0;
    };
    struct Team
    {
        int club = 0;
        QString name, kat, entryId;
        QList<Person> persons;
    };
    QList<std::pair<int, QString>> clubs;
    QList<Team> teams;
};

PlainRows parsePlain(const QByteArray &document)
{
    PlainRows rows;
    QXmlStreamReader xml(document);
    int club = 0;
    QString clubName;
    bool inClub = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            if (xml.isEndElement() && xml.name() == QLatin1String("Club")) {
                rows.clubs.append({club, clubName});
                inClub = false;
            }
            continue;
        }
        const auto name = xml.name();
        PlainRows::Team *team = rows.teams.isEmpty() ? nullptr : &rows.teams.last();
        PlainRows::Person *person = team && !team->persons.isEmpty() ? &team->persons.last() : nullptr;
        if (name == QLatin1String("Club")) {
            inClub = true;
        } else if (inClub && name == QLatin1String("ClubId")) {
            club = xml.readElementText().toInt();
        } else if (inClub && name == QLatin1String("Name")) {
            clubName = xml.readElementText();
        } else if (name == QLatin1String("Entry")) {
            rows.teams.append(PlainRows::Team{club, {}, {}, {}, {}});
        } else if (team && name == QLatin1String("EntryId")) {
            team->entryId = xml.readElementText();
        } else if (team && name == QLatin1String("TeamName")) {
            team->name = xml.readElementText();
        } else if (team && name == QLatin1String("Person")) {
            team->persons.append(PlainRows::Person{});
        } else if (person && name == QLatin1String("Family")) {
            person->family = xml.readElementText();
        } else if (person && name == QLatin1String("Given")) {
            person->given = xml.readElementText();
        } else if (person && name == QLatin1String("PersonId")) {
            person->personId = xml.readElementText();
        } else if (person && name == QLatin1String("Date")) {
            person->birth = xml.readElementText().left(4);
        } else if (person && name == QLatin1String("CCardId")) {
            person->card = xml.readElementText();
        } else if (person && name == QLatin1String("TeamSequence")) {
            person->leg = xml.readElementText().toInt();
        } else if (team && name == QLatin1String("ClassShortName")) {
            team->kat = xml.readElementText();
        }
    }
    return rows;
}

// One prepared insert of whole rows of a table: every column gets the
// value a new record of the program has (numbers and references -1, times
// "no time", texts empty, flags false), as the import stores them; set()
// changes one column of the next row.
class PlainInsert
{
public:
    PlainInsert(db::Database &d, const QString &table) : m_query(d.connection())
    {
        const db::TableDef def = d.tableDef(table);
        QStringList columns, marks;
        for (const db::FieldDef &f : def.fields) {
            columns << db::quoteIdent(f.name);
            marks << QStringLiteral("?");
            m_index.insert(f.name, int(m_defaults.size()));
            QVariant v;
            if (f.type == db::FieldType::String)
                v = QStringLiteral("");
            else if (f.type == db::FieldType::Boolean)
                v = false;
            else if (f.name.startsWith(QLatin1String("Start")) || f.name.startsWith(QLatin1String("Ziel")))
                v = 36000001;
            else if (db::isIntegerType(f.type))
                v = -1;
            else
                v = 0;
            m_defaults.append(v);
        }
        m_query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(db::quoteIdent(table), columns.join(u','), marks.join(u',')));
        m_row = m_defaults;
    }
    PlainInsert &set(const char *column, const QVariant &value)
    {
        m_row[m_index.value(QLatin1String(column))] = value;
        return *this;
    }
    void exec()
    {
        for (int i = 0; i < m_row.size(); ++i)
            m_query.bindValue(i, m_row.at(i));
        m_query.exec();
        m_row = m_defaults;
    }

private:
    QSqlQuery m_query;
    QHash<QString, int> m_index;
    QVariantList m_defaults, m_row;
};

void insertPlain(db::Database &d, const PlainRows &rows)
{
    QSqlDatabase c = d.connection();
    QHash<QString, int> kat;
    QSqlQuery k(QStringLiteral("SELECT KatKurz, KatNr FROM Kat"), c);
    while (k.next())
        kat.insert(k.value(0).toString(), k.value(1).toInt());
    c.transaction();
    PlainInsert club(d, QStringLiteral("Club")), team(d, QStringLiteral("Teiln")), runner(d, QStringLiteral("TeilnSt"));
    for (const auto &[nr, name] : rows.clubs)
        club.set("ClubNr", nr).set("Ort", name).set("Nat", QStringLiteral("FIN")).exec();
    int teamId = 0, runnerId = 0;
    for (const PlainRows::Team &t : rows.teams) {
        ++teamId;
        team.set("IdNr", teamId).set("StartNr", teamId).set("ClubNr", t.club).set("KatNr", kat.value(t.kat));
        team.set("StBez", t.name).exec();
        for (const PlainRows::Person &p : t.persons) {
            runner.set("IdNr", ++runnerId).set("StIdNr", teamId).set("LNr", p.leg).set("Name", p.family);
            runner.set("Vorname", p.given).set("Jgg", p.birth.toInt() % 100).set("Maennlich", true);
            runner.set("DBIdNr", p.personId).set("SIKartenNr", p.card.toInt()).exec();
        }
    }
    c.commit();
}

void BM_PlainParseAndInsertReference(benchmark::State &state)
{
    Program p;
    for (auto _ : state) {
        state.PauseTiming();
        if (!p.emptyEvent()) {
            state.SkipWithError("event could not be created");
            return;
        }
        auto d = db::Database::open(p.daten->EventFolder);
        state.ResumeTiming();
        const PlainRows rows = parsePlain(p.document);
        insertPlain(*d, rows);
        if (rows.teams.size() != Teams) {
            state.SkipWithError("teams missing");
            return;
        }
    }
}
BENCHMARK(BM_PlainParseAndInsertReference)->Unit(benchmark::kMillisecond)->Iterations(3);

// The plain reference of the re-read above: the same file parsed, each team
// found by its entry id in a hash of the event's teams read once, and its
// team row and the rows of its runners stored again (statements prepared
// once, one transaction), nothing compared.
void upsertPlain(db::Database &d, const PlainRows &rows)
{
    QSqlDatabase c = d.connection();
    QHash<QString, int> kat, teamOf;
    QSqlQuery k(QStringLiteral("SELECT KatKurz, KatNr FROM Kat"), c);
    while (k.next())
        kat.insert(k.value(0).toString(), k.value(1).toInt());
    QSqlQuery t(QStringLiteral("SELECT Text3, IdNr FROM Teiln"), c);
    while (t.next())
        teamOf.insert(t.value(0).toString(), t.value(1).toInt());
    c.transaction();
    QSqlQuery team(c), runner(c);
    team.prepare(QStringLiteral("UPDATE Teiln SET ClubNr = ?, KatNr = ?, StBez = ? WHERE IdNr = ?"));
    runner.prepare(QStringLiteral("UPDATE TeilnSt SET Name = ?, Vorname = ?, Jgg = ?, Maennlich = ?, DBIdNr = ?, "
                                  "SIKartenNr = ? WHERE StIdNr = ? AND LNr = ?"));
    for (const PlainRows::Team &r : rows.teams) {
        const int id = teamOf.value(r.entryId);
        team.bindValue(0, r.club);
        team.bindValue(1, kat.value(r.kat));
        team.bindValue(2, r.name);
        team.bindValue(3, id);
        team.exec();
        for (const PlainRows::Person &p : r.persons) {
            runner.bindValue(0, p.family);
            runner.bindValue(1, p.given);
            runner.bindValue(2, p.birth.toInt() % 100);
            runner.bindValue(3, true);
            runner.bindValue(4, p.personId);
            runner.bindValue(5, p.card.toInt());
            runner.bindValue(6, id);
            runner.bindValue(7, p.leg);
            runner.exec();
        }
    }
    c.commit();
}

void BM_PlainParseAndUpsertReference(benchmark::State &state)
{
    Program p(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        if (!p.emptyEvent()) {
            state.SkipWithError("event could not be created");
            return;
        }
        {
            // the event holds the list's teams, as the import leaves them
            auto reader = CreateXmlImport<TXMLImportIOFEntryRelay>();
            TXmlScanner scanner;
            scanner.Scan(p.document, *reader);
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
        }
        auto d = db::Database::open(p.daten->EventFolder);
        state.ResumeTiming();
        const PlainRows rows = parsePlain(p.document);
        upsertPlain(*d, rows);
        if (int(rows.teams.size()) != p.teams) {
            state.SkipWithError("teams missing");
            return;
        }
    }
}
BENCHMARK(BM_PlainParseAndUpsertReference)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(Teams)->Arg(4000);
// The re-read and its plain reference taken turn about, seven times each
// into a fresh event: the least time of each and their ratio (the goal:
// "ratio" at most 1.5). On a busy machine the least of several runs tells
// more than one run of each.
void BM_RereadAgainstReference(benchmark::State &state)
{
    Program p(int(state.range(0)));
    const auto import = [&p] {
        auto reader = CreateXmlImport<TXMLImportIOFEntryRelay>();
        TXmlScanner scanner;
        scanner.Scan(p.document, *reader);
        reader->CloseLog();
        TMldImportOptions options;
        options.teilnAction = 3;
        options.xml = true;
        TMldImport run(*p.daten, options);
        run.OpenTables();
        run.Run(reader->Lines(), nullptr);
        return run.Counts();
    };
    qint64 bestRead = LLONG_MAX, bestRef = LLONG_MAX;
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            p.emptyEvent();
            import();
            QElapsedTimer t;
            t.start();
            import();
            bestRead = std::min(bestRead, t.nsecsElapsed());
            p.emptyEvent();
            import();
            auto d = db::Database::open(p.daten->EventFolder);
            t.restart();
            const PlainRows rows = parsePlain(p.document);
            upsertPlain(*d, rows);
            bestRef = std::min(bestRef, t.nsecsElapsed());
        }
    }
    state.counters["reread_ms"] = double(bestRead) / 1e6;
    state.counters["reference_ms"] = double(bestRef) / 1e6;
    state.counters["ratio"] = double(bestRead) / double(bestRef);
}
BENCHMARK(BM_RereadAgainstReference)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(Teams)->Arg(4000);


// The two halves of each: reading the file alone.
void BM_ScanOnly(benchmark::State &state)
{
    Program p;
    for (auto _ : state) {
        auto reader = CreateXmlImport<TXMLImportIOFEntryRelay>();
        TXmlScanner scanner;
        scanner.Scan(p.document, *reader);
        reader->CloseLog();
    }
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_PlainParseOnly(benchmark::State &state)
{
    Program p;
    for (auto _ : state)
        benchmark::DoNotOptimize(parsePlain(p.document).teams.size());
}
BENCHMARK(BM_PlainParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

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
