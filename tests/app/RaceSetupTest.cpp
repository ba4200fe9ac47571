// Setting up a race in the real program as a club organiser does it, by
// keyboard and mouse in the German program: a refused input names its field
// (and what was typed) and puts the cursor there; a window that stays open
// sees the rows another window added; courses of one variant need no
// distribution; the symbols of a control are chosen by mouse.

#include "OrganiserProgram.h"

#include "courses/descriptions/IOFPal.h"
#include "courses/descriptions/IOFSymDlgs.h"
#include "courses/descriptions/IOFSymbols.h"
#include "courses/network/RlyBahnPosBes.h"
#include "entries/dialogs/BerKat.h"
#include "entries/dialogs/RlyBerTeiln.h"
#include "data/PmMLComp.h"
#include "report/PublishReport.h"

#include <QLineEdit>
#include <QTableWidget>

namespace rdesk::test {
namespace {

const QString Incomplete = QStringLiteral("Unvollständige Eingabe: Bitte füllen Sie das Feld aus.");

// The keyboard focus is in the column of `field` of `grid` (its cell or the
// cell's open editor).
bool CursorIn(TPmDBGrid *grid, const QString &field)
{
    QWidget *focus = QApplication::focusWidget();
    return (focus == grid || (focus && grid->isAncestorOf(focus))) && grid->CurrentColumn() == grid->ColumnOfField(field);
}

// Empties the cell of `field` in the current row, as a user does: the cell
// editor opened with F2, its text marked and deleted, the cell left with Tab.
void ClearCell(TPmDBGrid *grid, const QString &field)
{
    grid->SelectField(field);
    pressKey(Qt::Key_F2);
    pressKey(Qt::Key_A, Qt::ControlModifier);
    pressKey(Qt::Key_Delete);
    pressKey(Qt::Key_Tab);
}

// The last box refused `message` and named the field `caption`, with `value`
// when one was typed.
void ExpectNamed(const ScriptedMessageService &messages, const QString &message, const QString &caption,
                 const QString &value = {})
{
    ASSERT_FALSE(messages.shown().isEmpty());
    const QString text = messages.last().text;
    EXPECT_TRUE(text.startsWith(message)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Feld: ") + caption)) << text.toStdString();
    if (value.isEmpty())
        EXPECT_FALSE(text.contains(QStringLiteral("Wert:"))) << text.toStdString();
    else
        EXPECT_TRUE(text.contains(QStringLiteral("Wert: ") + value)) << text.toStdString();
}

TPmDBGrid *MainGrid(QWidget *window)
{
    return window ? window->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid")) : nullptr;
}

} // namespace

// Each refusal of an empty or unknown input names the field by the title
// the organiser reads above it (and the code typed), and the cursor stands
// in that field: a category without its long name (and the question on a
// category without a fee), start settings without vacant places, a new
// course without variants and with an unknown start code, the publish
// dialog without a file.
TEST(RaceSetup, ARefusedInputNamesItsFieldAndTakesTheCursorThere)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);

