// Where the card read-outs go when a team file is read into the event:
// generated files that exchange and rotate runners within and between teams,
// replace runners (the newcomer given the leaver's card, a fresh card, the
// card of a read-out linked to no runner, or none) and give runners new
// cards, read in both line orders under "Staffeln: Loeschen und neu
// erzeugen", "Nur vorhandene aendern" and "Hinzufuegen und aendern". Each is
// judged against what follows from the file and the event before it, worked
// out here apart from the import: a read-out ends on the person it read
// where her team's line puts her with its card; else on the runner who holds
// its card; else on her all the same, with the card she has now (where she
// is still in her team and every row was not made anew); a runner takes one,
// his own first; else it ends on none. The protocol names each read-out that
// ends on another runner with both runners, and names and counts each that
// ends on none.
// RDESK_IMPORT_READOUT_SEEDS=n runs n generated files (default 32).

#include "WKDatenFixture.h"

#include "data/PmMLComp.h"
#include "data/RunnerChips.h"
#include "data/WKTeilnDatei.h"
#include "platform/Codec.h"

#include <QSqlQuery>

#include <optional>
#include <random>

namespace rdesk {
namespace {

constexpr int Legs = 3;

struct Person
{
    QString name; // family name; every given name is "Vor"
    int card = -1;
    bool read = false; // her card has a read-out (before the run)
};

// An event before the run and the file read into it: the person of each leg
// of each team (team k has start number 11 + k), and read-outs linked to no
// runner.
struct Scenario
{
    QList<QList<Person>> before, file;
    QList<int> unlinkedCards;
    QStringList how; // what made the file, for the failure text
};

int startNrOf(int team)
{
    return 11 + team;
}

// ---- The files -------------------------------------------------------------------

class Generator
{
public:
    explicit Generator(unsigned seed) : m_random(seed) {}

    Scenario Make()
    {
        Scenario s;
        const int teams = pick(2, 4);
        int n = 0;
        for (int t = 0; t < teams; ++t) {
            QList<Person> legs;
            for (int l = 0; l < Legs; ++l, ++n)
                legs.append({QStringLiteral("P%1").arg(n), 500000 + n, pick(0, 9) < 8});
            s.before.append(legs);
        }
        for (int u = pick(0, 2); u > 0; --u)
            s.unlinkedCards.append(800000 + u);
        s.file = s.before;
        for (int ops = pick(1, 4); ops > 0; --ops)
            apply(s, pick(0, 6));
        return s;
    }

