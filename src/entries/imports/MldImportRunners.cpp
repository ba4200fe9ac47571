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
    std::vector<db::Table *> all() { return {&teiln, &siTeiln, &teilnSt, &adress}; }
    std::shared_ptr<db::Database> database;
};

struct TMldLaeuferImport::TeamState
{
    bool loaded = false;
    int startNr = 0;
    TTeamPlacement placement;
    QHash<int, TPersonMatch> matches; // who the runner of each line of the team is
    // persons the file may mean whose legs it gives to others: no line of
    // the team is taken
    QList<int> displaced;
    // persons a line places on a leg the team does not have: that line is
    // refused, and no other line takes her row from her
    QSet<int> offLegs;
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
    : m_teams(std::make_unique<QHash<int, TeamState>>()), m_daten(daten), m_format(format),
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
    m_entryRunners.clear();
    m_taken.clear();
    m_lastEntry.clear();
    m_lastTeam = 0;
    m_t->links.Clear();
    // The lines and their teams first. An entry id that stands on two
    // entries of a list cannot say which of them is the team that keeps it:
    // neither entry's runners are taken.
    QHash<QString, QSet<QString>> entriesOfId;
    for (int i = first; i < texts.size(); ++i) {
        Line line;
        line.text = texts.at(i);
        int pos = 1;
        for (int k = 0; k < 25; ++k)
            line.f[k] = ReadRecordField(line.text, pos, m_format.ssd ? 1 : 0, m_format.delimiter, m_format.separator,
                                        RunnerLineWidths[k]);
        if (isListLine(line.f, m_format.ssd) && !line.f[23].isEmpty())
            entriesOfId[line.f[23]].insert(line.f[24]);
        if (isListLine(line.f, m_format.ssd) && !line.f[2].isEmpty())
            m_entryRunners[line.f[24]] << wholeNameKey(line.f[2], line.f[3]);
        m_lines.append(line);
    }
    for (int i = 0; i < m_lines.size(); ++i) {
        Line &line = m_lines[i];
        if (isListLine(line.f, m_format.ssd)
            && (entriesOfId.value(line.f[23]).size() > 1 || m_refusedEntryIds.contains(line.f[23]))) {
            line.failure = QStringLiteral("Id der Meldung doppelt in der Datei: Laeufer nicht importiert");
            continue;
        }
        line.team = teamOfLine(line, line.failure);
        if (line.team > 0)
            m_linesOfTeam[line.team].append(i);
    }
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
    // it placed on no other leg of his team is named with what was typed
    // for him; a card given to a runner while another held it is settled;
    // the read-out of a runner who left his row goes with him.
    for (auto it = m_teams->cbegin(); it != m_teams->cend(); ++it) {
        const TeamState &team = it.value();
        const auto legText = [&team](int leg) {
            return QString::number(team.startNr) + QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' '
                   + QString::number(leg);
        };
        team.placement.reportAfterRun(*t.database, t.adress, std::numeric_limits<int>::max(), legText, row);
        const int teamId = it.key();
        departReadOuts(
            team.placement, t.links,
            [&](int leg) {
                return t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg})
                           ? fld(t.teilnSt, "IdNr").AsInteger()
                           : -1;
            },
            [&](const TRunnerPerson &p) { return legText(p.leg) + QStringLiteral(": ") + (p.name + u' ' + p.vorname).trimmed(); });
    }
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

int TMldLaeuferImport::teamOfLine(const Line &line, QString &failure)
{
    const int startNr = SafeStrToInt(line.f[0]);
    if (isListLine(line.f, m_format.ssd)) {
        failure = QStringLiteral("Staffel nicht gefunden");
        return findListTeam(startNr, line.f + 17);
    }
    failure = QStringLiteral("Startnummer unbekannt");
    Tables &t = *m_t;
    return startNr > 0 && t.teiln.Locate(QStringLiteral("StartNr"), startNr) ? fld(t.teiln, "IdNr").AsInteger() : 0;
}

int TMldLaeuferImport::findListTeam(int startNr, const QString *team)
{
    // the persons of one entry follow each other: the later ones go to the
    // team of the first
    const QString &entry = team[7];
    if (!entry.isEmpty() && entry == m_lastEntry)
        return m_lastTeam;
    m_lastEntry = entry;
    m_lastTeam = findEntryTeam(startNr, team);
    if (m_lastTeam > 0)
        m_taken.insert(m_lastTeam);
    return m_lastTeam;
}

