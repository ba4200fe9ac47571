#include "data/WKTeilnDatei.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/ClubRenewal.h"
#include "data/EventUi.h"
#include "data/KatRenewal.h"
#include "data/PersonNames.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/RunnerChips.h"
#include "data/RunnerValues.h"
#include "data/WKInterface.h"
#include "data/WKTeilnZuordnung.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <optional>

namespace rdesk {

namespace {

const QString kExclusive = QStringLiteral("Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.\\\\n"
                                          "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen.");
const QString kCannotOpen = QStringLiteral("Datei konnte nicht geoeffnet werden:");

void openOn(db::Table &t, const QString &folder, const QString &name, const QString &index = {})
{
    t.Close();
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.SetIndexName(index);
    t.Open();
}

db::Field &fld(db::DataSet &t, const char *name)
{
    return t.FieldByName(QLatin1String(name));
}

// Thrown inside a line to refuse it (the message is set before each step).
struct ERefusal
{
};

// A money value written by InterfaceMoney (either decimal separator); 0 when
// it cannot be read.
double readMoney(const QString &text)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

// What a runner row holds that belongs to the person, not to the leg: card,
// rented flag, id, year, sex, free fields, address, archive link and the
// chip she is registered with (RunnerChips.h), as the entry imports move it
// with her.
const char *const PersonFieldNames[] = {"SIKartenNr", "MietSIKarte", "DBIdNr", "Jgg",        "Maennlich",
                                        "Num1",       "Num2",        "Text1",  "Text2",      "AdressIdNr",
                                        "ArchivIdNr", RegisteredChipColumn};

QVariantList personValues(db::DataSet &teilnSt)
{
    QVariantList values;
    for (const char *name : PersonFieldNames) {
        const db::Field *f = teilnSt.FindField(QLatin1String(name));
        values << (f ? f->Value() : QVariant());
    }
    return values;
}

// Writes the person's values (personValues) into the runner row in edit;
// none: those of a new runner row (a newcomer brings nothing of the person
// whose row he takes).
void setPersonValues(db::DataSet &teilnSt, const QVariantList *values)
{
    for (int i = 0; i < int(std::size(PersonFieldNames)); ++i) {
        db::Field *f = teilnSt.FindField(QLatin1String(PersonFieldNames[i]));
        if (!f)
            continue;
        const QString name = QLatin1String(PersonFieldNames[i]);
        if (values) {
            const QVariant &v = values->at(i);
            if (v.isNull())
                f->Clear();
            else
                f->SetValue(v);
        } else if (name == QLatin1String(RegisteredChipColumn)) {
            f->Clear();
        } else if (name == QLatin1String("MietSIKarte")) {
            f->SetAsBoolean(false);
        } else if (name == QLatin1String("Maennlich")) {
            f->SetAsBoolean(true);
        } else if (name == QLatin1String("DBIdNr") || name.startsWith(QLatin1String("Text"))) {
            f->SetAsString(QString());
        } else {
            f->SetAsInteger(-1);
        }
    }
}

// Read-outs out of the way for a moment while they change runner rows.
constexpr int ReadOutAside = -2000000000;

const char *const CardKeptByHolder =
    "Chipnummer hat schon ein anderer Laeufer: der erste behaelt sie, der Laeufer der Datei nicht";

} // namespace

// ---- Export ------------------------------------------------------------------

struct TEventExport::Tables
{
    db::Table teiln, teilnSt, kat, club, adress;
    std::vector<db::Table *> all() { return {&teiln, &teilnSt, &kat, &club, &adress}; }
};

TEventExport::TEventExport(TRlyWKDaten &daten, const QString &folder)
    : m_daten(daten), m_folder(folder), m_t(std::make_unique<Tables>())
{
}

TEventExport::~TEventExport()
{
    Close();
}

bool TEventExport::Open()
{
    Tables &t = *m_t;
    try {
        openOn(t.teiln, m_folder, QStringLiteral("Teiln"));
        openOn(t.teilnSt, m_folder, QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
        openOn(t.kat, m_folder, QStringLiteral("Kat"));
        openOn(t.club, m_folder, QStringLiteral("Club"));
        openOn(t.adress, m_folder, QStringLiteral("Adress"));
        for (db::Table *table : t.all())
            table->LockTable();
        return true;
    } catch (const db::EDatabaseError &) {
        logDiscardedError("event export: opening");
        Close();
        ShowError(kExclusive);
        return false;
    }
}

void TEventExport::Close()
{
    for (db::Table *t : m_t->all()) {
        try {
            t->UnlockTable();
            t->Close();
        } catch (const std::exception &) {
            logDiscardedError("event export: closing");
        }
    }
}

bool TEventExport::Write(const QString &fileName, const TInterfaceOptions &options, TWKZeitTyp format,
                         IProgressBox *box)
{
    Tables &t = *m_t;
    QStringList lines;
    lines << m_daten.WriteTeilnHeader(options);
    if (box)
        box->SetRange(1, t.teiln.RecordCount());
    int n = 0;
    for (t.teiln.First(); !t.teiln.Eof(); t.teiln.Next()) {
        ++n;
        if (box) {
            box->SetText(QString::number(n));
            box->StepIt();
        }
        lines << m_daten.WriteTeilnRecord(options, format, t.teiln, t.teilnSt, t.club, t.kat, nullptr);
    }
    if (!writeTextLines(fileName, lines)) {
        ShowError(Translate(kCannotOpen) + u' ' + MessageArg(fileName));
        return false;
    }
    ReportUnmappableLines(fileName, lines);
    return true;
}

bool ExportEventTeams(TRlyWKDaten &daten, const QString &folder, const QString &fileName,
                      const TInterfaceOptions &options, TWKZeitTyp format, IProgressBox *box)
{
    TEventExport run(daten, folder);
    return run.Open() && run.Write(fileName, options, format, box);
}

// ---- Import ------------------------------------------------------------------

bool CheckTeilnFormatLine(TRlyWKDaten &daten, const QString &fileName, const TTeilnImportOptions &options)
{
    QStringList lines;
    if (!readTextLines(fileName, lines) || lines.isEmpty())
        return false;
    const QString first =
        options.ssd ? lines.first().trimmed().toUpper() : CutAtSecond(lines.first(), options.separator).toUpper();
    TInterfaceOptions header;
    header.Format = options.ssd ? ifSSD : ifCSV;
    header.Separator = options.separator;
    return daten.WriteTeilnHeader(header).toUpper().startsWith(first);
}

struct TTeilnImport::Tables
{
    db::Table teiln, teilnSt, kat, club, adress, siTeiln;
    std::vector<db::Table *> all() { return {&teiln, &teilnSt, &kat, &club, &adress, &siTeiln}; }
    std::shared_ptr<db::Database> database;
    // "Vereine: Loeschen und neu erzeugen" and "Kategorien: Loeschen und neu
    // erzeugen", from the deletion of the old data to the end of the run
    std::unique_ptr<TClubRenewal> renewal;
    std::unique_ptr<TKatRenewal> katRenewal;
};

struct TTeilnImport::LegWritten
{
    int leg = 0, rowId = 0;
    // the runner of the row before the line, and what was stored for him
    // (`person`: the fields that belong to the person, personValues)
    QString storedName, storedVorname;
    TRunnerValues before;
    QVariantList person;
    // the runner the file gives, and what the row holds after the line
    QString name, vorname, dbId;
    bool sexGiven = false;
    TRunnerValues after;
};

TTeilnImport::TTeilnImport(TRlyWKDaten &daten, const QString &folder, const TTeilnImportOptions &options)
    : m_daten(daten), m_folder(folder), m_options(options), m_t(std::make_unique<Tables>())
{
}

TTeilnImport::~TTeilnImport()
{
    CloseTables();
}

bool TTeilnImport::OpenTables()
{
    try {
        openOn(m_t->teiln, m_folder, QStringLiteral("Teiln"));
        openOn(m_t->teilnSt, m_folder, QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
        openOn(m_t->kat, m_folder, QStringLiteral("Kat"));
        openOn(m_t->club, m_folder, QStringLiteral("Club"));
        openOn(m_t->adress, m_folder, QStringLiteral("Adress"));
        // (in the order of their cards: a read-out linked to another runner
        // keeps its place in the cursor)
        openOn(m_t->siTeiln, m_folder, QStringLiteral("SITeiln"), QStringLiteral("SIKartenNr"));
        for (db::Table *t : m_t->all())
            t->LockTable();
        m_t->database = m_t->teiln.GetDatabase();
        m_zuordnung = std::make_unique<TTeilnZuordnung>(*m_t->database);
        return true;
    } catch (const db::EDatabaseError &) {
        CloseTables();
        return false;
    }
}

void TTeilnImport::CloseTables()
{
    for (db::Table *t : m_t->all()) {
        try {
            if (t->Active()) {
                t->UnlockTable();
                t->Close();
            }
        } catch (const std::exception &) {
            logDiscardedError("team import: closing");
        }
    }
    m_zuordnung.reset();
    m_t->database.reset();
}

bool TTeilnImport::Run(const QString &fileName, IProgressBox *box)
{
    m_counts = {};
    m_rolledBack = false;
    m_registered.reset();
    m_timesBefore.clear();
    QStringList lines;
    if (!readTextLines(fileName, lines)) {
        ShowError(Translate(kCannotOpen) + u' ' + MessageArg(fileName));
        return false;
    }
    // readTextLines drops nothing but the end of the last line; an empty
    // file still has its format line missing
    m_counts.LinesRead = std::max(0, int(lines.size()) - 1);
    if (box) {
        box->SetSubText(QStringLiteral("Import: Loesche alte Daten ..."));
        box->Show();
    }
    // The whole run is one transaction: the deletion of the old data and
    // every imported line are stored together or not at all (a crash in the
    // middle leaves the old data); each line is a savepoint of its own, so a
    // refused line takes back only itself.
    {
        db::Transaction run(*m_t->database);
        // the read-outs as they are, before anything is written
        m_zuordnung->Begin();
        deleteOldData();
        if (box) {
            box->SetSubText(QStringLiteral("Importiere neue Daten ..."));
            box->SetRange(1, m_counts.LinesRead);
        }
        for (int i = 1; i < lines.size(); ++i) {
            ImportTeamLine(lines.at(i));
            if (box)
                box->StepIt();
        }
        if (m_counts.TeamsInserted + m_counts.TeamsChanged > 0) {
            settleHeldBackCards();
            placeReadOuts();
            // what the options of the clubs and the categories take away
            const auto settle = [](auto &renewal, const auto &onRow, int &deleted) {
                if (!renewal)
                    return;
                renewal->Settle([&onRow](const QString &text, const QString &message) {
                    if (onRow)
                        onRow(text, message);
                });
                deleted = renewal->Deleted();
                renewal.reset();
            };
            settle(m_t->renewal, OnClubRow, m_counts.ClubsDeleted);
            settle(m_t->katRenewal, OnCategoryRow, m_counts.CategoriesDeleted);
            run.commit();
            return true;
        }
    }
    m_t->renewal.reset();
    m_t->katRenewal.reset();
    // Nothing imported: the old data stay as they were (the protocol says so).
    m_rolledBack = true;
    m_counts.TeamsRemoved = m_counts.RunnersRemoved = m_counts.ReadOutsUnlinked = 0;
    forgetUncommitted();
    return true;
}

void TTeilnImport::forgetUncommitted()
{
    for (db::Table *table : m_t->all()) {
        try {
            if (table->State() == db::dsEdit || table->State() == db::dsInsert)
                table->Cancel();
            table->CancelRange();
            // a line's savepoint names the rows it undid: the cursors put
            // right those alone (a file refused line by line stays linear)
            table->RefreshUndone();
        } catch (const std::exception &) {
            logDiscardedError("team import: after a rollback");
        }
    }
}

bool TTeilnImport::cancelEdits()
{
    try {
        for (db::Table *table : m_t->all()) {
            if (table->State() == db::dsEdit || table->State() == db::dsInsert)
                table->Cancel();
        }
        return true;
    } catch (const std::exception &) {
        logDiscardedError("team import: cancelling a refused line");
        return false;
    }
}

void TTeilnImport::deleteOldData()
{
    Tables &t = *m_t;
    const int action = m_options.teilnAction;
    t.renewal.reset();
    t.katRenewal.reset();
    if (action != 0 && !m_options.clubNew && !m_options.katNew)
        return;
    db::Transaction tx(*t.database);
    if (action == 0) {
        // new teams take ids above those of the old teams and card read-outs
        m_firstTeamId = std::max(NextAutoId(t.teiln, QString(), 1), NextAutoId(t.siTeiln, QString(), 1));
        const TTeilnRemoval removal = Removal();
        m_counts.TeamsRemoved = removal.teams;
        m_counts.RunnersRemoved = removal.runners;
        // the times of the old teams, for the lines that make them anew
        rememberTimes();
        // the runners' addresses go with the teams; a club's stay with it
        for (t.teilnSt.First(); !t.teilnSt.Eof(); t.teilnSt.Next()) {
            const db::Field &ref = fld(t.teilnSt, "AdressIdNr");
            if (!ref.IsNull() && ref.AsInteger() > 0 && t.adress.Locate(QStringLiteral("IdNr"), ref.AsInteger()))
                t.adress.Delete();
        }
        t.teiln.EmptyTable();
        t.teilnSt.EmptyTable();
        // The card read-outs stay, put aside until the lines are read (a
        // new runner row may take the number of an old one): a read-out
        // whose card the file gives a runner goes to him, the others stay
        // linked to no runner (placeReadOuts).
        QList<int> linked;
        t.database->eachRow(QStringLiteral("SELECT IdNr FROM SITeiln WHERE IdNr > 0 ORDER BY IdNr"), {},
                            QStringLiteral("SITeiln"), [&](const QSqlQuery &q) { linked.append(q.value(0).toInt()); });
        for (int id : std::as_const(linked)) {
            if (!t.siTeiln.Locate(QStringLiteral("IdNr"), id))
                continue;
            t.siTeiln.Edit();
            fld(t.siTeiln, "IdNr").SetAsInteger(ReadOutOffRow - id);
            t.siTeiln.Post();
        }
        m_zuordnung->AllRowsGone();
    }
    if (m_options.clubNew) {
        // the clubs nothing needs go once the lines are read (Run), by the
        // rule of the entry imports
        t.renewal = std::make_unique<TClubRenewal>(m_daten, t.club);
        t.renewal->Begin();
    }
    if (m_options.katNew) {
        // the categories nothing needs go once the lines are read (Run); a
        // team never points at a category that is gone
        t.katRenewal = std::make_unique<TKatRenewal>(
            m_daten, t.kat,
            TKatRenewal::TypedTimes{m_options.startTimeFormat, m_options.startTimesAbsolute, m_options.zeroTime});
        t.katRenewal->Begin();
    }
    tx.commit();
}

TTeilnRemoval TTeilnImport::Removal() const
{
    TTeilnRemoval r;
    if (m_options.teilnAction != 0 || !m_t->database)
        return r;
    db::Database &d = *m_t->database;
    r.teams = d.scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln"), {}, QStringLiteral("Teiln")).toInt();
    r.runners = d.scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt"), {}, QStringLiteral("TeilnSt")).toInt();
    r.readOuts = d.scalar(QStringLiteral("SELECT COUNT(*) FROM SITeiln WHERE IdNr > 0"), {}, QStringLiteral("SITeiln")).toInt();
    return r;
}

namespace {

QString legTimeField(bool finish, int leg)
{
    return (finish ? QStringLiteral("Ziel%1") : QStringLiteral("Start%1")).arg(leg);
}

} // namespace

void TTeilnImport::rememberTimes()
{
    QStringList columns{QStringLiteral("StartNr")};
    for (int leg = 1; leg <= MaxLegs; ++leg)
        columns << legTimeField(false, leg) << legTimeField(true, leg);
    QSet<int> twice;
    m_t->database->eachRow(QStringLiteral("SELECT %1 FROM Teiln WHERE StartNr > 0").arg(columns.join(u',')), {},
                           QStringLiteral("Teiln"), [&](const QSqlQuery &q) {
                               const int startNr = q.value(0).toInt();
                               if (m_timesBefore.contains(startNr))
                                   twice.insert(startNr);
                               QVector<QVariant> &times = m_timesBefore[startNr];
                               times.resize(2 * MaxLegs);
                               for (int i = 0; i < 2 * MaxLegs; ++i)
                                   times[i] = q.value(i + 1);
                           });
    // a start number of two teams names neither
    for (int startNr : std::as_const(twice))
        m_timesBefore.remove(startNr);
}

void TTeilnImport::setFileTime(bool finish, int leg, bool isNew, WKZeit time)
{
    db::Field &field = m_t->teiln.FieldByName(legTimeField(finish, leg));
    // The file's format may drop the tenths or the seconds: a time the file
    // gives as it was stored for the team (the event's own export read back,
    // also into the team made anew for its start number) keeps what the
    // format does not show, so that a same-second order stays.
    QVariant before;
    if (!isNew) {
        if (!field.IsNull())
            before = field.AsInteger();
    } else {
        const auto it = m_timesBefore.constFind(fld(m_t->teiln, "StartNr").AsInteger());
        if (it != m_timesBefore.constEnd())
            before = it->at(2 * (leg - 1) + (finish ? 1 : 0));
    }
    const TWKZeitTyp format = m_options.timeFormat;
    if (before.isValid() && !before.isNull()
        && ParseFileTime(FormatWKZeit(before.toInt(), format, QChar(FileTimeSeparator)), format) == time)
        time = before.toInt();
    field.SetAsInteger(time);
}

QString TTeilnImport::field(const QString &line, int &pos, int width) const
{
    return ReadRecordField(line, pos, m_options.ssd ? 1 : 0, m_options.delimiter, m_options.separator, width);
}

bool TTeilnImport::ImportTeamLine(const QString &line)
{
    Tables &t = *m_t;
    const TTeilnImportCounts before = m_counts;
    std::optional<TRowRenewal::Saved> renewalBefore, katRenewalBefore;
    if (t.renewal)
        renewalBefore = t.renewal->Save();
    if (t.katRenewal)
        katRenewalBefore = t.katRenewal->Save();
    m_lineCategoryRows.clear();
    m_lineTeamRows.clear();
    m_zuordnung->BeginLine();
    QString message = QStringLiteral("Verein unbekannt");
    bool runnerPart = false;
    bool ok = false;
    bool wroteNothing = false;
    {
        db::Transaction tx(*t.database);
        const auto changes = [&] { return t.database->scalar(QStringLiteral("SELECT total_changes()")).toLongLong(); };
        const qint64 changesBefore = changes();
        try {
            int pos = 1;
            const auto next = [&](int width) { return field(line, pos, width); };
            const int startNr = SafeStrToInt(next(5));
            const QString stBez = next(10);
            const QString block = next(5);
            const bool ak = next(1).toUpper() == QLatin1String("X");
            const QString start = next(11);
            const QString teamTime = next(11);
            next(2); // team status: computed, not imported
            const int clubNr = SafeStrToInt(next(5));
            const QString abk = next(10);
            const QString ort = next(30);
            const QString nat = next(3);
            const int katNr = SafeStrToInt(next(5));
            const QString kurz = next(6);
            const QString lang = next(20);
            int legs = SafeStrToInt(next(5));
            int nums[3];
            for (int &num : nums)
                num = SafeStrToInt(next(5));
            QString texts[3];
            for (QString &text : texts)
                text = next(20);
            const double fee = readMoney(next(12));
            const bool paid = next(1).toUpper() == QLatin1String("X");

            if (clubNr < 0)
                throw ERefusal{};
            message = QStringLiteral("Kategorie unbekannt");
            if (katNr <= 0)
                throw ERefusal{};

            message = QStringLiteral("Verein unbekannt");
            if (t.club.Locate(QStringLiteral("ClubNr"), clubNr))
                ++m_counts.ClubsFound;
            else
                addClub(clubNr, abk, ort, nat);
            if (t.renewal)
                t.renewal->Taken(clubNr);
            message = QStringLiteral("Kategorie unbekannt");
            if (t.kat.Locate(QStringLiteral("KatNr"), katNr)) {
                ++m_counts.CategoriesFound;
                if (t.katRenewal && !t.katRenewal->IsTaken(katNr))
                    renewCategory(katNr, kurz, lang, start, legs, false);
                legs = fld(t.kat, "AnzL").AsInteger();
            } else {
                // a new category needs its legs: a line without them would
                // make one of no runners and drop the line's
                if (!(t.katRenewal && t.katRenewal->GaveWay(katNr)) && (legs < 1 || legs > MaxLegs)) {
                    ++m_counts.CategoryErrors;
                    message = QStringLiteral("Anzahl Strecken fehlt: neue Kategorie nicht angelegt");
                    throw ERefusal{};
                }
                legs = addCategory(katNr, kurz, lang, start, legs);
            }
            if (t.katRenewal)
                t.katRenewal->Taken(katNr);

            message = QStringLiteral("Zeitformat fehlerhaft");
            if (ParseFileTime(teamTime, m_options.timeFormat) < 0 || ParseFileTime(start, m_options.timeFormat) < 0) {
                ++m_counts.TimeFormatErrors;
                throw ERefusal{};
            }

            message = QStringLiteral("Staffel wurde nicht importiert");
            const int sameNumber =
                startNr > 0 ? t.database->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE StartNr = ?"),
                                                 {startNr}, QStringLiteral("Teiln"))
                                  .toInt()
                            : 0;
            bool isNew = false;
            int katBefore = -1, clubBefore = -1;
            const auto appendTeam = [&] {
                t.teiln.Append();
                m_daten.SetTeilnDefaults(t.teiln);
                fld(t.teiln, "IdNr").SetAsInteger(NextAutoId(t.teiln, QString(), m_firstTeamId));
                isNew = true;
            };
            const auto editTeam = [&] {
                if (sameNumber > 1) {
                    message = QStringLiteral("Startnummer nicht eindeutig");
                    throw ERefusal{};
                }
                t.teiln.Locate(QStringLiteral("StartNr"), startNr);
                t.teiln.Edit();
                katBefore = FieldAsIntDef(fld(t.teiln, "KatNr"));
                clubBefore = FieldAsIntDef(fld(t.teiln, "ClubNr"));
            };
            switch (m_options.teilnAction) {
            case 1:
                if (startNr <= 0 || sameNumber == 0) {
                    message = QStringLiteral("Startnummer unbekannt");
                    throw ERefusal{};
                }
                editTeam();
                break;
            case 3:
                if (startNr <= 0)
                    throw ERefusal{};
                if (sameNumber == 0)
                    appendTeam();
                else
                    editTeam();
                break;
            default:
                if (startNr > 0 && sameNumber > 0) {
                    ++m_counts.DuplicateStartNumbers;
                    // a start number belongs to one club's team (vacant places aside)
                    if (clubNr != 0
                        && t.database
                                   ->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE StartNr = ? AND ClubNr <> 0"),
                                            {startNr}, QStringLiteral("Teiln"))
                                   .toInt()
                               > 0) {
                        message = QStringLiteral("Startnummer nicht eindeutig");
                        throw ERefusal{};
                    }
                }
                appendTeam();
            }
            fld(t.teiln, "StartNr").SetAsInteger(startNr);
            fld(t.teiln, "ClubNr").SetAsInteger(clubNr);
            fld(t.teiln, "KatNr").SetAsInteger(katNr);
            if (!stBez.isEmpty())
                fld(t.teiln, "StBez").SetAsString(stBez);
            if (!block.isEmpty())
                fld(t.teiln, "StBlock").SetAsInteger(SafeStrToInt(block));
            fld(t.teiln, "AKKen").SetAsBoolean(ak);
            for (int i = 0; i < 3; ++i) {
                t.teiln.FieldByName(QStringLiteral("Num%1").arg(i + 1)).SetAsInteger(nums[i]);
                t.teiln.FieldByName(QStringLiteral("Text%1").arg(i + 1)).SetAsString(texts[i]);
            }
            fld(t.teiln, "IstStartgeld").SetAsCurrency(fee);
            fld(t.teiln, "Bezahlt").SetAsBoolean(paid);
            t.teiln.Post();
            ++(isNew ? m_counts.TeamsInserted : m_counts.TeamsChanged);
            const int teamId = fld(t.teiln, "IdNr").AsInteger();
            const QString teamText = teamTextOf(startNr, clubNr, fld(t.teiln, "StBez").AsString());
            if (!isNew)
                noteTeamMoved(teamText, katBefore, katNr, clubBefore, clubNr);

            // The runners, one leg group each in leg order.
            runnerPart = true;
            message = QStringLiteral("Laeufer wurde nicht importiert");
            const int removed = isNew ? 0 : noteRunnersBeyond(teamId, legs, teamText);
            m_daten.SyncTeilnSt(t.teiln, t.teilnSt, legs);
            // (the leg sync gives up on an engine error: a runner named as
            // removed who is still there refuses the line)
            for (int leg = std::max(legs, 0) + 1; removed > 0 && leg <= MaxLegs; ++leg) {
                if (t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg}))
                    throw ERefusal{};
            }
            t.teiln.Edit();
            importLegs(teamId, std::clamp(legs, 0, MaxLegs), isNew, teamText, next,
                       [&] { return pos <= int(line.size()); }, message);
            t.teiln.Post();
            tx.commit();
            ok = true;
        } catch (const ERefusal &) {
            // A line refused before it wrote a row has nothing to undo: its
            // savepoint is released, not rolled back, so that the cursors
            // stay as they are (after a rollback each reads its table's
            // order again, which a file of many refused lines would pay for
            // every line).
            if (changes() == changesBefore && cancelEdits()) {
                tx.commit();
                wroteNothing = true;
            }
        } catch (const db::EDatabaseError &) {
            logDiscardedError("team import: line refused"); // with the message of its step
        }
    }
    if (ok) {
        // what the line did to the persons and cards, now that it is stored
        m_zuordnung->LineStored();
        if (OnTeamRow) {
            for (const auto &row : std::as_const(m_lineTeamRows))
                OnTeamRow(row.first, row.second);
        }
        if (OnCategoryRow) {
            for (const auto &row : std::as_const(m_lineCategoryRows))
                OnCategoryRow(row.first, row.second);
        }
        return true;
    }

    // Nothing of the line stays: the transaction is rolled back; the cursors
    // forget what they posted inside it.
    if (!wroteNothing)
        forgetUncommitted();
    if (t.renewal && renewalBefore)
        t.renewal->Back(*renewalBefore);
    if (t.katRenewal && katRenewalBefore)
        t.katRenewal->Back(*katRenewalBefore);
    const TTeilnImportCounts after = m_counts;
    m_counts = before;
    m_counts.TimeFormatErrors = after.TimeFormatErrors;
    m_counts.DuplicateStartNumbers = after.DuplicateStartNumbers;
    m_counts.ClubErrors = after.ClubErrors;
    m_counts.CategoryErrors = after.CategoryErrors;
    ++(runnerPart ? m_counts.RunnerErrors : m_counts.TeamErrors);
    if (OnErrorLine)
        OnErrorLine(line, message);
    return false;
}

