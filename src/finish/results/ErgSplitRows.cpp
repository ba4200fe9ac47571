#include "finish/results/ErgSplitRows.h"

#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"

#include "devices/cards/SIKartenDB.h"

#include "platform/db/Table.h"
#include "report/RptGrids.h"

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
QString placeText(const TErgRowListTables &t, int mode, int place)
{
    const bool ak = t.teiln.FieldByName(QStringLiteral("AKKen")).AsBoolean();
    if (storedPlaceMode(mode)) {
        if (ak)
            return Translate(QStringLiteral("AK_notclass"));
        return IntToRptStr(intOr(t.teiln.FieldByName(QStringLiteral("Pl")), -1), false);
    }
    if (place < 0)
        return ak ? Translate(QStringLiteral("AK_notclass")) : QString();
    return QString::number(place);
}

// Length, climb (empty when 0) and variant letters of the runner's course;
// empty without variant or course data, the letters alone without category.
QString courseText(const TErgRowListTables &t, int leg, bool katFound)
{
    const QString var = t.teilnSt.FieldByName(QStringLiteral("Var")).AsString();
    if (var.isEmpty())
        return {};
    if (!katFound)
        return var;
    const int bahnNr = intOr(t.kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)), 0);
    if (bahnNr <= 0)
        return {};
    double km = 0;
    int hm = 0;
    int controls = 0;
    t.daten.BahnTeilData(bahnNr, t.bahnTeil, var, km, hm, controls);
    if (controls <= 0 && km <= 0)
        return {};
    return QString::number(km, 'f', 1) + QLatin1Char(' ') + (hm > 0 ? QString::number(hm) : QString()) +
           QLatin1Char(' ') + var;
}

} // namespace

bool AddZwZeitRows(TReportGrid &grid, const TErgRowListTables &t, const TErgSplitRowSettings &s,
                   TDBSITeilnSatz &card, const TLNrKombi &item, int place, const TSITeilnSatz *best)
{
    if (!LoadZwZeitCard(card, item, s.card, CardTables(t)))
        return false;
    // LoadZwZeitCard leaves the team and the runner current.
    const int katNr = intOr(t.teiln.FieldByName(QStringLiteral("KatNr")), -1);
    const bool katFound = t.kat.Locate(QStringLiteral("KatNr"), katNr);
    const QString katLang = katFound ? t.kat.FieldByName(QStringLiteral("KatLang")).AsString() : Missing;
    const QString katKurz = katFound ? t.kat.FieldByName(QStringLiteral("KatKurz")).AsString() : Missing;

    int legStatus = 0;
    const WKZeit legTime = t.daten.LegResult(item.LNr, t.teiln, t.kat, legStatus);
    const QString teamText = s.mode == 42
                                 ? katLang + QLatin1Char(' ') + t.teiln.FieldByName(QStringLiteral("StBez")).AsString()
                                 : TeamDisplayName(t.teiln, t.club);
    const QString course = s.mode == 72 ? QString() : courseText(t, item.LNr, katFound);

    const TZwZeitLayout layout = ZwZeitBlocks(card, best, s.splitColumns, place);
    grid.AddKeepTogether(std::uint8_t(std::min(layout.keepTogether, 255)));
    auto cells = [&](QString &row, const QStringList &texts) {
        for (int k = 0; k < texts.size(); ++k)
            grid.SetLineCell(1, row, texts.at(k), ZwZeitFieldId, k + 1);
    };
    bool first = true;
    for (const TZwZeitBlock &block : layout.blocks) {
        QString row;
        grid.NewLineRow(1, row);
        if (first) {
            grid.SetLineCell(1, row, FormatStatusOrTime(legTime, legStatus, s.timeFormat), esfLegResult, 0);
            grid.SetLineCell(1, row, placeText(t, s.mode, place), esfPlace, 0);
            grid.SetLineCell(1, row, FieldIntToRptStr(t.teiln.FieldByName(QStringLiteral("StartNr")), false),
                             esfStartNr, 0);
            grid.SetLineCell(1, row, PersonName(t.teilnSt, s.nameLayout), esfName, 0);
            if (categoryMode(s.mode)) {
                grid.SetLineCell(1, row, katLang, esfKatLang, 0);
                grid.SetLineCell(1, row, katKurz, esfKatKurz, 0);
            }
        }
        cells(row, block.controls);
        grid.AddLineRow(1, row);

        grid.NewLineRow(1, row);
        if (first) {
            grid.SetLineCell(1, row, QString::number(item.LNr), esfStartNr, 0);
            grid.SetLineCell(1, row, teamText, esfName, 0);
        }
        cells(row, block.running);
        grid.AddLineRow(1, row);

        grid.NewLineRow(1, row);
        if (first && !course.isEmpty())
            grid.SetLineCell(1, row, course, esfName, 0);
        cells(row, block.splits);
        grid.AddLineRow(1, row);
        first = false;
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
