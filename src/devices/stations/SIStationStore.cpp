/*
 * Turns a station's read-out into database rows and computes the event time of its punches.
 * StoreStationReadOut replaces the station's earlier rows through DeleteStationRows inside one
 * transaction, then writes the station row and its punches. Each punch keeps the raw day and clock
 * time beside the computed time, so RecalcPunchTimes can compute it again when the event settings
 * change. Both use StationPunchTime, which keeps stored and recalculated times consistent. The
 * tables must be open, and callers supply the settings, normally from TStationTimes::Current.
 */
#include "devices/stations/SIStationStore.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/WKCfg.h"
#include "data/NavWKDaten.h"
#include "devices/cards/SIKarten.h"
#include "devices/sportident/SIV3Driv.h"
#include "platform/Clock.h"
#include "platform/db/Db.h"

namespace rdesk {

namespace {

// An invalid date is stored as 0, so the date columns always receive a number.
double daysOrZero(const QDateTime &d)
{
    return d.isValid() ? DateTimeToDays(d) : 0.0;
}

} // namespace

// Without an open event the defaults of the struct remain: weekday 6, zero time 0 and no use of
// the weekday. An unset zero time also becomes 0, so it never enters the calculation as NoTime.
TStationTimes TStationTimes::Current()
{
    TStationTimes t;
    if (UrWKCfg) {
        t.ZeroWeekday = WeekdayOfDays(UrWKCfg->ZTDate);
        t.ZeroTime = UrWKCfg->ZT < NoTime ? UrWKCfg->ZT : 0;
        t.UseWeekday = UrWKCfg->SC6UseWeekday;
    }
    return t;
}

WKZeit StationPunchTime(const TStationTimes &times, int day, WKZeit time)
{
    // A station time error (or no time) has no event time.
    if (time < 0 || time >= NoTime)
        return NoTime;
    // The day only has a meaning relative to the zero weekday, so both go into the conversion. A
    // result below 0 lies before the event's zero point and becomes NoTime.
    const WKZeit w = DayTimeToWKZeit(times.ZeroWeekday, times.ZeroTime, day, time, times.UseWeekday);
    return w < 0 ? NoTime : w;
}

void DeleteStationRows(int boardNumber, db::Table &siStation, db::Table &siPunch)
{
    const QString oldFilter = siPunch.Filter();
    const bool wasFiltered = siPunch.Filtered();
    // For station 12345 the filter is BoardNumber=12345, so the deleting loop below sees only the
    // punches of that station.
    siPunch.SetFilter(QStringLiteral("BoardNumber=%1").arg(boardNumber));
    siPunch.SetFiltered(true);
    // Puts the caller's filter back when the function is left, also by an exception.
    struct Restore
    {
        db::Table &t;
        QString filter;
        bool filtered;
        ~Restore()
        {
            // A destructor that threw while another exception is unwinding would end the program,
            // so errors are dropped here.
            try {
                t.SetFiltered(false);
                t.SetFilter(filter);
                t.SetFiltered(filtered);
            } catch (...) {
            }
        }
    } restore{siPunch, oldFilter, wasFiltered};
    siPunch.Refresh();
    siPunch.First();
    // Each deletion shrinks the filtered set, so the loop needs no Next and ends when the set is
    // empty.
    while (!siPunch.IsEmpty())
        siPunch.Delete();
    if (siStation.Locate(QStringLiteral("BoardNumber"), boardNumber))
        siStation.Delete();
}

int StoreStationReadOut(const TPostenDaten &s, const TOnlineStempelList &punches, const TStationTimes &times,
                        db::Table &siStation, db::Table &siPunch)
{
    const TStationModeEntry &mode = s.Modes[1];
    // Opened before the deletion, so that a later error brings the earlier rows of the station
    // back as well.
    db::Transaction tx(*siStation.GetDatabase());
    try {
        DeleteStationRows(s.BoardNumber, siStation, siPunch);

        siStation.Append();
        // The defaults come first, so that the values read from the station overwrite them.
        if (NavWKDaten)
            NavWKDaten->SetSIStationDefaults(siStation);
        auto set = [&siStation](const char *name, const QVariant &v) {
            siStation.FieldByName(QString::fromLatin1(name)).SetValue(v);
        };
        set("BoardNumber", s.BoardNumber);
        set("SILesezeit", DateTimeToDays(Clock::instance().now()));
        set("MCNumber", s.MCNumber);
        set("BoardVersion", int(s.BoardVersion));
        set("HWFunction", int(s.HWFunction));
        set("SoftVersion", s.SoftVersion.left(10));
        set("ProdDate", daysOrZero(s.ProdDate));
        set("CfgValid", s.CfgValid);
        set("BMS", int(s.BMS));
        set("Cfg0", int(s.Cfg0));
        set("Cfg1", int(s.Cfg1));
        set("ActiveOn", s.ActiveOn);
        set("RSPower", s.RSPower);
        set("ExtTimer", s.ExtTimer);
        set("RFModule", s.RFModule);
        set("RTClock", s.RTClock);
        set("StationStatus", int(s.StationStatus));
        set("SCA", int(s.SCA));
        set("BattKap", s.BattKap);
        set("BattVerbrauch", s.BattVerbrauch);
        set("BattDatum", daysOrZero(s.BattDatum));
        set("SC", int(mode.SC));
        set("SCTraining", mode.SCTraining ? 1 : 0);
        set("ModeId", int(mode.ModeId));
        set("CodeNr", int(mode.CodeNr));
        set("CPCAutosend", mode.CPCAutosend);
        set("WeckZeit", daysOrZero(mode.WeckZeit));
        set("EndeZeit", daysOrZero(mode.EndeZeit));
        siStation.Post();

        // Asked for once and then counted up locally. With a first id of 10, three punches get 10
        // for the last, 11 for the middle and 12 for the first.
        int id = NextAutoId(siPunch, QString(), 1);
        for (int i = punches.Count() - 1; i >= 0; --i) {
            const TOnlineStempel &p = *punches[i];
            siPunch.Append();
            if (NavWKDaten)
                NavWKDaten->SetSIPunchDefaults(siPunch);
            siPunch.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id++);
            siPunch.FieldByName(QStringLiteral("BoardNumber")).SetAsInteger(s.BoardNumber);
            // Code and mode belong to the station, not to the punch, so all rows get the same
            // values from mode entry 1.
            siPunch.FieldByName(QStringLiteral("SIP")).SetAsInteger(mode.CodeNr);
            siPunch.FieldByName(QStringLiteral("ModeId")).SetAsInteger(mode.ModeId);
            siPunch.FieldByName(QStringLiteral("SITag")).SetAsInteger(p.Weekday);
            siPunch.FieldByName(QStringLiteral("SIZeit")).SetAsInteger(p.Time);
            siPunch.FieldByName(QStringLiteral("WKZeit")).SetAsInteger(StationPunchTime(times, p.Weekday, p.Time));
            siPunch.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(p.CardNumber);
            siPunch.Post();
        }
        tx.commit();
    } catch (...) {
        // A row still being inserted or edited is cancelled, so neither table stays in an edit
        // state after the error. A failing Cancel must not replace the error raised again below.
        for (db::Table *t : {&siStation, &siPunch}) {
            try {
                if (t->State() == db::DataSetState::Insert || t->State() == db::DataSetState::Edit)
                    t->Cancel();
            } catch (...) {
            }
        }
        throw; // the transaction guard rolls everything back
    }
    // Only after the commit do both tables reload, so they show the stored rows.
    siStation.Refresh();
    siPunch.Refresh();
    return punches.Count();
}

int RecalcPunchTimes(const TStationTimes &times, db::Table &siPunch)
{
    int changed = 0;
    db::Transaction tx(*siPunch.GetDatabase());
    siPunch.First();
    while (!siPunch.Eof()) {
        const WKZeit w = StationPunchTime(times, siPunch.FieldByName(QStringLiteral("SITag")).AsInteger(),
                                          siPunch.FieldByName(QStringLiteral("SIZeit")).AsInteger());
        // Comparing first avoids needless writes and makes the result count real changes only. An
        // exception leaves the function without the commit, so no partial recalculation is kept.
        if (siPunch.FieldByName(QStringLiteral("WKZeit")).AsInteger() != w) {
            siPunch.Edit();
            siPunch.FieldByName(QStringLiteral("WKZeit")).SetAsInteger(w);
            siPunch.Post();
            ++changed;
        }
        siPunch.Next();
    }
    tx.commit();
    return changed;
}

} // namespace rdesk
