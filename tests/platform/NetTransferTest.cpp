// Mail texts, mailto links and the refusal of unsafe names; the transfers
// themselves are tested against real servers by the upload and e-mail tests.
#include "platform/NetTransfer.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::net;

TEST(MailText, MailboxesAreQuotedWhereTheNameNeedsIt)
{
    struct Case
    {
        QString name;
        QString expected;
    };
    // A comma, a dot or a quote in the name calls for quotes, and inner quotes get a backslash. A
    // name outside ASCII becomes an encoded word, the base64 of its UTF-8 bytes. CR and LF each
    // turn into a blank, so no new header line can begin, and an empty name leaves the bare
    // address.
    const Case cases[] = {
        {QStringLiteral("Anna Alt"), QStringLiteral("Anna Alt <a@x.de>")},
        {QStringLiteral("Alt, Anna"), QStringLiteral("\"Alt, Anna\" <a@x.de>")},
        {QStringLiteral("OL \"Nord\" e.V."), QStringLiteral("\"OL \\\"Nord\\\" e.V.\" <a@x.de>")},
        {QStringLiteral("Jürg"), QStringLiteral("=?UTF-8?B?SsO8cmc=?= <a@x.de>")},
        {QStringLiteral("A\r\nBcc: b@y.de"), QStringLiteral("\"A  Bcc: b@y.de\" <a@x.de>")},
        {QString(), QStringLiteral("a@x.de")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MailboxText(c.name, QStringLiteral("a@x.de")), c.expected);
}

TEST(MailText, OnlyPlainAddressesPass)
{
    for (const char *good : {"a@x.de", "vorname.name+ol@verein.example"})
        EXPECT_TRUE(IsMailAddress(QString::fromLatin1(good))) << good;
    // Besides missing parts, anything that could add a second recipient or command is refused:
    // line breaks, angle brackets, commas and a second @.
    for (const char *bad : {"", "ax.de", "@x.de", "a@", "a b@x.de", "a@x.de\r\nRCPT TO:<c@y.de>", "<a@x.de>",
                            "a@x.de,b@y.de", "a@b@x.de"})
        EXPECT_FALSE(IsMailAddress(QString::fromLatin1(bad))) << bad;
}

TEST(MailText, MessageCarriesHeadersTextAndAttachment)
{
    TMailMessage m;
    m.from = QStringLiteral("meldung@staffel.example");
    m.toName = QStringLiteral("Alt, Anna");
    m.toAddress = QStringLiteral("anna@a.example");
    // The break must not start a header of its own; the checks below look for it both ways.
    m.subject = QStringLiteral("Meldeliste\r\nBcc: x@y.de");
    m.text = {QStringLiteral("Grüße"), QStringLiteral("Zeile 2")};
    m.attachmentName = QStringLiteral("teams_0001.htm");
    // The length is given because the content has a zero byte, at which a plain C string would
    // end: 6 + 1 + 1 + 7 = 15.
    m.attachment = QByteArray("<html>\0\xff</html>", 15);
    // A fixed time in UTC gives a Date line that is the same on every machine, with +0000 as its
    // zone.
    m.date = QDateTime(QDate(2026, 5, 9), QTime(10, 30), Qt::UTC);
    const QByteArray mail = ComposeMail(m);
    EXPECT_TRUE(mail.startsWith("Date: 09 May 2026 10:30:00 +0000\r\nFrom: meldung@staffel.example\r\n"));
    EXPECT_TRUE(mail.contains("\r\nTo: \"Alt, Anna\" <anna@a.example>\r\n"));
    EXPECT_TRUE(mail.contains("\r\nSubject: Meldeliste  Bcc: x@y.de\r\n"));
    EXPECT_FALSE(mail.contains("\r\nBcc:"));
    EXPECT_TRUE(mail.contains("\r\nMessage-ID: <"));
    // The text is UTF-8 with \r\n between the lines. These 16 bytes end in base64 padding, so a
    // match also means that nothing follows the last line.
    EXPECT_TRUE(mail.contains(QByteArray("Gr\xc3\xbc\xc3\x9f" "e\r\nZeile 2").toBase64()));
    EXPECT_TRUE(mail.contains("filename=\"teams_0001.htm\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                              + m.attachment.toBase64() + "\r\n"));
    // An address is not cleaned like a name or a subject: a changed address could reach someone
    // else, so the whole mail is refused.
    m.toAddress = QStringLiteral("anna@a.example\r\nDATA");
    EXPECT_THROW(ComposeMail(m), ETransferError);
}

TEST(MailText, MailtoLinksArePercentEncoded)
{
    const QStringList two = {QStringLiteral("a@x.de"), QStringLiteral("b@y.de")};
    // The first argument picks the field: 2 for BCC, 1 for CC and 0 for plain recipients. Each
    // address is followed by a comma, the last one too.
    EXPECT_EQ(MailtoLink(2, two), QStringLiteral("mailto:?BCC=a@x.de,b@y.de,"));
    EXPECT_EQ(MailtoLink(1, two), QStringLiteral("mailto:?CC=a@x.de,b@y.de,"));
    // The characters &, ? and = separate the parts of a link and so become %26, %3F and %3D; the @
    // stays readable.
    EXPECT_EQ(MailtoLink(0, {QStringLiteral("o&l?x=1@x.de")}), QStringLiteral("mailto:o%26l%3Fx%3D1@x.de,"));
}

// Names that would change the request are refused before anything is sent.
TEST(FtpSession, UnsafeHostAndFileNamesAreRefused)
{
    auto ftp = NewFtpSession();
    // A path, a user name, a line break and an empty host; none of them is a bare host name.
    for (const char *host : {"ftp.example.org/pfad", "user@ftp.example.org", "ftp.example\r\n.org", ""}) {
        try {
            ftp->Connect({QString::fromLatin1(host), 0, QStringLiteral("u"), QStringLiteral("p")});
            ADD_FAILURE() << host;
        } catch (const ETransferError &e) {
            // The kind matters: BadInput shows that the name itself was refused, where a failed
            // lookup or connection would report something else. So the test needs no server.
            EXPECT_EQ(e.kind(), Failure::BadInput) << host;
        }
    }
    for (const char *name : {"a/b.htm", "a\r\nDELE x.htm", ""}) {
        try {
            // No connection exists at this point, so the name has to be checked before the session
            // is used. /dev/null can be opened, which rules out the source file as the reason.
            ftp->Store(QStringLiteral("/dev/null"), QString::fromLatin1(name), {});
            ADD_FAILURE() << name;
        } catch (const ETransferError &e) {
            EXPECT_EQ(e.kind(), Failure::BadInput) << name;
        }
    }
}
