// The text export of the results window: runner lines with punches and team
// lines, as columns with a delimiter and with fixed widths, against golden
// files written by hand from the column rules; the places of the official
// lists, an empty text delimiter, the cut of too long values and the report
// modes that offer the XML list.

#include "ErgExportFixture.h"

#include "data/Allgemein.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

class ErgTextExport : public test::ErgExportFixture
{
protected:
    QByteArray golden(const char *name)
    {
        const QByteArray bytes = bytesOf(QStringLiteral(RDESK_GOLDEN_DIR "/") + QLatin1String(name));
        EXPECT_FALSE(bytes.isEmpty()) << "golden file " << name << " is missing";
        return bytes;
    }

    QByteArray write(TErgExportContext &ctx, const std::vector<TErgMemRow> &list, const QString &name)
    {
        const QString path = folder.file(name);
        EXPECT_TRUE(WriteErgTextExport(path, ctx, list));
        return bytesOf(path);
    }

    // The split-time list of some runners: a card with a missing control and
    // an extra punch, runners without a card, a leg without a course, a row
    // whose team is gone.
    std::vector<TErgMemRow> splitRows()
    {
        storeCard(101, 4711, {{31, 5}, {32, 10}, {99, 12}}, 20);
        return rows({{1, 1, 1}, {2, 0, 1}, {2, 2, 2}, {99, 1, 1}, {5, 1, 2}, {6, -1, 1}});
    }
};

// Shows the first differing line, then compares the bytes.
void expectSameFile(const QByteArray &actual, const QByteArray &expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i) {
        if (a[i] != e[i]) {
            ADD_FAILURE() << "line " << i + 1 << "\n  actual:   " << a[i].toStdString()
                          << "\n  expected: " << e[i].toStdString();
            break;
        }
    }
    EXPECT_EQ(actual, expected);
}

} // namespace

TEST_F(ErgTextExport, SplitTimesAsCsvEqualTheGoldenFile)
{
    const auto list = splitRows();
    auto ctx = context(41, ifCSV);
    expectSameFile(write(*ctx, list, QStringLiteral("split.csv")), golden("erg_split41.csv"));
}

TEST_F(ErgTextExport, SplitTimesWithFixedWidthsEqualTheGoldenFile)
{
    const auto list = splitRows();
    auto ctx = context(41, ifSSD);
    expectSameFile(write(*ctx, list, QStringLiteral("split.ssd")), golden("erg_split41.ssd"));
}

TEST_F(ErgTextExport, TeamsAsCsvEqualTheGoldenFile)
{
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 4));
    teiln.Edit();
    teiln.FieldByName(QStringLiteral("AKKen")).SetAsBoolean(true);
    teiln.Post();
    auto ctx = context(31, ifCSV);
    expectSameFile(write(*ctx, rows({{1, 1, 2}, {2, 2, 2}, {4, -1, 2}, {99, 1, 2}}), QStringLiteral("teams.csv")),
                   golden("erg_teams31.csv"));
}

// The files are the same whatever the machine's locale: the fee with a
// comma, the times with ":" (the German form), also where the locale writes
// a point before the decimals or between the hours and minutes.
TEST_F(ErgTextExport, TheFilesAreTheSameInEveryLocale)
{
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 4));
    teiln.Edit();
    teiln.FieldByName(QStringLiteral("AKKen")).SetAsBoolean(true);
    teiln.Post();
    struct Case
    {
        const char *locale;
        QChar timeSeparator;   // as the program reads it from the system's locale
    };
    const Case locales[] = {{"C", u':'}, {"de_DE", u':'}, {"en_US", u':'}, {"fi_FI", u'.'}};
    const auto use = [](const Case &c) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        SetTimeSeparator(c.timeSeparator);
    };
    for (const Case &c : locales) {
        SCOPED_TRACE(c.locale);
        use(c);
        auto ctx = context(31, ifCSV);
        expectSameFile(write(*ctx, rows({{1, 1, 2}, {2, 2, 2}, {4, -1, 2}, {99, 1, 2}}), QStringLiteral("teams.csv")),
                       golden("erg_teams31.csv"));
    }
    const auto split = splitRows();
    for (const Case &c : locales) {
        SCOPED_TRACE(c.locale);
        use(c);
        auto ctx = context(41, ifCSV);
        expectSameFile(write(*ctx, split, QStringLiteral("split.csv")), golden("erg_split41.csv"));
        ctx->options.ExcelTimes = true;
        const QString line = ErgInterfaceDataLine(*ctx, split.front());
        EXPECT_TRUE(line.contains(QStringLiteral(";0:00:00;0:20:00;0:20:00;0;1;4711;0:00:00;0:20:00;31;0:05:00;")))
            << line.toStdString();
    }
}