    // A category without its long name, then without a fee.
    TChildForm *kat = program.open("miMldKategorien");
    TPmDBGrid *katGrid = MainGrid(kat);
    ASSERT_NE(katGrid, nullptr);
    katGrid->setFocus();
    pressKey(Qt::Key_Insert);
    TypeRow(katGrid, {{"KatKurz", QStringLiteral("H21")}, {"AnzL", QStringLiteral("3")}});
    program.messages.answer(mrOk, Incomplete);
    pressKey(Qt::Key_Return);
    ExpectNamed(program.messages, Incomplete, QStringLiteral("Lang"));
    EXPECT_TRUE(eventually([&] { return CursorIn(katGrid, QStringLiteral("KatLang")); }));
    TypeRow(katGrid, {{"KatLang", QStringLiteral("Herren Elite")}});
    ClearCell(katGrid, QStringLiteral("Startgeld"));
    program.messages.answer(mrNo, QStringLiteral("Diese Kategorie zahlt kein Startgeld?"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(program.messages.pendingAnswers(), 0);
    EXPECT_TRUE(eventually([&] { return CursorIn(katGrid, QStringLiteral("Startgeld")); }));
    EXPECT_EQ(kat->ChildDB.State(), db::dsInsert);
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return kat->ChildDB.State() == db::dsBrowse; }));

    // The publish dialog without a file name, from the category list.
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 3}, {"Startgeld", 45.5},
                   {"Vakant", -1}});
    kat->RefreshData();
    whenModal<TBereichKatForm>([](TBereichKatForm &dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btn_OK")), Qt::LeftButton);
    });
    kat->miReport->trigger();
    ASSERT_TRUE(kat->IsReportMode());
    bool published = false;
    whenModal<TPublishReportForm>([&](TPublishReportForm &dialog) {
        published = true;
        ASSERT_TRUE(activate(dialog));
        TypeInto(dialog.fld_Dateiname(), QString());
        program.messages.answer(mrOk, Incomplete);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btn_OK")), Qt::LeftButton);
        ExpectNamed(program.messages, Incomplete, QStringLiteral("Datei"));
        EXPECT_EQ(QApplication::focusWidget(), dialog.fld_Dateiname());
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    });
    kat->miPublishReport->trigger();
    EXPECT_TRUE(published);
    kat->close();

    // The start settings of the category without its vacant places.
    TChildForm *settings = program.open("miStlOrganisation");
    TPmDBGrid *settingsGrid = MainGrid(settings);
    ASSERT_NE(settingsGrid, nullptr);
    ASSERT_TRUE(ClickRowOf(settingsGrid, QStringLiteral("KatNr"), QStringLiteral("1")));
    settingsGrid->setFocus();
    TypeRow(settingsGrid, {{"StartZ1", QStringLiteral("10:00:00")}});
    program.messages.answer(mrOk, Incomplete);
    pressKey(Qt::Key_Return);
    ExpectNamed(program.messages, Incomplete, QStringLiteral("Vak"));
    EXPECT_TRUE(eventually([&] { return CursorIn(settingsGrid, QStringLiteral("Vakant")); }));
    pressKey(Qt::Key_Escape);
    settings->close();

    // A new course without variants, then with a start code no control has.
    TChildForm *courses = program.open("miBahnBahnen");
    TPmDBGrid *courseGrid = MainGrid(courses);
    ASSERT_NE(courseGrid, nullptr);
    courseGrid->setFocus();
    pressKey(Qt::Key_Insert);
    TypeRow(courseGrid, {{"Bez", QStringLiteral("Kurzbahn")}});
    program.messages.answer(mrOk, Incomplete);
    pressKey(Qt::Key_Return);
    ExpectNamed(program.messages, Incomplete, QStringLiteral("Var."));
    EXPECT_TRUE(eventually([&] { return CursorIn(courseGrid, QStringLiteral("AnzVar")); }));
    TypeRow(courseGrid, {{"AnzVar", QStringLiteral("1")}, {"AnzTb", QStringLiteral("1")}, {"StartCodeNr", QStringLiteral("5")}});
    program.messages.answer(mrOk, QStringLiteral("Code-Nr. unbekannt"));
    pressKey(Qt::Key_Return);
    ExpectNamed(program.messages, QStringLiteral("Code-Nr. unbekannt"), QStringLiteral("Start"), QStringLiteral("5"));
    EXPECT_TRUE(eventually([&] { return CursorIn(courseGrid, QStringLiteral("StartCodeNr")); }));
    EXPECT_EQ(courses->ChildDB.State(), db::dsInsert);
    EXPECT_EQ(program.messages.pendingAnswers(), 0);
    pressKey(Qt::Key_Escape);
}

