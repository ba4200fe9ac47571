#pragma once
// The chip log: every card read at the finish is appended, as read, to a file
// of fixed 960-byte records (little-endian, no header, record n at byte
// n x 960). TTxtSITeilnSatz reads and writes these records; the plain
// functions check, set aside and open the file.
//
// Record layout (unused bytes 0): 0 card system; 1 production date (double,
// days since 30.12.1899); 9 card start number; 13 card number; 17 read time;
// 25 SIManzeit; 33 read count (u16); 35 invalid flag; 36 CardStartNoLow;
// 38 header byte, 39 header word, 41 series byte (12-hour cards); 42 LogByte;
// 43 event flag and 44 event mark (see ChipLogEventMark; 0 in records
// written before the records named their event); 55.. the owner's data as short strings (length byte + Windows-1252
// characters: first name 20, last name 20, birth date (double), sex 4,
// club 36, country 4, user id 16, phone 16, e-mail 36, street 20, city 16,
// post code 8); 270 slots A..E (clear, check, start, last control, finish)
// and 320 64 punch entries, each a time record of 10 bytes (code u16, day
// i32, time i32). Times are card times: Emit times on the card's scale,
// 12-hour clock times, 24-hour day and time of day.

#include "devices/cards/SIKarten.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace rdesk {

constexpr int ChipLogRecordSize = 960;

// The open chip log file.
class TCardFile
{
public:
    QFile File;
    QString FileName() const { return File.fileName(); }
    // Number of whole records.
    qint64 RecordCount() const { return File.size() / ChipLogRecordSize; }
};

// True when the file's size is a multiple of 960 (an empty file is valid).
// A file that cannot be read raises EUserError.
bool CardFileValid(const QString &fileName);
// How many copies of one chip log SetAsideCardFile makes at most.
constexpr int MaxSetAsideCopies = 99;
// The name of the k-th copy (1 .. MaxSetAsideCopies) of a chip log set
// aside: its name followed by "V96" for the first, "V96-2", "V96-3", ...
// for the later ones.
QString SetAsideCopyName(const QString &fileName, int k);
// Copies the file to the first copy name that is free (an older copy is
// never written over: each holds the cards read before its crash), writes
// the copy through to the disk and only then empties the file; false when
// no name is free or the copy, its writing through or the emptying failed.
bool SetAsideCardFile(const QString &fileName);
// The name of log number `k` of the same event: "silog0001R.sid" -> "silog00012R.sid".
QString NumberedCardFileName(const QString &fileName, int k);
// Opens the chip log for reading and writing, creating it when missing. A
// file of another size is set aside; when that fails, the user is told and
// the next free numbered log is started instead (`fileName` then names it),
// so nothing is ever written into a misaligned file. File errors (missing
// folder, no access) raise EUserError.
void OpenCardFile(QString &fileName, TCardFile &file);

// Fills `record` (its event values set by Init) from the 960 bytes of a chip
// log record; false when the record's invalid flag is set.
bool DecodeChipLogRecord(TSITeilnSatz &record, const QByteArray &bytes);

// Every record names the event its card was read for: byte 43 is 1 and the
// 11 bytes from 44 hold the event's mark, the first bytes of the SHA-256 of
// its identity (WK.CFG Event/EventId). The log's name holds only the
// event's number, which an event deleted or replaced since shares with the
// open one. Bytes 43 .. 54 were reserved and 0 before: such a record names
// no event, and readers that do not know the mark read the record as before.
// An empty identity (an event that has none yet) has no mark: every such
// event would share it, so its records name no event, as an older log's do.
constexpr int ChipLogEventMarkSize = 11;
// The mark of `eventId`; empty for the empty identity.
QByteArray ChipLogEventMark(const QString &eventId);
// The mark a record carries; empty when it names no event, also for the mark
// of the empty identity that earlier versions wrote.
QByteArray ChipLogRecordMark(const QByteArray &record);
// Whose card a record is, for the event of `eventMark` (empty: an event
// without identity, whose cards name no event; a record that names one is
// another event's).
enum class TChipLogEvent
{
    ThisEvent,
    OtherEvent, // read for another event (one deleted or replaced since, or of another number)
    NoEvent,    // written before the records named their event: not known
};
TChipLogEvent ChipLogRecordEvent(const QByteArray &record, const QByteArray &eventMark);

// The readable cards of a chip log, by the event they were read for.
struct TChipLogEvents
{
    int ThisEvent = 0;
    QList<int> OtherEvent; // their chips, in the order of the log
    QList<int> NoEvent;
};
// Reads the whole records of `fileName`; a file that cannot be read raises
// EUserError.
TChipLogEvents ChipLogEvents(const QString &fileName, const QByteArray &eventMark);

// The name of the k-th file (1, 2, ...) the cards of other events are set
// aside to: "silog0001R.sid" -> "silog0001R_alt1.sid". Each set-aside takes
// the first free name; none is written over.
QString OtherEventsCopyName(const QString &fileName, int k);
// What SetAsideOtherEventsCards did.
struct TOtherEventsSetAside
{
    QList<int> Chips; // the cards of other events the log held
    QString Copy;     // where they lie now (empty: they could not be set aside and stay in the log)
};
// A chip log holds only the cards of its event: those of other events (a
// desk of this computer wrote them for an event deleted or replaced on
// another computer since) go to a file of their own (the first free
// OtherEventsCopyName), as they were read, written through to the disk;
// only then does the log drop them, keeping its other records in their
// order. Under the lock the desks of this computer share for the log. A
// crash in the middle loses nothing (a record of the event may stand twice).
TOtherEventsSetAside SetAsideOtherEventsCards(const QString &fileName, const QByteArray &eventMark);

