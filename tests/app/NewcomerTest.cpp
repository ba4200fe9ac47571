// What a new organiser meets in the real program, following the README: the
// questions on input that is right (a forked course that one leg runs
// alone), the station question and the texts it shows, the question about
// the runners who did not start beside their list, and the README's own
// menu paths.

#include "frame/ModalDriver.h"
#include "frame/OpenFromMenu.h"
#include "support/GermanProgram.h"
#include "support/GermanSpelling.h"
#include "support/KeyboardUser.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include "app/AreaRegistration.h"
#include "courses/forking/RlyBahnVerteilung.h"
#include "courses/model/RlyBahnKategorien.h"
#include "data/LongLivedObjects.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "finish/cards/RlyZielSIPostenAuswerten.h"
#include "frame/RlyMain.h"
#include "frame/childfrmAllg.h"
#include "frame/mainAllg.h"
#include "platform/MessageService.h"
#include "platform/db/Db.h"
#include "platform/db/Table.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace rdesk::test {
namespace {

constexpr int Minute = 600;

// The program over event 1 "Stadtstaffel": courses "Lang" and "Kurz" of one
// variant and "Gabel" of one part in three variants (A, B, C), category
// "H21" of three legs without courses yet, a club, three teams (addTeams),
// the real main window.
class Newcomer : public ::testing::Test
{
protected:
    Newcomer()
    {
        PrepareGermanProgram(folder, objects);
        CreateStadtstaffel(objects);
        main = std::make_unique<TRlyMainForm>([](IAreaCommands &areas) { RegisterAreas(areas); });
        SetMainWindow(main.get());
        main->setGeometry(0, 0, 780, 560);
        EXPECT_TRUE(showActive(*main));
        fill();
    }
    ~Newcomer() override { CloseGermanProgram(main, objects); }

    void fill()
    {
        TRlyWKDaten &daten = *objects.wkDaten;
        db::Table kat, club, teiln, teilnSt, bahnen, bahnTeil;
        OpenEventTables(daten, {{&kat, "Kat"}, {&club, "Club"}, {&teiln, "Teiln"}, {&teilnSt, "TeilnSt"},
                                {&bahnen, "Bahnen"}, {&bahnTeil, "BahnTeil"}});
        const auto set = SetFieldValue;
        db::Transaction transaction(*teiln.GetDatabase());
        int partId = 0;
        const struct
        {
            int nr;
            const char *bez;
            const char *variants;
        } courses[] = {{1, "Lang", "A"}, {2, "Kurz", "A"}, {3, "Gabel", "ABC"}};
        for (const auto &c : courses) {
            bahnen.Append();
            set(bahnen, "BahnNr", c.nr);
            set(bahnen, "Bez", QString::fromLatin1(c.bez));
            set(bahnen, "AnzTb", 1);
            set(bahnen, "AnzVar", int(qstrlen(c.variants)));
            bahnen.Post();
            for (const char *v = c.variants; *v; ++v) {
                bahnTeil.Append();
                set(bahnTeil, "IdNr", ++partId);
                set(bahnTeil, "BahnNr", c.nr);
                set(bahnTeil, "TbNr", 1);
                set(bahnTeil, "Var", QString(QLatin1Char(*v)));
                set(bahnTeil, "CodeNr1", 30 + partId);
                set(bahnTeil, "CodeNr2", -1);
                bahnTeil.Post();
            }
        }
        kat.Append();
        daten.SetKatDefaults(kat);
        set(kat, "KatNr", 1);
        set(kat, "KatKurz", QStringLiteral("H21"));
        set(kat, "KatLang", QStringLiteral("Herren"));
        set(kat, "AnzL", 3);
        kat.Post();
        club.Append();
        daten.SetClubDefaults(club);
        set(club, "ClubNr", 1);
        set(club, "Ort", QStringLiteral("Bern"));
        set(club, "Abk", QStringLiteral("OLB"));
        club.Post();
        transaction.commit();
        addTeams(1, 3);
    }

