// Categories and clubs taken from last year's event through "Kopieren" of the
// event menu of the real main window, into an event whose teams were entered
// first (a realistic number of them). A category or club that a team names
// and last year's event lacks stays as it was, a category last year's event
// has with fewer legs keeps the legs of its teams, and the box after the copy
// names each of them; no team is left on a category or club that is gone, nor
// with more runner rows than its category has legs. The copy goes by number:
// a category or club of the teams that last year's event has under another
// name takes that name, and the box names it with its teams, and each short
// name two categories now share. Without teams the table is last year's, as
// ever. Courses taken alone leave no category naming a course that went, and
// the box names each category that named one.

#include "OrganiserProgram.h"

#include "frame/RlyWKKopieren.h"
#include "platform/db/Database.h"

#include "platform/MessageService.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>

namespace rdesk::test {
namespace {

constexpr int kLastYear = 2;
// teams besides the two the cases look at
constexpr int kMoreTeams = 2000;

QString LastYearsFolder()
{
    return paths::withoutSlash(UrWKDaten->DataFolderPath(std::uint16_t(kLastYear)));
}

// Appends a row to table `name` of the event folder `folder`, made with the
// defaults the categories and clubs windows give a new row.
void AddDefaultRow(const QString &folder, const char *name, const QList<std::pair<const char *, QVariant>> &values)
{
    db::Table t;
    t.SetDatabaseName(folder);
    t.SetTableName(QLatin1String(name));
    t.Open();
    t.Append();
    if (qstrcmp(name, "Kat") == 0)
        RlyWKDaten->SetKatDefaults(t);
    else
        RlyWKDaten->SetClubDefaults(t);
    for (const auto &[field, value] : values)
        t.FieldByName(QLatin1String(field)).SetValue(value);
    t.Post();
}

// Last year's event: H21 with two legs (this year three), D21, and the clubs
// Bern (with another spelling) and Thun.
void MakeLastYear()
{
    TRlyWKCfg cfg;
    cfg.WKNr = kLastYear;
    cfg.Name = QStringLiteral("Stadtstaffel 2024");
    ASSERT_EQ(UrWKDaten->CreateEventFolder(cfg), 0);
    const QString folder = LastYearsFolder();
    AddDefaultRow(folder, "Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 2}});
    AddDefaultRow(folder, "Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen Elite"}, {"AnzL", 3}});
    AddDefaultRow(folder, "Club", {{"ClubNr", 1}, {"Ort", QStringLiteral("Bern-Bümpliz")}, {"Abk", "OLB"}});
    AddDefaultRow(folder, "Club", {{"ClubNr", 2}, {"Ort", QStringLiteral("Thun")}, {"Abk", "OLT"}});
}

// Inserts into the open event the teams `named` (number -> name, category,
// club) and `teams` more numbered from `first`, whose category and club the
// SQL expressions `katOf` and `clubOf` of `i` (the team's number) give; then a
// runner row per leg of each team of the event.
void AddTeams(const QList<std::pair<int, QStringList>> &named, int first, int teams, const QString &katOf,
              const QString &clubOf)
{
    db::Table teiln;
    UrWKDaten->AttachTable(teiln);
    teiln.SetTableName(QStringLiteral("Teiln"));
    teiln.Open();
    db::Database &event = *teiln.GetDatabase();
    db::Transaction tx(event);
    for (const auto &[nr, values] : named)
        event.run(QStringLiteral("INSERT INTO Teiln (IdNr, StartNr, StBez, KatNr, ClubNr) VALUES (?, ?, ?, ?, ?)"),
                  {nr, nr, values.at(0), values.at(1).toInt(), values.at(2).toInt()});
    event.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                             "INSERT INTO Teiln (IdNr, StartNr, StBez, KatNr, ClubNr) "
                             "SELECT i, i, 'Staffel ' || i, %1, %2 FROM n")
                  .arg(katOf, clubOf),
              {first, first + teams - 1});
    event.run(QStringLiteral("WITH RECURSIVE leg(l) AS (SELECT 1 UNION ALL SELECT l + 1 FROM leg WHERE l < 10) "
                             "INSERT INTO TeilnSt (IdNr, StIdNr, LNr, Name) "
                             "SELECT t.IdNr * 10 + leg.l, t.IdNr, leg.l, 'Laeufer ' || t.IdNr || '/' || leg.l "
                             "FROM Teiln t JOIN Kat k ON k.KatNr = t.KatNr JOIN leg ON leg.l <= k.AnzL"));
    tx.commit();
}