// A text a grid column's field cannot hold (letters, or a number beyond the
// field's range) is refused naming the column by its title and with what was
// typed, never by the field's name in the tables; the field keeps its value.
TEST(RaceSetup, ATextAFieldCannotHoldIsRefusedUnderTheColumnTitle)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 3}, {"Startgeld", 45.5}});
    AddRow("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}, {"AnzTb", 1}, {"AnzVar", 1}});
    const QString refused = QStringLiteral("Kein gültiger Wert für dieses Feld");
    const struct
    {
        const char *item, *field, *typed, *title, *internal;
    } cases[] = {
        {"miMldKategorien", "AnzL", "70000", "Strecken", "AnzL"},
        {"miMldKategorien", "AnzL", "drei", "Strecken", "AnzL"},
        {"miBahnKatzuBahn", "BahnNr1", "70000", "1", "BahnNr"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.typed);
        TChildForm *w = program.open(c.item);
        TPmDBGrid *grid = MainGrid(w);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(ClickRowOf(grid, QStringLiteral("KatKurz"), QStringLiteral("H21")));
        grid->setFocus();
        grid->SelectField(QLatin1String(c.field));
        pressKey(Qt::Key_F2);
        pressKey(Qt::Key_A, Qt::ControlModifier);
        typeText(QLatin1String(c.typed));
        program.messages.answer(mrOk, refused);
        pressKey(Qt::Key_Tab);
        EXPECT_EQ(program.messages.pendingAnswers(), 0);
        ExpectNamed(program.messages, refused, QLatin1String(c.title), QLatin1String(c.typed));
        EXPECT_FALSE(program.messages.last().text.contains(QLatin1String(c.internal) + QLatin1Char('\'')))
            << program.messages.last().text.toStdString();
        pressKey(Qt::Key_Escape);
        pressKey(Qt::Key_Escape);
        EXPECT_TRUE(eventually([&] { return w->ChildDB.State() == db::dsBrowse; }));
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(Rows("Kat", {"KatNr", "AnzL", "BahnNr1"}), QStringList{QStringLiteral("1|3|")});
}

// Windows that stay open see what the organiser added in other windows: the
// courses window takes the start code created meanwhile in the control
// network window, the window of the legs' courses the course created
// meanwhile in the courses window.
TEST(RaceSetup, OpenWindowsSeeTheRowsOtherWindowsAdded)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "D21"}, {"KatLang", "Damen Elite"}, {"AnzL", 1}, {"Startgeld", 38.0}});
    TChildForm *legs = program.open("miBahnKatzuBahn");
    TChildForm *courses = program.open("miBahnBahnen");
    TChildForm *controls = program.open("miBahnPostennetz");
    ASSERT_TRUE(legs && courses && controls);

    TPmDBGrid *controlGrid = MainGrid(controls);
    controlGrid->setFocus();
    pressKey(Qt::Key_Insert);
    TypeRow(controlGrid, {{"CodeNr", QStringLiteral("1")}, {"PTyp", QStringLiteral("Start")}, {"PBes", QStringLiteral("Startpunkt")}});
    pressKey(Qt::Key_Return);
    ASSERT_TRUE(eventually([] { return Rows("PosBes", {"CodeNr"}) == QStringList{QStringLiteral("1")}; }));
    pressKey(Qt::Key_Escape);

    ASSERT_TRUE(activate(*courses));
    TPmDBGrid *courseGrid = MainGrid(courses);
    courseGrid->setFocus();
    pressKey(Qt::Key_Insert);
    TypeRow(courseGrid, {{"Bez", QStringLiteral("Kurzbahn")}, {"StartCodeNr", QStringLiteral("1")},
                         {"AnzVar", QStringLiteral("1")}, {"AnzTb", QStringLiteral("1")}});
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(eventually([] { return Rows("Bahnen", {"BahnNr", "Bez", "StartCodeNr"}) == QStringList{QStringLiteral("1|Kurzbahn|1")}; }));
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return courses->ChildDB.State() == db::dsBrowse; }));

    ASSERT_TRUE(activate(*legs));
    TPmDBGrid *legGrid = MainGrid(legs);
    ASSERT_TRUE(ClickRowOf(legGrid, QStringLiteral("KatKurz"), QStringLiteral("D21")));
    legGrid->setFocus();
    TypeRow(legGrid, {{"BahnNr1", QStringLiteral("Kurzbahn")}});
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return legs->ChildDB.State() == db::dsBrowse; }));
    EXPECT_EQ(Rows("Kat", {"KatNr", "BahnNr1"}), QStringList{QStringLiteral("1|1")});
    EXPECT_EQ(program.messages.shown().size(), 0);
}

// A new control is described by the code typed over the proposed one
// ("Posten 61" for 61 where 60 was proposed), while a description the
// organiser wrote himself stays as written.
TEST(RaceSetup, ANewControlIsDescribedByTheCodeTyped)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    AddRow("PosBes", {{"CodeNr", 59}, {"PTyp", 0}, {"PBes", "Waldecke"}});
    TChildForm *controls = program.open("miBahnPostennetz");
    TPmDBGrid *grid = MainGrid(controls);
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    pressKey(Qt::Key_Insert);
    const struct
    {
        const char *code;
        const char *description; // typed before the code; nullptr: none
        const char *stored;
    } rows[] = {{"61", nullptr, "Posten 61"}, {"71", nullptr, "Posten 71"}, {"80", "Brücke", "Brücke"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.code);
        ASSERT_TRUE(eventually([&] { return controls->ChildDB.State() == db::dsInsert; }));
        if (r.description)
            TypeRow(grid, {{"PBes", QString::fromUtf8(r.description)}});
        TypeRow(grid, {{"CodeNr", QLatin1String(r.code)}});
        EXPECT_EQ(controls->ChildDB.FieldByName(QStringLiteral("PBes")).AsString(), QString::fromUtf8(r.stored));
        pressKey(Qt::Key_Return);
    }
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return controls->ChildDB.State() == db::dsBrowse; }));
    EXPECT_EQ(Rows("PosBes", {"CodeNr", "PBes"}),
              (QStringList{"59|Waldecke", "61|Posten 61", "71|Posten 71", QStringLiteral("80|Brücke")}));
    EXPECT_TRUE(program.messages.shown().isEmpty()) << program.messages.last().text.toStdString();
}

