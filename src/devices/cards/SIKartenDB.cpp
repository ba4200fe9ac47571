/*
 * Moves card records between the event's card table and TDBSITeilnSatz, and loads the courses
 * those records are checked against. TSITeilnFields holds the column references of one dataset, so
 * a caller working through many rows can pass the same object again. Loading turns stored card
 * times into event times and saving turns them back, each with its own branch for Emit, 24-hour
 * and 12-hour cards, so SCVersion must be set first. A save changes the times of the record in
 * memory, which must be reloaded before it is evaluated again. Courses come either from leg parts
 * or from a single row; reserve codes are added afterwards to the controls already loaded.
 */
#include "devices/cards/SIKartenDB.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/PostenCode.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QDir>

#include <array>

namespace rdesk {

namespace {

// Also the number of punch column groups in a table row and of CodeNr columns in a course row, so
// it cannot be raised without widening the tables.
constexpr int MaxPunches = 64;
// Emit cards use only the first 50 of the 64 punch slots; a save fills the rest with end marks.
constexpr int MaxEmitPunches = 50;

// The names of the numbered punch fields, made once.
struct PunchFieldNames
{
    // The first index counts from 0 while the columns count from 1: name[0][0] is SIP1 and
    // name[63][2] is SIZeit64.
    QString name[MaxPunches][3];   // SIP<n>, SITag<n>, SIZeit<n>

    PunchFieldNames()
    {
        for (int k = 0; k < MaxPunches; ++k) {
            name[k][0] = QStringLiteral("SIP%1").arg(k + 1);
            name[k][1] = QStringLiteral("SITag%1").arg(k + 1);
            name[k][2] = QStringLiteral("SIZeit%1").arg(k + 1);
        }
    }
};

const PunchFieldNames &punchFieldNames()
{
    static const PunchFieldNames names;
    return names;
}

// The names of the time records' fields (code, day, time), in the order of
// TSITeilnFields::TRecord.
struct RecordFieldNames
{
    QString name[TSITeilnFields::RecordCount][3];

