#include "devices/cards/SIKarten.h"

#include "data/PmMLComp.h"
#include "data/WKCfg.h"

#include <QListWidget>

#include <algorithm>
#include <cmath>

namespace rdesk {

// ---- Punch lists ---------------------------------------------------------------

int TTeilnStempelList::AddStempel(int position, int code, WKZeit time)
{
    // The list keeps card order: a new punch goes to the end.
    const int index = Count();
    InsertStempel(index, position, code, time);
    return index;
}

void TTeilnStempelList::InsertStempel(int index, int position, int code, WKZeit time)
{
    std::unique_ptr<TTeilnStempel> p;
    if (m_spare.empty()) {
        p = std::make_unique<TTeilnStempel>();
    } else {
        p = std::move(m_spare.back());
        m_spare.pop_back();
    }
    p->Position = std::uint16_t(position);
    p->Code = std::uint16_t(code);
    p->Time = time;
    InsertAt(index, std::move(p));
}

void TTeilnStempelList::Clear()
{
    m_spare.reserve(m_spare.size() + std::size_t(Count()));
    while (Count() > 0)
        m_spare.push_back(TakeAt(Count() - 1));
}

void TTeilnStempelList::ClearPositions()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->Position = 0;
}

// ---- Course lists ---------------------------------------------------------------

void TCourseCodeList::Add(const QString &text, int reserve)
{
    TCourseCode c{text, reserve};
    c.Number = text.trimmed().toInt(&c.IsNumber);
    m_items.append(c);
}

int TCourseCodeList::Code(int i) const
{
    const TCourseCode &c = m_items.at(i);
    if (!c.IsNumber)
        throw ECourseCodeError(c.Text);
    return c.Number;
}

bool TCourseCodeList::Matches(int i, int code) const
{
    const int reserve = m_items.at(i).Reserve;
    return Code(i) == code || (reserve > 0 && reserve == code);
}

// ---- Settings and plain rules ----------------------------------------------------

TCardOptions TCardOptions::From(const TUrWKCfg &cfg)
{
    TCardOptions o;
    o.UseStart = cfg.UseStart;
    o.UseFinish = cfg.UseFinish;
    o.FinishType = cfg.FinishType;
    o.SC5Use12H = cfg.SC5Use12H;
    o.SC6UseWeekday = cfg.SC6UseWeekday;
    o.EmitFinishCode = cfg.EmitFinishCode;
    return o;
}

TCardOptions TCardOptions::Current()
{
    return UrWKCfg ? From(*UrWKCfg) : TCardOptions{};
}

TEventTiming TEventTiming::Current()
{
    TEventTiming t;
    if (UrWKCfg) {
        t.ZeroTime = UrWKCfg->ZT;
        t.ZeroDate = UrWKCfg->ZTDate;
        t.Options = TCardOptions::From(*UrWKCfg);
    }
    return t;
}

WKZeit DayTimeToWKZeit(int weekday, WKZeit zeroTime, int day, WKZeit time, bool useWeekday)
{
    const qint64 d = day < 0 ? 0 : day;
    qint64 r;
    if (weekday >= 0) {
        r = d * OneDay + time - (qint64(weekday) * OneDay + zeroTime);
        if (r < 0)
            r += OneWeek; // punched in the week before
    } else {
        r = d * OneDay + time;
    }
    if (r < 0)
        r = -1;
    if (!useWeekday && r >= 0)
        r %= OneDay;
    if (r >= NoTime)
        r = -1;
    return WKZeit(r);
}

int WeekdayOfDays(double days)
{
    // The date alone, as DaysToDateTime rounds it: without the local-time
    // conversion a date-time makes (every card record made runs this).
    double whole = std::trunc(days);
    if (std::llround(std::fabs(days - whole) * 86400000.0) >= 86400000)
        whole += days < 0 ? -1.0 : 1.0;
    return QDate(1899, 12, 30).addDays(qint64(whole)).dayOfWeek() % 7;
}