// A window that cannot open without its data says why in its own box, and no
// second box follows: the teams without categories and without clubs, the
// fees without clubs, the distribution without teams, and the archive of the
// team window while the archive is empty (the team window stays open).
TEST(RaceSetup, AWindowWithoutItsDataSaysWhyInOneBox)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    const auto visibleWindows = [] {
        QList<QWidget *> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TChildFormAllg *>(w) && w->isVisible())
                windows << w;
        return windows;
    };
    TChildForm *teams = nullptr;
    struct Case
    {
        const char *command;
        std::function<void()> prepare; // the data the window finds
        std::function<QAction *()> item;
        QString message;
    };
    const auto mainItem = [&program](const char *name) { return [&program, name] { return program.item(name); }; };
    const Case cases[] = {
        {"Teilnehmer", [] {}, mainItem("miMldTeilnehmer"), QStringLiteral("Keine Kategorien definiert")},
        {"Startgeld", [] {}, mainItem("miMldStartgeld"), QStringLiteral("Kein Verein eingegeben")},
        {"Bahnverteilung", [] {}, mainItem("miBahnverteilung"), QStringLiteral("Keine Staffeln eingegeben")},
        {"Teilnehmer with a category",
         [] { AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 3}}); },
         mainItem("miMldTeilnehmer"), QStringLiteral("Kein Verein eingegeben")},
        {"Archiv zeigen",
         [&] {
             AddRow("Club", {{"ClubNr", 1}, {"Ort", "Bern"}, {"Abk", "OLB"}});
             teams = program.open("miMldTeilnehmer");
         },
         [&] { return teams ? teams->findChild<QAction *>(QStringLiteral("miMldMitArchiv")) : nullptr; },
         QStringLiteral("Das Archiv ist leer.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        c.prepare();
        const QList<QWidget *> before = visibleWindows();
        const qsizetype boxes = program.messages.shown().size();
        QAction *item = c.item();
        ASSERT_NE(item, nullptr);
        program.main->UpdateMenus();
        program.messages.answer(mrOk, c.message);
        item->trigger();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList shown;
        for (qsizetype i = boxes; i < program.messages.shown().size(); ++i)
            shown << program.messages.shown().at(i).text;
        EXPECT_EQ(shown, QStringList{c.message});
        EXPECT_EQ(visibleWindows(), before);
    }
    // The team window goes on without the archive.
    ASSERT_NE(teams, nullptr);
    EXPECT_TRUE(teams->isVisible());
    EXPECT_TRUE(teams->ChildDB.Active());
}

// Courses of one variant: the legs are given them without a question, also
// the same course on the first and the last leg and a relay whose legs all
// run one course; the runners of their legs run variant A without a letter
// typed, and the check of the distribution passes every team.
TEST(RaceSetup, CoursesOfOneVariantNeedNoDistribution)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 3}, {"Startgeld", 45.5}});
    AddRow("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen Elite"}, {"AnzL", 2}, {"Startgeld", 38.0}});
    AddRow("Club", {{"ClubNr", 1}, {"Ort", "Zürich"}, {"Abk", "OLZ"}});
    const QList<std::pair<int, int>> teams = {{1, 3}, {1, 3}, {1, 3}, {2, 2}, {2, 2}};
    int runner = 0;
    for (int team = 1; team <= teams.size(); ++team) {
        const auto [katNr, legCount] = teams[team - 1];
        AddRow("Teiln", {{"IdNr", team}, {"KatNr", katNr}, {"ClubNr", 1}, {"StBez", QString::number(team)},
                         {"StartNr", -1}, {"StBlock", -1}});
        for (int leg = 1; leg <= legCount; ++leg)
            AddRow("TeilnSt", {{"IdNr", ++runner}, {"StIdNr", team}, {"LNr", leg}, {"Name", "Meier"}, {"Vorname", "Hans"}});
    }
    AddRow("PosBes", {{"CodeNr", 31}, {"PTyp", 0}, {"PBes", "Waldecke"}});

    // Four courses of one part and one variant, typed.
    TChildForm *courses = program.open("miBahnBahnen");
    TPmDBGrid *courseGrid = MainGrid(courses);
    courseGrid->setFocus();
    pressKey(Qt::Key_Insert);
    for (const char *name : {"Lang", "Mittel", "Kurz", "Damen"}) {
        ASSERT_TRUE(eventually([&] { return courses->ChildDB.State() == db::dsInsert; }));
        TypeRow(courseGrid, {{"Bez", QLatin1String(name)}, {"AnzVar", QStringLiteral("1")}, {"AnzTb", QStringLiteral("1")}});
        pressKey(Qt::Key_Return);
    }
    pressKey(Qt::Key_Escape);
    ASSERT_EQ(Rows("Bahnen", {"BahnNr"}).size(), 4);

    // The men's first and last leg on one course, both women's legs on one.
    TChildForm *legs = program.open("miBahnKatzuBahn");
    TPmDBGrid *legGrid = MainGrid(legs);
    for (const QStringList &c : QList<QStringList>{{"H21", "Lang", "Mittel", "Lang"}, {"D21", "Damen", "Damen"}}) {
        ASSERT_TRUE(ClickRowOf(legGrid, QStringLiteral("KatKurz"), c[0]));
        legGrid->setFocus();
        QList<std::pair<const char *, QString>> cells;
        static const char *const legFields[] = {"BahnNr1", "BahnNr2", "BahnNr3"};
        for (int leg = 1; leg < c.size(); ++leg)
            cells.append({legFields[leg - 1], c[leg]});
        TypeRow(legGrid, cells);
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return legs->ChildDB.State() == db::dsBrowse; }));
    }
    EXPECT_TRUE(program.messages.shown().isEmpty()) << program.messages.last().text.toStdString();
    ASSERT_EQ(Rows("Kat", {"BahnNr1", "BahnNr2", "BahnNr3"}), (QStringList{"1|2|1", "4|4|-1"}));
    QStringList variants = Rows("TeilnSt", {"Var"});
    variants.removeDuplicates();
    EXPECT_EQ(variants, QStringList{QStringLiteral("A")});

    // The check of the distribution: every team passes.
    auto *forks = dynamic_cast<TRlyBahnVerteilungForm *>(program.open("miBahnverteilung"));
    ASSERT_NE(forks, nullptr);
    whenModal<TBereichRlyTeilnForm>([](TBereichRlyTeilnForm &dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btn_OK")), Qt::LeftButton);
    });
    forks->miKombiPruefen->trigger();
    ASSERT_TRUE(forks->IsReportMode());
    Screenshot(*forks, "RaceSetup_Bahnverteilung_pruefen.png");
    QStringList results;
    for (int i = 0; i < forks->ChildDBReport->Rows.Count(); ++i) {
        const QString row = forks->ChildDBReport->Rows.Text(i);
        if (row.contains(QStringLiteral("OK")) || row.contains(QStringLiteral("---")) || row.contains(QStringLiteral("***")))
            results << row;
    }
    EXPECT_EQ(results.size(), teams.size()) << results.join(u'\n').toStdString();
    for (const QString &row : results)
        EXPECT_TRUE(row.contains(QStringLiteral("\tOK\t")) && !row.contains(QStringLiteral("---"))
                    && !row.contains(QStringLiteral("***")))
            << row.toStdString();
}

