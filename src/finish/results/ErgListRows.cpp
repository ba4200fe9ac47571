/*
 * Evaluates the stored cards of relay runners, turns their split times into printable cells, and
 * supplies the list builders with teams, runners and card holders. LoadZwZeitCard finds team,
 * runner, card and course and has the card checked; TZwZeitCells then reads that card, so it has
 * to be evaluated first, and ZwZeitBlocks collects the cells into rows. A TZwZeitCache shared by
 * the runners of one list spares repeated table reads and field lookups. TErgTeamRunners reads
 * runners in batches, provided Expect has announced the teams before Of asks for them. Many of
 * these steps move the cursors of the tables they are given.
 */
#include "finish/results/ErgListRows.h"

#include "data/Allgemein.h"
#include "data/Lookups.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmMLComp.h"
#include "data/RlyTeamRows.h"
#include "data/RlyWKDaten.h"

#include "devices/cards/SIKartenDB.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QSqlQuery>

#include <algorithm>

namespace rdesk {

namespace {

// Each code is one character in front of the text, which is why the mark checks below compare text
// lengths with one or two characters more.
const QChar BoldCode(1);
const QChar ItalicCode(2);

// Lets a caller tell an empty field from a stored 0 by passing a value such as -1 that the field
// is not expected to hold.
int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// A time that can be compared with the best one: a real time, no marker.
bool comparable(WKZeit t)
{
    // Without the range test, two equal markers for a missing time would count as a match with the
    // best time.
    return t >= 0 && t <= MaxTime;
}

} // namespace

// The result is brought to -1, 0 or 1. Kombi decides first, so the entries of one combination lie
// together and are ranked by Key within it.
int TLNrKombiList::Compare(const TLNrKombi &a, const TLNrKombi &b) const
{
    const int c = QString::compare(a.Kombi, b.Kombi, Qt::CaseSensitive);
    if (c != 0)
        return c < 0 ? -1 : 1;
    // The keys are compared, not subtracted, because the difference of two 32-bit values can
    // overflow.
    if (a.Key != b.Key)
        return a.Key < b.Key ? -1 : 1;
    return 0;
}

// Ownership of the new entry passes to the list, and the index returned is its place in the sorted
// order, not the order of adding. Later insertions can shift it.
int TLNrKombiList::Add(std::int32_t teamIdNr, std::int32_t runnerIdNr, int leg, const QString &kombi,
                       WKZeit start, WKZeit finish, std::int32_t key)
{
    auto item = std::make_unique<TLNrKombi>();
    item->TeamIdNr = teamIdNr;
    item->RunnerIdNr = runnerIdNr;
    item->LNr = leg;
    item->Kombi = kombi;
    item->Start = start;
    item->Finish = finish;
    item->Key = key;
    return Add(std::move(item));
}

// ---- Split-time rows of one runner --------------------------------------------------------

struct TZwZeitCache::TCourse
{
    // A copy of the course fields of a card right after loading, so that the next card on the same
    // course and variant can be filled without the tables.
    TCourseCodeList codes, freeCodes;
    QString name;
    double km = 0;
    std::int16_t hm = 0;
    std::int32_t codeCheckTyp = 0;
    bool noCourse = false;
};

TZwZeitCache::TZwZeitCache() = default;
TZwZeitCache::~TZwZeitCache() = default;

// A category that is missing is stored too, with found false, so it is searched for only once. The
// reference stays valid while other categories are added, since an unordered_map does not move its
// elements. On a hit the category table is not moved, so callers must not rely on its position
// afterwards.
const TZwZeitCache::TKat &TZwZeitCache::Kat(int katNr, db::DataSet &kat)
{
    auto it = m_kats.find(katNr);
    if (it != m_kats.end())
        return it->second;
    TKat k;
    if (kat.Locate(QStringLiteral("KatNr"), katNr)) {
        k.found = true;
        k.lang = kat.FieldByName(QStringLiteral("KatLang")).AsString();
        k.kurz = kat.FieldByName(QStringLiteral("KatKurz")).AsString();
        // Fields BahnNr1 to BahnNr10 go to indexes 0 to 9; an empty field becomes 0, which means
        // no course.
        for (int leg = 1; leg <= int(k.bahnNr.size()); ++leg)
            k.bahnNr[std::size_t(leg - 1)] = intOr(kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)), 0);
    }
    return m_kats.emplace(katNr, std::move(k)).first->second;
}