void TTeilnImport::teamRow(const QString &text, const char *message)
{
    m_lineTeamRows.append({text, QString::fromLatin1(message)});
}

namespace {

// The values of the row `nr` of `table` that `sql` selects, joined by
// blanks (empty when there is no such row).
QString rowWords(db::Database &d, const QString &sql, const QString &table, int nr)
{
    QStringList words;
    QSqlQuery q = d.run(sql, {nr}, table);
    if (q.next()) {
        for (int i = 0; i < q.record().count(); ++i)
            words << q.value(i).toString();
    }
    return words.join(u' ').simplified();
}

QString clubWords(db::Database &d, int clubNr)
{
    return rowWords(d, QStringLiteral("SELECT COALESCE(Abk, ''), COALESCE(Ort, '') FROM Club WHERE ClubNr = ?"),
                    QStringLiteral("Club"), clubNr);
}

QString katWords(db::Database &d, int katNr)
{
    return rowWords(d, QStringLiteral("SELECT COALESCE(KatKurz, '') FROM Kat WHERE KatNr = ?"), QStringLiteral("Kat"),
                    katNr);
}

} // namespace

QString TTeilnImport::teamTextOf(int startNr, int clubNr, const QString &stBez) const
{
    // as the entry imports name a team: start number, club and designation
    return (startNr > 0 ? QString::number(startNr) + u' ' : QString())
           + (clubWords(*m_t->database, clubNr) + u' ' + stBez).simplified();
}

