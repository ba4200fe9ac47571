/*
 * Runs one of five checks over many stored punch cards and writes the findings as rows of a report
 * grid. Run refreshes the tables, creates one card object that is reused for each runner, and
 * hands over to a routine for the mode. The first two modes follow a given list of runner ids,
 * while the others go through forEachLeg, which places the team and runner cursors and loads the
 * card before calling the check. Those cursors and the card are shared state: loading the course,
 * setting start and finish, checking and listing all read whatever they currently stand on, so the
 * order of these calls matters.
 */
#include "finish/reports/CardBatchChecks.h"

#include "data/Allgemein.h"
#include "data/Lookups.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "data/WKZeit.h"
#include "platform/Errors.h"
#include "platform/db/Db.h"
#include "report/RptGrids.h"

namespace rdesk {

namespace {

const QString IdNr = QStringLiteral("IdNr");
// Also the highest number put into the team and category field names Ziel%1, NcKen%1 and BahnNr%1.
// A higher limit needs those fields in the tables too.
constexpr int MaxLegs = 10;
const QChar ItalicCode = QChar(2);

// Null becomes -1, which fails the range and greater-than-zero tests made on ids, legs and numbers
// here.
int intOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

// Null becomes NoTime, so that an unset time is not mistaken for time 0.
WKZeit timeOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? NoTime : f.AsInteger();
}

// Does nothing unless the table is being edited or a row inserted, so it can be called in any
// state, including from the error path of writeCardAndStatus.
void cancelEdit(db::DataSet &t)
{
    if (t.State() == db::dsEdit || t.State() == db::dsInsert)
        t.Cancel();
}

// Day time of a day number as hours:minutes:seconds; empty when not set.
QString dayTimeText(double days)
{
    if (days <= 0)
        return {};
    // Only the fraction counts as time of day: 45000.25 gives 0.25, a quarter of OneDay.
    const double frac = days - std::floor(days);
    const WKZeit t = WKZeit(std::llround(frac * OneDay));
    // Cuts the last decimal digit instead of rounding, for example 1234567 to 1234560.
    return FormatWKZeit(t - t % 10, 1);
}

} // namespace

// The tables and the grid are held by reference and must outlive this object; the settings are a
// copy of its own.
TCardBatchChecks::TCardBatchChecks(TBatchTables tables, TBatchSettings settings, TReportGrid &grid)
    : m_t(tables)
    , m_s(std::move(settings))
    , m_grid(grid)
{
}

TCardBatchChecks::~TCardBatchChecks() = default;

int TCardBatchChecks::PunchColumns() const
{
    return m_grid.CountLineFields(2, PunchFieldId);
}

// Without a hook the run can't be cancelled, as the answer is then true.
bool TCardBatchChecks::progress(int done, int total)
{
    return !Progress || Progress(done, total);
}

// An invalid time gives an empty cell. The mispunch report shows running times even when clock
// times are set, to match the cards, which newCard and loadCard set up the same way for that mode.
QString TCardBatchChecks::zeitText(WKZeit t) const
{
    if (!IsValidTime(t))
        return {};
    return m_s.ShowClockTime && m_mode != BatchFehlstempel ? FormatClockTime(m_s.ZeroTime, t, m_s.TimeFormat)
                                                           : FormatWKZeit(t, m_s.TimeFormat);
}

void TCardBatchChecks::newCard(bool relative)
{
    m_card = std::make_unique<TDBSITeilnSatz>(-1, m_s.TimeFormat, m_s.ZeroDate, m_s.ZeroTime,
                                              relative ? false : m_s.ShowClockTime);
    m_card->Options = m_s.Options;
}

// Makes the card object hold this runner's stored card; false when there is no row for the runner
// or loading fails. Init is repeated with the values newCard used, because the same object held
// the previous runner's card. Also moves the SITeiln cursor to the row that writeCardAndStatus
// later saves to.
bool TCardBatchChecks::loadCard(int runnerId)
{
    if (!m_t.SITeiln.Locate(IdNr, {runnerId}))
        return false;
    const bool relative = m_mode == BatchFehlstempel;
    m_card->Init(m_s.TimeFormat, m_s.ZeroTime, m_s.ZeroDate, relative ? false : m_s.ShowClockTime);
    m_card->RecNo = runnerId;
    return m_card->LoadFromDataset(m_t.SITeiln);
}