// The card is cleared first, so a card object used for several runners does not keep the course of
// the previous one when this one returns early.
void TZwZeitCache::LoadLegCourse(TDBSITeilnSatz &card, int katNr, int leg, const QString &var,
                                 const TErgCardTables &tables)
{
    card.ClearCourse();
    if (leg < 1 || leg > 10)
        return;
    const TKat &kat = Kat(katNr, tables.kat);
    const int bahnNr = kat.found ? kat.bahnNr[std::size_t(leg - 1)] : 0;
    if (bahnNr <= 0)
        return;
    // The variant is part of the key because two variants of one course can have different
    // controls. A new key gives a null pointer, which marks the course as not yet loaded.
    std::unique_ptr<TCourse> &course = m_courses[{bahnNr, var}];
    // The first runner's card is filled from the tables and then serves as the source of the copy.
    // If loading throws, the entry stays null and the next call tries again.
    if (!course) {
        // A course that cannot be found leaves the card's course cleared, and this state is kept
        // as well, so the search is not repeated.
        if (tables.bahnen.Locate(QStringLiteral("BahnNr"), bahnNr))
            card.LoadLegCourse(bahnNr, var, tables.bahnTeil);
        card.LoadSpareCodes(tables.posReserv);
        course = std::make_unique<TCourse>(TCourse{card.CourseCodes, card.FreeCodes, card.CourseName, card.CourseKm,
                                                   card.CourseHm, card.CodeCheckTyp, card.NoCourse});
        return;
    }
    card.CourseCodes = course->codes;
    card.FreeCodes = course->freeCodes;
    card.CourseName = course->name;
    card.CourseKm = course->km;
    card.CourseHm = course->hm;
    card.CodeCheckTyp = course->codeCheckTyp;
    card.NoCourse = course->noCourse;
}

const TZwZeitCache::TCourseData &TZwZeitCache::CourseData(TRlyWKDaten &daten, int bahnNr, const QString &var,
                                                          db::DataSet &bahnTeil)
{
    auto it = m_courseData.find({bahnNr, var});
    if (it != m_courseData.end())
        return it->second;
    TCourseData d;
    daten.BahnTeilData(bahnNr, bahnTeil, var, d.km, d.hm, d.controls);
    // With 5.2 km, 120 m of climb and variant AB the text is "5.2 120 AB". With a climb of 0 the
    // number is dropped but both blanks stay.
    if (d.controls > 0 || d.km > 0)
        d.text = QString::number(d.km, 'f', 1) + QLatin1Char(' ') + (d.hm > 0 ? QString::number(d.hm) : QString()) +
                 QLatin1Char(' ') + var;
    return m_courseData.emplace(std::pair{bahnNr, var}, std::move(d)).first->second;
}

const QString &TZwZeitCache::ClubName(int clubNr, db::DataSet &club)
{
    auto it = m_clubNames.find(clubNr);
    if (it == m_clubNames.end())
        it = m_clubNames.emplace(clubNr, ClubNameById(clubNr, club)).first;
    return it->second;
}

// On the first call for a category the table must already stand on it: the row is read where it
// is, without a search, and the result is kept under katNr.
const CategoryStart &TZwZeitCache::KatStart(int katNr, db::DataSet &kat)
{
    auto it = m_katStarts.find(katNr);
    if (it == m_katStarts.end())
        it = m_katStarts.emplace(katNr, ReadCategoryStart(kat)).first;
    return it->second;
}