namespace {

// The time of a time record after `f`.
template <typename F>
void convertTime(TSITimeRecord &r, F f)
{
    r.Time = f(r.Time);
}

WKZeit clampSplit(WKZeit s)
{
    return (s < 0 || s >= NoTime) ? NoTime : s;
}

} // namespace

// ---- The record ------------------------------------------------------------------

TSITeilnSatz::TSITeilnSatz(int recNo, std::uint8_t timeFormat, double eventDate, WKZeit zeroTime,
                           bool showClockTime)
    : Options(TCardOptions::Current())
{
    LeadingZero = false;
    Init(timeFormat, zeroTime, eventDate, showClockTime);
    RecNo = recNo;
}

TSITeilnSatz::~TSITeilnSatz() = default;

void TSITeilnSatz::Init(std::uint8_t timeFormat, WKZeit zeroTime, double eventDate, bool showClockTime)
{
    TimeFormat = timeFormat;
    ShowClockTime = showClockTime;
    ZeroTime = zeroTime;
    ZeroTime12 = zeroTime % HalfDay;
    EventDate = eventDate;
    EventWeekday = WeekdayOfDays(eventDate);
    clearCard();
}

void TSITeilnSatz::clearCard()
{
    SCVersion = SC12Hour;
    ProdDatum = SILesezeit = SIManzeit = OwnerBirthDate = 0;
    CardStartNo = SIKartenNr = 0;
    SICnt = 0;
    PunchesNotKept = 0;
    SI5Byte = 0;
    SI5Word = 0;
    CardSeries = 0;
    CardStartNoLow = 0;
    OwnerFirstName.clear();
    OwnerLastName.clear();
    for (QString *s : {&OwnerSex, &OwnerClub, &OwnerCountry, &OwnerUserId, &OwnerPhone, &OwnerEMail,
                       &OwnerStreet, &OwnerCity, &OwnerZip})
        s->clear();
    ClearRec = CheckRec = StartRec = LastRec = FinishRec = EmptyTimeRecord();
    StartTime = FinishTime = NoTime;
    DayOffset = 0;
    Mispunched = false;
    Punches.Clear();
    ExtraPunches.Clear();
    SplitTimes.Clear();
    ClearCourse();
}

void TSITeilnSatz::ClearCourse()
{
    CourseCodes.Clear();
    FreeCodes.Clear();
    CodeCheckTyp = 0;
    CourseName.clear();
    CourseKm = 0;
    CourseHm = 0;
    NoCourse = false;
}

// ---- Time conversions ------------------------------------------------------------

WKZeit TSITeilnSatz::RelToZeroTime(WKZeit t) const
{
    if (t >= NoTime)
        return t;
    if (ZeroTime12 > t)
        t += HalfDay;
    const WKZeit r = DiffWKZeit(t, ZeroTime12);
    return r < 0 ? NoTime : r;
}

WKZeit TSITeilnSatz::HalfDayFromEvent(WKZeit t) const
{
    if (t >= NoTime)
        return t;
    const WKZeit a = AddWKZeit(t, ZeroTime12);
    return a >= NoTime ? a : a % HalfDay;
}

WKZeit TSITeilnSatz::DayTimeToEvent(int day, WKZeit time) const
{
    if (time >= NoTime)
        return time;
    const WKZeit r = DayTimeToWKZeit(EventWeekday, ZeroTime, day, time, Options.SC6UseWeekday);
    return r == -1 ? NoTime : r;
}

void TSITeilnSatz::EventToDayTime(WKZeit t, std::int32_t &day, std::int32_t &time) const
{
    if (t >= NoTime) {
        day = -1;
        time = t;
        return;
    }
    const qint64 a = qint64(EventWeekday) * OneDay + ZeroTime + t;
    day = std::int32_t(a / OneDay);
    time = std::int32_t(a % OneDay);
}