// Takes both times from the team row under the Teiln cursor, so that cursor must already stand on
// the runner's team. Leg 3 reads its finish from Ziel3.
void TCardBatchChecks::setStartFinish(int leg)
{
    const WKZeit start = RlyWKDaten->LegStartTime(leg, m_t.Teiln, m_t.Kat);
    m_card->SetStartFinish(start, timeOf(m_t.Teiln, QStringLiteral("Ziel%1").arg(leg)));
}

// Needs the team and runner cursors on the card's runner. The old course is cleared first, so a
// runner without a valid leg, category or course number ends up with no course instead of the
// previous runner's. The spare codes are loaded in either case.
void TCardBatchChecks::DefaultLoadBahn(TDBSITeilnSatz &card)
{
    card.ClearCourse();
    const int katNr = intOf(m_t.Teiln, QStringLiteral("KatNr"));
    const int leg = intOf(m_t.TeilnSt, QStringLiteral("LNr"));
    if (leg >= 1 && leg <= MaxLegs && m_t.Kat.Locate(QStringLiteral("KatNr"), {katNr})) {
        // The category names one course per leg: leg 2 takes BahnNr2. Null or 0 means that no
        // course is loaded.
        const int bahnNr = intOf(m_t.Kat, QStringLiteral("BahnNr%1").arg(leg));
        if (bahnNr > 0)
            card.LoadLegCourse(bahnNr, m_t.TeilnSt.FieldByName(QStringLiteral("Var")).AsString(), m_t.BahnTeil);
    }
    card.LoadSpareCodes(m_t.PosReserv);
}

void TCardBatchChecks::DefaultTeilnFields(int leg, const TSITeilnSatz &card, int mode, QString &row)
{
    // The row is created before the runner is looked up, so a missing runner still gets a line,
    // with MissingText in the name cell.
    m_grid.NewLineRow(1, row);
    const int team = intOf(m_t.Teiln, IdNr);
    if (!m_t.TeilnSt.Locate(QStringLiteral("StIdNr;LNr"), {team, leg})) {
        m_grid.SetLineCell(1, row, MissingText, 1, 0);
        return;
    }
    const int katNr = intOf(m_t.Teiln, QStringLiteral("KatNr"));
    m_grid.SetLineCell(1, row, PersonName(m_t.TeilnSt, m_s.NameLayout), 1, 0);
    m_grid.SetLineCell(1, row, KatLangById(katNr, m_t.Kat), 3, 0);
    m_grid.SetLineCell(1, row, zeitText(RlyWKDaten->LegStartTime(leg, m_t.Teiln, m_t.Kat)), 4, 0);
    const int startNr = intOf(m_t.Teiln, QStringLiteral("StartNr"));
    m_grid.SetLineCell(1, row, startNr > 0 ? QString::number(startNr) : QString(), 5, 0);
    m_grid.SetLineCell(1, row, KatKurzById(katNr, m_t.Kat), 15, 0);
    m_grid.SetLineCell(1, row, zeitText(timeOf(m_t.Teiln, QStringLiteral("Ziel%1").arg(leg))), 21, 0);
    const int chip = intOf(m_t.TeilnSt, QStringLiteral("SIKartenNr"));
    m_grid.SetLineCell(1, row, chip > 0 ? QString::number(chip) : QString(), 25, 0);
    m_grid.SetLineCell(1, row, QString::number(leg), 30, 0);
    m_grid.SetLineCell(1, row, TeamDisplayName(m_t.Teiln, m_t.Club), 82, 0);
    // The card's own times are filled in only for the modes that report on them; the two writing
    // modes leave these cells untouched.
    if (mode == BatchChips || mode == BatchFehlstempel || mode == BatchCheckStempel)
        m_grid.SetLineCell(1, row, zeitText(card.CheckRec.Time), 77, 0);
    if (mode == BatchChips || mode == BatchFehlstempel) {
        m_grid.SetLineCell(1, row, dayTimeText(card.SILesezeit), 76, 0);
        m_grid.SetLineCell(1, row, dayTimeText(card.SIManzeit), 80, 0);
        // StartTime decides whether a start is shown, while the printed value comes from the start
        // record.
        m_grid.SetLineCell(1, row, zeitText(card.StartTime < NoTime ? card.StartRec.Time : NoTime), 78, 0);
        m_grid.SetLineCell(1, row, zeitText(card.FinishRec.Time), 79, 0);
    }
}