// This year's event: H21 (three legs), H45, D45 (with a course) and the
// clubs Bern and Biel (with an address); with `teams`, "Bern H" in H21 and
// "Biel D" in D45 and a large field of other teams in both, each with a
// runner row per leg.
//
// Numbered `otherwise` than last year's: D21 as 1, H20 as 2 and H21 as 5
// (three legs each), the clubs Biel (with an address) as 1, Thun as 2 (as
// last year) and Bern as 7; with `teams`, "Bern H" in H21 of Bern and
// "Biel D" in D21 of Biel, the others in all three categories and in Biel
// and Thun.
void MakeThisYear(EmptyProgram &program, bool teams, bool otherwise = false)
{
    NewEvent(program);
    const QString folder = paths::withoutSlash(UrWKDaten->DataFolderPath(UrWKCfg->WKNr));
    AddRow("Adress", {{"Name", QStringLiteral("Kassier Biel")}, {"Ort", QStringLiteral("Biel")}});
    const int address = Rows("Adress", {"IdNr"}).value(0).toInt();
    if (otherwise) {
        AddDefaultRow(folder, "Kat", {{"KatNr", 1}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 3}});
        AddDefaultRow(folder, "Kat", {{"KatNr", 2}, {"KatKurz", "H20"}, {"KatLang", "Herren 20"}, {"AnzL", 3}});
        AddDefaultRow(folder, "Kat", {{"KatNr", 5}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 3}});
        AddDefaultRow(folder, "Club", {{"ClubNr", 1}, {"Ort", QStringLiteral("Biel")}, {"Abk", "OLV"}, {"AdressIdNr", address}});
        AddDefaultRow(folder, "Club", {{"ClubNr", 2}, {"Ort", QStringLiteral("Thun")}, {"Abk", "OLT"}});
        AddDefaultRow(folder, "Club", {{"ClubNr", 7}, {"Ort", QStringLiteral("Bern")}, {"Abk", "OLB"}});
        if (teams)
            AddTeams({{1, {"Bern H", "5", "7"}}, {2, {"Biel D", "1", "1"}}}, 3, kMoreTeams,
                     QStringLiteral("CASE i % 3 WHEN 0 THEN 1 WHEN 1 THEN 2 ELSE 5 END"),
                     QStringLiteral("CASE i % 2 WHEN 0 THEN 1 ELSE 2 END"));
        return;
    }
    AddDefaultRow(folder, "Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 3}});
    AddDefaultRow(folder, "Kat", {{"KatNr", 5}, {"KatKurz", "H45"}, {"KatLang", "Herren 45"}, {"AnzL", 2}});
    AddDefaultRow(folder, "Kat",
                  {{"KatNr", 9}, {"KatKurz", "D45"}, {"KatLang", "Damen 45"}, {"AnzL", 2}, {"Startgeld", 30.0}, {"BahnNr1", 4}});
    AddDefaultRow(folder, "Club", {{"ClubNr", 1}, {"Ort", QStringLiteral("Bern")}, {"Abk", "OLB"}});
    AddDefaultRow(folder, "Club", {{"ClubNr", 7}, {"Ort", QStringLiteral("Biel")}, {"Abk", "OLV"}, {"AdressIdNr", address}});
    if (teams)
        AddTeams({{1, {"Bern H", "1", "1"}}, {2, {"Biel D", "9", "7"}}}, 3, kMoreTeams,
                 QStringLiteral("CASE i % 2 WHEN 0 THEN 1 ELSE 9 END"), QStringLiteral("CASE i % 3 WHEN 0 THEN 1 ELSE 7 END"));
}

// The number of teams of the open event that `sql` counts.
int CountTeams(const char *sql)
{
    db::Table teiln;
    UrWKDaten->AttachTable(teiln);
    teiln.SetTableName(QStringLiteral("Teiln"));
    teiln.Open();
    return teiln.GetDatabase()->scalar(QLatin1String(sql)).toInt();
}

const QString kKeptHeading =
    QStringLiteral("Die Daten wurden kopiert. Was die Staffeln dieses Wettkampfes brauchen, bleibt:");

