/*
 * Checks the routines that build XML text and the import base class that receives a document from
 * TXmlScanner as a series of hook calls. The writer tests compare finished strings, with escaping
 * that keeps them encodable as Latin-1. The reader tests derive a recorder from TXMLImport, let
 * the scanner drive it and compare the recorded lines with the document. A scan can fail in two
 * ways that must stay distinguishable: a hook throws, which stops the scan and keeps the
 * exception, or the document is malformed, which leaves only an error text.
 */
#include "data/XMLAllg.h"

#include "data/WKZeit.h"
#include "support/QtTestHelpers.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace rdesk;

// ---- Writer routines ----------------------------------------------------------

TEST(XmlWriter, DocumentHeadIsFourLinesWithoutTrailingBreak)
{
    // Lines are joined by CR LF and the last one has none, so whoever appends the next element has
    // to supply the break.
    EXPECT_EQ(XmlDocHead("StartList"),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
              "<!DOCTYPE StartList SYSTEM \"IOFdata.dtd\">\r\n"
              "<StartList>\r\n"
              "<IOFVersion version=\"2.0.3\" />");
    EXPECT_EQ(XmlDocEnd("StartList"), "</StartList>");
}

TEST(XmlWriter, TagsElementsAndAttributes)
{
    EXPECT_EQ(XmlOpenTag("Entry"), "<Entry>");
    EXPECT_EQ(XmlCloseTag("Entry"), "</Entry>");
    EXPECT_EQ(XmlTextElement("TeamName", "A & B"), "<TeamName>A &amp; B</TeamName>");
    EXPECT_EQ(XmlEmptyElementAttr("TeamStatus", "value", "OK"), "<TeamStatus value=\"OK\"/>");
    EXPECT_EQ(XmlOpenTagAttr("Person", "sex", "F"), "<Person sex=\"F\">");
    // The three attribute names come first and then the three values in the same order; mixing the
    // two groups still compiles, as they are all strings.
    EXPECT_EQ(XmlOpenTag3Attr("Address", "street", "city", "zipCode", "Weg 1", "Bern", "3000"),
              "<Address street=\"Weg 1\" city=\"Bern\" zipCode=\"3000\">");
    EXPECT_EQ(XmlOpenTagAttr("Tele", "mailAddress", "a\"b'c"), "<Tele mailAddress=\"a&quot;b&apos;c\">");
}

