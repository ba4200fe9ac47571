/*
 * Builds HTML markup as strings and writes it as a document to a file that replaces its target
 * only when Close commits it. The builders ending in Str and the two styled text helpers return
 * markup without writing. The document methods check the tag order, record the new state and hand
 * the built markup to write, which turns it into ASCII bytes. Open has to come first and Close
 * last, with head, title and body in between. Bits in Errors switch on the order checks
 * (EHTMLError) and the notices about markup extensions (EHTMLWarning), which carry the finished
 * markup along.
 */
#include "report/HTMLWrtr.h"

#include "data/Allgemein.h"
#include "platform/Codec.h"

#include <QFile>
#include <QSaveFile>

#include <array>

namespace rdesk {

namespace {

// Open asks for no text translation, so these two characters reach the file as they stand on every
// platform.
const QString kCrLf = QStringLiteral("\r\n");

// One row per text style: the start tag, the end tag and the messages for a style number all come
// from the same row.
struct StyleInfo
{
    const char *tag;
    const char *description;
    unsigned warning; // check class of its warning, 0 for none
};

// The position of a row is the style number callers pass, so moving a row changes the tag of
// existing calls. Example: number 2 gives the tag "u" and warns when erHTML3 is set.
constexpr std::array<StyleInfo, kTextStyleCount> kStyles = {{
    {"b", "bold", 0}, {"i", "italic", 0}, {"u", "underline", erHTML3}, {"tt", "fixed size", 0},
    {"em", "emphasised", 0}, {"strong", "strong", 0}, {"code", "code", 0}, {"samp", "sample", 0},
    {"kbd", "keyboard", 0}, {"cite", "citation", 0}, {"dfn", "definition", erHTML3},
    {"var", "variable", 0}, {"blockquote", "block quote", 0}, {"blink", "blink", erNetscape},
    {"nobr", "no break", erNetscape}, {"sup", "superscript", erHTML3}, {"sub", "subscript", erHTML3},
    {"ins", "insertion", erHTML3}, {"del", "deletion", erHTML3}, {"small", "small", erHTML3},
    {"big", "big", erHTML3}, {"address", "address", 0}, {"pre", "preformat", 0},
    {"center", "centre", erNetscape},
}};

// A value outside the three cases gives an empty text, and attribute() then leaves the whole
// attribute out.
QString alignText(int align)
{
    switch (align) {
    case haLeft: return QStringLiteral("left");
    case haCenter: return QStringLiteral("center");
    case haRight: return QStringLiteral("right");
    default: return QString();
    }
}

QString valignText(int valign)
{
    switch (valign) {
    case hvTop: return QStringLiteral("top");
    case hvMiddle: return QStringLiteral("middle");
    case hvBottom: return QStringLiteral("bottom");
    default: return QString();
    }
}

// No match gives an empty text here too, so hcNone writes no clear attribute.
QString clearText(int clear)
{
    switch (clear) {
    case hcLeft: return QStringLiteral("left");
    case hcRight: return QStringLiteral("right");
    case hcAll: return QStringLiteral("all");
    default: return QString();
    }
}

// The value goes in without quotation marks, which suits the single words, numbers and colours
// built here; free text has to go through quotedAttribute.
QString attribute(const char *name, const QString &value)
{
    return value.isEmpty() ? QString() : u' ' + QLatin1String(name) + u'=' + value;
}

// The value in quotation marks with &, <, > and " as character references.
QString quotedAttribute(const char *name, const QString &value)
{
    return value.isEmpty() ? QString()
                           : u' ' + QLatin1String(name) + QStringLiteral("=\"") + HtmlEscape(value) + u'"';
}

// A link target: blanks become %20 so the attribute holds one URL.
QString urlAttribute(const char *name, const QString &url)
{
    // Example: "a b.htm?x=1&y=2" becomes "a%20b.htm?x=1&amp;y=2": the blank is replaced here, the
    // ampersand in quotedAttribute. Other characters of the URL are not percent-encoded.
    QString target = url;
    target.replace(u' ', QStringLiteral("%20"));
    return quotedAttribute(name, target);
}

// Every character outside ASCII as a numeric character reference, so the
// page reads the same whatever character set a web server announces.
QString asciiOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // ASCII passes unchanged, including <, > and &, because the text arriving here is finished
        // markup. Escaping it at this point would destroy the tags.
        if (c.unicode() < 0x80) {
            out += c;
            continue;
        }
        char32_t code = c.unicode();
        // A character beyond U+FFFF takes two UTF-16 units, which must become one reference.
        // Example: D83D DE00 joins to U+1F600 and is written as &#128512;. The ++i skips the
        // second unit so that it is not written again.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i));
        out += QStringLiteral("&#%1;").arg(static_cast<unsigned>(code));
    }
    return out;
}

