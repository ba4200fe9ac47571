// The team interface file of a whole event: export, import, and the lines
// the import refuses.

#include "WKDatenFixture.h"

#include "data/PmMLComp.h"
#include "data/StartNumbers.h"
#include "data/WKTeilnDatei.h"
#include "platform/Codec.h"
#include "support/KeyboardUser.h"
#include "support/PeerWaits.h"
#include "support/QtTestHelpers.h"

#include <QFile>
#include <QSqlQuery>
#include <QProcess>

namespace rdesk {
namespace {

class WKTeilnDatei : public test::WKDatenFixture
{
protected:
    WKTeilnDatei()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        app->CSVDelim = 1;
        app->CSVStringDelim = 0;
        app->RptZFormat = SSMMSS;
    }

    // Three categories (3, 2 and 1 legs), clubs and four teams with runners
    // (in event `n`).
    void fillEvent(int n = 1)
    {
        const QString f = eventFolder(n);
        addRow(f, QStringLiteral("Club"), {{"ClubNr", 0}, {"Ort", "Vakant"}, {"Abk", ""}});
        addRow(f, QStringLiteral("Club"), {{"ClubNr", 1}, {"Ort", "Baden"}, {"Abk", "OLVB"}, {"Nat", "SUI"}});
        addRow(f, QStringLiteral("Club"), {{"ClubNr", 2}, {"Ort", QStringLiteral("Zürich")}, {"Abk", "OLZ"}, {"Nat", "SUI"}});
        const int legs[] = {3, 2, 1};
        const char *names[] = {"H21", "D21", "H45"};
        for (int k = 1; k <= 3; ++k)
            addRow(f, QStringLiteral("Kat"), {{"KatNr", k}, {"KatKurz", names[k - 1]}, {"KatLang", QStringLiteral("Kategorie %1").arg(k)},
                                              {"AnzL", legs[k - 1]}, {"StartZ1", 360000}});
        int runner = 1;
        for (int team = 1; team <= 4; ++team) {
            const int kat = team == 4 ? 1 : team;
            addRow(f, QStringLiteral("Teiln"),
                   {{"IdNr", team}, {"StartNr", 100 + team}, {"StBez", QStringLiteral("Team %1").arg(team)},
                    {"ClubNr", team % 3}, {"KatNr", kat}, {"AKKen", team == 2}, {"StBlock", -1},
                    {"Num1", team}, {"Num2", -1}, {"Num3", -1}, {"Text1", QStringLiteral("frei %1").arg(team)},
                    {"IstStartgeld", 45.5 * team}, {"Bezahlt", team % 2 == 0}, {"Start1", 36000001},
                    {"Ziel1", 360000 + 25000 * team}, {"NcKen1", 0}, {"Start2", 360000 + 25000 * team},
                    {"Ziel2", 420000 + 20000 * team}, {"NcKen2", team == 3 ? 3 : 0}});
            for (int leg = 1; leg <= legs[kat - 1]; ++leg, ++runner)
                addRow(f, QStringLiteral("TeilnSt"),
                       {{"IdNr", runner}, {"StIdNr", team}, {"LNr", leg}, {"Name", QStringLiteral("Läufer%1").arg(runner)},
                        {"Vorname", QStringLiteral("Vor%1").arg(runner)}, {"Jgg", 80 + runner}, {"Maennlich", runner % 2 == 1},
                        {"SIKartenNr", 1000 + runner}, {"MietSIKarte", runner == 2}, {"DBIdNr", QStringLiteral("DB%1").arg(runner)}});
        }
    }

    // A new event `n` with the teams of fillEvent, opened; its folder.
    QString newFilledEvent(int n)
    {
        cfg->FileName.clear();
        cfg->WKNr = std::uint16_t(n);
        EXPECT_EQ(daten->CreateEventFolder(*cfg), 0);
        EXPECT_EQ(open(n), 0);
        fillEvent(n);
        return eventFolder(n);
    }
    // `line` of a CSV file with ";" with the given columns replaced.
    static QString withColumns(const QString &line, const QList<std::pair<int, QString>> &values)
    {
        QStringList fields = line.split(u';');
        for (const auto &[column, value] : values)
            fields[column] = value;
        return fields.join(u';');
    }
    // The named fields of every row of `table` in `folder`, "|"-separated.
    static QStringList rowsOf(const QString &folder, const QString &table, const QStringList &fields)
    {
        QStringList rows;
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(table);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            QStringList values;
            for (const QString &f : fields)
                values << t.FieldByName(f).Value().toString();
            rows << values.join(u'|');
        }
        return rows;
    }

    QString exportTo(int n, const QString &name, int format)
    {
        const QString file = folder.file(name);
        EXPECT_TRUE(ExportEventTeams(*daten, eventFolder(n), file, InterfaceOptions(*app, format), SSMMSS, nullptr));
        return file;
    }
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray golden(const char *name)
    {
        return bytes(QStringLiteral(RDESK_ADMIN_GOLDEN_DIR "/") + QLatin1String(name));
    }

    TTeilnImportOptions options(int action, bool ssd = false)
    {
        TTeilnImportOptions o;
        o.teilnAction = action;
        o.clubNew = action == 0;
        o.katNew = action == 0;
        o.ssd = ssd;
        return o;
    }
    // Imports `file` into event n; the protocol rows "line -> message".
    QStringList import(int n, const QString &file, const TTeilnImportOptions &o, TTeilnImportCounts *counts = nullptr)
    {
        TTeilnImport run(*daten, eventFolder(n), o);
        QStringList protocol;
        run.OnErrorLine = [&](const QString &, const QString &message) { protocol << message; };
        EXPECT_TRUE(run.OpenTables());
        run.Run(file, nullptr);
        run.CloseTables();
        if (counts)
            *counts = run.Counts();
        return protocol;
    }

    QStringList dump(int n)
    {
        QStringList rows;
        for (const QString &name : daten->TableNames) {
            db::Table t;
            t.SetDatabaseName(eventFolder(n));
            t.SetTableName(name);
            t.Open();
            for (t.First(); !t.Eof(); t.Next()) {
                QStringList values;
                for (int i = 0; i < t.FieldCount(); ++i)
                    values << t.Fields(i).AsString();
                rows << name + u':' + values.join(u'|');
            }
        }
        return rows;
    }
    QString writeLines(const QStringList &lines)
    {
        const QString file = folder.file(QStringLiteral("lines.csv"));
        EXPECT_TRUE(writeTextLines(file, lines));
        return file;
    }
};