// The table references are declared before the field references and so are initialised first; the
// lookups in this list depend on that order.
TZwZeitCache::TRowFields::TRowFields(db::DataSet &teilnTable, db::DataSet &teilnStTable, db::DataSet &siTeilnTable)
    : teiln(teilnTable), teilnSt(teilnStTable), siTeiln(siTeilnTable),
      teamIdNr(teiln.FieldByName(QStringLiteral("IdNr"))), katNr(teiln.FieldByName(QStringLiteral("KatNr"))),
      stBez(teiln.FieldByName(QStringLiteral("StBez"))), clubNr(teiln.FieldByName(QStringLiteral("ClubNr"))),
      akKen(teiln.FieldByName(QStringLiteral("AKKen"))), startNr(teiln.FieldByName(QStringLiteral("StartNr"))),
      runnerIdNr(teilnSt.FieldByName(QStringLiteral("IdNr"))), var(teilnSt.FieldByName(QStringLiteral("Var"))),
      name(teilnSt.FieldByName(QStringLiteral("Name"))), vorname(teilnSt.FieldByName(QStringLiteral("Vorname"))),
      legs(std::make_unique<TTeamRowReader>(teiln)), card(std::make_unique<TSITeilnFields>(siTeiln))
{
}

TZwZeitCache::TRowFields::~TRowFields() = default;

// Looked up on first use, so lists that do not print the stored place never ask for the field.
db::Field &TZwZeitCache::TRowFields::pl()
{
    if (!m_pl)
        m_pl = &teiln.FieldByName(QStringLiteral("Pl"));
    return *m_pl;
}

// The tables are compared by address. When one differs, the old object is destroyed, and
// references taken from an earlier call must no longer be used.
TZwZeitCache::TRowFields &TZwZeitCache::Fields(db::DataSet &teiln, db::DataSet &teilnSt, db::DataSet &siTeiln)
{
    if (!m_fields || &m_fields->teiln != &teiln || &m_fields->teilnSt != &teilnSt || &m_fields->siTeiln != &siTeiln)
        m_fields = std::make_unique<TRowFields>(teiln, teilnSt, siTeiln);
    return *m_fields;
}

namespace {

// Puts `ds` on the row whose IdNr (`idNr` field) is `idNr` unless it stands
// there already.
bool locateId(db::DataSet &ds, const db::Field &idField, std::int32_t idNr)
{
    // The emptiness test comes first because an empty table has no current row whose id could be
    // compared.
    if (!ds.IsEmpty() && idField.AsInteger() == idNr)
        return true;
    return ds.Locate(QStringLiteral("IdNr"), idNr);
}

// The item's runner, found by team and leg where the runner table is ordered
// so (no search by SQL), by his id otherwise.
bool locateItemRunner(db::DataSet &teilnSt, const db::Field &idField, const TLNrKombi &item)
{
    if (!teilnSt.IsEmpty() && idField.AsInteger() == item.RunnerIdNr)
        return true;
    // The id is checked again after the search by team and leg, as a leg can have more than one
    // row and the first one found may be another runner's.
    if (LocateRunner(teilnSt, item.TeamIdNr, item.LNr) && idField.AsInteger() == item.RunnerIdNr)
        return true;
    return teilnSt.Locate(QStringLiteral("IdNr"), item.RunnerIdNr);
}

// LocateCard, where the card table moves only when it does not stand on the
// runner's row already (one row per runner; the tables of a list do not
// change while it is built).
bool locateListCard(std::int32_t runnerIdNr, TSITeilnFields &f)
{
    db::DataSet &t = f.DataSet();
    // A card table already on the runner's row skips the search, but the read counter and chip
    // number still have to be above 0 below.
    if (t.IsEmpty() || f.Named(TSITeilnFields::IdNr).AsInteger() != runnerIdNr)
        return LocateCard(runnerIdNr, f);
    return f.Named(TSITeilnFields::SICnt).AsInteger() > 0 && f.Named(TSITeilnFields::SIKartenNr).AsInteger() > 0;
}

// LoadZwZeitCard through the fields found once for the list.
bool loadCachedCard(TDBSITeilnSatz &card, const TLNrKombi &item, const TErgCardSetup &setup,
                    const TErgCardTables &tables, TZwZeitCache &cache)
{
    TZwZeitCache::TRowFields &f = cache.Fields(tables.teiln, tables.teilnSt, tables.siTeiln);
    if (!locateId(tables.teiln, f.teamIdNr, item.TeamIdNr))
        return false;
    if (!locateItemRunner(tables.teilnSt, f.runnerIdNr, item))
        return false;
    // The order matters: Init sets time format and zero time before the card is read, and the
    // course and the start and finish times must be in place before CheckPunches evaluates the
    // punches and BuildResultList builds on the outcome.
    card.Init(setup.timeFormat, setup.zeroTime, setup.zeroDate, false);
    card.RecNo = item.RunnerIdNr;
    if (!locateListCard(item.RunnerIdNr, *f.card) || !card.LoadFromDataset(*f.card))
        return false;
    // An empty KatNr is passed as -1, so that it is not mistaken for a category numbered 0.
    cache.LoadLegCourse(card, intOr(f.katNr, -1), item.LNr, f.var.AsString(), tables);
    card.SetStartFinish(item.Start, item.Finish);
    card.CheckPunches();
    card.BuildResultList();
    return true;
}

} // namespace

