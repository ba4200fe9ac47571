// The runner import's line rules: runner lines into the existing teams.

#include "entries/imports/MldImportRunners.h"

#include "entries/imports/MldImportRows.h"

#include "data/Allgemein.h"
#include "data/EventUi.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace rdesk {

using namespace mldimport;

struct TMldLaeuferImport::Tables
{
    db::Table teiln, teilnSt, siTeiln, adress;
    TReadOutLinks links;
    TEventPlacement placement;
    std::vector<db::Table *> all() { return {&teiln, &siTeiln, &teilnSt, &adress}; }
    std::shared_ptr<db::Database> database;
};

struct TMldLaeuferImport::TeamState
{
    int startNr = 0;
    QSet<int> given; // the legs a line of the run gave a runner
};

struct TMldLaeuferImport::Decision
{
    TEventPersons persons; // the persons of the event as the run began
    QHash<int, TPersonMatch> matchOfLine;
    // persons a line places on a leg the team does not have: that line is
    // refused, and no other line takes her row from her
    QSet<int> offLegs;
    // teams whose rows cannot hold everyone: no line of them is taken
    QHash<int, QList<int>> displaced;
    QHash<int, int> startNumbers; // start number -> teams
};

namespace {

// After the address, lines of an entry list carry the team's club, class,
// designation, entry id and the number of the entry in the file.
constexpr int RunnerLineWidths[25] = {5, 5, 24, 16, 2, 3, 8, 1, 8, 24, 24, 24, 10, 30, 20, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0};

bool isListLine(const QString *f, bool ssd)
{
    return !ssd && !(f[17] + f[18] + f[19] + f[20] + f[21] + f[23] + f[24]).isEmpty();
}

} // namespace

TMldLaeuferImport::TMldLaeuferImport(TRlyWKDaten &daten, const TMldLineFormat &format)
    : m_teams(std::make_unique<QHash<int, TeamState>>()), m_decision(std::make_unique<Decision>()), m_daten(daten),
      m_format(format),
      m_t(std::make_unique<Tables>())
{
}

TMldLaeuferImport::~TMldLaeuferImport()
{
    CloseTables();
}

