// One rule decides who each person and each team of a file is, over the
// whole event, in both windows and every kind of file: the spelling the
// event stores goes before a folded one ("Müller" and "Mueller" are two
// persons where both are there), a person the file places in another team
// keeps her values there, two runners fitting one person by her id take
// nothing of hers, a line means the team of its club whose runners it names
// (not the team a start number or a stale entry id points at), and a leg
// that has a finish or a read-out and gets another runner is named.

#include "PersonRuleFixture.h"

#include <QSqlQuery>

using namespace rdesk;
using namespace rdesk::test::personrule;

namespace {

class EventMatcher : public PersonRule
{
protected:
    // A team of a file: its start number, designation, club, category,
    // entry id, the start number an entry list gives it (empty: none) and
    // the legs it gives.
    struct FileTeam
    {
        int startNr = 5;
        QString bez = QStringLiteral("alt");
        int club = 7, kat = 1;
        QString entryId = QStringLiteral("E5"), bib = {};
        QList<FileLeg> legs;
    };

    // Team 6 ("zwei", IdNr 2) of `club` (8: "OLB Bern", added) in category 1
    // with its entry id E6 and the runners named, each with the given name
    // "Vor" unless the name carries one ("Jaeger Lea").
    void teamSix(int club, const QStringList &names)
    {
        if (club == 8)
            addClub(8, QStringLiteral("Bern"), QStringLiteral("OLB"));
        addTeam(2, 6, 1, club, QStringLiteral("zwei"));
        setRow("Teiln", QStringLiteral("StartNr"), 6, {{QStringLiteral("Text3"), QStringLiteral("E6")}});
        for (int leg = 1; leg <= names.size(); ++leg) {
            const QStringList name = names.at(leg - 1).split(u' ');
            addRunner(10 + leg, 2, leg, name.at(0), name.value(1, QStringLiteral("Vor")));
        }
    }
    void setRunnerOf(int startNr, int leg, const QVariantMap &values)
    {
        setRow("TeilnSt", QStringLiteral("IdNr"), runner(startNr, leg, "IdNr").toInt(), values);
    }
    // The runner of a leg with what was typed for her, as `stored` gives it.
    QStringList storedOf(int startNr, int leg)
    {
        QStringList values;
        for (const char *name : {"Name", "Vorname", "SIKartenNr", "MietSIKarte", "Jgg", "Text1", "DBIdNr"})
            values << runner(startNr, leg, name);
        return values;
    }

