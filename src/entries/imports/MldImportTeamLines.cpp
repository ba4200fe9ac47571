// The team lines of the team import: reading every team line of a run and
// finding its team, deciding who the runners of the whole file are, then
// numbering new teams and runners and writing the runners of the legs.

#include "entries/imports/MldImportRows.h"

#include "entries/imports/XMLIOFEntryRelay.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <QSqlQuery>

#include <algorithm>
#include <functional>

namespace rdesk {

using namespace mldimport;

struct TMldImport::LegPlan
{
    QList<Leg> read;
    int teamId = 0;
    // Who the file's runners of the team are: the persons of the event as
    // the run began, or of a team read a second time as it stands now.
    const TEventPersons *shared = nullptr;
    std::optional<TEventPersons> local;
    const TEventPersons &persons() const { return local ? *local : *shared; }
    // who the runner of each leg (from 1) is (null: the file names nobody there)
    QList<const TPersonMatch *> matchOfLeg;
    std::optional<TEventMatch> localMatch;
    const TPersonMatch *matchAt(int leg) const { return leg >= 1 && leg <= matchOfLeg.size() ? matchOfLeg.at(leg - 1) : nullptr; }
    // the persons some runner of the file is (who stay in the event)
    const QSet<int> *placedShared = nullptr;
    QSet<int> placedLocal;
    bool placed(int person) const { return placedShared ? placedShared->contains(person) : placedLocal.contains(person); }
    // persons the file may mean whose legs it gives to others
    QList<int> displaced;
    int onLeg(int leg) const { return teamId > 0 ? persons().OnLeg(teamId, leg) : -1; }
};

TMldImport::TeamLine TMldImport::readTeamLine(const QString &line) const
{
    TeamLine l;
    l.text = line;
    int pos = 1;
    const auto next = [&](int width) { return field(line, pos, width); };
    l.startText = next(5);
    l.startNr = SafeStrToInt(l.startText);
    l.stBez = next(10);
    l.block = next(5);
    l.ak = next(1);
    next(11); // start
    next(11); // time
    next(2);  // status
    l.clubNr = SafeStrToInt(next(5));
    l.abk = next(10);
    l.ort = next(30);
    l.nat = next(3);
    l.katNr = SafeStrToInt(next(5));
    l.kurz = next(6);
    next(20); // long name
    // legs: the category's count holds; an entry list gives the number of
    // its leg groups here
    l.groups = SafeStrToInt(next(5));
    for (QString &num : l.nums)
        num = next(5);
    for (QString &text : l.texts)
        text = next(20);
    l.feeText = next(12);
    l.paid = next(1);
    // an entry list carries the entry's id in the column of Text3
    if (m_options.xml)
        l.entryId = l.texts[2];
    l.legsAt = pos;
    return l;
}

void TMldImport::planRun(const QStringList &records, int first)
{
    m_plan = std::make_unique<Plan>();
    Plan &plan = *m_plan;
    m_entryIdsOfFile.clear();
    // "Loeschen und neu erzeugen" of the teams leaves no person
    if (m_options.teilnAction != 0)
        plan.persons.Load(*m_t->database);
    m_t->placement.Clear(&plan.persons);
    QHash<QString, int> entriesOfId;
    int club = -1;
    bool clubLine = true;
    for (int i = first; i < records.size(); ++i) {
        const QString &record = records.at(i);
        if (m_options.xml) {
            if (record == TXMLImportIOFEntryRelay::SeparatorLine) {
                clubLine = true;
                continue;
            }
            if (clubLine) {
                club = clubOfLine(record);
                clubLine = false;
                continue;
            }
        }
        TeamLine line = readTeamLine(record);
        line.record = i;
        if (m_options.xml) {
            line.clubNr = club;
            if (!line.entryId.isEmpty())
                ++entriesOfId[line.entryId];
            m_entryIdsOfFile.insert(line.entryId);
        }
        line.category = findCategory(line.katNr, line.kurz);
        const int legs = line.category ? line.category->legs : 0;
        int pos = line.legsAt;
        line.legs = readLegs(record, pos, m_options.xml ? std::max(legs, line.groups) : legs);
        plan.lines.append(std::move(line));
    }
    // One entry is one team: where an id stands on two entries the file
    // cannot say which of them is the team that keeps it, so neither is
    // taken (the first could overwrite another team).
    m_doubledEntryIds = m_refusedEntryIds;
    for (auto it = entriesOfId.cbegin(); it != entriesOfId.cend(); ++it)
        if (it.value() > 1)
            m_doubledEntryIds.insert(it.key());
    for (TeamLine &line : plan.lines)
        line.ignored = !line.category || (m_options.xml && m_doubledEntryIds.contains(line.entryId));
    if (m_options.xml)
        planEntryTeams();
    else
        planFileTeams();
    planPersons();
}

int TMldImport::clubOfLine(const QString &line)
{
    Tables &t = *m_t;
    QString fields[3];
    int pos = 1;
    for (int i = 0; i < 3; ++i)
        fields[i] = field(line, pos, i == 0 ? 5 : i == 1 ? 10 : 30);
    const int number = SafeStrToInt(fields[0]);
    if (number > 0)
        return t.club.Locate(QStringLiteral("ClubNr"), number) ? number : -1;
    if (fields[1].isEmpty() && fields[2].isEmpty())
        return -1;
    const int ortSize = fld(t.club, "Ort").Size(), abkSize = fld(t.club, "Abk").Size();
    const auto stored = [](const QString &value, int size) { return size > 0 ? value.left(size) : value; };
    return t.club.Locate(QStringLiteral("Ort;Abk"), QVariantList{stored(fields[2], ortSize), stored(fields[1], abkSize)},
                         db::loCaseInsensitive)
               ? fld(t.club, "ClubNr").AsInteger()
               : -1;
}

void TMldImport::planEntryTeams()
{
    Plan &plan = *m_plan;
    if (m_options.teilnAction == 0)
        return; // every team is new
    const TeamIndex &x = teamIndex();
    const int size = fld(m_t->teiln, "StBez").Size();
    QList<TEntryKeys> entries;
    QList<TeamLine *> lineOf;
    for (TeamLine &line : plan.lines) {
        if (line.ignored)
            continue;
        TEntryKeys keys;
        keys.clubNr = line.clubNr;
        keys.katNr = line.category->nr;
        keys.designation = size > 0 ? line.stBez.left(size) : line.stBez;
        keys.entryId = line.entryId;
        keys.startNr = std::max(0, line.startNr);
        for (int leg = 1; leg <= line.legs.size(); ++leg) {
            const Leg &l = line.legs.at(leg - 1);
            if (l.name.isEmpty())
                continue;
            TFileRunner r{0, leg, l.name, l.vorname, l.dbId};
            if (line.keys.size() < leg)
                line.keys.resize(leg);
            line.keys[leg - 1] = r.Keys();
            keys.runners.append(r);
        }
        entries.append(keys);
        lineOf.append(&line);
    }
    const TEntryTeams found = findEntryTeams(entries, x.teams, plan.persons);
    for (int e = 0; e < entries.size(); ++e)
        lineOf[e]->team = found.team.at(e);
    for (const TKeyContradiction &c : found.contradictions)
        lineOf[c.entry]->contradictions.append(c);
    for (TeamLine *line : std::as_const(lineOf)) {
        // "Nur neue hinzufuegen" leaves a team found as it is; "Nur
        // aendern" takes no team it does not find
        if ((m_options.teilnAction == 2 && line->team > 0) || (m_options.teilnAction == 1 && line->team <= 0))
            line->ignored = true;
    }
}

void TMldImport::planFileTeams()
{
    Plan &plan = *m_plan;
    const int action = m_options.teilnAction;
    if (action == 0)
        return; // every line a new team
    // a team file finds its teams by their start numbers
    const TeamIndex &x = teamIndex();
    QHash<int, QList<int>> teamsOf;
    for (const TStoredTeam &team : x.teams)
        if (team.startNr > 0)
            teamsOf[team.startNr].append(team.id);
    QSet<int> seen, made;
    for (TeamLine &line : plan.lines) {
        if (line.ignored)
            continue;
        const QList<int> teams = line.startNr > 0 ? teamsOf.value(line.startNr) : QList<int>();
        // a start number a line before made a team of, or that several
        // teams have, or none where the action needs one: the line finds
        // its team (or fails) when it is imported
        if (line.startNr <= 0 || teams.size() > 1 || made.contains(line.startNr) || (teams.isEmpty() && action == 1)
            || (!teams.isEmpty() && action == 2)) {
            line.ignored = true;
            continue;
        }
        if (teams.isEmpty()) {
            made.insert(line.startNr);
            continue;
        }
        line.team = teams.first();
        // a team file giving a team twice: its second line is read against
        // the team as the first left it
        if (seen.contains(line.team))
            line.ignored = true;
        seen.insert(line.team);
    }
}

void TMldImport::planPersons()
{
    Plan &plan = *m_plan;
    QHash<int, TFileTeam> teams;
    for (int k = 0; k < plan.lines.size(); ++k) {
        TeamLine &line = plan.lines[k];
        if (line.ignored)
            continue;
        line.decided = true;
        line.runnerTeam = line.team > 0 ? line.team : -(k + 1);
        const int legs = line.category->legs;
        TFileTeam *team = line.team > 0 ? &teams[line.team] : nullptr;
        if (team)
            team->legs = legs;
        for (int leg = 1; leg <= legs && leg <= line.legs.size(); ++leg) {
            const Leg &l = line.legs.at(leg - 1);
            const int own = line.team > 0 ? plan.persons.OnLeg(line.team, leg) : -1;
            // a runner given by his id alone changes no other runner
            const bool keptById = l.idOnly && own >= 0 && plan.persons.at(own).dbId() != l.dbId && !plan.persons.at(own).nobody();
            if (!l.use || keptById)
                continue;
            if (team)
                team->givenLegs.insert(leg);
            if (l.name.isEmpty() && l.vorname.isEmpty() && l.dbId.isEmpty())
                continue;
            if (line.runnerOfLeg.size() < leg)
                line.runnerOfLeg.resize(leg, -1);
            line.runnerOfLeg[leg - 1] = int(plan.runners.size());
            plan.runners.append({line.runnerTeam, leg, l.name, l.vorname, l.dbId, line.keys.value(leg - 1)});
        }
    }
    plan.match = matchEventPersons(plan.persons, plan.runners, teams);
    for (int i = 0; i < plan.runners.size(); ++i) {
        const int person = plan.match.runners.at(i).person;
        if (person >= 0 && !plan.match.displaced.contains(plan.runners.at(i).team))
            plan.placed.insert(person);
    }
    // decided: what found them is not needed any more
    plan.runners = QList<TFileRunner>();
    plan.persons.DropNameLookups();
    for (TeamLine &line : plan.lines)
        line.keys = QList<TNameKeys>();
    // the teams as the protocol names their persons
    const TeamIndex &x = teamIndex();
    for (const TeamLine &line : std::as_const(plan.lines)) {
        if (line.team <= 0)
            continue;
        const TStoredTeam &team = x.teams.at(x.indexOf.value(line.team));
        m_t->placement.SetTeamText(line.team, (team.startNr > 0 ? QString::number(team.startNr) + u' ' : QString())
                                                  + (line.abk + u' ' + line.ort + u' ' + line.stBez).simplified());
    }
}

TMldImport::TeamIndex &TMldImport::teamIndex()
{
    if (m_index)
        return *m_index;
    m_index = std::make_unique<TeamIndex>();
    TeamIndex &x = *m_index;
    QSqlQuery q = m_t->database->run(
        QStringLiteral("SELECT IdNr, StartNr, ClubNr, KatNr, COALESCE(StBez, ''), COALESCE(Text3, '') FROM Teiln "
                       "ORDER BY StartNr, IdNr"),
        {}, QStringLiteral("Teiln"));
    while (q.next()) {
        TStoredTeam team;
        team.id = q.value(0).toInt();
        team.startNr = q.value(1).isNull() ? -1 : q.value(1).toInt();
        team.clubNr = q.value(2).isNull() ? -1 : q.value(2).toInt();
        team.katNr = q.value(3).isNull() ? -1 : q.value(3).toInt();
        team.designation = q.value(4).toString();
        team.entryId = q.value(5).toString();
        x.addStartNr(team.startNr, 1);
        x.indexOf.insert(team.id, int(x.teams.size()));
        x.teams.append(team);
    }
    return x;
}

bool TMldImport::placeXmlTeam(const TeamLine &line, int &startNr, int &fileStartNr, QString &failure)
{
    Tables &t = *m_t;
    TeamIndex &x = teamIndex();
    const int action = m_options.teilnAction;
    fileStartNr = 0;
    const int id = action == 0 ? 0 : line.team;
    if (id > 0 && t.teiln.Locate(QStringLiteral("IdNr"), id)) {
        // A team found keeps its start number: after the draw it is printed
        // and handed out. A team without one takes the list's, unless
        // another team has it.
        const db::Field &ownField = fld(t.teiln, "StartNr");
        const int own = ownField.IsNull() ? -1 : ownField.AsInteger();
        if (own > 0) {
            if (startNr > 0 && startNr != own)
                fileStartNr = startNr;
            startNr = own;
        } else if (startNr > 0 && x.startNumbers.value(startNr) > 0) {
            message(QString::number(startNr) + u' ' + line.stBez,
                    QStringLiteral("Startnummer schon vergeben: bisherige bleibt"));
            startNr = own;
        }
        if (startNr != own && action != 2) {
            x.addStartNr(own, -1);
            x.addStartNr(startNr, 1);
        }
        return true;
    }
    if (action == 1) {
        failure = QStringLiteral("Staffel nicht gefunden");
        throw ELineFailed{};
    }
    if (startNr <= 0 || x.startNumbers.value(startNr) > 0) {
        const bool had = startNr > 0;
        startNr = x.highestStartNr + 1;
        ++m_counts.StartNumbersGiven;
        message(QString::number(startNr) + u' ' + line.stBez,
                had ? QStringLiteral("Startnummer schon vergeben: naechste freie Startnummer vergeben")
                    : QStringLiteral("Staffel ohne Startnummer: naechste freie Startnummer vergeben"));
    }
    x.addStartNr(startNr, 1);
    return false;
}

int TMldImport::nextId(db::Table &table, int &next, int firstId)
{
    if (next <= 0)
        next = NextAutoId(table, QString(), firstId);
    return next++;
}

namespace {

// A stored team as the protocol names it: its start number, else its
// designation.
QString storedTeamText(const TStoredTeam &t)
{
    return t.startNr > 0 ? QString::number(t.startNr) + (t.designation.isEmpty() ? QString() : u' ' + t.designation)
                         : t.designation;
}

} // namespace

bool TMldImport::importTeamLine(TeamLine &line)
{
    Tables &t = *m_t;
    QString failure = QStringLiteral("Kategorie unbekannt");
    bool inserted = false;
    try {
        int startNr = line.startNr;
        int clubNr = line.clubNr;
        if (m_options.xml)
            clubNr = m_currentClub;
        if (m_options.xml && m_doubledEntryIds.contains(line.entryId)) {
            failure = QStringLiteral("Id der Meldung doppelt in der Datei: Staffel nicht importiert");
            throw ELineFailed{};
        }
        // category: by number, else by short name; a class name of an entry
        // list longer than a short name can be is looked for among the long
        // names as well
        const Category *category = line.category;
        if (!category) {
            ++m_counts.CategoryErrors;
            throw ELineFailed{};
        }
        ++m_counts.CategoriesFound;
        const int katNr = category->nr;

        // club
        if (!m_options.xml) {
            failure = QStringLiteral("Verein unbekannt");
            if (!ImportClubLine(BuildClubLine(clubNr, line.abk, line.ort, line.nat)))
                throw ELineFailed{};
            clubNr = m_currentClub;
        }
        ++m_counts.ClubReferences;

        double fee = readMoney(line.feeText);
        if (fee <= 0)
            fee = category->fee;

        const auto teamText = [&] {
            return (startNr > 0 ? QString::number(startNr) + u' ' : QString())
                   + (line.abk + u' ' + line.ort + u' ' + line.stBez).simplified();
        };
        if (m_options.xml) {
            int fileStartNr = 0;
            inserted = !placeXmlTeam(line, startNr, fileStartNr, failure);
            // a key of the entry that points at another team decides nothing
            for (const TKeyContradiction &c : std::as_const(line.contradictions)) {
                const TeamIndex &x = teamIndex();
                const QString other = storedTeamText(x.teams.at(x.indexOf.value(c.team)));
                if (c.entryId)
                    message(teamText() + QStringLiteral(": Id ") + line.entryId + QStringLiteral(" (") + other + u')',
                            QStringLiteral("Id der Meldung hat eine Staffel anderer Laeufer: sie entscheidet nicht"));
                else if (!inserted)
                    message(teamText() + QStringLiteral(": ") + QString::number(line.startNr) + QStringLiteral(" (") + other + u')',
                            QStringLiteral("Startnummer der Datei hat eine Staffel anderer Laeufer: sie entscheidet nicht"));
            }
            if (fileStartNr > 0)
                message(teamText() + QStringLiteral(": ") + QString::number(fileStartNr),
                        QStringLiteral("Startnummer in der Datei weicht ab: Startnummer des Wettkampfs bleibt"));
            if (!inserted && m_options.teilnAction == 2) {
                ++m_counts.TeamsChangedOrFound;
                return false;
            }
            if (inserted)
                t.teiln.Append();
            else
                t.teiln.Edit();
        } else {
            failure = QStringLiteral("Staffel wurde nicht importiert");
            const bool exists = startNr > 0 && t.teiln.Locate(QStringLiteral("StartNr"), startNr);
            const auto checkUnique = [&] {
                if (!IsStartNrUnique(startNr)) {
                    failure = QStringLiteral("Startnummer nicht eindeutig");
                    throw ELineFailed{};
                }
            };
            switch (m_options.teilnAction) {
            case 0:
                if (exists)
                    ++m_counts.DuplicateStartNumbers;
                t.teiln.Append();
                inserted = true;
                break;
            case 1:
                if (!exists) {
                    failure = QStringLiteral("Startnummer unbekannt");
                    throw ELineFailed{};
                }
                checkUnique();
                t.teiln.Edit();
                break;
            case 2:
                if (startNr <= 0)
                    throw ELineFailed{};
                if (exists) {
                    ++m_counts.TeamsChangedOrFound;
                    return false;
                }
                checkUnique();
                t.teiln.Append();
                inserted = true;
                break;
            default:
                if (startNr <= 0)
                    throw ELineFailed{};
                if (exists) {
                    checkUnique();
                    t.teiln.Edit();
                } else {
                    t.teiln.Append();
                    inserted = true;
                }
            }
        }
        failure = QStringLiteral("Staffel wurde nicht importiert");
        // Who the team's runners are was decided before anything of the
        // team is written: where the file gives the leg of a person it may
        // still mean to another runner, the team line stays as it is, all
        // of it.
        LegPlan plan = legPlan(line, inserted ? 0 : fld(t.teiln, "IdNr").AsInteger(), inserted);
        if (!plan.displaced.isEmpty()) {
            reportDisplaced(plan.persons(), plan.displaced, teamText(),
                            [this](const QString &text, const QString &msg) { message(text, msg); });
            throw ELineFailed{};
        }
        if (inserted) {
            m_daten.SetTeilnDefaults(t.teiln);
            fld(t.teiln, "IdNr").SetAsInteger(nextId(t.teiln, t.nextTeamId, m_firstTeamId));
        }
        if (startNr > 0)
            fld(t.teiln, "StartNr").SetAsInteger(startNr);
        fld(t.teiln, "ClubNr").SetAsInteger(clubNr);
        fld(t.teiln, "KatNr").SetAsInteger(katNr);
        if (!line.stBez.isEmpty()) {
            checkLength(t.teiln, "StBez", line.stBez);
            fld(t.teiln, "StBez").SetAsString(line.stBez);
        }
        // A value the file does not give (an empty column; an entry list
        // carries neither block, fee, flags nor free fields) is kept: what
        // the organiser typed stays when the file is read again.
        const bool listUpdate = m_options.xml && !inserted;
        if (!line.block.isEmpty())
            fld(t.teiln, "StBlock").SetAsInteger(SafeStrToInt(line.block));
        if (!line.ak.isEmpty())
            fld(t.teiln, "AKKen").SetAsBoolean(line.ak == QLatin1String("X"));
        for (int i = 0; i < 3; ++i) {
            if (!line.nums[i].isEmpty())
                t.teiln.FieldByName(QStringLiteral("Num%1").arg(i + 1)).SetAsInteger(SafeStrToInt(line.nums[i]));
            // Text3 of an entry list is the entry's id, which a team found
            // takes only where its free field is not in use (below)
            if (!line.texts[i].isEmpty() && !(listUpdate && i == 2))
                t.teiln.FieldByName(QStringLiteral("Text%1").arg(i + 1)).SetAsString(line.texts[i]);
        }
        if (!line.feeText.isEmpty() || inserted)
            fld(t.teiln, "IstStartgeld").SetAsCurrency(fee);
        if (!line.paid.isEmpty())
            fld(t.teiln, "Bezahlt").SetAsBoolean(line.paid.toUpper() == QLatin1String("X"));
        if (listUpdate && !line.entryId.isEmpty()) {
            // The team keeps the entry's id, where its free field is not
            // taken by something else. An id of another entry of the list
            // is an entry's id the team kept from an earlier list (the list
            // gave the ids anew): it takes the entry's.
            const QString kept = fld(t.teiln, "Text3").AsString();
            if (kept.isEmpty()) {
                fld(t.teiln, "Text3").SetAsString(line.entryId);
            } else if (kept != line.entryId && m_entryIdsOfFile.contains(kept)) {
                fld(t.teiln, "Text3").SetAsString(line.entryId);
                message(teamText() + QStringLiteral(": ") + kept + QStringLiteral(" -> ") + line.entryId,
                        QStringLiteral("Id der Meldung einer anderen Meldung der Datei: Id der Meldung ersetzt"));
            } else if (kept != line.entryId) {
                message(teamText() + QStringLiteral(": ") + kept,
                        QStringLiteral("Freies Feld Text3 belegt: Id der Meldung nicht gespeichert"));
            }
        }
        // a team the file leaves as it is is not written again
        const bool written = PostIfChanged(t.teiln);
        ++(inserted ? m_counts.TeamsInserted : m_counts.TeamsChangedOrFound);
        if (!written)
            ++m_counts.TeamsUnchanged;

        // the runners of the legs
        failure = QStringLiteral("Laeufer wurde nicht importiert");
        try {
            importLegs(line, plan, teamText(), inserted, failure);
        } catch (const db::EDatabaseError &) {
            logDiscardedError("entry import: runner of a team line");
            m_pendingTeam = 0;
            cancelEdit(t.teilnSt);
            cancelEdit(t.siTeiln);
            cancelEdit(t.teiln);
            ++m_counts.RunnerErrors;
            message(line.text, failure);
        }
        return true;
    } catch (const ELineFailed &) {
    } catch (const db::EDatabaseError &) {
        logDiscardedError("entry import: team line");
    }
    cancelEdit(t.teiln);
    ++m_counts.TeamErrors;
    message(line.text, failure);
    return false;
}

QList<TMldImport::Leg> TMldImport::readLegs(const QString &line, int &pos, int count) const
{
    QList<Leg> legs;
    legs.reserve(count);
    bool stopped = false;
    // at least `count` groups, and every further group the line holds (a
    // runner beyond the category's legs is said, not dropped in silence)
    for (int i = 0; i < count || pos <= line.size(); ++i) {
        Leg leg;
        leg.name = field(line, pos, 24);
        leg.vorname = field(line, pos, 16);
        leg.year = field(line, pos, 2);
        leg.sex = field(line, pos, 3);
        for (int width : {11, 11, 11, 2}) // start, finish, time, status
            field(line, pos, width);
        leg.chip = field(line, pos, 8);
        leg.rented = field(line, pos, 1).toUpper();
        leg.dbId = field(line, pos, 8);
        // a team file ends its legs at the first empty group; an entry list
        // places each person on its leg and leaves the others empty, and
        // gives a runner by its id alone
        leg.idOnly = m_options.xml && leg.name.isEmpty() && leg.vorname.isEmpty() && !leg.dbId.isEmpty();
        const bool empty = leg.name.isEmpty() && leg.vorname.isEmpty() && leg.year.isEmpty() && leg.chip.isEmpty()
                           && !leg.idOnly;
        stopped = stopped || (empty && !m_options.xml);
        leg.use = !empty && !stopped;
        legs.append(std::move(leg));
    }
    return legs;
}

void TMldImport::writeLeg(db::DataSet &runner, const Leg &leg)
{
    // What the group leaves empty stays as the organiser typed it: a
    // runner keeps his card, rented flag and database id when a file that
    // does not give them is read again.
    const RunnerFields &f = *m_runnerFields;
    if (!leg.name.isEmpty()) {
        checkLength(runner, "Name", leg.name);
        f.name->SetAsString(leg.name);
    }
    if (!leg.vorname.isEmpty()) {
        checkLength(runner, "Vorname", leg.vorname);
        f.vorname->SetAsString(leg.vorname);
    }
    if (isNumber(leg.year))
        f.year->SetAsInteger(leg.year.toInt() % 100);
    if (!leg.sex.isEmpty())
        f.male->SetAsBoolean(leg.sex.toUpper() != m_female);
    const int chip = readCard(leg.chip);
    if (chip > 0)
        f.chip->SetAsInteger(chip);
    if (!leg.rented.isEmpty())
        f.rented->SetAsBoolean(leg.rented == QLatin1String("X"));
    if (!leg.dbId.isEmpty())
        f.dbId->SetAsString(leg.dbId);
}

QString TMldImport::legContent(const Leg &leg)
{
    QString text = (leg.name + u' ' + leg.vorname).trimmed();
    const auto add = [&](const QString &label, const QString &value) {
        if (!value.isEmpty())
            text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + label + value;
    };
    add(Translate(QStringLiteral("Chip")) + u' ', leg.chip);
    add(QStringLiteral("Id "), leg.dbId);
    add(Translate(QStringLiteral("Jg")) + u' ', leg.year);
    add(QString(), leg.sex);
    add(QString(), leg.rented);
    return text;
}

TMldImport::LegPlan TMldImport::legPlan(TeamLine &line, int teamId, bool inserted)
{
    Plan &run = *m_plan;
    LegPlan plan;
    plan.read = line.legs;
    plan.shared = &run.persons;
    const int legs = line.category->legs;
    if (line.decided && (inserted ? line.team <= 0 : teamId == line.team)) {
        // decided with the whole file's runners
        plan.teamId = teamId;
        plan.matchOfLeg = QList<const TPersonMatch *>(line.runnerOfLeg.size(), nullptr);
        for (int i = 0; i < line.runnerOfLeg.size(); ++i)
            if (line.runnerOfLeg.at(i) >= 0)
                plan.matchOfLeg[i] = &run.match.runners.at(line.runnerOfLeg.at(i));
        if (!inserted)
            plan.displaced = run.match.displaced.value(teamId);
        plan.placedShared = &run.placed;
        return plan;
    }
    if (inserted)
        return plan; // a new team of a line the plan did not read: newcomers
    // A team read a second time (a team file giving its start number twice):
    // its runners against the team as the lines before left it.
    plan.teamId = teamId;
    plan.local.emplace();
    plan.local->LoadTeam(*m_t->database, teamId);
    const TEventPersons &persons = *plan.local;
    QList<TFileRunner> runners;
    QList<int> runnerOfLeg(legs, -1);
    TFileTeam team;
    team.legs = legs;
    for (int leg = 1; leg <= legs && leg <= plan.read.size(); ++leg) {
        const Leg &l = plan.read.at(leg - 1);
        const int own = persons.OnLeg(teamId, leg);
        const bool keptById = l.idOnly && own >= 0 && persons.at(own).dbId() != l.dbId && !persons.at(own).nobody();
        if (!l.use || keptById)
            continue;
        team.givenLegs.insert(leg);
        if (l.name.isEmpty() && l.vorname.isEmpty() && l.dbId.isEmpty())
            continue;
        runnerOfLeg[leg - 1] = int(runners.size());
        runners.append({teamId, leg, l.name, l.vorname, l.dbId});
    }
    plan.localMatch = matchEventPersons(persons, runners, {{teamId, team}});
    const TEventMatch &match = *plan.localMatch;
    plan.matchOfLeg = QList<const TPersonMatch *>(legs, nullptr);
    for (int leg = 1; leg <= legs; ++leg) {
        const int i = runnerOfLeg.at(leg - 1);
        if (i < 0)
            continue;
        plan.matchOfLeg[leg - 1] = &match.runners.at(i);
        if (match.runners.at(i).person >= 0 && match.displaced.isEmpty())
            plan.placedLocal.insert(match.runners.at(i).person);
    }
    plan.displaced = match.displaced.value(teamId);
    return plan;
}

void TMldImport::importLegs(TeamLine &line, LegPlan &plan, const QString &teamText, bool inserted, QString &failure)
{
    Tables &t = *m_t;
    const int teamId = fld(t.teiln, "IdNr").AsInteger();
    const int legs = line.category->legs;
    m_female = femaleWord();
    const QList<Leg> &read = plan.read;
    const TEventPersons &persons = plan.persons();
    t.placement.SetTeamText(teamId, teamText);
    const auto legText = [&](int leg) { return t.placement.LegText(teamId, leg); };
    const auto shown = [](const Leg &l) { return (l.name + u' ' + l.vorname).trimmed(); };
    // the persons of the team as they were
    if (!inserted)
        for (int p : persons.OfTeam(teamId))
            t.placement.Meet(persons.at(p));
    settleBeyondLegs(plan, teamId, legs, legText);
    // The runner rows of a new team are written with the line's values when
    // SyncTeilnSt makes them (the hook of the runner table), not made empty
    // and changed after; a runner of the file who is a person of the event
    // brings her values.
    m_pendingLegs = read.mid(0, legs);
    if (inserted)
        for (int leg = 1; leg <= m_pendingLegs.size(); ++leg)
            if (const TPersonMatch *m = plan.matchAt(leg); m && m->person >= 0)
                m_pendingLegs[leg - 1].person = &persons.at(m->person);
    m_pendingTeam = inserted ? teamId : 0;
    // the leg sync has nothing to do for a team whose rows are its legs
    // (as they stood when its runners were decided)
    if (inserted || !legsComplete(persons, teamId, legs))
        m_daten.SyncTeilnSt(t.teiln, t.teilnSt, legs);
    m_pendingTeam = 0;
    bool stopped = false;
    // the team's runner rows in leg order, found by key (a range on the
    // runner table would read its whole order twice per team)
    for (int leg = 1; leg <= legs; ++leg) {
        const Leg &l = read.at(leg - 1);
        // a row the leg sync made for a leg the team did not have is a
        // changed runner row, whatever the file gives it
        const bool made = !inserted && plan.onLeg(leg) < 0;
        if (made && !l.use)
            ++m_counts.RunnersOfExistingTeams;
        if (!l.use) {
            if (!m_options.xml) {
                // a team file ends its runners at the first empty group: what
                // a group from there on gives is said, not dropped in silence
                const QString content = legContent(l);
                if (!content.isEmpty())
                    message(legText(leg) + QStringLiteral(": ") + content,
                            stopped ? QStringLiteral("Laeufer nach einer leeren Strecke nicht importiert")
                                    : QStringLiteral("Angaben ohne Namen, Jahrgang und Chip nicht importiert"));
                stopped = true;
                continue;
            }
            // a leg the entry list leaves out stays as it is
            message(legText(leg), QStringLiteral("Kein Laeufer fuer diese Strecke in der Datei"));
            continue;
        }
        failure = QStringLiteral("Laeufer wurde nicht importiert");
        // the person on the leg before, and the person the file places there
        const int own = plan.onLeg(leg);
        const TPersonMatch *match = plan.matchAt(leg);
        if (!inserted && !made && !l.idOnly && own >= 0 && match && match->person == own
            && match->namesakes.isEmpty() && match->contradicted.isEmpty() && !legChanges(persons.at(own), l)) {
            // the runner of the leg as the file gives him: nothing to write
            const TRunnerPerson &p = persons.at(own);
            t.placement.Keep(p);
            t.placement.Given(p.rowId);
            const int chip = readCard(l.chip);
            if (chip > 0) {
                const QString runner = legText(leg) + QStringLiteral(": ") + shown(l);
                t.links.Add(chip, p.rowId, runner);
                m_cards.Add(chip, runner);
            }
            ++m_counts.RunnersOfExistingTeams;
            ++m_counts.RunnersUnchanged;
            continue;
        }
        if (!t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg}))
            break;
        const int rowId = m_runnerFields->id->AsInteger();
        if (l.idOnly) {
            const QString idText = legText(leg) + QStringLiteral(": ") + l.dbId;
            if (!inserted && !takesRunnerById(t.teilnSt, l.dbId)) {
                // A runner given by its id alone is no change of the runner
                // the leg holds: that runner stays.
                message(idText, QStringLiteral("Laeufer nur mit Id in der Datei: bisheriger Laeufer bleibt"));
                ++m_counts.RunnersOfExistingTeams;
                ++m_counts.RunnersUnchanged;
                if (own >= 0)
                    t.placement.Keep(persons.at(own));
                continue;
            }
            if (inserted || m_runnerFields->dbId->AsString() != l.dbId)
                message(idText, QStringLiteral("Laeufer nur mit Id in der Datei: ohne Namen eingetragen"));
        }
        const TRunnerPerson *moved = nullptr;
        bool newcomer = false;
        if (match && (!match->namesakes.isEmpty() || !match->contradicted.isEmpty()))
            reportNamesakes(persons, *match, legText(leg) + QStringLiteral(": ") + shown(l), l.dbId,
                            [this](const QString &text, const QString &msg) { message(text, msg); });
        if (!inserted) {
            const int found = match ? match->person : own;
            if (found >= 0 && found != own)
                moved = &persons.at(found);
            else if (found < 0 && own >= 0 && !persons.at(own).nobody())
                newcomer = true;
            if (own >= 0 && (moved || newcomer))
                t.placement.Replace(persons.at(own), shown(l));
            else if (own >= 0)
                t.placement.Keep(persons.at(own)); // (nobody yet: the file names him)
        } else if (m_pendingLegs.at(leg - 1).person) {
            moved = m_pendingLegs.at(leg - 1).person;
        }
        if (moved)
            t.placement.Move(*moved, rowId, teamId, leg);
        t.placement.Given(rowId);
        const int chip = readCard(l.chip);
        if (chip < 0)
            message(legText(leg) + QStringLiteral(": ") + shown(l) + QStringLiteral(": ") + l.chip,
                    QStringLiteral("Chipnummer ist keine Zahl: nicht importiert"));
        // the card the person held before
        const int held = moved ? moved->card() : newcomer || own < 0 ? -1 : persons.at(own).card();
        bool written = true;
        bool heldBack = inserted && m_pendingLegs.at(leg - 1).heldBack;
        // (the runner as the protocol names him, where a card needs it)
        TMldGivenCard given{rowId, chip, held,
                            chip > 0 || (moved && moved->card() > 0) ? legText(leg) + QStringLiteral(": ") + shown(l) : QString()};
        if (m_pendingLegs.at(leg - 1).runnerId != rowId) {
            t.teilnSt.Edit();
            if (moved || newcomer)
                takeOverPerson(t.teilnSt, moved, l.name);
            const QVariant cardBefore = m_runnerFields->chip->Value();
            writeLeg(t.teilnSt, l);
            if (!inserted && chip > 0 && chip != held) {
                if (cardHeldElsewhere(chip, rowId)) {
                    // given at the end of the run, where its holder lets go
                    // of it: a holder who keeps it leaves this row unwritten
                    m_runnerFields->chip->SetValue(cardBefore);
                    heldBack = true;
                } else {
                    noteCardChange(t.teilnSt, given);
                }
            }
            written = PostIfChanged(t.teilnSt);
        }
        failure = QStringLiteral("Fehlerhafte Chipnr.");
        if (chip > 0) {
            if (heldBack) {
                given.unchangedRow = !written;
                m_heldBack.append(given);
            } else {
                if (chip != held) {
                    m_given.append(given);
                    m_byRun.insert({chip, rowId});
                }
                t.links.Add(chip, rowId, given.runner);
            }
            m_cards.Add(chip, given.runner);
        } else if (moved && moved->card() > 0) {
            // his read-out goes with him and his card
            t.links.Add(moved->card(), rowId, given.runner, moved->rowId);
        }
        ++(inserted ? m_counts.RunnersOfNewTeams : m_counts.RunnersOfExistingTeams);
        if (!inserted && !written && !made)
            ++m_counts.RunnersUnchanged;
    }
    // runners of the file on legs the category does not have
    for (int leg = legs + 1; leg <= read.size(); ++leg) {
        const QString content = legContent(read.at(leg - 1));
        if (!content.isEmpty())
            message(legText(leg) + QStringLiteral(": ") + content,
                    QStringLiteral("Strecke gibt es in der Kategorie nicht: Laeufer nicht importiert"));
    }
}

