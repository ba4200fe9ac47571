// An organiser enters a small relay by hand in the real program: the real
// main window with every area's registration, each window opened from its
// menu item, every value typed with key presses into the real widgets, in
// the C locale and in German: the event, categories with fees, clubs, teams
// with runners and chips, the controls, two courses (one forked into parts
// and variants), the courses of the legs, the forking and its automatic
// distribution, the start settings, the draw and the start list printed to
// a PDF file. After each window the event's database holds exactly what was
// typed.

#include "MenuBarCheck.h"
#include "OrganiserProgram.h"

#include <QStyleOption>

namespace rdesk::test {
namespace {

TPmDBGrid *MainGridOf(QWidget *window)
{
    return window ? window->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid")) : nullptr;
}

class OrganiserWalk : public ::testing::TestWithParam<const char *>
{
protected:
    OrganiserWalk()
        : locale(GetParam())
    {
    }
    ScopedLocale locale;
};

// "Kombinationen verteilen" asks how many teams serve as templates: `count`.
void AnswerTemplateCount(bool &asked, const QString &count)
{
    whenModal<TKombiAutoForm>([&asked, count](TKombiAutoForm &dialog) {
        asked = true;
        ASSERT_TRUE(activate(dialog));
        TypeInto(dialog.findChild<QLineEdit *>(QStringLiteral("fld_Nummer")), count);
        pressKey(Qt::Key_Return);
    });
}

} // namespace

TEST_P(OrganiserWalk, ARelayEnteredByHandIsStoredAsTyped)
{
    EmptyProgram program;

    // A new event.
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    EXPECT_EQ(UrWKCfg->Name, QStringLiteral("Stadtstaffel Zürich"));
    EXPECT_EQ(UrWKCfg->ZT, 9 * 36000 + 30 * 600);

    // Two categories with their fees.
    TChildForm *kat = program.open("miMldKategorien");
    ASSERT_NE(kat, nullptr);
    auto *grid = kat->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(grid, nullptr);
    struct Category
    {
        const char *kurz, *lang, *legs, *fee;
    };
    // Enter saves the category and starts the next one; Escape drops the
    // last, untouched proposal.
    grid->setFocus();
    pressKey(Qt::Key_Insert);
    int count = 0;
    for (const Category &c : {Category{"H21", "Herren Elite", "3", "45,50"}, Category{"D21", "Damen Elite", "2", "38.00"}}) {
        SCOPED_TRACE(c.kurz);
        ASSERT_EQ(kat->ChildDB.State(), db::dsInsert);
        for (auto [field, text] : {std::pair{"KatKurz", c.kurz}, std::pair{"KatLang", c.lang},
                                   std::pair{"AnzL", c.legs}, std::pair{"Startgeld", c.fee}}) {
            grid->SelectField(QLatin1String(field));
            typeText(QString::fromUtf8(text));
            pressKey(Qt::Key_Tab);
        }
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return Rows("Kat", {"KatNr"}).size() == count + 1; }));
        ++count;
    }
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return kat->ChildDB.State() == db::dsBrowse; }));
    EXPECT_EQ(Rows("Kat", {"KatNr", "KatKurz", "KatLang", "AnzL", "Startgeld"}),
              (QStringList{"1|H21|Herren Elite|3|45.5", "2|D21|Damen Elite|2|38"}));

    // Two clubs.
    TChildForm *clubs = program.open("miMldClub");
    ASSERT_NE(clubs, nullptr);
    auto *clubGrid = clubs->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(clubGrid, nullptr);
    clubGrid->setFocus();
    pressKey(Qt::Key_Insert);
    count = 0;
    for (auto [abk, ort] : {std::pair{"OLZ", "Zürich"}, std::pair{"OLB", "Bern"}}) {
        SCOPED_TRACE(abk);
        ASSERT_EQ(clubs->ChildDB.State(), db::dsInsert);
        clubGrid->SelectField(QStringLiteral("Abk"));
        typeText(QString::fromUtf8(abk));
        pressKey(Qt::Key_Tab);
        clubGrid->SelectField(QStringLiteral("Ort"));
        typeText(QString::fromUtf8(ort));
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return Rows("Club", {"ClubNr"}).size() == count + 1; }));
        ++count;
    }
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return clubs->ChildDB.State() == db::dsBrowse; }));
    EXPECT_EQ(Rows("Club", {"ClubNr", "Abk", "Ort"}), (QStringList{"1|OLZ|Zürich", "2|OLB|Bern"}));

    // Five teams with their runners and chips, in one pass each.
    auto *teams = dynamic_cast<TRlyMldTeilnehmerForm *>(program.open("miMldTeilnehmer"));
    ASSERT_NE(teams, nullptr);
    auto *teamGrid = teams->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    auto *runnerGrid = teams->findChild<TPmDBGrid *>(QStringLiteral("TeilnStDBGrid"));
    ASSERT_TRUE(teamGrid && runnerGrid);
    struct Team
    {
        const char *kat, *club, *bez;
        QStringList runners; // name|first name|year|chip
    };
    const QList<Team> entries = {
        {"H21", "OLZ", "1", {"Meier|Hans|1990|2001001", "Müller|Jörg|1985|2001002", "Huber|Fritz|2001|2001003"}},
        {"H21", "OLB", "1", {"Brenck|Urs|1979|2001004", "Imhof|Beat|1988|2001005", "Jost|Peter|1992|2001006"}},
        {"H21", "OLZ", "2", {"Keller|Max|1995|2001007", "Lanz|Paul|1999|2001008", "Moser|Karl|2004|2001009"}},
        {"D21", "OLB", "1", {"Nef|Anna|1991|2001010", "Oswald|Eva|1987|2001011"}},
        {"D21", "OLZ", "1", {"Pfister|Lea|2000|2001012", "Roth|Zoé|1983|2001013"}},
    };
    teamGrid->setFocus();
    pressKey(Qt::Key_Insert);
    for (const Team &t : entries) {
        SCOPED_TRACE((QString::fromLatin1(t.club) + u' ' + QString::fromLatin1(t.bez)).toStdString());
        ASSERT_TRUE(eventually([&] { return teams->ChildDB.State() == db::dsInsert; }));
        for (auto [field, text] : {std::pair{"KatNr", t.kat}, std::pair{"ClubNr", t.club}, std::pair{"StBez", t.bez}}) {
            teamGrid->setFocus();
            teamGrid->SelectField(QLatin1String(field));
            typeText(QString::fromUtf8(text));
            pressKey(Qt::Key_Tab);
        }
        pressKey(Qt::Key_Return);
        ASSERT_TRUE(eventually([&] { return runnerGrid->hasFocus(); }));
        for (const QString &runner : t.runners) {
            const QStringList v = runner.split(u'|');
            for (int i = 0; i < 4; ++i) {
                runnerGrid->SelectField(QLatin1String(i == 0 ? "Name" : i == 1 ? "Vorname" : i == 2 ? "Jgg" : "SIKartenNr"));
                typeText(v.at(i));
                pressKey(Qt::Key_Tab);
            }
            pressKey(Qt::Key_Return);
            EXPECT_TRUE(eventually([&] { return teams->TeilnStDB.State() == db::dsBrowse; })) << runner.toStdString();
        }
    }
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return teams->ChildDB.State() == db::dsBrowse; }));
    EXPECT_EQ(Rows("Teiln", {"IdNr", "KatNr", "ClubNr", "StBez"}),
              (QStringList{"1|1|1|1", "2|1|2|1", "3|1|1|2", "4|2|2|1", "5|2|1|1"}));
    // No start number yet: the cells stay empty (the table holds -1, none).
    EXPECT_EQ(ColumnTexts(teamGrid, QStringLiteral("StartNr")), QStringList(5, QString()));
    EXPECT_EQ(Rows("Teiln", {"StartNr"}), QStringList(5, QStringLiteral("-1")));
    QStringList expectedRunners;
    int team = 0;
    for (const Team &t : entries) {
        ++team;
        int leg = 0;
        for (const QString &runner : t.runners) {
            const QStringList v = runner.split(u'|');
            expectedRunners << QStringLiteral("%1|%2|%3|%4|%5|%6").arg(team).arg(++leg).arg(v[0], v[1]).arg(v[2].toInt() % 100).arg(v[3]);
        }
    }
    QStringList runners = Rows("TeilnSt", {"StIdNr", "LNr", "Name", "Vorname", "Jgg", "SIKartenNr"});
    runners.sort();
    expectedRunners.sort();
    EXPECT_EQ(runners, expectedRunners);
    EXPECT_EQ(program.messages.shown().size(), 0);

    // The controls: a start and six controls, each saved with Enter.
    TChildForm *controls = program.open("miBahnPostennetz");
    ASSERT_NE(controls, nullptr);
    auto *controlGrid = controls->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(controlGrid, nullptr);
    const QList<QStringList> typedControls = {
        {"1", "Start", "Startpunkt"},   {"31", "Posten", "Waldecke"}, {"32", "Posten", "Bachknie"},
        {"33", "Posten", "Felsen"},     {"34", "Posten", "Hügelkuppe"}, {"35", "Posten", "Mulde"},
        {"36", "Posten", "Zaunecke"}};
    controlGrid->setFocus();
    pressKey(Qt::Key_Insert);
    count = 0;
    for (const QStringList &c : typedControls) {
        SCOPED_TRACE(c[0].toStdString());
        ASSERT_TRUE(eventually([&] { return controls->ChildDB.State() == db::dsInsert; }));
        TypeRow(controlGrid, {{"CodeNr", c[0]}, {"PTyp", c[1]}, {"PBes", c[2]}});
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return Rows("PosBes", {"CodeNr"}).size() == count + 1; }));
        ++count;
    }
    pressKey(Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return controls->ChildDB.State() == db::dsBrowse; }));
    EXPECT_EQ(Rows("PosBes", {"CodeNr", "PTyp", "PBes"}),
              (QStringList{"1|1|Startpunkt", "31|0|Waldecke", "32|0|Bachknie", "33|0|Felsen", "34|0|Hügelkuppe",
                           "35|0|Mulde", "36|0|Zaunecke"}));
    EXPECT_EQ(program.messages.shown().size(), 0);

    // Two courses: a short one in one piece and a forked one of two parts
    // with three variants each.
    auto *courses = dynamic_cast<TRlyBahnBahnenForm *>(program.open("miBahnBahnen"));
    ASSERT_NE(courses, nullptr);
    auto *courseGrid = courses->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(courseGrid, nullptr);
    courseGrid->setFocus();
    pressKey(Qt::Key_Insert);
    count = 0;
    for (const QStringList &c : QList<QStringList>{{"1", "Kurzbahn", "1", "80", "1", "1"},
                                                   {"2", "Gabelung", "1", "120", "3", "2"}}) {
        SCOPED_TRACE(c[1].toStdString());
        ASSERT_TRUE(eventually([&] { return courses->ChildDB.State() == db::dsInsert; }));
        TypeRow(courseGrid, {{"BahnNr", c[0]}, {"Bez", c[1]}, {"StartCodeNr", c[2]}, {"ZielStr", c[3]},
                             {"AnzVar", c[4]}, {"AnzTb", c[5]}});
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return Rows("Bahnen", {"BahnNr"}).size() == count + 1; }));
        ++count;
    }
    pressKey(Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return courses->ChildDB.State() == db::dsBrowse && courses->BahnteilDBGrid->isVisible(); }));
    EXPECT_EQ(Rows("Bahnen", {"BahnNr", "Bez", "StartCodeNr", "ZielStr", "AnzVar", "AnzTb"}),
              (QStringList{"1|Kurzbahn|1|80|1|1", "2|Gabelung|1|120|3|2"}));
    EXPECT_EQ(program.messages.shown().size(), 0);

    // The parts: length, climb and the controls of every part and variant,
    // the controls added in the dialog with the arrow keys and Enter.
    struct Part
    {
        const char *course, *tv, *km, *hm;
        QList<int> codes;
    };
    const QList<Part> parts = {
        {"1", "1A", "4,2", "150", {31, 32, 33, 34}},
        {"2", "1A", "2,1", "60", {31, 33}},
        {"2", "1B", "2.25", "70", {32, 33}},
        {"2", "1C", "1,95", "65", {34, 33}},
        {"2", "2A", "3,0", "90", {35, 36}},
        {"2", "2B", "3.1", "95", {36, 35}},
        {"2", "2C", "2,8", "85", {34, 36}},
    };
    const QList<int> allCodes = {31, 32, 33, 34, 35, 36};
    for (const Part &part : parts) {
        SCOPED_TRACE(std::string(part.course) + " " + part.tv);
        ASSERT_TRUE(ClickRowOf(courseGrid, QStringLiteral("BahnNr"), QLatin1String(part.course)));
        ASSERT_TRUE(eventually([&] { return courses->BahnteilDBGrid->isVisible(); }));
        courseGrid->setFocus();
        pressKey(Qt::Key_F8);
        ASSERT_TRUE(eventually([&] { return courses->BahnteilDBGrid->hasFocus(); }));
        ASSERT_TRUE(ClickRowOf(courses->BahnteilDBGrid, QStringLiteral("TV"), QLatin1String(part.tv)));
        TypeRow(courses->BahnteilDBGrid, {{"BahnKm", QLatin1String(part.km)}, {"BahnHm", QLatin1String(part.hm)}});
        bool dialogSeen = false;
        whenModal<TBahnPostenForm>([&](TBahnPostenForm &dialog) {
            dialogSeen = true;
            auto *alle = dialog.findChild<QListWidget *>(QStringLiteral("fld_Alle"));
            QTest::mouseClick(alle->viewport(), Qt::LeftButton, {}, alle->visualItemRect(alle->item(0)).center());
            for (int code : part.codes) {
                pressKey(Qt::Key_Home);
                for (int i = 0; i < allCodes.indexOf(code); ++i)
                    pressKey(Qt::Key_Down);
                pressKey(Qt::Key_Return);
            }
            if (QLatin1String(part.course) == QLatin1String("2") && QLatin1String(part.tv) == QLatin1String("1B"))
                Screenshot(dialog, "Walk_BahnPosten_2_1B.png");
            dialog.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
        });
        DoubleClickCell(courses->BahnteilDBGrid, QStringLiteral("Posten"));
        EXPECT_TRUE(eventually([&] { return dialogSeen && !QApplication::activeModalWidget(); }));
        // The offscreen platform leaves the window inactive after a dialog.
        ASSERT_TRUE(showActive(*courses));
        courses->BahnteilDBGrid->setFocus();
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return courses->ChildDB.State() == db::dsBrowse && courses->BahnTeilDB.State() == db::dsBrowse; }));
    }
    // The forked course as the organiser sees it.
    ASSERT_TRUE(ClickRowOf(courseGrid, QStringLiteral("BahnNr"), QStringLiteral("2")));
    Screenshot(*courses, "Walk_RlyBahnBahnen_Gabelung.png");
    QStringList expectedParts;
    for (const Part &part : parts) {
        QStringList codes;
        for (int i = 0; i < 5; ++i)
            codes << QString::number(part.codes.value(i, -1));
        expectedParts << QStringLiteral("%1|%2|%3|%4|%5|").arg(QLatin1String(part.course), QLatin1String(part.tv).left(1),
                                                              QLatin1String(part.tv).mid(1))
                             .arg(QString::fromLatin1(part.km).replace(u',', u'.').toDouble())
                             .arg(QLatin1String(part.hm))
                             + codes.join(u'|');
    }
    expectedParts.sort();
    QStringList storedParts = Rows("BahnTeil", {"BahnNr", "TbNr", "Var", "BahnKm", "BahnHm", "CodeNr1", "CodeNr2",
                                                "CodeNr3", "CodeNr4", "CodeNr5"});
    storedParts.sort();
    EXPECT_EQ(storedParts, expectedParts);
    EXPECT_EQ(program.messages.shown().size(), 0);

    // The courses of the legs: the three men's legs run the forked course,
    // both women's legs the short one (a course of one variant: no question).
    TChildForm *legs = program.open("miBahnKatzuBahn");
    ASSERT_NE(legs, nullptr);
    auto *legGrid = legs->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(legGrid, nullptr);
    const int shownBeforeLegs = program.messages.shown().size();
    for (const QStringList &c : QList<QStringList>{{"H21", "2", "2", "2"}, {"D21", "1", "1"}}) {
        SCOPED_TRACE(c[0].toStdString());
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
    EXPECT_EQ(program.messages.shown().size(), shownBeforeLegs);

    EXPECT_EQ(Rows("Kat", {"KatNr", "BahnNr1", "BahnNr2", "BahnNr3"}), (QStringList{"1|2|2|2", "2|1|1|-1"}));
    Screenshot(*legs, "Walk_RlyBahnKategorien.png");

    // The forking: the first men's team typed, the other two given its
    // strings by the automatic distribution.
    auto *forks = dynamic_cast<TRlyBahnVerteilungForm *>(program.open("miBahnverteilung"));
    ASSERT_NE(forks, nullptr);
    auto *filter = forks->findChild<QComboBox *>(QStringLiteral("fld_KatFilter"));
    ASSERT_NE(filter, nullptr);
    filter->setFocus();
    typeText(QStringLiteral("H21"));
    ASSERT_TRUE(eventually([&] { return forks->ChildDB.RecordCount() == 3; }));
    auto *forkGrid = forks->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(forkGrid, nullptr);
    ASSERT_TRUE(ClickRowOf(forkGrid, QStringLiteral("ClubNr"), forkGrid->Model()->index(0, forkGrid->ColumnOfField(QStringLiteral("ClubNr"))).data().toString().trimmed()));
    forkGrid->setFocus();
    TypeRow(forkGrid, {{"Var1", QStringLiteral("ab")}, {"Var2", QStringLiteral("BC")}, {"Var3", QStringLiteral("CA")}});
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return forks->ChildDB.State() == db::dsBrowse; }));
    bool askedTemplates = false;
    AnswerTemplateCount(askedTemplates, QStringLiteral("1"));
    forks->miKOmbiAuto->trigger();
    EXPECT_TRUE(askedTemplates);
    ASSERT_TRUE(showActive(*forks));
    EXPECT_EQ(ColumnTexts(forkGrid, QStringLiteral("StartNr")), QStringList(3, QString())); // before the draw
    Screenshot(*forks, "Walk_RlyBahnVerteilung.png");
    QStringList variants = Rows("TeilnSt", {"StIdNr", "LNr", "Var"});
    variants.sort();
    // The women's legs run the short course of one variant: variant A, untyped.
    EXPECT_EQ(variants, (QStringList{"1|1|AB", "1|2|BC", "1|3|CA", "2|1|AB", "2|2|BC", "2|3|CA", "3|1|AB", "3|2|BC",
                                     "3|3|CA", "4|1|A", "4|2|A", "5|1|A", "5|2|A"}));
    EXPECT_EQ(program.messages.shown().size(), shownBeforeLegs);
    // The start settings: start time and vacant places of each category, the
    // times typed as clock times of the day.
    TChildForm *settings = program.open("miStlOrganisation");
    ASSERT_NE(settings, nullptr);
    auto *settingsGrid = settings->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(settingsGrid, nullptr);
    const int shownBeforeStart = program.messages.shown().size();
    for (const QStringList &c : QList<QStringList>{{"1", "10:00:00", "0"}, {"2", "10:05:00", "1"}}) {
        SCOPED_TRACE(c[0].toStdString());
        ASSERT_TRUE(ClickRowOf(settingsGrid, QStringLiteral("KatNr"), c[0]));
        settingsGrid->setFocus();
        TypeRow(settingsGrid, {{"StartZ1", c[1]}, {"Vakant", c[2]}});
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return settings->ChildDB.State() == db::dsBrowse; }));
    }
    // Zero time 9:30: the men start after 30 minutes, the women after 35.
    EXPECT_EQ(Rows("Kat", {"KatNr", "StartZ1", "Vakant"}), (QStringList{"1|18000|0", "2|21000|1"}));
    EXPECT_EQ(program.messages.shown().size(), shownBeforeStart);

    // The draw of the start numbers category by category from 101; it needs
    // the event to itself, so the other windows are closed first.
    program.main->UpdateMenus();
    program.item("miCloseAllChilds")->trigger();
    ASSERT_TRUE(eventually([] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TChildForm *>(w) && w->isVisible())
                return false;
        return true;
    }));
    // The closed windows give their tables back when they are deleted, on
    // the event loop's next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto *draw = dynamic_cast<TRlyStlErstellenForm *>(program.open("miStlErstellen"));
    ASSERT_NE(draw, nullptr);
    bool askedFirst = false;
    whenModal<TNummernForm>([&](TNummernForm &dialog) {
        askedFirst = true;
        ASSERT_TRUE(activate(dialog));
        TypeInto(dialog.Nummer(), QStringLiteral("101"));
        pressKey(Qt::Key_Return);
    });
    draw->miStlStartNrKat->trigger();
    EXPECT_TRUE(askedFirst);
    // The men get 101 to 103, the women with their vacant team 104 to 106,
    // each category in an order of its own.
    QMap<QString, QList<int>> numbers;
    for (const QString &row : Rows("Teiln", {"KatNr", "ClubNr", "StartNr"})) {
        const QStringList v = row.split(u'|');
        numbers[v[0] + (v[1] == QLatin1String("0") ? QStringLiteral(" vakant") : QString())] << v[2].toInt();
    }
    for (QList<int> &n : numbers)
        std::sort(n.begin(), n.end());
    EXPECT_EQ(numbers.value(QStringLiteral("1")), (QList<int>{101, 102, 103}));
    QList<int> women = numbers.value(QStringLiteral("2")) + numbers.value(QStringLiteral("2 vakant"));
    std::sort(women.begin(), women.end());
    EXPECT_EQ(women, (QList<int>{104, 105, 106}));
    EXPECT_EQ(numbers.value(QStringLiteral("2 vakant")).size(), 1);
    EXPECT_EQ(program.messages.shown().size(), shownBeforeStart);
    // Closing the window offers the check report.
    program.messages.answer(mrCancel, QStringLiteral("Zur Sicherheit"));
    draw->close();
    EXPECT_EQ(program.messages.pendingAnswers(), 0);

    // The start list by category with the runners, printed to a PDF file
    // (the file the organiser chose as the layout's printer).
    auto *lists = dynamic_cast<TRlyStlListenForm *>(program.open("miStlListen"));
    ASSERT_NE(lists, nullptr);
    bool rangeSeen = false;
    whenModal<TBereichRlyStartlistenForm>([&](TBereichRlyStartlistenForm &dialog) {
        rangeSeen = true;
        ASSERT_TRUE(activate(dialog));
        QTest::mouseClick(dialog.findChild<QRadioButton *>(QStringLiteral("rb_TypKat")), Qt::LeftButton);
        auto *names = dialog.findChild<QCheckBox *>(QStringLiteral("fld_MitNamen"));
        if (!names->isChecked())
            QTest::mouseClick(names, Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btn_OK")), Qt::LeftButton);
    });
    lists->miReport->trigger();
    EXPECT_TRUE(rangeSeen);
    ASSERT_TRUE(lists->IsReportMode());
    const QString pdf = program.folder.file(QStringLiteral("Startliste.pdf"));
    lists->ChildDBReport->PrinterName = pdf;
    bool printSeen = false;
    whenModal<TPmPrintDialog>([&](TPmPrintDialog &dialog) {
        printSeen = true;
        ASSERT_TRUE(activate(dialog));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btn_OK")), Qt::LeftButton);
    });
    lists->miDruckerReport->trigger();
    EXPECT_TRUE(printSeen);
    ASSERT_TRUE(QFile::exists(pdf));
    const QStringList pages = PdfPages(pdf);
    ASSERT_GE(pages.size(), 1) << "pdftotext could not read " << pdf.toStdString();
    const QString text = pages.join(u'\n');
    QStringList printed = {QStringLiteral("Herren Elite (3)"), QStringLiteral("Damen Elite (3)"),
                           QStringLiteral("OLZ Zürich 1"), QStringLiteral("OLZ Zürich 2"), QStringLiteral("OLB Bern 1"),
                           QStringLiteral("Vakant"), QStringLiteral("Startzeit: 10:00:00"),
                           QStringLiteral("Startzeit: 10:05:00")};
    for (const Team &t : entries)
        for (const QString &runner : t.runners) {
            const QStringList v = runner.split(u'|'); // the runner's line: first name, name, year, chip
            printed << QStringLiteral("%1 %2").arg(v[1], v[0]) << v[3];
        }
    for (int number = 101; number <= 106; ++number)
        printed << QStringLiteral("  %1  ").arg(number);
    for (const QString &expected : printed)
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " not in\n" << text.toStdString();
    EXPECT_EQ(program.messages.shown().size(), shownBeforeStart + 1);
}

