/*
 * Turns records of the lost-card table into report rows and interface lines, and compares the
 * table with the runners of the event. The list row is the base of both reports: the event check
 * starts from it and adds the runner's details. The functions work on tables the caller has opened
 * and move their cursors, so a caller that needs its position must keep it itself.
 */
#include "devices/lostcards/NavSILost.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "data/WKZeit.h"
#include "frame/ShortDate.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace {

QString positive(int n)
{
    return n > 0 ? QString::number(n) : QString();
}

QString dateText(db::DataSet &siLost)
{
    return ShortDateText(siLost.FieldByName(QStringLiteral("Datum")).AsDateTime());
}

} // namespace

TLostCardRow LostCardListRow(db::DataSet &siLost)
{
    TLostCardRow row;
    row.Fields[lfDate] = dateText(siLost);
    row.Fields[lfCard] = positive(siLost.FieldByName(QStringLiteral("SIKartenNr")).AsInteger());
    row.Fields[lfText] = siLost.FieldByName(QStringLiteral("Text")).AsString();
    return row;
}

QString LostCardInterfaceLine(db::DataSet &siLost, int card, int kind, QChar separator, const QString &quote)
{
    // This moves the caller's cursor to the card, and the fields below are read from that record.
    if (!siLost.Locate(QStringLiteral("SIKartenNr"), card))
        return QStringLiteral("???");
    const QString date = FileDateText(siLost.FieldByName(QStringLiteral("Datum")).AsDateTime());
    const QString number = positive(siLost.FieldByName(QStringLiteral("SIKartenNr")).AsInteger());
    const QString text = siLost.FieldByName(QStringLiteral("Text")).AsString();
    switch (kind) {
    case lkCsv:
        // With separator ; and quote " a record becomes 01.05.2024;12345;"found"; including the
        // trailing separator. Quotes inside the remark are not doubled here.
        return date + separator + number + separator + quote + text + quote + separator;
    case lkSsd:
        return PadString(date, 10, 2) + PadString(number, 8, 2) + PadString(text, 60, 0);
    default:
        return date + number + text;
    }
}

TLostCardCheckSettings TLostCardCheckSettings::Current()
{
    // Without a program configuration or an open event the defaults of the struct stay in force.
    TLostCardCheckSettings s;
    if (RlyAppCfg) {
        s.NameLayout = RlyAppCfg->NameLayout;
        s.ClockTimes = RlyAppCfg->StZAbs;
        s.TimeFormat = RlyAppCfg->StZFormat;
    }
    if (UrWKCfg)
        s.ZeroTime = UrWKCfg->ZT;
    return s;
}

QList<TLostCardRow> LostCardCheckRows(db::DataSet &siLost, db::Table &teilnSt, db::Table &teiln, db::Table &kat,
                                      db::Table &club, const TLostCardCheckSettings &settings)
{
    QList<TLostCardRow> rows;
    for (siLost.First(); !siLost.Eof(); siLost.Next()) {
        const int card = siLost.FieldByName(QStringLiteral("SIKartenNr")).AsInteger();
        // Locate stops at one runner, so a lost card gives at most one row even if several runners
        // carry it. Cards nobody carries are skipped.
        if (!teilnSt.Locate(QStringLiteral("SIKartenNr"), card))
            continue;
        if (!teiln.Locate(QStringLiteral("IdNr"), teilnSt.FieldByName(QStringLiteral("StIdNr")).AsInteger()))
            continue;
        TLostCardRow row = LostCardListRow(siLost);
        row.Fields[lfTeam] = TeamDisplayName(teiln, club);
        const int katNr = teiln.FieldByName(QStringLiteral("KatNr")).AsInteger();
        row.Fields[lfCategory] = KatLangById(katNr, kat);
        row.Fields[lfRunner] = PersonName(teilnSt, settings.NameLayout);
        row.Fields[lfLeg] = positive(teilnSt.FieldByName(QStringLiteral("LNr")).AsInteger());
        row.Fields[lfStartNo] = positive(teiln.FieldByName(QStringLiteral("StartNr")).AsInteger());
        // The start time is read from the category table's current record, so that record is first
        // checked to be the runner's category. If it is not, the time counts as missing and the
        // field stays empty.
        const bool katFound = !kat.IsEmpty() && kat.FieldByName(QStringLiteral("KatNr")).AsInteger() == katNr;
        const WKZeit start = katFound ? kat.FieldByName(QStringLiteral("StartZ1")).AsInteger() : NoTime;
        // NoTime and anything above it means no start time; a start of 0 is a real time and is
        // printed.
        row.Fields[lfStartTime] = start >= NoTime       ? QString()
                                  : settings.ClockTimes ? FormatClockTime(settings.ZeroTime, start, settings.TimeFormat)
                                                      : FormatWKZeit(start, settings.TimeFormat);
        row.Fields[lfCard] = positive(teilnSt.FieldByName(QStringLiteral("SIKartenNr")).AsInteger());
        rows << row;
    }
    // An empty result still gives a printable report with one sentence between two blank rows.
    if (rows.isEmpty()) {
        TLostCardRow blank;
        blank.RowKind = TLostCardRow::Blank;
        TLostCardRow text;
        text.RowKind = TLostCardRow::Text;
        text.RowText = Translate(QStringLiteral("+++ Im Wettkampf werden keine verlorenen Chips verwendet."));
        rows << blank << text << blank;
    }
    return rows;
}

} // namespace rdesk