// Without a cache each call looks up fields, category and course anew, which suits a single
// runner. The team row must be found first, since its category and the item's leg select the
// course.
bool LoadZwZeitCard(TDBSITeilnSatz &card, const TLNrKombi &item, const TErgCardSetup &setup,
                    const TErgCardTables &tables, TZwZeitCache *cache)
{
    if (cache)
        return loadCachedCard(card, item, setup, tables, *cache);
    db::Field &teamIdNr = tables.teiln.FieldByName(QStringLiteral("IdNr"));
    if (!locateId(tables.teiln, teamIdNr, item.TeamIdNr))
        return false;
    if (!locateItemRunner(tables.teilnSt, tables.teilnSt.FieldByName(QStringLiteral("IdNr")), item))
        return false;
    card.Init(setup.timeFormat, setup.zeroTime, setup.zeroDate, false);
    card.RecNo = item.RunnerIdNr;
    if (!LocateCard(item.RunnerIdNr, tables.siTeiln) || !card.LoadFromDataset(tables.siTeiln))
        return false;
    // This is read while the team table stands on the item's team; the searches that follow move
    // other tables only.
    const int katNr = intOr(tables.teiln.FieldByName(QStringLiteral("KatNr")), -1);
    card.ClearCourse();
    if (item.LNr >= 1 && item.LNr <= 10 && tables.kat.Locate(QStringLiteral("KatNr"), katNr)) {
        const int bahnNr = intOr(tables.kat.FieldByName(QStringLiteral("BahnNr%1").arg(item.LNr)), 0);
        if (bahnNr > 0 && tables.bahnen.Locate(QStringLiteral("BahnNr"), bahnNr))
            card.LoadLegCourse(bahnNr, tables.teilnSt.FieldByName(QStringLiteral("Var")).AsString(), tables.bahnTeil);
    }
    card.LoadSpareCodes(tables.posReserv);
    card.SetStartFinish(item.Start, item.Finish);
    card.CheckPunches();
    card.BuildResultList();
    return true;
}

// Card and best times are kept by reference and pointer, so both must outlive this object.
// Example: 10 controls and 2 extra punches give 10 + 1 finish + 1 separator + 2 = 14 columns.
TZwZeitCells::TZwZeitCells(const TSITeilnSatz &card, const TSITeilnSatz *best, int splitColumns, int place)
    : m_card(card), m_best(best), m_splitColumns(splitColumns), m_place(place), m_punches(card.Punches.Count())
{
    const int extra = card.ExtraPunches.Count();
    m_columns = m_punches + 1 + (extra > 0 ? 1 + extra : 0);
    if (splitColumns <= 0) {
        // No column to write a time into: the left part alone.
        m_keepTogether = 3;
        m_blocks = 1;
        return;
    }
    // Division rounding up: 14 columns at 6 per block give 13 / 6 + 1 = 3 blocks, and 12 columns
    // give 11 / 6 + 1 = 2. Each block takes three rows.
    const int blocks = (m_columns - 1) / splitColumns + 1;
    m_keepTogether = blocks * 3;
    // Columns beyond the last permitted block are not laid out, while the keep-together count
    // above is taken before this limit.
    m_blocks = std::min(blocks, MaxZwZeitBlocks);
}