bool TMldImport::legsComplete(const TEventPersons &persons, int teamId, int legs)
{
    const QList<int> rows = persons.OfTeam(teamId);
    if (rows.size() != legs)
        return false;
    for (int i = 0; i < rows.size(); ++i)
        if (persons.at(rows.at(i)).leg != i + 1)
            return false;
    return true;
}

bool TMldImport::legChanges(const TRunnerPerson &p, const Leg &leg) const
{
    // as writeLeg writes the group: what it leaves empty stays; a value not
    // stored yet (NULL) counts as a change
    const auto number = [&](int field, int value) { return p.isNull(field) || p.value(field).toInt() != value; };
    const auto flag = [&](int field, bool value) { return p.isNull(field) || p.value(field).toBool() != value; };
    const int chip = readCard(leg.chip);
    return (!leg.name.isEmpty() && leg.name != p.name) || (!leg.vorname.isEmpty() && leg.vorname != p.vorname)
           || (isNumber(leg.year) && number(PfYear, leg.year.toInt() % 100))
           || (!leg.sex.isEmpty() && flag(PfMale, leg.sex.toUpper() != m_female)) || (chip > 0 && chip != p.card())
           || chip < 0 || (!leg.rented.isEmpty() && flag(PfRented, leg.rented == QLatin1String("X")))
           || (!leg.dbId.isEmpty() && leg.dbId != p.dbId());
}