// 0 stands for "not given" and drops the attribute. TableStartStr writes its border without this
// helper, so a border of 0 does appear there.
QString numberAttribute(const char *name, int value)
{
    return value == 0 ? QString() : attribute(name, QString::number(value));
}

// HTMLNoColor has to be sorted out before the conversion, since ColorToHTML would turn it into
// digits like any other value.
QString colorAttribute(const char *name, TRptColor color)
{
    return color == HTMLNoColor ? QString() : attribute(name, ColorToHTML(color));
}

// " name=" + |value|, then "%" for a negative (per cent) value; nothing for 0.
QString SizeAttribute(const char *name, int value)
{
    if (value == 0)
        return QString();
    // Example: 300 gives " width=300", and -50 gives " width=50%".
    return u' ' + QLatin1String(name) + u'=' + QString::number(std::abs(value))
           + (value < 0 ? QStringLiteral("%") : QString());
}

QString colorAttributes(TRptColor bg, TRptColor border, TRptColor light, TRptColor dark)
{
    return colorAttribute("bgcolor", bg) + colorAttribute("bordercolor", border)
           + colorAttribute("bordercolorlight", light) + colorAttribute("bordercolordark", dark);
}

// Tells the table builders whether a colour was given at all, which decides about their
// erIExplorer warning.
bool anyColor(TRptColor bg, TRptColor border, TRptColor light, TRptColor dark)
{
    return bg != HTMLNoColor || border != HTMLNoColor || light != HTMLNoColor || dark != HTMLNoColor;
}

} // namespace

// A number outside the table gives an empty text instead of reading past the array.
QString TextStyleTag(int style)
{
    return style >= 0 && style < kTextStyleCount ? QString::fromLatin1(kStyles[style].tag) : QString();
}

QString TextStyleDescription(int style)
{
    return style >= 0 && style < kTextStyleCount ? QString::fromLatin1(kStyles[style].description)
                                                 : QString();
}

// The lowest byte is written first, so a colour holds red in its low byte, then green, then blue.
// Example: 0x332211 gives "#112233", and 0x0000FF gives "#FF0000".
QString ColorToHTML(TRptColor color)
{
    static const char digits[] = "0123456789ABCDEF";
    QString s = QStringLiteral("#");
    for (int shift : {0, 8, 16}) {
        const unsigned byte = (color >> shift) & 0xFF;
        s += QLatin1Char(digits[byte >> 4]);
        s += QLatin1Char(digits[byte & 0xF]);
    }
    return s;
}

// Works in one pass over the source text, so the ampersand of an inserted reference is not escaped
// a second time. Example: "a<b & c" becomes "a&lt;b &amp; c".
QString HtmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default:
            // Characters of Windows-1252 stay as they are in the returned string. When it is
            // written to a document, asciiOnly still turns those outside ASCII into references.
            if (c.unicode() < 0x80 || isWin1252(QString(c)))
                out += c;
            else
                out += QStringLiteral("&#%1;").arg(c.unicode());
        }
    }
    return out;
}

// ---- Writer ----------------------------------------------------------------------

THTMLWriter::THTMLWriter(QObject *owner)
    : QObject(owner)
{
}

THTMLWriter::~THTMLWriter() = default; // an unfinished document is discarded

// Does not return, so callers need no exit of their own after it. The message names the target
// file, not the temporary one being written.
void THTMLWriter::raiseIO() const
{
    throw EHTMLIOError(FileWriteErrorText(Filename));
}

// The single way into the file for all document methods. A failed Open is reported here, by the
// first write, because Open itself only records it.
void THTMLWriter::write(const QString &text)
{
    if (!m_file || m_openFailed)
        raiseIO();
    // After asciiOnly nothing above 0x7F is left, so the conversion to Latin-1 loses no character
    // and gives one byte for each.
    const QByteArray bytes = asciiOnly(text).toLatin1();
    // A short count is treated like an outright failure (-1): either way the document would be
    // incomplete.
    if (m_file->write(bytes) != bytes.size())
        raiseIO();
}