WKZeit TSITeilnSatz::ReadTimeAsEvent() const
{
    // The read time counts by its time of day against the zero time; a read
    // before the zero time's hour is a relay read after midnight, a day on.
    // The event date adds no days: an event set up from last week's (or a
    // date mistyped) would put every Emit time days late. Only a read known
    // to lie days before that (ReadDaysBefore) counts back.
    const WKZeit byTimeOfDay = DateTimeToWKZeit(ZeroTime, MMMSS, DaysToDateTime(SILesezeit));
    if (byTimeOfDay >= NoTime)
        return byTimeOfDay;
    return WKZeit(qint64(byTimeOfDay) - qint64(ReadDaysBefore()) * OneDay);
}

WKZeit TSITeilnSatz::CheckTimeAsCard() const
{
    const WKZeit t = EventToEmit(CheckRec.Time);
    return t >= NoTime && IsValidTime(LastRec.Time) ? LastRec.Time : t;
}

WKZeit TSITeilnSatz::EmitToEvent(WKZeit t) const
{
    if (t >= NoTime || CheckRec.Time != LastRec.Time)
        return t;
    // The reference punch is the card's clock at the read time: a card time
    // lies as far before the read as before the reference. A card cleared
    // before the zero time gives its punches after the zero time all the
    // same; what lies before the zero time has no event time.
    const WKZeit r = ReadTimeAsEvent();
    if (r >= NoTime || LastRec.Time >= NoTime)
        return NoTime;
    const qint64 result = qint64(r) - LastRec.Time + t;
    return result < 0 || result >= NoTime ? NoTime : WKZeit(result);
}

WKZeit TSITeilnSatz::EventToEmit(WKZeit t) const
{
    if (t >= NoTime || CheckRec.Time == LastRec.Time)
        return t;
    const WKZeit r = ReadTimeAsEvent();
    WKZeit result = r < t ? AddWKZeit(LastRec.Time, t - r) : DiffWKZeit(LastRec.Time, r - t);
    if (result < NoTime && result >= OneDay)
        result -= OneDay;
    return result < 0 ? NoTime : result;
}

WKZeit TSITeilnSatz::UnfoldBeforeStart(WKZeit t) const
{
    if (!Is12Hour() || t >= NoTime)
        return t;
    if (StartTime >= NoTime)
        return t % HalfDay;
    const qint64 s = qint64(DayOffset) * HalfDay + StartTime;
    qint64 v = t;
    while (s > v)
        v += HalfDay;
    if (s < v && v > HalfDay)
        v -= HalfDay;
    return WKZeit(v);
}

WKZeit TSITeilnSatz::UnfoldHalfDay(WKZeit t) const
{
    if (t >= NoTime || StartTime >= NoTime || IsEmit())
        return t;
    if (Is24Hour()) {
        if (t < StartTime && qint64(t) + OneDay <= FinishTime)
            t += OneDay;
        return t;
    }
    const qint64 s = qint64(DayOffset) * HalfDay + StartTime;
    qint64 v = t;
    while (s > v)
        v += HalfDay;
    const qint64 dayOffset = (FinishTime < StartTime) ? DayOffset + 1 : DayOffset;
    const qint64 f = dayOffset * HalfDay + FinishTime;
    if (f < v && v > HalfDay)
        v -= HalfDay;
    return WKZeit(v);
}

WKZeit TSITeilnSatz::RunTime(WKZeit t) const
{
    if (t < NoTime && SCVersion == 5 && t < StartTime)
        t += HalfDay;
    return DiffWKZeit(t, StartTime);
}

// ---- Start and finish ------------------------------------------------------------