void TZwZeitCells::Append(QString &text, TRowKind row, int column) const
{
    switch (row) {
    case Controls:
        appendControl(text, column);
        break;
    case Running:
        appendRunning(text, column);
        break;
    case Splits:
        appendSplit(text, column);
        break;
    }
}

// With 3 controls, columns 0 to 2 read like "1(31)", column 3 is the finish, column 4 is empty and
// column 5 shows extra punch 5 - 3 - 2 = 0, the first one.
void TZwZeitCells::appendControl(QString &text, int i) const
{
    const int c = m_punches;
    if (i < c) {
        AppendInt(text, i + 1);
        text += QLatin1Char('(');
        AppendInt(text, m_card.Punches[i]->Code);
        text += QLatin1Char(')');
    } else if (i == c) {
        text += Translate(QStringLiteral("Z_Finishpunch"));
    } else if (i > c + 1) {
        // Column c + 1 stays empty: it separates the extra punches.
        text += ItalicCode;
        text += QLatin1Char('*');
        AppendInt(text, m_card.ExtraPunches[i - c - 2]->Code);
    }
}

// A running time equal to the best one at its position (the finish included)
// is bold when the runner has a place.
void TZwZeitCells::appendRunning(QString &text, int i) const
{
    const int c = m_punches;
    if (i > c + 1) {
        text += ItalicCode;
        m_card.AppendTimeText(text, m_card.ExtraPunches[i - c - 2]->Time);
        return;
    }
    if (i == c + 1)
        return;
    // The column after the last control takes the finish time, as the finish is not among the
    // punches.
    const WKZeit own = i < c ? m_card.Punches[i]->Time : m_card.FinishTime;
    WKZeit bestTime = NoTime;
    // Best times with fewer punches than this card yield NoTime for the surplus positions, which
    // avoids reading past their end.
    if (m_best)
        bestTime = i < c ? (i < m_best->Punches.Count() ? m_best->Punches[i]->Time : NoTime) : m_best->FinishTime;
    const qsizetype at = text.size();
    const bool mark = m_best && m_place > 0 && comparable(own) && own == bestTime;
    if (mark)
        text += BoldCode;
    m_card.AppendTimeText(text, own);
    // If only the style code was added, AppendTimeText wrote nothing, and a lone code would make
    // the cell look filled.
    if (mark && text.size() == at + 1)
        text.truncate(at);   // no time, no mark
}

// A split equal to the best split at its position is bold and italic
// whatever the place.
void TZwZeitCells::appendSplit(QString &text, int i) const
{
    // Column m_punches is the split to the finish and is still printed. The second test covers a
    // card with fewer split times than columns; separator and extra punches have no split.
    if (i > m_punches || i >= m_card.SplitTimes.Count())
        return;
    const WKZeit own = m_card.SplitTimes[i]->Time;
    const WKZeit bestSplit = m_best && i < m_best->SplitTimes.Count() ? m_best->SplitTimes[i]->Time : NoTime;
    const qsizetype at = text.size();
    const bool mark = m_best && comparable(own) && own == bestSplit;
    if (mark) {
        text += BoldCode;
        text += ItalicCode;
    }
    m_card.AppendSplitTimeText(text, i);
    // Two codes were written here, so a text longer by exactly two means that there was no split
    // to mark.
    if (mark && text.size() == at + 2)
        text.truncate(at);
}