// The symbols of a control are chosen with the mouse: a click on a symbol
// cell of a control opens the palette of its column, a click on a symbol
// cell of a marked route its dialog, as do F2 and Space from the keyboard.
TEST(RaceSetup, TheSymbolsOfAControlAreChosenByMouse)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    AddRow("PosBes", {{"CodeNr", 10}, {"PTyp", 2}, {"PBes", "Pflichtstrecke"}});
    AddRow("PosBes", {{"CodeNr", 31}, {"PTyp", 0}, {"PBes", "Waldecke"}});
    program.messages.allowUnexpected(true); // the font notice of the descriptions
    auto *controls = dynamic_cast<TRlyBahnPostennetzForm *>(program.open("miBahnPostennetz"));
    ASSERT_NE(controls, nullptr);
    ASSERT_TRUE(activate(*controls));
    TPmDBGrid *grid = MainGrid(controls);
    ASSERT_NE(controls->Palette, nullptr);

    // Column D of the control: the palette of column D (16 x 6 cells).
    const QModelIndex symbolD = CellOf(grid, QStringLiteral("CodeNr"), QStringLiteral("31"), QStringLiteral("IOFSymD"));
    ASSERT_TRUE(symbolD.isValid());
    ClickCell(grid, symbolD);
    EXPECT_TRUE(eventually([&] { return controls->Palette->isVisible(); }));
    EXPECT_EQ(grid->currentIndex(), symbolD);
    EXPECT_EQ(controls->Palette->fld_Pal->columnCount(), 16);
    EXPECT_EQ(controls->Palette->fld_Pal->rowCount(), 6);
    Screenshot(*controls, "RaceSetup_Postennetz_Palette.png");

    // The marked route: its dialog, by click, by F2 and by Space.
    int routeDialogs = 0;
    auto cancelRoute = [&routeDialogs](TIOFSymRouteForm &dialog) {
        ++routeDialogs;
        dialog.reject();
    };
    const QModelIndex route = CellOf(grid, QStringLiteral("CodeNr"), QStringLiteral("10"), QStringLiteral("IOFSymE"));
    ASSERT_TRUE(route.isValid());
    whenModal<TIOFSymRouteForm>(cancelRoute);
    ClickCell(grid, route);
    EXPECT_TRUE(eventually([&] { return routeDialogs == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_FALSE(controls->Palette->isVisible());
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_Space}) {
        ASSERT_TRUE(activate(*controls));
        grid->setFocus();
        ASSERT_EQ(grid->currentIndex(), route);
        const int before = routeDialogs;
        whenModal<TIOFSymRouteForm>(cancelRoute);
        pressKey(key);
        EXPECT_TRUE(eventually([&] { return routeDialogs == before + 1 && !QApplication::activeModalWidget(); }))
            << key;
    }
}