    // Teams `from` to `to` of category 1 and club 1; the runner of leg l of
    // team t is "Name" t l and carries chip 1000 + 10 t + l.
    void addTeams(int from, int to)
    {
        TRlyWKDaten &daten = *objects.wkDaten;
        db::Table teiln, teilnSt;
        OpenEventTables(daten, {{&teiln, "Teiln"}, {&teilnSt, "TeilnSt"}});
        const auto set = SetFieldValue;
        db::Transaction transaction(*teiln.GetDatabase());
        for (int team = from; team <= to; ++team) {
            teiln.Append();
            daten.SetTeilnDefaults(teiln);
            set(teiln, "IdNr", team);
            set(teiln, "StartNr", 100 + team);
            set(teiln, "KatNr", 1);
            set(teiln, "ClubNr", 1);
            set(teiln, "StBez", QStringLiteral("Staffel %1").arg(team));
            teiln.Post();
            for (int leg = 1; leg <= 3; ++leg) {
                teilnSt.Append();
                daten.SetTeilnStDefaults(teilnSt);
                set(teilnSt, "IdNr", team * 10 + leg);
                set(teilnSt, "StIdNr", team);
                set(teilnSt, "LNr", leg);
                set(teilnSt, "Name", QStringLiteral("Name%1%2").arg(team).arg(leg));
                set(teilnSt, "Vorname", QStringLiteral("Anna"));
                set(teilnSt, "SIKartenNr", 1000 + team * 10 + leg);
                teilnSt.Post();
            }
        }
        transaction.commit();
    }

    // The courses of the legs of category 1, stored without the window.
    void setLegCourses(const QList<int> &courses)
    {
        db::Table kat;
        OpenEventTables(*objects.wkDaten, {{&kat, "Kat"}});
        ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), 1));
        kat.Edit();
        for (int leg = 1; leg <= courses.size(); ++leg)
            kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)).SetAsInteger(courses.at(leg - 1));
        kat.Post();
    }

    QVariant stored(const QString &sql, const QVariantList &values = {}) const
    {
        return db::Database::open(UrWKDaten->DataFolderPath(1))->scalar(sql, values);
    }

    // The child window of class `Form` opened from the main menu's item.
    template <typename Form>
    Form *openFromMenu(const char *item)
    {
        return test::openFromMenu<Form>(*main, item);
    }

    TestFolder folder;
    ScriptedMessageService messages;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyMainForm> main;
};

// ---- Questions only where something is wrong --------------------------------------------------

// "Bahnen > Kategorien": a course forked for one leg of the category (its
// variants go round the teams) and a course of one variant on any number of
// legs are saved without a question; a forked course that several legs share
// asks when its variants do not match them.
TEST_F(Newcomer, TheCoursesOfTheLegsAskOnlyWhereVariantsAndLegsDiffer)
{
    const struct
    {
        const char *name;
        QList<int> legs;
        const char *question; // nullptr: none
    } cases[] = {
        {"a forked course on leg 2 alone", {1, 3, 2}, nullptr},
        {"a forked course alone beside one of one variant shared", {1, 1, 3}, nullptr},
        {"a plain relay on one course of one variant", {1, 1, 1}, nullptr},
        {"three legs on three variants", {3, 3, 3}, nullptr},
        {"two legs on three variants", {3, 3, 1}, "Anzahl Varianten dieser Bahn: 3"},
    };
    auto *w = openFromMenu<TRlyBahnKategorienForm>("miBahnKatzuBahn");
    ASSERT_NE(w, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(w->ChildDB.Locate(QStringLiteral("KatNr"), 1));
        w->ChildDB.Edit();
        for (int leg = 1; leg <= 3; ++leg)
            w->ChildDB.FieldByName(QStringLiteral("BahnNr%1").arg(leg)).SetAsInteger(c.legs.at(leg - 1));
        const qsizetype boxes = messages.shown().size();
        if (c.question)
            messages.answer(mrYes, QString::fromUtf8(c.question));
        w->miPost->trigger();
        EXPECT_EQ(messages.shown().size() - boxes, c.question ? 1 : 0);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(w->ChildDB.State(), db::dsBrowse);
        for (int leg = 1; leg <= 3; ++leg)
            EXPECT_EQ(stored(QStringLiteral("SELECT BahnNr%1 FROM Kat WHERE KatNr = 1").arg(leg)).toInt(),
                      c.legs.at(leg - 1));
    }
    w->close();
}