// Export then import into an empty event reproduces teams and runners: the
// second event's export equals the first's (golden CSV and SSD files).
TEST_F(WKTeilnDatei, ExportThenImportReproducesTheEvent)
{
    fillEvent();
    struct Case { int format; const char *name; };
    for (const Case c : {Case{0, "event_export.csv"}, Case{1, "event_export.ssd"}}) {
        const QString file = exportTo(1, QString::fromLatin1(c.name), c.format);
        EXPECT_EQ(bytes(file), golden(c.name)) << c.name;

        cfg->FileName.clear();
        cfg->WKNr = 2;
        if (QFileInfo::exists(eventFolder(2)))
            messages.answer(mrYes, QStringLiteral("existiert bereits"));
        ASSERT_EQ(daten->CreateEventFolder(*cfg), 0);
        TTeilnImportCounts counts;
        EXPECT_TRUE(import(2, file, options(0, c.format == 1), &counts).isEmpty()) << c.name;
        EXPECT_EQ(counts.LinesRead, 4);
        EXPECT_EQ(counts.TeamsInserted, 4);
        EXPECT_EQ(counts.RunnersInserted, 9);
        EXPECT_EQ(counts.ClubsInserted, 2); // the vacant club is made anew
        EXPECT_EQ(counts.ClubsFound, 2);
        EXPECT_EQ(counts.CategoriesInserted, 3);
        EXPECT_EQ(counts.CategoriesFound, 1);
        const QString again = exportTo(2, QStringLiteral("again"), c.format);
        EXPECT_EQ(bytes(again), golden(c.name)) << c.name;
        ASSERT_EQ(open(1), 0);
    }
}

// The team file is the same whatever the machine's locale (the fee with a
// comma, the times with ":"), and every locale reads it back: also one that
// writes a point between the hours and minutes of its times.
TEST_F(WKTeilnDatei, TheFileIsTheSameInEveryLocaleAndReadsBack)
{
    fillEvent();
    struct RestoredSeparator
    {
        QChar saved = TimeSeparator();
        ~RestoredSeparator() { SetTimeSeparator(saved); }
    } restored;
    struct Case
    {
        int event;
        const char *locale;
        QChar timeSeparator;   // as the program reads it from the system's locale
    };
    for (const Case &c : {Case{2, "de_DE", u':'}, Case{3, "fi_FI", u'.'}, Case{4, "en_US", u':'}}) {
        SCOPED_TRACE(c.locale);
        const test::ScopedLocale locale(c.locale);
        SetTimeSeparator(c.timeSeparator);
        const QString file = exportTo(1, QStringLiteral("teams.csv"), 0);
        EXPECT_EQ(bytes(file), golden("event_export.csv"));
        cfg->FileName.clear();
        cfg->WKNr = c.event;
        ASSERT_EQ(daten->CreateEventFolder(*cfg), 0);
        TTeilnImportCounts counts;
        EXPECT_TRUE(import(c.event, file, options(0), &counts).isEmpty());
        EXPECT_EQ(counts.TeamsInserted, 4);
        EXPECT_EQ(counts.TimeFormatErrors, 0);
        EXPECT_EQ(bytes(exportTo(c.event, QStringLiteral("again.csv"), 0)), golden("event_export.csv"));
        ASSERT_EQ(open(1), 0);
    }
}

// The file reads back whole with every separator and text delimiter of the
// settings, in German and in the C locale: also values that hold the
// separator (the fee "45,50", a name with a blank, the times with ":") or
// the quotes, when no text delimiter is set.
TEST_F(WKTeilnDatei, EverySeparatorAndTextDelimiterReadsBackInEveryLocale)
{
    fillEvent();
    {
        db::Table teiln;
        daten->AttachTable(teiln);
        teiln.SetTableName(QStringLiteral("Teiln"));
        teiln.Open();
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 1));
        teiln.Edit();
        teiln.FieldByName(QStringLiteral("Text2")).SetAsString(QStringLiteral("\"Blitz\" O'Neil; a,b"));
        teiln.FieldByName(QStringLiteral("Text3")).SetAsString(QStringLiteral("Ende\""));
        teiln.Post();
    }
    const char *const separators[] = {"Tab", ";", ",", "Leerzeichen", "Anderes :"};
    const char *const delimiters[] = {"\"", "'", "Keins"};
    cfg->FileName.clear();
    cfg->WKNr = 2;
    ASSERT_EQ(daten->CreateEventFolder(*cfg), 0);
    ASSERT_EQ(open(1), 0);
    for (const char *localeName : {"de_DE", "C"}) {
        const test::ScopedLocale locale(localeName);
        for (int sep = 0; sep <= 4; ++sep) {
            for (int delim = 0; delim <= 2; ++delim) {
                SCOPED_TRACE(std::string(localeName) + ", separator " + separators[sep] + ", text delimiter "
                             + delimiters[delim]);
                app->CSVDelim = std::uint8_t(sep);
                app->CSVDelimChar = u':';
                app->CSVStringDelim = std::uint8_t(delim);
                const QString file = exportTo(1, QStringLiteral("teams.csv"), 0);
                TTeilnImportOptions o = options(0);
                o.separator = CsvDelimChar(*app);
                o.delimiter = delim == 1 ? u'\'' : u'"'; // the double quote when none is set
                TTeilnImportCounts counts;
                EXPECT_EQ(import(2, file, o, &counts), QStringList());
                EXPECT_EQ(counts.TeamsInserted, 4);
                EXPECT_EQ(counts.RunnersInserted, 9);
                EXPECT_EQ(bytes(exportTo(2, QStringLiteral("again.csv"), 0)), bytes(file));
                ASSERT_EQ(open(1), 0);
            }
        }
    }
}

