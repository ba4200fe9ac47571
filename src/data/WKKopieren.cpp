#include "data/WKKopieren.h"

#include "data/EventUi.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RowRenewal.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "data/WKVerwaltung.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Locks.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlQuery>

#include <cstdio>
#include <stdexcept>

namespace rdesk {

namespace {

// A step that cannot be done: the run fails and the target stays as it was.
struct EStepFailed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void copyTable(const QString &name, const QString &from, const QString &to)
{
    if (!CopyTable(name, from, name, to))
        throw EStepFailed("copy of table " + name.toStdString());
}

void openOn(db::Table &t, const QString &folder, const QString &name)
{
    t.Close();
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    t.Open();
}

db::Field &fld(db::DataSet &t, const QString &name)
{
    return t.FieldByName(name);
}

QString eventIdentity(const IniFile &cfg)
{
    return cfg.readString(QStringLiteral("Event"), QStringLiteral("EventId"));
}

// WK.CFG `copied` (the source's) of the work folder: the target stays the
// event it is, never the source (two events of one identity would take each
// other's chip log cards): the target's identity `own`, or a new one when
// the target has none yet (the run holds the target's sole access: no desk
// gives it one meanwhile).
void keepTargetIdentity(IniFile &copied, const QString &own)
{
    copied.writeString(QStringLiteral("Event"), QStringLiteral("EventId"), own.isEmpty() ? NewEventId() : own);
    if (!copied.save())
        throw EStepFailed("writing WK.CFG");
}

const QStringList kClubAddressRefs{QStringLiteral("AdressIdNr"), QStringLiteral("AdressIdNr2"),
                                   QStringLiteral("AdressIdNr3")};

// A row of a table of the target that a team of the target names: every
// stored value, whether the source has a row of its number, and how many
// teams name it.
struct NamedRow
{
    int nr = 0;
    QList<std::pair<QString, QVariant>> values;
    bool inSource = false;
    int teams = 0;