// A new control begun and cancelled (Insert, then Escape) leaves the grid on
// a row the mouse then hits as it is: a click on a symbol cell edits the
// control of that row, and the symbol chosen in the palette is stored there.
// The palette opens beside the rows it edits, never over the clicked row.
TEST(RaceSetup, AfterACancelledNewControlAClickOnASymbolCellEditsTheControlClicked)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    for (int code : {31, 32, 33, 34})
        AddRow("PosBes", {{"CodeNr", code}, {"PTyp", 0}, {"PBes", QStringLiteral("Posten %1").arg(code)}});
    program.messages.allowUnexpected(true); // the font notice of the descriptions
    auto *controls = dynamic_cast<TRlyBahnPostennetzForm *>(program.open("miBahnPostennetz"));
    ASSERT_NE(controls, nullptr);
    ASSERT_TRUE(activate(*controls));
    TPmDBGrid *grid = MainGrid(controls);
    ASSERT_NE(grid, nullptr);
    const QScreen *screen = QGuiApplication::primaryScreen();

    struct Case
    {
        const char *code;   // the control clicked
        const char *field;  // its symbol column
        int paletteRow, paletteColumn; // the symbol chosen: 48, 33 and 144 below
    };
    const Case cases[] = {{"31", "IOFSymD", 0, 1}, {"33", "IOFSymC", 1, 0}, {"34", "IOFSymG", 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_NO_FATAL_FAILURE(BeginAndDropNewRow(*controls, grid));

        const QModelIndex cell = CellOf(grid, QStringLiteral("CodeNr"), QLatin1String(c.code), QLatin1String(c.field));
        ASSERT_TRUE(cell.isValid());
        ClickCell(grid, cell);
        ASSERT_TRUE(eventually([&] { return controls->Palette->isVisible(); }));
        EXPECT_EQ(grid->currentIndex(), cell);
        EXPECT_EQ(controls->ChildDB.FieldByName(QStringLiteral("CodeNr")).AsString(), QLatin1String(c.code));
        // The palette leaves the clicked row to be seen, and stays on the screen.
        const QRect row(grid->viewport()->mapToGlobal(QPoint(0, grid->visualRect(cell).top())),
                        QSize(grid->viewport()->width(), grid->visualRect(cell).height()));
        EXPECT_FALSE(controls->Palette->frameGeometry().intersects(row))
            << "palette " << controls->Palette->frameGeometry().x() << "," << controls->Palette->frameGeometry().y();
        EXPECT_TRUE(screen->availableGeometry().contains(controls->Palette->frameGeometry()));

        // The symbol chosen with the mouse goes into the control clicked.
        QTableWidget *pal = controls->Palette->fld_Pal;
        const QModelIndex symbol = pal->model()->index(c.paletteRow, c.paletteColumn);
        QTest::mouseClick(pal->viewport(), Qt::LeftButton, {}, pal->visualRect(symbol).center());
        ASSERT_TRUE(eventually([&] { return controls->ChildDB.State() == db::dsEdit; }));
        ASSERT_TRUE(activate(*controls));
        grid->setFocus();
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return controls->ChildDB.State() == db::dsBrowse; }));
    }
    EXPECT_EQ(Rows("PosBes", {"CodeNr", "IOFSymC", "IOFSymD", "IOFSymG"}),
              (QStringList{QStringLiteral("31||%1|").arg(IOFSymText(48)), QStringLiteral("32|||"),
                           QStringLiteral("33|%1||").arg(IOFSymText(33)), QStringLiteral("34|||%1").arg(IOFSymText(144))}));
    Screenshot(*controls, "RaceSetup_Postennetz_nach_Abbruch.png");
}