TEST(XmlWriter, EscapeMarkupAndCharactersOutsideLatin1)
{
    struct Case { QString in; QString out; };
    // Characters up to U+00FF stay, apart from controls and markup, and higher ones become decimal
    // references. U+1F3C3 takes two UTF-16 units in a QString and must still give the single
    // reference 127939. Tab and line feed become references because an XML reader turns the
    // literal characters into blanks inside attribute values. The literal with \x01 is split so
    // that the "b" is not read as another hex digit.
    const Case cases[] = {
        {"a&b&c", "a&amp;b&amp;c"},
        {"&amp;", "&amp;amp;"},                        // an existing reference is escaped again
        {"<x> \"q\" 'a'", "&lt;x&gt; &quot;q&quot; &apos;a&apos;"},
        {QString::fromUtf8("Zürich"), QString::fromUtf8("Zürich")}, // Latin-1 stays
        {QString::fromUtf8("€"), "&#8364;"},
        {QString::fromUtf8("Łódź"), QString::fromUtf8("&#321;ód&#378;")},
        {QString::fromUtf8("\U0001F3C3"), "&#127939;"}, // outside the basic plane: one reference
        {QString(QChar(0x85)), "&#133;"},               // C1 control
        {QStringLiteral("a\x01" "b"), "ab"},             // not allowed in XML at all
        {QStringLiteral("a\tb\n"), "a&#9;b&#10;"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XmlEscape(c.in), c.out) << c.in.toStdString();
}

TEST(XmlWriter, EscapedTextEncodesAsLatin1)
{
    const QString text = XmlEscape(QString::fromUtf8("Łódź € ÄÖÜ äöü ß"));
    // Nothing above 0xFF may be left, as such a character would be lost when the text is encoded
    // as ISO-8859-1, the encoding named in the document head.
    for (QChar c : text)
        EXPECT_LE(c.unicode(), 0xFF);
}

TEST(XmlWriter, CountryIdMatchesWholeListedCodesOnly)
{
    struct Case { QString code; QString value; };
    const Case cases[] = {
        {"ger", "GER"}, {"SUI", "SUI"}, {"XYZ", "other"}, {"", "other"},
        {"G;A", "other"},   // would be found as a part of "ARG;AUS"
        {"RGA", "other"}, {"GE", "other"}, {"GERM", "other"}, {"oth", "other"}, {"YOG", "YOG"},
    };
    // The element brings its own line break, unlike the tags above, and a code that is not listed
    // still gives an element, with the value "other".
    for (const Case &c : cases)
        EXPECT_EQ(XmlCountryId(c.code), "<CountryId value=\"" + c.value + "\"/>\r\n") << c.code.toStdString();
}

TEST(XmlWriter, DatesAndTimesIgnoreTheLocale)
{
    EXPECT_EQ(XmlDate(QDate(2024, 1, 31)), "2024-01-31");
    EXPECT_EQ(XmlDate(QDate()), "");
    // These tests have no fixture that resets the process-wide separator, so it is saved here and
    // put back at the end. The checks in between do not abort the test, so the last line is
    // reached even when one fails.
    const QChar saved = TimeSeparator();
    SetTimeSeparator(QLatin1Char('.'));
    EXPECT_EQ(XmlTimeText(FormatWKZeit(36000 + 15 * 600 + 30 + 4, SSMMSSZ)), "1:15:03,4");
    EXPECT_EQ(XmlTimeText(FormatClockTime(9 * 36000, 600, SSMMSS)), "9:01:00");
    // The hard case: with a comma as separator the formatted text is "1,15,03,4", and only the
    // first two commas may turn into colons, while the one before the tenths stays.
    SetTimeSeparator(QLatin1Char(','));
    EXPECT_EQ(XmlTimeText(FormatWKZeit(36000 + 15 * 600 + 30 + 4, SSMMSSZ)), "1:15:03,4");
    SetTimeSeparator(saved);
}

// ---- Reader base ----------------------------------------------------------------

namespace {

// Records every hook call as one line.
class RecordingImport : public TXMLImport
{
public:
    QStringList calls;
    // Set only by the override of Reset. A virtual call made in a base constructor would not reach
    // that override, so the flag shows that Reset ran on the finished object.
    bool resetCalled = false;
    // Name of the element whose StartTag throws; unlike failOnHook it picks one element and not
    // every call of the hook.
    QString failOnStartTag;
    QString failOnHook; // "prolog", "pi", "empty", "end", "content", "comment": that hook throws

    // Called before anything is recorded, so a hook that throws leaves no line in calls.
    void failIf(const char *hook) const
    {
        if (failOnHook == QLatin1String(hook))
            throw std::runtime_error(hook);
    }

    void Reset() override
    {
        TXMLImport::Reset();
        resetCalled = true;
        calls.clear();
    }
    void XmlProlog(const QString &v, const QString &e, bool s) override
    {
        failIf("prolog");
        TXMLImport::XmlProlog(v, e, s);
        calls << QStringLiteral("prolog %1 %2 %3").arg(v, e, s ? "yes" : "no");
    }
    // Records the target and the href attribute only; the raw data and the other attributes do not
    // show up in the expected lines.
    void PI(const QString &t, const QString &, const TXmlAttributes &a) override
    {
        failIf("pi");
        calls << QStringLiteral("pi %1 href=%2").arg(t, a.Value("href"));
    }
    void DtdRead(const QString &root) override
    {
        TXMLImport::DtdRead(root);
        calls << "dtd " + root;
    }
    void StartTag(const QString &n, const TXmlAttributes &a) override
    {
        if (n == failOnStartTag)
            throw std::runtime_error("refused");
        calls << "start " + n + attrs(a);
    }
    void EmptyTag(const QString &n, const TXmlAttributes &a) override
    {
        failIf("empty");
        calls << "empty " + n + attrs(a);
    }
    void EndTag(const QString &n) override
    {
        failIf("end");
        calls << "end " + n;
    }
    void Content(const QString &t) override
    {
        failIf("content");
        calls << "content " + t;
    }
    void Comment(const QString &t) override
    {
        failIf("comment");
        calls << "comment " + t;
    }

private:
    // Appends " name=value" for each attribute in index order, without quoting, so the result
    // reads directly after the element name.
    static QString attrs(const TXmlAttributes &a)
    {
        QString s;
        for (int i = 0; i < a.Count(); ++i)
            s += QStringLiteral(" %1=%2").arg(a.At(i).name, a.At(i).value);
        return s;
    }
};

} // namespace

TEST(XmlImport, HooksComeInDocumentOrder)
{
    auto import = CreateXmlImport<RecordingImport>();
    ASSERT_TRUE(import->resetCalled);
    EXPECT_EQ(import->DocumentName(), "Unknown");
    // Encoded as Latin-1, as its declaration says: \xfc is a single byte for "ü" and has to arrive
    // as that character.
    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n"
                           "<?xml-stylesheet href=\"a.xsl\" type=\"text/xsl\"?>\n"
                           "<!DOCTYPE Root SYSTEM \"x.dtd\">\n"
                           "<Root a=\"1\">\n"
                           "  <!-- note -->\n"
                           "  <E b=\"x&amp;y\"/>\n"
                           "  <T>  Z\xfcrich &lt;1&gt;  </T>\n"
                           "  <C><![CDATA[ <raw> ]]></C>\n"
                           "  <Empty></Empty>\n"
                           "</Root>\n";
    TXmlScanner scanner;
    ASSERT_TRUE(scanner.Scan(doc, *import)) << scanner.ErrorText().toStdString();
    // White space between tags gives no call, and blanks around the text of T are dropped while
    // its references are resolved. The blanks inside the comment and the CDATA section are kept.
    // An element written as a start and an end tag gives two calls even when it is empty; only the
    // short form gives "empty".
    const QStringList expected{
        "prolog 1.0 ISO-8859-1 yes",
        "pi xml-stylesheet href=a.xsl",
        "dtd Root",
        "start Root a=1",
        "comment  note ",
        "empty E b=x&y",
        "start T",
        QString::fromUtf8("content Zürich <1>"),
        "end T",
        "start C",
        "content  <raw> ",
        "end C",
        "start Empty",
        "end Empty",
        "end Root",
    };
    EXPECT_EQ(import->calls, expected);
    EXPECT_EQ(import->DocumentName(), "Root");
    EXPECT_EQ(import->Encoding(), "ISO-8859-1");
    EXPECT_TRUE(import->Standalone());
}

TEST(XmlImport, ExceptionInStartTagStopsTheScan)
{
    auto import = CreateXmlImport<RecordingImport>();
    import->failOnStartTag = "B";
    TXmlScanner scanner;
    EXPECT_FALSE(scanner.Scan("<A><B></B><C/></A>", *import));
    EXPECT_TRUE(scanner.Stopped());
    EXPECT_TRUE(bool(scanner.StopException()));
    // The refused tag is not recorded, and neither its end tag nor C reaches a hook any more.
    EXPECT_EQ(import->calls, QStringList{"start A"});
}

// Every hook is guarded: an exception of any of them stops the scan, is
// kept, and never leaves the scanner (a second document type declaration
// followed by an empty tag once let one escape).
TEST(XmlImport, AnExceptionInAnyHookStopsTheScanAndStaysInside)
{
    // Contains at least one construct for every hook named in the loop, so each of them really
    // gets called and throws.
    const QByteArray doc = "<?xml version=\"1.0\"?><?pi x?><!DOCTYPE A><A><!--c--><B/>text</A>";
    for (const char *hook : {"prolog", "pi", "empty", "end", "content", "comment"}) {
        auto import = CreateXmlImport<RecordingImport>();
        import->failOnHook = QLatin1String(hook);
        TXmlScanner scanner;
        // Starts as true, so that the check for false also fails if Scan throws and never assigns
        // a result.
        bool scanned = true;
        EXPECT_NO_THROW(scanned = scanner.Scan(doc, *import)) << hook;
        EXPECT_FALSE(scanned) << hook;
        EXPECT_TRUE(scanner.Stopped()) << hook;
        // Must abort the test here, because rethrowing an empty exception pointer is undefined
        // behaviour.
        ASSERT_TRUE(bool(scanner.StopException())) << hook;
        // Rethrowing shows that the original exception was kept with its type.
        EXPECT_THROW(std::rethrow_exception(scanner.StopException()), std::runtime_error) << hook;
    }
}

// Control characters inside content become one blank per run, as in a
// typed text; without normalisation the content stays as it is.
TEST(XmlImport, ControlCharactersInContentBecomeBlanks)
{
    // The tabs in N are character references and the line feeds are literal. Both runs shrink to
    // one blank each, giving "Ti m X", so references are resolved before the runs are replaced.
    // CDATA content is treated alike.
    const QByteArray doc = "<A><N>Ti&#9;&#9;m\n\nX</N><C><![CDATA[a\tb]]></C></A>";
    auto import = CreateXmlImport<RecordingImport>();
    TXmlScanner scanner;
    ASSERT_TRUE(scanner.Scan(doc, *import));
    EXPECT_TRUE(import->calls.contains(QStringLiteral("content Ti m X"))) << import->calls.join(u'|').toStdString();
    EXPECT_TRUE(import->calls.contains(QStringLiteral("content a b"))) << import->calls.join(u'|').toStdString();
    auto raw = CreateXmlImport<RecordingImport>();
    TXmlScanner keeping;
    // Has to be set before Scan.
    keeping.Normalize = false;
    ASSERT_TRUE(keeping.Scan(doc, *raw));
    EXPECT_TRUE(raw->calls.contains(QStringLiteral("content Ti\t\tm\n\nX"))) << raw->calls.join(u'|').toStdString();
}

// The scanner reads a document a few pages at a time: texts and CDATA
// sections longer than that, with characters of several bytes and entities
// anywhere, still reach the hooks whole; names keep their letter case;
// white space around content goes, white space between two entities stays.
TEST(XmlImport, LongContentAndNamesReachTheHooksWhole)
{
    QString text;
    // Gives 1000 pieces of 14 characters and 2000 of 10, so 34000 characters before escaping.
    // Two-byte letters and characters that need an entity are spread all through it.
    for (int i = 0; i < 3000; ++i)
        text += (i % 3 == 0 ? QStringLiteral("Hämeenlinna & ") : QStringLiteral("Öberg <ä> "));
    // 12001 letters of two bytes each, followed by "]] >", which looks like the end of the section
    // but is not, because of the blank.
    const QString cdata = QString(12001, QChar(u'é')) + QStringLiteral(" ]] >");
    QString escaped = text;
    // The ampersand has to go first; otherwise the "&" of a fresh "&lt;" would be escaped again.
    escaped.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    const QByteArray doc = (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n  <Name>  ") + escaped
                            + QStringLiteral(" </Name>\n  <NAME><![CDATA[") + cdata
                            + QStringLiteral("]]></NAME>\n  <E>&lt; &gt;</E><W>\n  &amp; </W>\n</Root>"))
                               .toUtf8();
    // Guards the test itself: with a shorter document no text would have to be put together from
    // several reads.
    ASSERT_GT(doc.size(), 3 * 16384);
    for (bool normalize : {true, false}) {
        auto import = CreateXmlImport<RecordingImport>();
        TXmlScanner scanner;
        scanner.Normalize = normalize;
        ASSERT_TRUE(scanner.Scan(doc, *import)) << scanner.ErrorText().toStdString();
        // Without normalisation, white space between two tags inside the root is reported as
        // content of its own, hence the extra lines below. The line break between the declaration
        // and the root gives no call in either mode.
        QStringList expected{"prolog 1.0 UTF-8 no", "start Root"};
        if (!normalize)
            expected << "content \n  ";
        expected << "start Name" << (normalize ? "content " + text.trimmed() : "content   " + text + " ") << "end Name";
        if (!normalize)
            expected << "content \n  ";
        // Equal in both modes, since the section neither starts nor ends with white space and
        // holds no control characters.
        expected << "start NAME" << "content " + cdata << "end NAME";
        if (!normalize)
            expected << "content \n  ";
        // The blank between the two entities survives normalisation, and both entities arrive with
        // it in one call.
        expected << "start E" << "content < >" << "end E" << "start W"
                 << (normalize ? QStringLiteral("content &") : QStringLiteral("content \n  & ")) << "end W";
        if (!normalize)
            expected << "content \n";
        expected << "end Root";
        // Ends the test on a difference in length, because the loop below indexes both lists.
        ASSERT_EQ(import->calls.size(), expected.size()) << normalize;
        for (qsizetype i = 0; i < expected.size(); ++i)
            EXPECT_EQ(import->calls.at(i), expected.at(i)) << normalize << " call " << i;
    }
    // cut in the middle of the CDATA section, pages after the start
    auto cut = CreateXmlImport<RecordingImport>();
    TXmlScanner scanner;
    EXPECT_FALSE(scanner.Scan(doc.left(doc.indexOf("<![CDATA[") + 9000), *cut));
    EXPECT_TRUE(scanner.ErrorText().startsWith(QStringLiteral("Unerwartetes Ende des Dokuments"))) << scanner.ErrorText().toStdString();
    EXPECT_TRUE(scanner.ErrorText().contains(QStringLiteral("Zeile 4"))) << scanner.ErrorText().toStdString();
}

TEST(XmlImport, MalformedDocumentReportsWhere)
{
    auto import = CreateXmlImport<RecordingImport>();
    TXmlScanner scanner;
    EXPECT_FALSE(scanner.Scan("<A>\n<B></A>", *import));
    // Tells a malformed document from a scan that was ended by an exception in a hook.
    EXPECT_FALSE(scanner.Stopped());
    EXPECT_TRUE(scanner.ErrorText().contains("Zeile 2")) << scanner.ErrorText().toStdString();
}

// The import protocols show the reason in German with line and column, never
// the scanner's English text.
TEST(XmlImport, MalformedDocumentsGiveGermanReasonsWithLineAndColumn)
{
    struct Case
    {
        const char *document;
        const char *reason;
        int line;
    } const cases[] = {
        {"<A>\n<B>", "Unerwartetes Ende des Dokuments", 2},
        {"<A>\n<B></A>", "Start- und End-Tag passen nicht zusammen", 2},
        {"<A/>\n<B/>", "Weiterer Inhalt nach dem Ende des Dokuments", 2},
        {"<A>\n\n<B x=\"1\" x=\"2\"/></A>", "Attribut 'x' ist doppelt", 3},
        {"<A>&nix;</A>", "Entitaet 'nix' ist nicht deklariert", 1},
        {"", "Unerwartetes Ende des Dokuments", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        auto import = CreateXmlImport<RecordingImport>();
        TXmlScanner scanner;
        EXPECT_FALSE(scanner.Scan(c.document, *import));
        const QString text = scanner.ErrorText();
        // Only the start is compared, because the position follows the reason.
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.reason))) << text.toStdString();
        // Checks the line number, but only that a column is given, not its value.
        EXPECT_TRUE(text.contains(QStringLiteral("(Zeile %1, Spalte ").arg(c.line))) << text.toStdString();
    }
    // A text the scanner may bring that has no German reason of its own.
    EXPECT_EQ(XmlErrorReason(QXmlStreamReader::NotWellFormedError, QStringLiteral("Something new.")),
              QStringLiteral("Das Dokument ist kein wohlgeformtes XML"));
    // A file that cannot be opened is named.
    auto import = CreateXmlImport<RecordingImport>();
    TXmlScanner scanner;
    EXPECT_FALSE(scanner.ScanFile(QStringLiteral("/gibt/es/nicht.xml"), *import));
    // Nothing was read, so this text has the path in place of a line and column.
    EXPECT_EQ(scanner.ErrorText(), QStringLiteral("Datei konnte nicht geoeffnet werden: /gibt/es/nicht.xml"));
}

