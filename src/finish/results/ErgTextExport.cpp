/*
 * Turns the rows of a built result list into text lines and can write them to a file.
 * ErgInterfaceDataLine chooses by report mode: runner modes go to InterfaceErgStempelLine, where
 * runnerFields and, for split times, punchColumns append to one TInterfaceLine; other modes go to
 * InterfaceErgLine, which adds the place to the team's record. Each line moves the shared cursors
 * of the context, so no code may rely on their position from one line to the next. Header and data
 * lines need the same mode and options, or titles and columns no longer match.
 */
#include "finish/results/ErgTextExport.h"

#include "data/Allgemein.h"
#include "data/EventUi.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/WKCfg.h"
#include "data/WKInterfaceXml.h"
#include "data/XMLAllg.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/Errors.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Table.h"
#include "report/InterfaceFile.h"

#include <QStringList>

#include <algorithm>

namespace rdesk {

namespace {

// A field the table does not have is treated like an empty one, so numbered fields such as "Ziel7"
// can be asked for without checking first.
int intOr(db::DataSet &table, const QString &field, int fallback)
{
    const db::Field *f = table.FindField(field);
    return f && !f->IsNull() ? f->AsInteger() : fallback;
}

db::Field &fld(db::DataSet &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// The team's finish of leg `leg` (Ziel<leg>); NoTime when there is none.
WKZeit finishOf(db::DataSet &teiln, int leg)
{
    return intOr(teiln, QStringLiteral("Ziel") + QString::number(leg), NoTime);
}

// The course of leg `leg` of the team's category (Kat.BahnNr<leg>); -1 when
// the leg has none (the category or the field is missing, empty or 0). Moves
// the category table.
int legCourse(db::DataSet &teiln, db::DataSet &kat, int leg)
{
    // The checks run before Locate, so a team without category or a leg below 1 leaves the
    // category table where it was. For leg 2 the course comes from BahnNr2; a stored 0 becomes -1,
    // which lets callers test the sign alone.
    const int katNr = intOr(teiln, QStringLiteral("KatNr"), -1);
    if (katNr < 0 || leg < 1 || !kat.Locate(QStringLiteral("KatNr"), katNr))
        return -1;
    const int bahnNr = intOr(kat, QStringLiteral("BahnNr") + QString::number(leg), -1);
    return bahnNr > 0 ? bahnNr : -1;
}

// The runner table stands on the runner of leg `leg` of the team: found
// without the filter text a team writer may have left on it.
bool locateRunner(db::DataSet &teilnSt, std::int32_t teamId, int leg)
{
    // A filter left on another team would hide the wanted runner and Locate would fail. The filter
    // is only touched when there is one.
    if (!teilnSt.Filter().isEmpty())
        teilnSt.SetFilter(QString());
    return teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg});
}

QString placeText(int place)
{
    // Place 0 is printed as "0"; only negative places give an empty text.
    return place >= 0 ? QString::number(place) : QString();
}

const QStringList &runnerTitleKeys()
{
    // The order is that of the columns runnerFields appends: a title added, removed or moved here
    // needs the same change there, or every later column stands under the wrong title.
    static const QStringList keys{
        QStringLiteral("Stnr"),         QStringLiteral("Lnr"),         QStringLiteral("Datenbank Id"),
        QStringLiteral("Nachname"),     QStringLiteral("Vorname"),     QStringLiteral("Jg"),
        QStringLiteral("G_Sex"),        QStringLiteral("Club-Nr."),    QStringLiteral("Verein"),
        QStringLiteral("Katnr"),        QStringLiteral("Kurz"),        QStringLiteral("Bahnnummer"),
        QStringLiteral("Bahn"),         QStringLiteral("Kombination"), QStringLiteral("km_Kilometer"),
        QStringLiteral("Hm_Climbmeter"), QStringLiteral("Bahn Posten"), QStringLiteral("Start"),
        QStringLiteral("Ziel"),         QStringLiteral("Zeit"),        QStringLiteral("Wertung"),
        QStringLiteral("Pl_Place"),     QStringLiteral("Chip")};
    return keys;
}

// The 23 leg fields of the runner the runner table stands on.
void runnerFields(TErgExportContext &ctx, TInterfaceLine &line, int place, int leg)
{
    db::DataSet &team = ctx.teiln;
    db::DataSet &runner = ctx.teilnSt;
    const auto right = TColAlign::Right;
    const auto left = TColAlign::Left;
    // Each call appends the next column, so the order of these statements is the column order of
    // the file. The number is the column width and the last argument the side to which the value
    // is aligned.
    line.Bare(FieldIntToRptStr(fld(team, "StartNr"), false), 6, right);
    line.Bare(QString::number(leg), 5, right);
    line.Bare(fld(runner, "DBIdNr").AsString(), 8, left);
    line.Quoted(fld(runner, "Name").AsString(), 24, left);
    line.Quoted(fld(runner, "Vorname").AsString(), 16, left);
    line.Bare(FieldIntToRptStr(fld(runner, "Jgg"), true), 2, right);
    line.Bare(FieldSexToRptStr(fld(runner, "Maennlich")), 3, left);
    line.Bare(FieldIntToRptStr(fld(team, "ClubNr"), true), 5, right);
    line.Quoted(TeamDisplayName(team, ctx.club), 52, left);
    const int katNr = intOr(team, QStringLiteral("KatNr"), -1);
    line.Bare(FieldIntToRptStr(fld(team, "KatNr"), true), 5, right);
    line.Quoted(katNr < 0 ? MissingText : KatKurzById(katNr, ctx.kat), 6, left);
    const int bahnNr = legCourse(team, ctx.kat, leg);
    line.Bare(QString::number(bahnNr), 5, right);
    // Without a course number the lookup is skipped, and the course table may still stand on the
    // course of an earlier runner. The name is therefore read only after a successful Locate;
    // otherwise the column stays empty.
    const bool courseFound = bahnNr >= 0 && ctx.bahnen.Locate(QStringLiteral("BahnNr"), bahnNr);
    line.Quoted(courseFound ? fld(ctx.bahnen, "Bez").AsString() : QString(), 30, left);
    const QString var = fld(runner, "Var").AsString();
    line.Quoted(var, 10, left);
    double km = 0.0;
    int hm = 0;
    int controls = 0;
    ctx.daten.BahnTeilData(bahnNr, ctx.bahnTeil, var, km, hm, controls);
    // Negative length and climb are raised to 0 before printing. The length has one decimal, so
    // 4.26 is written as "4.3".
    line.Quoted(QString::number(std::max(km, 0.0), 'f', 1).trimmed(), 12, right);
    line.Bare(IntToRptStr(std::max(hm, 0), false), 5, right);
    line.Bare(QString::number(controls), 2, right);
    // The leg rules move the category table to the team's category.
    line.Bare(InterfaceTime(ctx.options, ctx.daten.LegStartTime(leg, team, ctx.kat), ctx.timeFormat), 11, right);
    line.Bare(InterfaceTime(ctx.options, finishOf(team, leg), ctx.timeFormat), 11, right);
    int status = 0;
    // LegResult also fills `status`, so it has to run before the status column is appended below.
    const WKZeit legTime = ctx.daten.LegResult(leg, team, ctx.kat, status);
    line.Bare(InterfaceTime(ctx.options, legTime, ctx.timeFormat), 11, right);
    line.Bare(IntToRptStr(status, true), 2, right);
    line.Bare(IntToRptStr(place, false), 5, right);
    line.Bare(FieldIntToRptStr(fld(runner, "SIKartenNr"), false), 8, right);
}

// The runner's card evaluated against the course of the leg and appended as
// punch columns.
void punchColumns(TErgExportContext &ctx, TInterfaceLine &line, int leg)
{
    db::DataSet &team = ctx.teiln;
    const int runnerId = intOr(ctx.teilnSt, QStringLiteral("IdNr"), -1);
    const QString var = fld(ctx.teilnSt, "Var").AsString();
    TDBSITeilnSatz card(runnerId, std::uint8_t(ctx.timeFormat), ctx.zeroDate, ctx.zeroTime, false);
    card.LeadingZero = ctx.options.ExcelTimes;
    // Without a card the line ends with the leg's start and finish: the
    // course's controls would only show as missing punches.
    const bool hasCard = runnerId > 0 && card.LoadFromDataset(ctx.siTeiln);
    const int bahnNr = legCourse(team, ctx.kat, leg);
    if (hasCard) {
        // A card on a leg without course is still evaluated, but with no course controls loaded.
        // The spare codes are loaded in either case.
        if (bahnNr > 0)
            card.LoadLegCourse(bahnNr, var, ctx.bahnTeil);
        card.LoadSpareCodes(ctx.posReserv);
    }
    // Start and finish come from the team's leg data and are set before CheckPunches and
    // BuildResultList, so that the evaluation and the list both work with them. BuildResultList
    // also runs without a card, since InterfaceStempelColumns reads the card object either way.
    card.SetStartFinish(ctx.daten.LegStartTime(leg, team, ctx.kat), finishOf(team, leg));
    if (hasCard)
        card.CheckPunches();
    card.BuildResultList();
    InterfaceStempelColumns(ctx, card, line);
}

} // namespace