    // One change of the file: 0 two legs of a team exchanged, 1 two runners of
    // two teams exchanged, 2 three runners rotated (any teams), 3 a runner
    // replaced by a newcomer, 4 a runner given a new card, 5 a runner moved
    // onto the leg of one who leaves, whose card the file gives a newcomer on
    // the mover's leg, 6 a runner given a new card and her card a newcomer in
    // place of another runner.
    void apply(Scenario &s, int op)
    {
        const int teams = int(s.file.size());
        const auto any = [&] { return std::pair{pick(0, teams - 1), pick(0, Legs - 1)}; };
        const auto at = [&](std::pair<int, int> p) -> Person & { return s.file[p.first][p.second]; };
        const auto shown = [](std::pair<int, int> p) {
            return QStringLiteral("%1/%2").arg(startNrOf(p.first)).arg(p.second + 1);
        };
        switch (op) {
        case 0: {
            const int t = pick(0, teams - 1);
            const int a = pick(0, Legs - 1), b = (a + pick(1, Legs - 1)) % Legs;
            std::swap(s.file[t][a], s.file[t][b]);
            s.how << QStringLiteral("exchange %1 %2").arg(shown({t, a}), shown({t, b}));
            break;
        }
        case 1: {
            const int t = pick(0, teams - 1), u = (t + pick(1, teams - 1)) % teams;
            const std::pair a{t, pick(0, Legs - 1)}, b{u, pick(0, Legs - 1)};
            std::swap(at(a), at(b));
            s.how << QStringLiteral("exchange %1 %2").arg(shown(a), shown(b));
            break;
        }
        case 2: {
            const auto a = any();
            auto b = any();
            while (b == a)
                b = any();
            auto c = any();
            while (c == a || c == b)
                c = any();
            const Person last = at(c);
            at(c) = at(b);
            at(b) = at(a);
            at(a) = last;
            s.how << QStringLiteral("rotate %1 %2 %3").arg(shown(a), shown(b), shown(c));
            break;
        }
        case 3: {
            const auto a = any();
            Person newcomer{QStringLiteral("N%1").arg(++m_newcomers), -1, false};
            switch (pick(0, 3)) {
            case 0:
                newcomer.card = at(a).card; // the leaver's card
                break;
            case 1:
                newcomer.card = 600000 + m_newcomers;
                break;
            case 2:
                // the card of a read-out linked to no runner that the file gives nobody yet
                for (int card : std::as_const(s.unlinkedCards))
                    if (!given(s, card))
                        newcomer.card = card;
                break;
            default:
                break;
            }
            at(a) = newcomer;
            s.how << QStringLiteral("newcomer %1 with %2").arg(shown(a)).arg(newcomer.card);
            break;
        }
        case 4: {
            const auto a = any();
            at(a).card = 700000 + ++m_newCards;
            s.how << QStringLiteral("new card %1").arg(shown(a));
            break;
        }
        case 6: {
            const auto a = any();
            auto b = any();
            while (b == a)
                b = any();
            const int card = at(a).card;
            at(a).card = 700000 + ++m_newCards;
            at(b) = {QStringLiteral("N%1").arg(++m_newcomers), card, false};
            s.how << QStringLiteral("new card %1, its card to a newcomer on %2").arg(shown(a), shown(b));
            break;
        }
        default: {
            // the mover's leg and the leaver's in one team, or in two
            const auto leaver = any();
            auto mover = any();
            while (mover == leaver)
                mover = any();
            const int card = at(leaver).card;
            at(leaver) = at(mover);
            at(mover) = {QStringLiteral("N%1").arg(++m_newcomers), card, false};
            s.how << QStringLiteral("moved %1 onto %2, its card to a newcomer").arg(shown(mover), shown(leaver));
            break;
        }
        }
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    static bool given(const Scenario &s, int card)
    {
        for (const QList<Person> &team : s.file)
            for (const Person &p : team)
                if (p.card == card)
                    return true;
        return false;
    }
    std::mt19937 m_random;
    int m_newcomers = 0, m_newCards = 0;
};

// The shapes the generator draws at random, each once by name: two runners
// of a team exchanged, three rotated, a runner moved onto the leg of one who
// leaves while the file gives the leaver's card to the newcomer, a runner
// of another team onto a leg whose runner moves on, an exchange where one of
// the two also gets a new card.
QList<Scenario> NamedScenarios()
{
    QList<Scenario> named;
    const auto base = [] {
        Scenario s;
        int n = 0;
        for (int t = 0; t < 2; ++t) {
            QList<Person> legs;
            for (int l = 0; l < Legs; ++l, ++n)
                legs.append({QStringLiteral("P%1").arg(n), 500000 + n, true});
            s.before.append(legs);
        }
        s.file = s.before;
        return s;
    };
    {
        Scenario s = base();
        std::swap(s.file[0][0], s.file[0][1]);
        s.how << QStringLiteral("two runners of a team exchanged");
        named << s;
    }
    {
        Scenario s = base();
        std::rotate(s.file[0].begin(), s.file[0].begin() + 1, s.file[0].end());
        s.how << QStringLiteral("three runners of a team rotated");
        named << s;
    }
    {
        Scenario s = base();
        const int leaverCard = s.file[0][0].card;
        s.file[0][0] = s.file[0][1];
        s.file[0][1] = {QStringLiteral("Neu"), leaverCard, false};
        s.how << QStringLiteral("moved onto the leg of one who leaves, the leaver's card to the newcomer");
        named << s;
    }
    {
        Scenario s = base();
        // 12/2 moves on to 12/3, whose runner goes to team 13; 13/1 comes to 12/2
        const Person comes = s.file[1][0];
        s.file[1][0] = s.file[0][2];
        s.file[0][2] = s.file[0][1];
        s.file[0][1] = comes;
        s.how << QStringLiteral("a runner of another team onto a leg whose runner moves on");
        named << s;
    }
    {
        Scenario s = base();
        std::swap(s.file[0][0], s.file[0][1]);
        s.file[0][1].card = 700001;
        s.how << QStringLiteral("two runners exchanged, one with a new card");
        named << s;
    }
    return named;
}

// A list as one text, a line each (so that a failure shows both lists).
std::string joined(const QStringList &list)
{
    return list.join(u'\n').toStdString();
}

// ---- What follows from the file and the event before it ---------------------

struct Expected
{
    QStringList readOuts;      // "card|start number|leg|name" ("card|-" for none), sorted
    QStringList moved, linked; // protocol rows (text) of read-outs that end on another runner
    QSet<int> unlinkedCards;   // read-outs linked to a runner before that end on none
};

QString runnerText(int team, int leg, const QString &name)
{
    return QStringLiteral("%1 OLB Bern T%1, %2 %3: %4 Vor")
        .arg(startNrOf(team))
        .arg(Translate(QStringLiteral("Strecke")))
        .arg(leg + 1)
        .arg(name);
}

Expected Judge(const Scenario &s, int action)
{
    Expected e;
    // who holds each card after the run: the runner the file gives it
    QHash<int, std::pair<int, int>> holder;
    // where each person is in her team's line of the file: a line tells who
    // of its team's persons each of its runners is (a runner of another team
    // is a newcomer there; after "Loeschen und neu erzeugen" every row is made
    // anew: nobody is anybody of before)
    QHash<std::pair<int, QString>, std::pair<int, int>> personAt;
    for (int t = 0; t < s.file.size(); ++t)
        for (int l = 0; l < Legs; ++l) {
            if (s.file[t][l].card > 0)
                holder.insert(s.file[t][l].card, {t, l});
            if (action != 0)
                personAt.insert({t, s.file[t][l].name}, {t, l});
        }
    const auto text = [&](std::pair<int, int> at) {
        return QStringLiteral("%1|%2|%3").arg(startNrOf(at.first)).arg(at.second + 1).arg(s.file[at.first][at.second].name);
    };
    // A read-out goes with the person it read where she holds its card; else
    // to the runner who holds its card (on her leg before, or the one the
    // file gives it); else with her all the same where she is still in her
    // team. A runner takes one read-out, his own before one of a card linked
    // to no runner.
    struct Claim
    {
        int card = 0;
        std::pair<int, int> before{-1, -1}; // (-1: linked to no runner)
        QString name;
        std::optional<std::pair<int, int>> to;
    };
    QList<Claim> claims;
    for (int t = 0; t < s.before.size(); ++t)
        for (int l = 0; l < Legs; ++l)
            if (s.before[t][l].read)
                claims.append({s.before[t][l].card, {t, l}, s.before[t][l].name, std::nullopt});
    for (int card : s.unlinkedCards)
        claims.append({card, {-1, -1}, QString(), std::nullopt});
    QSet<std::pair<int, int>> taken;
    const auto give = [&](Claim &c, std::optional<std::pair<int, int>> at) {
        if (c.to || !at || taken.contains(*at))
            return;
        c.to = at;
        taken.insert(*at);
    };
    const auto personOf = [&](const Claim &c) -> std::optional<std::pair<int, int>> {
        if (c.before.first < 0 || !personAt.contains({c.before.first, c.name}))
            return std::nullopt;
        return personAt.value({c.before.first, c.name});
    };
    const auto holdsCard = [&](std::pair<int, int> at, int card) { return s.file[at.first][at.second].card == card; };
    const auto holderOf = [&](int card) -> std::optional<std::pair<int, int>> {
        const auto it = holder.constFind(card);
        return it == holder.constEnd() ? std::nullopt : std::optional(it.value());
    };
    for (Claim &c : claims)
        if (const auto p = personOf(c); p && holdsCard(*p, c.card))
            give(c, p);
    for (Claim &c : claims)
        if (c.before.first >= 0 && action != 0 && holdsCard(c.before, c.card))
            give(c, c.before);
    for (Claim &c : claims)
        if (c.before.first >= 0)
            give(c, holderOf(c.card));
    for (Claim &c : claims)
        give(c, personOf(c));
    for (Claim &c : claims)
        if (c.before.first < 0)
            give(c, holderOf(c.card));
    for (const Claim &c : claims) {
        e.readOuts << QString::number(c.card) + u'|' + (c.to ? text(*c.to) : QStringLiteral("-"));
        if (c.before.first < 0) {
            if (c.to)
                e.linked << QStringLiteral("%1: %2").arg(c.card).arg(
                    runnerText(c.to->first, c.to->second, s.file[c.to->first][c.to->second].name));
            continue;
        }
        if (!c.to) {
            e.unlinkedCards.insert(c.card);
            continue;
        }
        const auto [t, l] = c.before;
        const auto [tt, ll] = *c.to;
        // another runner: another row, or another person on the row
        // (after "Loeschen und neu erzeugen" every row is another)
        if (action == 0 || tt != t || ll != l || s.file[tt][ll].name != c.name)
            e.moved << QStringLiteral("%1: %2 -> %3")
                           .arg(c.card)
                           .arg(runnerText(t, l, c.name), runnerText(tt, ll, s.file[tt][ll].name));
    }
    e.readOuts.sort();
    e.moved.sort();
    e.linked.sort();
    return e;
}

// ---- The runs ----------------------------------------------------------------------

class WKTeilnZuordnung : public test::WKDatenFixture
{
protected:
    WKTeilnZuordnung()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        addRow(eventFolder(1), QStringLiteral("Club"), {{"ClubNr", 1}, {"Ort", "Bern"}, {"Abk", "OLB"}});
        addRow(eventFolder(1), QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", Legs}});
    }

