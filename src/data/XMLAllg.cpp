/*
 * Builds the pieces of an IOF 2.0.3 XML document as strings and, in the other direction, scans XML
 * into calls on an importer. On the writing side texts and attribute values go through XmlEscape,
 * while element and attribute names are inserted as given. On the reading side Scan drives a
 * QXmlStreamReader and turns its tokens into TXMLImport hooks, gathering neighbouring character
 * data into one Content call and telling empty tags from start and end pairs. A hook that throws
 * ends the scan and its exception is kept; a syntax error leaves a translated text with its
 * position instead. Create must come before Reset and WriteLog, because it makes the temporary log
 * file both rely on.
 */
#include "data/XMLAllg.h"

#include "data/ImportText.h"
#include "data/PmMLComp.h"
#include "data/WKZeit.h"
#include "platform/Codec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <vector>

namespace rdesk {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The country codes of the IOF data standard 2.0.3 (attribute CountryId/value).
const QStringList &CountryCodes()
{
    static const QStringList codes = QStringLiteral(
        "ARG;AUS;AUT;BEL;BLR;BRA;BUL;CAN;CHI;CHN;COL;CRO;CUB;CZE;DEN;ECU;ESP;EST;FIN;FRA;GBR;"
        "GER;GRE;HKG;HUN;INA;IND;IRL;ISR;ITA;JAM;JPN;KAZ;KOR;LAT;LTU;MAS;MDA;MKD;NED;NOR;NZL;"
        "PAK;POL;POR;PRK;ROM;RSA;RUS;SLO;SUI;SVK;SWE;TPE;UKR;URU;USA;VEN;YOG")
                                         .split(QLatin1Char(';'));
    return codes;
}

// The leading blank lets the result follow a tag name or another attribute directly. The value
// cannot close its own quotes, since XmlEscape writes a double quote as an entity.
QString attrText(const QString &attr, const QString &value)
{
    return QLatin1Char(' ') + attr + QStringLiteral("=\"") + XmlEscape(value) + QLatin1Char('"');
}

bool allowedXmlChar(char32_t c)
{
    // These are the characters XML 1.0 permits. The gaps are the surrogates and the code points
    // FFFE and FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendEscaped(QString &out, char32_t c)
{
    switch (c) {
    case U'&': out += QStringLiteral("&amp;"); return;
    case U'<': out += QStringLiteral("&lt;"); return;
    case U'>': out += QStringLiteral("&gt;"); return;
    case U'"': out += QStringLiteral("&quot;"); return;
    case U'\'': out += QStringLiteral("&apos;"); return;
    default: break;
    }
    // Such a character is dropped, because XML 1.0 does not allow it even as a numeric reference.
    if (!allowedXmlChar(c))
        return;
    // Tab and line breaks are written as references because a parser would otherwise normalise
    // them in attribute values. Above 0xFF a character does not fit the ISO-8859-1 that the
    // document head declares: the euro sign becomes "&#8364;", while a u with umlaut (0xFC) is
    // written directly.
    if (c == 0x9 || c == 0xA || c == 0xD || (c >= 0x7F && c < 0xA0) || c > 0xFF)
        out += QStringLiteral("&#") + QString::number(quint32(c)) + QLatin1Char(';');
    else
        out += QChar(char16_t(c));
}

} // namespace

QString XmlDocHead(const QString &root)
{
    // The root element is left open here, so the caller has to finish the document with XmlDocEnd
    // for the same name. No line break follows the version element.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + CrLf
        + QStringLiteral("<!DOCTYPE ") + root + QStringLiteral(" SYSTEM \"IOFdata.dtd\">") + CrLf
        + XmlOpenTag(root) + CrLf + QStringLiteral("<IOFVersion version=\"2.0.3\" />");
}

QString XmlDocEnd(const QString &root)
{
    return XmlCloseTag(root);
}

QString XmlOpenTag(const QString &name)
{
    return QLatin1Char('<') + name + QLatin1Char('>');
}

QString XmlCloseTag(const QString &name)
{
    return QStringLiteral("</") + name + QLatin1Char('>');
}

QString XmlTextElement(const QString &name, const QString &text)
{
    return XmlOpenTag(name) + XmlEscape(text) + XmlCloseTag(name);
}

QString XmlEmptyElementAttr(const QString &name, const QString &attr, const QString &value)
{
    return QLatin1Char('<') + name + attrText(attr, value) + QStringLiteral("/>");
}

QString XmlOpenTagAttr(const QString &name, const QString &attr, const QString &value)
{
    return QLatin1Char('<') + name + attrText(attr, value) + QLatin1Char('>');
}

QString XmlOpenTag3Attr(const QString &name, const QString &a1, const QString &a2, const QString &a3,
                        const QString &v1, const QString &v2, const QString &v3)
{
    // The parameters come as three names and then three values, so a1 belongs to v1 and not to the
    // argument next to it.
    return QLatin1Char('<') + name + attrText(a1, v1) + attrText(a2, v2) + attrText(a3, v3) + QLatin1Char('>');
}

QString XmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Both halves of a pair are joined into one code point and written as one reference: D83D
        // DE00 becomes "&#128512;". References to the single halves would not be well-formed. The
        // extra step of i passes over the low half.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            appendEscaped(out, QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else if (c.isSurrogate()) {
            continue; // a lone half of a pair is no character
        } else {
            appendEscaped(out, c.unicode());
        }
    }
    return out;
}