    // A file of the teams in the kind given.
    QString fileOf(Kind kind, const QList<FileTeam> &teams)
    {
        if (kind == Kind::TeamCsv) {
            QStringList lines;
            for (const FileTeam &t : teams) {
                QList<Columns> groups;
                for (const FileLeg &l : t.legs)
                    groups << Columns{{LcName, l.name}, {LcVorname, l.vorname}, {LcChip, l.card}, {LcDbId, l.id}};
                lines << teamLine({{TcStnr, QString::number(t.startNr)}, {TcBez, t.bez}, {TcClubNr, QString::number(t.club)},
                                   {TcKatNr, QString::number(t.kat)}},
                                  groups);
            }
            return write("teams.csv", teamFile(lines));
        }
        if (kind == Kind::RunnerCsv) {
            QString text = daten->WriteTeilnStHeader(TInterfaceOptions{}) + QStringLiteral("\r\n");
            for (const FileTeam &t : teams)
                for (const FileLeg &l : t.legs)
                    text += QStringLiteral("%1;%2;%3;%4;;;%5;;%6;;;;;;;;\r\n").arg(t.startNr).arg(l.leg).arg(l.name, l.vorname, l.card, l.id);
            return write("runners.csv", text.toUtf8());
        }
        QString body;
        for (const int clubNr : {7, 8}) {
            QString entries;
            for (const FileTeam &t : teams) {
                if (t.club != clubNr)
                    continue;
                QString persons;
                for (const FileLeg &l : t.legs)
                    persons += entryPerson(l);
                entries += QStringLiteral("<Entry>%1%2<TeamName>%3 %4</TeamName>%5<EntryClass><ClassShortName>%6"
                                          "</ClassShortName></EntryClass></Entry>")
                               .arg(t.entryId.isEmpty() ? QString() : QStringLiteral("<EntryId>%1</EntryId>").arg(t.entryId),
                                    t.bib.isEmpty() ? QString() : QStringLiteral("<BibNumber>%1</BibNumber>").arg(t.bib),
                                    clubNr == 7 ? QStringLiteral("OLZ Zürich") : QStringLiteral("OLB Bern"), t.bez, persons,
                                    t.kat == 1 ? QStringLiteral("H21") : QStringLiteral("D21"));
            }
            if (entries.isEmpty())
                continue;
            body += clubNr == 7 ? olz(entries)
                              : QStringLiteral("<ClubEntry>") + club(8, QStringLiteral("OLB Bern"), QStringLiteral("OLB"))
                                    + entries + QStringLiteral("</ClubEntry>");
        }
        return write("list.xml", doc(body));
    }
    // The runners of a team by leg, as "name vorname".
    QStringList namesOf(int startNr)
    {
        QStringList names;
        for (int leg = 1; leg <= 3; ++leg)
            names << (runner(startNr, leg, "Name") + u' ' + runner(startNr, leg, "Vorname")).trimmed();
        return names;
    }
    static QList<FileLeg> alt() { return {{1, "Alt1", "Vor"}, {2, "Alt2", "Vor"}, {3, "Alt3", "Vor"}}; }
    static QList<FileLeg> sechs() { return {{1, "Sechs1", "Vor"}, {2, "Sechs2", "Vor"}, {3, "Sechs3", "Vor"}}; }
};

// Two persons whose names fold alike are two persons: the spelling the event
// stores decides first, a folded spelling finds a person only where no
// person of the exact spelling is there. "Müller Jan" (leg 1) and "Mueller
// Jan" (leg 2) exchanged by the file take their values along, also where
// the file gives each his own id; Müller leaving while Mueller moves to leg
// 1 leaves Mueller his values and names Müller; "Oersted" is "Ørsted" where
// the event has no "Oersted".
TEST_F(EventMatcher, TheStoredSpellingDecidesBeforeAFoldedOne)
{
    const struct
    {
        const char *what;
        QList<FileLeg> file;
        QStringList leg1, leg2;
        QString gone; // named as no longer in the team (with his card)
    } cases[] = {
        {"exchanged, each with his id",
         {{1, "Mueller", "Jan", "M-2"}, {2, "Müller", "Jan", "M-1"}, {3, "Alt3", "Vor"}},
         person("Mueller", "Jan", 222, "M-2"),
         person("Müller", "Jan", 111, "M-1"),
         {}},
        {"exchanged without ids",
         {{1, "Mueller", "Jan"}, {2, "Müller", "Jan"}, {3, "Alt3", "Vor"}},
         person("Mueller", "Jan", 222, "M-2"),
         person("Müller", "Jan", 111, "M-1"),
         {}},
        {"Müller leaves, Mueller to leg 1",
         {{1, "Mueller", "Jan"}, {2, "Neu", "Vor"}, {3, "Alt3", "Vor"}},
         person("Mueller", "Jan", 222, "M-2"),
         newcomer("Neu", "Vor", ""),
         QStringLiteral("Müller Jan, %1 111").arg(Translate("Chip"))},
    };
    for (const auto &c : cases) {
        eachPath(c.what, [&](Kind kind) {
            setRunner(1, typedValues(111, QStringLiteral("M-1")));
            setRunner(1, {{QStringLiteral("Name"), QStringLiteral("Müller")}, {QStringLiteral("Vorname"), QStringLiteral("Jan")}});
            setRunner(2, typedValues(222, QStringLiteral("M-2")));
            setRunner(2, {{QStringLiteral("Name"), QStringLiteral("Mueller")}, {QStringLiteral("Vorname"), QStringLiteral("Jan")}});
            const Run run = read(kind, file(kind, c.file));
            EXPECT_EQ(stored(1), c.leg1) << shown(run);
            EXPECT_EQ(stored(2), c.leg2) << shown(run);
            EXPECT_EQ(hasRow(run.rows, QStringLiteral("Müller Jan"), gone()), !c.gone.isEmpty()) << shown(run);
            if (!c.gone.isEmpty()) {
                EXPECT_TRUE(hasRow(run.rows, c.gone, gone())) << shown(run);
            }
            EXPECT_FALSE(hasRow(run.rows, QStringLiteral("Mueller Jan"), gone())) << shown(run);
        });
    }
    eachPath("Ørsted written Oersted", [&](Kind kind) {
        setRunner(1, typedValues(111, QStringLiteral("A-1")));
        setRunner(1, {{QStringLiteral("Name"), QStringLiteral("Ørsted")}, {QStringLiteral("Vorname"), QStringLiteral("Åse")}});
        const Run run = read(kind, file(kind, {{1, "Oersted", "Aase"}, {2, "Alt2", "Vor"}, {3, "Alt3", "Vor"}}));
        EXPECT_EQ(stored(1), person("Oersted", "Aase", 111, "A-1")) << shown(run);
        EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
    });
}

// Across two clubs: "Jäger Lea" runs for OLZ, "Jaeger Lea" for OLB; the file
// places Jaeger in OLZ's team and gives OLB's leg to a newcomer. Jaeger takes
// her values along, and Jäger, who left, is named.
TEST_F(EventMatcher, FoldedTwinsOfTwoClubsAreTwoPersons)
{
    eachPath("Jaeger to OLZ", [&](Kind kind) {
        setRunner(1, typedValues(111, QStringLiteral("J-1")));
        setRunner(1, {{QStringLiteral("Name"), QStringLiteral("Jäger")}, {QStringLiteral("Vorname"), QStringLiteral("Lea")}});
        teamSix(8, {"Jaeger Lea", "Sechs2", "Sechs3"});
        setRunnerOf(6, 1, typedValues(666, QStringLiteral("J-6")));
        FileTeam five, six;
        five.legs = {{1, "Jaeger", "Lea"}, {2, "Alt2", "Vor"}, {3, "Alt3", "Vor"}};
        six.startNr = 6, six.bez = QStringLiteral("zwei"), six.club = 8, six.entryId = QStringLiteral("E6");
        six.legs = {{1, "Neu", "Vor"}, {2, "Sechs2", "Vor"}, {3, "Sechs3", "Vor"}};
        const Run run = read(kind, fileOf(kind, {five, six}));
        EXPECT_EQ(stored(1), person("Jaeger", "Lea", 666, "J-6")) << shown(run);
        EXPECT_EQ(storedOf(6, 1), newcomer("Neu", "Vor", "")) << shown(run);
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("Jäger Lea, %1 111").arg(Translate("Chip")), gone())) << shown(run);
        EXPECT_FALSE(hasRow(run.rows, QStringLiteral("Jaeger Lea"), gone())) << shown(run);
    });
}