// What is typed into a grid cell is stored when the record is saved while
// the cell's editor is still open: by the tool button and by the menu item.
// Enter in the open list of a drop-down cell takes the item chosen, not the
// first one.
TEST_P(OrganiserWalk, GridCellsKeepWhatWasTypedAndChosen)
{
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 3}, {"Startgeld", 40}});

    // Saved by the tool button and by the menu item, the editor still open.
    TChildForm *kat = program.open("miMldKategorien");
    ASSERT_NE(kat, nullptr);
    auto *grid = kat->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(grid, nullptr);
    for (const char *how : {"tbPost", "miPost"}) {
        SCOPED_TRACE(how);
        const QString typed = QStringLiteral("Herren Elite ") + QLatin1String(how);
        ASSERT_TRUE(ClickRowOf(grid, QStringLiteral("KatKurz"), QStringLiteral("H21")));
        grid->setFocus();
        grid->SelectField(QStringLiteral("KatLang"));
        typeText(typed);
        ASSERT_NE(grid->OpenEditor(), nullptr);
        if (QLatin1String(how) == QLatin1String("tbPost")) {
            auto *button = kat->findChild<QToolButton *>(QStringLiteral("tbPost"));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            kat->findChild<QAction *>(QStringLiteral("miPost"))->trigger();
        }
        EXPECT_TRUE(eventually([&] { return kat->ChildDB.State() == db::dsBrowse; }));
        EXPECT_EQ(Rows("Kat", {"KatLang"}), QStringList{typed});
    }

    // The kind of a control chosen in the open list with the arrow keys.
    AddRow("PosBes", {{"CodeNr", 15}, {"PTyp", 0}, {"PBes", "Wegstueck"}});
    TChildForm *controls = program.open("miBahnPostennetz");
    ASSERT_NE(controls, nullptr);
    auto *controlGrid = controls->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
    ASSERT_NE(controlGrid, nullptr);
    ASSERT_TRUE(ClickRowOf(controlGrid, QStringLiteral("CodeNr"), QStringLiteral("15")));
    controlGrid->setFocus();
    // The description changed first: the record is in edit when the kind is chosen.
    controlGrid->SelectField(QStringLiteral("PBes"));
    typeText(QStringLiteral("Wegstück"));
    pressKey(Qt::Key_Tab);
    ASSERT_EQ(controls->ChildDB.State(), db::dsEdit);
    controlGrid->SelectField(QStringLiteral("PTyp"));
    pressKey(Qt::Key_F2);
    auto *combo = qobject_cast<QComboBox *>(controlGrid->OpenEditor());
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    ASSERT_TRUE(eventually([] { return QApplication::activePopupWidget() != nullptr; }));
    QTest::keyClick(combo->view(), Qt::Key_Home);
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Down); // "Pflichtstrecke", the third kind
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_TRUE(eventually([] { return QApplication::activePopupWidget() == nullptr; }));
    // Enter in the list chose the kind and saved nothing.
    EXPECT_EQ(controls->ChildDB.State(), db::dsEdit);
    EXPECT_EQ(Rows("PosBes", {"CodeNr", "PTyp", "PBes"}), QStringList{QStringLiteral("15|0|Wegstueck")});
    ASSERT_TRUE(activate(*controls));
    ASSERT_TRUE(eventually([] { return QApplication::focusWidget() != nullptr; }));
    // Enter saves the control (a second Enter when the cell editor was
    // still open and took the first).
    pressKey(Qt::Key_Return);
    if (controls->ChildDB.State() != db::dsBrowse)
        pressKey(Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return controls->ChildDB.State() == db::dsBrowse; }));
    // The first kind ("Posten") would be refused for code 15 with a message.
    EXPECT_EQ(Rows("PosBes", {"CodeNr", "PTyp", "PBes"}), QStringList{QStringLiteral("15|2|Wegstück")});
    EXPECT_EQ(program.messages.shown().size(), 0);
}