// Needs the Teiln cursor on the team. The team id is read before the hook runs, so that the runner
// cursor can be put back from it afterwards.
void TCardBatchChecks::addRunnerLine(int leg, int mode)
{
    QString row;
    const int team = intOf(m_t.Teiln, IdNr);
    if (AddTeilnFields)
        AddTeilnFields(leg, *m_card, mode, row);
    else
        DefaultTeilnFields(leg, *m_card, mode, row);
    m_grid.AddLineRow(1, row);
    // The runner line may move the runner cursor; the caller's runner stays current.
    m_t.TeilnSt.Locate(QStringLiteral("StIdNr;LNr"), {team, leg});
}

// Prints the punches in blocks as wide as the layout, each block a row of codes above a row of
// times. With 10 columns, 23 punches give blocks of 10, 10 and 3, and the second block starts with
// number 11. Output stops after MaxPunchBlocks blocks, so at 10 columns 50 punches is the limit.
// Needs m_columns above 0, which Run checks.
void TCardBatchChecks::addPunchRows(bool extra)
{
    const TTeilnStempelList &list = extra ? m_card->ExtraPunches : m_card->Punches;
    const int count = list.Count();
    int p = 0;
    for (int block = 0; block < MaxPunchBlocks && p < count; ++block) {
        QString codes, times;
        m_grid.NewLineRow(2, codes);
        m_grid.NewLineRow(2, times);
        int k = 0;
        // k is the place within the block and p + k the index in the whole list; the grid's
        // columns count from 1, hence k + 1.
        for (; k < m_columns && p + k < count; ++k) {
            const int i = p + k;
            if (extra) {
                m_grid.SetLineCell(2, codes, ItalicCode + QStringLiteral("*") + m_card->ExtraPunchCodeText(i),
                                   PunchFieldId, k + 1);
                m_grid.SetLineCell(2, times, ItalicCode + m_card->ExtraPunchTimeText(i), PunchFieldId, k + 1);
            } else {
                m_grid.SetLineCell(2, codes,
                                   QStringLiteral("%1(%2)").arg(i + 1).arg(m_card->PunchCodeText(i)),
                                   PunchFieldId, k + 1);
                m_grid.SetLineCell(2, times, m_card->PunchTimeText(i), PunchFieldId, k + 1);
            }
        }
        p += k;
        m_grid.AddLineRow(2, codes);
        m_grid.AddLineRow(2, times);
    }
}

// An unknown mode returns an empty outcome without touching a table. Errors are not caught here
// but passed on to the caller, after the card has been released and the cursor restored.
TBatchOutcome TCardBatchChecks::Run(int mode, const QList<int> &selection)
{
    TBatchOutcome out;
    if (mode < BatchChips || mode > BatchCheckStempel)
        return out;
    // Must be set before the card is created or a time is formatted, since loadCard and zeitText
    // choose their format by it.
    m_mode = mode;
    // A pending edit is dropped before the refresh, so that unsaved input does not get in the way
    // and the checks read stored values.
    for (db::Table *t : {&m_t.Teiln, &m_t.TeilnSt, &m_t.SITeiln, &m_t.PosReserv}) {
        cancelEdit(*t);
        t->Refresh();
    }
    if (mode == BatchChips || mode == BatchFehlstempel) {
        m_columns = PunchColumns();
        // Refused before any row is listed; the column count is also the divisor in reportChips,
        // so 0 must not get that far.
        if (m_columns <= 0) {
            ShowError(QStringLiteral("Das Berichts-Layout hat in Zeile 2 keine Spalte fuer Stempel."));
            silentAbort();
        }
    } else if (mode == BatchPostenWerten || mode == BatchCodeKontrolle) {
        // The rows of the writing checks are no list to extend by columns.
        m_grid.ColumnsEditable = false;
    }
    newCard(mode == BatchFehlstempel);
    // A destructor does the cleanup so that it also happens when a check ends with an exception,
    // such as the one from silentAbort.
    struct Cleanup
    {
        TCardBatchChecks &self;
        ~Cleanup()
        {
            self.m_card.reset();
            RestoreCursor();
        }
    } cleanup{*this};
    switch (mode) {
    case BatchChips:
        reportChips(selection, false, out);
        break;
    case BatchFehlstempel:
        reportChips(selection, true, out);
        break;
    case BatchPostenWerten:
        wertePosten(out);
        break;
    case BatchCodeKontrolle:
        codeKontrolle(out);
        break;
    case BatchCheckStempel:
        checkStempel(out);
        break;
    default:
        break;
    }
    return out;
}