// ---- Report memory rows ------------------------------------------------------------

TErgMemRow ErgMemRowOf(db::DataSet &reportMem)
{
    TErgMemRow row;
    row.IdNr = intOr(reportMem, QStringLiteral("IdNr"), 0);
    row.Platz = intOr(reportMem, QStringLiteral("Platz"), -1);
    row.LNr = intOr(reportMem, QStringLiteral("LNr"), 0);
    row.Diff = intOr(reportMem, QStringLiteral("Diff"), -1);
    return row;
}

std::vector<TErgMemRow> ErgMemRows(db::DataSet &reportMem)
{
    std::vector<TErgMemRow> rows;
    // The count is raised to at least 0 before the cast: a negative one would become a huge
    // unsigned size and make reserve throw.
    rows.reserve(std::size_t(std::max(reportMem.RecordCount(), 0)));
    reportMem.First();
    while (!reportMem.Eof()) {
        rows.push_back(ErgMemRowOf(reportMem));
        reportMem.Next();
    }
    return rows;
}

void PrepareErgExportTables(TErgExportContext &ctx)
{
    // The index is compared first because this runs again for every line; once both orders are
    // set, the later calls change nothing.
    if (ctx.teilnSt.IndexName() != QLatin1String("StLNr"))
        ctx.teilnSt.SetIndexName(QStringLiteral("StLNr"));
    if (ctx.bahnTeil.IndexName() != QLatin1String("TbNrVar"))
        ctx.bahnTeil.SetIndexName(QStringLiteral("TbNrVar"));
}