    // The event as it is before the run: teams, runners and read-outs.
    void setUp(const Scenario &s)
    {
        const QString f = eventFolder(1);
        {
            auto d = db::Database::open(f);
            for (const char *table : {"Teiln", "TeilnSt", "SITeiln"})
                d->execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        }
        db::Table teiln, teilnSt, siTeiln;
        for (auto [t, name] : {std::pair{&teiln, "Teiln"}, std::pair{&teilnSt, "TeilnSt"}, std::pair{&siTeiln, "SITeiln"}}) {
            t->SetDatabaseName(f);
            t->SetTableName(QLatin1String(name));
            t->Open();
        }
        db::Transaction tx(*teiln.GetDatabase());
        int runner = 100;
        for (int t = 0; t < s.before.size(); ++t) {
            teiln.Append();
            daten->SetTeilnDefaults(teiln);
            teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(t + 1);
            teiln.FieldByName(QStringLiteral("StartNr")).SetAsInteger(startNrOf(t));
            teiln.FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("T%1").arg(startNrOf(t)));
            teiln.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(1);
            teiln.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
            teiln.Post();
            for (int l = 0; l < Legs; ++l) {
                const Person &p = s.before[t][l];
                teilnSt.Append();
                daten->SetTeilnStDefaults(teilnSt);
                teilnSt.FieldByName(QStringLiteral("IdNr")).SetAsInteger(++runner);
                teilnSt.FieldByName(QStringLiteral("StIdNr")).SetAsInteger(t + 1);
                teilnSt.FieldByName(QStringLiteral("LNr")).SetAsInteger(l + 1);
                teilnSt.FieldByName(QStringLiteral("Name")).SetAsString(p.name);
                teilnSt.FieldByName(QStringLiteral("Vorname")).SetAsString(QStringLiteral("Vor"));
                teilnSt.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(p.card);
                teilnSt.Post();
                if (p.read) {
                    siTeiln.Append();
                    siTeiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(runner);
                    siTeiln.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(p.card);
                    siTeiln.FieldByName(QStringLiteral("SICnt")).SetAsInteger(5);
                    siTeiln.Post();
                }
            }
        }
        int unlinked = 0;
        for (int card : s.unlinkedCards) {
            siTeiln.Append();
            siTeiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(--unlinked);
            siTeiln.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(card);
            siTeiln.FieldByName(QStringLiteral("SICnt")).SetAsInteger(5);
            siTeiln.Post();
        }
        tx.commit();
    }

