#pragma once
// IOF XML 2.0.3: the small text routines that build the documents the
// program writes (head, tags, elements, attributes), and the base class of
// the IOF XML readers with the scanner that drives it.
//
// Documents are built as text: the windows write the head, the list levels
// and the record fragments of the event database object as text lines. The
// documents declare ISO-8859-1; every value goes through XmlEscape, which
// escapes the markup characters and writes characters outside Latin-1 as
// numeric character references, so the text of a document consists of
// Latin-1 characters only and any 8-bit writer of the program stores it
// correctly.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QStringList>
#include <QString>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <cstdint>
#include <exception>
#include <memory>

namespace rdesk {

// ---- Writer routines --------------------------------------------------------
// The document head: XML declaration (ISO-8859-1), document type "IOFdata.dtd",
// the opening tag of `root` and the IOFVersion element, joined by CR LF
// without one at the end.
QString XmlDocHead(const QString &root);
// "</root>".
QString XmlDocEnd(const QString &root);
QString XmlOpenTag(const QString &name);
QString XmlCloseTag(const QString &name);
// <name>text</name> with the text escaped.
QString XmlTextElement(const QString &name, const QString &text);
// <name attr="value"/>
QString XmlEmptyElementAttr(const QString &name, const QString &attr, const QString &value);
// <name attr="value">
QString XmlOpenTagAttr(const QString &name, const QString &attr, const QString &value);
// <name a1="v1" a2="v2" a3="v3">
QString XmlOpenTag3Attr(const QString &name, const QString &a1, const QString &a2, const QString &a3,
                        const QString &v1, const QString &v2, const QString &v3);
// The text as XML character data, fit for element text and attribute values:
// "&", "<", ">", the double quote and the apostrophe become entity
// references (an "&" that already starts one is escaped too); TAB, LF and CR
// and every character outside Latin-1 (and the C1 controls) become numeric
// character references; characters XML does not allow are left out.
QString XmlEscape(const QString &text);
// <CountryId value="X"/> followed by CR LF: X is the code in upper case when
// it is one of the country codes the IOF data standard lists, else "other".
QString XmlCountryId(const QString &code);
// A date as the standard writes it: YYYY-MM-DD (empty for an invalid date).
QString XmlDate(const QDate &date);
// A clock time as the standard's "Clock" holds it: HH:MM:SS of the time of
// day zeroTime + t (tenths dropped, wrapping at midnight); "" when t is not a
// time.
QString XmlClock(std::int32_t zeroTime, std::int32_t t);
// A formatted time with ":" between its parts whatever the locale's time
// separator; the tenths keep their ",".
QString XmlTimeText(const QString &formatted);

// ---- Reader base ------------------------------------------------------------
// One attribute of a tag or processing instruction.
struct TXmlAttr
{
    QString name;
    QString value;
};

class TXmlAttributes
{
public:
    TXmlAttributes() = default;
    explicit TXmlAttributes(QList<TXmlAttr> attrs) : m_attrs(std::move(attrs)) {}
    int Count() const { return int(m_attrs.size()); }
    const TXmlAttr &At(int i) const { return m_attrs.at(i); }
    // The value of the attribute `name` (letter case counts); empty when missing.
    QString Value(const QString &name) const;
    bool Has(const QString &name) const;
    void Add(const QString &name, const QString &value) { m_attrs.append({name, value}); }

private:
    QList<TXmlAttr> m_attrs;
};

// Base of the IOF XML readers. The scanner (TXmlScanner) calls the hooks in
// document order; the base stores the XML declaration and the document name
// and keeps the import messages and the import log.
//
// Construction is two-step because the derived readers extend `Create`: make
// them with CreateXmlImport<T>(), which constructs the object and calls the
// virtual Create (the base builds the log and calls the virtual Reset).
class TXMLImport
{
public:
    TXMLImport() = default;
    // Frees the messages; the log file is removed from disk.
    virtual ~TXMLImport();
    TXMLImport(const TXMLImport &) = delete;
    TXMLImport &operator=(const TXMLImport &) = delete;

    // Creates the log file (a unique temporary file) and calls Reset.
    virtual void Create();
    // Clears the messages, document name "Unknown", empties the log file and
    // opens it for writing. A file error raises.
    virtual void Reset();
    // Closes the log file. A file error raises.
    virtual void CloseLog();
    virtual void XmlProlog(const QString &version, const QString &encoding, bool standalone);
    virtual void PI(const QString &target, const QString &content, const TXmlAttributes &attributes);
    virtual void StartTag(const QString &name, const TXmlAttributes &attributes);
    virtual void EndTag(const QString &name);
    virtual void EmptyTag(const QString &name, const TXmlAttributes &attributes);
    virtual void Comment(const QString &text);
    virtual void Content(const QString &text);
    // Document name := the root element name of the document type declaration.
    virtual void DtdRead(const QString &rootName);

    QString DocumentName() const { return m_documentName; }
    QString Version() const { return m_version; }
    QString Encoding() const { return m_encoding; }
    bool Standalone() const { return m_standalone; }

    // Import messages: sorted without regard to letter case, a message that
    // is already there (in any letter case) is not added again.
    const QStringList &Messages() const { return m_messages; }
    void AddMessage(const QString &message);

    QString LogFileName() const;
    // Writes one line (CR LF, Windows-1252) to the log; a file error raises.
    void WriteLog(const QString &line);

protected:
    QString m_documentName = QStringLiteral("Unknown");
    QString m_version;
    QString m_encoding;
    bool m_standalone = false;

private:
    QStringList m_messages;
    std::unique_ptr<QTemporaryFile> m_log;
};

template <class T, class... Args>
std::unique_ptr<T> CreateXmlImport(Args &&...args)
{
    auto import = std::make_unique<T>(std::forward<Args>(args)...);
    import->Create();
    return import;
}

// The reason of a scanner error in German (translated), from the kind of the
// error and the scanner's own English text: "Unerwartetes Ende des
// Dokuments", "Start- und End-Tag passen nicht zusammen", ...
QString XmlErrorReason(QXmlStreamReader::Error error, const QString &scannerText);

// The XML scanner of the import windows: reads a document (a few pages at a
// time) and forwards its events to the hooks of a TXMLImport in document
// order: XML declaration,
// processing instructions, document type declaration, start tags, empty tags
// (<a/>), end tags, comments, content and CDATA sections (both to Content).
// With whitespace normalisation (the default) content is trimmed and content
// of whitespace only is not reported.
class TXmlScanner
{
public:
    bool Normalize = true;

    // Scans the document. An exception raised by any hook stops the scan
    // (the import windows do not go on after a refused tag); it is kept in
    // StopException() and never leaves the scanner. Returns false when the
    // document is not well-formed (ErrorText gives the reason in German
    // with line and column) or the scan was
    // stopped. With whitespace normalisation control characters inside
    // content become blanks (OneLineText), as in a typed text.
    bool Scan(const QByteArray &document, TXMLImport &import);
    bool ScanFile(const QString &path, TXMLImport &import);

    bool Stopped() const { return m_stopped; }
    std::exception_ptr StopException() const { return m_stopException; }
    QString ErrorText() const { return m_error; }

private:
    bool m_stopped = false;
    std::exception_ptr m_stopException;
    QString m_error;
};

} // namespace rdesk
