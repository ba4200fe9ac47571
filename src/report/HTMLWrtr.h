#pragma once
// THTMLWriter writes one HTML document into a file, element by element, and
// keeps track of where the document stands (head, title, body, open tables,
// rows, cells, text styles and fonts). String builders return the markup of
// one element without writing it.
//
// Structural faults raise EHTMLError when erErrors is in Errors; markup of
// browser extensions raises EHTMLWarning when its check class is in Errors,
// after the writing operation has written it. The writer writes every text
// unchanged: callers escape cell texts (HtmlEscape) before handing them over.
// Only the bytes change: every character outside ASCII is written as a
// numeric character reference and the head declares US-ASCII, so a page
// reads the same whatever character set a web server announces for it.
// Attribute values (link targets, names, faces) are escaped by the builders.
//
// The document is written to a temporary file beside the target and renamed
// over it by Close, so a failed run never leaves a half-written page; a write
// or rename failure raises EHTMLIOError.

#include "platform/Errors.h"
#include "report/RptFont.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QSaveFile;

namespace rdesk {

enum THTMLErrors : unsigned {
    erErrors = 1,
    erWarnings = 2,
    erNetscape = 4,
    erIExplorer = 8,
    erHTML3 = 16,
};
using THTMLErrorSet = unsigned;

class EHTMLException : public EUserError
{
public:
    EHTMLException(std::uint8_t code, const QString &message) : EUserError(message), Code(code) {}
    std::uint8_t Code;
};

class EHTMLError : public EHTMLException
{
public:
    using EHTMLException::EHTMLException;
};

class EHTMLWarning : public EHTMLException
{
public:
    EHTMLWarning(std::uint8_t code, const QString &message, const QString &markup)
        : EHTMLException(code, message), HTMLText(markup) {}
    QString HTMLText;
};

// The output file could not be created, written or put in place.
class EHTMLIOError : public EUserError
{
public:
    using EUserError::EUserError;
};

constexpr TRptColor HTMLNoColor = 0xFE09F1;

enum THTMLAlign : std::uint8_t { haNone = 0, haLeft, haCenter, haRight };
enum THTMLVAlign : std::uint8_t { hvNone = 0, hvTop, hvMiddle, hvBottom };
enum THTMLClear : std::uint8_t { hcNone = 0, hcLeft, hcRight, hcAll };
enum THTMLSizeSign : std::uint8_t { hsNone = 0, hsMinus, hsPlus };

// Text styles 0..23: b, i, u, tt, em, strong, code, samp, kbd, cite, dfn,
// var, blockquote, blink, nobr, sup, sub, ins, del, small, big, address, pre,
// center.
enum THTMLTextStyle : std::uint8_t {
    tsBold = 0, tsItalic = 1, tsUnderline = 2, tsFixed = 3, tsNoBreak = 14, tsSmall = 19,
    tsPreformat = 22, tsCenter = 23,
};
constexpr int kTextStyleCount = 24;
QString TextStyleTag(int style);
QString TextStyleDescription(int style);

// A negative width is a percentage of its absolute value.
inline int Percent(int value)
{
    return -std::abs(value);
}
// "#" and the hex digits of the low, middle and high byte.
QString ColorToHTML(TRptColor color);
// Text with &, <, > and " written as character references, and characters
// the 8-bit page cannot hold as numeric references.
QString HtmlEscape(const QString &text);

class THTMLWriter : public QObject
{
    Q_OBJECT
public:
    explicit THTMLWriter(QObject *owner = nullptr);
    ~THTMLWriter() override;

    QString Filename = QStringLiteral("htmlwrtr.htm");
    THTMLErrorSet Errors = erErrors | erWarnings;
    bool IncludeMIMEType = false;

