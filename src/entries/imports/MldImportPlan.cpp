// The team import's plan of a run: every team line read, the team of each
// found (an entry list's by the rule for all its entries, a team file's by
// start number), and who the runners of the whole file are decided, before
// a line is written.

#include "entries/imports/MldImportLines.h"
#include "entries/imports/MldImportRows.h"

#include "entries/imports/XMLIOFEntryRelay.h"

#include "data/Allgemein.h"
#include "platform/db/Database.h"

#include <QSqlQuery>

#include <algorithm>

namespace rdesk {

using namespace mldimport;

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
    const int ortSize = mldimport::fld(t.club, "Ort").Size(), abkSize = mldimport::fld(t.club, "Abk").Size();
    const auto stored = [](const QString &value, int size) { return size > 0 ? value.left(size) : value; };
    return t.club.Locate(QStringLiteral("Ort;Abk"), QVariantList{stored(fields[2], ortSize), stored(fields[1], abkSize)},
                         db::loCaseInsensitive)
               ? mldimport::fld(t.club, "ClubNr").AsInteger()
               : -1;
}

void TMldImport::planEntryTeams()
{
    Plan &plan = *m_plan;
    if (m_options.teilnAction == 0)
        return; // every team is new
    const TeamIndex &x = teamIndex();
    const int size = mldimport::fld(m_t->teiln, "StBez").Size();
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

} // namespace rdesk