// Persons whose names fold alike, in two teams (of two clubs or of one), are
// each found by her own spelling first, over the whole event, and by her own
// id where the file gives one; only who is left over is found by the name
// folded. Nobody's typed values or read-out go to another person: each ends
// on the row of the person she was typed for, wherever the file places her,
// in every kind of file and whatever the order of its teams. Where the file
// names persons only folded and cannot tell which, everyone keeps her
// values and a row says so.
TEST_F(EventMatcher, FoldAlikeNamesAreEachFoundByTheirOwnSpellingFirst)
{
    const QString moved = QStringLiteral("Laeufer in der Datei in einer anderen Staffel: seine Angaben gehen mit");
    const QString unclear = QStringLiteral("Name der Datei nur in anderer Schreibweise der Umlaute und nicht zu "
                                           "unterscheiden: die Laeufer behalten ihre Angaben, keiner uebernimmt sie");
    // a person typed for a leg: her card, rented flag, year, free field and
    // id T<card> (typedValues), and a read-out of her card
    struct Typed
    {
        int startNr, leg;
        const char *name, *vorname;
        int card;
    };
    // where the person of a card ends, named as the file (or the event) names her
    struct End
    {
        int card, startNr, leg;
        const char *name, *vorname;
    };
    const auto leg = [](int l, const char *name, const char *vorname, const char *id = "") {
        return FileLeg{l, QString::fromUtf8(name), QString::fromUtf8(vorname), QString::fromUtf8(id)};
    };
    const auto team = [](int startNr, int club, const char *bez, const char *entryId, const QList<FileLeg> &legs) {
        FileTeam t;
        t.startNr = startNr, t.club = club, t.bez = QLatin1String(bez), t.entryId = QLatin1String(entryId), t.legs = legs;
        return t;
    };
    const struct
    {
        const char *what;
        int sixClub; // 8: team 6 of OLB Bern, else of OLZ
        QList<Typed> typed;
        QList<FileTeam> file;
        QList<End> ends;
        int changed; // runner rows the read changes
        QList<std::pair<const char *, QString>> said; // rows: a name and the message
        bool teamFile = true; // a team file gives every leg from leg 1
    } cases[] = {
        {"Jäger of OLZ and Jaeger of OLB exchanged",
         8,
         {{5, 1, "Jäger", "Lea", 111}, {6, 1, "Jaeger", "Lea", 666}},
         {team(5, 7, "alt", "E5", {leg(1, "Jaeger", "Lea"), leg(2, "Alt2", "Vor"), leg(3, "Alt3", "Vor")}),
          team(6, 8, "zwei", "E6", {leg(1, "Jäger", "Lea"), leg(2, "Sechs2", "Vor"), leg(3, "Sechs3", "Vor")})},
         {{111, 6, 1, "Jäger", "Lea"}, {666, 5, 1, "Jaeger", "Lea"}},
         2,
         {{"Jäger Lea", moved}, {"Jaeger Lea", moved}}},
        {"Jäger of OLZ and Jaeger of OLB exchanged, each with her own id",
         8,
         {{5, 1, "Jäger", "Lea", 111}, {6, 1, "Jaeger", "Lea", 666}},
         {team(5, 7, "alt", "E5", {leg(1, "Jaeger", "Lea", "T666"), leg(2, "Alt2", "Vor"), leg(3, "Alt3", "Vor")}),
          team(6, 8, "zwei", "E6", {leg(1, "Jäger", "Lea", "T111"), leg(2, "Sechs2", "Vor"), leg(3, "Sechs3", "Vor")})},
         {{111, 6, 1, "Jäger", "Lea"}, {666, 5, 1, "Jaeger", "Lea"}},
         2,
         {{"Jäger Lea", moved}, {"Jaeger Lea", moved}}},
        {"Jäger and Jaeger exchanged, both written Jaeger, each with her own id",
         8,
         {{5, 1, "Jäger", "Lea", 111}, {6, 1, "Jaeger", "Lea", 666}},
         {team(5, 7, "alt", "E5", {leg(1, "Jaeger", "Lea", "T666"), leg(2, "Alt2", "Vor"), leg(3, "Alt3", "Vor")}),
          team(6, 8, "zwei", "E6", {leg(1, "Jaeger", "Lea", "T111"), leg(2, "Sechs2", "Vor"), leg(3, "Sechs3", "Vor")})},
         {{111, 6, 1, "Jaeger", "Lea"}, {666, 5, 1, "Jaeger", "Lea"}},
         2,
         {{"Jäger Lea", moved}, {"Jaeger Lea", moved}}},
        {"Müller and Mueller of two teams of OLZ exchanged",
         7,
         {{5, 1, "Müller", "Jan", 111}, {6, 1, "Mueller", "Jan", 666}},
         {team(5, 7, "alt", "E5", {leg(1, "Mueller", "Jan"), leg(2, "Alt2", "Vor"), leg(3, "Alt3", "Vor")}),
          team(6, 7, "zwei", "E6", {leg(1, "Müller", "Jan"), leg(2, "Sechs2", "Vor"), leg(3, "Sechs3", "Vor")})},
         {{111, 6, 1, "Müller", "Jan"}, {666, 5, 1, "Mueller", "Jan"}},
         2,
         {{"Müller Jan", moved}, {"Mueller Jan", moved}}},
        {"Müller moves from Mueller's team to another team of OLZ",
         7,
         {{5, 1, "Müller", "Jan", 111}, {5, 2, "Mueller", "Jan", 222}},
         {team(5, 7, "alt", "E5", {leg(1, "Neu", "Vor"), leg(2, "Mueller", "Jan"), leg(3, "Alt3", "Vor")}),
          team(6, 7, "zwei", "E6", {leg(1, "Müller", "Jan"), leg(2, "Sechs2", "Vor"), leg(3, "Sechs3", "Vor")})},
         {{111, 6, 1, "Müller", "Jan"}, {222, 5, 2, "Mueller", "Jan"}},
         2,
         {{"Müller Jan", moved}}},
        {"Öhman, Øhman and Oehman across two clubs",
         8,
         {{5, 1, "Öhman", "Lars", 111}, {6, 1, "Øhman", "Lars", 661}, {6, 2, "Oehman", "Lars", 662}},
         {team(5, 7, "alt", "E5", {leg(1, "Øhman", "Lars"), leg(2, "Alt2", "Vor"), leg(3, "Alt3", "Vor")}),
          team(6, 8, "zwei", "E6", {leg(1, "Oehman", "Lars"), leg(2, "Öhman", "Lars"), leg(3, "Sechs3", "Vor")})},
         {{111, 6, 2, "Öhman", "Lars"}, {661, 5, 1, "Øhman", "Lars"}, {662, 6, 1, "Oehman", "Lars"}},
         3,
         {{"Öhman Lars", moved}, {"Øhman Lars", moved}}},
        {"two teams of OLZ entered again as new teams, each keeping its twin",
         7,
         {{5, 1, "Müller", "Jan", 111}, {6, 1, "Mueller", "Jan", 666}},
         {team(5, 7, "drei", "", {leg(1, "Müller", "Jan"), leg(2, "Neu1", "Vor"), leg(3, "Neu2", "Vor")}),
          team(6, 7, "vier", "", {leg(1, "Mueller", "Jan"), leg(2, "Neu3", "Vor"), leg(3, "Neu4", "Vor")})},
         {{111, 5, 1, "Müller", "Jan"}, {666, 6, 1, "Mueller", "Jan"}},
         4,
         {}},
        {"Oehman on Öhman's leg, Øhman's leg to another: the file cannot tell, the team stays",
         7,
         {{5, 1, "Öhman", "Lars", 111}, {5, 2, "Øhman", "Lars", 222}},
         {team(5, 7, "alt", "E5", {leg(1, "Oehman", "Lars"), leg(2, "Neu", "Vor"), leg(3, "Alt3", "Vor")})},
         {{111, 5, 1, "Öhman", "Lars"}, {222, 5, 2, "Øhman", "Lars"}},
         0,
         {{"Öhman Lars", displaced()}}},
        {"Oehman for leg 3 alone: he takes neither Öhman's nor Øhman's values",
         7,
         {{5, 1, "Öhman", "Lars", 111}, {5, 2, "Øhman", "Lars", 222}},
         {team(5, 7, "alt", "E5", {leg(3, "Oehman", "Lars")})},
         {{111, 5, 1, "Öhman", "Lars"}, {222, 5, 2, "Øhman", "Lars"}},
         1,
         {{"Oehman Lars", unclear}},
         false},
    };
    for (const auto &c : cases) {
        for (const bool reversed : {false, true}) {
            if (reversed && c.file.size() < 2)
                continue;
            QList<FileTeam> file = c.file;
            if (reversed)
                std::reverse(file.begin(), file.end());
            eachPath(c.what, [&](Kind kind) {
                if (kind == Kind::TeamCsv && !c.teamFile)
                    return;
                SCOPED_TRACE(reversed ? "teams in the file's other order" : "teams in the file's order");
                teamSix(c.sixClub, {"Sechs1", "Sechs2", "Sechs3"});
                for (const Typed &t : c.typed) {
                    setRunnerOf(t.startNr, t.leg, typedValues(t.card, QStringLiteral("T%1").arg(t.card)));
                    setRunnerOf(t.startNr, t.leg,
                                {{QStringLiteral("Name"), QString::fromUtf8(t.name)},
                                 {QStringLiteral("Vorname"), QString::fromUtf8(t.vorname)}});
                    add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), runner(t.startNr, t.leg, "IdNr").toInt()},
                                                    {QStringLiteral("SIKartenNr"), t.card}});
                }
                const Run run = read(kind, fileOf(kind, file));
                for (const End &e : c.ends) {
                    EXPECT_EQ(storedOf(e.startNr, e.leg),
                              person(QString::fromUtf8(e.name), QString::fromUtf8(e.vorname), e.card, QStringLiteral("T%1").arg(e.card)))
                        << "card " << e.card << '\n' << shown(run);
                    EXPECT_EQ(field("SITeiln", "SIKartenNr", e.card, "IdNr"), runner(e.startNr, e.leg, "IdNr"))
                        << "read-out of card " << e.card << '\n' << shown(run);
                }
                EXPECT_EQ(rows("Teiln"), 2) << shown(run);
                EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
                for (const auto &[name, message] : c.said) {
                    EXPECT_TRUE(hasRow(run.rows, QString::fromUtf8(name), message)) << name << '\n' << shown(run);
                }
                if (runnerWindow(kind)) {
                    EXPECT_EQ(run.laeufers.value(0), QString::number(c.changed)) << shown(run);
                } else {
                    EXPECT_EQ(run.laeufers.mid(0, 2), (QStringList{"0", QString::number(c.changed)})) << shown(run);
                }
            });
        }
    }
}

