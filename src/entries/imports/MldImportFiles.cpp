/*
 * Turns the bytes of an import file into lines of text, and lines into records, before fields are
 * read. The encoding is found from the bytes alone, and the header check reads through the same
 * routine, so both see the same text. A line format taken from the settings steers that check and
 * the joining of quoted fields that run over several lines. Apart from this, a small register
 * gathers the runners given for each chip number and reports the chips given more than once.
 */
#include "entries/imports/MldImportFiles.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "platform/Codec.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace rdesk {

namespace {

// UTF-16 by its byte-order mark, else by the zero bytes that text of
// Latin letters holds in every second place; Windows1252 for none.
TImportEncoding utf16Of(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return TImportEncoding::Utf16Le;
    if (bytes.startsWith("\xFE\xFF"))
        return TImportEncoding::Utf16Be;
    // Windows1252 here means "not UTF-16"; the caller then goes on to test for UTF-8. Without a
    // mark, an odd length or fewer than four bytes rules UTF-16 out.
    if (bytes.size() < 4 || bytes.size() % 2 != 0)
        return TImportEncoding::Windows1252;
    int zeroEven = 0, zeroOdd = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\0')
            ++(i % 2 == 0 ? zeroEven : zeroOdd);
    }
    const qsizetype half = bytes.size() / 2;
    // More than half of the odd places must be zero and hardly any of the even ones. "Name" as
    // little endian has 8 bytes, half 4, zeroOdd 4 and zeroEven 0: 8 > 4 and 0 < 4, so it is
    // taken.
    if (zeroOdd * 2 > half && zeroEven * 8 < zeroOdd)
        return TImportEncoding::Utf16Le;
    if (zeroEven * 2 > half && zeroOdd * 8 < zeroEven)
        return TImportEncoding::Utf16Be;
    return TImportEncoding::Windows1252;
}

} // namespace

// Returns false only where the file can't be opened; `lines` and `encoding` then keep their old
// values. `encoding` may be null.
bool ReadImportLines(const QString &fileName, QStringList &lines, TImportEncoding *encoding)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    QString text;
    TImportEncoding found = TImportEncoding::Windows1252;
    const bool eightBit = std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) > 127; });
    const TImportEncoding utf16 = utf16Of(bytes);
    if (utf16 != TImportEncoding::Windows1252) {
        // what a spreadsheet's "Unicode text" writes
        found = utf16;
        QStringDecoder decoder(utf16 == TImportEncoding::Utf16Le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        text = decoder.decode(bytes);
        // A mark left in front would become part of the first column's name, and the header
        // comparison would fail.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        found = TImportEncoding::Utf8Bom;
        text = decodeText(bytes);
    } else if (eightBit) {
        // Stateless makes a sequence cut off at the end of the file an error too. A Windows-1252
        // "ü" (byte FC) is never valid UTF-8, so such a file falls back to decodeText.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = decodeText(bytes);
        else
            found = TImportEncoding::Utf8;
    } else {
        // Pure ASCII reads alike either way and is reported as Windows1252.
        text = decodeText(bytes);
    }
    if (encoding)
        *encoding = found;
    lines = splitTextLines(text);
    return true;
}

QString ImportEncodingName(TImportEncoding encoding)
{
    switch (encoding) {
    case TImportEncoding::Utf8: return QStringLiteral("UTF-8");
    case TImportEncoding::Utf8Bom: return QStringLiteral("UTF-8 (BOM)");
    case TImportEncoding::Utf16Le: return QStringLiteral("UTF-16 LE");
    case TImportEncoding::Utf16Be: return QStringLiteral("UTF-16 BE");
    default: return QStringLiteral("Windows-1252");
    }
}

TMldLineFormat LineFormatOfSettings(TInterfaceFormat kind)
{
    if (kind == ifXML)
        return TMldLineFormat::Xml();
    TMldLineFormat f;
    f.ssd = kind == ifSSD;
    f.separator = CsvDelimChar();
    const QString text = CsvStringDelimChar();
    f.delimiter = text.isEmpty() ? QChar(u'"') : text.at(0);
    return f;
}

// `opened` tells an unreadable file from one whose header does not fit; both return false.
bool CheckImportFormatLine(const QString &fileName, const QString &header, const TMldLineFormat &format,
                           bool &opened)
{
    QStringList lines;
    opened = ReadImportLines(fileName, lines);
    if (!opened || lines.isEmpty())
        return false;
    const QString head =
        format.ssd ? lines.first().trimmed().toUpper() : CutAtSecond(lines.first(), format.separator).toUpper();
    // Every text starts with an empty one, so a blank first line would otherwise pass for any
    // format.
    if (head.isEmpty())
        return false;
    // The file's head may be shorter than the expected header but not longer: "STNR;CHIP" fits
    // "Stnr;Chip;Name", not the other way round.
    return header.toUpper().startsWith(head);
}

QStringList JoinQuotedLineBreaks(const QStringList &lines, const TMldLineFormat &format)
{
    if (format.ssd)
        return lines;
    QStringList out;
    QString record;
    // Carried from line to line: `7;"Old` leaves it true, so `mill";x` is added after a newline,
    // and both lines make one record.
    bool open = false;
    for (const QString &line : lines) {
        if (open)
            record += QLatin1Char('\n');
        record += line;
        // a field is open when it began with the delimiter and has not been
        // closed: count the delimiters of the line at field starts and inside
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (open) {
                if (c == format.delimiter) {
                    // In `"a""b"` the pair in the middle is skipped and the field stays open; the
                    // last delimiter closes it.
                    if (i + 1 < line.size() && line.at(i + 1) == format.delimiter)
                        ++i; // a doubled delimiter
                    else
                        open = false;
                }
            } else if (c == format.delimiter) {
                // only at the beginning of a field
                qsizetype k = i - 1;
                // Blanks before the delimiter don't count: with `;` as separator, `7; "a` opens a
                // field, while the one in `5" pipe` is plain text.
                while (k >= 0 && (line.at(k) == u' ' || line.at(k) == u'\t'))
                    --k;
                if (k < 0 || line.at(k) == format.separator)
                    open = true;
            }
        }
        if (!open) {
            out << record;
            record.clear();
        }
    }
    if (open)
        out << record; // an unclosed field at the end of the file
    return out;
}

void TMldFileCards::Clear()
{
    m_runners.clear();
    m_order.clear();
}

void TMldFileCards::Add(int chip, const QString &runner)
{
    QStringList &runners = m_runners[chip];
    // An empty list means the chip is new, so it enters m_order once, however many runners follow.
    if (runners.isEmpty())
        m_order.append(chip);
    runners.append(runner);
}

// Calls `row` once per chip with several entries, in the order the chips first appeared. Entries
// are counted, not compared: the same runner added twice is reported as well.
void TMldFileCards::Report(const std::function<void(const QString &, const QString &)> &row) const
{
    for (int chip : m_order) {
        const QStringList &runners = m_runners.value(chip);
        if (runners.size() > 1)
            row(QString::number(chip) + QStringLiteral(": ") + runners.join(QStringLiteral("; ")),
                QStringLiteral("Chipnummer in der Datei mehreren Laeufern gegeben: alle behalten sie"));
    }
}

} // namespace rdesk