void THTMLWriter::writeLine(const QString &text)
{
    write(text + kCrLf);
}

// Writes what `build` returns, as a line of its own or inline. A builder reports an extension by
// throwing, so its markup then arrives in the exception instead of as a result.
template <typename Build>
void THTMLWriter::writeBuilt(Build build, bool line)
{
    QString markup;
    try {
        markup = build();
    } catch (const EHTMLWarning &warning) {
        // The markup is written before the warning goes on to the caller. Whoever catches it must
        // not repeat the call, or the tag would appear twice.
        line ? writeLine(warning.HTMLText) : write(warning.HTMLText);
        throw;
    }
    line ? writeLine(markup) : write(markup);
}

// The three flags say where a tag may stand. Before Head and Body neither block flag is set, so
// only the table test can raise then. Inside a table in the body, a tag needs both inBody and
// inTable.
void THTMLWriter::checkTag(std::uint8_t code, bool inHead, bool inBody, bool inTable) const
{
    if (!(Errors & erErrors))
        return;
    if (m_inHead && !inHead)
        throw EHTMLError(code, QStringLiteral("Tag not allowed in head block"));
    if (m_inBody && !inBody)
        throw EHTMLError(code, QStringLiteral("Tag not allowed in body block"));
    if (m_tableDepth != 0 && !inTable)
        throw EHTMLError(code, QStringLiteral("Tag not allowed in table definition"));
}

// `notFound` is worked out by the caller: from the tag stack for styles and fonts, from the table
// depth for table parts. Otherwise the tag must be the innermost open one. Example: with table,
// tr, td open, RowEnd finds "td" on top instead of "tr" and raises.
void THTMLWriter::checkClose(std::uint8_t code, bool notFound, const QString &tag,
                             const QString &description) const
{
    if (!(Errors & erErrors))
        return;
    if (notFound || m_tagStack.isEmpty())
        throw EHTMLError(code, QStringLiteral("Closing non-existent ") + description);
    if (m_tagStack.last() != tag)
        throw EHTMLError(code, QStringLiteral("Unclosed tags found when closing ") + description);
}

// Removes the innermost entry without looking at its name: checkClose has compared it when
// erErrors is set. Without that bit the stack may be empty, hence the test.
void THTMLWriter::popTag()
{
    if (!m_tagStack.isEmpty())
        m_tagStack.removeLast();
}

// Resets the whole document state, so one writer can produce several documents in turn. Errors and
// IncludeMIMEType keep their values.
void THTMLWriter::Open()
{
    m_contentTypeWritten = m_headWritten = m_inHead = m_titleWritten = m_inBody = m_fileIncluded = false;
    m_tableDepth = 0;
    m_tagStack.clear();
    // QSaveFile writes to a temporary file and leaves the old target untouched until commit.
    // Replacing the pointer drops a document that was opened before and not closed.
    m_file = std::make_unique<QSaveFile>(Filename);
    m_openFailed = !m_file->open(QIODevice::WriteOnly);
}

// The header has to precede all HTML, so it is refused once the head or body has begun, and a
// second one is refused as well. Both tests depend on erErrors.
void THTMLWriter::ContentType(const QString &mimeType)
{
    if (Errors & erErrors) {
        if (m_inHead || m_inBody)
            throw EHTMLError(0, QStringLiteral("Content type must be first thing in output"));
        if (m_contentTypeWritten)
            throw EHTMLError(0, QStringLiteral("Content type can only appear once"));
    }
    m_contentTypeWritten = true;
    write(ContentTypeStr(mimeType));
}

void THTMLWriter::Head()
{
    if ((Errors & erErrors) && m_headWritten)
        throw EHTMLError(1, QStringLiteral("Already written the head"));
    // Has to run before m_inHead is set, because ContentType refuses to work inside the head. The
    // empty type selects the default of ContentTypeStr.
    if (!m_contentTypeWritten && IncludeMIMEType)
        ContentType(QString());
    m_headWritten = true;
    m_inHead = true;
    writeLine(HeadStr());
}