// A team is the stored team whose club and runners the line names. A start
// number or an entry id that points at a team whose runners the line does
// not name decides nothing, and says so: the entry system's own start
// numbers after the program drew its own, a start number of another team of
// the club when the list moves a team to another category, an entry id
// the team kept from before the ids were exchanged; and a team found by its
// runners whose designation and category the list changed together is no
// second team.
TEST_F(EventMatcher, ALineMeansTheTeamOfItsClubWhoseRunnersItNames)
{
    const QString numberElsewhere = QStringLiteral("Startnummer der Datei hat eine Staffel anderer Laeufer: sie entscheidet nicht");
    const QString idElsewhere = QStringLiteral("Id der Meldung hat eine Staffel anderer Laeufer: sie entscheidet nicht");
    const struct
    {
        const char *what;
        QString fiveId, sixId; // what teams 5 and 6 keep in Text3
        FileTeam five, six;
        QString said;          // the row that names the key pointing elsewhere
        bool windowOfTeams = true, windowOfRunners = true;
    } cases[] = {
        {"the entry system's start numbers after a draw, teams from a team file", {}, {},
         FileTeam{5, "alt", 7, 1, "E5", "6", alt()}, FileTeam{6, "zwei", 7, 1, "E6", "5", sechs()}, numberElsewhere},
        {"a category change with another team's start number", "E5", "E6",
         FileTeam{5, "alt", 7, 2, "", "6", {{1, "Alt1", "Vor"}, {2, "Alt2", "Vor"}}}, FileTeam{}, numberElsewhere, true, false},
        {"an entry id kept from before the ids were exchanged, the team renamed and moved", "E5", "E6",
         FileTeam{5, "neu", 7, 2, "E6", "", {{1, "Alt1", "Vor"}, {2, "Alt2", "Vor"}}},
         FileTeam{6, "zwei", 7, 1, "E5", "", sechs()}, idElsewhere},
        {"designation and category changed together, a team from a team file", {}, {},
         FileTeam{5, "neu", 7, 2, "", "", {{1, "Alt1", "Vor"}, {2, "Alt2", "Vor"}}}, FileTeam{}, {}, true, false},
    };
    for (const auto &c : cases) {
        for (const Kind kind : {Kind::EntryList, Kind::RunnerList}) {
            if (kind == Kind::EntryList ? !c.windowOfTeams : !c.windowOfRunners)
                continue;
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(kind == Kind::EntryList ? "team window" : "runner window");
            freshEvent();
            setRow("Teiln", QStringLiteral("StartNr"), 5, {{QStringLiteral("Text3"), c.fiveId}});
            teamSix(7, {"Sechs1", "Sechs2", "Sechs3"});
            setRow("Teiln", QStringLiteral("StartNr"), 6, {{QStringLiteral("Text3"), c.sixId}});
            for (int leg = 1; leg <= 3; ++leg) {
                setRunner(leg, typedValues(100 + leg, QStringLiteral("A-%1").arg(leg)));
                setRunnerOf(6, leg, typedValues(600 + leg, QStringLiteral("S-%1").arg(leg)));
            }
            const QStringList sixBefore{storedOf(6, 1).join(u'|'), storedOf(6, 2).join(u'|'), storedOf(6, 3).join(u'|')};
            QList<FileTeam> teams{c.five};
            if (!c.six.legs.isEmpty())
                teams << c.six;
            const Run run = read(kind, fileOf(kind, teams));
            EXPECT_EQ(rows("Teiln"), 2) << shown(run);
            // each team keeps its runners, each with her values
            EXPECT_EQ(stored(1), person("Alt1", "Vor", 101, "A-1")) << shown(run);
            EXPECT_EQ(stored(2), person("Alt2", "Vor", 102, "A-2")) << shown(run);
            EXPECT_EQ((QStringList{storedOf(6, 1).join(u'|'), storedOf(6, 2).join(u'|'), storedOf(6, 3).join(u'|')}), sixBefore)
                << shown(run);
            EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
            if (!c.said.isEmpty()) {
                EXPECT_TRUE(has(run.rows, Translate(c.said))) << shown(run);
            }
            if (kind == Kind::EntryList) {
                EXPECT_EQ(field("Teiln", "StartNr", 5, "KatNr"), QString::number(c.five.kat)) << shown(run);
                EXPECT_EQ(field("Teiln", "StartNr", 5, "StBez"), c.five.bez);
                // the entry id the team kept is the list's now
                if (!c.five.entryId.isEmpty() && !c.fiveId.isEmpty()) {
                    EXPECT_EQ(field("Teiln", "StartNr", 5, "Text3"), c.five.entryId) << shown(run);
                }
                EXPECT_FALSE(has(run.rows, Translate(QStringLiteral("Freies Feld Text3 belegt: Id der Meldung nicht gespeichert"))))
                    << shown(run);
            }
        }
    }
}