void TTeilnImport::noteTeamMoved(const QString &teamText, int katBefore, int katNr, int clubBefore, int clubNr)
{
    db::Database &d = *m_t->database;
    const auto numbered = [](int nr, const QString &words) { return (QString::number(nr) + u' ' + words).trimmed(); };
    if (katBefore != katNr)
        teamRow(teamText + QStringLiteral(": ") + numbered(katBefore, katWords(d, katBefore)) + QStringLiteral(" -> ")
                    + numbered(katNr, katWords(d, katNr)),
                "Kategorie der Staffel geaendert");
    if (clubBefore != clubNr)
        teamRow(teamText + QStringLiteral(": ") + numbered(clubBefore, clubWords(d, clubBefore)) + QStringLiteral(" -> ")
                    + numbered(clubNr, clubWords(d, clubNr)),
                "Verein der Staffel geaendert");
}

QString TTeilnImport::legText(const QString &teamText, int leg) const
{
    return teamText + QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' ' + QString::number(leg);
}

int TTeilnImport::noteRunnersBeyond(int teamId, int legs, const QString &teamText)
{
    Tables &t = *m_t;
    // The leg sync deletes the runner rows beyond the legs of the team's
    // category with their addresses: each is named with what was typed for
    // him and counted. His card read-out stays, as the entry imports keep
    // it: to the runner the file gives its card, else linked to no runner.
    int removed = 0;
    for (int leg = std::max(legs, 0) + 1; leg <= MaxLegs; ++leg) {
        if (!t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg}))
            continue;
        ++removed;
        const int runnerId = fld(t.teilnSt, "IdNr").AsInteger();
        const QString shown = (fld(t.teilnSt, "Name").AsString() + u' ' + fld(t.teilnSt, "Vorname").AsString()).trimmed();
        const QString runner =
            legText(teamText, leg) + QStringLiteral(": ") + (shown.isEmpty() ? Translate(QStringLiteral("N.N.")) : shown);
        teamRow(runner + DescribeRunnerValues(*t.database, RunnerValuesOf(t.teilnSt)),
                "Laeufer entfernt: die Kategorie hat weniger Strecken");
        ++m_counts.RunnersRemoved;
        m_zuordnung->RowGone(runnerId);
        // (put aside: where it goes is decided after the last line)
        if (t.siTeiln.Locate(QStringLiteral("IdNr"), runnerId)) {
            t.siTeiln.Edit();
            fld(t.siTeiln, "IdNr").SetAsInteger(ReadOutOffRow - runnerId);
            t.siTeiln.Post();
        }
    }
    return removed;
}

