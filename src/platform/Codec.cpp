#include "platform/Codec.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <array>

namespace rdesk {
namespace {

// Unicode code points of bytes 0x80..0x9F in Windows-1252; the undefined
// bytes keep their C1 code point.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int win1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

const QByteArray kBom("\xEF\xBB\xBF", 3);

// Windows-1252 bytes that begin with the three bytes of the UTF-8 mark (a
// text starting with "ï»¿") would read back as UTF-8 without them: such
// a text is written as UTF-8 after the mark, which reads back unchanged, here
// and in every program that honours the mark. Characters the code page
// lacks stay "?", as they would have been written.
QByteArray keepMarkLikeStart(QByteArray win1252)
{
    if (!win1252.startsWith(kBom))
        return win1252;
    return kBom + decodeWin1252(win1252).toUtf8();
}

} // namespace

QString decodeWin1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray encodeWin1252(const QString &text, QList<qsizetype> *unmappable)
{
    // A character the code page lacks becomes "?", which every reading
    // program shows (a control character would vanish or break a line); one
    // "?" also for a character outside the basic plane (a surrogate pair).
    // one byte per character at most: written in place, cut at the end
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const int b = win1252Byte(c.unicode());
        if (b >= 0) {
            d[n++] = static_cast<char>(b);
            continue;
        }
        if (unmappable)
            unmappable->append(i);
        d[n++] = '?';
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    out.truncate(n);
    return out;
}

bool isWin1252(const QString &text)
{
    for (QChar c : text)
        if (win1252Byte(c.unicode()) < 0)
            return false;
    return true;
}

QString decodeText(const QByteArray &bytes, TextEncoding *encoding)
{
    if (bytes.startsWith(kBom)) {
        if (encoding)
            *encoding = TextEncoding::Utf8Bom;
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    }
    if (encoding)
        *encoding = TextEncoding::Windows1252;
    return decodeWin1252(bytes);
}

QByteArray encodeText(const QString &text, TextEncoding encoding, QList<qsizetype> *unmappable)
{
    if (encoding == TextEncoding::Utf8Bom)
        return kBom + text.toUtf8();
    return keepMarkLikeStart(encodeWin1252(text, unmappable));
}

QStringList splitTextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool readTextLines(const QString &path, QStringList &lines, TextEncoding *encoding)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = decodeText(f.readAll(), encoding);
    lines = splitTextLines(text);
    return true;
}

bool writeTextLines(const QString &path, const QStringList &lines, qsizetype *unmappable)
{
    QList<qsizetype> bad;
    QByteArray bytes;
    for (const QString &l : lines) {
        bytes += encodeWin1252(l, &bad);
        bytes += "\r\n";
    }
    if (unmappable)
        *unmappable = bad.size();
    bytes = keepMarkLikeStart(bytes);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    return f.commit();
}

} // namespace rdesk
