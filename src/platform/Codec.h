#pragma once
// 8-bit text as the program's files hold it: Windows-1252, CRLF. UTF-8 with a
// byte-order mark is accepted on read.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace rdesk {

enum class TextEncoding { Windows1252, Utf8Bom };

// Decodes Windows-1252. The five bytes that the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) decode to the C1 control of the same number,
// as Windows does, so every byte sequence round-trips.
QString decodeWin1252(const QByteArray &bytes);

// Encodes to Windows-1252. A character the code page cannot hold becomes "?"
// (one for a character beyond the basic plane); its index in `text` is appended to
// `unmappable` when given.
QByteArray encodeWin1252(const QString &text, QList<qsizetype> *unmappable = nullptr);

// True when every character of `text` has a Windows-1252 byte.
bool isWin1252(const QString &text);

// Decodes a whole file's bytes: UTF-8 after a byte-order mark (which is
// dropped), Windows-1252 otherwise. `encoding` receives which one was found.
QString decodeText(const QByteArray &bytes, TextEncoding *encoding = nullptr);

// Encodes for writing in the given encoding (the mark is written for Utf8Bom).
// decodeText gives the text back: Windows-1252 text that would begin with
// the bytes of the mark is written as UTF-8 after the mark.
QByteArray encodeText(const QString &text, TextEncoding encoding,
                      QList<qsizetype> *unmappable = nullptr);

// The lines of a text (CR LF, LF or CR end a line; a last line without an end
// counts).
QStringList splitTextLines(const QString &text);

// Reads a text file into lines (CR LF, LF or CR end a line). Returns false
// when the file cannot be read.
bool readTextLines(const QString &path, QStringList &lines,
                   TextEncoding *encoding = nullptr);

// Writes lines, each followed by CR LF, in Windows-1252, atomically (a
// temporary file renamed over the target); readTextLines reads them back
// (lines that would begin with the bytes of the UTF-8 mark are written as
// UTF-8 after the mark, see encodeText). Returns false on failure;
// `unmappable` counts characters written as "?".
bool writeTextLines(const QString &path, const QStringList &lines,
                    qsizetype *unmappable = nullptr);

} // namespace rdesk