void TSITeilnSatz::NormaliseTimes()
{
    if (IsEmit()) {
        StartRec.Time = EmitToEvent(StartRec.Time);
        FinishRec.Time = EmitToEvent(FinishRec.Time);
        for (int i = 0; i < Punches.Count(); ++i)
            Punches[i]->Time = EmitToEvent(Punches[i]->Time);
        CheckRec.Time = EmitToEvent(CheckRec.Time); // last: ends the card-time state
        return;
    }
    if (Is12Hour()) {
        StartRec.Time = UnfoldBeforeStart(StartRec.Time);
        CheckRec.Time = UnfoldBeforeStart(CheckRec.Time);
        FinishRec.Time = UnfoldHalfDay(FinishRec.Time);
        if (Options.SC5Use12H) {
            // A punch more than 30 minutes earlier than the one before lies
            // in the next half-day.
            auto forward = [](WKZeit t, WKZeit p) {
                while (qint64(t) + HalfDay - p < 414000)
                    t += HalfDay;
                return t;
            };
            WKZeit p = StartRec.Time;
            for (int i = 0; i < Punches.Count(); ++i) {
                WKZeit t = UnfoldHalfDay(Punches[i]->Time);
                if (IsValidTime(p) && IsValidTime(t) && t < p)
                    t = forward(t, p);
                Punches[i]->Time = t;
                if (IsValidTime(t))
                    p = t;
            }
            if (IsValidTime(p) && IsValidTime(FinishRec.Time) && FinishRec.Time < p)
                FinishRec.Time = forward(FinishRec.Time, p);
        } else {
            for (int i = 0; i < Punches.Count(); ++i)
                Punches[i]->Time = UnfoldHalfDay(Punches[i]->Time);
        }
        return;
    }
    FinishRec.Time = UnfoldHalfDay(FinishRec.Time);
    LastRec.Time = UnfoldHalfDay(LastRec.Time);
    for (int i = 0; i < Punches.Count(); ++i)
        Punches[i]->Time = UnfoldHalfDay(Punches[i]->Time);
}

void TSITeilnSatz::SetStartFinish(WKZeit start, WKZeit finish)
{
    if (IsEmit()) {
        DayOffset = 0;
        StartTime = start;
        FinishTime = finish;
    } else if (Is12Hour()) {
        if (IsValidTime(start)) {
            DayOffset = start / HalfDay;
            StartTime = start % HalfDay;
        } else {
            DayOffset = 0;
            StartTime = start;
        }
        if (IsValidTime(finish)) {
            if (!IsValidTime(StartTime))
                DayOffset = finish / HalfDay;
            FinishTime = finish % HalfDay;
        } else {
            FinishTime = finish;
        }
        if (Options.UseStart && IsValidTime(StartRec.Time))
            StartTime = StartRec.Time % HalfDay;
    } else {
        if (IsValidTime(start)) {
            DayOffset = start / OneDay;
            StartTime = start % OneDay;
        } else {
            DayOffset = 0;
            StartTime = start;
        }
        FinishTime = IsValidTime(finish) ? finish - DayOffset * OneDay : finish;
        if (Options.UseStart && IsValidTime(StartRec.Time)) {
            StartTime = StartRec.Time;
            DayOffset = 0;
        }
    }
    if (Options.FinishFromCard() && IsValidTime(FinishRec.Time)) {
        if (Is12Hour())
            FinishTime = FinishRec.Time % HalfDay;
        else if (IsEmit())
            FinishTime = EmitToEvent(FinishRec.Time);
        else
            FinishTime = FinishRec.Time;
        // A 24-hour clock without the day tells the time of day only: the
        // finish punch lies in the first day after the start, as an SI-card
        // 5's lies in the first half-day after it (a leg across the clock
        // time of the zero time finishes the next day, not before its
        // start). The punches before it follow (UnfoldHalfDay). In an event
        // that lasts less than 12 hours (SC5Use12H off) no leg lasts 12
        // hours or more: a finish punch that only the next day would put
        // after the start, 12 hours or more after it, stays before the start
        // (a finish unit whose clock is slow), where every writer refuses it.
        if (Is24Hour() && !Options.SC6UseWeekday && IsValidTime(StartTime) && FinishTime <= StartTime
            && (Options.SC5Use12H || qint64(FinishTime) + OneDay - StartTime < HalfDay))
            FinishTime += OneDay;
    }
    NormaliseTimes();
}