bool TMldLaeuferImport::OpenTables()
{
    Tables &t = *m_t;
    try {
        openTable(t.teiln, m_daten, QStringLiteral("Teiln"));
        openTable(t.siTeiln, m_daten, QStringLiteral("SITeiln"));
        openTable(t.teilnSt, m_daten, QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
        openTable(t.adress, m_daten, QStringLiteral("Adress"));
        for (db::Table *table : t.all())
            table->LockTable();
        t.database = t.teiln.GetDatabase();
        return true;
    } catch (const db::EDatabaseError &) {
        logDiscardedError("runner import: opening the tables");
        CloseTables();
        return false;
    }
}

void TMldLaeuferImport::CloseTables()
{
    unlockAndClose(m_t->all(), "runner import: closing the tables");
    m_t->database.reset();
}

std::shared_ptr<db::Database> TMldLaeuferImport::Database() const
{
    return m_t->database;
}

void TMldLaeuferImport::Run(const QStringList &fileLines, int first, IProgressBox *box)
{
    const QStringList texts = JoinQuotedLineBreaks(fileLines, m_format);
    m_counts.Lines = std::max(0, int(texts.size()) - first);
    if (box) {
        box->SetRange(1, m_counts.Lines);
        box->Show();
    }
    m_cards.Clear();
    m_given.clear();
    m_heldBack.clear();
    m_byRun.clear();
    m_teams->clear();
    m_linesOfTeam.clear();
    m_lines.clear();
    *m_decision = Decision();
    m_t->links.Clear();
    m_t->placement.Clear();
    // The lines and their teams first, then who the runner of each line is,
    // for all lines at once.
    for (int i = first; i < texts.size(); ++i) {
        Line line;
        line.text = texts.at(i);
        int pos = 1;
        for (int k = 0; k < 25; ++k)
            line.f[k] = ReadRecordField(line.text, pos, m_format.ssd ? 1 : 0, m_format.delimiter, m_format.separator,
                                        RunnerLineWidths[k]);
        m_lines.append(line);
    }
    findTeams();
    decidePersons();
    m_t->placement.Clear(&m_decision->persons);
    // The whole read is one transaction: each line is a part of its own
    // (a refused line leaves what the others wrote), and the read-outs that
    // go with the runners are linked in it too, so no other desk writes
    // between a runner's line and the link of his read-out. What cannot be
    // stored ends the read, and nothing of it stays.
    Tables &t = *m_t;
    db::Transaction run(*t.database);
    for (int i = 0; i < m_lines.size(); ++i) {
        importRunnerLine(m_lines.at(i), i);
        if (box)
            box->StepIt();
    }
    if (OnLinesDone)
        OnLinesDone();
    const auto row = [this](const QString &text, const QString &msg) {
        if (OnMessage)
            OnMessage(text, msg);
    };
    // After the lines: a runner whose leg the file gave to another and whom
    // it placed nowhere in the event is named with what was typed for him;
    // the read-out of a runner who left his row goes with him; a card given
    // to a runner while another held it is settled.
    t.placement.Finish(*t.database, t.adress, t.links, row);
    m_counts.RunnersUnchanged += settleGivenCards(*t.database, t.teilnSt, m_given, m_heldBack, t.links, row);
    t.links.Apply(*t.database, t.siTeiln, row);
    run.commit();
    m_cards.Report(row);
}

void TMldLaeuferImport::forgetRolledBack(bool wrote)
{
    // a runner line writes the runner and its card read-out only
    for (db::Table *table : m_t->all()) {
        cancelEdit(*table);
        if (!wrote || (table != &m_t->teilnSt && table != &m_t->siTeiln))
            continue;
        try {
            table->Refresh();
        } catch (const std::exception &) {
            logDiscardedError("runner import: after a refused line");
        }
    }
}

int TMldLaeuferImport::teamOfStartNr(int startNr)
{
    Tables &t = *m_t;
    return startNr > 0 && t.teiln.Locate(QStringLiteral("StartNr"), startNr) ? fld(t.teiln, "IdNr").AsInteger() : 0;
}

void TMldLaeuferImport::findTeams()
{
    Tables &t = *m_t;
    db::Database &d = *t.database;
    // An entry id that stands on two entries of a list cannot say which of
    // them is the team that keeps it: neither entry's runners are taken.
    QHash<QString, QSet<QString>> entriesOfId;
    for (const Line &line : std::as_const(m_lines))
        if (isListLine(line.f, m_format.ssd) && !line.f[23].isEmpty())
            entriesOfId[line.f[23]].insert(line.f[24]);
    // the entries of a list: the lines of each (the persons of one entry
    // follow each other, each line with the entry's number in the file)
    QList<TEntryKeys> entries;
    QList<QList<int>> linesOfEntry;
    QHash<QString, int> entryOf;
    QHash<QString, int> clubs, classes; // found once per club and class
    const auto clubOf = [&](const QString *team) {
        const QString key = team[0] + u'|' + team[1] + u'|' + team[2];
        if (const auto it = clubs.constFind(key); it != clubs.constEnd())
            return it.value();
        // the club by its place and abbreviation, else by its number
        int clubNr = -1;
        if (!team[2].isEmpty()) {
            const QVariant nr = d.scalar(QStringLiteral("SELECT ClubNr FROM Club WHERE Ort = ? COLLATE %1 AND COALESCE(Abk, '') = ? "
                                                        "COLLATE %1")
                                             .arg(QLatin1String(db::CollationCI)),
                                         {team[2], team[1]}, QStringLiteral("Club"));
            if (nr.isValid() && !nr.isNull())
                clubNr = nr.toInt();
        }
        if (clubNr < 0 && SafeStrToInt(team[0]) > 0)
            clubNr = SafeStrToInt(team[0]);
        clubs.insert(key, clubNr);
        return clubNr;
    };
    const auto classOf = [&](const QString *team) {
        const QString key = team[3] + u'|' + team[4];
        if (const auto it = classes.constFind(key); it != classes.constEnd())
            return it.value();
        // the class by number, else by short or long name
        int katNr = 0;
        const int classId = SafeStrToInt(team[3]);
        if (classId > 0)
            katNr = d.scalar(QStringLiteral("SELECT KatNr FROM Kat WHERE KatNr = ?"), {classId}, QStringLiteral("Kat")).toInt();
        if (katNr <= 0 && !team[4].isEmpty())
            katNr = d.scalar(QStringLiteral("SELECT KatNr FROM Kat WHERE KatKurz = ? COLLATE %1 OR KatLang = ? COLLATE %1")
                                 .arg(QLatin1String(db::CollationCI)),
                             {team[4], team[4]}, QStringLiteral("Kat"))
                        .toInt();
        classes.insert(key, katNr);
        return katNr;
    };
    for (int i = 0; i < m_lines.size(); ++i) {
        Line &line = m_lines[i];
        const QString *f = line.f;
        if (!isListLine(f, m_format.ssd)) {
            line.failure = QStringLiteral("Startnummer unbekannt");
            line.team = teamOfStartNr(SafeStrToInt(f[0]));
            continue;
        }
        if (entriesOfId.value(f[23]).size() > 1 || m_refusedEntryIds.contains(f[23])) {
            line.failure = QStringLiteral("Id der Meldung doppelt in der Datei: Laeufer nicht importiert");
            continue;
        }
        line.failure = QStringLiteral("Staffel nicht gefunden");
        const QString number = f[24].isEmpty() ? QStringLiteral("#%1").arg(i) : f[24];
        int e = entryOf.value(number, -1);
        if (e < 0) {
            e = int(entries.size());
            entryOf.insert(number, e);
            TEntryKeys keys;
            keys.clubNr = clubOf(f + 17);
            keys.katNr = classOf(f + 17);
            keys.designation = f[22].left(10);
            keys.entryId = f[23];
            keys.startNr = std::max(0, SafeStrToInt(f[0]));
            entries.append(keys);
            linesOfEntry.append(QList<int>());
        }
        linesOfEntry[e].append(i);
        if (!f[2].isEmpty())
            entries[e].runners.append({0, SafeStrToInt(f[1]), f[2], f[3], f[8]});
    }
    if (!entries.isEmpty()) {
        QList<TStoredTeam> teams;
        d.eachRow(QStringLiteral("SELECT IdNr, COALESCE(StartNr, -1), COALESCE(ClubNr, -1), COALESCE(KatNr, -1), "
                                 "COALESCE(StBez, ''), COALESCE(Text3, '') FROM Teiln ORDER BY StartNr, IdNr"),
                  {}, QStringLiteral("Teiln"), [&](const QSqlQuery &q) {
                      teams.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                    q.value(4).toString(), q.value(5).toString()});
                  });
        m_decision->persons.Load(d);
        const TEntryTeams found = findEntryTeams(entries, teams, m_decision->persons);
        for (int e = 0; e < entries.size(); ++e)
            for (int i : std::as_const(linesOfEntry.at(e)))
                m_lines[i].team = found.team.at(e);
        // a key of an entry that points at another team decides nothing
        QSet<QPair<int, int>> said;
        for (const TKeyContradiction &c : found.contradictions) {
            const int first = linesOfEntry.at(c.entry).first();
            if (!OnMessage || said.contains({c.entry, c.team * 2 + (c.entryId ? 1 : 0)}))
                continue;
            said.insert({c.entry, c.team * 2 + (c.entryId ? 1 : 0)});
            const QString *f = m_lines.at(first).f;
            QString other;
            for (const TStoredTeam &team : teams)
                if (team.id == c.team)
                    other = team.startNr > 0 ? QString::number(team.startNr) + u' ' + team.designation : team.designation;
            const QString text = (f[19] + u' ' + f[22]).simplified();
            if (c.entryId)
                OnMessage(text + QStringLiteral(": Id ") + f[23] + QStringLiteral(" (") + other.trimmed() + u')',
                          QStringLiteral("Id der Meldung hat eine Staffel anderer Laeufer: sie entscheidet nicht"));
            else
                OnMessage(text + QStringLiteral(": ") + f[0] + QStringLiteral(" (") + other.trimmed() + u')',
                          QStringLiteral("Startnummer der Datei hat eine Staffel anderer Laeufer: sie entscheidet nicht"));
        }
    }
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines.at(i).team > 0)
            m_linesOfTeam[m_lines.at(i).team].append(i);
}

