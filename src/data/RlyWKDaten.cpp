// The event database object, relay level: the event table list, the
// conversions of teams, runners and categories, and the completion of the
// event date after a conversion.

#include "data/RlyWKDaten.h"

#include "data/EventUi.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "platform/db/Table.h"

namespace rdesk {

TRlyWKDaten *RlyWKDaten = nullptr;

// All three levels share one object through their own global pointer, so they must be set
// together; passing nullptr clears them all.
void PublishWKDaten(TRlyWKDaten *daten)
{
    UrWKDaten = daten;
    NavWKDaten = daten;
    RlyWKDaten = daten;
}

namespace {

// Compares the whole name, so "Teiln" does not also match "TeilnSt".
bool isTable(const db::Table &table, const char *name)
{
    return table.TableName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString numbered(const char *prefix, int i)
{
    return QLatin1String(prefix) + QString::number(i);
}

} // namespace

// C++ virtual calls made during this constructor reach overrides up to this class only. A class
// derived from it would not have its own overrides used by Create.
TRlyWKDaten::TRlyWKDaten(TEventServices services) : TNavWKDaten(std::move(services))
{
    // the levels are complete only now, so the set-up runs here
    Create();
}

TRlyWKDaten::~TRlyWKDaten() = default;

// The names of the base level come first; the relay tables follow in the same order as the event
// table definitions.
void TRlyWKDaten::FillTableList()
{
    TNavWKDaten::FillTableList();
    TableNames << QStringLiteral("Teiln") << QStringLiteral("TeilnSt") << QStringLiteral("SITeiln")
               << QStringLiteral("SIStation") << QStringLiteral("SIPunch") << QStringLiteral("Adress")
               << QStringLiteral("Bahnen") << QStringLiteral("BahnTeil") << QStringLiteral("PosBes")
               << QStringLiteral("PosReserv") << QStringLiteral("Club") << QStringLiteral("Kat");
}

void TRlyWKDaten::AfterOpenEvent()
{
    // A date of zero or less counts as not set, and the user is then asked to complete it; without
    // a loaded configuration nothing is asked.
    if (UrWKCfg && UrWKCfg->ZTDate <= 0)
        EventUi().EditEventSettings(Translate(QStringLiteral("Ergaenzen Sie bitte das Datum des Wettkampfes")));
}

// ---- Conversions ---------------------------------------------------------------------

void TRlyWKDaten::ConvertTableData(db::Table &table)
{
    // The two runner and team tables are matched by full name, while any name containing "Kat" is
    // treated as a category table. Everything else goes to the base level.
    if (isTable(table, "Teiln"))
        ConvertTeiln(table);
    else if (isTable(table, "TeilnSt"))
        ConvertTeilnSt(table);
    else if (table.TableName().contains(QLatin1String("Kat"), Qt::CaseInsensitive))
        ConvertKat(table);
    else
        TNavWKDaten::ConvertTableData(table);
}

// Only the start and finish times of the ten legs, Start1 to Ziel10, depend on the time base; the
// other columns are not touched here. Data already on the current base must be skipped, since
// converting it again would shift valid times.
void TRlyWKDaten::ConvertTeiln(db::Table &table)
{
    if (!IsOldTimeBase(OldVersion))
        return;
    WalkTable(table, [](db::Table &t) {
        for (int i = 1; i <= 10; ++i) {
            ConvertOldTime(t, numbered("Start", i));
            ConvertOldTime(t, numbered("Ziel", i));
        }
    });
}

void TRlyWKDaten::ConvertTeilnSt(db::Table &table)
{
    if (!IsOldTimeBase(OldVersion))
        return;
    // The names are gathered before any row changes, so the user chooses the layout once and the
    // same choice applies to every row.
    const QStringList names = StoredNames(table);
    if (names.isEmpty())
        return; // no runner, nothing to ask
    const TNameSplitChoice layout = EventUi().AskNameSplit(names);
    const QString nn = Translate(QStringLiteral("N.N."));
    WalkTable(table, [layout, &nn](db::Table &t) {
        SplitRunnerName(t, layout);
        db::Field &family = t.FieldByName(QStringLiteral("Name"));
        db::Field &given = t.FieldByName(QStringLiteral("Vorname"));
        // After the split, a placeholder for an unnamed runner can end up as the given name alone.
        // Vorname "N.N." with an empty Name becomes Name "N.N." with an empty Vorname. The
        // comparison uses the translated text, so it depends on the current language.
        if (given.AsString() == nn && family.AsString().isEmpty()) {
            family.SetAsString(nn);
            given.SetAsString(QString());
        }
    });
}

// StartZ1 and NotStartZ1 are converted for every old version, whereas the restart fields depend on
// the row. A V96 row with RestartStr -1 gets NoTime in all three; with RestartStr 0 they are
// converted like the start times.
void TRlyWKDaten::ConvertKat(db::Table &table)
{
    const bool v96 = OldVersion == QLatin1String("V96");
    const bool oldBase = IsOldTimeBase(OldVersion);
    if (!oldBase)
        return;
    WalkTable(table, [v96](db::Table &t) {
        // a V96 category has no restart yet: its restart times are new and
        // already on the current time base
        const bool noRestart = v96 && t.FieldByName(QStringLiteral("RestartStr")).AsInteger() < 0;
        if (noRestart) {
            for (const char *f : {"RestartZ", "RestartL", "RestartZM"})
                t.FieldByName(QLatin1String(f)).SetAsInteger(NoTime);
        }
        ConvertOldTime(t, QStringLiteral("StartZ1"));
        ConvertOldTime(t, QStringLiteral("NotStartZ1"));
        // Must mirror the test above: converting here as well would run the NoTime just written
        // through the old time base.
        if (!noRestart) {
            for (const char *f : {"RestartZ", "RestartL", "RestartZM"})
                ConvertOldTime(t, QLatin1String(f));
        }
    });
}

// ---- Operations completed by later work -------------------------------------------------

void TRlyWKDaten::CheckEventData()
{
    // Without a card check service this does nothing. The flag is raised before the call so that
    // code reached from CheckEventCards, which receives this object, finds it set.
    if (IEventCardCheck *check = CardCheck()) {
        m_cardCheckDue = true;
        check->CheckEventCards(*this);
        m_cardCheckDue = false;
    }
}

} // namespace rdesk