void TMldImport::settleBeyondLegs(const LegPlan &plan, int teamId, int legs, const std::function<QString(int)> &legText)
{
    Tables &t = *m_t;
    if (teamId <= 0)
        return;
    const TEventPersons &persons = plan.persons();
    // The runners beyond the legs of the team's category go with the leg
    // sync (a category with fewer legs), with their addresses: each is
    // named with what was typed for him; his read-out is kept, linked to no
    // runner. One the file places elsewhere lets go of his address and
    // read-out first: they go with him.
    for (int p : persons.OfTeam(teamId)) {
        const TRunnerPerson &person = persons.at(p);
        if (person.leg <= legs)
            continue;
        if (plan.placed(p)) {
            const int address = person.isNull(PfAddress) ? -1 : person.value(PfAddress).toInt();
            if (address > 0 && t.teilnSt.Locate(QStringLiteral("IdNr"), person.rowId)) {
                t.teilnSt.Edit();
                fld(t.teilnSt, "AdressIdNr").SetAsInteger(-1);
                t.teilnSt.Post();
            }
        } else {
            const QString text = legText(person.leg) + QStringLiteral(": ")
                                 + (person.shown().isEmpty() ? Translate(QStringLiteral("N.N.")) : person.shown());
            message(text + describePerson(*t.database, person), QStringLiteral("Laeufer entfernt: die Kategorie hat weniger Strecken"));
        }
        t.placement.Removed(person, keepReadOut(person));
    }
}

int TMldImport::keepReadOut(const TRunnerPerson &person)
{
    Tables &t = *m_t;
    // out of the way of the leg sync, which deletes the row with what is
    // linked to it; placed at the end of the run
    if (person.readOut == 0 || !t.siTeiln.Locate(QStringLiteral("IdNr"), person.rowId))
        return 0;
    const int aside = ReadOutOffRow - person.rowId;
    t.siTeiln.Edit();
    fld(t.siTeiln, "IdNr").SetAsInteger(aside);
    t.siTeiln.Post();
    return aside;
}

} // namespace rdesk