// Refused lines appear in the protocol with their message and change nothing.
TEST_F(WKTeilnDatei, RefusedLinesChangeNothing)
{
    fillEvent();
    const QString file = exportTo(1, QStringLiteral("all.csv"), 0);
    QStringList lines;
    ASSERT_TRUE(readTextLines(file, lines));
    // a second team with start number 101, as in an event from before the
    // unique index of the start numbers
    db::Database::open(eventFolder(1))->run(QStringLiteral("DROP INDEX %1").arg(db::quoteIdent(StartNrUniqueIndex)));
    addRow(eventFolder(1), QStringLiteral("Teiln"), {{"IdNr", 50}, {"StartNr", 101}, {"KatNr", 1}, {"ClubNr", 1}});
    const auto with = [&](int column, const QString &value, const QString &line) {
        QStringList fields = line.split(u';');
        fields[column] = value;
        return fields.join(u';');
    };
    const QString team2 = lines.at(2); // start number 102, category 2, two legs
    const int finishOfLeg1 = 23 + 5;
    struct Case
    {
        const char *what;
        int action;
        QString line;
        const char *message;
        int teamErrors, runnerErrors, timeErrors;
    };
    const Case cases[] = {
        {"empty line", 3, QString(), "Verein unbekannt", 1, 0, 0},
        {"unknown category", 3, with(11, QString(), team2), "Kategorie unbekannt", 1, 0, 0},
        {"start number not in the event", 1, with(0, QStringLiteral("999"), team2), "Startnummer unbekannt", 1, 0, 0},
        {"start number twice in the event", 1, with(0, QStringLiteral("101"), team2), "Startnummer nicht eindeutig", 1, 0, 0},
        {"start number of another club's team", 2, with(0, QStringLiteral("101"), team2), "Startnummer nicht eindeutig", 1, 0, 0},
        {"bad team time", 3, with(5, QStringLiteral("x:y"), team2), "Zeitformat fehlerhaft", 1, 0, 1},
        // new number, club and category, then a runner's finish that cannot be read
        {"bad runner time", 2,
         with(finishOfLeg1 + 11, QStringLiteral("zz"),
              with(0, QStringLiteral("777"),
                   with(7, QStringLiteral("77"), with(8, QStringLiteral("\"NEU\""), with(11, QStringLiteral("9"), team2))))),
         "Zeitformat fehlerhaft", 0, 1, 1},
    };
    const QStringList before = dump(1);
    for (const Case &c : cases) {
        TTeilnImportCounts counts;
        TTeilnImportOptions o = options(c.action);
        o.clubNew = o.katNew = false;
        const QStringList protocol = import(1, writeLines({lines.first(), c.line}), o, &counts);
        EXPECT_EQ(protocol, QStringList{QString::fromLatin1(c.message)}) << c.what;
        EXPECT_EQ(counts.TeamErrors, c.teamErrors) << c.what;
        EXPECT_EQ(counts.RunnerErrors, c.runnerErrors) << c.what;
        EXPECT_EQ(counts.TimeFormatErrors, c.timeErrors) << c.what;
        EXPECT_EQ(counts.TeamsInserted + counts.TeamsChanged + counts.RunnersInserted + counts.ClubsInserted
                      + counts.CategoriesInserted,
                  0)
            << c.what;
        EXPECT_EQ(dump(1), before) << c.what;
    }
}

// Adding all as new counts a team whose start number exists: a vacant place
// is added, a club's team is refused (a start number belongs to one team);
// a file that cannot be read changes nothing, even with "delete and recreate".
TEST_F(WKTeilnDatei, DuplicatesAreCountedAndAnUnreadableFileChangesNothing)
{
    fillEvent();
    const QString file = exportTo(1, QStringLiteral("all.csv"), 0);
    QStringList lines;
    ASSERT_TRUE(readTextLines(file, lines));
    TTeilnImportCounts counts;
    // lines 1 and 3: team 101 of club 1, vacant place 103
    EXPECT_EQ(import(1, writeLines({lines.at(0), lines.at(1), lines.at(3)}), options(2), &counts),
              QStringList{QStringLiteral("Startnummer nicht eindeutig")});
    EXPECT_EQ(counts.DuplicateStartNumbers, 2);
    EXPECT_EQ(counts.TeamsInserted, 1);
    EXPECT_EQ(counts.TeamErrors, 1);

    const QStringList before = dump(1);
    TTeilnImport run(*daten, eventFolder(1), options(0));
    ASSERT_TRUE(run.OpenTables());
    messages.answer(mrOk, QStringLiteral("Datei konnte nicht geoeffnet werden"));
    EXPECT_FALSE(run.Run(folder.file(QStringLiteral("missing.csv")), nullptr));
    run.CloseTables();
    EXPECT_EQ(dump(1), before);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A runner's card number hands a stored card read-out of that card to the
// runner (its IdNr becomes the runner's).
TEST_F(WKTeilnDatei, AnImportedCardNumberTakesOverItsReadOut)
{
    fillEvent();
    addRow(eventFolder(1), QStringLiteral("SITeiln"), {{"IdNr", 500}, {"SIKartenNr", 1004}});
    const QString file = exportTo(1, QStringLiteral("all.csv"), 0);
    TTeilnImportOptions o = options(3);
    o.clubNew = o.katNew = false;
    TTeilnImportCounts counts;
    EXPECT_TRUE(import(1, file, o, &counts).isEmpty());
    EXPECT_EQ(counts.TeamsChanged, 4);
    const QVariant runner = value(eventFolder(1), QStringLiteral("TeilnSt"), QStringLiteral("SIKartenNr"), 1004,
                                  QStringLiteral("IdNr"));
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("SITeiln"), QStringLiteral("SIKartenNr"), 1004, QStringLiteral("IdNr")),
              runner);
    EXPECT_EQ(runner.toInt(), 4);
}