void SetEventZero(TErgExportContext &ctx)
{
    // A zero time at or above NoTime counts as not set and becomes 0. The date is taken over
    // without such a test.
    ctx.zeroTime = UrWKCfg && UrWKCfg->ZT < NoTime ? UrWKCfg->ZT : 0;
    ctx.zeroDate = UrWKCfg ? UrWKCfg->ZTDate : 0;
}

// ---- Report modes ---------------------------------------------------------------------

bool ErgInterfaceOffersXml(int reportMode)
{
    switch (reportMode) {
    case 1: case 5: case 11: case 12: case 13: case 14: case 15: case 31: case 33: case 36: case 51: case 52:
        return true;
    default:
        return false;
    }
}

bool ErgXmlByCourse(int reportMode)
{
    // These modes are a subset of those in ErgInterfaceOffersXml; a mode added only here would
    // group a list that is not offered.
    return reportMode == 11 || reportMode == 13 || reportMode == 15 || reportMode == 33;
}

bool ErgIsSplitTimeMode(int reportMode)
{
    switch (reportMode) {
    case 4: case 41: case 42: case 43: case 71: case 72:
        return true;
    default:
        return false;
    }
}

bool ErgIsRunnerMode(int reportMode)
{
    return ErgIsSplitTimeMode(reportMode) || reportMode == 61 || reportMode == 62;
}