TEST(XmlImport, ReferenceEntryListReachesTheHooks)
{
    const QString path = test::refFile("iof/EntryList_example2.xml");
    // Aborts with a clear message when the reference file is not found, before the scan can fail
    // for a less obvious reason.
    ASSERT_FALSE(path.isEmpty()) << "reference file iof/EntryList_example2.xml is missing";
    auto import = CreateXmlImport<RecordingImport>();
    TXmlScanner scanner;
    ASSERT_TRUE(scanner.ScanFile(path, *import)) << scanner.ErrorText().toStdString();
    EXPECT_EQ(import->DocumentName(), "EntryList");
    const QStringList &c = import->calls;
    // Protects the access by index below.
    ASSERT_GE(c.size(), 6);
    // The declaration names no standalone value, which the recorder writes as "no".
    EXPECT_EQ(c.first(), "prolog 1.0 ISO-8859-1 no");
    EXPECT_EQ(c.at(1), "dtd EntryList");
    EXPECT_EQ(c.at(2), "start EntryList");
    EXPECT_EQ(c.at(3), "empty IOFVersion version=2.0.3");
    EXPECT_EQ(c.last(), "end EntryList");
    EXPECT_TRUE(c.contains("content OK Pan 1"));
    EXPECT_TRUE(c.contains(QString::fromUtf8("content Fenger-Grøn")));     // Latin-1 decoded
    // <Address ...></Address> is a start and an end tag, not an empty tag.
    EXPECT_FALSE(c.contains(QString::fromUtf8("empty Address street=Elsdyrvej 5 city=Højbjerg zipCode=8270")));
    EXPECT_TRUE(c.contains(QString::fromUtf8("start Address street=Elsdyrvej 5 city=Højbjerg zipCode=8270")));
    // count compares whole lines, so "start EntryList" is not included.
    EXPECT_EQ(c.count("start Entry"), 2);
    EXPECT_EQ(c.count("empty PunchingUnitType value=SI"), 4);
    EXPECT_EQ(c.count("start Entry"), c.count("end Entry"));
}

