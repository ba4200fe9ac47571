// Every message text of the program has its row in the shipped language
// table: the texts the sources hand to the message helpers and to the
// translator as they are written there (line-break marks included), not only
// the captions that the window tests see.

#include "support/TestFolder.h"

#include "data/PmMLComp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <vector>

#include <gtest/gtest.h>

namespace rdesk::test {
namespace {

// The helpers whose arguments at these positions are texts of the table.
struct MessageHelper
{
    const char *name;
    std::vector<int> textArguments;
};

const MessageHelper kHelpers[] = {
    {"ShowError", {0}},      {"ShowInfo", {0, 1}},         {"AskYesNo", {0, 1}}, {"AskYesNoDefaultNo", {0, 1}},
    {"AskOkCancel", {0, 1}}, {"MsgBox", {0, 1}},           {"ShowDbError", {0}}, {"Translate", {0}},
    {"TranslateCaption", {0}}, {"RefuseField", {1}},      {"ShowFieldError", {1}},
};

// The source with its comments blanked out (string and character literals kept).
QString WithoutComments(const QString &text)
{
    QString out = text;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            // A raw string literal is not used for messages; skip plain ones.
            for (++i; i < n && text.at(i) != c; ++i) {
                if (text.at(i) == u'\\')
                    ++i;
            }
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'/') {
            for (; i < n && text.at(i) != u'\n'; ++i)
                out[i] = u' ';
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            for (; i + 1 < n && !(text.at(i) == u'*' && text.at(i + 1) == u'/'); ++i)
                if (text.at(i) != u'\n')
                    out[i] = u' ';
            if (i + 1 < n) {
                out[i] = out[i + 1] = u' ';
                ++i;
            }
        }
    }
    return out;
}

// The arguments of the call whose "(" is at `open`, split at the commas of
// the top level; empty when the call does not close.
QStringList Arguments(const QString &text, qsizetype open)
{
    QStringList arguments;
    int depth = 0;
    qsizetype start = open + 1;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            for (++i; i < text.size() && text.at(i) != c; ++i) {
                if (text.at(i) == u'\\')
                    ++i;
            }
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (--depth == 0) {
                arguments << text.mid(start, i - start).trimmed();
                return arguments;
            }
        } else if (c == u',' && depth == 1) {
            arguments << text.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    return {};
}

// The C++ string literal body as the program sees it.
QString Decoded(const QString &body)
{
    QByteArray bytes;
    const QByteArray raw = body.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c != '\\' || i + 1 >= raw.size()) {
            bytes += c;
            continue;
        }
        const char e = raw.at(++i);
        switch (e) {
        case 'n': bytes += '\n'; break;
        case 't': bytes += '\t'; break;
        case 'r': bytes += '\r'; break;
        case 'x': {
            qsizetype j = i + 1;
            while (j < raw.size() && std::isxdigit(static_cast<unsigned char>(raw.at(j))))
                ++j;
            bytes += char(raw.mid(i + 1, j - i - 1).toInt(nullptr, 16));
            i = j - 1;
            break;
        }
        default: bytes += e; break;
        }
    }
    return QString::fromUtf8(bytes);
}