void TTeilnImport::importLegs(int teamId, int legs, bool isNew, const QString &teamText,
                              const std::function<QString(int)> &next, const std::function<bool()> &more,
                              QString &message)
{
    Tables &t = *m_t;
    // as the writer puts it into the column (cut to its width in SSD)
    QString female = Translate(QStringLiteral("W_Female")).toUpper();
    if (m_options.ssd)
        female = PadString(female, 3, 0).trimmed();
    // what a leg group of the file holds, for a row when it is not imported
    const auto content = [&](const QStringList &group) {
        QString text = (group.at(0) + u' ' + group.at(1)).trimmed();
        const auto add = [&](const QString &label, const QString &value) {
            if (!value.isEmpty())
                text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + label + value;
        };
        add(Translate(QStringLiteral("Chip")) + u' ', group.at(8));
        add(QStringLiteral("Id "), group.at(10));
        add(Translate(QStringLiteral("Jg")) + u' ', group.at(2));
        add(QString(), group.at(3));
        add(QString(), group.at(9));
        add(Translate(QStringLiteral("Start")) + u' ', group.at(4));
        add(Translate(QStringLiteral("Ziel")) + u' ', group.at(5));
        add(Translate(QStringLiteral("Wertung")) + u' ', group.at(7));
        return text;
    };
    constexpr int GroupWidths[] = {24, 16, 2, 3, 11, 11, 11, 2, 8, 1, 8};
    const auto readGroup = [&] {
        QStringList group;
        for (int width : GroupWidths)
            group << next(width);
        return group;
    };
    // The groups in leg order, until a group without name, year and card:
    // the rows of the legs from there keep what they hold.
    int leg = 1;
    bool stopped = false;
    QList<QStringList> groups;
    for (; leg <= legs; ++leg) {
        QStringList group = readGroup();
        if (group.at(0).isEmpty() && group.at(2).isEmpty() && group.at(8).isEmpty()) {
            const QString what = content(group);
            if (!what.isEmpty()) {
                teamRow(legText(teamText, leg) + QStringLiteral(": ") + what,
                        "Angaben ohne Namen, Jahrgang und Chip nicht importiert");
                ++m_counts.RunnersNotImported;
            }
            stopped = true;
            break;
        }
        groups.append(std::move(group));
    }
    const int n = int(groups.size());
    message = QStringLiteral("Laeufer wurde nicht importiert");
    // the runner rows of the legs (the leg sync made one for every leg), and
    // for a team of the event who held each and what was typed for her
    QList<int> rowIds;
    QList<LegWritten> written;
    for (int i = 0; i < n; ++i) {
        if (!t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, i + 1}))
            throw ERefusal{};
        rowIds.append(fld(t.teilnSt, "IdNr").AsInteger());
        if (isNew)
            continue;
        LegWritten w;
        w.leg = i + 1;
        w.rowId = rowIds.last();
        w.storedName = fld(t.teilnSt, "Name").AsString();
        w.storedVorname = fld(t.teilnSt, "Vorname").AsString();
        w.before = RunnerValuesOf(t.teilnSt);
        w.person = personValues(t.teilnSt);
        const QStringList &group = groups.at(i);
        w.name = group.at(0);
        w.vorname = group.at(1);
        w.dbId = group.at(10);
        w.sexGiven = !group.at(3).isEmpty();
        written.append(std::move(w));
    }
    // Who of them each runner of the file is: the person stays with her
    // values (on her leg or another of the team); a runner who is none of
    // them starts with the values of a new runner row.
    QList<int> runnerOf(n, -1), personOf(n, -1);
    if (!isNew) {
        QList<TLegPersons> persons;
        for (const LegWritten &w : std::as_const(written))
            persons.append({w.storedName, w.storedVorname, w.before.dbId, w.name, w.vorname, w.dbId});
        MatchLegPersons(persons, runnerOf, personOf);
    }
    // The cards: the numbers runners are registered with follow the rows'
    // cards (RunnerChips.h).
    std::unique_ptr<TRunnerChips> chips;
    if (!isNew && chipsRegistered())
        chips = std::make_unique<TRunnerChips>(t.teilnSt, t.siTeiln);
    for (int i = 0; i < n; ++i) {
        leg = i + 1;
        const QStringList &group = groups.at(i);
        const QString &name = group.at(0), &vorname = group.at(1), &year = group.at(2), &sex = group.at(3);
        const QString &legStart = group.at(4), &legFinish = group.at(5), &status = group.at(7), &card = group.at(8);
        const bool rented = group.at(9).toUpper() == QLatin1String("X");
        const QString &dbId = group.at(10);
        const int rowId = rowIds.at(i);
        const QString runner = legText(teamText, leg) + QStringLiteral(": ") + (name + u' ' + vorname).trimmed();
        message = QStringLiteral("Laeufer wurde nicht importiert");
        // the person the row takes: her own, one of another leg, or nobody's
        const QVariantList *person = nullptr;
        bool newcomer = false;
        if (!isNew) {
            const int p = personOf.at(i);
            if (p >= 0 && p != i)
                person = &written.at(p).person;
            else if (p < 0 && !NobodyYet(written.at(i).storedName, written.at(i).storedVorname, written.at(i).before.dbId))
                newcomer = true;
        }
        // A card another runner of the event holds stays his: given only
        // after the last line, where he lets go of it (the rows of the
        // line's later legs are written over yet).
        const int cardNr = SafeStrToInt(card);
        const bool held = cardNr > 0 && m_zuordnung->CardHeldByAnother(cardNr, rowId, rowIds.mid(i + 1));
        if (!t.teilnSt.Locate(QStringLiteral("IdNr"), rowId))
            throw ERefusal{};
        const int cardBefore = FieldAsIntDef(fld(t.teilnSt, "SIKartenNr"));
        const int cardOfPerson = person ? (person->at(0).isNull() ? -1 : person->at(0).toInt()) : newcomer ? -1 : cardBefore;
        const int cardAfter = held ? cardOfPerson : cardNr;
        if (chips && cardAfter != cardBefore)
            chips->Typed(rowId);
        t.teilnSt.Edit();
        if (person || newcomer)
            setPersonValues(t.teilnSt, person);
        fld(t.teilnSt, "Name").SetAsString(name);
        fld(t.teilnSt, "Vorname").SetAsString(vorname);
        if (!year.isEmpty()) {
            bool yearOk = false;
            const int y = year.toInt(&yearOk);
            if (yearOk)
                fld(t.teilnSt, "Jgg").SetAsInteger(y % 100);
        }
        fld(t.teilnSt, "Maennlich").SetAsBoolean(sex.toUpper() != female);
        fld(t.teilnSt, "DBIdNr").SetAsString(dbId);
        fld(t.teilnSt, "SIKartenNr").SetAsInteger(cardAfter);
        // the card the file gives is the one he is registered with
        if (cardNr > 0 && !held) {
            if (db::Field *registered = t.teilnSt.FindField(QLatin1String(RegisteredChipColumn)))
                registered->Clear();
        }
        fld(t.teilnSt, "MietSIKarte").SetAsBoolean(rented);
        t.teilnSt.Post();
        m_zuordnung->RowWritten(rowId);
        if (!isNew)
            written[i].after = RunnerValuesOf(t.teilnSt);
        if (cardNr > 0) {
            if (held)
                m_zuordnung->CardHeldBack({rowId, cardNr, runner});
            else
                m_zuordnung->CardGiven(cardNr, rowId, cardNr != cardBefore, runner);
        }

        message = QStringLiteral("Zeitformat fehlerhaft");
        const WKZeit finishTime = ParseFileTime(legFinish, m_options.timeFormat);
        const WKZeit startTime = ParseFileTime(legStart, m_options.timeFormat);
        if (finishTime < 0 || startTime < 0) {
            ++m_counts.TimeFormatErrors;
            throw ERefusal{};
        }
        if (!legFinish.isEmpty())
            setFileTime(true, leg, isNew, finishTime);
        if (!legStart.isEmpty())
            setFileTime(false, leg, isNew, startTime);
        if (!status.isEmpty())
            t.teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg)).SetAsInteger(SafeStrToInt(status));
        if (leg == 1)
            fld(t.teiln, "Start1").SetAsInteger(NoTime); // the first start is the category's
        ++(isNew ? m_counts.RunnersInserted : m_counts.RunnersChanged);
    }
    leg = n + 1;
    // Where the persons went: their read-outs go with them, or to the
    // runner the file gives their card, once the whole file is read
    // (placeReadOuts).
    if (!written.isEmpty()) {
        QList<int> rows;
        for (const LegWritten &w : std::as_const(written))
            rows.append(w.rowId);
        m_zuordnung->PersonsMoved(rows, runnerOf);
    }
    message = QStringLiteral("Fehlerhafte Chipnr.");
    if (chips)
        chips->Settle();
    message = QStringLiteral("Laeufer wurde nicht importiert");
    if (!written.isEmpty())
        noteRunnersReplaced(teamText, written, runnerOf);
    // Every further runner of the file is named: after an empty group, and
    // on legs the category does not have (a hand-made line, or a category of
    // the event that kept its legs).
    if (stopped)
        leg = n + 2;
    for (; leg <= legs || more(); ++leg) {
        const QString what = content(readGroup());
        if (what.isEmpty())
            continue;
        teamRow(legText(teamText, leg) + QStringLiteral(": ") + what,
                leg <= legs ? "Laeufer nach einer leeren Strecke nicht importiert"
                            : "Strecke gibt es in der Kategorie nicht: Laeufer nicht importiert");
        ++m_counts.RunnersNotImported;
    }
}