void TSITeilnSatz::GetStartFinish(WKZeit &start, WKZeit &finish) const
{
    start = StartTime;
    finish = FinishTime;
    if (Is12Hour()) {
        if (IsValidTime(start))
            start += DayOffset * HalfDay;
        if (IsValidTime(finish))
            finish += DayOffset * HalfDay;
        if (IsValidTime(start) && IsValidTime(finish) && finish <= start)
            finish += HalfDay;
    } else if (DayOffset > 0) {
        if (IsValidTime(start))
            start += DayOffset * OneDay;
        if (IsValidTime(finish))
            finish += DayOffset * OneDay;
    }
    if (Options.FinishFromCard()) {
        if (IsEmit())
            finish = FinishRec.Time;
        else if (IsValidTime(FinishRec.Time) && FinishRec.Time > finish)
            finish = FinishRec.Time;
    }
}

void TSITeilnSatz::ShiftTimes(WKZeit offset)
{
    auto shift = [offset](WKZeit t) {
        if (t >= NoTime)
            return t;
        const qint64 r = qint64(t) + offset;
        return r < 0 ? NoTime : WKZeit(r);
    };
    for (TSITimeRecord *r : {&StartRec, &FinishRec, &LastRec, &ClearRec, &CheckRec})
        convertTime(*r, shift);
    for (int i = 0; i < Punches.Count(); ++i)
        Punches[i]->Time = shift(Punches[i]->Time);
}

// ---- Finish control ----------------------------------------------------------------

bool TSITeilnSatz::TakeFinishControl()
{
    const int finishCode = Options.EmitFinishCode;
    if (int(FinishRec.Code) == finishCode)
        return false;
    bool changed = false;
    if (FinishRec.Code > 0) {
        Punches.AddStempel(0, FinishRec.Code, FinishRec.Time);
        FinishRec.Code = 0;
        FinishRec.Time = NoTime;
        changed = true;
    }
    if (finishCode <= 0)
        return changed;
    int last = -1;
    for (int i = 0; i < Punches.Count(); ++i) {
        if (int(Punches[i]->Code) == finishCode) {
            FinishRec.Code = Punches[i]->Code;
            FinishRec.Time = Punches[i]->Time;
            last = i;
            changed = true;
        }
    }
    if (last >= 0)
        Punches.Delete(last);
    return changed;
}

// ---- Punch check -----------------------------------------------------------------

bool TSITeilnSatz::CheckFreeCodes()
{
    if (FreeCodes.IsEmpty()) {
        Mispunched = false;
        return true;
    }
    if (Punches.IsEmpty()) {
        Mispunched = true;
        return false;
    }
    for (int k = 0; k < FreeCodes.Count(); ++k) {
        for (int i = 0; i < Punches.Count(); ++i) {
            if (FreeCodes.Matches(k, Punches[i]->Code))
                Punches[i]->Position = std::uint16_t(101 + k);
        }
    }
    for (int m = 1; m <= FreeCodes.Count(); ++m) {
        bool found = false;
        for (int i = 0; i < Punches.Count() && !found; ++i)
            found = Punches[i]->Position == 100 + m;
        if (!found) {
            Mispunched = true;
            return false;
        }
    }
    Mispunched = false;
    return true;
}

bool TSITeilnSatz::CheckPunches()
{
    if (NoCourse) {
        Mispunched = false;
        return false;
    }
    if (CourseCodes.IsEmpty() && FreeCodes.IsEmpty()) {
        Mispunched = false;
        return true;
    }
    if (Punches.IsEmpty()) {
        Mispunched = true;
        return false;
    }
    Punches.ClearPositions();
    Mispunched = false;
    if (CodeCheckTyp == 1)
        CheckFreeCodes();
    int s = 0;
    const int punchCount = Punches.Count();
    for (int i = 0; i < CourseCodes.Count(); ++i) {
        if (s >= punchCount)
            break;
        for (int j = s; j < punchCount; ++j) {
            if (CourseCodes.Matches(i, Punches[j]->Code)) {
                Punches[j]->Position = std::uint16_t(i + 1);
                s = j + 1;
                break;
            }
        }
    }
    int n = 1;
    for (int j = 0; j < punchCount; ++j) {
        if (Punches[j]->Position == n)
            ++n;
    }
    if (!Mispunched)
        Mispunched = n != CourseCodes.Count() + 1;
    return !Mispunched;
}