// "Kopieren" of the event menu: last year's event, the parts `parts` (check
// boxes), "Starten1" with the overwrite question answered (and, with
// `keptBox`, the box of what stayed), then "Schliessen".
void CopyThroughTheDialog(EmptyProgram &program, std::initializer_list<const char *> parts, bool keptBox)
{
    bool ran = false;
    whenModal<TRlyWKKopierenForm>([&](TRlyWKKopierenForm &form) {
        ran = true;
        form.fld_WKQuelle()->setCurrentIndex(form.fld_WKQuelle()->findText(QStringLiteral("Stadtstaffel 2024"),
                                                                           Qt::MatchContains));
        form.CheckBox("cb_Alles")->click();
        for (const char *part : parts)
            form.CheckBox(part)->click();
        program.messages.answer(mrYes, Translate(QStringLiteral("Der aktuelle Wettkampf wird mit den gewaehlten Daten ueberschrieben.")));
        if (keptBox)
            program.messages.answer(mrOk, Translate(kKeptHeading));
        form.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
        form.findChild<QPushButton *>(QStringLiteral("btn_Abbruch"))->click();
    });
    program.item("miWKKopieren")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(ran);
}

const char *const kCategoryKept = "Kategorie wird noch von einer Staffel genannt: nicht geloescht";
const char *const kClubKept = "Verein wird noch von einer Staffel genannt: nicht geloescht";
const char *const kLegsKept = "Anzahl Strecken nicht uebernommen: die Kategorie hat schon Staffeln";
const char *const kCoursesDropped = "Bahnen nicht behalten: die Bahnen wurden ersetzt";
const char *const kCategoryRenamed = "Kurzbezeichnung der Kategorie geaendert: ihre Staffeln wechseln mit";
const char *const kClubRenamed = "Name des Vereins geaendert: seine Staffeln wechseln mit";
const char *const kShortNameTwice = "Kurzbezeichnung jetzt doppelt: bitte eine der Kategorien aendern";

// The box of what the copy kept and moved, among the boxes `program` showed
// (empty when none).
QString KeptBox(const EmptyProgram &program)
{
    const QString heading = Translate(kKeptHeading);
    QString box;
    for (const ShownMessage &m : program.messages.shown())
        if (m.text.contains(heading))
            box = m.text;
    return box;
}

// The short name of category `n` of the large events: H20, D20, H25, D25 ...
QString LargeKurz(int n)
{
    return QStringLiteral("%1%2").arg(QChar(n % 2 ? u'H' : u'D')).arg(15 + 5 * ((n + 1) / 2));
}

// Last year's large event: the categories 1 to 20 (two legs) and the clubs 1
// to 40.
void MakeLargeLastYear()
{
    TRlyWKCfg cfg;
    cfg.WKNr = kLastYear;
    cfg.Name = QStringLiteral("Stadtstaffel 2024");
    ASSERT_EQ(UrWKDaten->CreateEventFolder(cfg), 0);
    const QString folder = LastYearsFolder();
    for (int n = 1; n <= 20; ++n)
        AddDefaultRow(folder, "Kat", {{"KatNr", n}, {"KatKurz", LargeKurz(n)}, {"KatLang", QStringLiteral("Kategorie %1").arg(n)}, {"AnzL", 2}});
    for (int n = 1; n <= 40; ++n)
        AddDefaultRow(folder, "Club", {{"ClubNr", n}, {"Ort", QStringLiteral("Ort %1").arg(n)}, {"Abk", QStringLiteral("OL%1").arg(n)}});
}

// This year's large event, numbered otherwise than last year's: the
// categories 1 to 20 (three legs) under the short names last year's event
// does not have, 21 to 30 (with a course) under those of last year's 1 to
// 10; the clubs 1 to 40 under other names, 41 to 50 besides; teams in all of
// them.
void MakeLargeThisYear(EmptyProgram &program)
{
    NewEvent(program);
    const QString folder = paths::withoutSlash(UrWKDaten->DataFolderPath(UrWKCfg->WKNr));
    for (int n = 1; n <= 30; ++n)
        AddDefaultRow(folder, "Kat",
                      {{"KatNr", n}, {"KatKurz", LargeKurz(n <= 20 ? n + 20 : n - 20)},
                       {"KatLang", QStringLiteral("Klasse %1").arg(n)}, {"AnzL", 3}, {"BahnNr1", n > 20 ? 4 : -1}});
    for (int n = 1; n <= 50; ++n)
        AddDefaultRow(folder, "Club", {{"ClubNr", n}, {"Ort", QStringLiteral("Ort %1").arg(n + 40)}, {"Abk", QStringLiteral("OL%1").arg(n + 40)}});
    AddTeams({}, 1, 3000, QStringLiteral("1 + i % 30"), QStringLiteral("1 + i % 50"));
}