namespace {

// What a runner row held of a person (`before`) and the line took from it
// (`after`: the row she is on now). Only a value the file left empty goes (a
// sex it gives is a change, not a value gone). The line writes card, rented
// flag, id, sex and a year it gives; what else she has goes with her.
TRunnerValues valuesLeftEmpty(const TRunnerValues &before, const TRunnerValues &after, bool sexGiven)
{
    TRunnerValues gone;
    if (before.card > 0 && after.card <= 0)
        gone.card = before.card;
    gone.rented = before.rented && !after.rented;
    if (!before.dbId.isEmpty() && after.dbId.isEmpty())
        gone.dbId = before.dbId;
    if (before.year >= 0 && after.year < 0)
        gone.year = before.year;
    gone.female = before.female && !after.female && !sexGiven;
    return gone;
}

} // namespace

void TTeilnImport::noteRunnersReplaced(const QString &teamText, const QList<LegWritten> &written,
                                       const QList<int> &runnerOf)
{
    Tables &t = *m_t;
    db::Database &d = *t.database;
    QList<int> addresses; // of the persons who left the team
    for (int p = 0; p < written.size(); ++p) {
        const LegWritten &w = written.at(p);
        const QString shown = (w.storedName + u' ' + w.storedVorname).trimmed();
        const QString who = legText(teamText, w.leg) + QStringLiteral(": ");
        if (NobodyYet(w.storedName, w.storedVorname, w.before.dbId)) {
            // typed for a leg whose runner was not known yet: the runner the
            // file places there does not take what it leaves empty
            const QString typed = DescribeRunnerValues(d, valuesLeftEmpty(w.before, w.after, w.sexGiven));
            if (!typed.isEmpty())
                teamRow(who + Translate(QStringLiteral("N.N.")) + typed,
                        "Angaben einer Strecke ohne Namen: kein Laeufer der Datei uebernimmt sie, geloescht");
        } else if (runnerOf.at(p) >= 0) {
            // the file gives her again, on her leg or another of the team
            const LegWritten &now = written.at(runnerOf.at(p));
            const QString typed = DescribeRunnerValues(d, valuesLeftEmpty(w.before, now.after, now.sexGiven));
            if (!typed.isEmpty())
                teamRow(who + shown
                            + (now.leg != w.leg ? QStringLiteral(" -> ") + Translate(QStringLiteral("Strecke")) + u' '
                                                      + QString::number(now.leg)
                                                : QString())
                            + typed,
                        "Angaben des Laeufers fehlen in der Datei: geloescht");
        } else {
            // another runner took her row: she leaves with what was typed
            // for her, named whatever it is
            teamRow(who + shown + DescribeRunnerValues(d, w.before), "Laeufer nicht mehr in der Staffel: seine Angaben geloescht");
            if (w.before.address > 0)
                addresses.append(w.before.address);
        }
    }
    // her address goes with her, unless a runner row still points at it
    for (int address : std::as_const(addresses)) {
        if (d.scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE AdressIdNr = ?"), {address}, QStringLiteral("TeilnSt"))
                    .toInt()
                == 0
            && t.adress.Locate(QStringLiteral("IdNr"), address))
            t.adress.Delete();
    }
}