// Handles both card lists. The plain list needs no course; the mispunch list loads the course and
// checks each card first. Runners without a runner row, a team row or any punches are passed over
// without a line, so Listed can be smaller than the selection.
void TCardBatchChecks::reportChips(const QList<int> &selection, bool mispunchedOnly, TBatchOutcome &out)
{
    SetHourglass();
    int done = 0;
    for (int runnerId : selection) {
        // Asked before each runner with the number already done, so the first call reports 0. Rows
        // listed so far stay when the user cancels.
        if (!progress(done++, int(selection.size()))) {
            out.Cancelled = true;
            m_grid.AddRow(Translate(QStringLiteral("+++ Aktion abgebrochen")));
            return;
        }
        if (!m_t.TeilnSt.Locate(IdNr, {runnerId}))
            continue;
        const int leg = intOf(m_t.TeilnSt, QStringLiteral("LNr"));
        if (!m_t.Teiln.Locate(IdNr, {intOf(m_t.TeilnSt, QStringLiteral("StIdNr"))}))
            continue;
        if (!loadCard(runnerId) || m_card->Punches.Count() == 0)
            continue;
        if (!mispunchedOnly) {
            if (m_s.EditedOnly && !(m_card->SIManzeit > 0))
                continue;
            setStartFinish(leg);
        } else {
            // Course first, then start and finish, then the check, which judges the punches
            // against both. The result list is built only for cards that are going to be printed.
            if (LoadBahn)
                LoadBahn(*m_card);
            else
                DefaultLoadBahn(*m_card);
            setStartFinish(leg);
            m_card->CheckPunches();
            if (m_card->CheckResult() != TCheckResult::Mispunched)
                continue;
            m_card->BuildResultList();
        }
        const int n = m_columns;
        // Rounds up to whole blocks: 23 punches at 10 columns give 22 / 10 + 1 = 3. The count is
        // at least 1 here, as cards without punches were skipped.
        const int rows = std::min((int(m_card->Punches.Count()) - 1) / n + 1, MaxPunchBlocks);
        const int extra = int(m_card->ExtraPunches.Count());
        // Two rows per block plus the runner line, so 3 blocks need 7 rows. Four extra punches add
        // one more block, making 9. The number must match what addPunchRows prints, or the group
        // is kept together with the wrong rows.
        int keep = 2 * rows + 1;
        if (mispunchedOnly && extra > 0)
            keep += 2 * std::min((extra - 1) / n + 1, MaxPunchBlocks);
        m_grid.AddKeepTogether(std::uint8_t(std::min(keep, 255)));
        addRunnerLine(leg, mispunchedOnly ? BatchFehlstempel : BatchChips);
        ++out.Listed;
        addPunchRows(false);
        if (mispunchedOnly && extra > 0)
            addPunchRows(true);
    }
    if (mispunchedOnly) {
        m_grid.AddBlankRow();
        m_grid.AddBlankRow();
        // One team in the reserve category is enough for the hint; a cancelled run returns earlier
        // and does not get it.
        if (m_t.Teiln.Locate(QStringLiteral("KatNr"), {ReserveKatNr}))
            m_grid.AddRow(QStringLiteral("##### ")
                          + Translate(QStringLiteral("Es sind noch Reserveplaetze mit nicht zugeordneten Chips vorhanden.")));
    }
}

// Calls body(team, leg) for each leg that has a runner and a stored card, with Teiln, TeilnSt and
// SITeiln on that runner and m_card loaded. The body may move the cursors, since they are located
// anew for each leg. On cancel it sets out.Cancelled, adds the cancel row and returns false.
template <typename F> bool TCardBatchChecks::forEachLeg(F body, TBatchOutcome &out)
{
    m_t.Teiln.SetIndexName(QStringLiteral("StartNr"));
    // A range left on the table would hide teams from the walk and from the count.
    m_t.Teiln.CancelRange();
    const int teams = m_t.Teiln.RecordCount();
    // The team ids first: writing a team row must not move the walk.
    QList<int> ids;
    ids.reserve(teams);
    for (m_t.Teiln.First(); !m_t.Teiln.Eof(); m_t.Teiln.Next())
        ids.append(intOf(m_t.Teiln, IdNr));
    int done = 0;
    for (int team : ids) {
        if (!progress(done++, teams)) {
            out.Cancelled = true;
            m_grid.AddRow(Translate(QStringLiteral("+++ Aktion abgebrochen")));
            return false;
        }
        for (int leg = 1; leg <= MaxLegs; ++leg) {
            // Repeated for each leg because the previous body may have moved the cursor. A team
            // that is no longer there ends its legs, while a missing leg only skips to the next
            // one.
            if (!m_t.Teiln.Locate(IdNr, {team}))
                break;
            if (!m_t.TeilnSt.Locate(QStringLiteral("StIdNr;LNr"), {team, leg}))
                continue;
            if (!loadCard(intOf(m_t.TeilnSt, IdNr)))
                continue;
            body(team, leg);
        }
    }
    progress(teams, teams);
    return true;
}