// A person the file places anywhere in the event keeps her values there:
// two teams exchanging their leg-2 runners without cards (her read-out goes
// with her), a runner given by her family name alone with another system's
// id on the leg she moved to. Two runners of the file fitting one person by
// her id, one of them on her leg, take nothing of hers: the team stays as
// it was, and a row says so.
TEST_F(EventMatcher, APersonTheFilePlacesAnywhereKeepsHerValues)
{
    eachPath("two teams exchange their leg-2 runners", [&](Kind kind) {
        teamSix(7, {"Sechs1", "Sechs2", "Sechs3"});
        setRunner(2, typedValues(222, QStringLiteral("A-2")));
        setRunnerOf(6, 2, typedValues(662, QStringLiteral("S-2")));
        add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), runner(5, 2, "IdNr").toInt()}, {QStringLiteral("SIKartenNr"), 222}});
        FileTeam five, six;
        five.legs = {{1, "Alt1", "Vor"}, {2, "Sechs2", "Vor"}, {3, "Alt3", "Vor"}};
        six.startNr = 6, six.bez = QStringLiteral("zwei"), six.entryId = QStringLiteral("E6");
        six.legs = {{1, "Sechs1", "Vor"}, {2, "Alt2", "Vor"}, {3, "Sechs3", "Vor"}};
        const Run run = read(kind, fileOf(kind, {five, six}));
        EXPECT_EQ(stored(2), person("Sechs2", "Vor", 662, "S-2")) << shown(run);
        EXPECT_EQ(storedOf(6, 2), person("Alt2", "Vor", 222, "A-2")) << shown(run);
        EXPECT_EQ(field("SITeiln", "SIKartenNr", 222, "IdNr"), runner(6, 2, "IdNr")) << shown(run);
        EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
    });
    eachPath("her family name alone with another system's id on the leg she moved to", [&](Kind kind) {
        setRunner(1, typedValues(111, QStringLiteral("A-1")));
        setRunner(1, {{QStringLiteral("Name"), QStringLiteral("Meier")}, {QStringLiteral("Vorname"), QStringLiteral("Anna")}});
        const Run run = read(kind, file(kind, {{1, "Neu", "Vor"}, {2, "Meier", "", "X-9"}, {3, "Alt3", "Vor"}}));
        EXPECT_EQ(stored(2), person("Meier", "Anna", 111, "X-9")) << shown(run);
        EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
    });
    eachPath("two runners fitting her by her id, one on her leg", [&](Kind kind) {
        setRunner(1, typedValues(111, QStringLiteral("A-1")));
        setRunner(1, {{QStringLiteral("Name"), QStringLiteral("Meier")}, {QStringLiteral("Vorname"), QStringLiteral("Anna")}});
        const QStringList before = stored(1);
        const Run run = read(kind, file(kind, {{1, "Meier", "Berta", "A-1"}, {2, "Schulz", "Anna", "A-1"}, {3, "Alt3", "Vor"}}));
        EXPECT_EQ(stored(1), before) << shown(run);
        EXPECT_EQ(runner(5, 2, "Name"), "Alt2") << shown(run);
        EXPECT_TRUE(has(run.rows, Translate(displaced()))) << shown(run);
    });
}