QString XmlCountryId(const QString &code)
{
    const QString upper = code.toUpper();
    // The code is matched without regard to letter case and written in capitals. An empty or
    // unlisted code gives "other", so the element is always written.
    const bool listed = upper.size() == 3 && CountryCodes().contains(upper);
    return XmlEmptyElementAttr(QStringLiteral("CountryId"), QStringLiteral("value"),
                               listed ? upper : QStringLiteral("other"))
        + CrLf;
}

QString XmlDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString XmlClock(std::int32_t zeroTime, std::int32_t t)
{
    if (t >= NoTime)
        return QString();
    WKZeit c = AddWKZeit(zeroTime, t);
    // AddWKZeit returns NoTime when the zero time is not set, and the clock text is then empty.
    if (c >= NoTime)
        return QString();
    c %= TenthsPerDay;
    // The remainder of a negative sum is negative; adding a day moves it to the evening before, so
    // one minute before midnight comes out as 23:59.
    if (c < 0)
        c += TenthsPerDay;
    // Tenths are cut off, not rounded: 45034 becomes 4503 seconds and prints "01:15:03".
    const int seconds = c / 10;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString XmlTimeText(const QString &formatted)
{
    const QChar sep = TimeSeparator();
    if (sep == QLatin1Char(':'))
        return formatted;
    // The tenths follow the last ","; keep that one when the locale also
    // separates hours and minutes by a comma.
    qsizetype end = formatted.size();
    // With a comma as separator "1,15,03,4" has its last comma second from the end, so the loop
    // stops there and gives "1:15:03,4". In "75,03" the last comma is third from the end, so it
    // separates seconds and is replaced.
    if (sep == QLatin1Char(',')) {
        const qsizetype last = formatted.lastIndexOf(QLatin1Char(','));
        if (last >= 0 && last == formatted.size() - 2)
            end = last;
    }
    QString out = formatted;
    for (qsizetype i = 0; i < end; ++i) {
        if (out.at(i) == sep)
            out[i] = QLatin1Char(':');
    }
    return out;
}

// ---- TXmlAttributes ---------------------------------------------------------

QString TXmlAttributes::Value(const QString &name) const
{
    // The first attribute of that name wins. A missing one gives an empty string just like an
    // attribute without text; Has tells the two apart.
    for (const TXmlAttr &a : m_attrs) {
        if (a.name == name)
            return a.value;
    }
    return QString();
}

bool TXmlAttributes::Has(const QString &name) const
{
    return std::any_of(m_attrs.begin(), m_attrs.end(), [&](const TXmlAttr &a) { return a.name == name; });
}

// ---- TXMLImport -------------------------------------------------------------

TXMLImport::~TXMLImport() = default; // QTemporaryFile removes the log; a failure is ignored

void TXMLImport::Create()
{
    // Replacing the pointer destroys an earlier log object and removes its file with it. It must
    // be set before Reset, which throws without a log.
    m_log = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/rdesk-import-XXXXXX.txt"));
    m_messages.clear();
    Reset();
}

void TXMLImport::Reset()
{
    m_messages.clear();
    m_documentName = QStringLiteral("Unknown");
    if (!m_log)
        throw std::logic_error("TXMLImport used before Create");
    // After CloseLog the file exists but is closed. Opening the same QTemporaryFile object again
    // continues with its existing file, so LogFileName stays the same.
    if (!m_log->isOpen() && !m_log->open())
        throw std::runtime_error(("Import-Protokoll nicht beschreibbar: " + m_log->errorString()).toStdString());
    // Cutting the file to zero length is not enough: the write position has to go back to the
    // start too, or the next line could land behind a gap.
    if (!m_log->resize(0) || !m_log->seek(0))
        throw std::runtime_error(("Import-Protokoll nicht beschreibbar: " + m_log->errorString()).toStdString());
}

void TXMLImport::CloseLog()
{
    if (!m_log)
        return;
    // Writes are buffered, so a full disk may show only at this flush; close itself returns no
    // result that could be checked. After closing, WriteLog throws until Reset opens the log
    // again.
    if (m_log->isOpen() && !m_log->flush())
        throw std::runtime_error(("Import-Protokoll nicht beschreibbar: " + m_log->errorString()).toStdString());
    m_log->close();
}

void TXMLImport::XmlProlog(const QString &version, const QString &encoding, bool standalone)
{
    m_version = version;
    m_encoding = encoding;
    m_standalone = standalone;
}

// The hooks from here to Content do nothing, so token kinds an importer has no use for pass
// without effect.
void TXMLImport::PI(const QString &, const QString &, const TXmlAttributes &) {}
void TXMLImport::StartTag(const QString &, const TXmlAttributes &) {}
void TXMLImport::EndTag(const QString &) {}
void TXMLImport::EmptyTag(const QString &, const TXmlAttributes &) {}
void TXMLImport::Comment(const QString &) {}
void TXMLImport::Content(const QString &) {}

void TXMLImport::DtdRead(const QString &rootName)
{
    // Replaces the "Unknown" set by Reset, which therefore remains for a document without a
    // DOCTYPE.
    m_documentName = rootName;
}

void TXMLImport::AddMessage(const QString &message)
{
    const auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    // The binary search relies on the list being sorted by this same comparison, so entries must
    // be inserted only at the position found here. Messages that differ just in letter case count
    // as one, and the spelling that came first stays.
    const auto it = std::lower_bound(m_messages.begin(), m_messages.end(), message, less);
    if (it != m_messages.end() && it->compare(message, Qt::CaseInsensitive) == 0)
        return;
    m_messages.insert(it, message);
}

QString TXMLImport::LogFileName() const
{
    return m_log ? m_log->fileName() : QString();
}

void TXMLImport::WriteLog(const QString &line)
{
    if (!m_log || !m_log->isOpen())
        throw std::runtime_error("Import-Protokoll ist nicht offen");
    // The line is encoded first so that the count written can be compared with the length in
    // bytes. When an importer's hook calls this during a scan, the exception ends that scan.
    const QByteArray bytes = encodeWin1252(line);
    if (m_log->write(bytes) != bytes.size() || m_log->write("\r\n", 2) != 2)
        throw std::runtime_error(("Import-Protokoll nicht beschreibbar: " + m_log->errorString()).toStdString());
}

// ---- TXmlScanner ------------------------------------------------------------

namespace {

TXmlAttributes attributesOf(const QXmlStreamAttributes &attrs)
{
    TXmlAttributes result;
    // Names keep their prefix. The strings are copied because the reader's views are valid only
    // until its next token, and Scan uses the attributes after that.
    for (const QXmlStreamAttribute &a : attrs)
        result.Add(a.qualifiedName().toString(), a.value().toString());
    return result;
}

// The pseudo-attributes of a processing instruction (name="value" pairs).
TXmlAttributes piAttributes(const QString &data)
{
    TXmlAttributes result;
    qsizetype i = 0;
    const qsizetype n = data.size();
    // Each round adds one pair or ends the loop, and pairs read before a malformed part are kept:
    // type="a" href='b' rest gives two attributes and stops at rest, which has no equals sign.
    while (i < n) {
        while (i < n && data.at(i).isSpace())
            ++i;
        const qsizetype nameStart = i;
        while (i < n && data.at(i) != QLatin1Char('=') && !data.at(i).isSpace())
            ++i;
        const QString name = data.mid(nameStart, i - nameStart);
        while (i < n && data.at(i).isSpace())
            ++i;
        if (name.isEmpty() || i >= n || data.at(i) != QLatin1Char('='))
            break;
        ++i;
        while (i < n && data.at(i).isSpace())
            ++i;
        if (i >= n || (data.at(i) != QLatin1Char('"') && data.at(i) != QLatin1Char('\'')))
            break;
        // The value runs to the next quote of the same kind, so the other kind may occur inside
        // it. Entities in the value are not expanded.
        const QChar quote = data.at(i++);
        const qsizetype end = data.indexOf(quote, i);
        if (end < 0)
            break;
        result.Add(name, data.mid(i, end - i));
        i = end + 1;
    }
    return result;
}

// The element names of a document, each kept once: a document names a few
// dozen elements thousands of times, and a hook gets the kept name without
// a new string each time.
class NameTable
{
public:
    // The kept name; valid while the table lives, except once the table is
    // full (a document of ever new names is not kept whole): then until the
    // next call.
    const QString &name(QStringView name)
    {
        // The hash starts with the length and takes in one character at a time: "Id" gives 2, then
        // 135, then 4285, which falls into bucket 61. Names that share a bucket are told apart by
        // the full comparison below.
        std::size_t h = std::size_t(name.size());
        for (const QChar c : name)
            h = h * 31 + c.unicode();
        std::vector<const QString *> &bucket = m_buckets[h % Buckets];
        for (const QString *kept : bucket) {
            if (*kept == name)
                return *kept;
        }
        // The limit bounds both memory and search time. Beyond it a new name goes into the one
        // spare string, which the next unknown name overwrites.
        if (m_names.size() >= MaxNames) {
            m_spare = name.toString();
            return m_spare;
        }
        m_names.push_back(name.toString());
        // The buckets point into m_names. A deque leaves its elements in place when one is added
        // at the end; a vector would move them and break these pointers.
        bucket.push_back(&m_names.back());
        return m_names.back();
    }

private:
    static constexpr std::size_t Buckets = 128;
    static constexpr std::size_t MaxNames = 4096;
    std::deque<QString> m_names; // stays where it is while it grows
    std::vector<const QString *> m_buckets[Buckets];
    QString m_spare;
};

// True when the character data is white space only (a line break between
// two tags).
bool blankText(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Character data as normalised content: control characters become blanks
// (a run of them one blank), blanks at both ends go.
QString normalizedText(const QString &text)
{
    // Content without a control character between its first and last
    // letter is the trimmed text as it stands (one copy, no more).
    const QStringView trimmed = QStringView(text).trimmed();
    const bool plain = std::none_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        // Printable ASCII is settled first, which spares the category lookup for the bulk of
        // ordinary text.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            return false;
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    return plain ? trimmed.toString() : OneLineText(text).trimmed();
}

// Runs a hook whose exception ends the scan.
template <typename F>
bool stopOnError(F hook, bool &stopped, std::exception_ptr &error)
{
    try {
        hook();
        return true;
    } catch (...) {
        // The exception is stored and not passed on, so Scan can return false in the ordinary way.
        // The flag separates a stop by the importer from a syntax error, for which only the error
        // text is set.
        stopped = true;
        error = std::current_exception();
        return false;
    }
}

} // namespace

QString XmlErrorReason(QXmlStreamReader::Error error, const QString &scannerText)
{
    // The scanner's own texts are English: each known one has its German
    // reason (with the names it quotes); an unknown one is reported by kind.
    struct Reason
    {
        const char *pattern; // a regular expression over the scanner's text
        const char *text;    // the key of the reason; %1, %2 the captured names
    };
    // The first pattern that matches wins, and each is anchored at the start of the text. They
    // depend on the reader's English wording; a text that matches none gets the general reason at
    // the end.
    static const Reason reasons[] = {
        {"^Premature end of document", "Unerwartetes Ende des Dokuments"},
        {"^Opening and ending tag mismatch", "Start- und End-Tag passen nicht zusammen"},
        {"^Extra content at end of document", "Weiterer Inhalt nach dem Ende des Dokuments"},
        {"^Invalid XML character", "Ungueltiges Zeichen im XML-Dokument"},
        {"^Encountered incorrectly encoded content", "Falsch kodierter Inhalt"},
        {"^Invalid XML name", "Ungueltiger XML-Name"},
        {"^Invalid entity value", "Ungueltiger Wert einer Entitaet"},
        {"^Entity '(.*)' not declared", "Entitaet '%1' ist nicht deklariert"},
        {"^Attribute '(.*)' redefined", "Attribut '%1' ist doppelt"},
        {"^Expected '(.*)', but got '(.*)'", "Erwartet wurde '%1', gefunden '%2'"},
        {"^Unexpected '(.*)'", "Unerwartetes '%1'"},
        {"^Start tag expected", "Start-Tag erwartet"},
        {"^Namespace prefix '(.*)' not declared", "Namensraum-Praefix '%1' ist nicht deklariert"},
        {"^(.*) is an invalid encoding name", "Ungueltiger Name einer Kodierung: %1"},
        {"^Encoding (.*) is unsupported", "Kodierung %1 wird nicht unterstuetzt"},
        {"^Sequence '\\]\\]>' not allowed in content", "Die Zeichenfolge ']]>' ist im Inhalt nicht erlaubt"},
    };
    for (const Reason &r : reasons) {
        const QRegularExpression pattern(QString::fromLatin1(r.pattern));
        const QRegularExpressionMatch m = pattern.match(scannerText);
        if (!m.hasMatch())
            continue;
        QString text = Translate(QString::fromLatin1(r.text));
        // Group 0 is the whole match, so the captured names start at 1, and a pattern without
        // groups skips the loop. "Expected 'a', but got 'b'" becomes "Erwartet wurde 'a', gefunden
        // 'b'" before translation into another language.
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            text = text.arg(m.captured(i));
        return text;
    }
    return Translate(error == QXmlStreamReader::PrematureEndOfDocumentError
                         ? QStringLiteral("Unerwartetes Ende des Dokuments")
                         : QStringLiteral("Das Dokument ist kein wohlgeformtes XML"));
}

bool TXmlScanner::Scan(const QByteArray &document, TXMLImport &import)
{
    // Results of an earlier scan are cleared first, so one scanner can be used for several
    // documents.
    m_stopped = false;
    m_stopException = nullptr;
    m_error.clear();

    // Read through a device, the reader decodes the document a few pages at
    // a time: a large list is not held as one decoded string besides the
    // bytes (memory taken and given back by each import).
    QBuffer source;
    source.setData(document);
    source.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&source);
    NameTable names;
    QString text;            // pending character data
    // Hands the gathered text to Content and returns false only when that hook threw. Text that
    // normalises to nothing makes no call.
    const auto flushText = [&] {
        if (text.isEmpty())
            return true;
        // Without normalisation value shares its buffer with text, so text is cleared outright;
        // with it, shrinking to zero length keeps the memory for reuse.
        const QString value = Normalize ? normalizedText(text) : text;
        // the buffer is used again for the next content
        if (Normalize)
            text.resize(0);
        else
            text.clear();
        if (!value.isEmpty())
            return stopOnError([&] { import.Content(value); }, m_stopped, m_stopException);
        return true;
    };

    bool pendingStart = false;  // a start tag waits: it may be an empty tag
    QString startName;
    TXmlAttributes startAttrs;
    qint64 startOffset = 0;

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // A start tag is reported one token late, because only the next token shows whether the
        // element is empty. Text before the tag was already flushed when the tag was read, so the
        // hooks still run in document order.
        if (pendingStart) {
            pendingStart = false;
            // <a/> gives its end at once, without reading further.
            if (token == QXmlStreamReader::EndElement && reader.characterOffset() == startOffset) {
                if (!stopOnError([&] { import.EmptyTag(startName, startAttrs); }, m_stopped, m_stopException))
                    return false;
                continue;
            }
            if (!stopOnError([&] { import.StartTag(startName, startAttrs); }, m_stopped, m_stopException))
                return false;
        }
        // The reader may deliver one text in several pieces, for instance around an entity. Only a
        // token of another kind closes it, so the importer sees a single Content call.
        if (token != QXmlStreamReader::Characters && token != QXmlStreamReader::EntityReference && !flushText())
            return false;
        switch (token) {
        case QXmlStreamReader::StartDocument:
            // The version is empty when the document has no XML declaration, and XmlProlog is then
            // not called.
            if (!reader.documentVersion().isEmpty()
                && !stopOnError(
                    [&] {
                        import.XmlProlog(reader.documentVersion().toString(), reader.documentEncoding().toString(),
                                         reader.isStandaloneDocument());
                    },
                    m_stopped, m_stopException))
                return false;
            break;
        case QXmlStreamReader::DTD: {
            const QString root = reader.dtdName().toString();
            if (!stopOnError([&] { import.DtdRead(root); }, m_stopped, m_stopException))
                return false;
            break;
        }
        case QXmlStreamReader::ProcessingInstruction: {
            const QString data = reader.processingInstructionData().toString();
            if (!stopOnError([&] { import.PI(reader.processingInstructionTarget().toString(), data, piAttributes(data)); },
                             m_stopped, m_stopException))
                return false;
            break;
        }
        case QXmlStreamReader::StartElement:
            pendingStart = true;
            // The assignment keeps its own hold on the string, so startName stays valid even if
            // the table later overwrites its spare entry.
            startName = names.name(reader.qualifiedName());
            startAttrs = attributesOf(reader.attributes());
            startOffset = reader.characterOffset();
            break;
        case QXmlStreamReader::EndElement:
            if (!stopOnError([&] { import.EndTag(names.name(reader.qualifiedName())); }, m_stopped, m_stopException))
                return false;
            break;
        case QXmlStreamReader::Comment:
            if (!stopOnError([&] { import.Comment(reader.text().toString()); }, m_stopped, m_stopException))
                return false;
            break;
        case QXmlStreamReader::Characters:
            // A CDATA section is a Content call of its own: text waiting before it goes out first,
            // and the section itself is passed on even when it is blank, without the trimming that
            // ordinary text gets.
            if (reader.isCDATA()) {
                if (!flushText())
                    return false;
                const QString cdata = Normalize ? OneLineText(reader.text().toString()) : reader.text().toString();
                if (!stopOnError([&] { import.Content(cdata); }, m_stopped, m_stopException))
                    return false;
            } else if (!(Normalize && text.isEmpty() && blankText(reader.text()))) {
                // white space before the content would be trimmed anyway
                text += reader.text();
            }
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the document does not declare: kept as written.
            text += QLatin1Char('&') + reader.name().toString() + QLatin1Char(';');
            break;
        default:
            break;
        }
    }
    if (!flushText())
        return false;
    // A syntax error is noticed only when the reader reaches it, so the hooks for everything
    // before it have already run when false is returned. The importer may therefore hold part of
    // the document.
    if (reader.hasError()) {
        m_error = XmlErrorReason(reader.error(), reader.errorString()) + QLatin1Char(' ')
                  + Translate(QStringLiteral("(Zeile %1, Spalte %2)"))
                        .arg(reader.lineNumber())
                        .arg(reader.columnNumber());
        return false;
    }
    return true;
}

bool TXmlScanner::ScanFile(const QString &path, TXMLImport &import)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Scan is not reached on this path, so its resets are repeated here; otherwise an
        // exception from an earlier scan could be taken for this one. No hook runs.
        m_stopped = false;
        m_stopException = nullptr;
        m_error = Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")) + QLatin1Char(' ')
                  + QDir::toNativeSeparators(path);
        return false;
    }
    // The file is read whole as bytes; only the decoding inside Scan goes piece by piece.
    return Scan(file.readAll(), import);
}

} // namespace rdesk