// "Bahnen > Bahnverteilung": the template of a leg that runs a forked
// course alone takes the letter the example below the grid shows (or any
// other of its variants) without a question.
TEST_F(Newcomer, ATemplateLetterOnALegAloneOnAForkedCourseIsSavedWithoutAQuestion)
{
    setLegCourses({1, 3, 2});
    auto *w = openFromMenu<TRlyBahnVerteilungForm>("miBahnverteilung");
    ASSERT_NE(w, nullptr);
    auto *tips = w->findChild<QTableWidget *>(QStringLiteral("TipGrid"));
    ASSERT_NE(tips, nullptr);
    QString example;
    for (int row = 0; row < tips->rowCount(); ++row)
        if (tips->item(row, 0) && tips->item(row, 0)->text() == QLatin1String("2") && tips->item(row, 2))
            example = tips->item(row, 2)->text();
    ASSERT_FALSE(example.isEmpty());
    for (const QString &letter : {example, QStringLiteral("A"), QStringLiteral("B")}) {
        SCOPED_TRACE(letter.toStdString());
        ASSERT_TRUE(w->ChildDB.Locate(QStringLiteral("IdNr"), 1));
        w->ChildDB.Edit();
        w->ChildDB.FieldByName(QStringLiteral("Var2")).SetText(letter);
        w->miPost->trigger();
        EXPECT_EQ(w->ChildDB.State(), db::dsBrowse);
        EXPECT_EQ(stored(QStringLiteral("SELECT Var FROM TeilnSt WHERE IdNr = 12")).toString(), letter);
    }
    EXPECT_TRUE(messages.shown().isEmpty());
    w->close();
}

// ---- The runners who did not start ---------------------------------------------------------------

// A message service that shows the one question `text` in a real box and
// hands every other box to the scripted service. While the real box is on
// the screen, `whileShown` looks at it and answers it.
class OneRealQuestion final : public MessageService
{
public:
    OneRealQuestion(ScriptedMessageService &scripted, QString text, std::function<void(QMessageBox &)> whileShown)
        : m_scripted(scripted), m_text(std::move(text)), m_whileShown(std::move(whileShown))
    {
        setInstance(this);
    }
    ~OneRealQuestion() override { setInstance(&m_scripted); }

    int show(const MessageRequest &request) override
    {
        if (!request.text.contains(m_text))
            return m_scripted.show(request);
        ++asked;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            m_whileShown(*box);
        });
        poll.start();
        return m_real.show(request);
    }

    int asked = 0;

private:
    ScriptedMessageService &m_scripted;
    QtMessageService m_real;
    QString m_text;
    std::function<void(QMessageBox &)> m_whileShown;
};