// A card the file itself gives several runners, none of whom held it, stays
// with each of them, and one row names the card and every runner it went to
// ("Chipnummer in der Datei mehreren Laeufern gegeben: alle behalten sie"):
// two legs of one line, two lines in either order, a team made anew. A card
// one runner held before and the file gives another too stays with him
// alone (a row of its own).
TEST_F(WKTeilnDatei, ACardTheFileGivesSeveralRunnersStaysWithEachAndIsARow)
{
    // columns: 0 start number; leg 1's group from 23 (card 31), leg 2's from 34 (card 42)
    constexpr int Card1 = 31, Card2 = 42;
    const QString runner1 = QStringLiteral("101 OLVB Baden Team 1, %1 1: L\u00e4ufer1 Vor1").arg(Translate(QStringLiteral("Strecke")));
    const QString runner2 = QStringLiteral("101 OLVB Baden Team 1, %1 2: L\u00e4ufer2 Vor2").arg(Translate(QStringLiteral("Strecke")));
    const QString runner4 = QStringLiteral("102 OLZ Z\u00fcrich Team 2, %1 1: L\u00e4ufer4 Vor4").arg(Translate(QStringLiteral("Strecke")));
    const QString several = QStringLiteral("Chipnummer in der Datei mehreren Laeufern gegeben: alle behalten sie");
    const struct
    {
        const char *what;
        int action;
        QList<std::pair<int, QList<std::pair<int, QString>>>> changes; // line (1-based) and its columns
        bool reversed;                                                  // the lines in the other order
        QStringList holders;                                            // start number|leg of each runner with card 7777
        QStringList rows;                                               // the row's text
    } cases[] = {
        {"two legs of one line", 3, {{1, {{Card1, QStringLiteral("7777")}, {Card2, QStringLiteral("7777")}}}}, false,
         {"101|1", "101|2"}, {QStringLiteral("7777: ") + runner1 + QStringLiteral("; ") + runner2}},
        {"two lines", 3, {{1, {{Card1, QStringLiteral("7777")}}}, {2, {{Card1, QStringLiteral("7777")}}}}, false,
         {"101|1", "102|1"}, {QStringLiteral("7777: ") + runner1 + QStringLiteral("; ") + runner4}},
        {"two lines, the second first", 3, {{1, {{Card1, QStringLiteral("7777")}}}, {2, {{Card1, QStringLiteral("7777")}}}}, true,
         {"101|1", "102|1"}, {QStringLiteral("7777: ") + runner4 + QStringLiteral("; ") + runner1}},
        {"two lines, update only", 1, {{1, {{Card1, QStringLiteral("7777")}}}, {2, {{Card1, QStringLiteral("7777")}}}}, false,
         {"101|1", "102|1"}, {QStringLiteral("7777: ") + runner1 + QStringLiteral("; ") + runner4}},
        {"teams anew", 0, {{1, {{Card1, QStringLiteral("7777")}, {Card2, QStringLiteral("7777")}}}}, false,
         {"101|1", "101|2"}, {QStringLiteral("7777: ") + runner1 + QStringLiteral("; ") + runner2}},
        {"a card one runner held before", 3, {{1, {{Card2, QStringLiteral("1001")}}}}, false, {}, {}},
    };
    int event = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString f = newFilledEvent(++event);
        QStringList lines;
        ASSERT_TRUE(readTextLines(exportTo(event, QStringLiteral("all.csv"), 0), lines));
        for (const auto &[line, columns] : c.changes)
            lines[line] = withColumns(lines.at(line), columns);
        if (c.reversed)
            std::reverse(lines.begin() + 1, lines.end());
        TTeilnImportOptions o = options(c.action);
        o.clubNew = o.katNew = false;
        TTeilnImport run(*daten, f, o);
        QStringList rows;
        run.OnTeamRow = [&](const QString &text, const QString &message) { rows << text + u'|' + message; };
        ASSERT_TRUE(run.OpenTables());
        ASSERT_TRUE(run.Run(writeLines(lines), nullptr));
        run.CloseTables();
        const std::string shown = rows.join(u'\n').toStdString();
        QStringList holders;
        {
            auto d = db::Database::open(f);
            d->eachRow(QStringLiteral("SELECT t.StartNr, r.LNr FROM TeilnSt r JOIN Teiln t ON t.IdNr = r.StIdNr "
                                      "WHERE r.SIKartenNr = 7777 ORDER BY t.StartNr, r.LNr"),
                       {}, QStringLiteral("TeilnSt"),
                       [&](const QSqlQuery &q) { holders << q.value(0).toString() + u'|' + q.value(1).toString(); });
        }
        EXPECT_EQ(holders, c.holders) << shown;
        QStringList named = rows.filter(u'|' + several);
        named.replaceInStrings(u'|' + several, QString());
        EXPECT_EQ(named, c.rows) << shown;
        if (c.holders.isEmpty()) {
            // the runner who held it keeps it: the row of a card another runner holds
            EXPECT_EQ(value(f, QStringLiteral("TeilnSt"), QStringLiteral("IdNr"), 1, QStringLiteral("SIKartenNr")).toInt(), 1001);
            EXPECT_EQ(rows.filter(QStringLiteral("1001: 101, ")).filter(QStringLiteral("Chipnummer hat schon ein anderer Laeufer")).size(), 1)
                << shown;
        }
        ASSERT_EQ(open(1), 0);
    }
}

