/*
 * Converts between text and bytes in Windows-1252 and UTF-8, first in memory and then through
 * files in a test folder. Encoding puts a "?" for what the code page lacks and reports where,
 * while writing a file reports only how many. Reading chooses the encoding by the byte order mark,
 * so text whose own first bytes look like that mark needs care, which the last test covers.
 */
#include "platform/Codec.h"

#include "support/TestFolder.h"

#include <gtest/gtest.h>

using namespace rdesk;

TEST(Codec, Win1252RoundTripsEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Each byte becomes exactly one character, so a byte value is also its index in the text.
    const QString text = decodeWin1252(all);
    EXPECT_EQ(text[0x80], QChar(0x20AC)); // euro sign
    EXPECT_EQ(text[0xE4], QChar(u'ä'));
    EXPECT_EQ(text[0x81], QChar(0x81));   // undefined byte keeps its C1 code point
    QList<qsizetype> bad;
    EXPECT_EQ(encodeWin1252(text, &bad), all);
    EXPECT_TRUE(bad.isEmpty());
}

TEST(Codec, UnmappableCharactersAreReportedAndSubstituted)
{
    QList<qsizetype> bad;
    const QByteArray out = encodeWin1252(QStringLiteral("Łódź €"), &bad);
    // Ł and ź become "?", ó is 0xF3 and the euro sign 0x80. The literal is split after \xF3
    // because the "d" would otherwise be read as a further hex digit.
    EXPECT_EQ(out, QByteArray("?\xF3" "d? \x80"));
    // Positions count in the text from 0: Ł stands at 0 and ź at 3.
    EXPECT_EQ(bad, (QList<qsizetype>{0, 3}));
    // A character beyond the basic plane is one "?", not two.
    bad.clear();
    // The character takes two UTF-16 units; the reported position is that of the first, 1.
    EXPECT_EQ(encodeWin1252(QStringLiteral("a\U0001F3C3b"), &bad), QByteArray("a?b"));
    EXPECT_EQ(bad, (QList<qsizetype>{1}));
    EXPECT_FALSE(isWin1252(QStringLiteral("Łódź")));
    EXPECT_TRUE(isWin1252(QStringLiteral("Müller €")));
}

TEST(Codec, Utf8WithByteOrderMarkIsAcceptedOnRead)
{
    test::TestFolder dir;
    dir.write("a.txt", QByteArray("\xEF\xBB\xBF") + QStringLiteral("Zürich\r\nŁódź").toUtf8());
    // No mark, so the bytes are read as Windows-1252. A lone \n and a lone \r each end a line, as
    // \r\n does in the first file.
    dir.write("b.txt", QByteArray("Z\xFCrich\nBern\rGenf"));
    QStringList lines;
    TextEncoding enc;
    ASSERT_TRUE(readTextLines(dir.file("a.txt"), lines, &enc));
    EXPECT_EQ(enc, TextEncoding::Utf8Bom);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Zürich"), QStringLiteral("Łódź")}));
    ASSERT_TRUE(readTextLines(dir.file("b.txt"), lines, &enc));
    EXPECT_EQ(enc, TextEncoding::Windows1252);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Zürich"), "Bern", "Genf"}));
}

TEST(Codec, WriteTextLinesUsesCrLfAndCountsUnmappable)
{
    test::TestFolder dir;
    // Starts at a value no count can have, so the 1 below must come from the call.
    qsizetype bad = -1;
    ASSERT_TRUE(writeTextLines(dir.file("o.txt"), {QStringLiteral("Größe"), QStringLiteral("Ω")}, &bad));
    // The last line gets its \r\n too.
    EXPECT_EQ(dir.read("o.txt"), QByteArray("Gr\xF6\xDF" "e\r\n?\r\n"));
    EXPECT_EQ(bad, 1);
}

// What the program writes reads back the same, also a first line whose
// Windows-1252 bytes would be the UTF-8 mark ("ï»¿" at its start).
TEST(Codec, WrittenTextReadsBackUnchanged)
{
    test::TestFolder dir;
    // fromLatin1 gives three separate characters here, not the single byte order mark character.
    const QString mark = QString::fromLatin1("\xEF\xBB\xBF");
    // The mark's characters stand before other text, alone, twice, and only on the second line,
    // where they are no mark at all. The last case has none.
    const QList<QStringList> cases = {
        {mark + QStringLiteral("Zürich"), QStringLiteral("Bern")},
        {mark},
        {mark + mark + QStringLiteral("x")},
        {QStringLiteral("\u00efZ"), mark},
        {QStringLiteral("Größe €"), QStringLiteral("Genf")},
    };
    for (const QStringList &lines : cases) {
        SCOPED_TRACE(lines.join(u'|').toStdString());
        ASSERT_TRUE(writeTextLines(dir.file("w.txt"), lines));
        QStringList back;
        ASSERT_TRUE(readTextLines(dir.file("w.txt"), back));
        EXPECT_EQ(back, lines);
        const QString text = lines.join(QStringLiteral("\r\n"));
        // The pair in memory must keep the text as well, even though Windows-1252 is asked for and
        // the first bytes could pass for UTF-8.
        EXPECT_EQ(decodeText(encodeText(text, TextEncoding::Windows1252)), text);
    }
    // text the code page holds and that does not begin with the mark stays Windows-1252
    ASSERT_TRUE(writeTextLines(dir.file("w.txt"), {QStringLiteral("Größe")}));
    EXPECT_EQ(dir.read("w.txt"), QByteArray("Gr\xF6\xDF" "e\r\n"));
}
