#pragma once
// TSITeilnSatz: the record of one read timing card (SportIdent 12-hour and
// 24-hour cards, Emit cards) with its punches, the course it is checked
// against and the results of that check; the rules that turn card times into
// event times and back; the punch check and the result list.
//
// Card systems (`SCVersion`): 1 Emit; 2..5 SportIdent 12-hour cards (clock
// time modulo 12 hours); 6 and above SportIdent 24-hour cards (day of the
// week 0 = Sunday and time of day). Emit times count on the card's own clock;
// the reader's reference punch (code 250, kept in LastRec) ties them to the
// read time. Right after filling, an Emit record's CheckRec is a copy of
// LastRec (not yet normalised); NormaliseTimes converts CheckRec last, after
// which the two differ. An Emit read time counts by its time of day against
// the zero time (the event date, often that of an event set up last week,
// adds no days), except that LastRec.Day, -1 on the card, holds the days by
// which the read lies before the day its time of day places it in: a first
// read before the zero time kept for a card read again (CountFromFirstRead
// of the card arrival), whose reference then lies before the zero time.
//
// Date-times (production date, read time, birth date) are kept as day numbers
// (days since 30 December 1899, the time of day as the fraction; 0 = none),
// the form the event tables and the chip log store.
//
// The usual order of work: fill (a read card, a table row or a chip log
// record), SetStartFinish (which normalises the card times into event times),
// load the course and its reserve codes, CheckPunches, BuildResultList, then
// read the result lists and texts. Storing a record turns its own times back
// into card times; reload it before evaluating it again.

#include "data/Sortlist.h"
#include "data/WKZeit.h"
#include "devices/cards/SITimeRecord.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class QListWidget;
class QPlainTextEdit;

namespace rdesk {

class TControlCard;
struct TEmitControlCard;
class TUrWKCfg;

constexpr WKZeit HalfDay = 432000;
constexpr WKZeit OneDay = 864000;
constexpr WKZeit OneWeek = 6048000;

constexpr std::uint8_t SCEmit = 1;
constexpr std::uint8_t SC12Hour = 5;  // what the SportIdent readers deliver for 12-hour cards
constexpr std::uint8_t SC24Hour = 6;  // ... and for 24-hour cards

// Punches a stored card keeps (the event table and the chip log have room
// for this many).
constexpr int MaxRecordPunches = 64;

// The code of the Emit reader's reference punch.
constexpr int EmitReferenceCode = 250;

// True for a time below the no-time marker.
inline bool IsValidTime(WKZeit t) { return t < NoTime; }

// One punch: position on the course (0 none, 1..100 ordered part, 101 and
// above free-order part), control code and time.
struct TTeilnStempel
{
    std::uint16_t Position = 0;
    std::uint16_t Code = 0;
    std::int32_t Time = NoTime;
};

// The punches of a card in card order.
class TTeilnStempelList : public TPmSortedList<TTeilnStempel>
{
public:
    // Appends a punch; its index.
    int AddStempel(int position, int code, WKZeit time);
    // Inserts a punch before `index`.
    void InsertStempel(int index, int position, int code, WKZeit time);
    // Every punch's position becomes 0.
    void ClearPositions();
    // Empties the list and keeps the punches' memory for the next punches:
    // a card record that is loaded and evaluated again and again (the split-
    // time lists) allocates nothing more.
    void Clear() override;

private:
    std::vector<std::unique_ptr<TTeilnStempel>> m_spare;
};

// A course list entry: the control code as decimal text and the reserve code
// of that control (-1 = none).
struct TCourseCode
{
    QString Text;
    int Reserve = -1;
    // The text as a number (read once, as a card check compares it with
    // every punch); valid when `IsNumber`.
    int Number = 0;
    bool IsNumber = false;
    bool operator==(const TCourseCode &) const = default;
};

// A course list entry whose text is not a number.
class ECourseCodeError : public std::runtime_error
{
public:
    explicit ECourseCodeError(const QString &text)
        : std::runtime_error(("'" + text + "' ist keine gueltige Zahl").toStdString()) {}
};

class TCourseCodeList
{
public:
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    void Clear() { m_items.clear(); }
    void Add(const QString &text, int reserve = -1);
    void AddCode(int code, int reserve = -1) { Add(QString::number(code), reserve); }
    const QString &Text(int i) const { return m_items.at(i).Text; }
    // The entry's code; raises ECourseCodeError for a text that is no number.
    int Code(int i) const;
    int Reserve(int i) const { return m_items.at(i).Reserve; }
    void SetReserve(int i, int reserve) { m_items[i].Reserve = reserve; }
    // True when `code` is the entry's code or its reserve code.
    bool Matches(int i, int code) const;
    bool operator==(const TCourseCodeList &) const = default;

private:
    QVector<TCourseCode> m_items;
};

// The event settings the card rules read (section SPORTident and the Emit
// finish code of the event configuration).
struct TCardOptions
{
    bool UseStart = false;
    bool UseFinish = true;
    int FinishType = 0;      // 0 timing, 1 finish order, 2 relay mode
    bool SC5Use12H = false;  // the event lasts 12 to 24 hours
    bool SC6UseWeekday = false; // the event lasts more than a day
    int EmitFinishCode = -1;

