// The factory layouts shipped for the reports of the start-list windows and
// the start-list labels: each loads and fits an A4 page in portrait.

#include "report/PmLabels.h"
#include "report/RptGrids.h"

#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

using namespace rdesk;

// Builds each layout's path from a window's help context and a report number, loads it into a
// fresh grid and checks its columns, right edges, orientation and column titles. The label sheet
// is then checked for its fields and for a grid that fits the page. A report missing from the
// table is not tested, so a new one needs its number there.
TEST(StartListLayouts, EveryReportOfTheWindowsHasAFactoryLayout)
{
    const struct
    {
        int helpContext;
        std::vector<int> reports;
    } windows[] = {{4010, {1, 2}},       {4070, {1}},       {4090, {1, 2, 3, 4, 5}},
                   {4160, {1, 2, 3, 4}}, {4210, {1, 2, 3}}, {4220, {1, 2, 3, 4}}};
    constexpr int A4Portrait = 2100 - 200;   // 0.1 mm inside the page margins
    for (const auto &w : windows) {
        for (int report : w.reports) {
            // Context padded to six digits, report to three: 4010 and 1 give 004010001.rpf.
            const QString file = QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/%1%2.rpf")
                                     .arg(w.helpContext, 6, 10, QLatin1Char('0'))
                                     .arg(report, 3, 10, QLatin1Char('0'));
            TReportGrid grid;
            // Stops the whole test, as the checks below need a loaded grid.
            ASSERT_TRUE(grid.LoadLayout(file)) << file.toStdString();
            EXPECT_TRUE(grid.LineHasColumns(1)) << file.toStdString();
            for (int line = 1; line <= 3; ++line)
                EXPECT_LE(grid.Line(line).ContentRight(), A4Portrait) << file.toStdString();
            EXPECT_LE(grid.Header.ContentRight(), A4Portrait) << file.toStdString();
            EXPECT_EQ(grid.Orientation, 0) << file.toStdString();
            for (int i = 0; i < grid.Line(1).Count(); ++i)
                EXPECT_FALSE(grid.Line(1).Label(i).Title.isEmpty()) << file.toStdString();
        }
    }
    TLabelLayout labels(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/Startliste.lmf"));
    ASSERT_FALSE(labels.FileName.isEmpty());
    EXPECT_EQ(labels.Name, "Startliste 70 x 37 mm");
    QList<int> ids;
    for (const TLabelFeld &f : labels.Fields)
        ids << f.FieldId;
    for (int id : {5, 1, 2, 12, 30})   // start number, runner, team, event, leg
        EXPECT_TRUE(ids.contains(id)) << id;
    // Room for 3 columns (210 mm) and 8 rows (296 of 297 mm).
    EXPECT_LE(labels.Cols * 70, 210);
    EXPECT_LE(labels.Rows * 37, 297);
}
