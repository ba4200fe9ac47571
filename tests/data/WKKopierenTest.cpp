// Copying data of another event: each option, addresses that stay right,
// and copies that fail without touching the target.

#include "WKDatenFixture.h"

#include "data/WKKopieren.h"
#include "data/WKVerwaltung.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QFile>

namespace rdesk {
namespace {

constexpr int kSource = 1;
constexpr int kTarget = 2;

class WKKopieren : public test::WKDatenFixture
{
protected:
    WKKopieren()
    {
        makeDaten();
        cfg->Name = QStringLiteral("Quelle");
        EXPECT_EQ(createEvent(kSource), 0);
        const QString s = eventFolder(kSource);
        addRow(s, QStringLiteral("Adress"), {{"Name", "Clubadresse 1"}, {"Ort", "X"}});
        addRow(s, QStringLiteral("Adress"), {{"Name", "Clubadresse 2"}, {"Ort", "X"}});
        addRow(s, QStringLiteral("Adress"), {{"Name", "Laeuferadresse Quelle"}, {"Ort", "X"}});
        addRow(s, QStringLiteral("Club"), {{"ClubNr", 1}, {"Ort", "Baden"}, {"AdressIdNr", 1}, {"AdressIdNr2", 2}, {"AdressIdNr3", 99}});
        addRow(s, QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H21"}, {"StartNr1", 101}, {"BahnNr1", 5}, {"StartZ1", 360000}});
        addRow(s, QStringLiteral("Bahnen"), {{"BahnNr", 5}, {"Bez", "Bahn 5"}});
        addRow(s, QStringLiteral("Teiln"), {{"IdNr", 1}, {"StartNr", 101}, {"KatNr", 1}, {"ClubNr", 1}, {"Ziel1", 400000}, {"NcKen1", 3}});
        addRow(s, QStringLiteral("TeilnSt"), {{"IdNr", 1}, {"StIdNr", 1}, {"LNr", 1}, {"Name", "Quellenlaeufer"}, {"Var", "A"}, {"AdressIdNr", 3}});
        addRow(s, QStringLiteral("SITeiln"), {{"IdNr", 1}, {"SIKartenNr", 4711}});
        makeTarget();
    }
    ~WKKopieren() override { SetFileCopyFault({}); }

    // The target: a runner with an address, a club with another.
    void makeTarget()
    {
        cfg->SetDefaults();
        cfg->FileName.clear();
        cfg->Name = QStringLiteral("Ziel");
        if (QFileInfo::exists(eventFolder(kTarget)))
            messages.answer(mrYes, QStringLiteral("existiert bereits"));
        ASSERT_EQ(createEvent(kTarget), 0);
        const QString t = eventFolder(kTarget);
        addRow(t, QStringLiteral("Adress"), {{"Name", "Laeuferadresse Ziel"}, {"Ort", "X"}});
        addRow(t, QStringLiteral("Adress"), {{"Name", "alte Clubadresse"}, {"Ort", "X"}});
        addRow(t, QStringLiteral("Club"), {{"ClubNr", 7}, {"Ort", "Alt"}, {"AdressIdNr", 2}});
        addRow(t, QStringLiteral("Teiln"), {{"IdNr", 5}, {"StartNr", 5}});
        addRow(t, QStringLiteral("TeilnSt"), {{"IdNr", 5}, {"StIdNr", 5}, {"LNr", 1}, {"Name", "Ziellaeufer"}, {"AdressIdNr", 1}});
        ASSERT_EQ(open(kTarget), 0);
    }

    QStringList rows(int n, const QString &table, const QStringList &fields)
    {
        QStringList out;
        db::Table t;
        t.SetDatabaseName(eventFolder(n));
        t.SetTableName(table);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            QStringList values;
            for (const QString &f : fields)
                values << t.FieldByName(f).AsString();
            out << values.join(u'|');
        }
        return out;
    }
    // The name of the address a reference points to ("-" for none, "?" for missing).
    QString addressName(int n, const QVariant &ref)
    {
        if (ref.toInt() <= 0)
            return QString::number(ref.toInt());
        const QVariant name = value(eventFolder(n), QStringLiteral("Adress"), QStringLiteral("IdNr"), ref, QStringLiteral("Name"));
        return name.isValid() ? name.toString() : QStringLiteral("?");
    }
    QStringList dump(int n)
    {
        QStringList out;
        for (const QString &table : daten->TableNames) {
            db::Table t;
            t.SetDatabaseName(eventFolder(n));
            t.SetTableName(table);
            t.Open();
            for (t.First(); !t.Eof(); t.Next()) {
                QStringList values;
                for (int i = 0; i < t.FieldCount(); ++i)
                    values << t.Fields(i).AsString();
                out << table + u':' + values.join(u'|');
            }
        }
        out << readCfg(n, QStringLiteral("Name"));
        return out;
    }
    TCopyResult copy(const TWKKopierenOptions &o, const std::function<void(const char *)> &hook = {})
    {
        return CopyEvent(*daten, eventFolder(kSource), kTarget, o, nullptr, hook);
    }
    // The target of a copy stays the event it is: it keeps its identity, never
    // takes the source's (two events of one identity would take each other's
    // chip log cards), and a target without one gets one of its own.
    void expectTheTargetsOwnIdentity(const std::function<void()> &copyIt)
    {
        const QString eventId = QStringLiteral("EventId");
        const QString source = readCfg(kSource, eventId);
        const QString identity = readCfg(kTarget, eventId);
        ASSERT_FALSE(identity.isEmpty());
        ASSERT_NE(identity, source);
        copyIt();
        EXPECT_EQ(readCfg(kTarget, eventId), identity);
        removeCfg(kTarget, eventId);
        copyIt();
        const QString own = readCfg(kTarget, eventId);
        EXPECT_FALSE(own.isEmpty());
        EXPECT_NE(own, source);
        EXPECT_NE(own, identity);
    }
};

TWKKopierenOptions parts()
{
    TWKKopierenOptions o;
    o.alles = false;
    return o;
}

// The whole event: the target holds the source's rows and settings, and
// stays the event it is (its identity).
TEST_F(WKKopieren, TheWholeEventBecomesTheSource)
{
    TWKKopierenOptions o;
    expectTheTargetsOwnIdentity([&] {
        ASSERT_EQ(copy(o), TCopyResult::Copied);
        EXPECT_EQ(dump(kTarget), dump(kSource));
    });
}

// Settings only: WK.CFG of the source, the data version of the target; the
// target stays the event it is (its identity).
TEST_F(WKKopieren, SettingsKeepTheTargetsDataVersion)
{
    writeCfg(kSource, QStringLiteral("DBVersion"), QStringLiteral("V101"));
    TWKKopierenOptions o = parts();
    o.settings = true;
    expectTheTargetsOwnIdentity([&] {
        ASSERT_EQ(copy(o), TCopyResult::Copied);
        EXPECT_EQ(readCfg(kTarget, QStringLiteral("Name")), "Quelle");
        EXPECT_EQ(readCfg(kTarget, QStringLiteral("DBVersion")), CurrentDBVersion);
        EXPECT_EQ(rows(kTarget, QStringLiteral("Club"), {QStringLiteral("ClubNr")}), QStringList{"7"});
    });
}

// Clubs only: the clubs' addresses come along (a missing one becomes -1),
// the old club's address goes, and the runner keeps its own address.
TEST_F(WKKopieren, ClubsBringTheirAddressesAndRunnersKeepTheirs)
{
    TWKKopierenOptions o = parts();
    o.club = true;
    ASSERT_EQ(copy(o), TCopyResult::Copied);
    const QStringList club = rows(kTarget, QStringLiteral("Club"),
                                  {QStringLiteral("ClubNr"), QStringLiteral("AdressIdNr"), QStringLiteral("AdressIdNr2"),
                                   QStringLiteral("AdressIdNr3")});
    ASSERT_EQ(club.size(), 1);
    const QStringList refs = club.first().split(u'|');
    EXPECT_EQ(refs.at(0), "1");
    EXPECT_EQ(addressName(kTarget, refs.at(1)), "Clubadresse 1");
    EXPECT_EQ(addressName(kTarget, refs.at(2)), "Clubadresse 2");
    EXPECT_EQ(refs.at(3), "-1");
    const QVariant runnerRef = value(eventFolder(kTarget), QStringLiteral("TeilnSt"), QStringLiteral("IdNr"), 5,
                                     QStringLiteral("AdressIdNr"));
    EXPECT_EQ(addressName(kTarget, runnerRef), "Laeuferadresse Ziel");
    QStringList names = rows(kTarget, QStringLiteral("Adress"), {QStringLiteral("Name")});
    names.sort();
    EXPECT_EQ(names, (QStringList{"Clubadresse 1", "Clubadresse 2", "Laeuferadresse Ziel"}));
}

// Categories and teams with each of their options.
TEST_F(WKKopieren, CategoriesAndTeamsFollowTheirOptions)
{
    struct Case
    {
        const char *what;
        bool katAlles, katClearStl, bahnen, teiln, teilnAlles, clearZiel, clearStartNr;
        const char *kat;    // StartNr1|BahnNr1
        const char *team;   // StartNr|Ziel1|NcKen1 ("" without teams copied)
        const char *runner; // Name|Var
        int cards;
    };
    const Case cases[] = {
        {"categories complete without courses", true, false, false, false, true, false, false, "101|-1", "5|", "Ziellaeufer|", 0},
        {"categories and courses complete", true, false, true, false, true, false, false, "101|5", "5|", "Ziellaeufer|", 0},
        {"categories without start organisation", false, true, true, false, true, false, false, "-1|5", "5|", "Ziellaeufer|", 0},
        {"teams complete", true, false, true, true, true, false, false, "101|5", "101|400000|3", "Quellenlaeufer|A", 1},
        {"teams without finish times and numbers", true, false, false, true, false, true, true, "101|-1",
         "-1|36000001|0", "Quellenlaeufer|", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        makeTarget();
        TWKKopierenOptions o = parts();
        o.kat = o.club = true;
        o.katAlles = c.katAlles;
        o.katClearStl = c.katClearStl;
        o.bahnen = c.bahnen;
        o.teiln = c.teiln;
        o.teilnAlles = c.teilnAlles;
        o.teilnClearZiel = c.clearZiel;
        o.teilnClearStartNr = c.clearStartNr;
        ASSERT_EQ(copy(o), TCopyResult::Copied);
        EXPECT_EQ(rows(kTarget, QStringLiteral("Kat"), {QStringLiteral("StartNr1"), QStringLiteral("BahnNr1")}),
                  QStringList{QString::fromLatin1(c.kat)});
        const QStringList team = c.teiln ? rows(kTarget, QStringLiteral("Teiln"),
                                                {QStringLiteral("StartNr"), QStringLiteral("Ziel1"), QStringLiteral("NcKen1")})
                                         : QStringList{rows(kTarget, QStringLiteral("Teiln"), {QStringLiteral("StartNr")}).join(u',') + u'|'};
        EXPECT_EQ(team, QStringList{QString::fromLatin1(c.team)});
        EXPECT_EQ(rows(kTarget, QStringLiteral("TeilnSt"), {QStringLiteral("Name"), QStringLiteral("Var")}),
                  QStringList{QString::fromLatin1(c.runner)});
        EXPECT_EQ(rows(kTarget, QStringLiteral("SITeiln"), {QStringLiteral("IdNr")}).size(), c.cards);
        if (c.teiln) {
            const QVariant ref = value(eventFolder(kTarget), QStringLiteral("TeilnSt"), QStringLiteral("IdNr"), 1,
                                       QStringLiteral("AdressIdNr"));
            EXPECT_EQ(addressName(kTarget, ref), "Laeuferadresse Quelle");
        }
    }
}

// Categories copied without the teams into a target whose team names a
// category the source lacks: the category stays as it was and is named, but
// loses the courses it named when the courses are copied (they are the
// source's now); copied with the teams, the target's category goes with them.
TEST_F(WKKopieren, ACategoryTheTeamsNameStaysWithoutTheCoursesThatGo)
{
    const char *kept = "Kategorie wird noch von einer Staffel genannt: nicht geloescht";
    const char *noCourses = "Bahnen nicht behalten: die Bahnen wurden ersetzt";
    const struct
    {
        const char *what;
        bool bahnen, teiln;
        QStringList kat; // KatNr|BahnNr1
        QList<std::pair<const char *, const char *>> notes;
    } cases[] = {
        {"without courses", false, false, {"1|-1", "9|3"}, {{"9 D45 Damen 45", kept}}},
        {"with courses", true, false, {"1|5", "9|-1"}, {{"9 D45 Damen 45", kept}, {"9 D45 Damen 45", noCourses}}},
        {"with the teams", true, true, {"1|5"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        makeTarget();
        addRow(eventFolder(kTarget), QStringLiteral("Kat"),
               {{"KatNr", 9}, {"KatKurz", "D45"}, {"KatLang", "Damen 45"}, {"AnzL", 1}, {"BahnNr1", 3}});
        addRow(eventFolder(kTarget), QStringLiteral("Teiln"), {{"IdNr", 6}, {"StartNr", 6}, {"KatNr", 9}});
        TWKKopierenOptions o = parts();
        o.kat = true;
        o.bahnen = c.bahnen;
        o.teiln = c.teiln;
        o.club = c.teiln;
        QList<TCopyNote> notes;
        ASSERT_EQ(CopyEvent(*daten, eventFolder(kSource), kTarget, o, nullptr, {}, nullptr, &notes), TCopyResult::Copied);
        EXPECT_EQ(rows(kTarget, QStringLiteral("Kat"), {QStringLiteral("KatNr"), QStringLiteral("BahnNr1")}), c.kat);
        QList<std::pair<QString, QString>> got;
        for (const TCopyNote &n : notes)
            got.append({n.text, n.message});
        QList<std::pair<QString, QString>> expected;
        for (const auto &[text, message] : c.notes)
            expected.append({QString::fromLatin1(text), QString::fromLatin1(message)});
        EXPECT_EQ(got, expected);
    }
}

// Courses copied without the categories: the target's categories stay, but
// none names a course that went (a course of the same number is the source's
// now, not the one it named); each that named one is a note, as a category
// kept beside copied courses. A category that named none is no note.
TEST_F(WKKopieren, CoursesWithoutTheCategoriesLeaveNoCategoryOnACourseThatWent)
{
    const char *noCourses = "Bahnen nicht behalten: die Bahnen wurden ersetzt";
    const struct
    {
        const char *what;
        bool settings, club;
    } cases[] = {
        {"courses alone", false, false},
        {"courses with settings and clubs", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        makeTarget();
        const QString t = eventFolder(kTarget);
        addRow(t, QStringLiteral("Bahnen"), {{"BahnNr", 5}, {"Bez", "alte Bahn 5"}});
        addRow(t, QStringLiteral("Bahnen"), {{"BahnNr", 6}, {"Bez", "alte Bahn 6"}});
        addRow(t, QStringLiteral("Kat"), {{"KatNr", 3}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"BahnNr1", 5}, {"BahnNr3", 6}});
        addRow(t, QStringLiteral("Kat"), {{"KatNr", 4}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"BahnNr2", 6}});
        addRow(t, QStringLiteral("Kat"), {{"KatNr", 8}, {"KatKurz", "D45"}, {"BahnNr1", -1}});
        addRow(t, QStringLiteral("Teiln"), {{"IdNr", 6}, {"StartNr", 6}, {"KatNr", 3}});
        TWKKopierenOptions o = parts();
        o.bahnen = true;
        o.settings = c.settings;
        o.club = c.club;
        QList<TCopyNote> notes;
        ASSERT_EQ(CopyEvent(*daten, eventFolder(kSource), kTarget, o, nullptr, {}, nullptr, &notes), TCopyResult::Copied);
        EXPECT_EQ(rows(kTarget, QStringLiteral("Bahnen"), {QStringLiteral("BahnNr"), QStringLiteral("Bez")}),
                  QStringList{QStringLiteral("5|Bahn 5")});
        EXPECT_EQ(rows(kTarget, QStringLiteral("Kat"),
                       {QStringLiteral("KatNr"), QStringLiteral("KatKurz"), QStringLiteral("BahnNr1"),
                        QStringLiteral("BahnNr2"), QStringLiteral("BahnNr3")}),
                  (QStringList{"3|H21|-1|-1|-1", "4|D21|-1|-1|-1", "8|D45|-1||"}));
        QList<std::pair<QString, QString>> got;
        for (const TCopyNote &n : notes)
            got.append({n.text, n.message});
        const QList<std::pair<QString, QString>> expected{{QStringLiteral("3 H21 Herren"), QString::fromLatin1(noCourses)},
                                                          {QStringLiteral("4 D21 Damen"), QString::fromLatin1(noCourses)}};
        EXPECT_EQ(got, expected);
    }
}

// Categories and clubs copied without the teams go by number: a category or
// club the teams name that the source has under another name takes that
// name, and its teams with it; the note names old and new name and the
// teams. The same name in other letters or with blanks around it is no note.
TEST_F(WKKopieren, ACategoryOrClubTheTeamsNameThatTakesAnotherNameIsNamed)
{
    const char *katRenamed = "Kurzbezeichnung der Kategorie geaendert: ihre Staffeln wechseln mit";
    const char *clubRenamed = "Name des Vereins geaendert: seine Staffeln wechseln mit";
    const struct
    {
        const char *what;
        const char *kurz, *ort; // of category 1 and club 1 of the target
        QList<std::pair<const char *, const char *>> notes;
    } cases[] = {
        {"the same names", "h21 ", " baden", {}},
        {"other names", "D21", "Wettingen",
         {{"1 Wettingen -> Baden, Staffeln: 2", clubRenamed}, {"1 D21 -> H21, Staffeln: 2", katRenamed}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        makeTarget();
        const QString t = eventFolder(kTarget);
        addRow(t, QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", c.kurz}});
        addRow(t, QStringLiteral("Club"), {{"ClubNr", 1}, {"Ort", c.ort}});
        addRow(t, QStringLiteral("Teiln"), {{"IdNr", 6}, {"StartNr", 6}, {"KatNr", 1}, {"ClubNr", 1}});
        addRow(t, QStringLiteral("Teiln"), {{"IdNr", 8}, {"StartNr", 8}, {"KatNr", 1}, {"ClubNr", 1}});
        TWKKopierenOptions o = parts();
        o.kat = o.club = true;
        QList<TCopyNote> notes;
        ASSERT_EQ(CopyEvent(*daten, eventFolder(kSource), kTarget, o, nullptr, {}, nullptr, &notes), TCopyResult::Copied);
        // what is copied goes by number, as ever
        EXPECT_EQ(rows(kTarget, QStringLiteral("Kat"), {QStringLiteral("KatNr"), QStringLiteral("KatKurz")}),
                  QStringList{QStringLiteral("1|H21")});
        EXPECT_EQ(rows(kTarget, QStringLiteral("Club"), {QStringLiteral("ClubNr"), QStringLiteral("Ort")}),
                  QStringList{QStringLiteral("1|Baden")});
        QList<std::pair<QString, QString>> got;
        for (const TCopyNote &n : notes)
            got.append({n.text, n.message});
        QList<std::pair<QString, QString>> expected;
        for (const auto &[text, message] : c.notes)
            expected.append({QString::fromLatin1(text), QString::fromLatin1(message)});
        EXPECT_EQ(got, expected);
    }
}

// A copy that fails on a database error tells the window why (the window
// shows it with "Abgebrochen mit Fehler"); the target stays as it was.
TEST_F(WKKopieren, AFailedCopyTellsItsCause)
{
    makeTarget();
    const QStringList before = dump(kTarget);
    TWKKopierenOptions o = parts();
    o.kat = o.club = o.teiln = true;
    QString why;
    EXPECT_EQ(CopyEvent(*daten, eventFolder(kSource), kTarget, o, nullptr,
                        [](const char *step) {
                            if (qstrcmp(step, "teams") == 0)
                                throw db::EDBEngineError(int(db::ErrDiskFull), QStringLiteral("Teiln"), QString());
                        },
                        &why),
              TCopyResult::Failed);
    EXPECT_EQ(why, "Platten-Speicher zu klein");
    EXPECT_EQ(dump(kTarget), before);
}

// A copy that fails on its way (a file that cannot be written, a step that
// fails) or finds the target in use leaves the target as it was.
TEST_F(WKKopieren, AFailedCopyLeavesTheTargetUntouched)
{
    const QStringList before = dump(kTarget);
    SetFileCopyFault([](const QString &path) { return path.endsWith(QLatin1String("WK.CFG")); });
    EXPECT_EQ(copy(TWKKopierenOptions{}), TCopyResult::Failed);
    EXPECT_EQ(dump(kTarget), before);
    SetFileCopyFault({});

    TWKKopierenOptions o = parts();
    o.kat = o.club = o.teiln = true;
    EXPECT_EQ(copy(o, [](const char *step) {
                  if (qstrcmp(step, "teams") == 0)
                      throw std::runtime_error("disk full");
              }),
              TCopyResult::Failed);
    EXPECT_EQ(dump(kTarget), before);

    db::Table window;
    daten->AttachTable(window);
    window.SetTableName(QStringLiteral("Kat"));
    window.Open();
    EXPECT_EQ(copy(TWKKopierenOptions{}), TCopyResult::InUse);
    window.Close();
    EXPECT_EQ(dump(kTarget), before);
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("~*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace rdesk