// Starts the head itself when the caller has not done so. An empty text raises in TitleStr under
// erErrors, after the title has already been marked as written.
void THTMLWriter::Title(const QString &text)
{
    if (!m_headWritten)
        Head();
    // Allowed in the head only: with the body begun or a table open this raises.
    checkTag(2, true, false, false);
    if ((Errors & erErrors) && m_titleWritten)
        throw EHTMLError(2, QStringLiteral("Can only have one title"));
    m_titleWritten = true;
    writeLine(TitleStr(text));
}

void THTMLWriter::Body(const QString &background, TRptColor bgColor, TRptColor textColor,
                       TRptColor linkColor, TRptColor visitedColor, TRptColor activeColor,
                       bool fixedBackground)
{
    // The substitute title is added only together with a substitute head. A caller that wrote Head
    // itself also has to call Title, or Close raises under erErrors.
    if (!m_headWritten) {
        Head();
        Title(QStringLiteral("Home page"));
    }
    // The state changes before the write because an extension warning leaves this method as an
    // exception. The body tag is in the file by then, and the tags that follow must be checked as
    // body content.
    m_inHead = false;
    m_inBody = true;
    writeBuilt([&] {
        return BodyStr(background, bgColor, textColor, linkColor, visitedColor, activeColor, fixedBackground);
    }, true);
}

void THTMLWriter::HorizontalRule(int size, int width, THTMLAlign align, bool noShade, THTMLClear clear)
{
    checkTag(12, false, true, true);
    writeBuilt([&] { return HorizontalRuleStr(size, width, align, noShade, clear); }, true);
}

// Opens a style that TextStyleEnd has to close with the same number, in reverse order of opening.
void THTMLWriter::TextStyleStart(int style)
{
    checkTag(13, false, true, true);
    const QString tag = TextStyleTag(style);
    // Searches the whole stack, not just its top: b, i and then b again raises although i lies
    // between. Unlike the checks in checkTag, this one does not depend on erErrors.
    if (m_tagStack.contains(tag))
        throw EHTMLError(13, QStringLiteral("Effect ") + tag + QStringLiteral(" already being applied"));
    // Recorded before the write, so that a warning, which still writes the tag, leaves the stack
    // in step with the file.
    m_tagStack.append(tag);
    writeBuilt([&] { return TextStyleStartStr(style); }, false);
}

void THTMLWriter::TextStyleEnd(int style)
{
    const QString tag = TextStyleTag(style);
    checkClose(13, !m_tagStack.contains(tag), tag, TextStyleDescription(style));
    popTag();
    write(TextStyleEndStr(style));
}

// Fonts may be nested, as the stack is not searched here. FontEnd closes the innermost one.
void THTMLWriter::FontStart(int size, THTMLSizeSign sign, const QString &face, TRptColor color)
{
    checkTag(13, false, true, true);
    m_tagStack.append(QStringLiteral("font"));
    writeBuilt([&] { return FontStartStr(size, sign, face, color); }, false);
}

void THTMLWriter::FontEnd()
{
    const QString font = QStringLiteral("font");
    checkClose(13, !m_tagStack.contains(font), font, font);
    popTag();
    write(FontEndStr());
}

void THTMLWriter::TableStart(int border, int width, int cellspacing, int cellpadding, TRptColor bgColor,
                             TRptColor borderColor, TRptColor lightColor, TRptColor darkColor,
                             const QString &caption, THTMLAlign captionAlign, THTMLVAlign captionVAlign)
{
    checkTag(16, false, true, true);
    // The depth counts nested tables; a table inside a cell raises it from 1 to 2. Depth and stack
    // are both updated before the write, so they stay right when the builder warns.
    ++m_tableDepth;
    m_tagStack.append(QStringLiteral("table"));
    writeBuilt([&] {
        return TableStartStr(border, width, cellspacing, cellpadding, bgColor, borderColor, lightColor,
                             darkColor, caption, captionAlign, captionVAlign);
    }, true);
}

void THTMLWriter::TableEnd()
{
    checkClose(16, m_tableDepth == 0, QStringLiteral("table"), QStringLiteral("table"));
    // The guard matters without erErrors, when checkClose lets an unmatched end through: the depth
    // must not fall below 0.
    if (m_tableDepth > 0)
        --m_tableDepth;
    popTag();
    writeLine(TableEndStr());
}