TEST_F(ErgTextExport, PlacesOfTeamLinesByReportMode)
{
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 1));
    teiln.Edit();
    teiln.FieldByName(QStringLiteral("Pl")).SetAsInteger(7);
    teiln.Post();
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 4));
    teiln.Edit();
    teiln.FieldByName(QStringLiteral("AKKen")).SetAsBoolean(true);
    teiln.FieldByName(QStringLiteral("Pl")).SetAsInteger(-1);
    teiln.Post();
    struct Case
    {
        int mode, team, place;
        QString end;
    };
    const std::vector<Case> cases{
        {3, 1, -1, ";\"D102\";7;"},              // official lists print the stored place
        {35, 1, 2, ";\"D102\";7;"},
        {32, 4, 3, ";\"D402\";AK_notclass;"},    // ... or "not competing"
        {1, 1, 0, ";\"D102\";0;"},               // other lists their own place, 0 too
        {1, 1, -1, ";\"D102\";;"},
        {31, 4, 2, ";\"D402\";2;"},              // a listed place wins over "not competing"
        {12, 4, -1, ";\"D402\";AK_notclass;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        auto ctx = context(c.mode, ifCSV);
        const QString line = ErgInterfaceDataLine(*ctx, {c.team, c.place, 2, 0});
        EXPECT_TRUE(line.endsWith(c.end)) << line.toStdString();
    }
    // With fixed widths the place stands right-aligned in five characters.
    auto ssd = context(3, ifSSD);
    EXPECT_TRUE(ErgInterfaceDataLine(*ssd, {1, -1, 2, 0}).endsWith(QStringLiteral("D102        7")));
}

TEST_F(ErgTextExport, AnEmptyTextDelimiterWritesTextsBareAndEveryFieldIsFollowedByTheSeparator)
{
    auto ctx = context(61, ifCSV);
    ctx->options.TextDelimiter.clear();
    ctx->options.Separator = QLatin1Char(',');
    const QString line = ErgInterfaceDataLine(*ctx, {2, 3, 1, 0});
    EXPECT_EQ(line, QStringLiteral("2,1,D201,O\"Brien & <Co>,Zoë,85,M_Male,6,Weiß & \"Söhne\" <Ost>,1,H&D,1,Lang,A,5.2,"
                                   "120,3,0:00,25:00,25:00,0,3,,"));
    // Single runners carry no punch columns, nor their titles.
    EXPECT_FALSE(ErgInterfaceHeaderLine(*ctx).contains(QStringLiteral("Startstempel")));
    EXPECT_TRUE(ErgInterfaceHeaderLine(*ctx).endsWith(QStringLiteral(",Pl_Place,Chip")));
}

TEST_F(ErgTextExport, FixedWidthsCutTooLongValuesAndPadShortOnes)
{
    ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), 1));
    teiln.Edit();
    teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(12345678);
    teiln.Post();
    auto ctx = context(62, ifSSD);
    const QString line = ErgInterfaceDataLine(*ctx, {1, 1, 1, 0});
    // The start number keeps its right-most six digits; the team name is
    // padded to 52 characters.
    EXPECT_TRUE(line.startsWith(QStringLiteral("345678    1D101    Name1"))) << line.toStdString();
    EXPECT_EQ(line.mid(6 + 5 + 8 + 24 + 16 + 2 + 3 + 5, 52), QStringLiteral("OLG Bern 1").leftJustified(52));
    EXPECT_EQ(line.size(), 6 + 5 + 8 + 24 + 16 + 2 + 3 + 5 + 52 + 5 + 6 + 5 + 30 + 10 + 12 + 5 + 2 + 11 * 3 + 2 + 5 + 8);
}

