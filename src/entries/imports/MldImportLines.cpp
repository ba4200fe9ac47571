#include "entries/imports/MldImportLines.h"

#include "entries/imports/MldImportRows.h"
#include "entries/imports/XMLIOFEntryRelay.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/ClubRenewal.h"
#include "data/EventUi.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QSqlQuery>

#include <algorithm>
#include <optional>
#include <vector>

namespace rdesk {

using namespace mldimport;

namespace {

constexpr int kClubWidths[16] = {5, 10, 30, 3, 5, 5, 20, 20, 24, 24, 24, 10, 30, 20, 20, 30};

} // namespace

TMldImport::TMldImport(TRlyWKDaten &daten, const TMldImportOptions &options)
    : m_daten(daten), m_options(options), m_t(std::make_unique<Tables>())
{
}

TMldImport::~TMldImport()
{
    CloseTables();
}

bool TMldImport::OpenTables()
{
    Tables &t = *m_t;
    try {
        openTable(t.teiln, m_daten, QStringLiteral("Teiln"));
        openTable(t.siTeiln, m_daten, QStringLiteral("SITeiln"));
        openTable(t.teilnSt, m_daten, QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
        openTable(t.adress, m_daten, QStringLiteral("Adress"));
        openTable(t.club, m_daten, QStringLiteral("Club"));
        openTable(t.kat, m_daten, QStringLiteral("Kat"));
        openTable(t.arClub, m_daten, QStringLiteral("ArClub"), {}, true);
        openTable(t.arAdress, m_daten, QStringLiteral("ArAdress"), {}, true);
        for (db::Table *table : t.locked())
            table->LockTable();
        t.database = t.teiln.GetDatabase();
        m_runnerFields = RunnerFields{&fld(t.teilnSt, "IdNr"),   &fld(t.teilnSt, "StIdNr"),     &fld(t.teilnSt, "LNr"),
                                      &fld(t.teilnSt, "Name"),   &fld(t.teilnSt, "Vorname"),    &fld(t.teilnSt, "Jgg"),
                                      &fld(t.teilnSt, "Maennlich"), &fld(t.teilnSt, "SIKartenNr"),
                                      &fld(t.teilnSt, "MietSIKarte"), &fld(t.teilnSt, "DBIdNr")};
        // every runner row the import makes (SyncTeilnSt appends them) is
        // numbered here, once per row, not by a search of the table; a row
        // of a new team takes the values of its leg before it is stored
        t.teilnSt.OnNewRecord.set([this](db::DataSet &) {
            m_runnerFields->id->SetAsInteger(nextId(m_t->teilnSt, m_t->nextRunnerId, 1));
        });
        t.teilnSt.BeforePost.set([this](db::DataSet &runner) {
            const RunnerFields &f = *m_runnerFields;
            if (m_pendingTeam <= 0 || runner.State() != db::dsInsert || f.team->AsInteger() != m_pendingTeam)
                return;
            const int leg = f.leg->AsInteger();
            if (leg < 1 || leg > m_pendingLegs.size() || !m_pendingLegs.at(leg - 1).use)
                return;
            Leg &pending = m_pendingLegs[leg - 1];
            // a person of the event brings what was typed for her, her card
            // too where the file's is held back
            if (pending.person)
                takeOverPerson(runner, pending.person, pending.name);
            const QVariant cardBefore = f.chip->Value();
            writeLeg(runner, pending);
            pending.runnerId = f.id->AsInteger();
            // a card another runner holds is held back (given at the end of
            // the run where the holder lets go of it)
            const int chip = readCard(pending.chip);
            pending.heldBack = chip > 0 && cardHeldElsewhere(chip, pending.runnerId);
            if (pending.heldBack) {
                f.chip->SetValue(cardBefore);
            } else if (chip > 0) {
                m_byRun.insert({chip, pending.runnerId});
                // the card the file gives her anew is the one she is registered with
                if (pending.person && chip != pending.person->card())
                    fld(runner, RegisteredChipColumn).Clear();
            }
        });
        return true;
    } catch (const db::EDatabaseError &) {
        logDiscardedError("entry import: opening the tables");
        CloseTables();
        return false;
    }
}

void TMldImport::CloseTables()
{
    for (db::Table *table : m_t->all()) {
        table->OnNewRecord.clear();
        table->BeforePost.clear();
    }
    m_runnerFields.reset();
    unlockAndClose(m_t->all(), "entry import: closing the tables");
    m_t->database.reset();
}

std::shared_ptr<db::Database> TMldImport::Database() const
{
    return m_t->database;
}

void TMldImport::message(const QString &text, const QString &msg)
{
    if (OnMessage)
        OnMessage(text, msg);
}

QString TMldImport::field(const QString &line, int &pos, int width) const
{
    const TMldLineFormat &f = m_options.format;
    return ReadRecordField(line, pos, f.ssd ? 1 : 0, f.delimiter, f.separator, width);
}

void TMldImport::Run(const QStringList &lines, IProgressBox *box)
{
    Tables &t = *m_t;
    db::Transaction tx(*t.database);
    DeleteOldData();
    m_index.reset();
    m_categories.reset();
    t.nextTeamId = t.nextRunnerId = 0;
    t.links.Clear();
    t.placement.Clear();
    t.cardsBeforeRun.reset();
    m_cards.Clear();
    m_given.clear();
    m_heldBack.clear();
    m_byRun.clear();
    m_doubledEntryIds.clear();
    m_changedClubs.clear();
    if (box) {
        box->SetSubText(QStringLiteral("Importiere neue Daten ..."));
        box->Show();
    }
    // The whole file is read and who its teams and runners are decided
    // before a line is written.
    const QStringList records = m_options.xml ? lines : JoinQuotedLineBreaks(lines, m_options.format);
    planRun(records, m_options.xml ? 0 : 1);
    int next = 0; // the next team line of the plan
    if (!m_options.xml) {
        m_counts.Lines = std::max(0, int(records.size()) - 1);
        if (box)
            box->SetRange(1, m_counts.Lines);
        for (int i = 1; i < records.size(); ++i) {
            // (a line done lets go of what it read)
            importTeamLine(m_plan->lines[next]);
            m_plan->lines[next++] = TeamLine();
            if (box)
                box->StepIt();
        }
    } else {
        const int separators = int(std::count(lines.begin(), lines.end(), TXMLImportIOFEntryRelay::SeparatorLine));
        m_counts.Lines = std::max(0, int(lines.size()) - 2 * separators);
        if (box)
            box->SetRange(1, m_counts.Lines + separators);
        bool clubLine = true;
        bool clubOk = false;
        for (const QString &line : lines) {
            if (line == TXMLImportIOFEntryRelay::SeparatorLine) {
                clubLine = true;
                continue;
            }
            if (clubLine) {
                clubOk = ImportClubLine(line);
                clubLine = false;
            } else if (clubOk) {
                importTeamLine(m_plan->lines[next]);
                m_plan->lines[next++] = TeamLine();
            } else {
                // the team of a club that could not be taken
                ++next;
                ++m_counts.TeamErrors;
                message(line, QStringLiteral("Staffel wurde nicht importiert"));
            }
            if (box)
                box->StepIt();
        }
    }
    const auto row = [this](const QString &text, const QString &msg) { message(text, msg); };
    // who left a leg, and where the read-outs of those who did go
    t.placement.Finish(*t.database, t.adress, t.links, row);
    // cards held back go to their runners where nobody keeps them; a runner
    // whose card was all the file changed and who keeps his own is unchanged
    m_counts.RunnersUnchanged += settleGivenCards(*t.database, t.teilnSt, m_given, m_heldBack, t.links, row);
    t.links.Apply(*t.database, t.siTeiln, row);
    m_cards.Report(row);
    // a list of which nothing could be stored leaves the old data as they
    // were; after the old teams were deleted, a list that brings no team
    // back counts as such (clubs found alone do not replace the teams)
    const TMldImportCounts &c = m_counts;
    m_rolledBack = m_options.teilnAction == 0
                       ? c.TeamsInserted == 0
                       : c.TeamsInserted + c.TeamsChangedOrFound + c.ClubsInserted + c.ClubsFound + c.RunnersOfNewTeams
                                 + c.RunnersOfExistingTeams + c.AddressesInserted + c.AddressesChanged
                             == 0;
    if (!m_rolledBack) {
        if (m_renewal) {
            m_renewal->Settle(row);
            m_counts.ClubsDeleted = m_renewal->Deleted();
        }
        tx.commit();
    }
    m_plan.reset();
    m_renewal.reset();
    // A cursor that wrote its rows shows them already: only the others
    // (and all after a roll-back) read theirs again.
    for (db::Table *table : t.all()) {
        cancelEdit(*table);
        if (m_rolledBack || table->Stale())
            table->Refresh();
    }
}

void TMldImport::DeleteOldData()
{
    Tables &t = *m_t;
    const int action = m_options.teilnAction;
    m_renewal.reset();
    if (action != 0 && !m_options.clubNew)
        return;
    db::Transaction tx(*t.database);
    if (action == 0) {
        // new teams take numbers above the teams and card read-outs used before
        m_firstTeamId = std::max(NextAutoId(t.teiln, QString(), 1), NextAutoId(t.siTeiln, QString(), 1));
        // the runners' addresses go with the teams; a club's stay with it
        for (t.teilnSt.First(); !t.teilnSt.Eof(); t.teilnSt.Next()) {
            const db::Field &ref = fld(t.teilnSt, "AdressIdNr");
            if (!ref.IsNull() && ref.AsInteger() > 0 && t.adress.Locate(QStringLiteral("IdNr"), ref.AsInteger()))
                t.adress.Delete();
        }
        t.teiln.EmptyTable();
        t.teilnSt.EmptyTable();
        t.siTeiln.EmptyTable();
    }
    if (m_options.clubNew) {
        // the clubs nothing needs go once the lines are read (Run)
        m_renewal = std::make_unique<TClubRenewal>(m_daten, t.club);
        m_renewal->Begin();
    }
    tx.commit();
    for (db::Table *table : t.all())
        table->Refresh();
}

QString TMldImport::BuildClubLine(int clubNr, const QString &abk, const QString &ort, const QString &nat) const
{
    const TMldLineFormat &f = m_options.format;
    const QString nr = clubNr > 0 ? QString::number(clubNr) : QString();
    if (f.ssd) {
        QString line = PadString(nr, 5, 2) + PadString(abk, 10, 0) + PadString(ort, 30, 0) + PadString(nat, 3, 0);
        for (int i = 4; i < 16; ++i)
            line += QString(kClubWidths[i], u' ');
        return line;
    }
    // Texts are enclosed in the delimiter the line is read with (a delimiter
    // inside doubled), so a name holding the separator keeps its columns.
    const auto text = [&](const QString &value) {
        QString v = value;
        v.replace(f.delimiter, QString(2, f.delimiter));
        return f.delimiter + v + f.delimiter + f.separator;
    };
    QString line = nr + f.separator + text(abk) + text(ort) + text(nat);
    for (int i = 4; i < 16; ++i)
        line += f.separator;
    return line;
}

bool TMldImport::ImportClubLine(const QString &line)
{
    Tables &t = *m_t;
    QString fields[16];
    int pos = 1;
    for (int i = 0; i < 16; ++i)
        fields[i] = field(line, pos, kClubWidths[i]);
    const int number = SafeStrToInt(fields[0]);
    QString abk = fields[1], ort = fields[2], nat = fields[3];
    const int num1 = SafeStrToInt(fields[4]);
    const int num2 = SafeStrToInt(fields[5]);
    QString text1 = fields[6], text2 = fields[7];
    m_currentClub = number;
    const QString failure = QStringLiteral("+++ ") + Translate(QStringLiteral("Nicht importiert")) + u' '
                            + Translate(QStringLiteral("Vereinsangaben unvollstaendig"));
    const auto description = [&] {
        const QString nr = number < 0 ? QStringLiteral("$$") : QString::number(m_currentClub);
        return nr + u' ' + (abk + u' ' + ort).trimmed();
    };
    const QString vakant = Translate(QStringLiteral("Vakant"));
    try {
        if (number <= 0 && ort.isEmpty() && abk.isEmpty())
            throw ELineFailed{};
        enum { Existing, New, FromArchive } kind = New;
        // A name longer than its field is stored cut: the club is looked for
        // as it is stored.
        const int ortSize = fld(t.club, "Ort").Size();
        const int abkSize = fld(t.club, "Abk").Size();
        const auto stored = [](const QString &value, int size) { return size > 0 ? value.left(size) : value; };
        const bool cut = stored(ort, ortSize) != ort || stored(abk, abkSize) != abk;
        const QVariantList name{stored(ort, ortSize), stored(abk, abkSize)};
        const QString byName = QStringLiteral("Ort;Abk");
        const auto nextFree = [&] { return NextAutoId(t.club, QString(), 1); };
        if (number <= 0) {
            if (t.club.Locate(byName, name, db::loCaseInsensitive)) {
                kind = Existing;
                m_currentClub = fld(t.club, "ClubNr").AsInteger();
            } else if (m_options.archive && t.arClub.Locate(byName, name, db::loCaseInsensitive)) {
                kind = FromArchive;
                m_currentClub = m_options.archiveCopyClubNo ? fld(t.arClub, "ClubNr").AsInteger() : nextFree();
            } else {
                m_currentClub = nextFree();
                if (m_options.archive && m_options.archiveCopyClubNo)
                    m_currentClub = std::max(m_currentClub, 90001);
            }
        } else if (t.club.Locate(QStringLiteral("ClubNr"), number)) {
            kind = Existing;
            m_currentClub = number;
            if (ort.isEmpty() && abk.isEmpty()) {
                ort = fld(t.club, "Ort").AsString();
                abk = fld(t.club, "Abk").AsString();
                nat = fld(t.club, "Nat").AsString();
            }
        } else if (m_options.archive) {
            if (m_options.archiveCopyClubNo) {
                if (t.arClub.Locate(QStringLiteral("ClubNr"), number)) {
                    kind = FromArchive;
                    m_currentClub = fld(t.arClub, "ClubNr").AsInteger();
                } else {
                    m_currentClub = std::max(number, 90001);
                }
            } else {
                // a club named by its number alone is looked for by it
                if (ort.isEmpty() && abk.isEmpty() ? t.arClub.Locate(QStringLiteral("ClubNr"), number)
                                                   : t.arClub.Locate(byName, name, db::loCaseInsensitive))
                    kind = FromArchive;
                m_currentClub = number;
            }
        } else {
            m_currentClub = number;
        }
        if (kind == FromArchive) {
            abk = fld(t.arClub, "Abk").AsString();
            ort = fld(t.arClub, "Ort").AsString();
        }
        if (kind == New && number > 0 && ort.isEmpty() && abk.isEmpty()) {
            // named by a number that neither the event nor the archive knows
            message(description(), QStringLiteral("Verein nur mit Nummer angegeben und nicht gefunden"));
            throw ELineFailed{};
        }
        if (kind == Existing) {
            // What the line leaves empty (a team line names its club only,
            // an entry list may give no country or no abbreviation) stays
            // as it is.
            if (abk.isEmpty())
                abk = fld(t.club, "Abk").AsString();
            if (ort.isEmpty())
                ort = fld(t.club, "Ort").AsString();
            if (nat.isEmpty())
                nat = fld(t.club, "Nat").AsString();
        }
        // duplicate names and the vacant club (asked of the table itself: the
        // clubs of earlier lines are not in every cursor yet)
        const auto clubCount = [&](const QString &where, const QVariantList &params) {
            return t.database->scalar(QStringLiteral("SELECT COUNT(*) FROM Club WHERE ") + where, params,
                                      QStringLiteral("Club"))
                .toInt();
        };
        // another club than this one's number with the name as stored
        const auto sameName = [&](const QString &o, const QString &a) {
            return ClubNameTaken(*t.database, stored(o, ortSize), stored(a, abkSize),
                                 kind == Existing ? m_currentClub : -1);
        };
        bool clash = sameName(ort, abk) || ort == vakant || (kind != Existing && ort.isEmpty());
        // "Loeschen und neu erzeugen": a club of this name that the option
        // takes away anyway makes room for the file's
        if (clash && m_renewal && ort != vakant && !ort.isEmpty()
            && m_renewal->GiveWay(stored(ort, ortSize), stored(abk, abkSize), m_currentClub)) {
            if (kind == Existing)
                t.club.Locate(QStringLiteral("ClubNr"), m_currentClub);
            clash = sameName(ort, abk);
        }
        if (clash && cut && ort != vakant && !ort.isEmpty() && kind != FromArchive) {
            // The names differ only beyond what the fields hold: the club is
            // told apart by an abbreviation of its own, never refused for it.
            const QString own = kind == Existing ? fld(t.club, "Abk").AsString() : QString();
            if (!own.isEmpty() && !sameName(ort, own)) {
                abk = own;
            } else {
                const QString base = stored(abk, abkSize);
                for (int n = 2; n < 100000 && clash; ++n) {
                    const QString digits = QString::number(n);
                    abk = base.left(std::max(0, abkSize - int(digits.size()))) + digits;
                    clash = sameName(ort, abk);
                }
                message(description(), QStringLiteral("Name gekuerzt gleich wie bei einem anderen Verein: Abkuerzung vergeben"));
            }
            clash = false;
        }
        if (clash) {
            message(description(), QStringLiteral("Verein (Ort/Abk) doppelt"));
            throw ELineFailed{};
        }
        if (kind != Existing) {
            // a number another club already has: the next free one
            bool replaced = false;
            if (clubCount(QStringLiteral("ClubNr = ?"), {m_currentClub}) > 0) {
                m_currentClub = nextFree();
                replaced = true;
            }
            if (replaced || (number > 0 && m_currentClub != number)) {
                message(description(), QStringLiteral("Club-Nr. geaendert"));
                ++m_counts.ClubNumbersChanged;
            }
        }
        if (kind == FromArchive) {
            CopyClubWithAdresses(m_daten, t.club, t.adress, t.arClub, t.arAdress);
            t.club.Edit();
            fld(t.club, "ClubNr").SetAsInteger(m_currentClub);
            t.club.Post();
            message(description(), QStringLiteral("Verein aus dem Archiv eingefuegt"));
            ++m_counts.ClubsInserted;
            ++m_counts.ClubsFromArchive;
            if (m_renewal)
                m_renewal->Taken(m_currentClub);
            return true;
        }
        // a club that made room for another of its name comes back with its
        // own values where a later line gives its number
        bool restored = false;
        const auto writeClub = [&] {
            checkLength(t.club, "Ort", ort);
            checkLength(t.club, "Abk", abk);
            fld(t.club, "ClubNr").SetAsInteger(m_currentClub);
            fld(t.club, "Ort").SetAsString(ort);
            fld(t.club, "Abk").SetAsString(abk);
            fld(t.club, "Nat").SetAsString(nat);
            // free fields the line does not give (a team line and an entry
            // list give none) stay as they are
            const auto freeInt = [&](const char *name, int index, int value) {
                if ((kind == New && !restored) || !fields[index].isEmpty())
                    fld(t.club, name).SetAsInteger(value);
            };
            const auto freeText = [&](const char *name, const QString &value) {
                if ((kind == New && !restored) || !value.isEmpty())
                    fld(t.club, name).SetAsString(value);
            };
            freeInt("Num1", 4, num1);
            freeInt("Num2", 5, num2);
            freeText("Text1", text1);
            freeText("Text2", text2);
        };
        if (kind == New) {
            t.club.Append();
            m_daten.SetClubDefaults(t.club);
            if (m_renewal && m_renewal->Restore(m_currentClub)) {
                restored = true;
                if (nat.isEmpty())
                    nat = fld(t.club, "Nat").AsString();
            }
            writeClub();
            t.club.Post();
            message(description(), QStringLiteral("Verein neu eingefuegt"));
            ++m_counts.ClubsInserted;
        } else {
            const auto differs = [&](const char *name, const QString &value) {
                const int size = fld(t.club, name).Size();
                return fld(t.club, name).AsString() != (size > 0 ? value.left(size) : value);
            };
            const auto numDiffers = [&](const char *name, int value) {
                const db::Field &f = fld(t.club, name);
                return (f.IsNull() ? -1 : f.AsInteger()) != value;
            };
            const bool changed = differs("Ort", ort) || differs("Abk", abk) || differs("Nat", nat)
                                 || (!text1.isEmpty() && differs("Text1", text1))
                                 || (!text2.isEmpty() && differs("Text2", text2))
                                 || (!fields[4].isEmpty() && numDiffers("Num1", num1))
                                 || (!fields[5].isEmpty() && numDiffers("Num2", num2));
            if (changed) {
                t.club.Edit();
                writeClub();
                t.club.Post();
                message(description(), QStringLiteral("Verein geaendert"));
                m_changedClubs.insert(m_currentClub);
                m_counts.ClubsChanged = int(m_changedClubs.size());
            }
            ++m_counts.ClubsFound;
        }
        if (m_renewal)
            m_renewal->Taken(m_currentClub);
    } catch (const ELineFailed &) {
        cancelEdit(t.club);
        ++m_counts.ClubErrors;
        message(line, failure);
        if (m_options.xml)
            message(description(), QStringLiteral("Vereinsmeldungen wurden nicht importiert"));
        return false;
    } catch (const db::EDatabaseError &) {
        logDiscardedError("entry import: club line");
        cancelEdit(t.club);
        ++m_counts.ClubErrors;
        message(line, failure);
        if (m_options.xml)
            message(description(), QStringLiteral("Vereinsmeldungen wurden nicht importiert"));
        return false;
    }
    importClubAddress(line, fields);
    return true;
}

void TMldImport::importClubAddress(const QString &line, const QString (&fields)[16])
{
    Tables &t = *m_t;
    if (std::all_of(fields + 8, fields + 16, [](const QString &f) { return f.isEmpty(); }))
        return;
    ++m_counts.AddressLines;
    try {
        const db::Field &ref = fld(t.club, "AdressIdNr");
        const int id = ref.IsNull() ? -1 : ref.AsInteger();
        const bool isNew = id <= 0;
        if (isNew) {
            t.adress.Append();
            m_daten.SetAdressDefaults(t.adress);
        } else if (!t.adress.Locate(QStringLiteral("IdNr"), id)) {
            throw ELineFailed{};
        }
        const QStringList values = addressValues(t.adress, isNew, fields + 8);
        // an address as the line has it stays as it is
        if (!isNew && !addressDiffers(t.adress, values))
            return;
        if (!isNew)
            t.adress.Edit();
        for (int i = 0; i < 8; ++i) {
            checkLength(t.adress, AddressFields[i], values.at(i));
            fld(t.adress, AddressFields[i]).SetAsString(values.at(i));
        }
        t.adress.Post();
        const QString description = QString::number(m_currentClub) + u' '
                                    + (fld(t.club, "Abk").AsString() + u' ' + fld(t.club, "Ort").AsString()).trimmed();
        if (isNew) {
            t.club.Edit();
            fld(t.club, "AdressIdNr").SetAsInteger(fld(t.adress, "IdNr").AsInteger());
            t.club.Post();
            message(description, QStringLiteral("Adresse neu eingefuegt"));
            ++m_counts.AddressesInserted;
        } else {
            message(description, QStringLiteral("Adresse geaendert"));
            ++m_counts.AddressesChanged;
        }
    } catch (const ELineFailed &) {
        cancelEdit(t.adress);
        cancelEdit(t.club);
        ++m_counts.AddressErrors;
        message(line, QStringLiteral("Adresse wurde nicht importiert"));
    } catch (const db::EDatabaseError &) {
        logDiscardedError("entry import: club address");
        cancelEdit(t.adress);
        cancelEdit(t.club);
        ++m_counts.AddressErrors;
        message(line, QStringLiteral("Adresse wurde nicht importiert"));
    }
}

bool TMldImport::cardHeldElsewhere(int chip, int rowId)
{
    Tables &t = *m_t;
    if (!t.cardsBeforeRun) {
        t.cardsBeforeRun.emplace();
        t.database->eachRow(QStringLiteral("SELECT DISTINCT SIKartenNr FROM TeilnSt WHERE SIKartenNr > 0"), {},
                            QStringLiteral("TeilnSt"),
                            [&t](const QSqlQuery &q) { t.cardsBeforeRun->insert(q.value(0).toInt()); });
    }
    // a card nobody held when the run began is held now only by runners
    // the run gave it to
    return t.cardsBeforeRun->contains(chip) && cardHeldByAnother(*t.database, chip, rowId, m_byRun);
}

const TMldImport::Category *TMldImport::findCategory(int katNr, const QString &kurz)
{
    if (!m_categories) {
        m_categories.emplace();
        QSqlQuery q = m_t->database->run(
            QStringLiteral("SELECT KatNr, COALESCE(KatKurz, ''), COALESCE(KatLang, ''), AnzL, Startgeld FROM Kat ORDER BY KatNr"),
            {}, QStringLiteral("Kat"));
        while (q.next())
            m_categories->append(Category{q.value(0).toInt(), q.value(3).toInt(), q.value(4).toDouble(),
                                          q.value(1).toString(), q.value(2).toString()});
    }
    const QList<Category> &all = *m_categories;
    if (katNr > 0) {
        for (const Category &c : all)
            if (c.nr == katNr)
                return &c;
        return nullptr;
    }
    if (kurz.isEmpty())
        return nullptr;
    for (const Category &c : all)
        if (db::compareText(c.kurz, kurz, false) == 0)
            return &c;
    for (const Category &c : all)
        if (db::compareText(c.lang, kurz, false) == 0)
            return &c;
    return nullptr;
}

double TMldImport::CategoryFee(int katNr)
{
    if (katNr <= 0)
        return 0;
    Tables &t = *m_t;
    return t.kat.Locate(QStringLiteral("KatNr"), katNr) ? fld(t.kat, "Startgeld").AsCurrency() : 0.0;
}

bool TMldImport::IsStartNrUnique(int startNr)
{
    return m_t->database
               ->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE StartNr = ?"), {startNr},
                        QStringLiteral("Teiln"))
               .toInt()
           < 2;
}

void TMldImport::checkLength(db::DataSet &table, const char *name, const QString &value)
{
    const int size = fld(table, name).Size();
    if (size > 0 && value.size() > size)
        message(value, QStringLiteral("Text zu lang fuer das Feld: gekuerzt gespeichert"));
}

} // namespace rdesk