TCheckResult TSITeilnSatz::CheckResult() const
{
    if (NoCourse)
        return TCheckResult::NoCourse;
    return Mispunched ? TCheckResult::Mispunched : TCheckResult::OK;
}

QString TSITeilnSatz::CheckResultText() const
{
    switch (CheckResult()) {
    case TCheckResult::NoCourse:
        return Translate(QStringLiteral("Keine Bahn zugeordnet"));
    case TCheckResult::Mispunched:
        return Translate(QStringLiteral("Fehlst"));
    case TCheckResult::OK:
        break;
    }
    return {};
}

void TSITeilnSatz::ResetPositions()
{
    const bool free = CodeCheckTyp == 1;
    auto covered = [this](const TCourseCodeList &list, int k) {
        for (int i = 0; i < Punches.Count(); ++i) {
            if (Punches[i]->Position != 0 && list.Matches(k, Punches[i]->Code))
                return true;
        }
        return false;
    };
    for (int k = 0; k < CourseCodes.Count(); ++k) {
        if (!covered(CourseCodes, k))
            ExtraPunches.AddStempel(0, CourseCodes.Code(k), NoTime);
    }
    if (free) {
        for (int k = 0; k < FreeCodes.Count(); ++k) {
            if (!covered(FreeCodes, k))
                ExtraPunches.AddStempel(0, FreeCodes.Code(k), NoTime);
        }
    }
}

QString TSITeilnSatz::MissingPunchesText() const
{
    QString text = Translate(QStringLiteral("*** Fehlende Stempel: "));
    for (int i = 0; i < ExtraPunches.Count(); ++i) {
        if (i > 0)
            text += QLatin1Char(';');
        text += QLatin1Char(' ') + QString::number(ExtraPunches[i]->Code);
    }
    return text;
}

QStringList TSITeilnSatz::PunchLines(QListWidget *listBox)
{
    const int selected = listBox ? listBox->currentRow() : -1;
    ExtraPunches.Clear();
    CheckPunches();
    ResetPositions();
    QStringList lines{QString()};
    for (int i = 0; i < Punches.Count(); ++i) {
        const int pos = Punches[i]->Position;
        lines << (pos ? QString::number(pos) : QString()) + QLatin1Char('\t') + PunchCodeText(i)
                     + QLatin1Char('\t') + PunchTimeText(i);
    }
    for (int i = 0; i < ExtraPunches.Count(); ++i)
        lines << QLatin1Char('\t') + QString::number(ExtraPunches[i]->Code) + QLatin1Char('\t');
    if (listBox) {
        listBox->clear();
        listBox->addItems(lines);
        listBox->setCurrentRow(selected >= 0 && selected < lines.size() ? selected : int(lines.size()) - 1);
    }
    return lines;
}

QStringList TSITeilnSatz::TracePunchLines() const
{
    QStringList lines;
    QString text;
    for (int i = 0; i < Punches.Count(); ++i) {
        text += PunchCodeText(i) + QLatin1Char(' ') + PunchTimeText(i) + QLatin1Char(' ');
        if (text.size() + 14 >= 255) {
            lines << text;
            text.clear();
        }
    }
    if (!text.isEmpty())
        lines << text;
    return lines;
}

// ---- Result list -----------------------------------------------------------------

