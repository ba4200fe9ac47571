// New-record values of the event and archive tables, and the new-record
// operations of the event database object that apply them.

#include "data/WKDefaults.h"

#include "data/Allgemein.h"
#include "data/NavWKDaten.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKZeit.h"
#include "platform/Errors.h"
#include "platform/db/DataSet.h"
#include "platform/db/Table.h"

#include <QList>
#include <QVariant>

#include <exception>
#include <iterator>

namespace rdesk {

namespace {

// One assignment of a new-record routine.
struct Step
{
    QString field;
    QVariant value;
    bool translated = false; // the value is a text key, translated when applied
    // Where the field stood in the last table the step was applied to: the
    // tables of one kind have the same fields, so the name is found there
    // at once (and looked up when it is not).
    mutable int hint = -1;
};

// Builds the assignments of one routine in their order.
class Steps
{
public:
    // Appends to the list and returns the object itself, so calls can be chained and the order of
    // the calls becomes the order of assignment. The value is widened to 64 bits before it goes
    // into the variant.
    Steps &num(const QString &field, int value)
    {
        m_steps.append({field, QVariant(qlonglong(value))});
        return *this;
    }
    Steps &flag(const QString &field, bool value)
    {
        m_steps.append({field, QVariant(value)});
        return *this;
    }
    Steps &real(const QString &field, double value)
    {
        m_steps.append({field, QVariant(value)});
        return *this;
    }
    // Texts are stored as the empty text, not as NULL.
    Steps &text(const QString &field, const QString &value = QStringLiteral(""))
    {
        // A null QString handed in by a caller is swapped for the empty one, so the step never
        // carries a null string.
        m_steps.append({field, QVariant(value.isNull() ? QStringLiteral("") : value)});
        return *this;
    }
    // A text of the language table, in the language of the moment.
    Steps &translatedText(const QString &field, const QString &key)
    {
        // The key is kept untranslated because the lists are built once and reused; translating
        // here would freeze the language of the first call.
        m_steps.append({field, QVariant(key), true});
        return *this;
    }
    // Times are integers too; NoTime goes through num() like any other number.
    Steps &time(const QString &field) { return num(field, NoTime); }
    // prefix1 .. prefixN, all with the same value.
    Steps &nums(const QString &prefix, int count, int value)
    {
        // Numbering starts at 1 and includes count: nums("Num", 3, -1) adds Num1, Num2 and Num3,
        // each -1. A count of 0 adds nothing.
        for (int i = 1; i <= count; ++i)
            num(prefix + QString::number(i), value);
        return *this;
    }
    Steps &texts(const QString &prefix, int count)
    {
        for (int i = 1; i <= count; ++i)
            text(prefix + QString::number(i));
        return *this;
    }
    // The reference is valid only as long as this object lives.
    const QList<Step> &list() const { return m_steps; }

private:
    // Order matters, since a failing step ends the run and leaves just the steps before it
    // applied.
    QList<Step> m_steps;
};

Steps teilnSteps()
{
    Steps s;
    s.num("StartNr", -1).num("ClubNr", -1).num("KatNr", -1).text("StBez").flag("AKKen", false).num("StBlock", -1);
    for (int i = 1; i <= 10; ++i) {
        const QString n = QString::number(i);
        // The three fields of one number are set together: NCKen1, Start1, Ziel1, then NCKen2 and
        // so on up to Ziel10, 30 steps in all.
        s.num("NCKen" + n, 0).time("Start" + n).time("Ziel" + n);
    }
    s.num("Pl", -1).nums("Num", 3, -1).texts("Text", 3).flag("Bezahlt", false).real("IstStartgeld", 0);
    return s;
}

Steps teilnStSteps()
{
    Steps s;
    // StIdNr starts at -1, so the caller has to enter the team's IdNr itself; ForEachTeamRunner
    // finds runners by that field. The name is the one default that goes through translation.
    s.num("StIdNr", -1).num("LNr", -1).translatedText("Name", QStringLiteral("N.N.")).text("Vorname")
        .num("Jgg", -1).flag("Maennlich", true).text("DBIdNr").text("Var").num("ArchivIdNr", -1)
        .num("AdressIdNr", -1).num("SIKartenNr", -1).flag("MietSIKarte", false).nums("Num", 2, -1)
        .texts("Text", 2);
    return s;
}

Steps katSteps()
{
    Steps s;
    s.text("KatKurz").text("KatLang").real("Startgeld", 0).text("KatTx").nums("BahnNr", 10, -1)
        .num("StartNr1", -1).time("StartZ1").time("NotStartZ1").num("Vakant", -1).num("AnzL", -1)
        .real("Startgeld", 0).real("Startgeld2", 0).num("KatTyp1", 0).num("KatTyp2", 0);
    for (int i = 1; i <= 10; ++i) {
        const QString n = QString::number(i);
        // Result fields 1 to 10 come in pairs, ErgDr1 with ErgDrOW1 first, all -1.
        s.num("ErgDr" + n, -1).num("ErgDrOW" + n, -1);
    }
    s.nums("Num", 3, -1).num("RestartStr", -1).time("RestartZ").time("RestartL").time("RestartZM");
    return s;
}

Steps bahnenSteps()
{
    Steps s;
    // The start and restart fields have the same names and starting values as in katSteps, so a
    // change to one list usually concerns the other.
    s.num("ZielStr", -1).num("ZielTyp", 0).num("StartCodeNr", -1).text("Bez").num("AnzTb", -1)
        .num("AnzVar", -1).num("AnzKombi", -1).time("StartZ1").time("NotStartZ1").num("Vakant", -1)
        .num("RestartStr", -1).time("RestartZ").time("RestartL").time("RestartZM");
    return s;
}

Steps bahnTeilSteps()
{
    Steps s;
    // Var starts as "A", not as an empty text. CodeNr1 to CodeNr64 follow at -1; in a table with
    // fewer code fields the run stops at the first missing one, with the earlier ones already set.
    s.num("BahnNr", -1).num("TbNr", -1).text("Var", QStringLiteral("A")).real("BahnKm", 0).num("BahnHm", -1)
        .nums("CodeNr", 64, -1);
    return s;
}

Steps clubSteps()
{
    Steps s;
    s.text("Ort").text("Abk").text("Nat");
    for (int i = 1; i <= 5; ++i) {
        const QString n = QString::number(i);
        s.num("SGAnz" + n, 0).real("SG" + n, 0);
    }
    // A negative address reference means no address: locateAdress rejects it, and the club line
    // then gets empty address columns.
    s.num("ArchivIdNr", -1).num("AdressIdNr", -1).nums("StBlock", 6, -1).num("AdressIdNr2", -1)
        .num("AdressIdNr3", -1).nums("Num", 2, -1).texts("Text", 2);
    return s;
}

Steps adressSteps()
{
    Steps s;
    // These are the same eight fields, in the same order, that WriteAdressColumns exports.
    s.text("Name").text("Strasse").text("Zus").text("PLZ").text("Ort").text("Tel").text("Fax").text("EMail");
    return s;
}

Steps posBesSteps()
{
    Steps s;
    s.text("PBes").text("IOFSymWert");
    // Yields IOFSymC to IOFSymH, each empty.
    for (const char *c : {"C", "D", "E", "F", "G", "H"})
        s.text(QStringLiteral("IOFSym") + QLatin1String(c));
    s.num("PTyp", 0);
    return s;
}

Steps posReservSteps()
{
    Steps s;
    s.num("CodeNr", -1).num("ReserveCodeNr", -1);
    return s;
}

Steps siStationSteps()
{
    Steps s;
    s.num("BoardNumber", -1).real("SILesezeit", 0).num("MCNumber", -1).num("BoardVersion", -1)
        .num("HWFunction", -1).text("SoftVersion").real("ProdDate", 0).num("StationStatus", -1).num("SCA", -1)
        .num("BattKap", -1).num("BattVerbrauch", -1).real("BattDatum", 0).flag("CfgValid", false)
        .num("BMS", -1).num("Cfg0", -1).num("Cfg1", -1);
    for (const char *f : {"ActiveOn", "RSPower", "ExtTimer", "RFModule", "RTClock"})
        s.flag(QLatin1String(f), false);
    s.num("SC", -1).num("SCTraining", -1).num("ModeId", -1).num("CodeNr", -1).flag("CPCAutosend", false)
        .real("WeckZeit", 0).real("EndeZeit", 0);
    return s;
}

Steps siPunchSteps()
{
    Steps s;
    // Unlike the other kinds, this one also assigns the record's own IdNr.
    s.num("IdNr", -1).num("BoardNumber", -1).num("SIP", -1).num("SITag", -1).time("SIZeit").time("WKZeit")
        .num("ModeId", -1).num("SIKartenNr", -1);
    return s;
}

Steps siLostSteps()
{
    Steps s;
    s.real("Datum", 0).num("SIKartenNr", -1).text("Text");
    return s;
}

// Ties a kind's name to the function that builds its assignments.
struct Kind
{
    const char *name;
    Steps (*steps)();
};

// The position in this array is also the index into the built lists and the order reported by
// NewRecordDefaultKinds. A new kind needs its builder and one row here.
constexpr Kind kKinds[] = {
    {"Club", clubSteps},         {"Adress", adressSteps},       {"Kat", katSteps},
    {"Teiln", teilnSteps},       {"PosBes", posBesSteps},       {"PosReserv", posReservSteps},
    {"SILost", siLostSteps},     {"SIStation", siStationSteps}, {"SIPunch", siPunchSteps},
    {"TeilnSt", teilnStSteps},   {"Bahnen", bahnenSteps},       {"BahnTeil", bahnTeilSteps},
};

// Used for the error box only; a data set that is not a db::Table is named by its object name.
QString tableNameOf(const db::DataSet &table)
{
    if (const auto *t = qobject_cast<const db::Table *>(&table))
        return t->TableName();
    return table.objectName();
}

// All assignments run in one guard: the first failing one ends the routine
// with the "Datenbank inkonsistent" box naming the table.
void apply(const Steps &steps, db::DataSet &table)
{
    try {
        for (const Step &step : steps.list()) {
            // The remembered position counts only if it exists in this table and holds the same
            // field name. If the last table had the field at 7 and this one has 5 fields, or
            // another name at 7, the field is looked up by name.
            const bool hit = step.hint >= 0 && step.hint < table.FieldCount()
                             && table.Fields(step.hint).FieldName() == step.field;
            db::Field &field = hit ? table.Fields(step.hint) : table.FieldByName(step.field);
            // Remembered even though the list is const, so the next record of this kind skips the
            // lookup.
            step.hint = field.Index();
            if (step.translated)
                field.SetValue(QVariant(Translate(step.value.toString())));
            else
                field.SetValue(step.value);
        }
    } catch (const ESilentAbort &) {
        // Handlers are tried in order, so this one must stay first to let a silent abort pass on
        // without the box.
        throw;
    } catch (const std::exception &) {
        // The error ends here and is not rethrown, so the caller cannot tell from the result that
        // assignments are missing.
        ShowDbError(QStringLiteral("Datenbank inkonsistent"), tableNameOf(table));
    }
}

} // namespace

bool ApplyNewRecordDefaults(const QString &kind, db::DataSet &table)
{
    // The assignments of each kind are built once (an import fills
    // thousands of new records).
    static const QList<Steps> steps = [] {
        // Runs on the first call only, walking kKinds in order so that list i belongs to kind i.
        QList<Steps> all;
        for (const Kind &k : kKinds)
            all.append(k.steps());
        return all;
    }();
    for (qsizetype i = 0; i < qsizetype(std::size(kKinds)); ++i) {
        // Whole names are compared: "teilnst" finds TeilnSt, while "Teiln" does not.
        if (kind.compare(QLatin1String(kKinds[i].name), Qt::CaseInsensitive) == 0) {
            apply(steps.at(i), table);
            // True means the kind is known, not that every field was assigned.
            return true;
        }
    }
    return false;
}

QStringList NewRecordDefaultKinds()
{
    QStringList kinds;
    for (const Kind &k : kKinds)
        kinds << QLatin1String(k.name);
    return kinds;
}

// ---- The event database object's new-record operations --------------------

void TNavWKDaten::SetClubDefaults(db::DataSet &table)
{
    // The result can be ignored because the name is one of kKinds; if a kind is renamed there, the
    // literal here must follow, or the record silently gets no defaults.
    ApplyNewRecordDefaults(QStringLiteral("Club"), table);
}

void TNavWKDaten::SetAdressDefaults(db::DataSet &table)
{
    ApplyNewRecordDefaults(QStringLiteral("Adress"), table);
}

// Categories and teams belong to the relay level.
void TNavWKDaten::SetKatDefaults(db::DataSet &) {}
void TNavWKDaten::SetTeilnDefaults(db::DataSet &) {}

void TNavWKDaten::SetPosBesDefaults(db::DataSet &table)
{
    ApplyNewRecordDefaults(QStringLiteral("PosBes"), table);
}

void TNavWKDaten::SetPosReservDefaults(db::DataSet &table)
{
    ApplyNewRecordDefaults(QStringLiteral("PosReserv"), table);
}

void TNavWKDaten::SetSILostDefaults(db::DataSet &table)
{
    ApplyNewRecordDefaults(QStringLiteral("SILost"), table);
}

void TNavWKDaten::SetSIStationDefaults(db::DataSet &table)
{
    ApplyNewRecordDefaults(QStringLiteral("SIStation"), table);
}

void TNavWKDaten::SetSIPunchDefaults(db::DataSet &table)
{
    ApplyNewRecordDefaults(QStringLiteral("SIPunch"), table);
}

void TRlyWKDaten::SetKatDefaults(db::DataSet &table)
{
    // Supplies the category values that the TNavWKDaten operation of the same name leaves
    // unassigned.
    ApplyNewRecordDefaults(QStringLiteral("Kat"), table);
}

void TRlyWKDaten::SetTeilnDefaults(db::DataSet &table)
{
    ApplyNewRecordDefaults(QStringLiteral("Teiln"), table);
}

void TRlyWKDaten::SetTeilnStDefaults(db::DataSet &table)
{
    ApplyNewRecordDefaults(QStringLiteral("TeilnSt"), table);
}

void TRlyWKDaten::SetBahnenDefaults(db::DataSet &table)
{
    ApplyNewRecordDefaults(QStringLiteral("Bahnen"), table);
}

void TRlyWKDaten::SetBahnTeilDefaults(db::DataSet &table)
{
    // The longest list, 69 assignments per record, so remembered field positions save the most
    // lookups here.
    ApplyNewRecordDefaults(QStringLiteral("BahnTeil"), table);
}

} // namespace rdesk