int TTeilnImport::addClub(int nr, const QString &abk, QString ort, const QString &nat)
{
    Tables &t = *m_t;
    QString name = abk;
    try {
        // the names as stored (cut to their fields); a club of this name that
        // "Loeschen und neu erzeugen" takes away anyway makes room for the
        // file's
        const auto stored = [&](const char *field, const QString &value) {
            const int size = fld(t.club, field).Size();
            return size > 0 ? value.left(size) : value;
        };
        // an empty abbreviation is the same whether stored as NULL or ''
        const auto taken = [&] { return !ort.isEmpty() && ClubNameTaken(*t.database, stored("Ort", ort), stored("Abk", abk)); };
        bool clash = taken();
        if (clash && t.renewal && t.renewal->GiveWay(stored("Ort", ort), stored("Abk", abk), nr))
            clash = taken();
        if (clash || (nr != 0 && ort == Translate(QStringLiteral("Vakant"))) || ort.isEmpty()) {
            if (ort.isEmpty())
                ort = abk;
            ++m_counts.ClubNamesChanged;
            name = QStringLiteral("IMP") + QStringLiteral("%1").arg(m_counts.ClubNamesChanged, 3, 10, QLatin1Char('0'));
            if (ort.isEmpty())
                ort = name;
        }
        t.club.Append();
        m_daten.SetClubDefaults(t.club);
        // a club that made room comes back with its own values
        if (t.renewal)
            t.renewal->Restore(nr);
        fld(t.club, "ClubNr").SetAsInteger(nr);
        fld(t.club, "Ort").SetAsString(ort);
        fld(t.club, "Abk").SetAsString(name);
        if (!nat.isEmpty() || fld(t.club, "Nat").IsNull())
            fld(t.club, "Nat").SetAsString(nat);
        t.club.Post();
        ++m_counts.ClubsInserted;
        return nr;
    } catch (const db::EDatabaseError &) {
        ++m_counts.ClubErrors;
        throw ERefusal{};
    }
}