void TSITeilnSatz::BuildResultList()
{
    if (StartTime == NoTime)
        StartTime = StartRec.Time == NoTime ? 0 : StartRec.Time;
    if (FinishTime >= NoTime)
        FinishTime = FinishRec.Time >= NoTime ? NoTime : FinishRec.Time;
    const bool free = CodeCheckTyp == 1;
    const int n = CourseCodes.Count() + (free ? FreeCodes.Count() : 0);
    if (n == 0) {
        BuildRunningTimes();
        BuildSplitTimes();
        return;
    }
    ExtraPunches.Clear();
    if (free) {
        for (int i = Punches.Count() - 1; i >= 0; --i) {
            if (Punches[i]->Position == 0) {
                ExtraPunches.AddStempel(0, Punches[i]->Code, Punches[i]->Time);
                Punches.Delete(i);
            }
        }
        int e = 1;
        for (int i = 0; i < Punches.Count(); ++i) {
            const int pos = Punches[i]->Position;
            if (pos == e) {
                ++e;
            } else if (pos > e && pos <= 100) {
                for (; e < pos; ++e, ++i)
                    Punches.InsertStempel(i, e, CourseCodes.Code(e - 1), NoTime);
                e = pos + 1;
            }
        }
        for (; e <= CourseCodes.Count(); ++e)
            Punches.AddStempel(e, CourseCodes.Code(e - 1), NoTime);
        for (int k = 0; k < FreeCodes.Count(); ++k) {
            bool found = false;
            for (int i = 0; i < Punches.Count() && !found; ++i)
                found = Punches[i]->Position == 101 + k;
            if (!found)
                Punches.AddStempel(101 + k, FreeCodes.Code(k), NoTime);
        }
    } else {
        // The course's controls in course order, each with the time of its
        // punch (plain values: the punches take them over at the end).
        std::vector<TTeilnStempel> rows;
        rows.reserve(std::size_t(CourseCodes.Count()));
        for (int i = 0; i < CourseCodes.Count(); ++i)
            rows.push_back({std::uint16_t(i + 1), std::uint16_t(CourseCodes.Code(i)), NoTime});
        int lastPos = 255;
        int lastCode = 9999;
        int lastAlt = -1;
        for (int j = 0; j < Punches.Count(); ++j) {
            const TTeilnStempel &punch = *Punches[j];
            const int code = punch.Code;
            if (punch.Position == 0) {
                if (code == lastCode || code == lastAlt || code == 0 || (IsEmit() && code == EmitReferenceCode))
                    continue;
                ExtraPunches.AddStempel(lastPos, code, punch.Time);
                continue;
            }
            const int p = punch.Position;
            lastCode = rows.at(std::size_t(p - 1)).Code;
            lastAlt = CourseCodes.Reserve(p - 1) > 0 ? CourseCodes.Reserve(p - 1) : -1;
            for (int k = ExtraPunches.Count() - 1; k >= 0; --k) {
                const TTeilnStempel &x = *ExtraPunches[k];
                if (x.Position == lastPos && (x.Code == lastCode || x.Code == lastAlt))
                    ExtraPunches.Delete(k);
            }
            lastPos = p;
            rows.at(std::size_t(p - 1)).Time = punch.Time;
            if (p == int(rows.size()))
                lastCode = lastAlt = 0;
        }
        Punches.Clear();
        for (const TTeilnStempel &r : rows)
            Punches.AddStempel(r.Position, r.Code, r.Time);
    }
    BuildRunningTimes();
    BuildSplitTimes();
}

void TSITeilnSatz::BuildRunningTimes()
{
    if (StartTime == NoTime)
        StartTime = StartRec.Time == NoTime ? 0 : StartRec.Time;
    if (FinishTime >= NoTime)
        FinishTime = FinishRec.Time;
    WKZeit start, finish;
    GetStartFinish(start, finish);
    StartTime = start;
    FinishTime = finish;
    for (int i = 0; i < Punches.Count(); ++i) {
        const WKZeit r = RunTime(Punches[i]->Time);
        Punches[i]->Time = r == NoTime ? MissingPunchTime : r;
    }
    for (int i = 0; i < ExtraPunches.Count(); ++i)
        ExtraPunches[i]->Time = RunTime(ExtraPunches[i]->Time);
    FinishTime = RunTime(FinishTime);
    StartTime = 0;
}

void TSITeilnSatz::BuildSplitTimes()
{
    SplitTimes.Clear();
    WKZeit p = 0;
    for (int i = 0; i < Punches.Count(); ++i) {
        const WKZeit t = Punches[i]->Time;
        SplitTimes.AddStempel(0, Punches[i]->Code, clampSplit(DiffWKZeit(t, p)));
        if (t < NoTime)
            p = t;
    }
    SplitTimes.AddStempel(0, 0, clampSplit(DiffWKZeit(FinishTime, p)));
}