// A card kept in the chip log while it waits to be stored in the event.
struct TKeptCard
{
    qint64 Note = -1;   // its note in this desk's list (what TKeptCards takes back)
    qint64 RecNo = -1;  // its record in the chip log
    QByteArray Record;  // the record as it was kept (960 bytes)
    QByteArray Event;   // the mark of the event it was read for (empty: a list that names none)
};

// Cards kept safe in the chip log while they wait to be stored in the event
// (another desk holds the event's write lock): a card is appended to the log
// at once, so that the station can acknowledge it and its runner does not
// read it again, and noted in this desk's list of kept cards until it is
// stored (or left). The list lies beside the log ("<log>.<process id>.wait":
// a header, then notes of the record's number in the log, the mark of the
// event the card was read for and its 960 bytes, the number -1 once the card
// is done); the note and the list's name are written through to the disk
// before the card is acknowledged, so a desk closed or killed meanwhile, or
// the computer going down, loses nothing: the next desk on this computer
// that opens the log takes over the lists of desks that have ended (a desk
// holds a lock on its own list while it lives; a list is taken over by one
// desk only) and stores their cards. A card is stored only into the event
// it was read for: the log's name holds only the event's number, so a card
// whose note names another event (one deleted or replaced since, under the
// same number), or an event without identity (any such event may have kept
// it), is refused, stays in the log as it was read, and is told
// (`Refused`). Desks of one computer share the log: one append at a time (a
// lock on the log file).
class TKeptCards
{
public:
    // `eventId`: the identity of the open event (WK.CFG Event/EventId).
    TKeptCards(QString chipLogFile, const QString &eventId);
    ~TKeptCards();
    TKeptCards(const TKeptCards &) = delete;
    TKeptCards &operator=(const TKeptCards &) = delete;

    const QString &ChipLogFile() const { return m_logFile; }
    // Appends `record` to the chip log and notes it as kept; the card's
    // note, or -1 when either file could not be written (nothing kept).
    qint64 Keep(const QByteArray &record);
    // The card of `note` is stored in the event: its record in the log
    // becomes `record` (with its owner's start number and leg), where the
    // log holds the kept record (at its place, or where a rewrite of the log
    // moved it; appended when the log holds it nowhere), and the note is
    // done. False when the log could not be written (the note is done all
    // the same: the card is in the event).
    bool Stored(qint64 note, const QByteArray &record);
    // The card of `note` is left (not stored): the note is done, the log
    // keeps the record as it was read.
    void Drop(qint64 note);
    // The card of `note` is in the event already (the desk that kept it
    // stored it and ended before it could say so): its record in the log
    // becomes `record` (with its owner) where the log still holds it as
    // read, and the note is done. Nothing is appended: the desk that stored
    // the card may have logged it with its owner already.
    void StoredBefore(qint64 note, const QByteArray &record);
    // The cards this desk keeps and has not stored yet.
    int Count() const { return int(m_open.size()); }
    // The kept cards of desks that have ended (and this desk's own from an
    // earlier run with its process id) that were read for this event, now
    // this desk's, in the order they were kept.
    QList<TKeptCard> TakeOver();
    // The kept cards the last TakeOver found that were read for another
    // event: no longer noted, each in the chip log as it was read (a card
    // the log could not be made to hold stays noted in its list, for the
    // next desk that reads cards).
    const QList<TKeptCard> &Refused() const { return m_refused; }

private:
    bool openOwn();
    qint64 appendNote(qint64 recNo, const QByteArray &record);
    void noteDone(qint64 note);
    bool keepInLog(const TKeptCard &card);

    QString m_logFile;
    QByteArray m_event;
    QString m_ownFile;
    int m_fd = -1;
    QMap<qint64, TKeptCard> m_open; // by note
    QList<TKeptCard> m_refused;
};

// Removes the lists of kept cards that desks which have ended left beside
// the chip log `chipLogFile` (its event is deleted: their cards go with it);
// the list of a desk that still lives stays. How many were removed.
int RemoveKeptCardLists(const QString &chipLogFile);

class TTxtSITeilnSatz : public TSITeilnSatz
{
public:
    using TSITeilnSatz::TSITeilnSatz;

    // The mark of the event the card was read for (ChipLogEventMark):
    // written with the record, and read from it (empty: the record names no
    // event). Every writer of the log sets it.
    QByteArray EventMark;

    // Writes the record at RecNo, or appends it when RecNo is negative
    // (RecNo then names the new record). The record's own times become card
    // times. Shows "Die Stempel auf dem Chip wurden nicht gespeichert." and
    // returns false when it could not be written.
    bool WriteRecord(TCardFile &file);
    // Fills the record from the record at RecNo; SIKartenNr is -5 when
    // nothing was read (past the end, read error, invalid flag), 0 after a
    // record that could not be decoded.
    void ReadRecord(TCardFile &file);

    // The 960 bytes WriteRecord writes (the record's times become card times).
    QByteArray EncodeRecord();
    // Fills the record from 960 bytes; false when the invalid flag is set.
    bool DecodeRecord(const QByteArray &bytes);
};

} // namespace rdesk
