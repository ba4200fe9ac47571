// The text export of the results window: runner lines with punches and team
// lines, as columns with a delimiter and with fixed widths, against golden
// files written by hand from the column rules; the places of the official
// lists, an empty text delimiter, the cut of too long values and the report
// modes that offer the XML list.

#include "ErgExportFixture.h"

#include "data/Allgemein.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"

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