int TMldLaeuferImport::findEntryTeam(int startNr, const QString *team)
{
    Tables &t = *m_t;
    db::Database &d = *t.database;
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
    // the club by its place and abbreviation, else by its number
    int clubNr = -1;
    if (!team[2].isEmpty()) {
        const QVariant nr = d.scalar(QStringLiteral("SELECT ClubNr FROM Club WHERE Ort = ? COLLATE %1 AND COALESCE(Abk, '') = ? COLLATE %1")
                                         .arg(QLatin1String(db::CollationCI)),
                                     {team[2], team[1]}, QStringLiteral("Club"));
        if (nr.isValid() && !nr.isNull())
            clubNr = nr.toInt();
    }
    if (clubNr < 0 && SafeStrToInt(team[0]) > 0)
        clubNr = SafeStrToInt(team[0]);
    const QString designation = team[5].left(10) + QLatin1String("");
    // the teams of a query no earlier entry took
    const auto first = [&](const QString &sql, const QVariantList &params, const std::function<bool(int id)> &agrees) {
        for (QSqlQuery q = d.run(sql, params, QStringLiteral("Teiln")); q.next();) {
            const int id = q.value(0).toInt();
            if (!m_taken.contains(id) && agrees(id))
                return id;
        }
        return 0;
    };
    const auto any = [](int) { return true; };
    // whether a runner of the entry runs for the team
    const QStringList &runners = m_entryRunners.value(team[7]);
    const auto runsFor = [&](int id) { return anyHasName(loadTeamPersons(d, id), runners); };
    const QString byEntryId = QStringLiteral("SELECT IdNr FROM Teiln WHERE Text3 = ? ORDER BY IdNr");
    // the team that keeps the entry's id, where the line names it so too: an
    // id the list gave another entry does not take it
    if (!team[6].isEmpty() && clubNr > 0) {
        if (const int id = first(QStringLiteral("SELECT IdNr FROM Teiln WHERE Text3 = ? AND ClubNr = ? AND COALESCE(StBez, '') = ? "
                                                "ORDER BY IdNr"),
                                 {team[6], clubNr, designation}, any))
            return id;
    }
    if (katNr <= 0) {
        // a line without class: by its start number alone
        return startNr > 0 ? d.scalar(QStringLiteral("SELECT IdNr FROM Teiln WHERE StartNr = ?"), {startNr},
                                      QStringLiteral("Teiln"))
                                 .toInt()
                           : 0;
    }
    if (startNr > 0) {
        const int id = d.scalar(QStringLiteral("SELECT IdNr FROM Teiln WHERE StartNr = ? AND KatNr = ?"), {startNr, katNr},
                                QStringLiteral("Teiln"))
                           .toInt();
        if (id > 0)
            return id;
    }
    // the next team of the same club, class and designation
    if (clubNr >= 0) {
        if (const int id = first(QStringLiteral("SELECT IdNr FROM Teiln WHERE ClubNr = ? AND KatNr = ? AND COALESCE(StBez, '') = ? "
                                                "ORDER BY StartNr, IdNr"),
                                 {clubNr, katNr, designation}, any))
            return id;
    }
    // the team of the club and designation a runner of the entry runs for,
    // the team that keeps the entry's id where one runs for it, else the
    // team that keeps the entry's id
    if (clubNr >= 0) {
        if (const int id = first(QStringLiteral("SELECT IdNr FROM Teiln WHERE ClubNr = ? AND COALESCE(StBez, '') = ? "
                                                "ORDER BY StartNr, IdNr"),
                                 {clubNr, designation}, runsFor))
            return id;
    }
    if (!team[6].isEmpty()) {
        if (const int id = first(byEntryId, {team[6]}, runsFor))
            return id;
    }
    return team[6].isEmpty() ? 0 : first(byEntryId, {team[6]}, any);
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
    int teamOf = 0, placed = -1, movedFrom = -1;
    bool replacedLeg = false;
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
            if (t.database
                    ->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE StartNr = ?"), {foundStartNr},
                             QStringLiteral("Teiln"))
                    .toInt()
                >= 2)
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
            if (!state.loaded)
                loadTeam(state, teamId, foundStartNr);
            if (!state.displaced.isEmpty()) {
                failure = QStringLiteral("Laeufer der Datei nicht eindeutig und ihre Strecken anders besetzt: Laeufer "
                                         "der Staffel nicht geaendert");
                throw ELineFailed{};
            }
            const TTeamPlacement &team = state.placement;
            const int own = team.onLeg(leg);
            const bool names = !f[2].isEmpty() || !f[3].isEmpty() || !f[8].isEmpty();
            // an earlier line of the run placed him here already
            TRunnerPerson now;
            now.name = fld(t.teilnSt, "Name").AsString();
            now.vorname = fld(t.teilnSt, "Vorname").AsString();
            now.values[PfDbId] = fld(t.teilnSt, "DBIdNr").AsString();
            const bool placedBefore = names && team.given.contains(leg) && samePerson(now, f[2], f[3], f[8]);
            const TPersonMatch match = state.matches.value(index);
            if (names && !placedBefore)
                reportNamesakes(team.before, match,
                                QString::number(foundStartNr) + QStringLiteral(", ") + Translate(QStringLiteral("Strecke"))
                                    + u' ' + QString::number(leg) + QStringLiteral(": ") + (f[2] + u' ' + f[3]).trimmed(),
                                f[8], [this](const QString &text, const QString &msg) {
                                    if (OnMessage)
                                        OnMessage(text, msg);
                                });
            // -2: the runner an earlier line put on the leg
            const int found = !names ? own : placedBefore ? -2 : match.person;
            const TRunnerPerson *moved = found >= 0 && found != own ? &team.before[found] : nullptr;
            const bool newcomer = found == -1 && own >= 0 && !team.before[own].nobody();
            // a runner nobody yet is the one the file names
            if ((moved || newcomer) && state.offLegs.contains(own)) {
                failure = QStringLiteral("Bisheriger Laeufer in der Datei auf einer Strecke, die die Staffel nicht hat: er "
                                         "behaelt seine Strecke und seine Angaben");
                throw ELineFailed{};
            }
            placed = found >= 0 ? found : newcomer || found == -2 ? -1 : own;
            replacedLeg = moved || newcomer;
            movedFrom = moved ? found : -1;
            const int held = moved                ? moved->card()
                             : found == -2          ? (fld(t.teilnSt, "SIKartenNr").IsNull() ? -1 : fld(t.teilnSt, "SIKartenNr").AsInteger())
                             : newcomer || own < 0 ? -1
                                                   : team.before[own].card();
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
    TTeamPlacement &team = (*m_teams)[teamOf].placement;
    if (placed >= 0)
        team.taken.insert(placed);
    if (replacedLeg)
        team.replaced.insert(leg);
    team.given.insert(leg);
    if (movedFrom >= 0)
        team.moves.append({movedFrom, leg});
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