    RecordFieldNames()
    {
        // Indexed by TRecord, so a change in that enum's order has to be repeated here, or times
        // would land in another record's columns.
        const char *records[] = {"SIStart", "SIZiel", "SILastPosten", "SIClear", "SICheck"};
        for (int r = 0; r < TSITeilnFields::RecordCount; ++r) {
            const QString base = QLatin1String(records[r]);
            name[r][0] = base + QLatin1Char('P');
            name[r][1] = base + QStringLiteral("Tag");
            // The time column carries the bare name: the start record uses SIStartP, SIStartTag
            // and SIStart.
            name[r][2] = base;
        }
    }
};

const RecordFieldNames &recordFieldNames()
{
    static const RecordFieldNames names;
    return names;
}

// The names of a course row's control fields CodeNr1..64, made once.
const QString &codeFieldName(int k)
{
    static const std::array<QString, MaxPunches> names = [] {
        std::array<QString, MaxPunches> n;
        for (int i = 0; i < MaxPunches; ++i)
            n[std::size_t(i)] = QStringLiteral("CodeNr%1").arg(i + 1);
        return n;
    }();
    // k counts from 1 like the columns and must lie in 1..64; there is no range check.
    return names[std::size_t(k - 1)];
}

// A punch list entry that ends the list: negative or empty.
bool endsList(const db::Field &f)
{
    // Code 0 does not end the list, only a negative or empty field does. Saving writes -1 into
    // unused slots to match this test.
    return f.IsNull() || f.AsInteger() < 0;
}

TSITimeRecord readRecord(TSITeilnFields &f, TSITeilnFields::TRecord r)
{
    return MakeTimeRecord(f.RecordCode(r).AsInteger(), f.RecordDay(r).AsInteger(), f.RecordTime(r).AsInteger());
}

void writeRecord(TSITeilnFields &f, TSITeilnFields::TRecord record, const TSITimeRecord &r)
{
    WriteTimeRecord(r, f.RecordCode(record), f.RecordDay(record), f.RecordTime(record));
}

QString fileNameOf(db::DataSet &t)
{
    // A dataset that is not a table has no file, so error messages then get an empty name.
    if (auto *table = qobject_cast<db::Table *>(&t))
        return QDir(table->DatabaseName()).filePath(table->TableName());
    return QString();
}

} // namespace

db::Field &TSITeilnFields::Named(TNamed f)
{
    // Must stay in the order of TNamed, which is used as the index.
    static const QString names[NamedCount] = {QStringLiteral("IdNr"),       QStringLiteral("SCVersion"),
                                              QStringLiteral("ProdDatum"),  QStringLiteral("SIKartenNr"),
                                              QStringLiteral("SILesezeit"), QStringLiteral("SIManzeit"),
                                              QStringLiteral("SICnt")};
    // The column is looked up by name on first use and the pointer kept, so the object may only be
    // used while the dataset keeps its field objects.
    db::Field *&field = m_named[f];
    if (!field)
        field = &m_t->FieldByName(names[f]);
    return *field;
}

db::Field &TSITeilnFields::recordField(TRecord r, int part)
{
    db::Field *&field = m_records[r][part];
    if (!field)
        field = &m_t->FieldByName(recordFieldNames().name[r][part]);
    return *field;
}

db::Field &TSITeilnFields::punchField(int k, int part)
{
    db::Field *&field = m_punches[k][part];
    if (!field)
        field = &m_t->FieldByName(punchFieldNames().name[k][part]);
    return *field;
}

db::Field *TSITeilnFields::LegFinish()
{
    // The table may lack this column, so a null result is valid too. The separate flag keeps the
    // search from being repeated for each row in that case.
    if (!m_legFinishFound) {
        m_legFinish = m_t->FindField(LegFinishField);
        m_legFinishFound = true;
    }
    return m_legFinish;
}

TSITimeRecord MakeTimeRecord(int code, int day, WKZeit time)
{
    TSITimeRecord r;
    // Codes from 999 upward are not kept as control codes and become 0; a time below zero becomes
    // the no-time marker. A stored triple (1200, 2, -1) gives code 0, day 2, NoTime.
    r.Code = std::uint16_t(code >= 999 ? 0 : code);
    r.Day = day;
    r.Time = time < 0 ? NoTime : time;
    return r;
}

void WriteTimeRecord(const TSITimeRecord &record, db::Field &code, db::Field &day, db::Field &time)
{
    code.SetAsInteger(record.Code > 999 ? 0 : record.Code);
    day.SetAsInteger(record.Day);
    time.SetAsInteger(record.Time < 0 ? NoTime : record.Time);
}

const QString LegFinishField = QStringLiteral("ZielVomChip");

bool LocateCard(int idNr, db::DataSet &siTeiln)
{
    TSITeilnFields fields(siTeiln);
    return LocateCard(idNr, fields);
}

bool LocateCard(int idNr, TSITeilnFields &f)
{
    // Locate has to come first, as the two other tests read the row it moves to. A row counts as a
    // card only when it was stored at least once and has a card number. The dataset stays on the
    // found row even when the result is false.
    return f.DataSet().Locate(QStringLiteral("IdNr"), idNr) && f.Named(TSITeilnFields::SICnt).AsInteger() > 0
           && f.Named(TSITeilnFields::SIKartenNr).AsInteger() > 0;
}

QString CardNotStoredText()
{
    return QStringLiteral("Die Stempel auf dem Chip wurden nicht gespeichert.");
}

// ---- Loading and storing ----------------------------------------------------------

bool TDBSITeilnSatz::LoadFromDataset(db::DataSet &t)
{
    TSITeilnFields fields(t);
    return LoadFromDataset(fields);
}

bool TDBSITeilnSatz::LoadFromDataset(TSITeilnFields &f)
{
    using F = TSITeilnFields;
    // Init leaves RecNo alone, and the search below depends on it. Everything else from a
    // previously loaded row is emptied, so one object can be reused for many rows.
    Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
    LegFinish.reset();
    db::DataSet &t = f.DataSet();
    try {
        // When the dataset already stands on the runner's row, as when a list walks through the
        // table, the search is saved. Otherwise the load moves the dataset's position.
        if (t.IsEmpty() || f.Named(F::IdNr).AsInteger() != RecNo) {
            if (!t.Locate(QStringLiteral("IdNr"), RecNo))
                return false;
        }
        // A table of an event stored before the column existed has none.
        if (const db::Field *given = f.LegFinish(); given && !given->IsNull())
            LegFinish = given->AsInteger();
        // Must be read before the times: it decides which conversion below applies.
        SCVersion = std::uint8_t(f.Named(F::SCVersion).AsInteger());
        ProdDatum = f.Named(F::ProdDatum).AsDateTime();
        SIKartenNr = f.Named(F::SIKartenNr).AsInteger();
        SILesezeit = f.Named(F::SILesezeit).AsDateTime();
        SIManzeit = f.Named(F::SIManzeit).AsDateTime();
        SICnt = std::uint16_t(f.Named(F::SICnt).AsInteger());
        StartRec = readRecord(f, F::Start);
        FinishRec = readRecord(f, F::Finish);
        LastRec = readRecord(f, F::Last);
        ClearRec = readRecord(f, F::Clear);
        // For Emit the check record starts as a copy of the reader's reference punch in LastRec;
        // the stored check columns are not read.
        CheckRec = IsEmit() ? LastRec : readRecord(f, F::Check);
        if (IsEmit()) {
            // LastRec is left out on purpose of this loop: it stays in card time as the reference
            // that ties the card's clock to the read time.
            for (TSITimeRecord *r : {&ClearRec, &StartRec, &FinishRec})
                r->Time = EmitToEvent(r->Time);
            for (int k = 0; k < MaxEmitPunches && !endsList(f.Code(k)); ++k) {
                const TSITimeRecord r = MakeTimeRecord(f.Code(k).AsInteger(), f.Day(k).AsInteger(), f.Time(k).AsInteger());
                Punches.AddStempel(0, r.Code, EmitToEvent(r.Time));
            }
            // Converted after all other times, the same order NormaliseTimes keeps. Until here
            // CheckRec equals LastRec, which marks an Emit record as not yet normalised.
            CheckRec.Time = EmitToEvent(CheckRec.Time);
        } else if (Is24Hour()) {
            // Each record's own day of the week goes into the conversion, so a day and its time
            // must come from the same columns.
            for (TSITimeRecord *r : {&ClearRec, &CheckRec, &StartRec, &LastRec, &FinishRec})
                r->Time = DayTimeToEvent(r->Day, r->Time);
            for (int k = 0; k < MaxPunches && !endsList(f.Code(k)); ++k) {
                const TSITimeRecord r = MakeTimeRecord(f.Code(k).AsInteger(), f.Day(k).AsInteger(), f.Time(k).AsInteger());
                Punches.AddStempel(0, r.Code, DayTimeToEvent(r.Day, r.Time));
            }
        } else {
            // 12-hour cards hold no day, so the day columns are ignored and the time is placed
            // relative to the zero time alone.
            for (TSITimeRecord *r : {&StartRec, &FinishRec, &CheckRec, &ClearRec, &LastRec})
                r->Time = RelToZeroTime(r->Time);
            for (int k = 0; k < MaxPunches && !endsList(f.Code(k)); ++k)
                Punches.AddStempel(0, f.Code(k).AsInteger(), RelToZeroTime(f.Time(k).AsInteger()));
        }
        return true;
    } catch (const std::exception &) {
        // A row that cannot be read is no card.
        Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
        LegFinish.reset();
        return false;
    }
}

bool TDBSITeilnSatz::SaveToDataset(db::DataSet &t)
{
    TSITeilnFields fields(t);
    return SaveToDataset(fields);
}

bool TDBSITeilnSatz::SaveToDataset(TSITeilnFields &f)
{
    using F = TSITeilnFields;
    // Only a runner id above 0 can own a row. A record fresh from Assign has RecNo -1 and is
    // refused until an id is set.
    if (RecNo <= 0)
        return false;
    db::DataSet &t = f.DataSet();
    try {
        if (t.Locate(QStringLiteral("IdNr"), RecNo)) {
            t.Edit();
        } else {
            t.Append();
            f.Named(F::IdNr).SetAsInteger(RecNo);
            // A new row starts at 0 so that the increment further down works for both cases: the
            // first store gives 1, a second store of the same runner 2.
            f.Named(F::SICnt).SetAsInteger(0);
        }
        f.Named(F::SCVersion).SetAsInteger(SCVersion);
        f.Named(F::ProdDatum).SetAsDateTime(ProdDatum);
        f.Named(F::SIKartenNr).SetAsInteger(SIKartenNr);
        f.Named(F::SILesezeit).SetAsDateTime(SILesezeit);
        f.Named(F::SIManzeit).SetAsDateTime(SIManzeit);
        // An unset value clears the column, so that one from an earlier store does not survive; a
        // table without the column is skipped.
        if (db::Field *given = f.LegFinish()) {
            if (LegFinish)
                given->SetAsInteger(*LegFinish);
            else
                given->Clear();
        }
        // The counter in the table is raised, not the record's own SICnt, which is neither written
        // nor updated here.
        db::Field &cnt = f.Named(F::SICnt);
        cnt.SetAsInteger(cnt.AsInteger() + 1);
        auto dropHighCodes = [this] {
            // Runs backwards because a deletion shifts the later entries down. It is called before
            // the punches are counted, so dropped codes do not use up slots.
            for (int i = Punches.Count() - 1; i >= 0; --i) {
                if (Punches[i]->Code >= 999)
                    Punches.Delete(i);
            }
        };
        // Every punch field is written once: the punches, then the rest of
        // the list empty.
        int written = 0;
        const auto punch = [&f, &written](int code, int day, WKZeit time) {
            f.Code(written).SetAsInteger(code);
            f.Day(written).SetAsInteger(day);
            f.Time(written).SetAsInteger(time);
            ++written;
        };
        if (IsEmit()) {
            // The record's own fields are overwritten with card times, while the punches are
            // converted only on their way into the table. LastRec is already in card time and is
            // written as it is.
            for (TSITimeRecord *r : {&StartRec, &FinishRec, &ClearRec})
                r->Time = EventToEmit(r->Time);
            writeRecord(f, F::Start, StartRec);
            writeRecord(f, F::Finish, FinishRec);
            writeRecord(f, F::Last, LastRec);
            writeRecord(f, F::Clear, ClearRec);
            dropHighCodes();
            for (int k = 0; k < std::min(Punches.Count(), MaxEmitPunches); ++k)
                punch(Punches[k]->Code, 0, EventToEmit(Punches[k]->Time));
            CheckRec.Time = CheckTimeAsCard(); // last: back to card times
            writeRecord(f, F::Check, CheckRec);
        } else if (Is24Hour()) {
            // Time is both input and output here. That works because the first parameter is taken
            // by value, before the references are written.
            for (TSITimeRecord *r : {&StartRec, &FinishRec, &LastRec, &ClearRec, &CheckRec})
                EventToDayTime(r->Time, r->Day, r->Time);
            writeRecord(f, F::Start, StartRec);
            writeRecord(f, F::Finish, FinishRec);
            writeRecord(f, F::Last, LastRec);
            writeRecord(f, F::Clear, ClearRec);
            writeRecord(f, F::Check, CheckRec);
            dropHighCodes();
            for (int k = 0; k < std::min(Punches.Count(), MaxPunches); ++k) {
                std::int32_t day = -1, time = NoTime;
                EventToDayTime(Punches[k]->Time, day, time);
                punch(Punches[k]->Code, day, time);
            }
        } else {
            for (TSITimeRecord *r : {&StartRec, &FinishRec, &LastRec, &ClearRec, &CheckRec})
                r->Time = HalfDayFromEvent(r->Time);
            // Unlike the other two branches, this one converts the punches in memory as well, so a
            // second save without a reload would convert them twice.
            for (int i = 0; i < Punches.Count(); ++i)
                Punches[i]->Time = HalfDayFromEvent(Punches[i]->Time);
            writeRecord(f, F::Start, StartRec);
            writeRecord(f, F::Finish, FinishRec);
            writeRecord(f, F::Last, LastRec);
            writeRecord(f, F::Clear, ClearRec);
            writeRecord(f, F::Check, CheckRec);
            for (int k = 0; k < std::min(Punches.Count(), MaxPunches); ++k)
                punch(Punches[k]->Code, -1, Punches[k]->Time);
        }
        // Overwrites what a longer card stored earlier in this row. With 10 punches, written is 10
        // and 54 slots are filled; a later load stops at the -1 in the eleventh.
        while (written < MaxPunches)
            punch(-1, -1, NoTime);
        t.Post();
        if (auto *table = qobject_cast<db::Table *>(&t))
            table->FlushBuffers();
        // The caller learns of a failure only by false: the pending row change is then cancelled
        // and the user has already been told. Times converted before the failure stay converted in
        // the record.
        return true;
    } catch (const db::EDBEngineError &e) {
        t.Cancel();
        DbErrorText(e, fileNameOf(t));
        ShowError(CardNotStoredText());
    } catch (const std::exception &) {
        t.Cancel();
        ShowDbError(QStringLiteral("Datenbank inkonsistent"), fileNameOf(t));
        ShowError(CardNotStoredText());
    }
    return false;
}

bool TDBSITeilnSatz::Assign(const TSITeilnSatz &s)
{
    // A 12-hour source passes on its ZeroTime12, the others their ZeroTime, as the zero time this
    // record is initialised with.
    const WKZeit zero = s.Is12Hour() ? s.ZeroTime12 : s.ZeroTime;
    Init(s.TimeFormat, zero, s.EventDate, ShowClockTime);
    LegFinish.reset();
    // The copy belongs to no runner yet; the caller sets the id before saving.
    RecNo = -1;
    Options = s.Options;
    SCVersion = s.SCVersion;
    ProdDatum = s.ProdDatum;
    EventWeekday = s.EventWeekday;
    CardStartNo = s.CardStartNo;
    LogByte = s.LogByte;
    SIKartenNr = s.SIKartenNr;
    SILesezeit = s.SILesezeit;
    SIManzeit = s.SIManzeit;
    SICnt = s.SICnt;
    OwnerFirstName = s.OwnerFirstName;
    OwnerLastName = s.OwnerLastName;
    OwnerBirthDate = s.OwnerBirthDate;
    OwnerSex = s.OwnerSex;
    OwnerClub = s.OwnerClub;
    OwnerCountry = s.OwnerCountry;
    OwnerUserId = s.OwnerUserId;
    OwnerPhone = s.OwnerPhone;
    OwnerEMail = s.OwnerEMail;
    OwnerStreet = s.OwnerStreet;
    OwnerCity = s.OwnerCity;
    OwnerZip = s.OwnerZip;
    // Times are copied as they stand, without conversion, so the copy is in card or event time
    // just as the source was.
    ClearRec = s.ClearRec;
    CheckRec = s.CheckRec;
    StartRec = s.StartRec;
    LastRec = s.LastRec;
    FinishRec = s.FinishRec;
    SI5Byte = s.SI5Byte;
    SI5Word = s.SI5Word;
    CardSeries = s.CardSeries;
    CardStartNoLow = s.CardStartNoLow;
    // Positions restart at 0, since they are results of a punch check. Course, result lists and
    // the runner's start and finish are not taken over.
    for (int i = 0; i < s.Punches.Count(); ++i)
        Punches.AddStempel(0, s.Punches[i]->Code, s.Punches[i]->Time);
    return true;
}

// ---- Courses -------------------------------------------------------------------------

bool TDBSITeilnSatz::LoadLegCourse(int bahnNr, const QString &var, db::DataSet &bahnTeil)
{
    ClearCourse();
    // The flag is set after ClearCourse, so that emptying the course cannot affect it. Controls
    // collected from earlier parts are dropped: a partly loaded course must not be used for a
    // check.
    auto noCourse = [this] {
        ClearCourse();
        NoCourse = true;
        return false;
    };
    if (var.isEmpty())
        return noCourse();
    try {
        double km = 0;
        int hm = 0;
        // Each character of var names the variant of one course part, in running order. "AB" needs
        // part 1 in variant A and part 2 in variant B; with 3.0 km and 80 m plus 2.5 km and 60 m
        // the course becomes 5.5 km and 140 m.
        for (int i = 0; i < var.size(); ++i) {
            if (!bahnTeil.Locate(QStringLiteral("BahnNr;TbNr;Var"),
                                 QVariantList{bahnNr, i + 1, QString(var.at(i))}))
                return noCourse();
            hm += bahnTeil.FieldByName(QStringLiteral("BahnHm")).AsInteger();
            km += bahnTeil.FieldByName(QStringLiteral("BahnKm")).AsFloat();
            for (int k = 1; k <= 64; ++k) {
                const db::Field &f = bahnTeil.FieldByName(codeFieldName(k));
                if (endsList(f))
                    break;
                // An entry that is no control code is skipped without ending the list.
                if (IsPostenCode(f.AsInteger()))
                    CourseCodes.AddCode(f.AsInteger());
            }
        }
        // Length and climb are set only once every part was found.
        CourseKm = km;
        CourseHm = std::int16_t(hm);
        return true;
    } catch (const std::exception &) {
        return noCourse();
    }
}

void TDBSITeilnSatz::LoadSpareCodes(db::DataSet &posReserv)
{
    // Needs the course loaded first, because loading replaces both lists. A control without a row
    // in the table keeps its reserve code of -1. Exceptions are passed on to the caller.
    for (TCourseCodeList *list : {&CourseCodes, &FreeCodes}) {
        for (int i = 0; i < list->Count(); ++i) {
            if (posReserv.Locate(QStringLiteral("CodeNr"), list->Code(i)))
                list->SetReserve(i, posReserv.FieldByName(QStringLiteral("ReserveCodeNr")).AsInteger());
        }
    }
}

// Reads the row the dataset stands on; the caller positions it.
void TDBSITeilnSatz::LoadCourse(db::DataSet &course)
{
    ClearCourse();
    try {
        try {
            CourseName = course.FieldByName(QStringLiteral("Bez")).AsString();
            CourseKm = course.FieldByName(QStringLiteral("BahnKm")).AsFloat();
            CourseHm = std::int16_t(course.FieldByName(QStringLiteral("BahnHm")).AsInteger());
        } catch (const std::exception &) {
            // Name, length and climb are shown only; keep what was read.
        }
        try {
            CodeCheckTyp = course.FieldByName(QStringLiteral("CodeCheckTyp")).AsInteger();
        } catch (const std::exception &) {
            // Without a readable check type the course counts as one fully ordered list.
            CodeCheckTyp = 0;
        }
        auto code = [&course](int k) -> const db::Field & {
            return course.FieldByName(codeFieldName(k));
        };
        // Type 1 splits the row at the control named in PNrEnde1: up to and including it the order
        // counts, after it the controls are free. Codes 31, 32, 33, 40, 41 with end code 33 give
        // the course 31, 32, 33 and the free codes 40, 41.
        if (CodeCheckTyp == 1) {
            const int endCode = course.FieldByName(QStringLiteral("PNrEnde1")).AsInteger();
            // Stays 0 when no end code is given or it is not in the row; then all controls go to
            // the free list.
            int end = 0;
            if (endCode > 0) {
                // Searching from the back finds the last occurrence, so a control visited twice
                // ends the ordered part at its second visit: with 31, 35, 32, 35, 40 and end code
                // 35, end is 4.
                for (int k = 64; k >= 1; --k) {
                    if (!code(k).IsNull() && code(k).AsInteger() == endCode) {
                        end = k;
                        break;
                    }
                }
            }
            for (int k = 1; k <= end; ++k) {
                if (IsPostenCode(code(k).AsInteger()))
                    CourseCodes.AddCode(code(k).AsInteger());
            }
            for (int k = end + 1; k <= 64 && !endsList(code(k)); ++k) {
                if (IsPostenCode(code(k).AsInteger()))
                    FreeCodes.AddCode(code(k).AsInteger());
            }
        } else {
            for (int k = 1; k <= 64 && !endsList(code(k)); ++k) {
                if (IsPostenCode(code(k).AsInteger()))
                    CourseCodes.AddCode(code(k).AsInteger());
            }
        }
    } catch (const std::exception &) {
        // A failure while reading codes leaves an empty course instead of a shortened one.
        ClearCourse();
    }
}

} // namespace rdesk