// A row needs a table as the innermost open tag, so the previous row has to be ended first. A
// nested table satisfies this as well, since its own entry then lies on top.
void THTMLWriter::RowStart(THTMLAlign align, THTMLVAlign valign, TRptColor bgColor, TRptColor borderColor,
                           TRptColor lightColor, TRptColor darkColor)
{
    if ((Errors & erErrors) && (m_tagStack.isEmpty() || m_tagStack.last() != QLatin1String("table")))
        throw EHTMLError(16, QStringLiteral("Table rows can only appear within a table"));
    m_tagStack.append(QStringLiteral("tr"));
    writeBuilt([&] { return RowStartStr(align, valign, bgColor, borderColor, lightColor, darkColor); }, false);
}

// Ends the text line that RowStart and the cells left open, so a row whose cells hold no line
// breaks takes one line in the file.
void THTMLWriter::RowEnd()
{
    checkClose(16, m_tableDepth == 0, QStringLiteral("tr"), QStringLiteral("table row"));
    popTag();
    writeLine(RowEndStr());
}

void THTMLWriter::CellStart(int rowSpan, int colSpan, int width, THTMLAlign align, THTMLVAlign valign,
                            TRptColor bgColor, TRptColor borderColor, TRptColor lightColor,
                            TRptColor darkColor)
{
    // The depth is tested first to give the clearer message outside of a table. Inside one, the
    // innermost tag must be a row, which also catches a previous cell left open.
    if (Errors & erErrors) {
        if (m_tableDepth == 0)
            throw EHTMLError(16, QStringLiteral("Table cells can only appear within a table"));
        if (m_tagStack.isEmpty() || m_tagStack.last() != QLatin1String("tr"))
            throw EHTMLError(16, QStringLiteral("Table cell must occur within a table row"));
    }
    m_tagStack.append(QStringLiteral("td"));
    writeBuilt([&] {
        return CellStartStr(rowSpan, colSpan, width, align, valign, bgColor, borderColor, lightColor, darkColor);
    }, false);
}

void THTMLWriter::CellEnd()
{
    checkClose(16, m_tableDepth == 0, QStringLiteral("td"), QStringLiteral("table cell"));
    popTag();
    write(CellEndStr());
}

// The text goes in as markup, so tags in it take effect; plain text needs HtmlEscape first.
void THTMLWriter::Cell(const QString &text, int rowSpan, int colSpan, int width, THTMLAlign align,
                       THTMLVAlign valign, TRptColor bgColor, TRptColor borderColor, TRptColor lightColor,
                       TRptColor darkColor)
{
    CellStart(rowSpan, colSpan, width, align, valign, bgColor, borderColor, lightColor, darkColor);
    write(text);
    CellEnd();
}

// Passes markup through without checks or a stack entry. Tags written this way are unknown to the
// closing checks.
void THTMLWriter::WriteText(const QString &text)
{
    write(text);
}

// A missing file raises only under erErrors and is otherwise passed over without a change of
// state. A file that exists but cannot be read raises in either case.
void THTMLWriter::IncludeFile(const QString &fileName)
{
    if (!QFile::exists(fileName)) {
        if (Errors & erErrors)
            throw EHTMLError(17, QStringLiteral("File ") + fileName + QStringLiteral(" doesn't exist"));
        return;
    }
    // From here on the document counts as one whose frame comes from included text: Close neither
    // asks for a title nor writes the end tags of body and html.
    m_fileIncluded = true;
    QStringList lines;
    if (!readTextLines(fileName, lines))
        throw EHTMLIOError(FileWriteErrorText(fileName));
    QString text;
    for (const QString &line : lines)
        text += line + kCrLf;
    write(text);
    // Reports a write error of the included text here, rather than at a later write or at commit.
    if (!m_file->flush())
        raiseIO();
}

// Works like IncludeFile with lines held in memory, including the effect on Close: the lines have
// to bring the closing tags themselves.
void THTMLWriter::IncludeLines(const QStringList &lines)
{
    m_fileIncluded = true;
    QString text;
    for (const QString &line : lines)
        text += line + kCrLf;
    write(text);
}

