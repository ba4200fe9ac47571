// The report layouts that ship with the program (resources/Report/Default):
// without them a fresh installation cannot show a single list, so every
// child window with a report command ships at least one, every shipped file
// loads, and its help context belongs to a window of the program.

#include "WindowCatalog.h"

#include "frame/childfrmAllg.h"
#include "report/RptGrids.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace rdesk::test {
namespace {

const QString kDefaultDir = QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default");

// The shipped layouts by help context: file names <context 6><report 3>.rpf.
QMap<int, QStringList> ShippedLayouts(QStringList &badNames)
{
    QMap<int, QStringList> byContext;
    static const QRegularExpression pattern(QStringLiteral("^(\\d{6})(\\d{3})\\.rpf$"));
    for (const QString &file : QDir(kDefaultDir).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = pattern.match(file);
        if (!m.hasMatch()) {
            badNames << file;
            continue;
        }
        byContext[m.captured(1).toInt()] << file;
    }
    return byContext;
}

// Child windows that never build a report (the device windows that read a
// station or set up an MTR). Every other child window reports, some under a
// command of their own name ("Import").
const QSet<QString> kWithoutReports = {
    QStringLiteral("TNavZielEmitSetMTRForm"),
    QStringLiteral("TNavZielEmitStationenAuslesenForm"),
    QStringLiteral("TNavZielSIStationenAuslesenForm"),
    // The runner archive search (help context 2010 like the team window,
    // whose layouts those are) lists and hands over runners only.
    QStringLiteral("TNavArchivSuchenForm"),
    // Finish times in punch order: a list to type into, no report.
    QStringLiteral("TRlyZielSIEingabeForm"),
};

struct CatalogedChildren
{
    QMap<int, QString> withReport; // help context -> window name
    QSet<int> contexts;            // of every child window
};

CatalogedChildren ChildWindows()
{
    WindowEnv env;
    env.messages.allowUnexpected(true);
    CatalogedChildren windows;
    for (const WindowEntry &entry : Windows()) {
        QWidget *window = entry.make(env);
        auto *child = qobject_cast<TChildFormAllg *>(window);
        if (child) {
            child->EnsureCreated();
            windows.contexts.insert(child->HelpContext);
            if (!kWithoutReports.contains(QLatin1String(entry.name)))
                windows.withReport.insert(child->HelpContext, QString::fromLatin1(entry.name));
        }
        if (window != &env.Main())
            window->close();
        QApplication::processEvents();
    }
    return windows;
}

} // namespace

TEST(FactoryLayouts, EveryShippedLayoutLoads)
{
    QStringList badNames;
    const QMap<int, QStringList> shipped = ShippedLayouts(badNames);
    EXPECT_TRUE(badNames.isEmpty()) << "not <help context 6 digits><report 3 digits>.rpf: "
                                    << badNames.join(u' ').toStdString();
    ASSERT_FALSE(shipped.isEmpty());
    for (const QStringList &files : shipped) {
        for (const QString &file : files) {
            TReportGrid grid;
            EXPECT_TRUE(grid.LoadLayout(kDefaultDir + u'/' + file)) << file.toStdString();
            bool anyColumns = false;
            for (int n = 1; n <= kLayoutLines; ++n)
                anyColumns = anyColumns || grid.LineHasColumns(n);
            EXPECT_TRUE(anyColumns) << file.toStdString() << " has no visible column";
        }
    }
}

TEST(FactoryLayouts, EveryWindowWithAReportShipsItsLayoutsAndNoLayoutIsOrphaned)
{
    QStringList badNames;
    const QMap<int, QStringList> shipped = ShippedLayouts(badNames);
    const CatalogedChildren children = ChildWindows();
    const QMap<int, QString> &windows = children.withReport;
    ASSERT_FALSE(windows.isEmpty());

    QStringList missing;
    for (auto it = windows.cbegin(); it != windows.cend(); ++it) {
        if (!shipped.contains(it.key()))
            missing << QStringLiteral("%1 (help context %2)").arg(it.value()).arg(it.key());
    }
    EXPECT_TRUE(missing.isEmpty()) << "windows with a report but no layout in resources/Report/Default:\n"
                                   << missing.join(u'\n').toStdString();

    QStringList orphaned;
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it) {
        if (!children.contexts.contains(it.key()))
            orphaned << it.value();
    }
    EXPECT_TRUE(orphaned.isEmpty()) << "layouts whose help context no catalogued window has: "
                                    << orphaned.join(u' ').toStdString();
}

// The live protocol of the finish read-out prints the team whole: the team
// of a club with a long abbreviation and town fits its column, beside the
// runner's name, on the landscape page.
TEST(FactoryLayouts, TheReadOutProtocolShowsTheWholeTeam)
{
    TReportGrid grid;
    ASSERT_TRUE(grid.LoadLayout(kDefaultDir + QStringLiteral("/005010000.rpf")));
    const TRptLabelListe &line = grid.Line(1);
    const TRptLabel *team = nullptr;
    int right = 0;
    for (int i = 0; i < line.Count(); ++i) {
        if (line.Label(i).FieldId == 82)
            team = &line.Label(i);
        right = std::max(right, line.Label(i).Pos + line.Label(i).Width);
    }
    ASSERT_NE(team, nullptr);
    const QFont font = (team->Font ? *team->Font : grid.DefaultFont).font;
    const QFontMetricsF metrics(font);
    const auto tenthsOfMm = [&metrics](const QString &text) {
        return metrics.horizontalAdvance(text) / metrics.fontDpi() * 254.0;
    };
    // The printout stops a text one average character before the column's end.
    const double room = team->Width - tenthsOfMm(QStringLiteral("x"));
    const QString longest = QStringLiteral("OLG St.Gal St. Gallen-Rotmonten 12");
    EXPECT_GE(room, tenthsOfMm(longest)) << team->Width;
    EXPECT_LE(right, 2770) << "within a landscape A4 page";
}

} // namespace rdesk::test