    // The file: the format line and one line per team, in `order`.
    QString writeFile(const Scenario &s, const QList<int> &order)
    {
        TInterfaceOptions header;
        header.Separator = u';';
        QStringList lines{daten->WriteTeilnHeader(header)};
        for (int t : order) {
            QString line = QStringLiteral("%1;\"T%1\";;;;;;1;\"OLB\";\"Bern\";;1;\"H21\";\"Herren\";%2;;;;;;;;;")
                               .arg(startNrOf(t))
                               .arg(Legs);
            for (const Person &p : s.file[t])
                line += QStringLiteral("\"%1\";\"Vor\";;;;;;;%2;;;")
                            .arg(p.name, p.card > 0 ? QString::number(p.card) : QString());
            lines << line;
        }
        const QString file = folder.file(QStringLiteral("teams.csv"));
        EXPECT_TRUE(writeTextLines(file, lines));
        return file;
    }

    // The read-outs after the run as Expected::readOuts has them.
    QStringList readOuts()
    {
        QStringList rows;
        auto d = db::Database::open(eventFolder(1));
        d->eachRow(QStringLiteral("SELECT s.SIKartenNr, s.IdNr, t.StartNr, r.LNr, r.Name FROM SITeiln s "
                                  "LEFT JOIN TeilnSt r ON r.IdNr = s.IdNr LEFT JOIN Teiln t ON t.IdNr = r.StIdNr"),
                   {}, QStringLiteral("SITeiln"), [&](const QSqlQuery &q) {
                       const QString runner = q.value(1).toInt() > 0
                                                  ? QStringLiteral("%1|%2|%3").arg(q.value(2).toString(), q.value(3).toString(),
                                                                                    q.value(4).toString())
                                                  : QStringLiteral("-");
                       rows << q.value(0).toString() + u'|' + runner;
                   });
        rows.sort();
        return rows;
    }