void THTMLWriter::Close()
{
    // These checks come before any output, so a caller can catch the error, close what is open and
    // call Close again. Until a Close succeeds, the target file keeps its old content.
    if (Errors & erErrors) {
        if (!m_titleWritten && !m_fileIncluded)
            throw EHTMLError(2, QStringLiteral("No title for this document"));
        if (m_tableDepth != 0)
            throw EHTMLError(16, QStringLiteral("Table(s) not closed at end of document"));
        if (!m_tagStack.isEmpty())
            throw EHTMLError(6, QStringLiteral("Unclosed tags found at end of document"));
    }
    m_inBody = false;
    if (!m_fileIncluded)
        writeLine(QStringLiteral("</body>") + kCrLf + QStringLiteral("</html>"));
    // With included text nothing was written just above, so this may be the first test of the file
    // in this call. It catches a missing Open, a failed one and a second Close.
    if (!m_file || m_openFailed)
        raiseIO();
    // Puts the temporary file in the place of the target. It also fails when an earlier write had
    // an error, and the old target then remains.
    const bool ok = m_file->commit();
    // Released on failure too: later writes raise until the next Open.
    m_file.reset();
    if (!ok)
        raiseIO();
}

// ---- String builders -----------------------------------------------------------------

QString THTMLWriter::ContentTypeStr(const QString &mimeType) const
{
    // The second line end makes the empty line that separates the header from the document. Since
    // the text brings its own line ends, ContentType uses write and not writeLine.
    return QStringLiteral("Content-type: ") + (mimeType.isEmpty() ? QStringLiteral("text/html") : mimeType)
           + kCrLf + kCrLf;
}

// Leaves the head open for the title; BodyStr closes it. The announced character set matches what
// asciiOnly produces, so the two have to be changed together.
QString THTMLWriter::HeadStr() const
{
    return QStringLiteral("<html>") + kCrLf + QStringLiteral("<head>") + kCrLf
           + QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=us-ascii\">");
}

// The text is inserted unescaped, so a plain title with & or < has to pass through HtmlEscape
// before.
QString THTMLWriter::TitleStr(const QString &text) const
{
    if (text.isEmpty() && (Errors & erErrors))
        throw EHTMLError(2, QStringLiteral("No title text supplied"));
    return QStringLiteral("<title>") + text + QStringLiteral("</title>");
}

QString THTMLWriter::BodyStr(const QString &background, TRptColor bgColor, TRptColor textColor,
                             TRptColor linkColor, TRptColor visitedColor, TRptColor activeColor,
                             bool fixedBackground) const
{
    // Begins with the end of the head that HeadStr opened. The string is finished before the
    // checks, because each warning below carries it whole.
    const QString s = QStringLiteral("</head>") + kCrLf + QStringLiteral("<body")
                      + quotedAttribute("background", background) + colorAttribute("bgcolor", bgColor)
                      + colorAttribute("text", textColor) + colorAttribute("link", linkColor)
                      + colorAttribute("vlink", visitedColor) + colorAttribute("alink", activeColor)
                      + (fixedBackground ? QStringLiteral(" bgproperties=fixed") : QString()) + u'>';
    // At most one warning leaves a call: the first whose bit is set and whose attribute is used.
    // With a background and a text colour and both bits set, only the HTML 3.0 one is raised.
    if ((Errors & erHTML3) && !background.isEmpty())
        throw EHTMLWarning(6, QStringLiteral("BACKGROUND is HTML 3.0 extension"), s);
    const bool colors = bgColor != HTMLNoColor || textColor != HTMLNoColor || linkColor != HTMLNoColor
                        || visitedColor != HTMLNoColor || activeColor != HTMLNoColor;
    if ((Errors & erNetscape) && colors)
        throw EHTMLWarning(6, QStringLiteral("BGCOLOR, TEXT, LINK, VLINK, ALINK are Netscape extensions"), s);
    if ((Errors & erIExplorer) && fixedBackground)
        throw EHTMLWarning(6, QStringLiteral("BGPROPERTIES=FIXED is IExplorer extension"), s);
    return s;
}