// The steps of the README's "A race, menu by menu" as the program has them:
// "Wettkampf > Neu" is the settings dialog itself; "Startliste >
// Organisation" holds the start of the first leg and needs "Vak"; a team
// needs a start number only while the column "Startnummer" is shown (also
// when only a runner of it changed); in
// "Bahnverteilung" the variants typed into the template teams (a click into
// each cell) go to every further team of each category under "Alle".
TEST(OrganiserReadme, TheStepsOfARaceAgreeWithTheProgram)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    // 1. The new event: its settings dialog, with the button for the cards.
    bool settingsSeen = false;
    whenModal<TRlyWKBearbeitenForm>([&](TRlyWKBearbeitenForm &form) {
        settingsSeen = true;
        EXPECT_NE(form.findChild<QPushButton *>(QStringLiteral("btn_SICfg")), nullptr);
        TypeInto(form.BezEdit(), QStringLiteral("Readme-Staffel"));
        TypeInto(form.DatumEdit(), QStringLiteral("14.06.2025"));
        TypeInto(form.NullzeitEdit(), QStringLiteral("09:00:00"));
        form.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
    });
    program.item("miWKNeu")->trigger();
    ASSERT_TRUE(settingsSeen);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    // 2.-6. Categories, clubs, a forked course of one part in three variants
    // (H21, three legs) and one in two variants (D21, two legs).
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 3}, {"StartNr1", -1},
                   {"StartZ1", 36000001}, {"NotStartZ1", 36000001}, {"Vakant", -1}, {"BahnNr1", 1}, {"BahnNr2", 1}, {"BahnNr3", 1}});
    AddRow("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 2}, {"StartNr1", -1},
                   {"StartZ1", 36000001}, {"NotStartZ1", 36000001}, {"Vakant", -1}, {"BahnNr1", 2}, {"BahnNr2", 2}});
    AddRow("Club", {{"ClubNr", 1}, {"Ort", "Zürich"}, {"Abk", "OLZ"}});
    AddRow("Bahnen", {{"BahnNr", 1}, {"Bez", "Gabel drei"}, {"AnzTb", 1}, {"AnzVar", 3}});
    AddRow("Bahnen", {{"BahnNr", 2}, {"Bez", "Gabel zwei"}, {"AnzTb", 1}, {"AnzVar", 2}});

    // 7. Start settings: only the first leg's start; "Vak" must be filled in.
    TChildForm *settings = program.open("miStlOrganisation");
    ASSERT_NE(settings, nullptr);
    auto *settingsGrid = MainGridOf(settings);
    ASSERT_NE(settingsGrid, nullptr);
    QStringList fields;
    for (int c = 0; c < settingsGrid->Model()->columnCount(); ++c)
        if (!settingsGrid->isColumnHidden(c))
            fields << settingsGrid->Model()->Columns().at(c).FieldName;
    EXPECT_EQ(fields, (QStringList{"KatNr", "KatLang", "TAnz", "BahnNr1", "StartZ1", "NotStartZ1", "Vakant"}));
    ASSERT_TRUE(ClickRowOf(settingsGrid, QStringLiteral("KatNr"), QStringLiteral("1")));
    settingsGrid->setFocus();
    TypeRow(settingsGrid, {{"StartZ1", QStringLiteral("10:00:00")}});
    program.messages.answer(mrOk, QStringLiteral("Feld: Vak"));
    pressKey(Qt::Key_Return);
    EXPECT_EQ(program.messages.pendingAnswers(), 0);
    EXPECT_EQ(settings->ChildDB.State(), db::dsEdit);
    settingsGrid->SelectField(QStringLiteral("Vakant"));
    typeText(QStringLiteral("0"));
    pressKey(Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return settings->ChildDB.State() == db::dsBrowse; }));
    EXPECT_EQ(Rows("Kat", {"KatNr", "StartZ1", "Vakant"}).first(), QStringLiteral("1|36000|0"));
    settings->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // 8. Teams before the draw: no start number needed while the column is
    // hidden; shown, a runner of a team without one is not stored.
    for (int team = 1; team <= 6; ++team) {
        const int kat = team <= 4 ? 1 : 2;
        AddRow("Teiln", {{"IdNr", team}, {"KatNr", kat}, {"ClubNr", 1}, {"StBez", QString::number(team)},
                         {"StartNr", -1}, {"StBlock", -1}, {"IstStartgeld", 0.0}});
        for (int leg = 1; leg <= (kat == 1 ? 3 : 2); ++leg)
            AddRow("TeilnSt", {{"IdNr", team * 10 + leg}, {"StIdNr", team}, {"LNr", leg}, {"Name", "Meier"},
                               {"Vorname", "Hans"}, {"Var", ""}});
    }
    auto *teams = dynamic_cast<TRlyMldTeilnehmerForm *>(program.open("miMldTeilnehmer"));
    ASSERT_NE(teams, nullptr);
    auto *runnerGrid = teams->findChild<TPmDBGrid *>(QStringLiteral("TeilnStDBGrid"));
    ASSERT_NE(runnerGrid, nullptr);
    QAction *showNumbers = teams->findChild<QAction *>(QStringLiteral("miShowStartnr"));
    ASSERT_NE(showNumbers, nullptr);
    ASSERT_FALSE(showNumbers->isChecked());
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "column shown" : "column hidden");
        if (shown)
            showNumbers->trigger();
        ASSERT_TRUE(activate(*teams));
        runnerGrid->setFocus();
        runnerGrid->SelectField(QStringLiteral("Vorname"));
        typeText(shown ? QStringLiteral("Fritz") : QStringLiteral("Urs"));
        if (shown)
            program.messages.answer(mrOk, QStringLiteral("Feld: Stnr"));
        pressKey(Qt::Key_Return);
        EXPECT_EQ(program.messages.pendingAnswers(), 0);
        // The runner's change is stored first; the team then waits for its number.
        EXPECT_TRUE(Rows("TeilnSt", {"Vorname"}).contains(shown ? QStringLiteral("Fritz") : QStringLiteral("Urs")));
        EXPECT_EQ(teams->ChildDB.State() == db::dsBrowse, !shown);
        if (shown) {
            pressKey(Qt::Key_Escape);
            pressKey(Qt::Key_Escape);
            showNumbers->trigger();
        }
    }
    teams->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // 9. Forkings under "Alle": the first team of each category typed (a
    // click into each leg cell), then every further team given its variants.
    auto *forks = dynamic_cast<TRlyBahnVerteilungForm *>(program.open("miBahnverteilung"));
    ASSERT_NE(forks, nullptr);
    auto *forkGrid = MainGridOf(forks);
    ASSERT_NE(forkGrid, nullptr);
    for (const auto &[team, variants] : {std::pair{1, QStringList{"A", "B", "C"}}, std::pair{5, QStringList{"B", "A"}}}) {
        ASSERT_TRUE(forks->ChildDB.Locate(QStringLiteral("IdNr"), team));
        forkGrid->setFocus();
        for (int leg = 1; leg <= variants.size(); ++leg) {
            const QModelIndex cell =
                forkGrid->Model()->index(forkGrid->currentIndex().row(), forkGrid->ColumnOfField(QStringLiteral("Var%1").arg(leg)));
            ClickCell(forkGrid, cell);
            typeText(variants.at(leg - 1));
        }
        pressKey(Qt::Key_Return);
        EXPECT_TRUE(eventually([&] { return forks->ChildDB.State() == db::dsBrowse; }));
    }
    bool askedTemplates = false;
    AnswerTemplateCount(askedTemplates, QStringLiteral("1"));
    ASSERT_TRUE(forks->miKOmbiAuto->isEnabled());
    forks->miKOmbiAuto->trigger();
    EXPECT_TRUE(askedTemplates);
    QStringList variants = Rows("TeilnSt", {"StIdNr", "LNr", "Var"});
    variants.sort();
    EXPECT_EQ(variants, (QStringList{"1|1|A", "1|2|B", "1|3|C", "2|1|A", "2|2|B", "2|3|C", "3|1|A", "3|2|B", "3|3|C",
                                     "4|1|A", "4|2|B", "4|3|C", "5|1|B", "5|2|A", "6|1|B", "6|2|A"}));
    EXPECT_EQ(program.messages.shown().size(), 2);
}