    // The settings of `cfg`.
    static TCardOptions From(const TUrWKCfg &cfg);
    // The settings of the open event (the defaults when none is published).
    static TCardOptions Current();
    // Finish punches replace the finish time (timing or relay mode).
    bool FinishFromCard() const { return UseFinish && (FinishType == 0 || FinishType == 2); }
};

// The timing settings of the open event that card records are made with:
// the zero time, its date and the finish settings. Windows read them when a
// card is made, not once when they open, so a change in the timing settings
// dialogs counts from the next card in every window.
struct TEventTiming
{
    WKZeit ZeroTime = 0;
    double ZeroDate = 0;
    TCardOptions Options;

    // The settings of the open event (the defaults when none is published).
    static TEventTiming Current();
};

// A 24-hour card time (day of the week, time of day) as event time of an
// event on `weekday` (-1 = none) with zero time `zeroTime`; -1 when it lies
// outside 0 .. MaxTime. Without `useWeekday` the time of day after the zero
// time.
WKZeit DayTimeToWKZeit(int weekday, WKZeit zeroTime, int day, WKZeit time, bool useWeekday);

// Result of the last punch check.
enum class TCheckResult { OK, Mispunched, NoCourse };

class TSITeilnSatz
{
public:
    // recNo: the runner id or chip log position; eventDate as day number.
    TSITeilnSatz(int recNo, std::uint8_t timeFormat, double eventDate, WKZeit zeroTime, bool showClockTime);
    virtual ~TSITeilnSatz();
    TSITeilnSatz(const TSITeilnSatz &) = delete;
    TSITeilnSatz &operator=(const TSITeilnSatz &) = delete;

    // ---- Virtual operations, in slot order -------------------------------
    // Sets the event values and empties everything else (RecNo, LogByte,
    // LeadingZero and Options keep their values).
    virtual void Init(std::uint8_t timeFormat, WKZeit zeroTime, double eventDate, bool showClockTime);
    // Empties the course lists and the course's name, length and climb.
    virtual void ClearCourse();
    // The runner's start and finish (event times), then the card times
    // become event times.
    virtual void SetStartFinish(WKZeit start, WKZeit finish);
    virtual QString PunchCodeText(int i) const;
    virtual QString ExtraPunchCodeText(int i) const;
    // "*** Fehlende Stempel: " and the codes in ExtraPunches.
    virtual QString MissingPunchesText() const;
    // The checked card as list lines (position, code, time; then the missing
    // controls), shown in `listBox` when given.
    virtual QStringList PunchLines(QListWidget *listBox = nullptr);
    // True when the card is correctly punched; Mispunched the opposite.
    // A record whose course could not be loaded completely (NoCourse) is
    // neither correct nor mispunched: false, CheckResult NoCourse.
    virtual bool CheckPunches();
    // Appends each course control without a matched punch to ExtraPunches.
    virtual void ResetPositions();
    // Punches -> result rows with running times; ExtraPunches -> the punches
    // not on the course; SplitTimes.
    virtual void BuildResultList();
    // A result list of 64 empty rows.
    virtual void EvaluateWithoutCourse();
    // Checks `other` against this record's course and keeps the better time
    // per row and per split.
    virtual void MergeBestTimes(TSITeilnSatz &other, WKZeit start, WKZeit finish);

    // ---- Filling from a read card ------------------------------------------
    // Fills the record from a SportIdent card image (card times as read;
    // SetStartFinish turns them into event times). False, with an empty
    // record, when the image is not a valid card or could not be taken over:
    // the caller logs the card as unreadable.
    // A card holding more punches than a stored card keeps (an SI-card 6 in
    // 192-punch mode) keeps its first MaxRecordPunches; the user is told
    // which card holds how many, and PunchesNotKept
    // counts them.
    bool FillFromControlCard(const TControlCard &card);
    // The same for an Emit card image (false for a card without number).
    bool FillFromEmitCard(const TEmitControlCard &card);

    // ---- Start and finish --------------------------------------------------
    void GetStartFinish(WKZeit &start, WKZeit &finish) const;
    void NormaliseTimes();
    void ShiftTimes(WKZeit offset);