QString THTMLWriter::HorizontalRuleStr(int size, int width, THTMLAlign align, bool noShade,
                                       THTMLClear clear) const
{
    // The width may be a percentage through its sign, while the size is written as a plain number.
    const QString s = QStringLiteral("<hr") + numberAttribute("size", size) + SizeAttribute("width", width)
                      + attribute("align", alignText(align)) + (noShade ? QStringLiteral(" noshade") : QString())
                      + attribute("clear", clearText(clear)) + u'>';
    if ((Errors & erNetscape) && (size != 0 || width != 0 || align != haNone || noShade))
        throw EHTMLWarning(12, QStringLiteral("SIZE, WIDTH, ALIGN, NOSHADE are Netscape extensions"), s);
    if ((Errors & erHTML3) && clear != hcNone)
        throw EHTMLWarning(12, QStringLiteral("CLEAR is HTML 3.0 extension"), s);
    return s;
}

QString THTMLWriter::LineBreakStr(THTMLClear clear) const
{
    const QString s = QStringLiteral("<br") + attribute("clear", clearText(clear)) + u'>';
    if ((Errors & erHTML3) && clear != hcNone)
        throw EHTMLWarning(12, QStringLiteral("CLEAR is HTML 3.0 extension"), s);
    return s;
}

QString THTMLWriter::TextStyleStartStr(int style) const
{
    const QString tag = TextStyleTag(style);
    const QString s = u'<' + tag + u'>';
    // Tested again here because the style number also reaches this line when it is out of range;
    // it then counts as having no warning.
    const unsigned warning = style >= 0 && style < kTextStyleCount ? kStyles[style].warning : 0;
    if ((Errors & erNetscape) && warning == erNetscape)
        throw EHTMLWarning(13, tag + QStringLiteral(" is Netscape extension"), s);
    if ((Errors & erHTML3) && warning == erHTML3)
        throw EHTMLWarning(13, tag + QStringLiteral(" is HTML 3.0 extension"), s);
    return s;
}

QString THTMLWriter::TextStyleEndStr(int style) const
{
    return QStringLiteral("</") + TextStyleTag(style) + u'>';
}

// Plain concatenation when no warning comes. With one, the caller still gets the complete styled
// text in the exception.
QString THTMLWriter::StyledText(int style, const QString &text) const
{
    QString start;
    try {
        start = TextStyleStartStr(style);
    } catch (EHTMLWarning &warning) {
        // Caught by reference and passed on with a bare throw, so the handler further up sees this
        // extended markup and not just the start tag.
        warning.HTMLText = warning.HTMLText + text + TextStyleEndStr(style);
        throw;
    }
    return start + text + TextStyleEndStr(style);
}

QString THTMLWriter::FontStartStr(int size, THTMLSizeSign sign, const QString &face, TRptColor color) const
{
    // The sign makes the size relative: 2 with hsPlus gives "size=+2", without a sign "size=2".
    // For size 0 the attribute is left out and the sign has no effect.
    const QString signText = sign == hsMinus ? QStringLiteral("-") : sign == hsPlus ? QStringLiteral("+") : QString();
    const QString s = QStringLiteral("<font")
                      + (size != 0 ? QStringLiteral(" size=") + signText + QString::number(size) : QString())
                      + quotedAttribute("face", face) + colorAttribute("color", color) + u'>';
    if ((Errors & erNetscape) && size != 0)
        throw EHTMLWarning(13, QStringLiteral("FONT : SIZE is Netscape extension"), s);
    if ((Errors & erIExplorer) && (!face.isEmpty() || color != HTMLNoColor))
        throw EHTMLWarning(13, QStringLiteral("FONT : FACE, COLOR are IExplorer extensions"), s);
    return s;
}

// Completes a warning's markup with text and end tag, in the same way as StyledText.
QString THTMLWriter::FontText(const QString &text, int size, THTMLSizeSign sign, const QString &face,
                              TRptColor color) const
{
    QString start;
    try {
        start = FontStartStr(size, sign, face, color);
    } catch (EHTMLWarning &warning) {
        warning.HTMLText = warning.HTMLText + text + FontEndStr();
        throw;
    }
    return start + text + FontEndStr();
}

// Either a target or a name is enough, and both may be given. Only the target has its blanks
// replaced; the name is just escaped.
QString THTMLWriter::AnchorStartStr(const QString &url, const QString &name) const
{
    if (url.isEmpty() && name.isEmpty() && (Errors & erErrors))
        throw EHTMLError(14, QStringLiteral("No URL or name supplied"));
    return QStringLiteral("<a") + urlAttribute("href", url) + quotedAttribute("name", name) + u'>';
}