void TMldLaeuferImport::decidePersons()
{
    Tables &t = *m_t;
    Decision &d = *m_decision;
    if (d.persons.Count() == 0)
        d.persons.Load(*t.database);
    const TEventPersons &persons = d.persons;
    // a team whose start number another team has too takes no line
    QHash<int, int> &startNumbers = d.startNumbers;
    t.database->eachRow(QStringLiteral("SELECT StartNr, COUNT(*) FROM Teiln WHERE StartNr > 0 GROUP BY StartNr"), {},
                        QStringLiteral("Teiln"),
                        [&](const QSqlQuery &q) { startNumbers.insert(q.value(0).toInt(), q.value(1).toInt()); });
    QList<TFileRunner> runners;
    QList<QList<int>> linesOf; // the lines of each runner
    QHash<int, TFileTeam> teams;
    for (auto it = m_linesOfTeam.cbegin(); it != m_linesOfTeam.cend(); ++it) {
        const int teamId = it.key();
        if (!t.teiln.Locate(QStringLiteral("IdNr"), teamId) || startNumbers.value(fld(t.teiln, "StartNr").AsInteger()) > 1)
            continue;
        // who the runners of all lines of the team are, decided at once: a
        // runner a line names exactly is found before one it names by his
        // family name alone, whatever their legs
        QHash<QString, int> runnerOf; // a line giving a leg's runner again is the same runner
        TFileTeam &team = teams[teamId];
        for (int index : it.value()) {
            const QString *f = m_lines.at(index).f;
            const int leg = SafeStrToInt(f[1]);
            const int own = persons.OnLeg(teamId, leg);
            // a line of a leg the team does not have is refused, but the
            // person it may mean may be one of the team's: she is not the
            // file's to give away
            if (leg < 1 || leg > 10 || (f[2].isEmpty() && f[3].isEmpty() && f[8].isEmpty()))
                continue;
            // a runner given by his id alone changes no other runner
            if (isListLine(f, m_format.ssd) && f[2].isEmpty() && f[3].isEmpty()
                && (own < 0 || (persons.at(own).dbId() != f[8] && !persons.at(own).nobody())))
                continue;
            team.givenLegs.insert(leg);
            const QString key = QString::number(leg) + u'|' + spelledName(f[2], NameSize) + u'|' + spelledName(f[3], GivenSize)
                                + u'|' + f[8];
            if (const auto r = runnerOf.constFind(key); r != runnerOf.constEnd()) {
                linesOf[r.value()].append(index);
                continue;
            }
            runnerOf.insert(key, int(runners.size()));
            runners.append({teamId, leg, f[2], f[3], f[8]});
            linesOf.append(QList<int>{index});
        }
    }
    const TEventMatch match = matchEventPersons(persons, runners, teams);
    d.displaced = match.displaced;
    for (int i = 0; i < runners.size(); ++i) {
        for (int index : std::as_const(linesOf.at(i)))
            d.matchOfLine.insert(index, match.runners.at(i));
        const int person = match.runners.at(i).person;
        if (person >= 0 && persons.OnLeg(runners.at(i).team, runners.at(i).leg) < 0)
            d.offLegs.insert(person);
    }
    if (OnMessage)
        for (auto it = d.displaced.cbegin(); it != d.displaced.cend(); ++it)
            if (t.teiln.Locate(QStringLiteral("IdNr"), it.key()))
                reportDisplaced(*t.database, persons, it.value(), it.key(), fld(t.teiln, "StartNr").AsString(), OnMessage);
}