TEST(XmlImport, MessagesAreSortedWithoutCaseDuplicates)
{
    auto import = CreateXmlImport<RecordingImport>();
    import->AddMessage("beta");
    import->AddMessage("Alpha");
    import->AddMessage("ALPHA");
    import->AddMessage("gamma");
    // Messages that differ only in case count as one, and the spelling added first stays: "ALPHA"
    // is dropped in favour of "Alpha".
    EXPECT_EQ(import->Messages(), (QStringList{"Alpha", "beta", "gamma"}));
}

TEST(XmlImport, LogIsAUniqueTemporaryFileThatResetEmptiesAndDestroyRemoves)
{
    test::TestFolder program;
    // Kept outside the inner block, because the last check needs the name after the importer is
    // gone.
    QString logName;
    {
        auto a = CreateXmlImport<RecordingImport>();
        // Lives at the same time as the first importer, so a shared log name would show up.
        auto b = CreateXmlImport<RecordingImport>();
        logName = a->LogFileName();
        EXPECT_NE(logName, b->LogFileName());
        EXPECT_FALSE(logName.startsWith(program.path()));
        a->WriteLog("Zeile 1");
        a->AddMessage("x");
        // Called directly to change the document name, so that Reset has something to set back.
        a->DtdRead("EntryList");
        // The log has to be closed before its size is read, or buffered text might be missing from
        // the file.
        a->CloseLog();
        // Seven characters of "Zeile 1" plus a line break of two bytes.
        EXPECT_EQ(QFileInfo(logName).size(), 9);
        a->Reset();
        EXPECT_TRUE(a->Messages().isEmpty());
        EXPECT_EQ(a->DocumentName(), "Unknown");
        a->CloseLog();
        EXPECT_EQ(QFileInfo(logName).size(), 0);
        // Reset empties the log but leaves the file in place; it disappears only when the importer
        // is destroyed at the end of this block.
        EXPECT_TRUE(QFileInfo::exists(logName));
    }
    EXPECT_FALSE(QFileInfo::exists(logName));
}