// The windows the organiser opens most, inside the real main window, open
// large enough for their German texts: the window stays on the screen (no
// larger than 1024 x 768), each grid shows at least three rows, each column
// title, each value and each label fits: a five-digit start number, the
// reserve team, the course names of the legs, also in the open cell editor.
TEST(OrganiserWindows, OpenLargeEnoughForTheirGermanTexts)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    program.main->setGeometry(0, 0, 1024, 768);
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 3}, {"StartZ1", 18000},
                   {"Vakant", 0}, {"StartNr1", -1}, {"BahnNr1", 1}, {"BahnNr2", 2}, {"BahnNr3", 2}});
    AddRow("Kat", {{"KatNr", 11000}, {"KatKurz", "Res"}, {"KatLang", "Reserve"}, {"AnzL", 1}, {"StartZ1", 18000},
                   {"Vakant", 0}});
    AddRow("Club", {{"ClubNr", 1}, {"Ort", "Zürich"}, {"Abk", "OLZ"}});
    for (int team = 1; team <= 2; ++team) {
        AddRow("Teiln", {{"IdNr", team}, {"KatNr", 1}, {"ClubNr", 1}, {"StBez", QString::number(team)},
                         {"StartNr", team == 1 ? 50001 : -1}, {"StBlock", -1}});
        for (int leg = 1; leg <= 3; ++leg)
            AddRow("TeilnSt", {{"IdNr", team * 10 + leg}, {"StIdNr", team}, {"LNr", leg}, {"Name", "Meier"},
                               {"Vorname", "Hans"}});
    }
    AddRow("Teiln", {{"IdNr", 3}, {"KatNr", 11000}, {"ClubNr", -1}, {"StBez", "Reserve"}, {"StartNr", -1}, {"StBlock", -1}});
    AddRow("TeilnSt", {{"IdNr", 31}, {"StIdNr", 3}, {"LNr", 1}, {"Name", "Reserve"}});
    for (int course = 1; course <= 2; ++course)
        AddRow("Bahnen", {{"BahnNr", course}, {"Bez", QStringLiteral("Bahn %1").arg(course)}, {"AnzTb", 1}, {"AnzVar", 1}});
    program.messages.allowUnexpected(true); // the font notice of the course windows, checked below
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry().intersected(QRect(0, 0, 1024, 768));
    for (const char *item : {"miMldTeilnehmer", "miStlErstellen", "miBahnBahnen", "miBahnverteilung", "miBahnKatzuBahn",
                             "miMldImportAlles"}) {
        SCOPED_TRACE(item);
        program.main->UpdateMenus();
        TChildFormAllg *w = program.openAny(item);
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().width() << "x" << w->frameGeometry().height();
        for (QTableView *grid : w->findChildren<QTableView *>()) {
            if (!grid->isVisible())
                continue;
            SCOPED_TRACE(grid->objectName().toStdString());
            EXPECT_GE(grid->viewport()->height(), 3 * grid->verticalHeader()->defaultSectionSize());
            const QFontMetrics metrics(grid->horizontalHeader()->font());
            const QFontMetrics cells(grid->font());
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                if (grid->isColumnHidden(c))
                    continue;
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                EXPECT_GE(grid->columnWidth(c), metrics.horizontalAdvance(title) + 6) << title.toStdString();
                for (int r = 0; r < grid->model()->rowCount(); ++r) {
                    const QString text = grid->model()->index(r, c).data().toString();
                    EXPECT_GE(grid->columnWidth(c), cells.horizontalAdvance(text) + 6)
                        << title.toStdString() << ": " << text.toStdString();
                }
            }
        }
        for (QLabel *label : w->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
        }
        Screenshot(*w, (std::string("Walk_Open_") + item + ".png").c_str());
        if (std::string(item) == "miBahnKatzuBahn") {
            // The course of a leg in the open cell editor: its name whole.
            auto *legs = MainGridOf(w);
            ASSERT_NE(legs, nullptr);
            ASSERT_TRUE(ClickRowOf(legs, QStringLiteral("KatKurz"), QStringLiteral("H21")));
            legs->SelectField(QStringLiteral("BahnNr2"));
            legs->setFocus();
            pressKey(Qt::Key_F2);
            auto *combo = qobject_cast<QComboBox *>(legs->OpenEditor());
            ASSERT_NE(combo, nullptr);
            QApplication::processEvents();
            EXPECT_EQ(combo->currentText(), QStringLiteral("Bahn 2"));
            EXPECT_GE(combo->lineEdit()->width(), combo->fontMetrics().horizontalAdvance(combo->currentText()) + 6)
                << combo->lineEdit()->width() << " for " << combo->currentText().toStdString();
            Screenshot(*w, "Walk_Open_miBahnKatzuBahn_Editor.png");
            pressKey(Qt::Key_Escape);
            pressKey(Qt::Key_Escape);
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Nothing but the font notice of the course windows, where the fonts of the
    // descriptions are missing.
    for (const auto &shown : program.messages.shown())
        EXPECT_TRUE(shown.text.contains(QStringLiteral("Font"))) << shown.text.toStdString();
}