// The controls of a part chosen in "Posten fuer", opened from the "Postens"
// cell of a part row nobody has typed into, are an edit of the row as a
// typed value is: the grid shows them at once, the window is marked changed
// and "Speichern" enabled. Leaving the part row and "Speichern" store them,
// "Zuruecksetzen" and Escape drop them; leaving the course asks whether to
// save them, as it asks for a value typed into the part row.
TEST(RaceSetup, ControlsChosenForAnUntouchedPartRowAreAnEditOfTheRow)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    for (int code : {31, 32, 33})
        AddRow("PosBes", {{"CodeNr", code}, {"PTyp", 0}, {"PBes", QStringLiteral("Posten %1").arg(code)}});
    // Course 1 of two parts in three variants, course 2 of one, typed as a
    // new organiser does.
    auto *courses = dynamic_cast<TRlyBahnBahnenForm *>(program.open("miBahnBahnen"));
    ASSERT_NE(courses, nullptr);
    TPmDBGrid *courseGrid = MainGrid(courses);
    courseGrid->setFocus();
    pressKey(Qt::Key_Insert);
    for (const auto &[name, variants, parts] : {std::tuple{"Gabelung", "3", "2"}, std::tuple{"Kurz", "1", "1"}}) {
        ASSERT_TRUE(eventually([&] { return courses->ChildDB.State() == db::dsInsert; }));
        TypeRow(courseGrid, {{"Bez", QLatin1String(name)}, {"AnzVar", QLatin1String(variants)}, {"AnzTb", QLatin1String(parts)}});
        pressKey(Qt::Key_Return);
    }
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(eventually([] { return Rows("BahnTeil", {"Var"}).size() == 7; }));
    TPmDBGrid *partGrid = courses->BahnteilDBGrid;
    const QString saveQuestion = Translate(QStringLiteral("Aenderungen speichern?"));

    enum class Change { Codes, Km };
    enum class End { LeavePartRow, Save, Reset, Escape, LeaveCourseYes, LeaveCourseNo };
    struct Case
    {
        const char *part;   // an untouched row of course 1
        Change change;      // the codes 31 and 33 chosen in the dialog, or 3,5 km typed
        End end;
        const char *stored; // BahnKm and CodeNr1..3 of the row afterwards
    };
    const Case cases[] = {
        {"1A", Change::Codes, End::LeavePartRow, "0|31|33|-1"},
        {"1B", Change::Codes, End::Save, "0|31|33|-1"},
        {"1C", Change::Codes, End::Reset, "0|-1|-1|-1"},
        {"1C", Change::Codes, End::Escape, "0|-1|-1|-1"},
        {"2A", Change::Codes, End::LeaveCourseYes, "0|31|33|-1"},
        {"2B", Change::Codes, End::LeaveCourseNo, "0|-1|-1|-1"},
        {"2C", Change::Km, End::LeaveCourseYes, "3.5|-1|-1|-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.part) + " end " + std::to_string(int(c.end)));
        ASSERT_TRUE(activate(*courses));
        ASSERT_TRUE(ClickRowOf(courseGrid, QStringLiteral("BahnNr"), QStringLiteral("1")));
        ASSERT_TRUE(eventually([&] { return partGrid->isVisible() && partGrid->Model()->rowCount() == 6; }));
        ASSERT_EQ(courses->BahnTeilDB.State(), db::dsBrowse);
        ASSERT_FALSE(courses->tbPost->isEnabled());
        const auto cell = [&](const char *field) {
            return CellOf(partGrid, QStringLiteral("TV"), QLatin1String(c.part), QLatin1String(field)).data().toString().trimmed();
        };

        if (c.change == Change::Codes) {
            bool dialogSeen = false;
            whenModal<TBahnPostenForm>([&](TBahnPostenForm &dialog) {
                dialogSeen = true;
                auto *alle = dialog.findChild<QListWidget *>(QStringLiteral("fld_Alle"));
                QTest::mouseClick(alle->viewport(), Qt::LeftButton, {}, alle->visualItemRect(alle->item(0)).center());
                for (int downs : {0, 2}) { // 31, then 33
                    pressKey(Qt::Key_Home);
                    for (int i = 0; i < downs; ++i)
                        pressKey(Qt::Key_Down);
                    pressKey(Qt::Key_Return);
                }
                EXPECT_EQ(dialog.BahnEntries(), (QStringList{QStringLiteral("     1    31"), QStringLiteral("     2    33")}));
                QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btn_OK")), Qt::LeftButton);
            });
            // A double click on the row's "Postens" cell, the row not current before.
            const QModelIndex posten = CellOf(partGrid, QStringLiteral("TV"), QLatin1String(c.part), QStringLiteral("Posten"));
            ASSERT_TRUE(posten.isValid());
            partGrid->scrollTo(posten);
            QTest::mouseClick(partGrid->viewport(), Qt::LeftButton, {}, partGrid->visualRect(posten).center());
            QTest::mouseDClick(partGrid->viewport(), Qt::LeftButton, {}, partGrid->visualRect(posten).center());
            ASSERT_TRUE(eventually([&] { return dialogSeen && !QApplication::activeModalWidget(); }));
            ASSERT_TRUE(activate(*courses));
            EXPECT_EQ(cell("Posten"), QStringLiteral("31 33"));
        } else {
            ASSERT_TRUE(ClickRowOf(partGrid, QStringLiteral("TV"), QLatin1String(c.part)));
            partGrid->setFocus();
            TypeRow(partGrid, {{"BahnKm", QStringLiteral("3,5")}});
        }
        // The row is being edited, the window says so.
        EXPECT_EQ(courses->BahnTeilDB.State(), db::dsEdit);
        EXPECT_TRUE(courses->Modified());
        EXPECT_TRUE(courses->tbPost->isEnabled());
        EXPECT_EQ(courses->StatusPanelText(0), Translate(QStringLiteral("Geaendert")));

        const qsizetype boxes = program.messages.shown().size();
        switch (c.end) {
        case End::LeavePartRow:
            ASSERT_TRUE(ClickRowOf(partGrid, QStringLiteral("TV"), QStringLiteral("2C")));
            break;
        case End::Save:
            QTest::mouseClick(courses->tbPost, Qt::LeftButton);
            break;
        case End::Reset:
            QTest::mouseClick(courses->tbCancel, Qt::LeftButton);
            break;
        case End::Escape:
            courseGrid->setFocus();
            pressKey(Qt::Key_Escape);
            break;
        case End::LeaveCourseYes:
        case End::LeaveCourseNo:
            program.messages.answer(c.end == End::LeaveCourseYes ? mrYes : mrNo, saveQuestion);
            ASSERT_TRUE(ClickRowOf(courseGrid, QStringLiteral("BahnNr"), QStringLiteral("2")));
            EXPECT_EQ(program.messages.pendingAnswers(), 0);
            EXPECT_EQ(courses->ChildDB.FieldByName(QStringLiteral("BahnNr")).AsInteger(), 2);
            EXPECT_TRUE(eventually([&] { return partGrid->Model()->rowCount() == 1; }));
            break;
        }
        EXPECT_TRUE(eventually([&] {
            return courses->BahnTeilDB.State() == db::dsBrowse && courses->ChildDB.State() == db::dsBrowse;
        }));
        EXPECT_FALSE(courses->Modified());
        const bool leftCourse = c.end == End::LeaveCourseYes || c.end == End::LeaveCourseNo;
        EXPECT_EQ(program.messages.shown().size(), boxes + (leftCourse ? 1 : 0));
        if (!leftCourse) {
            const bool kept = QLatin1String(c.stored).contains(QLatin1String("|31|33|"));
            EXPECT_EQ(cell("Posten"), kept ? QStringLiteral("31 33") : QString());
        }
        QString stored;
        const QString key = QStringLiteral("1|%1|%2|").arg(QLatin1String(c.part).left(1), QLatin1String(c.part).mid(1));
        for (const QString &row : Rows("BahnTeil", {"BahnNr", "TbNr", "Var", "BahnKm", "CodeNr1", "CodeNr2", "CodeNr3"}))
            if (row.startsWith(key))
                stored = row.mid(key.size());
        EXPECT_EQ(stored, QLatin1String(c.stored));
    }
}