// The size of the box of `shown` as the program shows it (a real message
// box over the main window).
QSize ShownSize(const ShownMessage &shown)
{
    QSize size;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            poll.stop();
            size = box->frameGeometry().size();
            box->button(QMessageBox::Ok)->click();
            return;
        }
    });
    poll.start();
    QtMessageService real;
    real.show({shown.caption, shown.text, shown.type, shown.buttons, shown.focused, shown.buttonTexts});
    return size;
}

} // namespace

TEST(EventCopy, CategoriesAndClubsThatTheTeamsNameStayAndAreNamed)
{
    const struct
    {
        const char *what;
        std::initializer_list<const char *> parts;
        bool teams;
        bool otherwise; // this year's event numbered otherwise than last year's
        QStringList categories; // number, short name, legs, fee, course of leg 1
        QStringList clubs;      // number, place, address
        QList<std::pair<QString, const char *>> named; // the box's rows
        const char *bielKat, *bielClub; // what the team window shows of "Biel D"
    } cases[] = {
        // H21 keeps its short name: no row for it
        {"categories", {"cb_Kat"}, true, false,
         {"1|H21|3|0|-1", "2|D21|3|0|-1", "9|D45|2|30|4"},
         {"1|Bern|", "7|Biel|Kassier Biel"},
         {{QStringLiteral("9 D45 Damen 45"), kCategoryKept}, {QStringLiteral("1 Strecken: 2"), kLegsKept}},
         "D45", "OLV Biel"},
        // Bern is "Bern-Bümpliz" last year: its teams are named with it
        {"clubs", {"cb_Club"}, true, false,
         {"1|H21|3|0|-1", "5|H45|2|0|-1", "9|D45|2|30|4"},
         {"1|Bern-Bümpliz|", "2|Thun|", "7|Biel|Kassier Biel"},
         {{QStringLiteral("7 OLV Biel"), kClubKept},
          {QStringLiteral("1 OLB Bern -> OLB Bern-Bümpliz, Staffeln: 668"), kClubRenamed}},
         "D45", "OLV Biel"},
        {"categories and clubs", {"cb_Kat", "cb_Club"}, true, false,
         {"1|H21|3|0|-1", "2|D21|3|0|-1", "9|D45|2|30|4"},
         {"1|Bern-Bümpliz|", "2|Thun|", "7|Biel|Kassier Biel"},
         {{QStringLiteral("9 D45 Damen 45"), kCategoryKept},
          {QStringLiteral("1 Strecken: 2"), kLegsKept},
          {QStringLiteral("7 OLV Biel"), kClubKept},
          {QStringLiteral("1 OLB Bern -> OLB Bern-Bümpliz, Staffeln: 668"), kClubRenamed}},
         "D45", "OLV Biel"},
        // the courses alone: D45 named a course that went (this year's
        // courses are last year's now); with or without teams
        {"courses", {"cb_Bahnen"}, true, false,
         {"1|H21|3|0|-1", "5|H45|2|0|-1", "9|D45|2|30|-1"},
         {"1|Bern|", "7|Biel|Kassier Biel"},
         {{QStringLiteral("9 D45 Damen 45"), kCoursesDropped}},
         "D45", "OLV Biel"},
        {"courses without teams", {"cb_Bahnen"}, false, false,
         {"1|H21|3|0|-1", "5|H45|2|0|-1", "9|D45|2|30|-1"},
         {"1|Bern|", "7|Biel|Kassier Biel"},
         {{QStringLiteral("9 D45 Damen 45"), kCoursesDropped}},
         nullptr, nullptr},
        {"categories and clubs without teams", {"cb_Kat", "cb_Club"}, false, false,
         {"1|H21|2|0|-1", "2|D21|3|0|-1"},
         {"1|Bern-Bümpliz|", "2|Thun|"},
         {}, nullptr, nullptr},
        // the numbers go as they are: this year's D21 and H20 take last
        // year's H21 and D21 with their teams, this year's H21 stays beside
        // last year's; Biel takes Bern-Bümpliz, Thun stays Thun (no row)
        {"numbered otherwise", {"cb_Kat", "cb_Club"}, true, true,
         {"1|H21|3|0|-1", "2|D21|3|0|-1", "5|H21|3|0|-1"},
         {"1|Bern-Bümpliz|", "2|Thun|", "7|Bern|"},
         {{QStringLiteral("5 H21 Herren"), kCategoryKept},
          {QStringLiteral("1 D21 Damen -> H21 Herren Elite, Staffeln: 668"), kCategoryRenamed},
          {QStringLiteral("1 Strecken: 2"), kLegsKept},
          {QStringLiteral("2 H20 Herren 20 -> D21 Damen Elite, Staffeln: 667"), kCategoryRenamed},
          {QStringLiteral("1 H21 Herren Elite / 5 H21 Herren"), kShortNameTwice},
          {QStringLiteral("1 OLV Biel -> OLB Bern-Bümpliz, Staffeln: 1001"), kClubRenamed},
          {QStringLiteral("7 OLB Bern"), kClubKept}},
         "H21", "OLB Bern-Bümpliz"},
        {"numbered otherwise without teams", {"cb_Kat", "cb_Club"}, false, true,
         {"1|H21|2|0|-1", "2|D21|3|0|-1"},
         {"1|Bern-Bümpliz|", "2|Thun|"},
         {}, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        MakeLastYear();
        MakeThisYear(program, c.teams, c.otherwise);
        const QStringList teamsBefore = Rows("Teiln", {"IdNr", "KatNr", "ClubNr"});
        const int runnersBefore = int(Rows("TeilnSt", {"IdNr"}).size());
        CopyThroughTheDialog(program, c.parts, !c.named.isEmpty());
        EXPECT_EQ(program.messages.pendingAnswers(), 0);

        QStringList categories;
        for (const QString &row : Rows("Kat", {"KatNr", "KatKurz", "AnzL", "Startgeld", "BahnNr1"}))
            categories << row.section(u'|', 0, 2) + u'|' + QString::number(row.section(u'|', 3, 3).toDouble()) + u'|'
                              + row.section(u'|', 4);
        EXPECT_EQ(categories, c.categories);
        QStringList clubs;
        for (const QString &row : Rows("Club", {"ClubNr", "Ort", "AdressIdNr"})) {
            if (row.startsWith(QLatin1String("0|")))
                continue; // the vacant club
            // the name of the club's address
            const QStringList address =
                Rows("Adress", {"IdNr", "Name"}).filter(QRegularExpression(QStringLiteral("^%1\\|").arg(row.section(u'|', 2))));
            clubs << row.section(u'|', 0, 1) + u'|' + (address.size() == 1 ? address.first().section(u'|', 1) : QString());
        }
        EXPECT_EQ(clubs, c.clubs);

        // the teams are as they were, none on a category or club that is gone,
        // none with more runner rows than its category has legs
        EXPECT_EQ(Rows("Teiln", {"IdNr", "KatNr", "ClubNr"}), teamsBefore);
        EXPECT_EQ(int(Rows("TeilnSt", {"IdNr"}).size()), runnersBefore);
        EXPECT_EQ(CountTeams("SELECT COUNT(*) FROM Teiln WHERE KatNr NOT IN (SELECT KatNr FROM Kat)"), 0);
        EXPECT_EQ(CountTeams("SELECT COUNT(*) FROM Teiln WHERE ClubNr NOT IN (SELECT ClubNr FROM Club)"), 0);
        EXPECT_EQ(CountTeams("SELECT COUNT(*) FROM Teiln t JOIN Kat k ON k.KatNr = t.KatNr "
                             "WHERE (SELECT COUNT(*) FROM TeilnSt s WHERE s.StIdNr = t.IdNr) > k.AnzL"),
                  0);

        // the box names what stayed and what moved, and nothing else
        const QString box = KeptBox(program);
        EXPECT_EQ(box.isEmpty(), c.named.isEmpty()) << box.toStdString();
        QStringList named; // each row with the message above it
        QString message;
        for (const QString &line : box.split(QStringLiteral("\r\n")).mid(1)) {
            if (line.startsWith(QLatin1String("    ")))
                named << line.trimmed() + QStringLiteral(" / ") + message;
            else if (!line.isEmpty())
                message = line;
        }
        QStringList expected;
        for (const auto &[text, said] : c.named)
            expected << text + QStringLiteral(" / ") + Translate(QLatin1String(said));
        named.sort();
        expected.sort();
        EXPECT_EQ(named, expected) << box.toStdString();

        // "Biel D" shows its category and club in the team window (as they
        // are named now)
        if (c.teams) {
            TChildForm *teams = program.open("miMldTeilnehmer");
            ASSERT_NE(teams, nullptr);
            auto *grid = teams->findChild<TPmDBGrid *>(QStringLiteral("ChildDBGrid"));
            ASSERT_NE(grid, nullptr);
            const QModelIndex kat = CellOf(grid, QStringLiteral("StBez"), QStringLiteral("Biel D"), QStringLiteral("KatNr"));
            ASSERT_TRUE(kat.isValid());
            EXPECT_EQ(kat.data().toString().trimmed(), QString::fromUtf8(c.bielKat));
            const QModelIndex club = CellOf(grid, QStringLiteral("StBez"), QStringLiteral("Biel D"), QStringLiteral("ClubNr"));
            ASSERT_TRUE(club.isValid());
            EXPECT_EQ(club.data().toString().trimmed(), QString::fromUtf8(c.bielClub));
            teams->close();
            QApplication::processEvents();
        }
    }
}

// Last year's categories and clubs taken into a large field numbered
// otherwise, with the courses: every kind of row at once, and many of each.
// The box names each message with as many rows as keep it inside a screen of
// 1024 x 768, and counts the others; no row goes unsaid.
TEST(EventCopy, ABoxOfManyMovedAndKeptRowsFitsTheSmallestScreen)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    MakeLargeLastYear();
    MakeLargeThisYear(program);
    const QStringList teamsBefore = Rows("Teiln", {"IdNr", "KatNr", "ClubNr"});
    CopyThroughTheDialog(program, {"cb_Kat", "cb_Club", "cb_Bahnen"}, true);
    EXPECT_EQ(program.messages.pendingAnswers(), 0);
    EXPECT_EQ(Rows("Teiln", {"IdNr", "KatNr", "ClubNr"}), teamsBefore);

    // each message with the rows it names and the rows it counts
    const QString box = KeptBox(program);
    ASSERT_FALSE(box.isEmpty());
    const QString rest = Translate(QStringLiteral("weitere Zeilen:")) + u' ';
    QMap<QString, std::pair<int, int>> rows; // message -> named, counted
    QString message;
    for (const QString &line : box.split(QStringLiteral("\r\n")).mid(1)) {
        if (line.startsWith(QLatin1String("    ") + rest))
            rows[message].second += line.trimmed().mid(rest.size()).toInt();
        else if (line.startsWith(QLatin1String("    ")))
            ++rows[message].first;
        else if (!line.isEmpty())
            message = line;
    }
    const struct
    {
        const char *message;
        int rows;
    } expected[] = {
        {kClubRenamed, 40}, {kClubKept, 10}, {kCategoryRenamed, 20}, {kLegsKept, 20},
        {kCategoryKept, 10}, {kCoursesDropped, 10}, {kShortNameTwice, 10},
    };
    QStringList messages;
    for (const auto &e : expected) {
        const QString said = Translate(QLatin1String(e.message));
        messages << said;
        EXPECT_GE(rows.value(said).first, 1) << e.message;
        EXPECT_EQ(rows.value(said).first + rows.value(said).second, e.rows) << e.message;
    }
    EXPECT_EQ(QStringList(rows.keys()).size(), messages.size()) << box.toStdString();

    const auto shown = std::find_if(program.messages.shown().begin(), program.messages.shown().end(),
                                    [&](const ShownMessage &m) { return m.text == box; });
    ASSERT_NE(shown, program.messages.shown().end());
    const QSize size = ShownSize(*shown);
    ASSERT_TRUE(size.isValid());
    // a title bar above it
    EXPECT_LE(size.width(), 1024);
    EXPECT_LE(size.height() + 30, 768) << box.toStdString();
}

} // namespace rdesk::test
