// The team lines of the team import: finding the team of a line of an entry
// list, numbering new teams and runners, and writing the runners of the legs.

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
    // The team's runners as they were: what was typed for a runner (card,
    // rented flag, year, sex, id, free fields, address) belongs to the
    // person and goes with him to the leg the file gives him; a newcomer
    // takes nothing of the runner he replaces.
    TTeamPlacement team;
    QHash<int, int> runnerOfLeg; // leg -> index into `matches`
    QList<TPersonMatch> matches;
    // persons the file may mean whose legs it gives to others
    QList<int> displaced;
};

void TMldImport::collectEntryIds(const QStringList &lines)
{
    m_fileEntryIds.clear();
    m_doubledEntryIds.clear();
    bool clubLine = true;
    for (const QString &line : lines) {
        if (line == TXMLImportIOFEntryRelay::SeparatorLine) {
            clubLine = true;
            continue;
        }
        if (!clubLine) {
            // column 2 (designation), column 21 (Text3: the entry's id) and
            // the runners of a team line
            int pos = 1;
            QString columns[23];
            for (QString &column : columns)
                column = field(line, pos, 0);
            const QString &id = columns[20];
            if (!id.isEmpty() && !m_fileEntryIds.contains(id)) {
                FileEntry entry{columns[1], std::max(0, SafeStrToInt(columns[0])), {}};
                for (const Leg &l : readLegs(line, pos, 0))
                    if (!l.name.isEmpty())
                        entry.runners << wholeNameKey(l.name, l.vorname);
                m_fileEntryIds.insert(id, entry);
            } else if (!id.isEmpty()) {
                m_doubledEntryIds.insert(id);
            }
        }
        clubLine = false;
    }
    m_doubledEntryIds += m_refusedEntryIds;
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
        const int id = q.value(0).toInt();
        const int startNr = q.value(1).isNull() ? -1 : q.value(1).toInt();
        const int clubNr = q.value(2).isNull() ? -1 : q.value(2).toInt();
        x.addStartNr(startNr, 1);
        x.byName[TeamIndex::nameKey(clubNr, q.value(3).isNull() ? -1 : q.value(3).toInt(), q.value(4).toString())].append(id);
        if (startNr > 0)
            x.byStartNr[QString::number(startNr) + u'|' + QString::number(clubNr)].append(id);
        x.byClubName[QString::number(clubNr) + u'|' + q.value(4).toString()].append(id);
        x.clubAndName.insert(id, {clubNr, q.value(4).toString()});
        x.startNrOf.insert(id, startNr);
        const QString entryId = q.value(5).toString();
        if (!entryId.isEmpty()) {
            x.byEntryId[entryId].append(id);
            x.entryIdOf.insert(id, entryId);
        }
    }
    return x;
}

bool TMldImport::runsFor(int teamId, const QStringList &runners)
{
    if (runners.isEmpty())
        return false;
    if (!m_t->persons)
        m_t->persons = loadAllTeamPersons(*m_t->database);
    const auto stored = m_t->persons->constFind(teamId);
    return stored != m_t->persons->constEnd() && anyHasName(*stored, runners);
}

int TMldImport::FindTeam(const QString &entryId, int clubNr, int katNr, const QString &stBez, int startNr,
                         const QStringList &runners)
{
    const TeamIndex &x = teamIndex();
    // the stored designation is cut to its field
    const int size = fld(m_t->teiln, "StBez").Size();
    const QString designation = size > 0 ? stBez.left(size) : stBez;
    const auto stored = [&](const QString &text) { return size > 0 ? text.left(size) : text; };
    const QList<int> byId = entryId.isEmpty() ? QList<int>() : x.byEntryId.value(entryId);
    const auto keepsId = [&](const std::function<bool(int id)> &agrees) {
        for (int id : byId)
            if (!m_matchedTeams.contains(id) && agrees(id))
                return id;
        return 0;
    };
    // the team that keeps the entry's id, where the line names it so too: an
    // id the list gave another entry does not take it
    if (const int id = keepsId([&](int id) { return x.clubAndName.value(id) == std::pair{clubNr, designation}; }))
        return id;
    // a team no earlier line took and that keeps no id of another entry of
    // the file that names it so too (that entry's team)
    const auto free = [&](int id) {
        if (m_matchedTeams.contains(id))
            return false;
        const QString kept = x.entryIdOf.value(id);
        const auto other = kept.isEmpty() || kept == entryId ? m_fileEntryIds.constEnd() : m_fileEntryIds.constFind(kept);
        return other == m_fileEntryIds.constEnd()
               || !(stored(other->designation) == x.clubAndName.value(id).second
                    || (other->startNr > 0 && x.startNrOf.value(id) == other->startNr));
    };
    for (int id : x.byName.value(TeamIndex::nameKey(clubNr, katNr, designation))) {
        if (free(id))
            return id;
    }
    // Not found by its category (the list moves it to another): the team of
    // the club with the list's start number, the team of the club and
    // designation that one of the list's runners runs for, or the team that
    // keeps the entry's id where one does.
    if (startNr > 0) {
        for (int id : x.byStartNr.value(QString::number(startNr) + u'|' + QString::number(clubNr))) {
            if (free(id))
                return id;
        }
    }
    for (int id : x.byClubName.value(QString::number(clubNr) + u'|' + designation)) {
        if (free(id) && runsFor(id, runners))
            return id;
    }
    if (const int id = keepsId([&](int id) { return runsFor(id, runners); }))
        return id;
    // else the team that keeps the entry's id, however the line names it
    return keepsId([](int) { return true; });
}