// The clubs anew ("Vereine: Loeschen und neu erzeugen") by the rule of the
// entry imports, whatever happens to the teams: a club the file names stays
// with what was typed for it (fee items, free fields, an empty abbreviation
// stored as '' or as no value), a club that holds an address stays, a club
// nothing needs goes, named with each value typed for it, and one whose name
// the file gives a new club makes room for it (no "IMP" name).
TEST_F(WKTeilnDatei, TheClubsAnewKeepWhatIsNeededAndNameWhatGoes)
{
    int event = 1;
    for (const int action : {3, 0}) {
        SCOPED_TRACE(action);
        const QString f = newFilledEvent(++event);
        addRow(f, QStringLiteral("Club"), {{"ClubNr", 5}, {"Ort", "Bern"}, {"Abk", "OLB"}, {"Num1", 4}, {"SG1", 30.0}});
        addRow(f, QStringLiteral("Adress"), {{"Name", "Kassier"}, {"EMail", "kasse@thun.ch"}});
        const int address = value(f, QStringLiteral("Adress"), QStringLiteral("Name"), QStringLiteral("Kassier"), QStringLiteral("IdNr")).toInt();
        addRow(f, QStringLiteral("Club"), {{"ClubNr", 7}, {"Ort", "Thun"}, {"AdressIdNr", address}});
        addRow(f, QStringLiteral("Club"), {{"ClubNr", 8}, {"Ort", "Biel"}, {"Abk", ""}, {"SGAnz1", 3}, {"Text1", "Rechnung"}});
        addRow(f, QStringLiteral("Club"), {{"ClubNr", 9}, {"Ort", "Olten"}});
        const QString file = exportTo(event, QStringLiteral("all.csv"), 0);
        QStringList lines;
        ASSERT_TRUE(readTextLines(file, lines));
        lines << withColumns(lines.at(1), {{0, QStringLiteral("201")}, {7, QStringLiteral("6")},
                                           {8, QStringLiteral("\"OLB\"")}, {9, QStringLiteral("\"Bern\"")}})
              << withColumns(lines.at(1), {{0, QStringLiteral("202")}, {7, QStringLiteral("8")},
                                           {8, QStringLiteral("\"\"")}, {9, QStringLiteral("\"Biel\"")}});
        TTeilnImportOptions o = options(action);
        o.clubNew = true;
        o.katNew = false;
        TTeilnImport run(*daten, f, o);
        QStringList rows;
        run.OnErrorLine = [&](const QString &line, const QString &message) { rows << line + u'|' + message; };
        run.OnClubRow = [&](const QString &text, const QString &message) { rows << text + u'|' + message; };
        ASSERT_TRUE(run.OpenTables());
        ASSERT_TRUE(run.Run(writeLines(lines), nullptr));
        run.CloseTables();
        const std::string shown = rows.join(u'\n').toStdString();
        QStringList clubs;
        db::Table club;
        club.SetDatabaseName(f);
        club.SetTableName(QStringLiteral("Club"));
        club.Open();
        for (club.First(); !club.Eof(); club.Next())
            clubs << club.FieldByName(QStringLiteral("ClubNr")).AsString() + u'|' + club.FieldByName(QStringLiteral("Abk")).AsString()
                         + u'|' + club.FieldByName(QStringLiteral("Ort")).AsString();
        club.Close();
        EXPECT_EQ(clubs, (QStringList{"0||Vakant", "1|OLVB|Baden", QStringLiteral("2|OLZ|Zürich"), "6|OLB|Bern", "7||Thun", "8||Biel"}))
            << shown;
        EXPECT_EQ(value(f, QStringLiteral("Club"), QStringLiteral("ClubNr"), 8, QStringLiteral("SGAnz1")).toInt(), 3);
        EXPECT_EQ(value(f, QStringLiteral("Club"), QStringLiteral("ClubNr"), 8, QStringLiteral("Text1")).toString(),
                  QStringLiteral("Rechnung"));
        EXPECT_EQ(value(f, QStringLiteral("Adress"), QStringLiteral("IdNr"), address, QStringLiteral("EMail")).toString(),
                  QStringLiteral("kasse@thun.ch"));
        EXPECT_EQ(run.Counts().ClubNamesChanged, 0);
        EXPECT_EQ(run.Counts().ClubsDeleted, 2);
        EXPECT_EQ(run.Counts().ClubsInserted, 1);
        EXPECT_EQ(rows.filter(QStringLiteral("|Verein geloescht: keine Staffel nennt ihn")),
                  (QStringList{"5 OLB Bern|Verein geloescht: keine Staffel nennt ihn",
                               "9 Olten|Verein geloescht: keine Staffel nennt ihn"}))
            << shown;
        EXPECT_TRUE(rows.contains(QStringLiteral("5 %1: 4|Angabe nicht uebernommen: Verein geloescht")
                                      .arg(Translate(QStringLiteral("Club_Num1")))))
            << shown;
        EXPECT_TRUE(rows.contains(QStringLiteral("7 Thun|Verein hat eine Adresse: nicht geloescht"))) << shown;
        ASSERT_EQ(open(1), 0);
    }
}

// A club that made room for a club of the file with its name comes back with
// its own values where a later line gives its number; a refused line takes
// back the room it made, so that the club is named once.
TEST_F(WKTeilnDatei, AClubThatMadeRoomComesBackOrIsNamedOnce)
{
    const struct
    {
        const char *what;
        QString secondClub; // the club columns of the second line (number, abbreviation, place)
        bool firstRefused;  // the first line's team time cannot be read
        QStringList clubs;  // the clubs 5 and 6 afterwards
        int named;          // rows naming club 5 deleted
    } cases[] = {
        {"its number again", QStringLiteral("5;\"OLT\";\"Thun\""), false, {"5|OLT|Thun|4", "6|OLB|Bern|-1"}, 0},
        {"a refused line", QStringLiteral("2;\"OLZ\";\"Zürich\""), true, {}, 1},
    };
    int event = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString f = newFilledEvent(++event);
        addRow(f, QStringLiteral("Club"), {{"ClubNr", 5}, {"Ort", "Bern"}, {"Abk", "OLB"}, {"Num1", 4}});
        const QString file = exportTo(event, QStringLiteral("all.csv"), 0);
        QStringList lines;
        ASSERT_TRUE(readTextLines(file, lines));
        QStringList first = lines.at(1).split(u';');
        first[0] = QStringLiteral("201");
        first[7] = QStringLiteral("6");
        first[8] = QStringLiteral("\"OLB\"");
        first[9] = QStringLiteral("\"Bern\"");
        if (c.firstRefused)
            first[5] = QStringLiteral("x:y");
        QStringList second = lines.at(1).split(u';');
        second[0] = QStringLiteral("202");
        const QStringList club = c.secondClub.split(u';');
        for (int i = 0; i < 3; ++i)
            second[7 + i] = club.at(i);
        TTeilnImportOptions o = options(3);
        o.clubNew = true;
        o.katNew = false;
        TTeilnImport run(*daten, f, o);
        QStringList rows;
        run.OnErrorLine = [&](const QString &, const QString &message) { rows << message; };
        run.OnClubRow = [&](const QString &text, const QString &message) { rows << text + u'|' + message; };
        ASSERT_TRUE(run.OpenTables());
        ASSERT_TRUE(run.Run(writeLines({lines.first(), first.join(u';'), second.join(u';')}), nullptr));
        run.CloseTables();
        QStringList clubs;
        db::Table t;
        t.SetDatabaseName(f);
        t.SetTableName(QStringLiteral("Club"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            const int nr = t.FieldByName(QStringLiteral("ClubNr")).AsInteger();
            if (nr == 5 || nr == 6)
                clubs << QStringLiteral("%1|%2|%3|%4").arg(nr).arg(t.FieldByName(QStringLiteral("Abk")).AsString(),
                                                            t.FieldByName(QStringLiteral("Ort")).AsString(),
                                                            t.FieldByName(QStringLiteral("Num1")).AsString());
        }
        t.Close();
        EXPECT_EQ(clubs, c.clubs) << rows.join(u'\n').toStdString();
        EXPECT_EQ(rows.filter(QStringLiteral("5 OLB Bern|Verein geloescht")).size(), c.named) << rows.join(u'\n').toStdString();
        EXPECT_EQ(run.Counts().ClubsDeleted, c.named);
        ASSERT_EQ(open(1), 0);
    }
}