// A key typed right after a click into the cell that has the focus goes into
// that cell, in every grid: the click does not wait for a double click to
// swallow it. A click alone still opens the cell's editor with its value.
TEST(RaceSetup, KeysTypedRightAfterAClickIntoTheFocusedCellLandInIt)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 3}, {"Startgeld", 45.5},
                   {"Vakant", -1}});
    AddRow("Club", {{"ClubNr", 1}, {"Abk", "OLZ"}, {"Ort", "Zuerich"}});
    struct Case
    {
        const char *item, *table, *first, *second;
    };
    for (const Case &c : {Case{"miMldKategorien", "Kat", "KatKurz", "KatLang"}, Case{"miMldClub", "Club", "Abk", "Ort"}}) {
        SCOPED_TRACE(c.item);
        TChildForm *w = program.open(c.item);
        TPmDBGrid *grid = MainGrid(w);
        ASSERT_NE(grid, nullptr);
        grid->setFocus();
        grid->SelectField(QLatin1String(c.first));
        const auto click = [&](const char *field) {
            const QModelIndex cell = grid->Model()->index(grid->currentIndex().row(), grid->ColumnOfField(QLatin1String(field)));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
            QCoreApplication::processEvents();
        };
        // A click alone: the editor opens with the stored value.
        click(c.first);
        ASSERT_TRUE(eventually([&] { return grid->OpenEditor() != nullptr; }));
        auto *edit = qobject_cast<QLineEdit *>(grid->OpenEditor());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), Rows(c.table, {QLatin1String(c.first)}).value(0));
        pressKey(Qt::Key_Escape);
        // A click and at once the keys, into each of two cells.
        click(c.first);
        typeText(QStringLiteral("XY"));
        click(c.second);
        typeText(QStringLiteral("Neu"));
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return w->ChildDB.State() == db::dsBrowse; }));
        EXPECT_EQ(Rows(c.table, {QLatin1String(c.first), QLatin1String(c.second)}), QStringList{QStringLiteral("XY|Neu")});
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(program.messages.shown().isEmpty()) << program.messages.last().text.toStdString();
}

} // namespace rdesk::test
