/*
 * Drives the HTML writer through whole documents and compares the bytes that reach the disk, the
 * strings its builder methods return and the exceptions it raises. The fixture opens a document in
 * a temporary folder before each test; the test then calls head, title, body and content methods,
 * and closes the document before reading the file back. The writer's Errors flags decide which
 * checks raise, so several tests change them midway. Calling Open again on the same writer begins
 * another document.
 */
#include "report/HTMLWrtr.h"

#include "support/QtTestHelpers.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

class HTMLWriterTest : public ::testing::Test
{
protected:
    // The file name has to be set before Open. Each test therefore starts with an open document to
    // which it has not yet written anything.
    HTMLWriterTest()
    {
        writer.Filename = dir.file("doc.htm");
        writer.Open();
    }
    QByteArray written()
    {
        // Opened without text translation, so the carriage returns stay visible to the
        // comparisons. A file that can't be opened gives an empty array, which fails the callers'
        // checks.
        QFile f(dir.file("doc.htm"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs `action` and returns the message of the HTML exception it raised.
    template <typename Action>
    static QString raised(Action action, int *code = nullptr)
    {
        try {
            action();
        } catch (const EHTMLException &e) {
            // The code is stored only when something was raised; otherwise the caller's variable
            // keeps its old value.
            if (code)
                *code = e.Code;
            return e.message();
        }
        // This text matches no expected message, so a missing exception shows up plainly in the
        // failure output.
        return QStringLiteral("(nothing raised)");
    }

    // Declared before the writer and so destroyed after it: the folder outlasts the object that
    // writes into it.
    test::TestFolder dir;
    THTMLWriter writer;
};

} // namespace

TEST_F(HTMLWriterTest, MinimalDocument)
{
    // Closing tags are never requested here: Body ends the head, and Close ends the body and the
    // document.
    writer.Head();
    writer.Title("X");
    writer.Body();
    writer.Close();
    EXPECT_EQ(written(), QByteArray("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=us-ascii\">\r\n<title>X</title>\r\n</head>\r\n<body>\r\n</body>\r\n</html>\r\n"));
}

TEST_F(HTMLWriterTest, BodyAloneWritesHeadAndHomePageTitle)
{
    // Without Head or Title, Body supplies the opening tags, the head and a default title itself.
    writer.Body();
    writer.Close();
    EXPECT_TRUE(written().startsWith("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=us-ascii\">\r\n<title>Home page</title>\r\n</head>\r\n<body>"));
}

TEST_F(HTMLWriterTest, StructuralChecks)
{
    writer.Body();
    // A start value that differs from the expected 2 shows that the code really came from the
    // exception.
    int code = -1;
    EXPECT_EQ(raised([&] { writer.Title("T"); }, &code), QStringLiteral("Tag not allowed in body block"));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(raised([&] { writer.RowStart(); }), QStringLiteral("Table rows can only appear within a table"));
    EXPECT_EQ(raised([&] { writer.FontEnd(); }), QStringLiteral("Closing non-existent font"));
    writer.TableStart(0, 0, 0, 0);
    EXPECT_EQ(raised([&] { writer.CellStart(); }), QStringLiteral("Table cell must occur within a table row"));
    writer.TableEnd();

    // Styles close in reverse order. With italic opened first and bold inside it, ending italic is
    // refused until bold has ended.
    writer.TextStyleStart(tsItalic);
    writer.TextStyleStart(tsBold);
    EXPECT_EQ(raised([&] { writer.TextStyleEnd(tsItalic); }), QStringLiteral("Unclosed tags found when closing italic"));
    writer.Errors = 0; // the duplicate style check holds whatever Errors says
    EXPECT_EQ(raised([&] { writer.TextStyleStart(tsBold); }, &code), QStringLiteral("Effect b already being applied"));
    EXPECT_EQ(code, 13);
    // Turns the checks on again, as the refused Close calls below depend on them.
    writer.Errors = erErrors;
    writer.TextStyleEnd(tsBold);
    writer.TextStyleEnd(tsItalic);
    // A refused Close leaves the document open: the font can still be ended, a table started and
    // Close tried again. Only the last call, with nothing left open, goes through.
    writer.FontStart(2, hsNone, QString(), HTMLNoColor);
    EXPECT_EQ(raised([&] { writer.Close(); }), QStringLiteral("Unclosed tags found at end of document"));
    writer.FontEnd();
    writer.TableStart(0, 0, 0, 0);
    EXPECT_EQ(raised([&] { writer.Close(); }), QStringLiteral("Table(s) not closed at end of document"));
    writer.TableEnd();
    writer.Close();
}

TEST_F(HTMLWriterTest, TitleWithoutErrorsAndMissingTitle)
{
    // With no flags set, a title inside the body is written where it stands instead of raising as
    // it does in StructuralChecks.
    writer.Errors = 0;
    writer.Head();
    writer.Body();
    writer.Title("spaet");
    writer.Close();
    EXPECT_TRUE(written().contains("<body>\r\n<title>spaet</title>\r\n"));

    writer.Errors = erErrors;
    // The title of the previous document doesn't count for this one, so Close finds it missing.
    writer.Open();
    writer.Head();
    EXPECT_EQ(raised([&] { writer.Close(); }), QStringLiteral("No title for this document"));
}

TEST_F(HTMLWriterTest, BuildersWriteAttributesInOrder)
{
    struct Case
    {
        QString built;
        const char *expected;
    };
    // Colours are written lowest byte first: 0x0000FF becomes #FF0000, and 0x80000008 becomes
    // #080000 with its top byte dropped. A negative cell width is a percentage, so -30 gives 30%
    // while 30 stays a plain number. Spans of 0 and HTMLNoColor leave their attributes out.
    const Case cases[] = {
        {writer.TableStartStr(50, Percent(100), 0, 0, HTMLNoColor, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, {}, haNone, hvNone),
         "<table border=50 width=100% bordercolor=#FFFFFF bordercolorlight=#FFFFFF bordercolordark=#FFFFFF>"},
        {writer.FontStartStr(3, hsNone, "ARIAL", 0x80000008), "<font size=3 face=\"ARIAL\" color=#080000>"},
        {writer.FontStartStr(2, hsMinus, {}, 0x0000FF), "<font size=-2 color=#FF0000>"},
        {writer.CellStartStr(1, 1, -30, haRight, hvNone, HTMLNoColor, HTMLNoColor, HTMLNoColor, HTMLNoColor),
         "<td rowspan=1 colspan=1 align=right width=30%>"},
        {writer.CellStartStr(0, 0, 30, haNone, hvTop, HTMLNoColor, HTMLNoColor, HTMLNoColor, HTMLNoColor),
         "<td valign=top width=30>"},
        {writer.HorizontalRuleStr(0, 0, haNone, false, hcNone), "<hr>"},
        {writer.AnchorText("a.htm", "info", "x"), "<a href=\"a.htm\" name=\"info\">x</a>"},
        {writer.ContentTypeStr({}), "Content-type: text/html\r\n\r\n"},
        {writer.StyledText(tsNoBreak, "x"), "<nobr>x</nobr>"},
        {writer.BodyStr({}, 0xFFFFFF, 0x80000008, HTMLNoColor, HTMLNoColor, HTMLNoColor, false),
         "</head>\r\n<body bgcolor=#FFFFFF text=#080000>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.built, QString::fromLatin1(c.expected));
}

TEST_F(HTMLWriterTest, WarningsComeAfterTheMarkupIsWritten)
{
    // The two added flags turn on the warnings about browser extensions and HTML 3.0; with
    // erErrors alone the same kind of table start passes quietly.
    writer.Errors = erErrors | erIExplorer | erHTML3;
    writer.Body();
    try {
        writer.FontStart(3, hsNone, "ARIAL", 0x80000008);
        FAIL() << "no warning";
    } catch (const EHTMLWarning &w) {
        EXPECT_EQ(w.message(), QStringLiteral("FONT : FACE, COLOR are IExplorer extensions"));
        // The exception carries the markup of the tag that caused it.
        EXPECT_EQ(w.HTMLText, QStringLiteral("<font size=3 face=\"ARIAL\" color=#080000>"));
    }
    // Accepted because the font counts as open although FontStart raised.
    writer.FontEnd();
    EXPECT_EQ(raised([&] { writer.TableStart(0, 0, 0, 0); }), QStringLiteral("TABLE is HTML 3.0 extension"));
    EXPECT_EQ(writer.TableDepth(), 1); // the table counts as open
    writer.TableEnd();
    writer.Close();
    EXPECT_TRUE(written().contains("<font size=3 face=\"ARIAL\" color=#080000></font><table border=0>\r\n</table>"));
}

TEST_F(HTMLWriterTest, IncludedFileCompletesTheDocument)
{
    // Puts the content type line and an empty line ahead of the html tag.
    writer.IncludeMIMEType = true;
    writer.Head();
    dir.write("part.txt", "a\r\nb");
    writer.IncludeFile(dir.file("part.txt"));
    writer.Close(); // no title needed, no closing tags
    EXPECT_EQ(written(), QByteArray("Content-type: text/html\r\n\r\n<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=us-ascii\">\r\na\r\nb\r\n"));

    // The included file completed only the previous document; this one gets its closing tags
    // again, as the last check shows.
    writer.Open();
    writer.Body();
    EXPECT_EQ(raised([&] { writer.IncludeFile(dir.file("fehlt.txt")); }),
              QStringLiteral("File ") + dir.file("fehlt.txt") + QStringLiteral(" doesn't exist"));
    writer.Errors = 0;
    writer.IncludeFile(dir.file("fehlt.txt")); // skipped silently
    writer.Close();
    EXPECT_TRUE(written().endsWith("</body>\r\n</html>\r\n"));
}

TEST_F(HTMLWriterTest, UnwritableFileRaisesAndNothingIsLeft)
{
    // A plain file stands where the path needs a folder, so the document can't be created. Open
    // doesn't report this; the exception comes from Body, the first call that writes.
    dir.write("block", "file");
    writer.Filename = dir.file("block/doc.htm");
    writer.Open();
    EXPECT_THROW(writer.Body(), EHTMLIOError);
}

// A web server announcing UTF-8 (or any other ASCII-based set) shows the
// page as written: the head declares the set the bytes are in, and link
// targets cannot break out of their attribute.
TEST_F(HTMLWriterTest, PageDeclaresItsCharacterSetAndEscapesLinkTargets)
{
    writer.Head();
    // Two stages are at work: HtmlEscape leaves ü and € as they are, and the writer turns them
    // into &#252; and &#8364; on output.
    writer.Title(HtmlEscape(QStringLiteral("Staffel M\u00FCnster \u00DCbersicht \u20AC")));
    writer.Body();
    writer.WriteText(writer.AnchorText(QStringLiteral("Erg & \"Liste\" <1> Gr\u00F6\u00DFe.htm"), QString(),
                                       HtmlEscape(QStringLiteral("Zur\u00FCck"))));
    writer.Close();
    const QByteArray bytes = written();

    const QRegularExpression declared(QStringLiteral("<head>\\r\\n<meta http-equiv=\"Content-Type\" "
                                                     "content=\"text/html; charset=([^\"]+)\">"));
    // Latin-1 maps each byte to one character, so this decoding can't fail whatever the file
    // holds.
    const auto match = declared.match(QString::fromLatin1(bytes));
    ASSERT_TRUE(match.hasMatch()) << bytes.constData();
    EXPECT_EQ(match.captured(1), QStringLiteral("us-ascii"));
    // The cast matters where char is signed: a byte such as 0xFC would be negative there and slip
    // under the limit.
    for (const char byte : bytes)
        ASSERT_LT(static_cast<unsigned char>(byte), 0x80u) << "byte outside the declared character set";
    // Read as UTF-8 (what a web server may announce) the characters come back.
    const QString page = QString::fromUtf8(bytes);
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Staffel M&#252;nster &#220;bersicht &#8364;</title>"))) << bytes.constData();
    // In the target, spaces become %20, markup characters become entities and ö and ß become
    // numeric references, so the quotes in the name don't end the attribute.
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<a href=\"Erg%20&amp;%20&quot;Liste&quot;%20&lt;1&gt;%20Gr&#246;&#223;e.htm\">Zur&#252;ck</a>")))
        << bytes.constData();
}

TEST(HtmlEscape, EscapesMarkupCharactersAndUnmappableOnes)
{
    EXPECT_EQ(HtmlEscape(QStringLiteral("<script>\"a\" & b</script>")),
              QStringLiteral("&lt;script&gt;&quot;a&quot; &amp; b&lt;/script&gt;"));
    // Ł is U+0141, decimal 321, and comes out as a numeric reference, while ü and € pass through
    // unchanged.
    EXPECT_EQ(HtmlEscape(QStringLiteral("M\u00FCller \u20AC \u0141")), QStringLiteral("M\u00FCller \u20AC &#321;"));
    EXPECT_EQ(ColorToHTML(0x80000008), QStringLiteral("#080000"));
}