bool TMldImport::placeXmlTeam(int &startNr, int &fileStartNr, const QString &entryId, int clubNr, int katNr,
                              const QString &stBez, const QStringList &runners, QString &failure)
{
    Tables &t = *m_t;
    TeamIndex &x = teamIndex();
    const int action = m_options.teilnAction;
    fileStartNr = 0;
    const int id = action == 0 ? 0 : FindTeam(entryId, clubNr, katNr, stBez, startNr, runners);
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
            message(QString::number(startNr) + u' ' + stBez, QStringLiteral("Startnummer schon vergeben: bisherige bleibt"));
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
        message(QString::number(startNr) + u' ' + stBez,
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

bool TMldImport::ImportTeamLine(const QString &line)
{
    Tables &t = *m_t;
    QString failure = QStringLiteral("Kategorie unbekannt");
    bool inserted = false;
    try {
        int pos = 1;
        const auto next = [&](int width) { return field(line, pos, width); };
        const QString startText = next(5);
        int startNr = SafeStrToInt(startText);
        const QString stBez = next(10);
        const QString block = next(5);
        const QString ak = next(1);
        next(11); // start
        next(11); // time
        next(2);  // status
        int clubNr = SafeStrToInt(next(5));
        const QString abk = next(10);
        const QString ort = next(30);
        const QString nat = next(3);
        int katNr = SafeStrToInt(next(5));
        const QString kurz = next(6);
        next(20); // long name
        // legs: the category's count holds; an entry list gives the number
        // of its leg groups here
        const int groups = SafeStrToInt(next(5));
        QString nums[3];
        for (QString &num : nums)
            num = next(5);
        QString texts[3];
        for (QString &text : texts)
            text = next(20);
        const QString feeText = next(12);
        double fee = readMoney(feeText);
        const QString paid = next(1);
        // an entry list carries the entry's id in the column of Text3
        const QString entryId = m_options.xml ? texts[2] : QString();
        if (m_options.xml)
            clubNr = m_currentClub;
        if (m_options.xml && m_doubledEntryIds.contains(entryId)) {
            // One entry is one team: where an id stands on two entries the
            // file cannot say which of them is the team that keeps it, so
            // neither is taken (the first could overwrite another team).
            failure = QStringLiteral("Id der Meldung doppelt in der Datei: Staffel nicht importiert");
            throw ELineFailed{};
        }

        // category
        // By number, else by short name; a class name of an entry list
        // longer than a short name can be is looked for among the long
        // names as well.
        const Category *category = findCategory(katNr, kurz);
        if (!category) {
            ++m_counts.CategoryErrors;
            throw ELineFailed{};
        }
        ++m_counts.CategoriesFound;
        katNr = category->nr;
        const int legs = category->legs;

        // club
        if (!m_options.xml) {
            failure = QStringLiteral("Verein unbekannt");
            if (!ImportClubLine(BuildClubLine(clubNr, abk, ort, nat)))
                throw ELineFailed{};
            clubNr = m_currentClub;
        }
        ++m_counts.ClubReferences;

        if (fee <= 0)
            fee = category->fee;

        const auto teamText = [&] {
            return (startNr > 0 ? QString::number(startNr) + u' ' : QString())
                   + (abk + u' ' + ort + u' ' + stBez).simplified();
        };
        if (m_options.xml) {
            int fileStartNr = 0;
            // the whole names of the list's runners, which find a team the
            // list moves to another category
            QStringList runners;
            int legPos = pos;
            for (const Leg &l : readLegs(line, legPos, 0))
                if (!l.name.isEmpty())
                    runners << wholeNameKey(l.name, l.vorname);
            inserted = !placeXmlTeam(startNr, fileStartNr, entryId, clubNr, katNr, stBez, runners, failure);
            if (fileStartNr > 0)
                message(teamText() + QStringLiteral(": ") + QString::number(fileStartNr),
                        QStringLiteral("Startnummer in der Datei weicht ab: Startnummer des Wettkampfs bleibt"));
            if (!inserted && m_options.teilnAction == 2) {
                ++m_counts.TeamsChangedOrFound;
                m_matchedTeams.insert(fld(t.teiln, "IdNr").AsInteger());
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
        // Who the team's runners are, before anything of the team is
        // written: where the file gives the leg of a person it may still
        // mean to another runner, the team line stays as it is, all of it.
        LegPlan plan = planLegs(line, pos, legs, groups, inserted ? 0 : fld(t.teiln, "IdNr").AsInteger(), inserted);
        if (!plan.displaced.isEmpty()) {
            m_matchedTeams.insert(fld(t.teiln, "IdNr").AsInteger());
            reportDisplaced(plan.team.before, plan.displaced, teamText(),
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
        if (!stBez.isEmpty()) {
            checkLength(t.teiln, "StBez", stBez);
            fld(t.teiln, "StBez").SetAsString(stBez);
        }
        // A value the file does not give (an empty column; an entry list
        // carries neither block, fee, flags nor free fields) is kept: what
        // the organiser typed stays when the file is read again.
        const bool listUpdate = m_options.xml && !inserted;
        if (!block.isEmpty())
            fld(t.teiln, "StBlock").SetAsInteger(SafeStrToInt(block));
        if (!ak.isEmpty())
            fld(t.teiln, "AKKen").SetAsBoolean(ak == QLatin1String("X"));
        for (int i = 0; i < 3; ++i) {
            if (!nums[i].isEmpty())
                t.teiln.FieldByName(QStringLiteral("Num%1").arg(i + 1)).SetAsInteger(SafeStrToInt(nums[i]));
            // Text3 of an entry list is the entry's id, which a team found
            // takes only where its free field is not in use (below)
            if (!texts[i].isEmpty() && !(listUpdate && i == 2))
                t.teiln.FieldByName(QStringLiteral("Text%1").arg(i + 1)).SetAsString(texts[i]);
        }
        if (!feeText.isEmpty() || inserted)
            fld(t.teiln, "IstStartgeld").SetAsCurrency(fee);
        if (!paid.isEmpty())
            fld(t.teiln, "Bezahlt").SetAsBoolean(paid.toUpper() == QLatin1String("X"));
        if (listUpdate && !entryId.isEmpty()) {
            // the team keeps the entry's id, where its free field is not
            // taken by something else
            const QString kept = fld(t.teiln, "Text3").AsString();
            if (kept.isEmpty())
                fld(t.teiln, "Text3").SetAsString(entryId);
            else if (kept != entryId)
                message(teamText() + QStringLiteral(": ") + kept,
                        QStringLiteral("Freies Feld Text3 belegt: Id der Meldung nicht gespeichert"));
        }
        // a team the file leaves as it is is not written again
        const bool written = PostIfChanged(t.teiln);
        m_matchedTeams.insert(fld(t.teiln, "IdNr").AsInteger());
        ++(inserted ? m_counts.TeamsInserted : m_counts.TeamsChangedOrFound);
        if (!written)
            ++m_counts.TeamsUnchanged;

        // the runners of the legs
        failure = QStringLiteral("Laeufer wurde nicht importiert");
        try {
            importLegs(plan, legs, teamText(), inserted, failure);
        } catch (const db::EDatabaseError &) {
            logDiscardedError("entry import: runner of a team line");
            m_pendingTeam = 0;
            cancelEdit(t.teilnSt);
            cancelEdit(t.siTeiln);
            cancelEdit(t.teiln);
            ++m_counts.RunnerErrors;
            message(line, failure);
        }
        return true;
    } catch (const ELineFailed &) {
    } catch (const db::EDatabaseError &) {
        logDiscardedError("entry import: team line");
    }
    cancelEdit(t.teiln);
    ++m_counts.TeamErrors;
    message(line, failure);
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

QList<TRunnerPerson> TMldImport::teamPersons(int teamId)
{
    Tables &t = *m_t;
    if (!t.persons)
        t.persons = loadAllTeamPersons(*t.database);
    // a team read a second time in the run (a team file giving its start
    // number twice) is read as it stands now
    if (!t.persons->contains(teamId))
        return loadTeamPersons(*t.database, teamId);
    return t.persons->take(teamId);
}

TMldImport::LegPlan TMldImport::planLegs(const QString &line, int pos, int legs, int groups, int teamId, bool inserted)
{
    LegPlan plan;
    plan.read = readLegs(line, pos, m_options.xml ? std::max(legs, groups) : legs);
    if (inserted)
        return plan;
    TTeamPlacement &team = plan.team;
    team.before = teamPersons(teamId);
    // Who the file's runners are is decided for the whole team before a row
    // is written: a runner the file names exactly is found before one it
    // names by his family name alone, whatever their legs.
    QList<TFileRunner> runners;
    QSet<int> givenLegs;
    for (int leg = 1; leg <= legs; ++leg) {
        const Leg &l = plan.read.at(leg - 1);
        const int own = team.onLeg(leg);
        // a runner given by his id alone changes no other runner (below)
        const bool keptById = l.idOnly && own >= 0 && team.before[own].dbId() != l.dbId && !team.before[own].nobody();
        if (!l.use || keptById)
            continue;
        givenLegs.insert(leg);
        if (l.name.isEmpty() && l.vorname.isEmpty() && l.dbId.isEmpty())
            continue;
        plan.runnerOfLeg.insert(leg, int(runners.size()));
        runners.append({leg, l.name, l.vorname, l.dbId});
    }
    plan.matches = matchPersons(team.before, runners);
    plan.displaced = displacedNamesakes(team.before, plan.matches, givenLegs, legs);
    return plan;
}

void TMldImport::importLegs(LegPlan &plan, int legs, const QString &teamText, bool inserted, QString &failure)
{
    Tables &t = *m_t;
    const int teamId = fld(t.teiln, "IdNr").AsInteger();
    m_female = femaleWord();
    const QList<Leg> &read = plan.read;
    const auto legText = [&](int leg) {
        return teamText + QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' ' + QString::number(leg);
    };
    TTeamPlacement &team = plan.team;
    const QHash<int, int> &runnerOfLeg = plan.runnerOfLeg;
    const QList<TPersonMatch> &matches = plan.matches;
    // a runner beyond the legs of the team's category whom the file places
    // on one of them
    QSet<int> placedBeyond;
    for (auto it = runnerOfLeg.cbegin(); it != runnerOfLeg.cend(); ++it) {
        const int person = matches.at(it.value()).person;
        if (person < 0 || team.before[person].leg <= legs)
            continue;
        placedBeyond.insert(person);
        const int target = team.onLeg(it.key());
        keepBeyondLegs(team.before[person], target >= 0 ? &team.before[target] : nullptr, legText);
    }
    listRemovedRunners(team.before, placedBeyond, legs, legText);
    // The runner rows of a new team are written with the line's values when
    // SyncTeilnSt makes them (the hook of the runner table), not made empty
    // and changed after.
    m_pendingLegs = read.mid(0, legs);
    m_pendingTeam = inserted ? teamId : 0;
    m_daten.SyncTeilnSt(t.teiln, t.teilnSt, legs);
    m_pendingTeam = 0;
    bool stopped = false;
    // the team's runner rows in leg order, found by key (a range on the
    // runner table would read its whole order twice per team)
    for (int leg = 1; leg <= legs; ++leg) {
        const Leg &l = read.at(leg - 1);
        // a row the leg sync made for a leg the team did not have is a
        // changed runner row, whatever the file gives it
        const bool made = !inserted && team.onLeg(leg) < 0;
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
        if (!t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg}))
            break;
        if (l.idOnly) {
            const QString idText = legText(leg) + QStringLiteral(": ") + l.dbId;
            if (!inserted && !takesRunnerById(t.teilnSt, l.dbId)) {
                // A runner given by its id alone is no change of the runner
                // the leg holds: that runner stays.
                message(idText, QStringLiteral("Laeufer nur mit Id in der Datei: bisheriger Laeufer bleibt"));
                ++m_counts.RunnersOfExistingTeams;
                ++m_counts.RunnersUnchanged;
                if (const int own = team.onLeg(leg); own >= 0)
                    team.taken.insert(own);
                continue;
            }
            if (inserted || m_runnerFields->dbId->AsString() != l.dbId)
                message(idText, QStringLiteral("Laeufer nur mit Id in der Datei: ohne Namen eingetragen"));
        }
        // the person the file places on the leg
        const int own = team.onLeg(leg);
        const TRunnerPerson *moved = nullptr;
        bool newcomer = false;
        if (!inserted) {
            const int index = runnerOfLeg.value(leg, -1);
            const int found = index >= 0 ? matches.at(index).person : own;
            if (index >= 0)
                reportNamesakes(team.before, matches.at(index),
                                legText(leg) + QStringLiteral(": ") + (l.name + u' ' + l.vorname).trimmed(), l.dbId,
                                [this](const QString &text, const QString &msg) { message(text, msg); });
            if (found >= 0) {
                team.taken.insert(found);
                if (found != own)
                    moved = &team.before[found];
            } else if (own >= 0 && !team.before[own].nobody()) {
                newcomer = true;
            } else if (own >= 0) {
                team.taken.insert(own); // nobody yet: the file names him
            }
            if (moved || newcomer)
                team.replaced.insert(leg);
            if (moved)
                team.moves.append({found, leg});
        }
        team.given.insert(leg);
        const int chip = readCard(l.chip);
        if (chip < 0)
            message(legText(leg) + QStringLiteral(": ") + (l.name + u' ' + l.vorname).trimmed() + QStringLiteral(": ") + l.chip,
                    QStringLiteral("Chipnummer ist keine Zahl: nicht importiert"));
        // the card the person held before
        const int held = moved ? moved->card() : newcomer || own < 0 ? -1 : team.before[own].card();
        const int rowId = m_runnerFields->id->AsInteger();
        bool written = true;
        bool heldBack = inserted && m_pendingLegs.at(leg - 1).heldBack;
        TMldGivenCard given{rowId, chip, held, legText(leg) + QStringLiteral(": ") + (l.name + u' ' + l.vorname).trimmed()};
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
    team.reportAfterRun(*t.database, t.adress, legs, legText, [this](const QString &text, const QString &msg) { message(text, msg); });
    // the read-out of a person who left her row goes with her
    departReadOuts(
        team, t.links,
        [&](int leg) {
            return t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg}) ? m_runnerFields->id->AsInteger()
                                                                                            : -1;
        },
        [&](const TRunnerPerson &p) { return legText(p.leg) + QStringLiteral(": ") + (p.name + u' ' + p.vorname).trimmed(); });
    // runners of the file on legs the category does not have
    for (int leg = legs + 1; leg <= read.size(); ++leg) {
        const QString content = legContent(read.at(leg - 1));
        if (!content.isEmpty())
            message(legText(leg) + QStringLiteral(": ") + content,
                    QStringLiteral("Strecke gibt es in der Kategorie nicht: Laeufer nicht importiert"));
    }
}

void TMldImport::listRemovedRunners(const QList<TRunnerPerson> &persons, const QSet<int> &placed, int legs,
                                    const std::function<QString(int)> &legText)
{
    // The runners beyond the legs of the team's category go with the leg
    // sync (a category with fewer legs), with their addresses: each is
    // named with what was typed for him; his read-out is kept, linked to no
    // runner.
    for (int i = 0; i < persons.size(); ++i) {
        const TRunnerPerson &p = persons[i];
        if (p.leg <= legs || placed.contains(i))
            continue;
        const QString name = (p.name + u' ' + p.vorname).trimmed();
        const QString text = legText(p.leg) + QStringLiteral(": ") + (name.isEmpty() ? Translate(QStringLiteral("N.N.")) : name);
        message(text + describePerson(*m_t->database, p), QStringLiteral("Laeufer entfernt: die Kategorie hat weniger Strecken"));
        keepReadOut(p, -1, text);
    }
}

void TMldImport::keepBeyondLegs(const TRunnerPerson &person, const TRunnerPerson *target,
                                const std::function<QString(int)> &legText)
{
    Tables &t = *m_t;
    // his address goes with his values to the row of his new leg
    const int address = person.values[PfAddress].isNull() ? -1 : person.values[PfAddress].toInt();
    if (address > 0 && t.teilnSt.Locate(QStringLiteral("IdNr"), person.rowId)) {
        t.teilnSt.Edit();
        fld(t.teilnSt, "AdressIdNr").SetAsInteger(-1);
        t.teilnSt.Post();
    }
    // and his read-out
    keepReadOut(person, target ? target->rowId : -1,
                legText(person.leg) + QStringLiteral(": ") + (person.name + u' ' + person.vorname).trimmed());
}

void TMldImport::keepReadOut(const TRunnerPerson &person, int toRow, const QString &who)
{
    Tables &t = *m_t;
    // out of the way of the leg sync, which deletes the row with what is
    // linked to it; placed at the end of the run
    if (person.readOut == 0 || !t.siTeiln.Locate(QStringLiteral("IdNr"), person.rowId))
        return;
    const int aside = ReadOutOffRow - person.rowId;
    t.siTeiln.Edit();
    fld(t.siTeiln, "IdNr").SetAsInteger(aside);
    t.siTeiln.Post();
    t.links.Depart(person.readOut, aside, toRow, who);
}

} // namespace rdesk