void TMldLaeuferImport::loadTeam(TeamState &state, int teamId, int startNr)
{
    Tables &t = *m_t;
    state.placement.before = loadTeamPersons(*t.database, teamId);
    state.startNr = startNr;
    state.loaded = true;
    // who the runners of all lines of the team are, decided at once: a
    // runner a line names exactly is found before one it names by his
    // family name alone, whatever their legs
    const TTeamPlacement &team = state.placement;
    QList<TFileRunner> runners;
    QList<QList<int>> linesOf; // the lines of each runner
    QHash<QString, int> runnerOf; // a line giving a leg's runner again is the same runner
    for (int index : m_linesOfTeam.value(teamId)) {
        const QString *f = m_lines.at(index).f;
        const int leg = SafeStrToInt(f[1]);
        const int own = team.onLeg(leg);
        // a line of a leg the team does not have is refused, but the person
        // it names may be one of the team's: she is not the file's to give away
        if (leg < 1 || leg > 10 || (f[2].isEmpty() && f[3].isEmpty() && f[8].isEmpty()))
            continue;
        // a runner given by his id alone changes no other runner
        if (isListLine(f, m_format.ssd) && f[2].isEmpty() && f[3].isEmpty()
            && (own < 0 || (team.before[own].dbId() != f[8] && !team.before[own].nobody())))
            continue;
        const QString key = QString::number(leg) + u'|' + foldedName(f[2], NameSize) + u'|'
                            + foldedName(f[3], GivenSize) + u'|' + f[8];
        if (const auto it = runnerOf.constFind(key); it != runnerOf.constEnd()) {
            linesOf[it.value()].append(index);
            continue;
        }
        runnerOf.insert(key, int(runners.size()));
        runners.append({leg, f[2], f[3], f[8]});
        linesOf.append(QList<int>{index});
    }
    const QList<TPersonMatch> matches = matchPersons(team.before, runners);
    for (int i = 0; i < matches.size(); ++i) {
        for (int index : std::as_const(linesOf.at(i)))
            state.matches.insert(index, matches.at(i));
        if (matches.at(i).person >= 0 && team.onLeg(runners.at(i).leg) < 0)
            state.offLegs.insert(matches.at(i).person);
    }
    QSet<int> givenLegs;
    for (const TFileRunner &r : std::as_const(runners))
        givenLegs.insert(r.leg);
    state.displaced = displacedNamesakes(team.before, matches, givenLegs, std::numeric_limits<int>::max());
    if (!state.displaced.isEmpty() && OnMessage)
        reportDisplaced(team.before, state.displaced, QString::number(startNr), OnMessage);
}

} // namespace rdesk