    QVariant value(const QString &field) const
    {
        for (const auto &[name, v] : values)
            if (name.compare(field, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
    // The row as the event import's protocol names it: its number and the
    // two names.
    QString text(const QString &first, const QString &second) const
    {
        return NumberedNames(nr, value(first).toString(), value(second).toString());
    }
};

// Whether two names of a row differ as the look-ups tell them apart (blanks
// around them and letter case aside).
bool otherName(const QString &before, const QString &after)
{
    return before.trimmed().compare(after.trimmed(), Qt::CaseInsensitive) != 0;
}

// The row of a named row whose number the source gives other names: the
// row as it was, its names now and how many teams it takes with it.
QString renamedText(const NamedRow &row, const QString &first, const QString &second, const QString &nowFirst,
                    const QString &nowSecond)
{
    return row.text(first, second) + QStringLiteral(" -> ") + JoinedNames(nowFirst, nowSecond)
           + QStringLiteral(", ") + Translate(QStringLiteral("Staffeln")) + QStringLiteral(": ")
           + QString::number(row.teams);
}

// The copy steps on the work folder `work` (a copy of the target event).
class CopyRun
{
public:
    CopyRun(const QString &source, const QString &work, const TWKKopierenOptions &o,
            IProgressBox *box, const std::function<void(const char *)> &hook, QList<TCopyNote> &notes)
        : m_source(source), m_work(work), m_o(o), m_box(box), m_hook(hook), m_notes(notes)
    {
    }

    void run()
    {
        if (m_o.settings)
            copySettings();
        if (m_o.club)
            copyClubs();
        if (m_o.kat) {
            enter("categories", "Kopiere Kategorien");
            const QList<NamedRow> named = namedRows(QStringLiteral("Kat"), QStringLiteral("KatNr"));
            copyTable(QStringLiteral("Kat"), m_source, m_work);
            step();
            if (!(m_o.katAlles && m_o.bahnen))
                clearCategoryData();
            keepCategories(named);
        }
        if (m_o.bahnen) {
            enter("courses", "Kopiere Bahnen");
            copyTable(QStringLiteral("Bahnen"), m_source, m_work);
            copyTable(QStringLiteral("BahnTeil"), m_source, m_work);
            step();
            copyTable(QStringLiteral("PosBes"), m_source, m_work);
            if (!m_o.kat)
                dropReplacedCourses();
            step();
        }
        if (m_o.teiln) {
            copyEntries();
            if (!m_o.teilnAlles)
                clearEntryData();
        }
    }

private:
    void enter(const char *name, const char *text)
    {
        if (m_box)
            m_box->SetText(QString::fromLatin1(text));
        if (m_hook)
            m_hook(name);
    }
    void step()
    {
        if (m_box)
            m_box->StepIt();
    }

    void copySettings()
    {
        enter("settings", "Kopiere Wettkampf-Einstellungen");
        const QString target = paths::findCaseInsensitive(m_work, QStringLiteral("WK.CFG"));
        const IniFile before(target);
        const QString version = before.readString(QStringLiteral("Event"), QStringLiteral("DBVersion"));
        const QString from = paths::findCaseInsensitive(m_source, QStringLiteral("WK.CFG"));
        QFile::remove(target);
        if (!QFile::copy(from, target))
            throw EStepFailed("copy of WK.CFG");
        step();
        // the data of the target keep their version
        IniFile ini(target);
        ini.writeString(QStringLiteral("Event"), QStringLiteral("DBVersion"), version);
        keepTargetIdentity(ini, eventIdentity(before));
        step();
    }

    // Copies address `id` of the source as a new address of the target; its
    // new number, or -1 when the source has no such address.
    int copyAddress(int id)
    {
        if (!m_sourceAdress.Locate(QStringLiteral("IdNr"), id))
            return -1;
        // a new record: the engine numbers it
        m_targetAdress.Append();
        for (int i = 0; i < m_sourceAdress.FieldCount(); ++i) {
            const db::Field &from = m_sourceAdress.Fields(i);
            if (from.FieldName().compare(QLatin1String("IdNr"), Qt::CaseInsensitive) == 0)
                continue;
            if (db::Field *to = m_targetAdress.FindField(from.FieldName()))
                to->SetValue(from.Value());
        }
        m_targetAdress.Post();
        return fld(m_targetAdress, QStringLiteral("IdNr")).AsInteger();
    }
    void openAddresses()
    {
        if (!m_sourceAdress.Active())
            openOn(m_sourceAdress, m_source, QStringLiteral("Adress"));
        if (!m_targetAdress.Active())
            openOn(m_targetAdress, m_work, QStringLiteral("Adress"));
    }
    // Gives every reference field of the current record of `t` with a value
    // > 0 a copy of its source address (or -1), and posts it.
    void relinkAddresses(db::Table &t, const QStringList &refs)
    {
        bool changed = false;
        for (const QString &ref : refs) {
            const db::Field &f = fld(t, ref);
            if (f.IsNull() || f.AsInteger() <= 0)
                continue;
            const int newId = copyAddress(f.AsInteger());
            if (!changed)
                t.Edit();
            changed = true;
            fld(t, ref).SetAsInteger(newId);
        }
        if (changed)
            t.Post();
    }

    void note(const QString &text, const char *message)
    {
        m_notes.append({text, QString::fromLatin1(message)});
    }

    // The rows of `table` of the target that a team of the target names by
    // its field `key`: what a copy of the table alone must not take away.
    // None when the teams are copied as well (they name the source's rows).
    QList<NamedRow> namedRows(const QString &table, const QString &key)
    {
        QList<NamedRow> rows;
        if (m_o.teiln)
            return rows;
        db::Table target;
        openOn(target, m_work, table);
        QHash<int, int> named; // number -> teams
        for (QSqlQuery q = target.GetDatabase()->run(
                 QStringLiteral("SELECT %1, COUNT(*) FROM Teiln WHERE %1 IS NOT NULL GROUP BY %1").arg(key), {},
                 QStringLiteral("Teiln"));
             q.next();)
            named.insert(q.value(0).toInt(), q.value(1).toInt());
        if (named.isEmpty())
            return rows;
        QSet<int> inSource;
        {
            db::Table source;
            openOn(source, m_source, table);
            for (source.First(); !source.Eof(); source.Next())
                inSource.insert(fld(source, key).AsInteger());
        }
        for (target.First(); !target.Eof(); target.Next()) {
            const int nr = fld(target, key).AsInteger();
            if (!named.contains(nr))
                continue;
            NamedRow row;
            row.nr = nr;
            row.inSource = inSource.contains(nr);
            row.teams = named.value(nr);
            for (int i = 0; i < target.FieldCount(); ++i)
                row.values.append({target.Fields(i).FieldName(), target.Fields(i).Value()});
            rows.append(row);
        }
        return rows;
    }

    // Appends `row` to `t` as it was (the fields the copied table has).
    static void putBack(db::Table &t, const NamedRow &row)
    {
        t.Append();
        for (const auto &[name, value] : row.values)
            if (db::Field *f = t.FindField(name))
                f->SetValue(value);
        t.Post();
    }

    // The categories the teams of the target name, after the copy of the
    // table: one the source lacks comes back as it was (without its courses
    // when the courses are copied: those it named are gone); one the source
    // has keeps its legs, and is named when its short name is another now
    // (its teams are in that category now). Then each short name that more
    // than one category has.
    void keepCategories(const QList<NamedRow> &named)
    {
        if (named.isEmpty())
            return;
        db::Table kat;
        openOn(kat, m_work, QStringLiteral("Kat"));
        const QString legsField = QStringLiteral("AnzL");
        const QString kurz = QStringLiteral("KatKurz");
        const QString lang = QStringLiteral("KatLang");
        for (const NamedRow &row : named) {
            const QString text = row.text(kurz, lang);
            if (!row.inSource) {
                putBack(kat, row);
                note(text, "Kategorie wird noch von einer Staffel genannt: nicht geloescht");
                if (m_o.bahnen)
                    dropCourses(kat, text);
                continue;
            }
            if (!kat.Locate(QStringLiteral("KatNr"), row.nr))
                continue;
            if (otherName(row.value(kurz).toString(), fld(kat, kurz).AsString()))
                note(renamedText(row, kurz, lang, fld(kat, kurz).AsString(), fld(kat, lang).AsString()),
                     "Kurzbezeichnung der Kategorie geaendert: ihre Staffeln wechseln mit");
            const QVariant legs = row.value(legsField);
            db::Field *copied = kat.FindField(legsField);
            if (legs.isNull() || !copied || (!copied->IsNull() && copied->AsInteger() == legs.toInt()))
                continue;
            // the message and the value as the event import names them
            note(QString::number(row.nr) + u' ' + Translate(QStringLiteral("Rly_NoLegs")) + QStringLiteral(": ")
                     + copied->AsString(),
                 "Anzahl Strecken nicht uebernommen: die Kategorie hat schon Staffeln");
            kat.Edit();
            copied->SetValue(legs);
            kat.Post();
        }
        noteSharedShortNames(kat);
    }

    // Each short name that more than one category of `kat` has (letter case
    // aside): one row naming them all in the order of their numbers, the
    // rows in the order of their first numbers.
    void noteSharedShortNames(db::Table &kat)
    {
        QHash<QString, QMap<int, QString>> byName; // short name -> number -> row
        for (kat.First(); !kat.Eof(); kat.Next()) {
            const QString name = fld(kat, QStringLiteral("KatKurz")).AsString().trimmed();
            if (name.isEmpty())
                continue;
            const int nr = fld(kat, QStringLiteral("KatNr")).AsInteger();
            byName[name.toCaseFolded()].insert(
                nr, NumberedNames(nr, name, fld(kat, QStringLiteral("KatLang")).AsString()));
        }
        QMap<int, QString> shared; // first number -> row
        for (const QMap<int, QString> &rows : std::as_const(byName))
            if (rows.size() > 1)
                shared.insert(rows.firstKey(), QStringList(rows.values()).join(QStringLiteral(" / ")));
        for (const QString &row : std::as_const(shared))
            note(row, "Kurzbezeichnung jetzt doppelt: bitte eine der Kategorien aendern");
    }

    // The category `kat` stands on names no course any more.
    void dropCourses(db::Table &kat, const QString &text)
    {
        bool had = false;
        kat.Edit();
        for (int i = 1; i <= 10; ++i) {
            if (db::Field *f = kat.FindField(QStringLiteral("BahnNr%1").arg(i))) {
                had = had || (!f->IsNull() && f->AsInteger() > 0);
                f->SetAsInteger(-1);
            }
        }
        kat.Post();
        if (had)
            note(text, "Bahnen nicht behalten: die Bahnen wurden ersetzt");
    }

    // The courses copied without the categories: every category of the
    // target stays, and one that names a course names one that went (the
    // course of that number, if any, is the source's now); it names none
    // any more, and is named, as a category kept beside copied courses.
    void dropReplacedCourses()
    {
        db::Table kat;
        openOn(kat, m_work, QStringLiteral("Kat"));
        for (kat.First(); !kat.Eof(); kat.Next()) {
            bool names = false;
            for (int i = 1; i <= 10 && !names; ++i) {
                const db::Field *f = kat.FindField(QStringLiteral("BahnNr%1").arg(i));
                names = f && !f->IsNull() && f->AsInteger() > 0;
            }
            if (names)
                dropCourses(kat, NumberedNames(fld(kat, QStringLiteral("KatNr")).AsInteger(),
                                               fld(kat, QStringLiteral("KatKurz")).AsString(),
                                               fld(kat, QStringLiteral("KatLang")).AsString()));
        }
    }

    void copyClubs()
    {
        enter("clubs", "Kopiere Vereine");
        openAddresses();
        // the clubs the teams name that the source lacks stay with their
        // addresses; those it has are named when they take another name
        QList<NamedRow> kept, replaced;
        for (const NamedRow &row : namedRows(QStringLiteral("Club"), QStringLiteral("ClubNr")))
            (row.inSource ? replaced : kept).append(row);
        // the addresses of the old clubs go, unless a runner or a club that
        // stays uses them
        {
            QSet<int> runnerAddresses;
            for (const NamedRow &row : std::as_const(kept)) {
                for (const QString &ref : kClubAddressRefs) {
                    const QVariant id = row.value(ref);
                    if (!id.isNull() && id.toInt() > 0)
                        runnerAddresses.insert(id.toInt());
                }
            }
            db::Table runners;
            openOn(runners, m_work, QStringLiteral("TeilnSt"));
            for (runners.First(); !runners.Eof(); runners.Next()) {
                const db::Field &f = fld(runners, QStringLiteral("AdressIdNr"));
                if (!f.IsNull() && f.AsInteger() > 0)
                    runnerAddresses.insert(f.AsInteger());
            }
            db::Table oldClubs;
            openOn(oldClubs, m_work, QStringLiteral("Club"));
            for (oldClubs.First(); !oldClubs.Eof(); oldClubs.Next()) {
                for (const QString &ref : kClubAddressRefs) {
                    const db::Field &f = fld(oldClubs, ref);
                    if (f.IsNull() || f.AsInteger() <= 0 || runnerAddresses.contains(f.AsInteger()))
                        continue;
                    if (m_targetAdress.Locate(QStringLiteral("IdNr"), f.AsInteger()))
                        m_targetAdress.Delete();
                }
            }
        }
        copyTable(QStringLiteral("Club"), m_source, m_work);
        step();
        db::Table club;
        openOn(club, m_work, QStringLiteral("Club"));
        for (club.First(); !club.Eof(); club.Next())
            relinkAddresses(club, kClubAddressRefs);
        const QString abk = QStringLiteral("Abk");
        const QString ort = QStringLiteral("Ort");
        for (const NamedRow &row : std::as_const(replaced)) {
            if (!club.Locate(QStringLiteral("ClubNr"), row.nr))
                continue;
            const QString abkNow = fld(club, abk).AsString();
            const QString ortNow = fld(club, ort).AsString();
            if (otherName(row.value(abk).toString(), abkNow) || otherName(row.value(ort).toString(), ortNow))
                note(renamedText(row, abk, ort, abkNow, ortNow), "Name des Vereins geaendert: seine Staffeln wechseln mit");
        }
        for (const NamedRow &row : std::as_const(kept)) {
            putBack(club, row);
            note(row.text(QStringLiteral("Abk"), QStringLiteral("Ort")),
                 "Verein wird noch von einer Staffel genannt: nicht geloescht");
        }
        step();
    }

    void copyEntries()
    {
        enter("teams", "Kopiere Teilnehmer");
        copyTable(QStringLiteral("Teiln"), m_source, m_work);
        copyTable(QStringLiteral("TeilnSt"), m_source, m_work);
        step();
        copyTable(QStringLiteral("SITeiln"), m_source, m_work);
        step();
        openAddresses();
        db::Table runners;
        openOn(runners, m_work, QStringLiteral("TeilnSt"));
        for (runners.First(); !runners.Eof(); runners.Next())
            relinkAddresses(runners, {QStringLiteral("AdressIdNr")});
        step();
    }

    void clearCategoryData()
    {
        db::Table kat;
        openOn(kat, m_work, QStringLiteral("Kat"));
        const auto set = [&](const QString &name, int value) {
            if (db::Field *f = kat.FindField(name))
                f->SetAsInteger(value);
        };
        for (kat.First(); !kat.Eof(); kat.Next()) {
            kat.Edit();
            if (m_o.katClearStl) {
                set(QStringLiteral("StartNr1"), -1);
                set(QStringLiteral("StartZ1"), NoTime);
                set(QStringLiteral("NotStartZ1"), NoTime);
                set(QStringLiteral("Vakant"), -1);
                for (int i = 1; i <= 10; ++i) {
                    set(QStringLiteral("ErgDr%1").arg(i), -1);
                    set(QStringLiteral("ErgDrOW%1").arg(i), -1);
                }
                set(QStringLiteral("RestartStr"), -1);
                set(QStringLiteral("RestartZ"), NoTime);
                set(QStringLiteral("RestartL"), NoTime);
                set(QStringLiteral("RestartZM"), NoTime);
            }
            if (!m_o.bahnen) {
                for (int i = 1; i <= 10; ++i)
                    set(QStringLiteral("BahnNr%1").arg(i), -1);
            }
            kat.Post();
        }
        step();
    }

    void clearEntryData()
    {
        if (m_o.teilnClearZiel) {
            db::Table si;
            openOn(si, m_work, QStringLiteral("SITeiln"));
            si.EmptyTable();
        }
        db::Table teiln;
        openOn(teiln, m_work, QStringLiteral("Teiln"));
        for (teiln.First(); !teiln.Eof(); teiln.Next()) {
            teiln.Edit();
            if (m_o.teilnClearZiel) {
                fld(teiln, QStringLiteral("StBlock")).SetAsInteger(-1);
                for (int leg = 1; leg <= 10; ++leg) {
                    fld(teiln, QStringLiteral("NcKen%1").arg(leg)).SetAsInteger(0);
                    fld(teiln, QStringLiteral("Start%1").arg(leg)).SetAsInteger(NoTime);
                    fld(teiln, QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(NoTime);
                }
                fld(teiln, QStringLiteral("Pl")).SetAsInteger(-1);
            }
            if (m_o.teilnClearStartNr)
                fld(teiln, QStringLiteral("StartNr")).SetAsInteger(-1);
            teiln.Post();
        }
        if (!m_o.bahnen) {
            db::Table runners;
            openOn(runners, m_work, QStringLiteral("TeilnSt"));
            for (runners.First(); !runners.Eof(); runners.Next()) {
                runners.Edit();
                fld(runners, QStringLiteral("Var")).SetAsString(QString());
                runners.Post();
            }
        }
        step();
    }

    QString m_source;
    QString m_work;
    const TWKKopierenOptions &m_o;
    IProgressBox *m_box;
    const std::function<void(const char *)> &m_hook;
    QList<TCopyNote> &m_notes;
    db::Table m_sourceAdress;
    db::Table m_targetAdress;
};

} // namespace

int CopyStepCount(const TWKKopierenOptions &o, int sourceFiles)
{
    if (o.alles)
        return sourceFiles + 3;
    int n = 1;
    if (o.settings)
        n += 2;
    if (o.kat)
        n += (o.katAlles && o.bahnen) ? 1 : 2;
    if (o.club)
        n += 2;
    if (o.bahnen)
        n += 2;
    if (o.teiln)
        n += o.teilnAlles ? 3 : 4;
    return n;
}

TCopyResult CopyEvent(TRlyWKDaten &daten, const QString &sourceFolder, int target,
                      const TWKKopierenOptions &options, IProgressBox *box,
                      const std::function<void(const char *)> &stepHook, QString *why, QList<TCopyNote> *notes)
{
    QList<TCopyNote> kept;
    const QString source = paths::withoutSlash(sourceFolder);
    {
        // nobody works on the source: its tables are read as a whole
        std::vector<db::TableLockHandle> sourceLocks;
        if (!LockAllTablesSole(source, daten.TableNames, sourceLocks))
            return TCopyResult::InUse;
    }
    const QString targetFolder = paths::withoutSlash(daten.DataFolderPath(std::uint16_t(target)));
    TReplaceResult result;
    try {
        if (options.alles) {
            if (box)
                box->SetText(QStringLiteral("Kopiere Wettkampfdaten"));
            result = ReplaceEventFiles(daten, target, source, box, [&](const QString &work) {
                const QString copied = paths::findCaseInsensitive(work, QStringLiteral("WK.CFG"));
                if (!QFileInfo::exists(copied))
                    return; // repaired when opened, which gives the identity
                const IniFile own(paths::findCaseInsensitive(targetFolder, QStringLiteral("WK.CFG")));
                IniFile cfg(copied);
                keepTargetIdentity(cfg, eventIdentity(own));
            });
        } else {
            result = ReplaceEventFiles(daten, target, targetFolder, nullptr, [&](const QString &work) {
                CopyRun(source, work, options, box, stepHook, kept).run();
            });
        }
    } catch (const db::EDBEngineError &e) {
        // the run fails as a whole; the cause goes to the user
        if (why)
            *why = DbErrorMessage(e.ErrorCode(), e.Detail());
        result = TReplaceResult::Failed;
    } catch (const std::exception &e) {
        if (why)
            *why = QString::fromUtf8(e.what());
        result = TReplaceResult::Failed;
    }
    switch (result) {
    case TReplaceResult::Replaced:
        if (notes)
            *notes = kept;
        return TCopyResult::Copied;
    case TReplaceResult::InUse:
        return TCopyResult::InUse;
    default:
        return TCopyResult::Failed;
    }
}

} // namespace rdesk