bool ErgShowsStoredPlace(int reportMode)
{
    switch (reportMode) {
    case 3: case 32: case 34: case 35: case 37:
        return true;
    default:
        return false;
    }
}

// ---- Lines ----------------------------------------------------------------------------------

QString ErgInterfaceHeaderLine(const TErgExportContext &ctx)
{
    // The team header comes from the event data object, so only the separator and the place title
    // are added, matching the place InterfaceErgLine puts at the end of its line.
    if (!ErgIsRunnerMode(ctx.reportMode))
        return ctx.daten.WriteTeilnHeader(ctx.options) + ctx.options.Separator + Translate(QStringLiteral("Pl_Place"));
    QStringList titles;
    for (const QString &key : runnerTitleKeys())
        titles << Translate(key);
    if (ErgIsSplitTimeMode(ctx.reportMode)) {
        titles << Translate(QStringLiteral("Startstempel")) << Translate(QStringLiteral("Zielstempel"));
        const QString posten = Translate(QStringLiteral("Posten"));
        const QString stempel = Translate(QStringLiteral("Stempel"));
        // Split-time modes have 46 titles: 23 for the runner, 2 for start and finish, 20 for ten
        // pairs of control and punch, and a last one for the rest. Data lines carry as many pairs
        // as the card has, so a line with 14 pairs runs on past the numbered titles.
        for (int n = 1; n <= 10; ++n)
            titles << posten + QString::number(n) << stempel + QString::number(n);
        titles << Translate(QStringLiteral("(und weitere)..."));
    }
    return JoinTitles(ctx.options, titles);
}

QString ErgInterfaceDataLine(TErgExportContext &ctx, const TErgMemRow &row)
{
    if (ErgIsRunnerMode(ctx.reportMode))
        return InterfaceErgStempelLine(ctx, row.IdNr, row.Platz, row.LNr);
    return InterfaceErgLine(ctx, row.IdNr, row.Platz, row.LNr);
}

QString InterfaceErgLine(TErgExportContext &ctx, std::int32_t teamId, int place, int legs)
{
    try {
        PrepareErgExportTables(ctx);
        if (!ctx.teiln.Locate(QStringLiteral("IdNr"), teamId))
            return MissingText;
        // The team's time and status of the standing whose place it has.
        TInterfaceOptions options = ctx.options;
        // Set on a copy, so the number of legs of this row does not stay in the context for the
        // next one. Negative values become 0, which stands for the whole race.
        options.StandingLegs = legs > 0 ? legs : 0;
        QString line = ctx.daten.WriteTeilnRecord(options, TWKZeitTyp(ctx.timeFormat), ctx.teiln, ctx.teilnSt,
                                                  ctx.club, ctx.kat, &ctx.bahnTeil);
        // In XML the place belongs inside the record, where a placeholder marks its spot. The
        // element is closed here, and the column code below is not used.
        if (ctx.options.IsXml())
            return line.replace(XmlPlacePlaceholder, placeText(place)) + XmlCloseTag(QStringLiteral("TeamResult"));
        const bool notCompeting = fld(ctx.teiln, "AKKen").AsBoolean();
        QString text;
        // The two branches rank the AKKen mark differently. With stored places the mark wins over
        // any number; in the other modes a place of 0 or more wins. A marked team with place 4
        // thus shows "4" in mode 1 but the mark in mode 3. An unmarked team without place gets an
        // empty column.
        if (ErgShowsStoredPlace(ctx.reportMode)) {
            const int stored = intOr(ctx.teiln, QStringLiteral("Pl"), -1);
            text = notCompeting ? Translate(QStringLiteral("AK_notclass")) : placeText(stored);
        } else if (place >= 0) {
            text = QString::number(place);
        } else if (notCompeting) {
            text = Translate(QStringLiteral("AK_notclass"));
        }
        TInterfaceLine tail(ctx.options);
        tail.Bare(text, 5, TColAlign::Right);
        return line + tail.Line();
    } catch (const db::EDatabaseError &) {
        RethrowErgReadError(QStringLiteral("Teiln"));
    }
}

