#include "finish/results/ErgSplitRows.h"

#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyTeamRows.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"

#include "devices/cards/SIKartenDB.h"

#include "platform/db/Table.h"
#include "report/RptGrids.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

namespace rdesk {

namespace {

const QString Missing = QStringLiteral("???");

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

bool storedPlaceMode(int mode)
{
    return mode == 4 || mode == 42;
}

bool categoryMode(int mode)
{
    return mode == 4 || mode == 43 || mode == 72;
}

// The place cell: the stored place in the lists of teams and clubs, else the
// list's place; a team out of competition shows "AK_notclass" there, or here
// when the list gives it no place.
QString placeText(TZwZeitCache::TRowFields &f, int mode, int place)
{
    const bool ak = f.akKen.AsBoolean();
    if (storedPlaceMode(mode)) {
        if (ak)
            return Translate(QStringLiteral("AK_notclass"));
        return IntToRptStr(intOr(f.pl(), -1), false);
    }
    if (place < 0)
        return ak ? Translate(QStringLiteral("AK_notclass")) : QString();
    return QString::number(place);
}

// TRlyWKDaten::LegResult of leg `leg` of the team row (the category table
// moves to the team's category as there), with the category's start read
// once per list.
WKZeit legResult(TZwZeitCache::TRowFields &f, TZwZeitCache &cache, db::DataSet &kat, int leg, int &status)
{
    TTeamLegs legs;
    try {
        legs.times = f.legs->read(leg);
        legs.katFound = LocateTeamCategory(f.teiln, kat);
        if (legs.katFound)
            legs.kat = cache.KatStart(f.katNr.AsInteger(), kat);
    } catch (const std::exception &) {
        legs.katFound = false;
    }
    return legs.Result(leg, status);
}

// TeamDisplayName of the team row, with the club names read once per list.
QString teamName(TZwZeitCache::TRowFields &f, TZwZeitCache &cache, db::DataSet &club)
{
    try {
        const QString &clubText = cache.ClubName(f.clubNr.IsNull() ? -1 : f.clubNr.AsInteger(), club);
        return TeamDisplayName(clubText, f.stBez.AsString());
    } catch (const std::exception &) {
        return MissingText;
    }
}

// Length, climb (empty when 0) and variant letters of the runner's course
// (`bahnNr`, read by the caller when the category was found); empty without
// variant or course data, the letters alone without category.
QString courseText(const TErgRowListTables &t, int bahnNr, bool katFound, TZwZeitCache &cache)
{
    const QString var = cache.Fields(t.teiln, t.teilnSt, t.siTeiln).var.AsString();
    if (var.isEmpty())
        return {};
    if (!katFound)
        return var;
    if (bahnNr <= 0)
        return {};
    return cache.CourseData(t.daten, bahnNr, var, t.bahnTeil).text;
}

// A row of a layout line filled cell by cell, as TReportGrid::SetLineCell
// fills it, and joined once at the end. It keeps the texts it is given by
// address: they live until the row is taken. The split-time columns are
// written straight from the card's cells.
class TLineCells
{
public:
    explicit TLineCells(const TRptLabelListe &line)
        : m_line(line), m_cells(std::size_t(line.Count()), nullptr), m_splitOf(std::size_t(line.Count()), -1)
    {
        // The split-time columns: the visible ones with their field id, in
        // order (TRptLabelListe::IndexOf of the k-th).
        for (int i = 0; i < line.Count(); ++i) {
            const TRptLabel &l = line.Label(i);
            if (l.Visible && l.FieldId == ZwZeitFieldId)
                m_splitOf[std::size_t(i)] = m_splitCount++;
        }
        m_set.reserve(16);
    }

