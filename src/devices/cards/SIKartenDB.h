#pragma once
// TDBSITeilnSatz: the card record bound to the event tables. A runner's read
// card is stored in `SITeiln` (one row per runner, keyed by the runner's
// IdNr = RecNo) as card times, and loaded back into event times; the course
// a card is checked against comes from the leg's course parts (`BahnTeil`),
// the reserve codes from `PosReserv`, or from a course row that carries its
// own control list.
//
// Storing turns the record's own special punches (and, for 12-hour cards,
// all punch times) back into card times: reload or discard the record after
// SaveToDataset.

#include "devices/cards/SIKarten.h"

#include <optional>

namespace rdesk {

namespace db {
class DataSet;
class Field;
} // namespace db

// A time record from three stored values: codes of 999 and above become 0,
// a negative time no time.
TSITimeRecord MakeTimeRecord(int code, int day, WKZeit time);
// Writes a time record into three fields: a code above 999 as 0, a negative
// time as no time.
void WriteTimeRecord(const TSITimeRecord &record, db::Field &code, db::Field &day, db::Field &time);
// The fields of a card row of `SITeiln`, each found by name the first time
// it is asked for: a list that loads the cards of many runners from one
// table looks every name up once. Valid while that table stays open.
class TSITeilnFields
{
public:
    explicit TSITeilnFields(db::DataSet &siTeiln) : m_t(&siTeiln) {}
    db::DataSet &DataSet() const { return *m_t; }

    // The fields read outside the punch list.
    enum TNamed : int { IdNr, SCVersion, ProdDatum, SIKartenNr, SILesezeit, SIManzeit, SICnt, NamedCount };
    db::Field &Named(TNamed f);
    // The three fields of a time record (code, day, time): SIStart, SIZiel,
    // SILastPosten, SIClear, SICheck.
    enum TRecord : int { Start, Finish, Last, Clear, Check, RecordCount };
    db::Field &RecordCode(TRecord r) { return recordField(r, 0); }
    db::Field &RecordDay(TRecord r) { return recordField(r, 1); }
    db::Field &RecordTime(TRecord r) { return recordField(r, 2); }
    // Punch k (0 to 63): code SIP<k+1>, day SITag<k+1>, time SIZeit<k+1>.
    db::Field &Code(int k) { return punchField(k, 0); }
    db::Field &Day(int k) { return punchField(k, 1); }
    db::Field &Time(int k) { return punchField(k, 2); }
    // The column of TDBSITeilnSatz::LegFinish; null in a table stored before
    // it existed.
    db::Field *LegFinish();

private:
    db::Field &recordField(TRecord r, int part);
    db::Field &punchField(int k, int part);

    db::DataSet *m_t;
    db::Field *m_named[NamedCount] = {};
    db::Field *m_records[RecordCount][3] = {};
    db::Field *m_punches[64][3] = {};
    db::Field *m_legFinish = nullptr;
    bool m_legFinishFound = false;   // looked up (m_legFinish null: the table has none)
};

// True when `siTeiln` stands on the row of runner `idNr` and a card was
// stored there (SICnt and SIKartenNr above 0).
bool LocateCard(int idNr, db::DataSet &siTeiln);
// The same through the fields of the card table (which moves to the row).
bool LocateCard(int idNr, TSITeilnFields &fields);

// The text shown when a card could not be stored.
QString CardNotStoredText();

class TDBSITeilnSatz : public TSITeilnSatz
{
public:
    using TSITeilnSatz::TSITeilnSatz;

    // ---- Virtual operations after those of the card record --------------
    // Attaches the reserve codes of `posReserv` to the course lists.
    virtual void LoadSpareCodes(db::DataSet &posReserv);
    // The course of a course row carrying its control list (Bez, BahnKm,
    // BahnHm, CodeCheckTyp, PNrEnde1, CodeNr1..64).
    virtual void LoadCourse(db::DataSet &course);

    // Fills the record from the SITeiln row of RecNo; false when there is no
    // such row or it could not be read (the record is empty then).
    bool LoadFromDataset(db::DataSet &siTeiln);
    // The same through the fields of the card table (the table moves only
    // when it does not stand on the row of RecNo).
    bool LoadFromDataset(TSITeilnFields &fields);
    // Stores the record in the SITeiln row of RecNo (a new row when there is
    // none). Shows its messages on failure and returns false; the row keeps
    // its previous contents. False also for a RecNo of 0 or below (nothing
    // is written). Post happens inside the caller's transaction when one is
    // open.
    bool SaveToDataset(db::DataSet &siTeiln);
    // The same through the fields of the card table.
    bool SaveToDataset(TSITeilnFields &fields);
    // Copies the card (not the course nor the check results); false when
    // the copy failed (the record is empty then).
    bool Assign(const TSITeilnSatz &source);
    // The course of a relay leg: course `bahnNr` run with the variant letters
    // `var` (one per course part) from `bahnTeil`. False, with an empty
    // course and NoCourse set, when no variant is given or a course part is
    // missing, so the card is reported as having no course.
    bool LoadLegCourse(int bahnNr, const QString &var, db::DataSet &bahnTeil);

    // The finish this card gave its leg when it was stored (column
    // `ZielVomChip`, an event time; NoTime: it gave none, so a finish the
    // leg holds beside it was typed at a desk or by the jury). Unknown
    // (empty) for a card stored before the column existed. Loaded with the
    // row and stored as it stands: a writer that stores a card for a leg sets
    // it first.
    std::optional<WKZeit> LegFinish;
};

// The column of `SITeiln` that holds TDBSITeilnSatz::LegFinish.
extern const QString LegFinishField;

} // namespace rdesk