// "Nicht gestartete Laeufer": the station question reads in German, and the
// question whether the runners listed are to be marked leaves them in sight:
// the list shows them, and the question's box covers none of their rows.
TEST_F(Newcomer, TheQuestionAboutTheRunnersWhoDidNotStartLeavesTheirListInSight)
{
    {
        db::Table punches;
        OpenEventTables(*objects.wkDaten, {{&punches, "SIPunch"}});
        db::Transaction transaction(*punches.GetDatabase());
        int id = 0;
        for (int chip : {1011, 1012, 1013}) { // only team 1 started
            punches.Append();
            SetFieldValue(punches, "IdNr", ++id);
            SetFieldValue(punches, "BoardNumber", 4711);
            SetFieldValue(punches, "SIP", 100);
            SetFieldValue(punches, "WKZeit", 20 * Minute + id);
            SetFieldValue(punches, "ModeId", 10); // a check station
            SetFieldValue(punches, "SIKartenNr", chip);
            punches.Post();
        }
        transaction.commit();
    }
    // as many as fill the list to the middle of the window, where a box
    // over the window would stand
    addTeams(4, 6);
    QStringList notStarted;
    for (int team = 2; team <= 6; ++team)
        for (int leg = 1; leg <= 3; ++leg)
            notStarted << QStringLiteral("Name%1%2").arg(team).arg(leg);
    auto *w = openFromMenu<TRlyZielSIPostenAuswertenForm>("miZielSIStationenAuswerten");
    ASSERT_NE(w, nullptr);

    QStringList stationTexts;
    whenModal<QDialog>([&](QDialog &dialog) {
        stationTexts << dialog.windowTitle();
        for (QGroupBox *group : dialog.findChildren<QGroupBox *>())
            stationTexts << group->title();
        for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
            stationTexts << StripAmpersands(button->text());
        dialog.findChild<QRadioButton *>(QStringLiteral("rb_Check"))->click();
        dialog.accept();
    });
    messages.answer(mrYes, QStringLiteral("Anzahl gelesene"));

    QRect rowsOnScreen, boxOnScreen;
    QStringList rowsShown;
    OneRealQuestion question(messages, QStringLiteral("nicht gestartet gewertet"), [&](QMessageBox &box) {
        TReportPreview &view = *w->ChildDBReportView;
        const TReportGrid &grid = *w->ChildDBReport;
        // The rows of the runners asked about, where the list shows them.
        int first = -1, last = -1;
        for (int i = 0; i < grid.Rows.Count(); ++i) {
            if (std::any_of(notStarted.begin(), notStarted.end(),
                            [&](const QString &name) { return grid.Rows.Text(i).contains(name); })) {
                first = first < 0 ? grid.FixedRows + i : first;
                last = grid.FixedRows + i;
            }
        }
        const auto clear = [&] {
            const QRect rows = first < 0 ? QRect() : view.RowsRect(first, last);
            rowsOnScreen = rows.isEmpty() ? QRect() : QRect(view.viewport()->mapToGlobal(rows.topLeft()), rows.size());
            boxOnScreen = box.frameGeometry();
            return !rowsOnScreen.isEmpty() && !rowsOnScreen.intersects(boxOnScreen);
        };
        eventually(clear);
        for (int r = view.TopRow(); r < view.TopRow() + view.VisibleRows() && r < grid.RowCount; ++r)
            if (r >= grid.FixedRows && r - grid.FixedRows < grid.Rows.Count())
                rowsShown << grid.Rows.Text(r - grid.FixedRows);
        box.button(QMessageBox::No)->click();
    });
    w->miRptNotStarted->trigger();

    EXPECT_EQ(question.asked, 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    for (const QString &text : stationTexts)
        EXPECT_TRUE(SpelledOutUmlauts(text).isEmpty()) << text.toStdString();
    EXPECT_TRUE(stationTexts.contains(QString::fromUtf8("Welche Stationen sollen überprüft werden?")))
        << stationTexts.join(u'|').toStdString();
    for (const QString &name : notStarted)
        EXPECT_TRUE(rowsShown.join(u'\n').contains(name)) << name.toStdString() << " not in sight:\n"
                                                          << rowsShown.join(u'\n').toStdString();
    EXPECT_FALSE(rowsOnScreen.isEmpty());
    EXPECT_FALSE(rowsOnScreen.intersects(boxOnScreen))
        << "rows " << rowsOnScreen.top() << ".." << rowsOnScreen.bottom() << ", box " << boxOnScreen.top() << ".."
        << boxOnScreen.bottom();
    // Nothing was marked.
    EXPECT_EQ(stored(QStringLiteral("SELECT NcKen2 FROM Teiln WHERE IdNr = 2")).toInt(), 0);
    for (int i = 0; i < 2 && w; ++i)
        w->close();
}

// ---- The README -----------------------------------------------------------------------------------

// The menus of a menu bar: title without mnemonic -> menu.
QMap<QString, QMenu *> MenusOf(const QMenuBar *bar)
{
    QMap<QString, QMenu *> menus;
    if (!bar)
        return menus;
    for (QAction *a : bar->actions())
        if (a->menu())
            menus.insert(StripAmpersands(a->text()).trimmed(), a->menu());
    return menus;
}

// The item named `path` (each element a caption without mnemonic) below
// `menu`, or nullptr.
QAction *ItemOf(QMenu *menu, const QStringList &path)
{
    QAction *found = nullptr;
    for (const QString &caption : path) {
        if (!menu)
            return nullptr;
        found = nullptr;
        for (QAction *a : menu->actions())
            if (StripAmpersands(a->text()).trimmed() == caption)
                found = a;
        if (!found)
            return nullptr;
        menu = found->menu();
    }
    return found;
}

// A word of the README without the punctuation and quotes around it.
QString Bare(const QString &word)
{
    static const QRegularExpression around(QStringLiteral("^[\"(*]+|[\")*,.;:]+$"));
    return QString(word).remove(around);
}

// The menu paths "A > B > C" of one step of the README, each resolved in
// `bars` (tried in order): the first element is the longest run of words
// before the first " > " that names a menu of a bar, the inner elements
// are items, the last element is the longest run of words after the last
// " > " that names an item. A path that ends inside a text may start the
// next one. Gives the paths found ("Ansicht > Chip") and those whose first
// element names a menu but whose items do not exist.
struct TReadmePaths
{
    QStringList found;
    QStringList missing;
};

// One path from segment `i` on in the menus of `bar`; `end` is the segment
// of its last element. Empty when the words before segment `i + 1` name no
// menu of the bar.
QString ResolvePath(const QStringList &segments, int i, const QMenuBar *bar, bool &found, int &end)
{
    const auto words = [](const QString &text) { return text.simplified().split(u' ', Qt::SkipEmptyParts); };
    found = false;
    end = i + 1;
    const QStringList head = words(segments.at(i));
    QMenu *menu = nullptr;
    QStringList path;
    for (int n = head.size(); n >= 1 && !menu; --n) {
        const QString caption = Bare(head.mid(head.size() - n).join(u' '));
        menu = MenusOf(bar).value(caption);
        if (menu)
            path << caption;
    }
    if (!menu)
        return {};
    for (int k = i + 1; k < segments.size(); ++k) {
        end = k;
        const QStringList tail = words(segments.at(k));
        // an inner element is a whole segment naming a sub-menu
        if (k + 1 < segments.size()) {
            const QString whole = Bare(tail.join(u' '));
            QAction *inner = ItemOf(menu, {whole});
            if (inner && inner->menu()) {
                path << whole;
                menu = inner->menu();
                continue;
            }
        }
        for (int n = tail.size(); n >= 1 && !found; --n) {
            const QString caption = Bare(tail.mid(0, n).join(u' '));
            found = ItemOf(menu, {caption}) != nullptr;
            if (found)
                path << caption;
        }
        if (!found)
            path << Bare(tail.value(0));
        break;
    }
    return path.join(QStringLiteral(" > "));
}

TReadmePaths ResolvePaths(const QString &step, const QList<const QMenuBar *> &bars)
{
    TReadmePaths out;
    const QStringList segments = step.split(QStringLiteral(" > "));
    for (int i = 0; i + 1 < segments.size();) {
        QString found, missing;
        int next = i + 1;
        for (const QMenuBar *bar : bars) {
            bool ok = false;
            int end = i + 1;
            const QString path = ResolvePath(segments, i, bar, ok, end);
            if (ok && found.isEmpty()) {
                found = path;
                next = end;
            } else if (!ok && !path.isEmpty() && missing.isEmpty()) {
                missing = path;
                if (found.isEmpty())
                    next = end;
            }
        }
        if (!found.isEmpty())
            out.found << found;
        else if (!missing.isEmpty())
            out.missing << missing;
        // the segment of the last element may begin the next path
        i = std::max(i + 1, next);
    }
    return out;
}

// The captions of every item of the menus of `bar`, without mnemonics.
QSet<QString> ItemCaptions(const QMenuBar *bar)
{
    QSet<QString> captions;
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            captions.insert(StripAmpersands(a->text()).trimmed());
            if (a->menu())
                walk(a->menu());
        }
    };
    for (QMenu *menu : MenusOf(bar))
        walk(menu);
    return captions;
}