bool TMldLaeuferImport::importRunnerLine(const Line &line, int index)
{
    Tables &t = *m_t;
    const QString *f = line.f;
    const QString sex = f[5].toUpper();
    const QString rented = f[7].toUpper();
    const int leg = SafeStrToInt(f[1]);
    const int chip = readCard(f[6]);
    if (chip < 0 && OnMessage)
        OnMessage(line.text, QStringLiteral("Chipnummer ist keine Zahl: nicht importiert"));
    // what the line does to the team's runners, taken over when it is stored
    int teamOf = 0, placed = -1, movedFrom = -1, ownOf = -1, rowOf = 0;
    bool replacedLeg = false;
    QString placedName; // the runner the line put on the leg
    std::optional<TMldGivenCard> givenCard, heldBackCard;
    struct ReadOut
    {
        int chip = 0, rowId = 0;
        QString runner;
        int fromRow = -1;
    };
    std::optional<ReadOut> readOut;
    QString failure = line.failure;
    bool wrote = false; // a refused line before its first write leaves every cursor as it is
    bool runnerUnchanged = false; // the line left the runner row as it was
    {
        db::Transaction tx(*t.database);
        try {
            if (line.team <= 0 || !t.teiln.Locate(QStringLiteral("IdNr"), line.team))
                throw ELineFailed{};
            const int foundStartNr = fld(t.teiln, "StartNr").AsInteger();
            failure = QStringLiteral("Startnummer nicht eindeutig");
            if (m_decision->startNumbers.value(foundStartNr) >= 2)
                throw ELineFailed{};
            failure = QStringLiteral("Laeufer nicht gefunden");
            const int teamId = line.team;
            teamOf = teamId;
            if (leg < 1 || leg > 10 || !t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg}))
                throw ELineFailed{};
            const bool listTeam = isListLine(f, m_format.ssd);
            if (listTeam && f[2].isEmpty() && f[3].isEmpty() && !f[8].isEmpty()
                && !takesRunnerById(t.teilnSt, f[8])) {
                // a runner the list gives by its id alone changes no other runner
                failure = QStringLiteral("Laeufer nur mit Id in der Datei: bisheriger Laeufer bleibt");
                throw ELineFailed{};
            }
            // The person of the line: what was typed for a runner goes with
            // him to the leg the file gives him; a newcomer takes nothing of
            // the runner he replaces.
            TeamState &state = (*m_teams)[teamId];
            if (state.startNr == 0) {
                state.startNr = foundStartNr;
                t.placement.SetTeamText(teamId, QString::number(foundStartNr));
            }
            if (m_decision->displaced.contains(teamId)) {
                failure = QStringLiteral("Laeufer der Datei nicht eindeutig und ihre Strecken anders besetzt: Laeufer "
                                         "der Staffel nicht geaendert");
                throw ELineFailed{};
            }
            const TEventPersons &persons = m_decision->persons;
            const int own = persons.OnLeg(teamId, leg);
            const bool names = !f[2].isEmpty() || !f[3].isEmpty() || !f[8].isEmpty();
            // an earlier line of the run placed him here already
            TRunnerPerson now;
            now.name = fld(t.teilnSt, "Name").AsString();
            now.vorname = fld(t.teilnSt, "Vorname").AsString();
            now.setValue(PfDbId, fld(t.teilnSt, "DBIdNr").AsString());
            const bool placedBefore = names && state.given.contains(leg) && samePerson(now, f[2], f[3], f[8]);
            const TPersonMatch match = m_decision->matchOfLine.value(index);
            if (names && !placedBefore)
                reportNamesakes(*t.database, persons, match, teamId,
                                QString::number(foundStartNr) + QStringLiteral(", ") + Translate(QStringLiteral("Strecke"))
                                    + u' ' + QString::number(leg) + QStringLiteral(": ") + (f[2] + u' ' + f[3]).trimmed(),
                                f[8], [this](const QString &text, const QString &msg) {
                                    if (OnMessage)
                                        OnMessage(text, msg);
                                });
            // -2: the runner an earlier line put on the leg
            const int found = !names ? own : placedBefore ? -2 : match.person;
            const TRunnerPerson *moved = found >= 0 && found != own ? &persons.at(found) : nullptr;
            const bool newcomer = found == -1 && own >= 0 && !persons.at(own).nobody();
            // a runner nobody yet is the one the file names
            if ((moved || newcomer) && m_decision->offLegs.contains(own)) {
                failure = QStringLiteral("Bisheriger Laeufer in der Datei auf einer Strecke, die die Staffel nicht hat: er "
                                         "behaelt seine Strecke und seine Angaben");
                throw ELineFailed{};
            }
            placed = found >= 0 ? found : newcomer || found == -2 ? -1 : own;
            ownOf = own;
            replacedLeg = moved || newcomer;
            movedFrom = moved ? found : -1;
            const int held = moved                ? moved->card()
                             : found == -2          ? (fld(t.teilnSt, "SIKartenNr").IsNull() ? -1 : fld(t.teilnSt, "SIKartenNr").AsInteger())
                             : newcomer || own < 0 ? -1
                                                   : persons.at(own).card();
            failure = QStringLiteral("Laeufer wurde nicht importiert");
            wrote = true;
            const int rowId = fld(t.teilnSt, "IdNr").AsInteger();
            t.teilnSt.Edit();
            if (moved || newcomer)
                takeOverPerson(t.teilnSt, moved, f[2]);
            // a name longer than its field is listed with its full text
            for (const auto &[name, value] : {std::pair{"Name", f[2]}, std::pair{"Vorname", f[3]}}) {
                if (value.isEmpty())
                    continue;
                const int size = fld(t.teilnSt, name).Size();
                if (size > 0 && value.size() > size && OnMessage)
                    OnMessage(value, QStringLiteral("Text zu lang fuer das Feld: gekuerzt gespeichert"));
                fld(t.teilnSt, name).SetAsString(value);
            }
            if (isNumber(f[4]))
                fld(t.teilnSt, "Jgg").SetAsInteger(f[4].toInt() % 100);
            if (!sex.isEmpty())
                fld(t.teilnSt, "Maennlich").SetAsBoolean(sex != femaleWord());
            const QVariant cardBefore = fld(t.teilnSt, "SIKartenNr").Value();
            const QVariant registeredBefore = fld(t.teilnSt, RegisteredChipColumn).Value();
            if (chip > 0)
                fld(t.teilnSt, "SIKartenNr").SetAsInteger(chip);
            if (!rented.isEmpty())
                fld(t.teilnSt, "MietSIKarte").SetAsBoolean(rented == QLatin1String("X"));
            if (!f[8].isEmpty())
                fld(t.teilnSt, "DBIdNr").SetAsString(f[8]);
            // a line that gives the runner as he is changes nothing
            TMldGivenCard noted;
            bool heldBack = false;
            if (chip > 0 && chip != held) {
                if (cardHeldByAnother(*t.database, chip, rowId, m_byRun)) {
                    // given at the end of the run, where its holder lets go
                    // of it: a holder who keeps it leaves this row unwritten
                    fld(t.teilnSt, "SIKartenNr").SetValue(cardBefore);
                    heldBack = true;
                } else {
                    noteCardChange(t.teilnSt, noted);
                }
            }
            const bool changed = PostIfChanged(t.teilnSt);
            rowOf = rowId;
            placedName = (fld(t.teilnSt, "Name").AsString() + u' ' + fld(t.teilnSt, "Vorname").AsString()).trimmed();
            failure = QStringLiteral("Fehlerhafte Chipnr.");
            const QString who = QString::number(foundStartNr) + QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' '
                                + QString::number(leg) + QStringLiteral(": ")
                                + (fld(t.teilnSt, "Name").AsString() + u' ' + fld(t.teilnSt, "Vorname").AsString()).trimmed();
            // the read-out of the card goes to him at the end of the run
            if (chip > 0 && !heldBack)
                readOut = ReadOut{chip, rowId, who, -1};
            else if (chip <= 0 && moved && moved->card() > 0)
                readOut = ReadOut{moved->card(), rowId, who, moved->rowId};
            if (chip > 0) {
                m_cards.Add(chip, who);
                if (chip != held) {
                    noted.rowId = rowId;
                    noted.chip = chip;
                    noted.before = held;
                    noted.registered = registeredBefore;
                    noted.runner = who;
                    noted.unchangedRow = !changed;
                    (heldBack ? heldBackCard : givenCard) = noted;
                }
            }
            ++m_counts.RunnersChanged;
            runnerUnchanged = !changed;
            if (!changed)
                ++m_counts.RunnersUnchanged;
        } catch (const ELineFailed &) {
            forgetRolledBack(wrote);
            ++m_counts.RunnerErrors;
            if (OnMessage)
                OnMessage(line.text, failure);
            return false;
        } catch (const db::EDatabaseError &) {
            logDiscardedError("runner import: runner line");
            forgetRolledBack(wrote);
            ++m_counts.RunnerErrors;
            if (OnMessage)
                OnMessage(line.text, failure);
            return false;
        }
        // the runner's address: its own part of the line's transaction
        if (std::any_of(f + 9, f + 17, [](const QString &v) { return !v.isEmpty(); })) {
            db::Transaction addressTx(*t.database);
            try {
                const db::Field &ref = fld(t.teilnSt, "AdressIdNr");
                const int id = ref.IsNull() ? -1 : ref.AsInteger();
                const bool isNew = id <= 0 || !t.adress.Locate(QStringLiteral("IdNr"), id);
                if (isNew) {
                    t.adress.Append();
                    m_daten.SetAdressDefaults(t.adress);
                }
                const QStringList values = addressValues(t.adress, isNew, f + 9);
                // an address as the line has it stays as it is
                if (isNew || addressDiffers(t.adress, values)) {
                    if (!isNew)
                        t.adress.Edit();
                    for (int i = 0; i < 8; ++i)
                        fld(t.adress, AddressFields[i]).SetAsString(values.at(i));
                    t.adress.Post();
                    if (isNew) {
                        t.teilnSt.Edit();
                        fld(t.teilnSt, "AdressIdNr").SetAsInteger(fld(t.adress, "IdNr").AsInteger());
                        t.teilnSt.Post();
                    }
                    ++m_counts.AddressesChanged;
                }
                addressTx.commit();
                // the runner row now points at his new address: changed
                if (isNew && runnerUnchanged) {
                    --m_counts.RunnersUnchanged;
                    runnerUnchanged = false;
                }
            } catch (const db::EDatabaseError &) {
                logDiscardedError("runner import: address");
                cancelEdit(t.adress);
                cancelEdit(t.teilnSt);
                ++m_counts.AddressErrors;
                if (OnMessage)
                    OnMessage(line.text, QStringLiteral("Adresse wurde nicht importiert"));
            }
        }
        tx.commit();
    }
    const TEventPersons &persons = m_decision->persons;
    TEventPlacement &placement = t.placement;
    if (ownOf >= 0)
        placement.Meet(persons.at(ownOf));
    if (placed >= 0 && placed == ownOf)
        placement.Keep(persons.at(placed));
    if (replacedLeg && ownOf >= 0)
        placement.Replace(persons.at(ownOf), placedName);
    if (movedFrom >= 0)
        placement.Move(persons.at(movedFrom), rowOf, teamOf, leg);
    placement.Given(rowOf);
    (*m_teams)[teamOf].given.insert(leg);
    if (givenCard) {
        m_given.append(*givenCard);
        m_byRun.insert({givenCard->chip, givenCard->rowId});
    }
    if (heldBackCard)
        m_heldBack.append(*heldBackCard);
    if (readOut)
        t.links.Add(readOut->chip, readOut->rowId, readOut->runner, readOut->fromRow);
    return true;
}

} // namespace rdesk