    void Set(const QString &value, int fieldId, int k) { setAt(m_line.IndexOf(fieldId, k), value, fieldId, k); }
    // The split-time columns, from the first: columns [first, end) of row
    // `kind` of the card's cells.
    void SetSplits(const TZwZeitCells &cells, TZwZeitCells::TRowKind kind, int first, int end)
    {
        m_splits = {&cells, kind, first, end};
    }
    void Clear()
    {
        m_set.clear();
        std::fill(m_cells.begin(), m_cells.end(), nullptr);
        m_splits = {};
        m_tab = false;
    }
    // Every cell followed by a TAB.
    QString Row() const
    {
        if (m_tab)
            return rowCellByCell();
        const int splits = m_splits.cells ? m_splits.end - m_splits.first : 0;
        qsizetype size = qsizetype(m_cells.size()) + 12 * qsizetype(splits);   // a split-time cell: about 12 letters
        for (const QString *c : m_cells)
            size += c ? c->size() : 0;
        QString row;
        row.reserve(size);
        for (std::size_t i = 0; i < m_cells.size(); ++i) {
            if (const QString *c = m_cells[i]) {
                row += *c;
            } else if (const int k = m_splitOf[i]; k >= 0 && k < splits) {
                const qsizetype at = row.size();
                m_splits.cells->Append(row, m_splits.kind, m_splits.first + k);
                if (row.indexOf(u'\t', at) >= 0)
                    return rowCellByCell();   // a translated text with a TAB
            }
            row += u'\t';
        }
        return row;
    }

private:
    void setAt(int i, const QString &value, int fieldId, int k)
    {
        m_set.push_back({&value, fieldId, k});
        if (i >= 0)
            m_cells[std::size_t(i)] = &value;
        m_tab = m_tab || value.contains(u'\t');
    }

    // A text with a TAB moves the cells after it: filled as the grid fills
    // a row, one cell after the other, the split-time columns last.
    QString rowCellByCell() const
    {
        QString row = m_line.EmptyRow();
        for (const TSet &c : m_set)
            m_line.SetCell(row, *c.value, c.fieldId, c.k);
        if (m_splits.cells) {
            for (int k = 0; k < m_splits.end - m_splits.first && k < m_splitCount; ++k) {
                QString text;
                m_splits.cells->Append(text, m_splits.kind, m_splits.first + k);
                m_line.SetCell(row, text, ZwZeitFieldId, k + 1);
            }
        }
        return row;
    }