void TSITeilnSatz::EvaluateWithoutCourse()
{
    CourseCodes.Clear();
    FreeCodes.Clear();
    NoCourse = false;
    CodeCheckTyp = 0;
    for (int i = 0; i < 64; ++i)
        CourseCodes.Add(QStringLiteral("-1"));
    BuildResultList();
    for (int i = 0; i < Punches.Count(); ++i)
        Punches[i]->Time = NoTime;
    for (int i = 0; i < SplitTimes.Count(); ++i)
        SplitTimes[i]->Time = NoTime;
}

void TSITeilnSatz::MergeBestTimes(TSITeilnSatz &other, WKZeit start, WKZeit finish)
{
    other.CourseCodes = CourseCodes;
    other.NoCourse = NoCourse;
    other.SetStartFinish(start, finish);
    other.CheckPunches();
    other.BuildResultList();
    const int rows = std::min(Punches.Count(), other.Punches.Count());
    for (int i = 0; i < rows; ++i) {
        const WKZeit t = other.Punches[i]->Time;
        if (t != MissingPunchTime) {
            if (t < Punches[i]->Time)
                Punches[i]->Time = t;
        } else if (other.Mispunched) {
            break;
        }
    }
    const int splits = std::min(SplitTimes.Count(), other.SplitTimes.Count());
    for (int i = 0; i < splits; ++i) {
        const WKZeit t = other.SplitTimes[i]->Time;
        if (t != NoTime) {
            if (t < SplitTimes[i]->Time)
                SplitTimes[i]->Time = t;
        } else if (other.Mispunched) {
            break;
        }
    }
    if (IsValidTime(finish) && FinishTime > other.FinishTime)
        FinishTime = other.FinishTime;
}

// ---- Texts -----------------------------------------------------------------------

QString TSITeilnSatz::TimeText(WKZeit t) const
{
    QString text;
    AppendTimeText(text, t);
    return text;
}

// A time of a card that is not a clock time: nothing for no time, "0.00" for
// an empty punch time, the missing-punch mark, else the time in the card's format.
void TSITeilnSatz::appendRunTime(QString &text, WKZeit t) const
{
    if (t == NoTime)
        return;
    if (t == NullTime)
        text += QLatin1String("0.00");
    else if (t == MissingPunchTime)
        text += Translate(QStringLiteral("-----"));
    else if (LeadingZero)
        text += FormatWKZeitLead0(t, TimeFormat);
    else
        AppendWKZeit(text, t, TimeFormat);
}

void TSITeilnSatz::AppendTimeText(QString &text, WKZeit t) const
{
    // The markers lie above MaxTime: they are never clock times.
    if (ShowClockTime && t <= MaxTime)
        text += FormatClockTime(ZeroTime, t, TimeFormat);
    else
        appendRunTime(text, t);
}

QString TSITeilnSatz::PunchCodeText(int i) const
{
    return i >= 0 && i < Punches.Count() ? QString::number(Punches[i]->Code) : QString();
}

QString TSITeilnSatz::ExtraPunchCodeText(int i) const
{
    return i >= 0 && i < ExtraPunches.Count() ? QString::number(ExtraPunches[i]->Code) : QString();
}

QString TSITeilnSatz::PunchTimeText(int i) const
{
    return i >= 0 && i < Punches.Count() ? TimeText(Punches[i]->Time) : QString();
}

QString TSITeilnSatz::ExtraPunchTimeText(int i) const
{
    return i >= 0 && i < ExtraPunches.Count() ? TimeText(ExtraPunches[i]->Time) : QString();
}

QString TSITeilnSatz::SplitTimeText(int i) const
{
    QString text;
    AppendSplitTimeText(text, i);
    return text;
}

void TSITeilnSatz::AppendSplitTimeText(QString &text, int i) const
{
    if (i >= 0 && i < SplitTimes.Count())
        appendRunTime(text, SplitTimes[i]->Time);
}

} // namespace rdesk