int TTeilnImport::addCategory(int nr, QString kurz, const QString &lang, const QString &start, int legs)
{
    Tables &t = *m_t;
    try {
        if (t.katRenewal && t.katRenewal->GaveWay(nr)) {
            // it made room for a category of the file with its short name:
            // back with its own values, then what the file gives
            t.kat.Append();
            m_daten.SetKatDefaults(t.kat);
            t.katRenewal->Restore(nr);
            fld(t.kat, "KatNr").SetAsInteger(nr);
            t.kat.Post();
            ++m_counts.CategoriesFound;
            renewCategory(nr, kurz, lang, start, legs, true);
            return fld(t.kat, "AnzL").AsInteger();
        }
        // the short name as stored; a category of that name that "Loeschen
        // und neu erzeugen" takes away anyway makes room for the file's
        const int size = fld(t.kat, "KatKurz").Size();
        if (size > 0)
            kurz = kurz.left(size);
        const auto taken = [&] { return t.kat.Locate(QStringLiteral("KatKurz"), kurz, db::loCaseInsensitive); };
        bool clash = taken();
        if (clash && t.katRenewal && t.katRenewal->GiveWay(kurz, nr))
            clash = taken();
        if (clash) {
            ++m_counts.CategoryShortNamesChanged;
            kurz = QStringLiteral("IMP")
                   + QStringLiteral("%1").arg(m_counts.CategoryShortNamesChanged, 3, 10, QLatin1Char('0'));
        }
        const WKZeit startZ = ParseFileTime(start, m_options.timeFormat);
        t.kat.Append();
        m_daten.SetKatDefaults(t.kat);
        fld(t.kat, "KatNr").SetAsInteger(nr);
        fld(t.kat, "KatKurz").SetAsString(kurz);
        fld(t.kat, "KatLang").SetAsString(lang);
        // a start that cannot be read leaves no time (the line is refused later)
        fld(t.kat, "StartZ1").SetAsInteger(startZ < 0 ? NoTime : startZ);
        fld(t.kat, "AnzL").SetAsInteger(legs);
        t.kat.Post();
        ++m_counts.CategoriesInserted;
        return legs;
    } catch (const db::EDatabaseError &) {
        ++m_counts.CategoryErrors;
        throw ERefusal{};
    }
}

