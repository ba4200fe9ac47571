/*
 * Builds the provisional result list for automatic printing and the statistics list, handing
 * finished rows to an IErgListOutput. In the automatic list a category goes through selection,
 * comparison of its counts with the marks of its last print, output, and storing of the new marks,
 * in that order. The row builders read the same category table, so the category row is located
 * again between these steps. Categories that drop out on the way leave no rows.
 */
#include "finish/results/ErgAutoList.h"

#include "finish/results/ErgTables.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"

#include "platform/Clock.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace {

const QString KatNrField = QStringLiteral("KatNr");
const QChar BoldCode(1);

// The rows of one printed category: heading, category text, the place walk.
void printCategory(const TErgSelection &selection, int legs, int teamsOfCategory, const TErgAutoOptions &options,
                   IErgListOutput &out)
{
    const QString katTx = out.LineHasColumns(4) ? out.KatTx() : QString();
    // Heading, optional category text and blank row take two or three rows, so 5 or 6 leaves three
    // more and the heading does not stand alone at the foot of a page.
    out.AddKeepTogether(katTx.isEmpty() ? 5 : 6);
    out.AddTitleRow(out.KatHeader(options.printTime, selection.Listed(), teamsOfCategory, legs));
    if (!katTx.isEmpty())
        out.AddLineRow(4, katTx);
    out.AddBlankRow();

    const bool twoLines = options.largeFont && options.veryLargeFont;
    for (const TErgListPlace &p : WalkPlaces(selection.list, options.walk)) {
        if (p.blankBefore)
            out.AddBlankRow();
        out.ReportMemRow(p.IdNr, p.place, legs, p.behind);
        // Both lines of a team have to stay on one page.
        if (twoLines)
            out.AddKeepTogether(2);
        out.AddLineRow(1, out.ErgZeile(p.IdNr, p.place, legs, 1));
        if (twoLines)
            out.AddLineRow(2, out.ErgZeile(p.IdNr, p.place, legs, 2));
    }
    for (int i = 0; i < 3; ++i)
        out.AddBlankRow();
}

void sayNothingNew(const TErgAutoOptions &options, IErgListOutput &out)
{
    // With print time 14:05 and leg 2 the untranslated text reads "Vorlaeufiges Ergebnis  14:05
    // nach Laeufer 2"; with leg 0 the ending is left off.
    QString head = BoldCode + Translate(QStringLiteral("Vorlaeufiges Ergebnis")) + QStringLiteral("  ") +
                   options.printTime;
    if (options.selectedLeg > 0)
        head += QStringLiteral("   ") + Translate(QStringLiteral("nach Laeufer")) + QLatin1Char(' ') +
                QString::number(options.selectedLeg);
    out.AddBlankRow();
    out.AddRow(head);
    out.AddRow(BoldCode + Translate(QStringLiteral("+++ keine neuen Ergebnisse")));
}

} // namespace

QString ErgPrintTime()
{
    // The hours and minutes of the time of day: the short time of the
    // system's locale may carry seconds or AM/PM, so the last five
    // characters of the date and time text are not always them.
    return Clock::instance().timeOfDay().toString(QStringLiteral("HH:mm"));
}

TErgAutoResult BuildAutomaticList(TRlyWKDaten &daten, db::Table &kat, db::Table &teiln,
                                  const std::vector<int> &categories, const TErgAutoOptions &options,
                                  IErgListOutput &out)
{
    TErgAutoResult result;
    kat.SetIndexName(QString());
    // A range left on the table would hide categories from Locate.
    kat.CancelRange();
    teiln.SetIndexName(QString());
    teiln.SetFiltered(true);
    db::Field &anzL = kat.FieldByName(QStringLiteral("AnzL"));
    for (const int katNr : categories) {
        if (!kat.Locate(KatNrField, katNr))
            continue;   // removed meanwhile, or hidden (the reserve category)
        teiln.SetFilter(QStringLiteral("KatNr=") + QString::number(katNr));
        teiln.Refresh();
        const int legs = ProvisionalLegs(anzL.IsNull() ? 0 : anzL.AsInteger(), options.selectedLeg);
        TErgSelection selection;
        SelectProvisional(daten, teiln, kat, legs, options.select, selection);
        // The team rows may move the category table; the marks belong to this category.
        if (!kat.Locate(KatNrField, katNr))
            continue;
        // The marks are taken before the output. A card stored while the rows are being built is
        // therefore missing from them, and the next run can still see the difference.
        const TErgDrMarks now = MarksOf(selection);
        if (!CategoryChanged(ReadErgDr(kat, legs), now))
            continue;
        printCategory(selection, legs, teiln.RecordCount(), options, out);
        if (!kat.Locate(KatNrField, katNr))
            continue;
        WriteErgDr(kat, legs, now);
        result.printed.push_back(katNr);
    }
    if (result.printed.empty())
        sayNothingNew(options, out);
    return result;
}

TErgStatistik BuildStatistikList(TRlyWKDaten &daten, db::Table &teiln, db::Table &kat, IErgListOutput &out)
{
    teiln.SetIndexName(QString());
    // The automatic list leaves a category filter on this table, which would limit the counts to
    // that one category.
    teiln.SetFilter(QString());
    teiln.Refresh();
    const TErgStatistik counts = CountStatistik(daten, teiln, kat);
    out.AddBlankRow();
    out.AddBlankRow();
    for (const TErgStatistikRow &row : StatistikRows(counts)) {
        out.AddLineRow(1, out.StatistikZeile(row.label, row.count));
        out.AddBlankRow();
    }
    return counts;
}

} // namespace rdesk