// The categories anew ("Kategorien: Loeschen und neu erzeugen") with the
// teams added and changed: a category of the file takes the short name of
// one nothing needs, which comes back with its own values where a later line
// gives its number and is named once when the line that took its name is
// refused; a refused line takes back what it wrote into a category, so a
// later line of that category writes it; the short name of a category a team
// needs and other legs for a category with teams are not taken, each said in
// a row.
TEST_F(WKTeilnDatei, TheCategoriesAnewTakeWhatTheFileGivesAndKeepWhatIsNeeded)
{
    // columns: 0 start number, 5 team time, 11 category, 12 short name, 13 long name, 14 legs
    const auto kept = [](int nr, const char *kurz) {
        return QStringLiteral("%1 %2 Kategorie %1|Kategorie wird noch von einer Staffel genannt: nicht geloescht")
            .arg(nr)
            .arg(QLatin1String(kurz));
    };
    const QList<std::pair<int, QString>> h60AsNew{
        {0, QStringLiteral("201")}, {11, QStringLiteral("7")}, {12, QStringLiteral("\"H60\"")},
        {13, QStringLiteral("\"Herren 60+\"")}, {14, QStringLiteral("2")}};
    const struct
    {
        const char *what;
        QList<QList<std::pair<int, QString>>> lines; // changes of team 101's line
        QStringList categories;                      // number, short and long name, legs, fee
        QStringList rows;                            // rows but those of the values of a category deleted
        int shortNamesChanged, deleted, changed;
    } cases[] = {
        {"a category makes room and comes back",
         {h60AsNew, {{0, QStringLiteral("202")}, {11, QStringLiteral("6")}, {12, QStringLiteral("\"H65\"")},
                     {13, QStringLiteral("\"\"")}, {14, QStringLiteral("2")}}},
         {"1|H21|Kategorie 1|3|", "2|D21|Kategorie 2|2|", "3|H45|Kategorie 3|1|", "6|H65|Herren 60|2|25",
          "7|H60|Herren 60+|2|0"},
         {kept(1, "H21"), kept(2, "D21"), kept(3, "H45")},
         0, 0, 1},
        {"the line that took its name is refused",
         {h60AsNew + QList<std::pair<int, QString>>{{5, QStringLiteral("x:y")}}, {{0, QStringLiteral("202")}}},
         {"1|H21|Kategorie 1|3|", "2|D21|Kategorie 2|2|", "3|H45|Kategorie 3|1|"},
         {kept(2, "D21"), kept(3, "H45"), "6 H60 Herren 60|Kategorie geloescht: keine Staffel nennt sie"},
         0, 1, 0},
        {"a refused line takes back what it wrote",
         {{{5, QStringLiteral("x:y")}, {13, QStringLiteral("\"Herren A\"")}}, {{13, QStringLiteral("\"Herren B\"")}}},
         {"1|H21|Herren B|3|", "2|D21|Kategorie 2|2|", "3|H45|Kategorie 3|1|"},
         {kept(2, "D21"), kept(3, "H45"), "6 H60 Herren 60|Kategorie geloescht: keine Staffel nennt sie"},
         0, 1, 1},
        {"the short name of a category a team needs, other legs",
         {{{12, QStringLiteral("\"d21\"")}, {13, QStringLiteral("\"Herren\"")}, {14, QStringLiteral("2")}}},
         {"1|H21|Herren|3|", "2|D21|Kategorie 2|2|", "3|H45|Kategorie 3|1|"},
         {QStringLiteral("1 %1: d21|Kurzbezeichnung hat schon eine andere Kategorie: nicht uebernommen")
              .arg(Translate(QStringLiteral("KatKurz"))),
          QStringLiteral("1 %1: 2|Anzahl Strecken nicht uebernommen: die Kategorie hat schon Staffeln")
              .arg(Translate(QStringLiteral("Rly_NoLegs"))),
          kept(2, "D21"), kept(3, "H45"), "6 H60 Herren 60|Kategorie geloescht: keine Staffel nennt sie"},
         1, 1, 1},
    };
    int event = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString f = newFilledEvent(++event);
        addRow(f, QStringLiteral("Kat"), {{"KatNr", 6}, {"KatKurz", "H60"}, {"KatLang", "Herren 60"}, {"AnzL", 2},
                                          {"Startgeld", 25.0}});
        QStringList lines;
        ASSERT_TRUE(readTextLines(exportTo(event, QStringLiteral("all.csv"), 0), lines));
        QStringList file{lines.first()};
        for (const auto &changes : c.lines)
            file << withColumns(lines.at(1), changes);
        TTeilnImportOptions o = options(3);
        o.clubNew = false;
        o.katNew = true;
        TTeilnImport run(*daten, f, o);
        QStringList rows;
        run.OnCategoryRow = [&](const QString &text, const QString &message) { rows << text + u'|' + message; };
        ASSERT_TRUE(run.OpenTables());
        ASSERT_TRUE(run.Run(writeLines(file), nullptr));
        run.CloseTables();
        const std::string shown = rows.join(u'\n').toStdString();
        const QStringList categories =
            rowsOf(f, QStringLiteral("Kat"), {"KatNr", "KatKurz", "KatLang", "AnzL", "Startgeld"});
        EXPECT_EQ(categories, c.categories) << categories.join(u'\n').toStdString() << '\n' << shown;
        EXPECT_EQ(rows.filter(QStringLiteral("|Angabe nicht uebernommen")).size(), c.deleted * 2) << shown; // legs, fee
        QStringList named = rows;
        named.removeIf([](const QString &r) { return r.contains(QStringLiteral("|Angabe nicht uebernommen")); });
        EXPECT_EQ(named, c.rows) << shown;
        EXPECT_EQ(run.Counts().CategoryShortNamesChanged, c.shortNamesChanged);
        EXPECT_EQ(run.Counts().CategoriesDeleted, c.deleted);
        EXPECT_EQ(run.Counts().CategoriesChanged, c.changed);
        ASSERT_EQ(open(1), 0);
    }
}