// "A race, menu by menu" of the README tells the menus as the program shows
// them: every path names menus and items that exist (in the main window,
// or in the window that the step opens), and a step that leads into its
// window's menus gives a command of those menus with its menu, not as a
// bare name.
TEST_F(Newcomer, TheReadmeNamesTheMenusThatTheProgramHas)
{
    QFile file(QStringLiteral(RDESK_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(file.readAll());
    const qsizetype from = readme.indexOf(QStringLiteral("## A race, menu by menu"));
    ASSERT_GE(from, 0);
    const qsizetype to = readme.indexOf(QStringLiteral("\n## "), from + 3);
    static const QRegularExpression stepStart(QStringLiteral("\n\\s*\\d+\\. \\*\\*"));
    QStringList steps = readme.mid(from, to - from).split(stepStart);
    steps.removeFirst();
    ASSERT_GE(steps.size(), 10);

    setLegCourses({1, 1, 1});
    QStringList report;
    int windowPaths = 0;
    const QMenuBar *mainBar = main->menuBar();
    for (const QString &step : steps) {
        const QString text = step.simplified();
        const TReadmePaths inMain = ResolvePaths(text, {mainBar});
        if (inMain.found.isEmpty()) {
            report << QStringLiteral("no menu path in step ") + text.left(40);
            continue;
        }
        // The window of the step's first path, when it is a child window.
        QAction *opener = nullptr;
        {
            const QStringList path = inMain.found.first().split(QStringLiteral(" > "));
            opener = ItemOf(MenusOf(mainBar).value(path.first()), path.mid(1));
        }
        if (!opener || opener->menu())
            continue;
        const QSet<QWidget *> before = [] {
            const QList<QWidget *> l = QApplication::topLevelWidgets();
            return QSet<QWidget *>(l.begin(), l.end());
        }();
        // Only the steps that talk about a window's own menus open it:
        // a window of the frame's own (a dialog) is not opened here.
        bool windowMenus = false;
        for (const QString &name : {QStringLiteral("Ansicht"), QStringLiteral("Einstellungen"), QStringLiteral("Bearbeiten")})
            windowMenus = windowMenus || text.contains(name + QStringLiteral(" > "));
        if (!windowMenus || !main->HasCommand(opener)) {
            for (const QString &p : inMain.missing)
                report << QStringLiteral("no such menu item: ") + p;
            continue;
        }
        main->UpdateMenus();
        opener->trigger();
        TChildFormAllg *window = nullptr;
        eventually([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!before.contains(w) && w->isVisible())
                    window = qobject_cast<TChildFormAllg *>(w);
            return window != nullptr;
        });
        if (!window) {
            report << QStringLiteral("no window opened by ") + inMain.found.first();
            continue;
        }
        // (a child window's menu bar of work mode, beside the hidden one of report mode)
        const QMenuBar *bar = nullptr;
        for (const QMenuBar *b : window->findChildren<QMenuBar *>())
            if (b->isVisibleTo(window))
                bar = b;
        const TReadmePaths inWindow = ResolvePaths(text, {bar, mainBar});
        windowPaths += int(inWindow.found.size() - inMain.found.size());
        for (const QString &p : inWindow.missing)
            report << QStringLiteral("no such menu item (\"") + window->windowTitle() + QStringLiteral("\"): ") + p;
        // Commands of the window's menus named in quotes come with their menu.
        const QSet<QString> captions = ItemCaptions(bar);
        static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
        for (auto it = quoted.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // a quoted name after "column" names a column of the window
            if (!captions.contains(m.captured(1)) || text.left(m.capturedStart()).endsWith(QStringLiteral("column ")))
                continue;
            if (!text.left(m.capturedStart()).endsWith(QStringLiteral(" > ")))
                report << QStringLiteral("\"") + m.captured(1) + QStringLiteral("\" without its menu in \"")
                              + window->windowTitle() + u'"';
        }
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GT(windowPaths, 0) << "no step leads into a window's menus";
    EXPECT_TRUE(report.isEmpty()) << report.join(u'\n').toStdString();
}

} // namespace
} // namespace rdesk::test