    void check(const Scenario &s, int action, bool reversed)
    {
        SCOPED_TRACE(QStringLiteral("action %1, %2 order, file: %3")
                         .arg(action)
                         .arg(reversed ? QStringLiteral("reversed") : QStringLiteral("file"))
                         .arg(s.how.join(QStringLiteral("; ")))
                         .toStdString());
        setUp(s);
        QList<int> order;
        for (int t = 0; t < s.file.size(); ++t)
            order << t;
        if (reversed)
            std::reverse(order.begin(), order.end());
        const QString file = writeFile(s, order);
        TTeilnImportOptions o;
        o.teilnAction = action;
        o.clubNew = o.katNew = false;
        TTeilnImport run(*daten, eventFolder(1), o);
        QStringList refused;
        QList<std::pair<QString, QString>> rows;
        run.OnErrorLine = [&](const QString &line, const QString &message) { refused << message + u' ' + line; };
        run.OnTeamRow = [&](const QString &text, const QString &message) { rows.append({text, message}); };
        ASSERT_TRUE(run.OpenTables());
        ASSERT_TRUE(run.Run(file, nullptr));
        run.CloseTables();
        ASSERT_TRUE(refused.isEmpty()) << refused.join(u'\n').toStdString();
        QString shown;
        for (const auto &[text, message] : rows)
            shown += text + QStringLiteral(" | ") + message + u'\n';
        const std::string protocol = shown.toStdString();

        // every runner holds the card the file gives him: no card was kept by another
        QStringList cards, fileCards;
        {
            auto d = db::Database::open(eventFolder(1));
            d->eachRow(QStringLiteral("SELECT t.StartNr, r.LNr, r.Name, r.SIKartenNr FROM TeilnSt r "
                                      "JOIN Teiln t ON t.IdNr = r.StIdNr"),
                       {}, QStringLiteral("TeilnSt"), [&](const QSqlQuery &q) {
                           cards << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(),
                                                                       q.value(2).toString(), q.value(3).toString());
                       });
        }
        for (int t = 0; t < s.file.size(); ++t)
            for (int l = 0; l < Legs; ++l)
                fileCards << QStringLiteral("%1|%2|%3|%4")
                                 .arg(startNrOf(t))
                                 .arg(l + 1)
                                 .arg(s.file[t][l].name)
                                 .arg(s.file[t][l].card > 0 ? s.file[t][l].card : -1);
        cards.sort();
        fileCards.sort();
        ASSERT_EQ(joined(cards), joined(fileCards)) << protocol;