// The event's own export read back keeps the tenths of its starts and
// finishes where the file's format shows none: a time the file gives as it
// was stored for the team stays as stored (also for the team that "Staffeln:
// Loeschen und neu erzeugen" makes anew for its start number); a time the
// file changes is the file's.
TEST_F(WKTeilnDatei, TheOwnExportReadBackKeepsTheTenthsOfItsTimes)
{
    // columns: 0 start number, then 23 team columns; leg 1's group from 23
    // (start 27, finish 28), leg 2's from 34 (start 38, finish 39)
    const struct
    {
        const char *what;
        int action;
        QList<std::pair<int, QString>> team102; // changes of team 102's line
        QStringList times;                      // start number, Start2, Ziel1, Ziel2
    } cases[] = {
        // (team 103 of the one-leg category H45 made anew has no second leg)
        {"teams anew", 0, {}, {"101|385003|385003|440007", "102|410003|410003|460007", "103|36000001|435003|36000001", "104|460003|460003|500007"}},
        {"existing teams changed", 1, {}, {"101|385003|385003|440007", "102|410003|410003|460007", "103|435003|435003|480007", "104|460003|460003|500007"}},
        {"added and changed", 3, {}, {"101|385003|385003|440007", "102|410003|410003|460007", "103|435003|435003|480007", "104|460003|460003|500007"}},
        {"a finish of the file changed", 3, {{28, QStringLiteral("11:20:01")}},
         {"101|385003|385003|440007", "102|410003|408010|460007", "103|435003|435003|480007", "104|460003|460003|500007"}},
        {"a finish of the file changed, teams anew", 0, {{28, QStringLiteral("11:20:01")}},
         {"101|385003|385003|440007", "102|410003|408010|460007", "103|36000001|435003|36000001", "104|460003|460003|500007"}},
    };
    int event = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString f = newFilledEvent(++event);
        {
            auto d = db::Database::open(f);
            d->execute(QStringLiteral("UPDATE Teiln SET Ziel1 = Ziel1 + 3, Start2 = Start2 + 3, Ziel2 = Ziel2 + 7"));
        }
        QStringList lines;
        ASSERT_TRUE(readTextLines(exportTo(event, QStringLiteral("all.csv"), 0), lines));
        ASSERT_EQ(lines.size(), 5);
        ASSERT_TRUE(lines.at(2).startsWith(QStringLiteral("102;")));
        ASSERT_EQ(lines.at(2).split(u';').at(28), QStringLiteral("11:23:20")) << lines.at(2).toStdString();
        lines[2] = withColumns(lines.at(2), c.team102);
        TTeilnImportCounts counts;
        EXPECT_TRUE(import(event, writeLines(lines), options(c.action), &counts).isEmpty());
        EXPECT_EQ(counts.TeamsInserted + counts.TeamsChanged, 4);
        const QStringList times = rowsOf(f, QStringLiteral("Teiln"), {"StartNr", "Start2", "Ziel1", "Ziel2"});
        EXPECT_EQ(times, c.times) << times.join(u' ').toStdString();
        ASSERT_EQ(open(1), 0);
    }
}

// A category the option deletes is named with its times as the start-list
// windows show them, where they were typed: times of day under "Absolute
// Uhrzeit" (the start, emergency start and restart; the restart's largest gap
// is a span), running times otherwise; a clock time takes a format of hours.
TEST_F(WKTeilnDatei, TheTimesOfADeletedCategoryAreNamedAsTheyWereTyped)
{
    const WKZeit zero = 19 * 36000 + 30 * 600; // 19:30:00
    const struct
    {
        TWKZeitTyp format;
        bool absolute;
        WKZeit zeroTime;
        const char *start, *emergency, *restart, *gap;
    } cases[] = {
        {SSMMSS, true, zero, "19:50:00", "22:00:00", "22:10:00", "30:00"},
        {MMMSS, true, zero, "19:50:00", "22:00:00", "22:10:00", "30:00"},
        {MMMSSZ, true, zero, "19:50:00,0", "22:00:00,0", "22:10:00,0", "30:00,0"},
        {SSMM, true, zero, "19:50", "22:00", "22:10", "30"},
        {SSMMSS, false, zero, "20:00", "2:30:00", "2:40:00", "30:00"},
        {MMMSS, false, zero, "20:00", "150:00", "160:00", "30:00"},
        {SSMMSS, true, NoTime, "20:00", "2:30:00", "2:40:00", "30:00"}, // no zero time: no clock
    };
    int event = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.start) + (c.absolute ? " absolute" : " relative"));
        const QString f = newFilledEvent(++event);
        addRow(f, QStringLiteral("Kat"), {{"KatNr", 6}, {"KatKurz", "H60"}, {"KatLang", "Herren 60"}, {"AnzL", 2},
                                          {"StartZ1", 12000}, {"NotStartZ1", 90000}, {"RestartStr", 2},
                                          {"RestartZ", 96000}, {"RestartL", 18000}});
        TTeilnImportOptions o = options(3);
        o.clubNew = false;
        o.katNew = true;
        o.startTimeFormat = c.format;
        o.startTimesAbsolute = c.absolute;
        o.zeroTime = c.zeroTime;
        TTeilnImport run(*daten, f, o);
        QStringList rows;
        run.OnCategoryRow = [&](const QString &text, const QString &message) { rows << text + u'|' + message; };
        ASSERT_TRUE(run.OpenTables());
        ASSERT_TRUE(run.Run(exportTo(event, QStringLiteral("all.csv"), 0), nullptr));
        run.CloseTables();
        const QString lost = QStringLiteral("|Angabe nicht uebernommen: Kategorie geloescht");
        const QString restart = Translate(QStringLiteral("Neustart")) + u' ';
        EXPECT_EQ(rows.filter(lost),
                  (QStringList{QStringLiteral("6 %1: 2").arg(Translate(QStringLiteral("Rly_NoLegs"))) + lost,
                               QStringLiteral("6 %1: %2").arg(Translate(QStringLiteral("StartZ1")), c.start) + lost,
                               QStringLiteral("6 %1: %2").arg(Translate(QStringLiteral("NotStartZ1")), c.emergency) + lost,
                               QStringLiteral("6 %1%2: 2").arg(restart, Translate(QStringLiteral("RestartStr"))) + lost,
                               QStringLiteral("6 %1%2: %3").arg(restart, Translate(QStringLiteral("RestartZ")), c.restart)
                                   + lost,
                               QStringLiteral("6 %1%2: %3").arg(restart, Translate(QStringLiteral("RestartL")), c.gap)
                                   + lost}))
            << rows.join(u'\n').toStdString();
        ASSERT_EQ(open(1), 0);
    }
}