QString InterfaceErgStempelLine(TErgExportContext &ctx, std::int32_t teamId, int place, int leg)
{
    try {
        PrepareErgExportTables(ctx);
        // The runner is looked up only once the team is found. If either is missing, the whole
        // line is just the mark, without the other columns.
        if (!ctx.teiln.Locate(QStringLiteral("IdNr"), teamId) || !locateRunner(ctx.teilnSt, teamId, leg))
            return MissingText;
        TInterfaceLine line(ctx.options);
        runnerFields(ctx, line, place, leg);
        if (ErgIsSplitTimeMode(ctx.reportMode))
            punchColumns(ctx, line, leg);
        return line.Line();
    } catch (const db::EDatabaseError &) {
        RethrowErgReadError(QStringLiteral("TeilnSt"));
    }
}

void InterfaceStempelColumns(const TErgExportContext &ctx, const TSITeilnSatz &card, TInterfaceLine &line)
{
    const auto right = TColAlign::Right;
    // The card's running times as its list shows them ("0.00", the mark of a
    // missing punch), with the time separator of the files.
    const auto timeText = [&](WKZeit t) {
        // The missing-punch value is no real time, so the card supplies its text; every other
        // value goes through the formatter of the interface files.
        return t == MissingPunchTime ? card.TimeText(t) : InterfaceTime(ctx.options, t, card.TimeFormat);
    };
    line.Bare(timeText(card.StartTime), 11, right);
    line.Bare(timeText(card.FinishTime), 11, right);
    // Punches of the result list come first and extra punches follow without a divider, so a
    // reader of the file cannot tell from the columns where the second group begins.
    for (int i = 0; i < card.Punches.Count(); ++i) {
        line.Bare(card.PunchCodeText(i), 3, right);
        line.Bare(timeText(card.Punches[i]->Time), 11, right);
    }
    for (int i = 0; i < card.ExtraPunches.Count(); ++i) {
        line.Bare(card.ExtraPunchCodeText(i), 3, right);
        line.Bare(timeText(card.ExtraPunches[i]->Time), 11, right);
    }
}

// ---- File -------------------------------------------------------------------------------------

void RethrowErgReadError(const QString &tableName)
{
    const QString what = Translate(QStringLiteral("Fehler beim Lesen der Tabelle")) + QLatin1Char(' ');
    try {
        // Throws the current error again so that the handlers below can sort it by type; with no
        // error being handled this would end the program. The engine error has to be caught before
        // the more general database error, or its own handler would never be reached.
        throw;
    } catch (const db::EDBEngineError &e) {
        // The table named by the error is preferred, because making one line reads several tables
        // and the caller's name is only the main one.
        const QString table = e.TableName().isEmpty() ? tableName : e.TableName();
        throw EUserError(what + table + QStringLiteral("\\\\n") + Translate(DbErrorMessage(e.ErrorCode(), e.Detail())));
    } catch (const db::EDatabaseError &e) {
        throw EUserError(what + tableName + QStringLiteral("\\\\n") + e.message());
    }
}

bool WriteErgTextExport(const QString &fileName, TErgExportContext &ctx, const std::vector<TErgMemRow> &rows,
                        IProgressBox *box)
{
    try {
        PrepareErgExportTables(ctx);
        TInterfaceFileOut out(fileName, ctx.options.IsSsd() ? ifSSD : ifCSV);
        // The header is made before the first record, from the same context as the data lines, so
        // mode and options agree throughout the file.
        out.Begin(ErgInterfaceHeaderLine(ctx));
        if (box)
            box->SetRange(1, int(rows.size()));
        int n = 0;
        for (const TErgMemRow &row : rows) {
            if (box) {
                box->SetText(QString::number(++n));
                box->StepIt();
            }
            out.WriteRecord(ErgInterfaceDataLine(ctx, row));
        }
        // The team writer leaves the runner table filtered on the last team.
        ctx.teilnSt.SetFilter(QString());
        // Reached only when every record was written: an error in any line leaves the block
        // earlier, and the file is not completed.
        out.Finish();
        return true;
    } catch (const EUserError &e) {
        ShowError(e.message());
        return false;
    }
}

} // namespace rdesk