namespace {

// The widgets of `window`'s tool bar that are not shown whole: cut by the
// window's edge or squeezed below the width they need, as "name: shown of
// needed".
QStringList ClippedToolBarWidgets(TChildFormAllg &window)
{
    QStringList clipped;
    for (QWidget *w : window.ControlBar1->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window) || w->parentWidget() == window.ControlBar1
            || w->parentWidget()->parentWidget() != window.ControlBar1)
            continue;   // the bars' rows themselves, the parts of a spin box
        const QRect inWindow(w->mapTo(&window, QPoint(0, 0)), w->size());
        const int needed = std::max(w->minimumSizeHint().width(), w->sizeHint().width());
        if (!window.rect().contains(inWindow) || w->width() < needed)
            clipped << QStringLiteral("%1 (%2): %3 of %4 at %5")
                           .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                           .arg(w->width())
                           .arg(needed)
                           .arg(inWindow.left());
    }
    return clipped;
}

} // namespace

// Windows whose panels are narrower than their tool bars, opened from the
// real main window on a 1024 x 768 screen: "Ergebnisse" (in its work mode and
// with a list) and "Ersatzposten" show every button and choice of their tool
// bars whole, and every item of their menu bars.
TEST(OrganiserWindows, ToolBarsShowEveryButtonWhole)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    program.main->setGeometry(0, 0, 1024, 768);
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry().intersected(QRect(0, 0, 1024, 768));
    for (const char *item : {"miZielErg", "miZielPosReserv"}) {
        SCOPED_TRACE(item);
        TChildFormAllg *w = program.openAny(item);
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();
        EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().width() << "x" << w->frameGeometry().height();
        EXPECT_EQ(ClippedToolBarWidgets(*w), QStringList()) << "work mode, window " << w->width();
        EXPECT_EQ(MenuItemsOutOfSight(QString::fromLatin1(item), *w), QStringList()) << "work mode, window " << w->width();
        Screenshot(*w, (std::string("Walk_Open_") + item + ".png").c_str());
        if (std::string(item) == "miZielErg") {
            // The statistics list: the window in report mode.
            QAction *statistics = w->findChild<QAction *>(QStringLiteral("miERgStatistik"));
            ASSERT_NE(statistics, nullptr);
            statistics->trigger();
            QApplication::processEvents();
            ASSERT_TRUE(w->IsReportMode());
            EXPECT_TRUE(screen.contains(w->frameGeometry())) << w->frameGeometry().width() << "x" << w->frameGeometry().height();
            EXPECT_EQ(ClippedToolBarWidgets(*w), QStringList()) << "report mode, window " << w->width();
            EXPECT_EQ(MenuItemsOutOfSight(QString::fromLatin1(item), *w), QStringList())
                << "report mode, window " << w->width();
            Screenshot(*w, "Walk_Open_miZielErg_Report.png");
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, OrganiserWalk, ::testing::Values("C", "de_DE"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param[0] == 'C' ? "C" : "German");
                         });

} // namespace rdesk::test
