// Interface lines of teams and runners (TRlyWKDaten): the team line with one
// leg group per runner, the per-leg runner lines and their format lines.

#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/WKInterface.h"
#include "data/WKInterfaceXml.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace rdesk {

namespace {

// FieldByName hands back a reference, so callers have no null pointer to test. A column that may
// not exist has to go through FindField instead, as legGroup does for the finish times.
db::Field &fld(db::DataSet &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

void timeColumn(const TInterfaceOptions &options, TInterfaceLine &line, WKZeit t, int format)
{
    line.Bare(InterfaceTime(options, t, format), 11, TColAlign::Right);
}

void statusColumn(TInterfaceLine &line, int status)
{
    line.Bare(IntToRptStr(status, true), 2, TColAlign::Right);
}

// The club columns Abk, Ort, Nat of the team's club (empty when missing).
void clubColumns(TInterfaceLine &line, db::DataSet &teiln, db::DataSet &club)
{
    const db::Field &clubNr = fld(teiln, "ClubNr");
    // The order of the tests matters: NULL and negative numbers are sorted out before the look-up,
    // and Locate moves the club table to the row that the three columns below read.
    const bool found = !clubNr.IsNull() && clubNr.AsInteger() >= 0
        && club.Locate(QStringLiteral("ClubNr"), clubNr.AsInteger());
    // All three columns are written even without a club. Leaving one out would shift every later
    // column against the titles.
    line.Quoted(found ? fld(club, "Abk").AsString() : QString(), 10);
    line.Quoted(found ? fld(club, "Ort").AsString() : QString(), 30);
    line.Quoted(found ? fld(club, "Nat").AsString() : QString(), 3);
}

// The category columns Katnr, Kurz, Lang, Rly_NoLegs. The number of legs is
// only written when the category table stands on the team's category.
void categoryColumns(TInterfaceLine &line, db::DataSet &teiln, db::DataSet &kat)
{
    const db::Field &katNr = fld(teiln, "KatNr");
    // NULL becomes -1, so a team without a category takes the same path as one with a negative
    // number.
    const int nr = katNr.IsNull() ? -1 : katNr.AsInteger();
    line.Int(katNr, 5);
    line.Quoted(KatKurzById(nr, kat), 6);
    line.Quoted(KatLangById(nr, kat), 20);
    // There is no Locate here: the check relies on where the table stands after the calls above.
    // With team category 7 and the table on row 3 the column stays empty rather than showing the
    // legs of category 3. The test for nr >= 0 keeps a team without a category from matching a
    // row.
    const bool onCategory = nr >= 0 && !kat.IsEmpty() && fld(kat, "KatNr").AsInteger() == nr;
    line.Bare(onCategory ? FieldIntToRptStr(fld(kat, "AnzL"), true) : QString(), 5, TColAlign::Right);
}

// Appends the eleven columns of one runner to the team's line. The runner table must stand on the
// runner; its LNr then selects the leg's data in the team row. The column order has to match the
// title group in WriteTeilnHeader.
void legGroup(const TInterfaceOptions &options, TRlyWKDaten &daten, TInterfaceLine &line, int format, db::DataSet &teiln, db::DataSet &runner,
              db::DataSet &kat)
{
    const int leg = fld(runner, "LNr").AsInteger();
    line.Text(fld(runner, "Name"), 24);
    line.Text(fld(runner, "Vorname"), 16);
    line.Int(fld(runner, "Jgg"), 2);
    line.Bare(FieldSexToRptStr(fld(runner, "Maennlich")), 3, TColAlign::Left);
    timeColumn(options, line, daten.LegStartTime(leg, teiln, kat), format);
    // LNr 2 reads the team's field Ziel2. A leg number without such a field gives NoTime, just as
    // a NULL value does.
    const db::Field *finish = teiln.FindField(QStringLiteral("Ziel") + QString::number(leg));
    timeColumn(options, line, finish && !finish->IsNull() ? finish->AsInteger() : NoTime, format);
    int status = 0;
    // LegResult also fills the status, so it has to run before the status column is written.
    timeColumn(options, line, daten.LegResult(leg, teiln, kat, status), format);
    statusColumn(line, status);
    line.Int0(fld(runner, "SIKartenNr"), 8);
    line.Flag(fld(runner, "MietSIKarte"), 1);
    line.Text(fld(runner, "DBIdNr"), 8);
}

} // namespace

// Builds the line strictly from left to right: 23 team columns in the order of WriteTeilnHeader,
// then one group per runner. The team table must stand on the team. The course parts are used only
// for XML.
QString TRlyWKDaten::WriteTeilnRecord(const TInterfaceOptions &options, TWKZeitTyp format, db::DataSet &teiln, db::DataSet &teilnSt,
                                      db::DataSet &club, db::DataSet &kat, db::DataSet *bahnTeil)
{
    if (options.IsXml())
        return XmlTeilnRecord(options, *this, format, teiln, teilnSt, club, kat, bahnTeil);

    TInterfaceLine line(options);
    line.Int0(fld(teiln, "StartNr"), 5);
    line.Text(fld(teiln, "StBez"), 10);
    line.Int0(fld(teiln, "StBlock"), 5);
    line.Flag(fld(teiln, "AKKen"), 1);
    timeColumn(options, line, LegStartTime(1, teiln, kat), format);
    bool emergency = false;
    int status = 0;
    // A standing after leg 2 computes the team time over two legs; 0 means all legs up to MaxLegs.
    // This limits the team time and status only: the leg groups below still cover later runners.
    const int legs = options.StandingLegs > 0 ? options.StandingLegs : MaxLegs;
    timeColumn(options, line, ComputeTeamResult(legs, teiln, kat, emergency, status), format);
    statusColumn(line, status);
    line.Int(fld(teiln, "ClubNr"), 5);
    clubColumns(line, teiln, club);
    categoryColumns(line, teiln, kat);
    for (const char *n : {"Num1", "Num2", "Num3"})
        line.Int(fld(teiln, n), 5);
    for (const char *t : {"Text1", "Text2", "Text3"})
        line.Text(fld(teiln, t), 20);
    // A NULL fee leaves the column empty, which keeps it distinct from a fee of zero.
    const db::Field &fee = fld(teiln, "IstStartgeld");
    line.Quoted(fee.IsNull() ? QString() : InterfaceMoney(fee.AsFloat()), 12, TColAlign::Right);
    line.Flag(fld(teiln, "Bezahlt"), 1);
    // Each call appends to the same line, so its length depends on the number of runners: five
    // give 23 + 5 * 11 = 78 columns.
    ForEachTeamRunner(teiln, teilnSt, [&] { legGroup(options, *this, line, format, teiln, teilnSt, kat); });
    return line.Line();
}

QString TRlyWKDaten::WriteTeilnHeader(const TInterfaceOptions &options)
{
    QStringList keys{QStringLiteral("Stnr"), QStringLiteral("Bez"), QStringLiteral("Block"),
                     QStringLiteral("AK_notclass"), QStringLiteral("Start"), QStringLiteral("Zeit"),
                     QStringLiteral("Wertung"), QStringLiteral("Club-Nr."), QStringLiteral("Abk"),
                     QStringLiteral("Ort"), QStringLiteral("Nat"), QStringLiteral("Katnr"),
                     QStringLiteral("Kurz"), QStringLiteral("Lang"), QStringLiteral("Rly_NoLegs")};
    QStringList titles;
    for (const QString &key : keys)
        titles << Translate(key);
    // The free fields are named by literals, not translated.
    titles << QStringLiteral("Num1") << QStringLiteral("Num2") << QStringLiteral("Num3")
           << QStringLiteral("Text1") << QStringLiteral("Text2") << QStringLiteral("Text3");
    titles << Translate(QStringLiteral("Startgeld")) << Translate(QStringLiteral("Bezahlt"));
    const QStringList group{QStringLiteral("Nachname"), QStringLiteral("Vorname"), QStringLiteral("Jg"),
                            QStringLiteral("G_Sex"),    QStringLiteral("Start"),   QStringLiteral("Ziel"),
                            QStringLiteral("Zeit"),     QStringLiteral("Wertung"), QStringLiteral("Chip"),
                            QStringLiteral("Gemietet"), QStringLiteral("Datenbank Id")};
    // Titles are written for three groups whatever the team size, which makes 23 + 33 = 56, plus
    // the closing one that stands for all further groups.
    for (int i = 0; i < 3; ++i) {
        for (const QString &key : group)
            titles << Translate(key);
    }
    titles << Translate(QStringLiteral("(und weitere)..."));
    return JoinTitles(options, titles);
}

// Returns one line per runner of the team. The time format and the club table are not needed, so
// those parameters have no name.
QString TRlyWKDaten::WriteTeilnStRecord(const TInterfaceOptions &options, TWKZeitTyp, db::DataSet &teiln, db::DataSet &teilnSt, db::DataSet &,
                                        db::DataSet &kat, db::DataSet &adress)
{
    // In XML this gives text only for the entry list; for other lists the result is empty.
    if (options.IsXml())
        return XmlTeilnStRecord(options, teiln, teilnSt, kat, adress);

    QStringList lines;
    ForEachTeamRunner(teiln, teilnSt, [&] {
        // A fresh line for each runner, unlike the team record, where all runners share one.
        TInterfaceLine line(options);
        line.Int0(fld(teiln, "StartNr"), 5);
        line.Int(fld(teilnSt, "LNr"), 5);
        line.Text(fld(teilnSt, "Name"), 24);
        line.Text(fld(teilnSt, "Vorname"), 16);
        line.Int(fld(teilnSt, "Jgg"), 2);
        line.Bare(FieldSexToRptStr(fld(teilnSt, "Maennlich")), 3, TColAlign::Left);
        line.Int0(fld(teilnSt, "SIKartenNr"), 8);
        line.Flag(fld(teilnSt, "MietSIKarte"), 1);
        line.Text(fld(teilnSt, "DBIdNr"), 8);
        // Fills the columns under the last eight titles of WriteTeilnStHeader, after the nine
        // written above.
        WriteAdressColumnsOf(line, fld(teilnSt, "AdressIdNr"), adress);
        lines << line.Line();
    });
    // CR LF stands between the lines but not after the last one; a team without runners gives an
    // empty string.
    return lines.join(QStringLiteral("\r\n"));
}

QString TRlyWKDaten::WriteTeilnStHeader(const TInterfaceOptions &options)
{
    return JoinTranslatedTitles(options, {QStringLiteral("Stnr"), QStringLiteral("Lnr"), QStringLiteral("Nachname"),
                                 QStringLiteral("Vorname"), QStringLiteral("Jg"), QStringLiteral("G_Sex"),
                                 QStringLiteral("Chip"), QStringLiteral("Gemietet"), QStringLiteral("Datenbank Id"),
                                 QStringLiteral("Adr. Name"), QStringLiteral("Strasse"), QStringLiteral("Zeile2"),
                                 QStringLiteral("PLZ"), QStringLiteral("Ort"), QStringLiteral("Tel"),
                                 QStringLiteral("Fax"), QStringLiteral("EMail")});
}

} // namespace rdesk