TEST_F(ErgTextExport, ExcelTimesHaveALeadingZeroHour)
{
    const auto list = splitRows();
    auto ctx = context(41, ifCSV);
    ctx->options.ExcelTimes = true;
    const QString line = ErgInterfaceDataLine(*ctx, list.front());
    EXPECT_TRUE(line.contains(QStringLiteral(";0:00:00;0:20:00;0:20:00;0;1;4711;0:00:00;0:20:00;31;0:05:00;")))
        << line.toStdString();
}

TEST_F(ErgTextExport, ADatabaseErrorNamesTheTableInsteadOfTheDrive)
{
    // The frame's writer shows an EUserError as it is and anything else as
    // "Laufwerk nicht bereit": a line that cannot be read says which table.
    auto ctx = context(41, ifCSV);
    teilnSt.Close();
    try {
        ErgInterfaceDataLine(*ctx, {1, 1, 1, 0});
        ADD_FAILURE() << "a closed runner table was read";
    } catch (const EUserError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Fehler beim Lesen der Tabelle TeilnSt")))
            << e.message().toStdString();
    }
    // The whole file: the message is shown and nothing is written.
    const QString path = folder.file(QStringLiteral("failed.csv"));
    messages.answer(mrOk, QStringLiteral("Fehler beim Lesen der Tabelle TeilnSt"));
    EXPECT_FALSE(WriteErgTextExport(path, *ctx, rows({{1, 1, 1}})));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_FALSE(QFile::exists(path));
}

// Letters Windows-1252 cannot hold become "?" in the file, and one warning
// names the lines, the words and the letters.
TEST_F(ErgTextExport, LettersTheFileCannotHoldAreNamedInOneWarning)
{
    auto ctx = context(31, ifCSV);
    messages.answer(mrOk, QStringLiteral("Zeile 3: Łódź, Wałęsa (Ł ź ł ę)"));
    const QByteArray bytes = write(*ctx, rows({{1, 1, 2}, {3, 2, 2}}), QStringLiteral("polish.csv"));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_TRUE(bytes.contains("\"?\xF3" "d?\";") && bytes.contains("\"Wa??sa\";")) << bytes.toStdString();
}

// Reads delimited files back with Python's csv module, the reader most
// programs that take such files use: for each file (with its delimiter) its
// rows of fields. One process reads them all.
QList<QList<QStringList>> readWithPythonCsv(const QList<std::pair<QString, QChar>> &files,
                                            const test::TestFolder &folder)
{
    static const char *script = R"(import csv, json, sys
out = []
for path, sep in zip(sys.argv[1::2], sys.argv[2::2]):
    with open(path, encoding='cp1252', newline='') as f:
        out.append(list(csv.reader(f, delimiter=sep, quotechar='"', doublequote=True)))
sys.stdout.write(json.dumps(out))
)";
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 is missing: the files cannot be read back";
        return {};
    }
    const QString scriptFile = folder.file(QStringLiteral("readcsv.py"));
    QFile f(scriptFile);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script);
    f.close();
    QStringList args{scriptFile};
    for (const auto &[path, separator] : files)
        args << path << QString(separator);
    QProcess p;
    p.start(python, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QList<QList<QStringList>> result;
    for (const QJsonValue &file : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QList<QStringList> rows;
        for (const QJsonValue &row : file.toArray()) {
            QStringList fields;
            for (const QJsonValue &field : row.toArray())
                fields << field.toString();
            rows << fields;
        }
        result << rows;
    }
    return result;
}