// The text of an argument made of string literals only (plain, or inside
// QStringLiteral / QLatin1String / QString::fromUtf8 / fromLatin1); a null
// string for any other argument (a variable, a sum, a formatted text).
QString LiteralText(const QString &argument)
{
    static const QRegularExpression wrapped(QStringLiteral(
        R"(^(?:QStringLiteral|QLatin1String|QString::fromUtf8|QString::fromLatin1|QString)\s*\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)$)"));
    static const QRegularExpression plain(QStringLiteral(R"(^((?:"(?:[^"\\]|\\.)*"\s*)+)$)"));
    static const QRegularExpression literal(QStringLiteral(R"x("((?:[^"\\]|\\.)*)")x"));
    QRegularExpressionMatch m = wrapped.match(argument);
    if (!m.hasMatch())
        m = plain.match(argument);
    if (!m.hasMatch())
        return QString();
    QString text = QStringLiteral("");
    for (const QRegularExpressionMatch &part : literal.globalMatch(m.captured(1)))
        text += Decoded(part.captured(1));
    return text;
}

struct Finding
{
    QString file;
    int line;
    QString text;
};

// Every literal message text of the sources below `root` that the table has
// no row for.
std::vector<Finding> TextsWithoutRow(const QString &root, const TMLTranslator &table, int &checked)
{
    std::vector<Finding> findings;
    QStringList names;
    for (const MessageHelper &h : kHelpers)
        names << QString::fromLatin1(h.name);
    const QRegularExpression call(QStringLiteral(R"((?<![\w:.>])(%1)\s*\()").arg(names.join(u'|')));
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = WithoutComments(QString::fromUtf8(file.readAll()));
        for (const QRegularExpressionMatch &m : call.globalMatch(source)) {
            const QStringList arguments = Arguments(source, m.capturedEnd() - 1);
            const QString name = m.captured(1);
            for (const MessageHelper &h : kHelpers) {
                if (name != QLatin1String(h.name))
                    continue;
                for (int at : h.textArguments) {
                    const QString text = LiteralText(arguments.value(at));
                    QString key = text.trimmed();
                    // A caption is looked up without its mnemonic mark.
                    if (name == QLatin1String("TranslateCaption"))
                        key.remove(u'&');
                    if (key.isEmpty() || std::none_of(key.cbegin(), key.cend(), [](QChar c) { return c.isLetter(); }))
                        continue;
                    ++checked;
                    if (!table.HasText(key))
                        findings.push_back({QDir(root).relativeFilePath(path),
                                            int(source.left(m.capturedStart()).count(u'\n')) + 1, key});
                }
            }
        }
    }
    return findings;
}

} // namespace

TEST(MessageTexts, EveryMessageTextOfTheSourcesHasItsRowInTheLanguageTable)
{
    TestFolder folder;
    TMLTranslator table;
    table.FileName = QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF");
    table.Language = 3;
    table.LoadLanguage();
    ASSERT_GT(table.TableSize(), 1000) << "resources/rdesk3.MLF is missing or empty";

    int checked = 0;
    const std::vector<Finding> findings = TextsWithoutRow(QStringLiteral(RDESK_SOURCE_DIR "/src"), table, checked);
    EXPECT_GT(checked, 500); // the scan finds the program's messages at all
    std::string list;
    for (const Finding &f : findings) {
        QString shown = f.text;
        shown.replace(u'\n', QStringLiteral("<LF>"));
        list += QStringLiteral("%1:%2: %3\n").arg(f.file).arg(f.line).arg(shown).toStdString();
    }
    EXPECT_TRUE(findings.empty()) << findings.size() << " message texts without a row (a line break is written "
                                  << "as the table writes it, two backslashes and n):\n" << list;
}

// The scanner itself: what counts as a message text and how it is read.
TEST(MessageTexts, TheScanReadsLiteralArgumentsAndSkipsComputedOnes)
{
    EXPECT_EQ(LiteralText(QStringLiteral(R"(QStringLiteral("Verein unbekannt"))")), QStringLiteral("Verein unbekannt"));
    EXPECT_EQ(LiteralText(QStringLiteral(R"(QStringLiteral("Zeile eins.\\nZeile "
                                              "zwei"))")),
              QStringLiteral("Zeile eins.\\nZeile zwei"));
    EXPECT_EQ(LiteralText(QStringLiteral(R"(QStringLiteral("Zeile eins.\\\\nZeile zwei"))")),
              QStringLiteral("Zeile eins.\\\\nZeile zwei"));
    EXPECT_TRUE(LiteralText(QStringLiteral(R"(QStringLiteral("Nr. %1").arg(n))")).isNull());
    EXPECT_TRUE(LiteralText(QStringLiteral(R"(Translate(QStringLiteral("a")) + name)")).isNull());
    EXPECT_TRUE(LiteralText(QStringLiteral("windowTitle()")).isNull());

    const QString source = QStringLiteral("f(); // ShowError(QStringLiteral(\"weg\"))\n"
                                          "ShowInfo(caption, QStringLiteral(\"a, b\"), x(1, 2));");
    const QString clean = WithoutComments(source);
    EXPECT_FALSE(clean.contains(QStringLiteral("weg")));
    const qsizetype open = clean.indexOf(QStringLiteral("ShowInfo(")) + 8;
    EXPECT_EQ(Arguments(clean, open), (QStringList{QStringLiteral("caption"), QStringLiteral(R"(QStringLiteral("a, b"))"),
                                                   QStringLiteral("x(1, 2)")}));
}

} // namespace rdesk::test