// Two runners of another team fit a person alike whose leg the file gives to
// another: she keeps her team and values, and their team stays as it was
// too (taken for nobody, they would stand there as new runners, and the
// next read would find them before her). Read again, the file changes
// nothing either.
TEST_F(EventMatcher, TheTeamOfRunnersWhoMayBeAPersonTheFileDisplacesStaysToo)
{
    eachPath("two runners of team 6 by her family name alone", [&](Kind kind) {
        teamSix(7, {"Sechs1", "Sechs2", "Sechs3"});
        setRunner(2, typedValues(222, QStringLiteral("A-2")));
        setRunner(2, {{QStringLiteral("Name"), QStringLiteral("Keller")}, {QStringLiteral("Vorname"), QStringLiteral("Anna")}});
        setRunnerOf(6, 1, typedValues(661, QStringLiteral("S-1")));
        setRunnerOf(6, 3, typedValues(663, QStringLiteral("S-3")));
        const QStringList fiveBefore = stored(2);
        const QStringList sixBefore{storedOf(6, 1).join(u'|'), storedOf(6, 2).join(u'|'), storedOf(6, 3).join(u'|')};
        FileTeam five, six;
        five.legs = {{1, "Alt1", "Vor"}, {2, "Neu", "Vor"}, {3, "Alt3", "Vor"}};
        six.startNr = 6, six.bez = QStringLiteral("zwei"), six.entryId = QStringLiteral("E6");
        six.legs = {{1, "Keller", ""}, {2, "Sechs2", "Vor"}, {3, "Keller", ""}};
        const QString path = fileOf(kind, {five, six});
        for (int read = 1; read <= 2; ++read) {
            SCOPED_TRACE(read == 1 ? "first read" : "read again");
            const Run run = this->read(kind, path);
            EXPECT_EQ(stored(2), fiveBefore) << shown(run);
            EXPECT_EQ((QStringList{storedOf(6, 1).join(u'|'), storedOf(6, 2).join(u'|'), storedOf(6, 3).join(u'|')}), sixBefore)
                << shown(run);
            EXPECT_TRUE(has(run.rows, Translate(displaced()))) << shown(run);
            EXPECT_FALSE(has(run.rows, Translate(gone()))) << shown(run);
        }
    });
}