// Every delimiter the settings offer, with every time format: a standard CSV
// reader gets each field whole, the times with tenths and ":" as the own
// delimiter included (a field holding the delimiter is enclosed in the text
// delimiter).
TEST_F(ErgTextExport, EveryDelimiterAndTimeFormatReadsBackWithAStandardCsvReader)
{
    const auto split = splitRows();
    const auto teams = rows({{1, 1, 2}, {2, 2, 2}, {4, -1, 2}, {5, 1, 2}});
    struct Written
    {
        QChar separator;
        int format;
        bool excel;
        int mode;
    };
    QList<Written> written;
    QList<std::pair<QString, QChar>> files;
    for (const QChar separator : {u'\t', u';', u',', u' ', u':'}) {
        for (int format = MMMSS; format <= SSMMSSZ; ++format) {
            for (const int mode : {31, 41}) {
                auto ctx = context(mode, ifCSV);
                ctx->options.Separator = separator;
                ctx->options.ExcelTimes = separator == u',' || separator == u':';
                ctx->timeFormat = format;
                // The lines as the writer makes them, in a file of their own.
                QStringList lines{ErgInterfaceHeaderLine(*ctx)};
                for (const TErgMemRow &row : mode == 31 ? teams : split)
                    lines << ErgInterfaceDataLine(*ctx, row);
                const QString path = folder.file(QStringLiteral("read%1.csv").arg(written.size()));
                EXPECT_TRUE(writeTextLines(path, lines));
                written.push_back({separator, format, ctx->options.ExcelTimes, mode});
                files.push_back({path, separator});
            }
        }
    }
    const QList<QList<QStringList>> read = readWithPythonCsv(files, folder);
    ASSERT_EQ(read.size(), written.size());
    for (qsizetype i = 0; i < written.size(); ++i) {
        const Written &w = written[i];
        const QList<QStringList> &r = read[i];
        SCOPED_TRACE(QStringLiteral("separator '%1', format %2, mode %3").arg(w.separator).arg(w.format).arg(w.mode)
                         .toStdString());
        TInterfaceOptions options;
        options.ExcelTimes = w.excel;
        if (w.mode == 31) {
            // Team lines: 23 team fields, 11 per runner, the place; each
            // followed by the delimiter, so a reader finds an empty last field.
            ASSERT_EQ(r.size(), 1 + 4);
            EXPECT_EQ(r[0].size(), 15 + 6 + 2 + 3 * 11 + 1 + 1);
            EXPECT_EQ(r[0].last(), QStringLiteral("Pl_Place"));
            for (int k = 1; k <= 4; ++k)
                EXPECT_EQ(r[k].size(), 23 + 2 * 11 + 1 + 1) << r[k].join(u'|').toStdString();
            EXPECT_EQ(r[1][5], InterfaceTime(options, 50 * Minute, w.format));   // "Zeit" of team 1
            EXPECT_EQ(r[2][9], QStringLiteral("Weiß & \"Söhne\" <Ost>"));       // "Ort" of team 2
            continue;
        }
        // Runner lines with punches: 23 fields, start and finish punch, code
        // and time of every punch (three controls and one extra punch on the
        // card of runner 101, none without a card); "???" for a gone team.
        ASSERT_EQ(r.size(), 1 + 6);
        EXPECT_EQ(r[0].size(), 23 + 2 + 2 * 10 + 1);
        std::vector<int> counts;
        for (int k = 1; k <= 6; ++k)
            counts.push_back(int(r[k].size()));
        EXPECT_EQ(counts, (std::vector<int>{23 + 2 + 4 * 2 + 1, 26, 26, 1, 26, 26}));
        EXPECT_EQ(r[2][19], InterfaceTime(options, 25 * Minute, w.format));   // leg time of runner 201
        EXPECT_EQ(r[2][3], QStringLiteral("O\"Brien & <Co>"));
    }
}

TEST(ErgInterfaceModes, XmlIsOfferedForTheListsByCategoryAndByCourse)
{
    std::vector<int> offered, byCourse, runner, split;
    for (int mode = 0; mode <= 80; ++mode) {
        if (ErgInterfaceOffersXml(mode))
            offered.push_back(mode);
        if (ErgXmlByCourse(mode))
            byCourse.push_back(mode);
        if (ErgIsRunnerMode(mode))
            runner.push_back(mode);
        if (ErgIsSplitTimeMode(mode))
            split.push_back(mode);
    }
    EXPECT_EQ(offered, (std::vector<int>{1, 5, 11, 12, 13, 14, 15, 31, 33, 36, 51, 52}));
    EXPECT_EQ(byCourse, (std::vector<int>{11, 13, 15, 33}));
    EXPECT_EQ(runner, (std::vector<int>{4, 41, 42, 43, 61, 62, 71, 72}));
    EXPECT_EQ(split, (std::vector<int>{4, 41, 42, 43, 71, 72}));
}