void TTeilnImport::renewCategory(int nr, QString kurz, const QString &lang, const QString &start, int legs,
                                 bool restored)
{
    Tables &t = *m_t;
    const auto note = [&](const char *caption, const QString &value, const char *message) {
        m_lineCategoryRows.append({QString::number(nr) + u' ' + Translate(QLatin1String(caption)) + QStringLiteral(": ")
                                       + value,
                                   QString::fromLatin1(message)});
    };
    try {
        const int size = fld(t.kat, "KatKurz").Size();
        if (size > 0)
            kurz = kurz.left(size);
        // a short name another category keeps (a team or a line needs it) is
        // not taken; one the option takes away anyway makes room
        if (!kurz.isEmpty() && kurz != fld(t.kat, "KatKurz").AsString()
            && KatKurzTaken(*t.database, kurz, nr)) {
            if (t.katRenewal->GiveWay(kurz, nr))
                t.kat.Locate(QStringLiteral("KatNr"), nr);
            if (KatKurzTaken(*t.database, kurz, nr)) {
                ++m_counts.CategoryShortNamesChanged;
                note("KatKurz", kurz, "Kurzbezeichnung hat schon eine andere Kategorie: nicht uebernommen");
                kurz.clear();
            }
        }
        // other legs would add or take away runners of the teams the
        // category has; a category that made room has none
        const int ownLegs = fld(t.kat, "AnzL").AsInteger();
        if (legs >= 1 && legs <= MaxLegs && legs != ownLegs && !restored
            && t.database->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE KatNr = ?"), {nr}, QStringLiteral("Teiln"))
                       .toInt()
                   > 0) {
            note("Rly_NoLegs", QString::number(legs), "Anzahl Strecken nicht uebernommen: die Kategorie hat schon Staffeln");
            legs = ownLegs;
        }
        const WKZeit startZ = ParseFileTime(start, m_options.timeFormat);
        bool changed = false;
        t.kat.Edit();
        const auto set = [&](const char *name, const QVariant &value) {
            db::Field &f = fld(t.kat, name);
            if (f.IsNull() || f.Value() != value) {
                f.SetValue(value);
                changed = true;
            }
        };
        // what the file gives; what it leaves empty stays
        if (!kurz.isEmpty())
            set("KatKurz", kurz);
        if (!lang.isEmpty())
            set("KatLang", lang);
        if (!start.isEmpty() && startZ >= 0)
            set("StartZ1", startZ);
        if (legs >= 1 && legs <= MaxLegs)
            set("AnzL", legs);
        if (changed) {
            t.kat.Post();
            ++m_counts.CategoriesChanged;
        } else {
            t.kat.Cancel();
        }
    } catch (const db::EDatabaseError &) {
        ++m_counts.CategoryErrors;
        throw ERefusal{};
    }
}

bool TTeilnImport::chipsRegistered()
{
    if (!m_registered) {
        Tables &t = *m_t;
        m_registered = t.teilnSt.FindField(QLatin1String(RegisteredChipColumn))
                       && t.database->scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE %1 IS NOT NULL")
                                                 .arg(QLatin1String(RegisteredChipColumn)),
                                             {}, QStringLiteral("TeilnSt"))
                                  .toInt()
                              > 0;
    }
    return *m_registered;
}

void TTeilnImport::settleHeldBackCards()
{
    Tables &t = *m_t;
    db::Database &d = *t.database;
    m_lineTeamRows.clear();
    const QList<THeldCardDecision> decisions = m_zuordnung->DecideHeldBack();
    std::unique_ptr<TRunnerChips> chips;
    // the runner row `rowId` in edit, its registered number noted first
    const auto editRow = [&](int rowId) {
        if (!chips && chipsRegistered())
            chips = std::make_unique<TRunnerChips>(t.teilnSt, t.siTeiln);
        if (chips)
            chips->Typed(rowId);
        t.teilnSt.Locate(QStringLiteral("IdNr"), rowId);
        t.teilnSt.Edit();
    };
    for (const THeldCardDecision &h : decisions) {
        if (!h.keeper.isEmpty() || !t.teilnSt.Locate(QStringLiteral("IdNr"), h.card.rowId))
            continue;
        editRow(h.card.rowId);
        fld(t.teilnSt, "SIKartenNr").SetAsInteger(h.card.chip);
        if (db::Field *registered = t.teilnSt.FindField(QLatin1String(RegisteredChipColumn)))
            registered->Clear();
        t.teilnSt.Post();
    }
    for (const THeldCardDecision &h : decisions) {
        if (h.keeper.isEmpty())
            continue;
        // the runner of the file keeps what his row holds, where no other
        // runner holds that now
        if (t.teilnSt.Locate(QStringLiteral("IdNr"), h.card.rowId)) {
            const int own = FieldAsIntDef(fld(t.teilnSt, "SIKartenNr"));
            if (own > 0
                && d.scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE SIKartenNr = ? AND IdNr <> ?"),
                            {own, h.card.rowId}, QStringLiteral("TeilnSt"))
                           .toInt()
                       > 0) {
                editRow(h.card.rowId);
                fld(t.teilnSt, "SIKartenNr").SetAsInteger(-1);
                t.teilnSt.Post();
            }
        }
        teamRow(QString::number(h.card.chip) + QStringLiteral(": ") + h.keeper + QStringLiteral("; ") + h.card.runner,
                CardKeptByHolder);
    }
    if (chips)
        chips->Settle();
    // a card the file gives several runners stays with each of them
    for (const auto &[chip, runners] : m_zuordnung->CardsGivenSeveral())
        teamRow(QString::number(chip) + QStringLiteral(": ") + runners.join(QStringLiteral("; ")),
                "Chipnummer in der Datei mehreren Laeufern gegeben: alle behalten sie");
    if (OnTeamRow) {
        for (const auto &row : std::as_const(m_lineTeamRows))
            OnTeamRow(row.first, row.second);
    }
    m_lineTeamRows.clear();
}

void TTeilnImport::placeReadOuts()
{
    Tables &t = *m_t;
    const TReadOutPlan plan = m_zuordnung->PlanReadOuts();
    // out of the way first (a runner row holds one read-out at a time), then
    // to their runners, or to none: a number of its own below 0 each
    const auto move = [&](int from, int to) {
        if (!t.siTeiln.Locate(QStringLiteral("IdNr"), from))
            return false;
        t.siTeiln.Edit();
        fld(t.siTeiln, "IdNr").SetAsInteger(to);
        t.siTeiln.Post();
        return true;
    };
    QList<bool> aside;
    for (int i = 0; i < plan.moves.size(); ++i)
        aside.append(move(plan.moves.at(i).from, ReadOutAside + i));
    int unlinked = LowestUnlinkedReadOut(*t.database);
    for (int i = 0; i < plan.moves.size(); ++i) {
        if (aside.at(i))
            move(ReadOutAside + i, plan.moves.at(i).to > 0 ? plan.moves.at(i).to : --unlinked);
    }
    m_counts.ReadOutsUnlinked = plan.unlinked;
    if (OnTeamRow) {
        for (const auto &row : plan.rows)
            OnTeamRow(row.first, row.second);
    }
}

} // namespace rdesk