// Saves the loaded card and sets the leg's run status, both or neither. The SITeiln cursor must be
// on the card's row and the Teiln cursor on the team. A failure is passed on and ends the whole
// run, but runners committed earlier keep their changes.
void TCardBatchChecks::writeCardAndStatus(int leg, int status)
{
    const int team = intOf(m_t.Teiln, IdNr);
    db::Transaction tx(*m_t.Teiln.GetDatabase());
    try {
        // A failed save throws through silentAbort, so the status is not written and the commit is
        // not reached.
        if (!m_card->SaveToDataset(m_t.SITeiln))
            silentAbort();
        m_t.Teiln.Edit();
        m_t.Teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg)).SetAsInteger(status);
        m_t.Teiln.Post();
        tx.commit();
    } catch (...) {
        cancelEdit(m_t.Teiln);
        cancelEdit(m_t.SITeiln);
        throw;
    }
    // Back to the team row, as the caller lists the runner next.
    m_t.Teiln.Locate(IdNr, {team});
}

// Called after the walk, so these lines come below the count. A team that can no longer be found
// is left out, although the number in the heading includes it.
void TCardBatchChecks::listLeftAlone(const QList<std::pair<int, int>> &left)
{
    if (left.isEmpty())
        return;
    m_grid.AddBlankRow();
    m_grid.AddRow(Translate(QStringLiteral("+++ Von Hand gesetzter Status nicht geaendert:")) + QStringLiteral(" ")
                  + QString::number(left.size()));
    for (const auto &[team, leg] : left) {
        if (!m_t.Teiln.Locate(IdNr, {team}))
            continue;
        addRunnerLine(leg, m_mode);
    }
}

// For each card that fails the check and lacks the given control, inserts a punch with that code,
// checks again and stores the result. Without a hook for the question the run counts as cancelled,
// before any card is read.
void TCardBatchChecks::wertePosten(TBatchOutcome &out)
{
    const int code = AskInsertCode ? AskInsertCode() : -1;
    if (code < 0) {
        out.Cancelled = true;
        m_grid.AddRow(Translate(QStringLiteral("+++ Aktion abgebrochen")));
        return;
    }
    SetHourglass();
    QList<std::pair<int, int>> left;
    forEachLeg(
        [&](int team, int leg) {
            TDBSITeilnSatz &card = *m_card;
            if (card.Punches.Count() == 0)
                return;
            if (LoadBahn)
                LoadBahn(card);
            else
                DefaultLoadBahn(card);
            // k is the control's place in the course, counted from 1; codes that are not numbers
            // don't match. With the course 31, 45, 52 and code 45, k is 2. A course without the
            // control leaves the card alone.
            int k = -1;
            for (int i = 0; i < card.CourseCodes.Count(); ++i) {
                bool ok = false;
                if (card.CourseCodes.Text(i).toInt(&ok) == code && ok) {
                    k = i + 1;
                    break;
                }
            }
            if (k < 0)
                return;
            setStartFinish(leg);
            // A card that already passes is not changed. The positions compared further down are
            // those found after this check.
            if (card.CheckPunches())
                return;
            const int status = intOf(m_t.Teiln, QStringLiteral("NcKen%1").arg(leg));
            // Tested before the card is altered. An unset status reads as -1 and so belongs to
            // those left alone.
            if (status != 0 && status != 3) {
                // A status set by hand stays, and so does the card.
                left.append({team, leg});
                ++out.LeftAlone;
                return;
            }
            // Gives the loop one more entry after the last real punch. It is removed again below,
            // where it is still the last one, because the new punch goes in before it.
            card.Punches.AddStempel(255, 9999, NoTime);
            bool matched = false;
            for (int i = 0; i < card.Punches.Count(); ++i) {
                const int pos = card.Punches[i]->Position;
                if (pos == k) {
                    matched = true;
                    break;
                }
                // The new punch goes before the first one that belongs to a later control. With
                // positions 1 and 3 and k = 2 it is inserted at index 1.
                if (pos > k) {
                    card.Punches.InsertStempel(i, 0, code, 36000100);
                    break;
                }
            }
            card.Punches.Delete(card.Punches.Count() - 1);
            // The control was punched, so the failure has another cause; nothing is stored, and
            // the next loadCard replaces the card in memory.
            if (matched)
                return;
            // The record holds event times now; reload-free store: set start
            // and finish once more as the stored card expects.
            WKZeit start = NoTime, finish = NoTime;
            card.GetStartFinish(start, finish);
            const bool ok = card.CheckPunches();
            writeCardAndStatus(leg, ok ? 0 : 3);
            addRunnerLine(leg, BatchPostenWerten);
            ++out.Listed;
            ++out.Changed;
        },
        out);
    if (out.Cancelled)
        return;
    m_grid.AddBlankRow();
    m_grid.AddRow(Translate(QStringLiteral("+++ Anzahl Chips:")) + QStringLiteral(" ") + QString::number(out.Changed));
    listLeftAlone(left);
}

