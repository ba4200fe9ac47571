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
// 55.. the owner's data as short strings (length byte + Windows-1252
// characters: first name 20, last name 20, birth date (double), sex 4,
// club 36, country 4, user id 16, phone 16, e-mail 36, street 20, city 16,
// post code 8); 270 slots A..E (clear, check, start, last control, finish)
// and 320 64 punch entries, each a time record of 10 bytes (code u16, day
// i32, time i32). Times are card times: Emit times on the card's scale,
// 12-hour clock times, 24-hour day and time of day.

#include "devices/cards/SIKarten.h"

#include <QFile>
#include <QString>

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
// Copies the file to its name followed by "V96" (replacing an older copy)
// and empties it; false when the copy or the emptying failed.
bool SetAsideCardFile(const QString &fileName);
// The name of log number `k` of the same event: "silog0001R.sid" -> "silog00012R.sid".
QString NumberedCardFileName(const QString &fileName, int k);
// Opens the chip log for reading and writing, creating it when missing. A
// file of another size is set aside; when that fails, the user is told and
// the next free numbered log is started instead (`fileName` then names it),
// so nothing is ever written into a misaligned file. File errors (missing
// folder, no access) raise EUserError.
void OpenCardFile(QString &fileName, TCardFile &file);

class TTxtSITeilnSatz : public TSITeilnSatz
{
public:
    using TSITeilnSatz::TSITeilnSatz;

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