    // ---- Time conversions --------------------------------------------------
    WKZeit RelToZeroTime(WKZeit t) const;     // 12-hour card time -> event time
    WKZeit HalfDayFromEvent(WKZeit t) const;  // event time -> 12-hour card time
    WKZeit DayTimeToEvent(int day, WKZeit time) const;      // 24-hour card -> event
    void EventToDayTime(WKZeit t, std::int32_t &day, std::int32_t &time) const; // event -> 24-hour card
    WKZeit EmitToEvent(WKZeit t) const;       // Emit card time -> event time
    WKZeit EventToEmit(WKZeit t) const;       // event time -> Emit card time
    WKZeit UnfoldBeforeStart(WKZeit t) const; // check, clear, start of a 12-hour card
    WKZeit UnfoldHalfDay(WKZeit t) const;     // finish, last control, punches
    WKZeit RunTime(WKZeit t) const;
    // The read time as event time, truncated to the second: negative for an
    // Emit read before the zero time (ReadDaysBefore), NoTime when there is
    // no read time or zero time.
    WKZeit ReadTimeAsEvent() const;
    // An Emit card's days between its read and the day the read's time of
    // day places it in (LastRec.Day; 0 for every other card).
    int ReadDaysBefore() const { return IsEmit() && LastRec.Day > 0 ? LastRec.Day : 0; }
    // The card time of an Emit record's check punch (its reference), for a
    // store that turns the record back into card times: the reference
    // itself where the check has no event time (a reference before the zero
    // time), so the stored record is back in its not-normalised state.
    WKZeit CheckTimeAsCard() const;

    // ---- Punch check routines ---------------------------------------------
    bool CheckFreeCodes();
    void BuildRunningTimes();
    void BuildSplitTimes();
    TCheckResult CheckResult() const;
    // Takes the punch of the event's finish control (Options.EmitFinishCode)
    // as the finish punch; a finish punch of another code goes back into the
    // punches. True when the record changed.
    bool TakeFinishControl();
    // "" when correct; else the translated mispunch or no-course text.
    QString CheckResultText() const;
    // The punch trace lines of the drivers' debug mode.
    QStringList TracePunchLines() const;
    // Adds the trace lines to `memo` while the drivers run in debug mode.
    void TracePunches(QPlainTextEdit *memo) const;

    // ---- Texts ---------------------------------------------------------------
    QString TimeText(WKZeit t) const;
    QString PunchTimeText(int i) const;
    QString ExtraPunchTimeText(int i) const;
    QString SplitTimeText(int i) const;
    // TimeText and SplitTimeText appended to `text` (lists that write many
    // times into one row).
    void AppendTimeText(QString &text, WKZeit t) const;
    void AppendSplitTimeText(QString &text, int i) const;

    // ---- Card systems --------------------------------------------------------
    bool IsEmit() const { return SCVersion == SCEmit; }
    bool Is24Hour() const { return SCVersion >= SC24Hour; }
    bool Is12Hour() const { return SCVersion < SC24Hour && SCVersion != SCEmit; }

    // ---- Fields, in this order ---------------------------------------------
    std::int32_t RecNo = -1;
    std::uint8_t SCVersion = SC12Hour;
    double ProdDatum = 0;
    WKZeit ZeroTime12 = 0;
    WKZeit ZeroTime = 0;
    std::int32_t EventWeekday = 0;
    double EventDate = 0;
    std::uint8_t TimeFormat = 0;
    bool ShowClockTime = false;
    std::int32_t CardStartNo = 0;
    std::uint8_t LogByte = 0;
    std::int32_t SIKartenNr = 0;
    double SILesezeit = 0;
    double SIManzeit = 0;
    std::uint16_t SICnt = 0;
    QString OwnerFirstName, OwnerLastName;
    double OwnerBirthDate = 0;
    QString OwnerSex, OwnerClub, OwnerCountry, OwnerUserId, OwnerPhone, OwnerEMail, OwnerStreet, OwnerCity,
        OwnerZip;
    TSITimeRecord ClearRec, CheckRec, StartRec, LastRec, FinishRec;
    std::uint8_t SI5Byte = 0;
    std::uint16_t SI5Word = 0;
    std::uint8_t CardSeries = 0;
    std::uint16_t CardStartNoLow = 0;
    QString CourseName;
    double CourseKm = 0;
    std::int16_t CourseHm = 0;
    TCourseCodeList CourseCodes;
    TCourseCodeList FreeCodes;
    TTeilnStempelList Punches;
    int PunchesNotKept = 0; // punches of the card beyond MaxRecordPunches
    TTeilnStempelList ExtraPunches;
    TTeilnStempelList SplitTimes;
    WKZeit StartTime = NoTime;
    WKZeit FinishTime = NoTime;
    std::int32_t DayOffset = 0;
    bool Mispunched = false;
    std::int32_t CodeCheckTyp = 0;
    bool LeadingZero = false;
    // The course of the runner could not be loaded completely (no variant
    // or a missing course part): the card cannot be checked.
    bool NoCourse = false;
    // The event settings in use; those of the open event when created.
    TCardOptions Options;

protected:
    // Empties everything but the event values (shared by Init).
    void clearCard();

private:
    bool punchMatches(const TCourseCodeList &list, int i, int code) const { return list.Matches(i, code); }
    void appendRunTime(QString &text, WKZeit t) const;
};

// Asks for a chip number ("Suche Chip"); the number typed, -1 when the
// dialog was cancelled. The dialog accepts digits only.
int AskChipNumber(int value);

// Day of the week (0 = Sunday) of a day number (day 0, 30 December 1899,
// was a Saturday).
int WeekdayOfDays(double days);

} // namespace rdesk