// Checks each card again and writes only where the stored status differs. A stored 3 with a card
// that now passes becomes 0; any status other than 0 or 3 is kept and listed at the end.
void TCardBatchChecks::codeKontrolle(TBatchOutcome &out)
{
    SetHourglass();
    QList<std::pair<int, int>> left;
    forEachLeg(
        [&](int team, int leg) {
            TDBSITeilnSatz &card = *m_card;
            if (card.Punches.Count() == 0)
                return;
            if (LoadBahn)
                LoadBahn(card);
            else
                DefaultLoadBahn(card);
            // With neither course codes nor free codes there is nothing to check against, so the
            // status stays.
            if (card.CourseCodes.IsEmpty() && card.FreeCodes.IsEmpty())
                return;
            setStartFinish(leg);
            WKZeit start = NoTime, finish = NoTime;
            card.GetStartFinish(start, finish);
            const int status = card.CheckPunches() ? 0 : 3;
            const int now = intOf(m_t.Teiln, QStringLiteral("NcKen%1").arg(leg));
            if (now == status)
                return;
            if (now != 0 && now != 3) {
                left.append({team, leg});
                ++out.LeftAlone;
                return;
            }
            writeCardAndStatus(leg, status);
            addRunnerLine(leg, BatchCodeKontrolle);
            ++out.Listed;
            ++out.Changed;
        },
        out);
    if (out.Cancelled)
        return;
    m_grid.AddBlankRow();
    m_grid.AddRow(Translate(QStringLiteral("+++ Anzahl korrigierte Laeufer:")) + QStringLiteral(" ")
                  + QString::number(out.Changed));
    listLeftAlone(left);
}

// Lists runners whose check punch lies outside the allowed time before the start, and writes
// nothing to the tables. A missing hook counts as cancelled.
void TCardBatchChecks::checkStempel(TBatchOutcome &out)
{
    WKZeit minimum = 0, maximum = 0;
    if (!AskCheckstempel || !AskCheckstempel(minimum, maximum)) {
        out.Cancelled = true;
        m_grid.AddRow(Translate(QStringLiteral("+++ Aktion abgebrochen")));
        return;
    }
    SetHourglass();
    m_grid.AddRow(Translate(QStringLiteral("Minimale Differenz")) + QStringLiteral(": ")
                  + FormatWKZeit(minimum, m_s.TimeFormat));
    m_grid.AddRow(Translate(QStringLiteral("Maximale Differenz")) + QStringLiteral(": ")
                  + FormatWKZeit(maximum, m_s.TimeFormat));
    forEachLeg(
        [&](int, int leg) {
            const WKZeit start = RlyWKDaten->LegStartTime(leg, m_t.Teiln, m_t.Kat);
            m_card->SetStartFinish(start, timeOf(m_t.Teiln, QStringLiteral("Ziel%1").arg(leg)));
            // An Emit card has no check punch: its check record is the reader's.
            const WKZeit check = m_card->IsEmit() ? NoTime : m_card->CheckRec.Time;
            // Without both times there is no difference to judge, so the runner is not listed.
            if (!IsValidTime(check) || !IsValidTime(start))
                return;
            const WKZeit t = m_card->UnfoldHalfDay(check);
            // Both limits are still allowed. With a start at 10:00, a minimum of 1 minute and a
            // maximum of 3, check punches from 9:57 to 9:59 pass.
            if (t < start - maximum || t > start - minimum) {
                addRunnerLine(leg, BatchCheckStempel);
                ++out.Listed;
            }
        },
        out);
}

} // namespace rdesk