TZwZeitLayout ZwZeitBlocks(const TSITeilnSatz &card, const TSITeilnSatz *best, int splitColumns, int place)
{
    const TZwZeitCells cells(card, best, splitColumns, place);
    TZwZeitLayout layout;
    layout.columns = cells.Columns();
    layout.keepTogether = cells.KeepTogether();
    for (int b = 0; b < cells.BlockCount(); ++b) {
        TZwZeitBlock block;
        block.firstColumn = cells.BlockFirst(b);
        for (int i = cells.BlockFirst(b); i < cells.BlockEnd(b); ++i) {
            // One pass per column appends a text to all three lists, even an empty one, so index n
            // in each list refers to column firstColumn + n.
            for (auto [kind, texts] : {std::pair{TZwZeitCells::Controls, &block.controls},
                                       std::pair{TZwZeitCells::Running, &block.running},
                                       std::pair{TZwZeitCells::Splits, &block.splits}}) {
                QString text;
                cells.Append(text, kind, i);
                texts->append(std::move(text));
            }
        }
        layout.blocks.push_back(std::move(block));
    }
    return layout;
}

} // namespace rdesk

namespace rdesk {

// The ids are copied before any list is built, so the builders may move or refilter the table
// afterwards. The table is left at its end.
std::vector<std::int32_t> ListTeams(db::DataSet &teiln)
{
    std::vector<std::int32_t> ids;
    ids.reserve(std::size_t(teiln.RecordCount()));
    db::Field &idNr = teiln.FieldByName(QStringLiteral("IdNr"));
    db::Field &clubNr = teiln.FieldByName(QStringLiteral("ClubNr"));
    db::Field &katNr = teiln.FieldByName(QStringLiteral("KatNr"));
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        // Empty numbers become -1, so a team without a club entry stays in the list; only a stored
        // club 0 is left out.
        if (intOr(clubNr, -1) == 0 || intOr(katNr, -1) == ReserveKatNr)
            continue;
        ids.push_back(idNr.AsInteger());
    }
    return ids;
}

bool LocateRunner(db::DataSet &teilnSt, std::int32_t teamIdNr, int leg)
{
    return teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamIdNr, leg});
}

// Leaves the runner table with index StLNr and a range on this one team, so a later search for
// another team's runner has to reckon with that range.
std::vector<TErgRunnerRef> RunnersOf(db::Table &teilnSt, std::int32_t teamIdNr)
{
    std::vector<TErgRunnerRef> runners;
    // The range values are team and leg, the columns of this index, so the index has to be active
    // before SetRange. It is changed only when it differs.
    if (teilnSt.IndexName() != QStringLiteral("StLNr"))
        teilnSt.SetIndexName(QStringLiteral("StLNr"));
    teilnSt.SetRange({teamIdNr, 1}, {teamIdNr, 10});
    db::Field &idNr = teilnSt.FieldByName(QStringLiteral("IdNr"));
    db::Field &lNr = teilnSt.FieldByName(QStringLiteral("LNr"));
    db::Field &var = teilnSt.FieldByName(QStringLiteral("Var"));
    for (teilnSt.First(); !teilnSt.Eof(); teilnSt.Next())
        runners.push_back({idNr.AsInteger(), intOr(lNr, 0), var.AsString()});
    return runners;
}

// Clearing the stored runners invalidates each reference that Of has returned so far.
void TErgTeamRunners::Expect(std::vector<std::int32_t> teams)
{
    m_expected = std::move(teams);
    m_next = 0;
    m_read.clear();
}

// Example with 300 announced teams asked for in order: the first call reads teams 1 to 128, the
// call for team 129 reads up to 256, and the call for team 257 reads the remaining 44. The calls
// between are answered from memory. A returned reference stays valid while further teams are read.
const std::vector<TErgListedRunner> &TErgTeamRunners::Of(std::int32_t teamIdNr)
{
    auto found = m_read.find(teamIdNr);
    if (found != m_read.end())
        return found->second;
    // A team the list left out is passed over; one it did not announce is
    // read alone.
    std::vector<std::int32_t> teams{teamIdNr};
    // The search starts at m_next, because the teams before it were either read or passed over.
    const auto at = std::find(m_expected.begin() + long(m_next), m_expected.end(), teamIdNr);
    if (at != m_expected.end()) {
        m_next = std::size_t(at - m_expected.begin());
        const std::size_t to = std::min(m_expected.size(), m_next + std::size_t(ReadAhead));
        teams.assign(m_expected.begin() + long(m_next), m_expected.begin() + long(to));
        m_next = to;
    }
    read(teams);
    found = m_read.find(teamIdNr);
    return found != m_read.end() ? found->second : m_none;
}