    struct TSet
    {
        const QString *value;
        int fieldId;
        int k;
    };
    struct TSplits
    {
        const TZwZeitCells *cells = nullptr;
        TZwZeitCells::TRowKind kind = TZwZeitCells::Controls;
        int first = 0;
        int end = 0;
    };
    const TRptLabelListe &m_line;
    std::vector<const QString *> m_cells;
    std::vector<int> m_splitOf;   // per column: which split-time column it is, -1 for none
    int m_splitCount = 0;
    std::vector<TSet> m_set;
    TSplits m_splits;
    bool m_tab = false;
};

} // namespace

bool AddZwZeitRows(TReportGrid &grid, const TErgRowListTables &t, const TErgSplitRowSettings &s,
                   TDBSITeilnSatz &card, const TLNrKombi &item, int place, const TSITeilnSatz *best,
                   TZwZeitCache *cache)
{
    std::optional<TZwZeitCache> own;
    if (!cache)
        cache = &own.emplace();
    if (!LoadZwZeitCard(card, item, s.card, CardTables(t), cache))
        return false;
    // LoadZwZeitCard leaves the team and the runner current.
    TZwZeitCache::TRowFields &f = cache->Fields(t.teiln, t.teilnSt, t.siTeiln);
    const int katNr = intOr(f.katNr, -1);
    const TZwZeitCache::TKat &kat = cache->Kat(katNr, t.kat);
    const bool katFound = kat.found;
    const QString katLang = katFound ? kat.lang : Missing;
    const QString katKurz = katFound ? kat.kurz : Missing;
    const int bahnNr = katFound && item.LNr >= 1 && item.LNr <= MaxLegs ? kat.bahnNr[std::size_t(item.LNr - 1)] : 0;

    int legStatus = 0;
    const WKZeit legTime = legResult(f, *cache, t.kat, item.LNr, legStatus);
    const QString teamText = s.mode == 42 ? katLang + QLatin1Char(' ') + f.stBez.AsString()
                                          : teamName(f, *cache, t.club);
    const QString course = s.mode == 72 ? QString() : courseText(t, bahnNr, katFound, *cache);

    // The left part of the first block.
    const QString legText = FormatStatusOrTime(legTime, legStatus, s.timeFormat);
    const QString placeCell = placeText(f, s.mode, place);
    const QString startNr = FieldIntToRptStr(f.startNr, false);
    const QString name = PersonName(f.name.AsString(), f.vorname.AsString(), s.nameLayout);
    const QString legNr = QString::number(item.LNr);

    const TZwZeitCells cells(card, best, s.splitColumns, place);
    grid.AddKeepTogether(std::uint8_t(std::min(cells.KeepTogether(), 255)));
    TLineCells row(grid.Line(1));
    for (int b = 0; b < cells.BlockCount(); ++b) {
        const bool first = b == 0;
        const int from = cells.BlockFirst(b);
        const int to = cells.BlockEnd(b);
        row.Clear();
        if (first) {
            row.Set(legText, esfLegResult, 0);
            row.Set(placeCell, esfPlace, 0);
            row.Set(startNr, esfStartNr, 0);
            row.Set(name, esfName, 0);
            if (categoryMode(s.mode)) {
                row.Set(katLang, esfKatLang, 0);
                row.Set(katKurz, esfKatKurz, 0);
            }
        }
        row.SetSplits(cells, TZwZeitCells::Controls, from, to);
        grid.AddLineRow(1, row.Row());

        row.Clear();
        if (first) {
            row.Set(legNr, esfStartNr, 0);
            row.Set(teamText, esfName, 0);
        }
        row.SetSplits(cells, TZwZeitCells::Running, from, to);
        grid.AddLineRow(1, row.Row());

        row.Clear();
        if (first && !course.isEmpty())
            row.Set(course, esfName, 0);
        row.SetSplits(cells, TZwZeitCells::Splits, from, to);
        grid.AddLineRow(1, row.Row());
    }
    return true;
}

QString BahnHeaderRow(const TReportGrid &grid, const TErgRowListTables &t, int mode, bool largeFont,
                      const QString &printTime, int listed, int total, const QString &kombi, int leg)
{
    QString row;
    grid.NewHeaderRow(row);
    const QString bez = t.bahnen.IsEmpty() ? Missing : t.bahnen.FieldByName(QStringLiteral("Bez")).AsString();
    const QString gap = QStringLiteral("  ");
    if (mode == 11 || mode == 13 || mode == 15) {
        grid.SetHeaderCell(row,
                           bez + gap + QLatin1Char('(') + QString::number(listed) + QLatin1Char('/') +
                               QString::number(total) + QLatin1Char(')'),
                           esfBahnBez, 0);
        grid.SetHeaderCell(row,
                           largeFont ? printTime : Translate(QStringLiteral("Vorlaeufiges Ergebnis")) + gap + printTime,
                           esfLegResult, 0);
        grid.SetHeaderCell(row, Translate(QStringLiteral("nach Laeufer")) + gap + QString::number(leg), esfLNr, 0);
    } else if (mode == 62 || mode == 72) {
        grid.SetHeaderCell(row, bez, esfBahnBez, 0);
        double km = 0;
        int hm = 0;
        int controls = 0;
        if (!t.bahnen.IsEmpty())
            t.daten.BahnTeilData(intOr(t.bahnen.FieldByName(QStringLiteral("BahnNr")), 0), t.bahnTeil, kombi, km, hm,
                                 controls);
        QString text = QString::number(km, 'f', 1) + QLatin1Char(' ') + Translate(QStringLiteral("km_Kilometer"));
        if (hm > 0)
            text += gap + QString::number(hm) + QLatin1Char(' ') + Translate(QStringLiteral("Hm_Climbmeter"));
        if (!kombi.isEmpty())
            text = kombi + QLatin1Char(' ') + text;
        grid.SetHeaderCell(row, text, esfCourse, 0);
    } else {
        grid.SetHeaderCell(row, bez + gap + QLatin1Char('(') + QString::number(listed) + QLatin1Char(')'), esfBahnBez,
                           0);
    }
    return row;
}

void SetExtRunnerCells(const TReportGrid &grid, QString &row, const TErgExtRow &ext, int leg, int timeFormat)
{
    if (leg < 1 || leg > MaxLegs)
        return;
    const auto i = std::size_t(leg - 1);
    grid.SetLineCell(3, row, IntToRptStr(ext.PlN[i] > 0 ? ext.PlN[i] : -1, false), esfLegPlace, 0);
    grid.SetLineCell(3, row, ext.VarN[i], esfVar, 0);
    grid.SetLineCell(3, row, IntToRptStr(ext.VarPlN[i] > 0 ? ext.VarPlN[i] : -1, false), esfVarPlace, 0);
    grid.SetLineCell(3, row, ext.WZeitN[i] < NoTime ? FormatWKZeit(ext.WZeitN[i], timeFormat) : QString(),
                     esfChangeover, 0);
    grid.SetLineCell(3, row, IntToRptStr(ext.WPlN[i] > 0 ? ext.WPlN[i] : -1, false), esfPlace, 0);
}

} // namespace rdesk