        const Expected e = Judge(s, action);
        EXPECT_EQ(joined(readOuts()), joined(e.readOuts)) << protocol;
        // each read-out linked to a runner is on a runner there is, one at most
        {
            auto d = db::Database::open(eventFolder(1));
            EXPECT_EQ(d->scalar(QStringLiteral("SELECT COUNT(*) FROM SITeiln s LEFT JOIN TeilnSt r ON r.IdNr = s.IdNr "
                                               "WHERE s.IdNr > 0 AND r.IdNr IS NULL"))
                          .toInt(),
                      0)
                << protocol;
            EXPECT_EQ(d->scalar(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT IdNr) FROM SITeiln WHERE IdNr > 0")).toInt(), 0)
                << protocol;
            // those linked to none have numbers of their own
            EXPECT_EQ(d->scalar(QStringLiteral("SELECT COUNT(*) FROM SITeiln WHERE IdNr <= ?"), {ReadOutOffRow}).toInt(), 0)
                << protocol;
        }
        // (the rows carry the messages untranslated)
        QStringList movedRows, linkedRows, other;
        QList<int> unlinkedRows;
        for (const auto &[text, message] : rows) {
            if (message == QLatin1String("Chip-Auslesung einem anderen Laeufer zugeordnet"))
                movedRows << text;
            else if (message == QLatin1String("Chip-Auslesung ohne Laeufer dem Laeufer mit ihrer Chipnummer zugeordnet"))
                linkedRows << text;
            else if (message.startsWith(QLatin1String("Chip-Auslesung"))
                     && message.endsWith(QLatin1String("keinem Laeufer mehr zugeordnet")))
                unlinkedRows << text.section(u':', 0, 0).toInt();
            else if (message.contains(QLatin1String("Chip-Auslesung")) || message.contains(QLatin1String("Chipnummer")))
                other << text + QStringLiteral(" | ") + message;
        }
        movedRows.sort();
        linkedRows.sort();
        EXPECT_EQ(joined(movedRows), joined(e.moved)) << protocol;
        EXPECT_EQ(joined(linkedRows), joined(e.linked)) << protocol;
        QList<int> unlinkedCards(e.unlinkedCards.begin(), e.unlinkedCards.end());
        std::sort(unlinkedCards.begin(), unlinkedCards.end());
        std::sort(unlinkedRows.begin(), unlinkedRows.end());
        EXPECT_EQ(unlinkedRows, unlinkedCards) << protocol;
        EXPECT_EQ(run.Counts().ReadOutsUnlinked, e.unlinkedCards.size()) << protocol;
        EXPECT_EQ(joined(other), std::string()) << protocol;
    }

    void checkAllModes(const Scenario &s)
    {
        for (const int action : {3, 1, 0})
            for (const bool reversed : {false, true})
                check(s, action, reversed);
    }
};

// The named shapes, in both line orders and every mode.
TEST_F(WKTeilnZuordnung, ExchangesAndCyclesOfRunnersTakeTheirReadOutsAlong)
{
    for (const Scenario &s : NamedScenarios())
        checkAllModes(s);
}

// Generated files: exchanges, rotations, newcomers and new cards within and
// between teams.
TEST_F(WKTeilnZuordnung, GeneratedFilesPutEveryReadOutOnItsPersonOrTheHolderOfItsCard)
{
    const int seeds = qEnvironmentVariableIsSet("RDESK_IMPORT_READOUT_SEEDS")
                          ? qEnvironmentVariableIntValue("RDESK_IMPORT_READOUT_SEEDS")
                          : 32;
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(seed);
        checkAllModes(Generator(unsigned(seed)).Make());
        if (HasFatalFailure() || HasFailure())
            break; // the first file that fails tells enough
    }
}

} // namespace
} // namespace rdesk
