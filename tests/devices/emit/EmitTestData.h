#pragma once
// The Emit captures of the reference data and frames built for edge cases.

#include "devices/emit/EmitRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace rdesk::test {

// The bytes of a capture file (hex pairs separated by blanks); a missing file
// ends the test with its name.
QByteArray emitCapture(const QString &name);
// The expected values of every capture (emit-expected.json, object "files").
QJsonObject emitExpected();
// XORs every byte with 0xDF (the 250 Reader's line coding; it is its own
// inverse).
QByteArray xor250(const QByteArray &bytes);

// A 250 Reader card record (217 bytes, decoded values, sync included) with
// the given card number and (code, seconds) entries; the rest is zero, the
// text "Emit test", the last byte makes the sum 0 modulo 256.
QByteArray build250Record(quint32 cardNo, const QList<QPair<int, int>> &entries);
// An MTR card record 'M' (234 bytes) with MTR id 14209 and the time stamp
// `stamp` (none: 2019-12-09 22:14:01), valid check byte.
QByteArray buildMTRCard(quint32 cardNo, const QList<QPair<int, int>> &entries, const QDateTime &stamp = {});
// An MTR status record 'S' (59 bytes) with a valid check byte.
QByteArray buildMTRStatus(quint32 id, const QByteArray &clock6, quint8 battery, quint32 recent,
                          quint32 oldest);
// An ETR/RTR line: kind, the time field (10 characters), the 214 card bytes
// of `record250` (positions 3..216 of a 250 record), check character, CR.
QByteArray buildETRLine(char kind, const QByteArray &time10, const QByteArray &record250);

} // namespace rdesk::test