// The chip a person is registered with belongs to her like her card: the
// runner of leg 2, registered with 111 and holding 222 (a chip the finish
// desk moved to her), whom a file moves to leg 3 keeps 111 registered there,
// and a newcomer on her leg is registered with his own card; a file that
// gives her a card anew (333, 444), on her leg or another, leaves her
// registered with it.
TEST_F(EventMatcher, TheChipAPersonIsRegisteredWithGoesWithHer)
{
    const auto registered = [&](int leg) {
        const auto d = db::Database::open(daten->EventFolder);
        QSqlQuery q = d->run(QStringLiteral("SELECT COALESCE(CAST(SIKartenNrGemeldet AS TEXT), 'NULL') FROM TeilnSt WHERE IdNr = ?"),
                             {runner(5, leg, "IdNr").toInt()});
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    };
    const struct
    {
        const char *what;
        int leg;          // where the file places her
        const char *card; // the card the file gives her
        const char *holds, *registeredWith;
    } cases[] = {
        {"moved, no card", 3, "", "222", "111"},
        {"moved, card 333", 3, "333", "333", "NULL"},
        {"on her leg, card 444", 2, "444", "444", "NULL"},
    };
    for (const auto &c : cases) {
        eachPath(c.what, [&](Kind kind) {
            setRunner(2, {{QStringLiteral("SIKartenNr"), 222}, {QStringLiteral("SIKartenNrGemeldet"), 111}});
            setRunner(3, {{QStringLiteral("SIKartenNr"), 333}});
            const QList<FileLeg> legs = c.leg == 3
                                            ? QList<FileLeg>{{1, "Alt1", "Vor"}, {2, "Neu", "Vor"}, {3, "Alt2", "Vor", {}, c.card}}
                                            : QList<FileLeg>{{1, "Alt1", "Vor"}, {2, "Alt2", "Vor", {}, c.card}, {3, "Alt3", "Vor"}};
            const Run run = read(kind, file(kind, legs));
            EXPECT_EQ(runner(5, c.leg, "Name"), "Alt2") << shown(run);
            EXPECT_EQ(runner(5, c.leg, "SIKartenNr"), c.holds) << shown(run);
            EXPECT_EQ(registered(c.leg), c.registeredWith) << shown(run);
            if (c.leg == 3) {
                EXPECT_EQ(runner(5, 2, "Name"), "Neu") << shown(run);
                EXPECT_EQ(registered(2), "NULL") << shown(run);
            }
        });
    }
}