// An event without teams gives the format line alone; a file that cannot be
// written is reported and leaves no file (an older one stays as it was).
TEST_F(WKTeilnDatei, ExportOfAnEmptyEventAndAFileThatCannotBeWritten)
{
    QStringList lines;
    ASSERT_TRUE(readTextLines(exportTo(1, QStringLiteral("empty.csv"), 0), lines));
    EXPECT_EQ(lines, QStringList{daten->WriteTeilnHeader(InterfaceOptions(*app, 0))});

    const QString blocked = folder.file(QStringLiteral("blocked.csv"));
    QDir().mkpath(blocked); // a folder of that name: the file cannot take its place
    messages.answer(mrOk, QStringLiteral("Datei konnte nicht geoeffnet werden"));
    EXPECT_FALSE(ExportEventTeams(*daten, eventFolder(1), blocked, InterfaceOptions(*app, 0), SSMMSS, nullptr));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("blocked.csv?*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A name Windows-1252 cannot hold is written with "?" and said once: the
// warning names the team's line, the name and the letters.
TEST_F(WKTeilnDatei, LettersTheFileCannotHoldAreNamedInOneWarning)
{
    fillEvent();
    addRow(eventFolder(1), QStringLiteral("TeilnSt"),
           {{"IdNr", 50}, {"StIdNr", 3}, {"LNr", 2}, {"Name", QStringLiteral("Dvořák")},
            {"Vorname", QStringLiteral("Łukasz")}});
    messages.answer(mrOk, QStringLiteral("Zeile 4: Dvořák, Łukasz (ř Ł)"));
    QStringList lines;
    ASSERT_TRUE(readTextLines(exportTo(1, QStringLiteral("names.csv"), 0), lines));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[3].contains(QStringLiteral("\"Dvo?\u00E1k\";\"?ukasz\""))) << lines[3].toStdString();
}

} // namespace
// The run is one transaction: a file of refused lines with "delete and
// recreate" keeps every old team; an import killed in the middle (kill -9 of
// the importing program) leaves the old data and none of the new.
TEST_F(WKTeilnDatei, AnImportThatStoresNoTeamOrIsKilledKeepsTheOldData)
{
    fillEvent();
    const QString file = exportTo(1, QStringLiteral("all.csv"), 0);
    QStringList lines;
    ASSERT_TRUE(readTextLines(file, lines));
    const QStringList before = dump(1);

    TTeilnImport refused(*daten, eventFolder(1), options(0));
    ASSERT_TRUE(refused.OpenTables());
    EXPECT_TRUE(refused.Run(writeLines({lines.first(), QStringLiteral("x;y"), QString()}), nullptr));
    refused.CloseTables();
    EXPECT_TRUE(refused.RolledBack());
    EXPECT_EQ(refused.Counts().TeamErrors, 2);
    EXPECT_EQ(dump(1), before);

    // 20,000 new teams; the peer is killed after 200 of them
    QStringList big{lines.first()};
    QStringList fields = lines.at(1).split(u';');
    for (int i = 0; i < 20000; ++i) {
        fields[0] = QString::number(1000 + i);
        big << fields.join(u';');
    }
    const QString bigFile = folder.file(QStringLiteral("big.csv"));
    ASSERT_TRUE(writeTextLines(bigFile, big));
    QProcess peer;
    peer.start(QStringLiteral(RDESK_EVENT_PEER), {QStringLiteral("import"), folder.path(), QStringLiteral("1"), bigFile});
    ASSERT_TRUE(peer.waitForStarted(test::kPeerHangMs));
    ASSERT_TRUE(test::WaitForPeerLine(peer)) << peer.readAllStandardError().toStdString();
    ASSERT_EQ(peer.readLine().trimmed(), "ready");
    peer.kill();
    ASSERT_TRUE(test::WaitForPeerEnd(peer));
    EXPECT_EQ(peer.exitStatus(), QProcess::CrashExit); // killed in the middle, not finished
    EXPECT_EQ(dump(1), before);
}

// Control characters of an imported file (NUL, BEL, ESC, TAB, vertical tab,
// file separator) never reach a name: each run of them becomes one blank, as in
// a typed text.
TEST_F(WKTeilnDatei, ControlCharactersOfImportedNamesBecomeBlanks)
{
    fillEvent();
    const QString file = exportTo(1, QStringLiteral("all.csv"), 0);
    QStringList lines;
    ASSERT_TRUE(readTextLines(file, lines));
    QStringList fields = lines.at(1).split(u';');
    fields[1] = QStringLiteral("\"Ti\x07\x1Bm\"");                        // team name
    fields[23] = QStringLiteral("\"M\u00FCl\tler") + QChar(0) + u'"'; // first runner's family name
    fields[24] = QStringLiteral("\"An\x0B\x1Cna\"");                      // and given name
    TTeilnImportCounts counts;
    EXPECT_TRUE(import(1, writeLines({lines.first(), fields.join(u';')}), options(0), &counts).isEmpty());
    ASSERT_EQ(counts.TeamsInserted, 1);
    const QString f = eventFolder(1);
    const QVariant id = value(f, QStringLiteral("Teiln"), QStringLiteral("StartNr"), 101, QStringLiteral("IdNr"));
    EXPECT_EQ(value(f, QStringLiteral("Teiln"), QStringLiteral("StartNr"), 101, QStringLiteral("StBez")).toString(),
              QStringLiteral("Ti m"));
    db::Table runners;
    runners.SetDatabaseName(f);
    runners.SetTableName(QStringLiteral("TeilnSt"));
    runners.Open();
    ASSERT_TRUE(runners.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{id, 1}));
    EXPECT_EQ(runners.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("M\u00FCl ler"));
    EXPECT_EQ(runners.FieldByName(QStringLiteral("Vorname")).AsString(), QStringLiteral("An na"));
}

} // namespace rdesk