    // ---- Document operations ----
    void Open();
    void ContentType(const QString &mimeType);
    void Head();
    void Title(const QString &text);
    void Body(const QString &background = {}, TRptColor bgColor = HTMLNoColor,
              TRptColor textColor = HTMLNoColor, TRptColor linkColor = HTMLNoColor,
              TRptColor visitedColor = HTMLNoColor, TRptColor activeColor = HTMLNoColor,
              bool fixedBackground = false);
    void HorizontalRule(int size = 0, int width = 0, THTMLAlign align = haNone, bool noShade = false,
                        THTMLClear clear = hcNone);
    void TextStyleStart(int style);
    void TextStyleEnd(int style);
    void FontStart(int size, THTMLSizeSign sign, const QString &face, TRptColor color);
    void FontEnd();
    void TableStart(int border, int width, int cellspacing, int cellpadding,
                    TRptColor bgColor = HTMLNoColor, TRptColor borderColor = HTMLNoColor,
                    TRptColor lightColor = HTMLNoColor, TRptColor darkColor = HTMLNoColor,
                    const QString &caption = {}, THTMLAlign captionAlign = haNone,
                    THTMLVAlign captionVAlign = hvNone);
    void TableEnd();
    void RowStart(THTMLAlign align = haNone, THTMLVAlign valign = hvNone, TRptColor bgColor = HTMLNoColor,
                  TRptColor borderColor = HTMLNoColor, TRptColor lightColor = HTMLNoColor,
                  TRptColor darkColor = HTMLNoColor);
    void RowEnd();
    void CellStart(int rowSpan = 0, int colSpan = 0, int width = 0, THTMLAlign align = haNone,
                   THTMLVAlign valign = hvNone, TRptColor bgColor = HTMLNoColor,
                   TRptColor borderColor = HTMLNoColor, TRptColor lightColor = HTMLNoColor,
                   TRptColor darkColor = HTMLNoColor);
    void CellEnd();
    void Cell(const QString &text, int rowSpan = 0, int colSpan = 0, int width = 0,
              THTMLAlign align = haNone, THTMLVAlign valign = hvNone, TRptColor bgColor = HTMLNoColor,
              TRptColor borderColor = HTMLNoColor, TRptColor lightColor = HTMLNoColor,
              TRptColor darkColor = HTMLNoColor);
    void WriteText(const QString &text);
    void IncludeFile(const QString &fileName);
    // As IncludeFile, with the lines given instead of read from a file.
    void IncludeLines(const QStringList &lines);
    void Close();

    // ---- String builders (write nothing, change no state) ----
    QString ContentTypeStr(const QString &mimeType) const;
    QString HeadStr() const;
    QString TitleStr(const QString &text) const;
    QString BodyStr(const QString &background, TRptColor bgColor, TRptColor textColor, TRptColor linkColor,
                    TRptColor visitedColor, TRptColor activeColor, bool fixedBackground) const;
    QString HorizontalRuleStr(int size, int width, THTMLAlign align, bool noShade, THTMLClear clear) const;
    QString LineBreakStr(THTMLClear clear = hcNone) const;
    QString TextStyleStartStr(int style) const;
    QString TextStyleEndStr(int style) const;
    QString StyledText(int style, const QString &text) const;
    QString FontStartStr(int size, THTMLSizeSign sign, const QString &face, TRptColor color) const;
    QString FontEndStr() const { return QStringLiteral("</font>"); }
    QString FontText(const QString &text, int size, THTMLSizeSign sign, const QString &face,
                     TRptColor color) const;
    QString AnchorStartStr(const QString &url, const QString &name) const;
    QString AnchorEndStr() const { return QStringLiteral("</a>"); }
    QString AnchorText(const QString &url, const QString &name, const QString &text) const;
    QString TableStartStr(int border, int width, int cellspacing, int cellpadding, TRptColor bgColor,
                          TRptColor borderColor, TRptColor lightColor, TRptColor darkColor,
                          const QString &caption, THTMLAlign captionAlign, THTMLVAlign captionVAlign) const;
    QString TableEndStr() const { return QStringLiteral("</table>"); }
    QString RowStartStr(THTMLAlign align, THTMLVAlign valign, TRptColor bgColor, TRptColor borderColor,
                        TRptColor lightColor, TRptColor darkColor) const;
    QString RowEndStr() const { return QStringLiteral("</tr>"); }
    QString CellStartStr(int rowSpan, int colSpan, int width, THTMLAlign align, THTMLVAlign valign,
                         TRptColor bgColor, TRptColor borderColor, TRptColor lightColor,
                         TRptColor darkColor) const;
    QString CellEndStr() const { return QStringLiteral("</td>"); }

    // State, for callers and tests.
    bool InBody() const { return m_inBody; }
    int TableDepth() const { return m_tableDepth; }
    const QStringList &TagStack() const { return m_tagStack; }

private:
    void write(const QString &text);
    void writeLine(const QString &text);
    // Runs a builder; a warning's markup is written before the warning goes on.
    template <typename Build>
    void writeBuilt(Build build, bool line);
    void checkTag(std::uint8_t code, bool inHead, bool inBody, bool inTable) const;
    void checkClose(std::uint8_t code, bool notFound, const QString &tag, const QString &description) const;
    void popTag();
    [[noreturn]] void raiseIO() const;

    std::unique_ptr<QSaveFile> m_file;
    bool m_openFailed = false;
    bool m_contentTypeWritten = false;
    bool m_headWritten = false;
    bool m_inHead = false;
    bool m_titleWritten = false;
    bool m_inBody = false;
    bool m_fileIncluded = false;
    int m_tableDepth = 0;
    QStringList m_tagStack;
};

} // namespace rdesk