// Adds to m_read and removes nothing. At most ReadAhead teams can be given, since the statement
// has only that many places.
void TErgTeamRunners::read(const std::vector<std::int32_t> &teams)
{
    const std::shared_ptr<db::Database> dbase = m_t.GetDatabase();
    if (!m_t.Active() || !dbase)
        throw db::EDatabaseError(QStringLiteral("Datenmenge ist geschlossen"));
    // The number of placeholders is fixed, so the statement text is the same for each batch and
    // the database can reuse the prepared statement.
    QString marks = QStringLiteral("?");
    for (int i = 1; i < ReadAhead; ++i)
        marks += QStringLiteral(", ?");
    const QString table = m_t.TableName();
    // In the order of the runner table's index by team and leg: the legs of
    // the range of RunnersOf; an empty number comes as -1, as the runner row
    // prints it.
    db::StatementCache::Loan q = dbase->statement(
        QStringLiteral("SELECT \"StIdNr\", \"LNr\", \"IdNr\", \"Var\", \"Name\", \"Vorname\", IFNULL(\"Jgg\", -1), "
                       "IFNULL(\"SIKartenNr\", -1) FROM %1 WHERE \"LNr\" BETWEEN 1 AND 10 AND \"StIdNr\" IN (%2) "
                       "ORDER BY \"StIdNr\", \"LNr\", rowid")
            .arg(db::quoteIdent(table), marks),
        table);
    for (int i = 0; i < ReadAhead; ++i) {
        if (std::size_t(i) < teams.size()) {
            q->bindInt(i, teams[std::size_t(i)]);
            // This creates the entry even for a team without runners, so that an empty result is
            // remembered and not queried again.
            m_read[teams[std::size_t(i)]].reserve(std::size_t(MaxLegs));
        } else {
            q->bindNull(i); // matches nothing
        }
    }
    std::vector<TErgListedRunner> *runners = nullptr;
    std::int32_t team = 0;
    while (q->step()) {
        const auto stIdNr = std::int32_t(q->intValue(0));
        // Rows come sorted by team, so the map is searched only when the team changes. The null
        // test handles the first row, whatever its team number.
        if (!runners || stIdNr != team) {
            team = stIdNr;
            runners = &m_read[team];
        }
        TErgListedRunner r;
        r.Row.IdNr = std::int32_t(q->intValue(2));
        r.Row.LNr = int(q->intValue(1));
        r.Var = q->text(3);
        r.Row.Name = q->text(4);
        r.Row.Vorname = q->text(5);
        r.Row.Jgg = int(q->intValue(6));
        r.Row.SIKartenNr = int(q->intValue(7));
        runners->push_back(std::move(r));
    }
}

// The ids are read once, here; cards stored later are not seen by Has. Several rows of one runner
// count once, as the ids form a set.
TErgStoredCards::TErgStoredCards(db::Table &siTeiln)
{
    const QString table = siTeiln.TableName();
    QSqlQuery q = siTeiln.GetDatabase()->run(QStringLiteral("SELECT \"IdNr\" FROM \"%1\" WHERE \"SICnt\" > 0 AND "
                                                            "\"SIKartenNr\" > 0")
                                                 .arg(table),
                                             {}, table);
    while (q.next())
        m_ids.insert(std::int32_t(q.value(0).toLongLong()));
}

TErgCardTables CardTables(const TErgRowListTables &tables)
{
    // The values are matched by position, so their order must follow the members of
    // TErgCardTables. Only references are passed on; the tables must outlive the result.
    return {tables.teiln, tables.teilnSt, tables.kat, tables.bahnen, tables.bahnTeil, tables.siTeiln,
            tables.posReserv};
}

} // namespace rdesk