// A person the file moves into a new team keeps the card she held where the
// card the file gives her stays with the runner who holds it.
TEST_F(EventMatcher, APersonMovedIntoANewTeamKeepsHerCardWhereAnotherKeepsTheFilesCard)
{
    eachPath(
        "card 555 of the runner of leg 3",
        [&](Kind kind) {
            setRunner(2, typedValues(222, QStringLiteral("A-2")));
            setRunner(3, {{QStringLiteral("SIKartenNr"), 555}});
            FileTeam five, nine;
            five.legs = {{1, "Alt1", "Vor"}, {2, "Neu", "Vor"}, {3, "Alt3", "Vor"}};
            nine.startNr = 9, nine.bez = QStringLiteral("neun"), nine.entryId = QStringLiteral("E9"), nine.bib = QStringLiteral("9");
            nine.legs = {{1, "Alt2", "Vor", {}, "555"}, {2, "Neun2", "Vor"}, {3, "Neun3", "Vor"}};
            const Run run = read(kind, fileOf(kind, {five, nine}));
            EXPECT_EQ(storedOf(9, 1), person("Alt2", "Vor", 222, "A-2")) << shown(run);
            EXPECT_EQ(runner(5, 3, "SIKartenNr"), "555") << shown(run);
        },
        {EveryPath[0], EveryPath[1]});
}

// A read that changes who ran a leg with a finish or a read-out names each
// such leg: the leg keeps its finish and status, and the protocol says so.
// An exchange inside a team names both legs.
TEST_F(EventMatcher, ALegWithAResultThatGetsAnotherRunnerIsNamed)
{
    const QString finish = QStringLiteral("Strecke hat schon eine Zielzeit: anderer Laeufer, Zielzeit und Wertung der Strecke bleiben");
    const QString readOut = QStringLiteral("Strecke hat schon eine Chip-Auslesung: anderer Laeufer");
    eachPath("legs 1 and 2 exchanged, leg 3 to a newcomer", [&](Kind kind) {
        setRow("Teiln", QStringLiteral("StartNr"), 5,
               {{QStringLiteral("Ziel1"), 40000}, {QStringLiteral("Start2"), 40000}, {QStringLiteral("Ziel2"), 48000},
                {QStringLiteral("NcKen2"), 0}});
        setRunner(3, {{QStringLiteral("SIKartenNr"), 333}});
        add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), runner(5, 3, "IdNr").toInt()}, {QStringLiteral("SIKartenNr"), 333}});
        const Run run = read(kind, file(kind, {{1, "Alt2", "Vor"}, {2, "Alt1", "Vor"}, {3, "Neu", "Vor"}}));
        const QString leg = Translate("Strecke");
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("%1 1: Alt1 Vor -> Alt2 Vor").arg(leg), finish)) << shown(run);
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("%1 2: Alt2 Vor -> Alt1 Vor").arg(leg), finish)) << shown(run);
        EXPECT_TRUE(hasRow(run.rows, QStringLiteral("%1 3: Alt3 Vor -> Neu Vor").arg(leg), readOut)) << shown(run);
        EXPECT_EQ(field("Teiln", "StartNr", 5, "Ziel2"), "48000");
    });
}

} // namespace