// The link text is taken as markup, which allows an image or a style inside the link.
QString THTMLWriter::AnchorText(const QString &url, const QString &name, const QString &text) const
{
    return AnchorStartStr(url, name) + text + AnchorEndStr();
}

QString THTMLWriter::TableStartStr(int border, int width, int cellspacing, int cellpadding, TRptColor bgColor,
                                   TRptColor borderColor, TRptColor lightColor, TRptColor darkColor,
                                   const QString &caption, THTMLAlign captionAlign,
                                   THTMLVAlign captionVAlign) const
{
    // The border is written even when it is 0, unlike the other measures.
    QString s = QStringLiteral("<table border=") + QString::number(border) + SizeAttribute("width", width)
                + numberAttribute("cellspacing", cellspacing) + numberAttribute("cellpadding", cellpadding)
                + colorAttributes(bgColor, borderColor, lightColor, darkColor) + u'>';
    // The caption belongs directly after the table tag, so it is part of the same string and a
    // warning carries it along. Its text is not escaped here.
    if (!caption.isEmpty())
        s += kCrLf + QStringLiteral("<caption") + attribute("align", alignText(captionAlign))
             + attribute("valign", valignText(captionVAlign)) + u'>' + caption + QStringLiteral("</caption>");
    // Applies to every table. The two checks below are therefore reached only when erHTML3 is off.
    if (Errors & erHTML3)
        throw EHTMLWarning(16, QStringLiteral("TABLE is HTML 3.0 extension"), s);
    if ((Errors & erNetscape) && (border != 0 || cellpadding != 0 || cellspacing != 0))
        throw EHTMLWarning(16, QStringLiteral("BORDER, CELLPADDING, CELLSPACING are Netscape extensions"), s);
    if ((Errors & erIExplorer) && anyColor(bgColor, borderColor, lightColor, darkColor))
        throw EHTMLWarning(16, QStringLiteral("BGCOLOR, BORDERCOLOR, BORDERCOLORLIGHT, BORDERCOLORDARK are IExplorer extensions"), s);
    return s;
}

QString THTMLWriter::RowStartStr(THTMLAlign align, THTMLVAlign valign, TRptColor bgColor, TRptColor borderColor,
                                 TRptColor lightColor, TRptColor darkColor) const
{
    const QString s = QStringLiteral("<tr") + attribute("align", alignText(align))
                      + attribute("valign", valignText(valign))
                      + colorAttributes(bgColor, borderColor, lightColor, darkColor) + u'>';
    // Alignment alone brings no warning; a single one of the four colours is enough for it.
    if ((Errors & erIExplorer) && anyColor(bgColor, borderColor, lightColor, darkColor))
        throw EHTMLWarning(16, QStringLiteral("BGCOLOR, BORDERCOLOR, BORDERCOLORLIGHT, BORDERCOLORDARK are IExplorer extensions"), s);
    return s;
}

QString THTMLWriter::CellStartStr(int rowSpan, int colSpan, int width, THTMLAlign align, THTMLVAlign valign,
                                  TRptColor bgColor, TRptColor borderColor, TRptColor lightColor,
                                  TRptColor darkColor) const
{
    // Spans of 0 are left out, and a browser then takes 1. A negative width gives a percentage,
    // for example -25 gives " width=25%".
    const QString s = QStringLiteral("<td") + numberAttribute("rowspan", rowSpan)
                      + numberAttribute("colspan", colSpan) + attribute("align", alignText(align))
                      + attribute("valign", valignText(valign)) + SizeAttribute("width", width)
                      + colorAttributes(bgColor, borderColor, lightColor, darkColor) + u'>';
    // The width is looked at before the colours: with both bits set and both given, only the width
    // is reported.
    if ((Errors & erNetscape) && width != 0)
        throw EHTMLWarning(16, QStringLiteral("WIDTH is Netscape extension"), s);
    if ((Errors & erIExplorer) && anyColor(bgColor, borderColor, lightColor, darkColor))
        throw EHTMLWarning(16, QStringLiteral("BGCOLOR, BORDERCOLOR, BORDERCOLORLIGHT, BORDERCOLORDARK are IExplorer extensions"), s);
    return s;
}

} // namespace rdesk
