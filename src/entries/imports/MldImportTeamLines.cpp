// The team lines of the team import: with the plan of the run
// (MldImportPlan.cpp), numbering new teams and runners, writing the teams
// and the runners of their legs.

#include "entries/imports/MldImportLines.h"
#include "entries/imports/MldImportRows.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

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
            reportDisplaced(*t.database, plan.persons(), plan.displaced, line.runnerTeam, teamText(),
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
        plan.displaced = run.match.displaced.value(line.runnerTeam);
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
            reportNamesakes(*t.database, persons, *match, teamId, legText(leg) + QStringLiteral(": ") + shown(l), l.dbId,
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
        // and the chip the person is registered with
        given.registered = moved                 ? moved->value(PfRegistered)
                           : newcomer || own < 0 ? QVariant()
                                                 : persons.at(own).value(PfRegistered);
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
