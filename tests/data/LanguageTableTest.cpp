// The German column of the shipped language table reads as German: umlauts
// and ß are written, the current spelling is used, no English words are
// left, and compound nouns with a name in front carry their hyphen.

#include "support/GermanSpelling.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

struct GermanText
{
    int line;
    QString key;
    QString text;
};

// The German column (third) of every row of the shipped table.
QList<GermanText> germanColumn()
{
    QFile file(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decode("windows-1252");
    const QString all = decode(file.readAll());
    const QStringList rows = all.split(QStringLiteral("\r\n"));
    QList<GermanText> out;
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList cells = rows.at(i).split(QChar(0xA6));
        if (cells.size() >= 3)
            out.append({i + 1, cells.at(0), cells.at(2)});
    }
    return out;
}

// Stems of words written with ß that must not be spelled with "ss".
const QStringList &sharpSStems()
{
    static const QStringList stems{QStringLiteral("groess"), QStringLiteral("gross"), QStringLiteral("strasse"),
                                   QStringLiteral("schliess"), QStringLiteral("gruess"), QStringLiteral("gemaess"),
                                   QStringLiteral("fuss"), QStringLiteral("aeusser"), QStringLiteral("ausser"),
                                   QStringLiteral("heiss"), QStringLiteral("weiss"), QStringLiteral("massstab")};
    return stems;
}

// Words that stay English or old spelling (or are misspelt) in a German text.
const QStringList &foreignWords()
{
    static const QStringList words{QStringLiteral("Parity"),   QStringLiteral("Entrylist"),
                                   QStringLiteral("plazier"),  QStringLiteral("Settings"),
                                   QStringLiteral("Preview"),  QStringLiteral("Could not"),
                                   QStringLiteral("Zuwenig"),  QStringLiteral("unversell")};
    return words;
}

TEST(LanguageTable, GermanColumnWritesUmlautsAndSharpS)
{
    const QList<GermanText> texts = germanColumn();
    ASSERT_FALSE(texts.isEmpty()) << "resources/rdesk3.MLF is missing or empty";
    static const QRegularExpression word(QStringLiteral("[A-Za-zÄÖÜäöüß]+"));
    QStringList faults;
    for (const GermanText &t : texts) {
        for (const QString &w : rdesk::test::SpelledOutUmlauts(t.text))
            faults << QStringLiteral("%1: %2 (%3)").arg(t.line).arg(w, t.key);
        for (auto it = word.globalMatch(t.text); it.hasNext();) {
            const QString w = it.next().captured();
            const QString lower = w.toLower();
            // Names in capitals (file formats, devices) are left alone.
            if (w.size() > 1 && w == w.toUpper())
                continue;
            for (const QString &stem : sharpSStems()) {
                if (lower.contains(stem) && !lower.contains(QStringLiteral("massstart")))
                    faults << QStringLiteral("%1: %2 (%3)").arg(t.line).arg(w, t.key);
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << "spelled-out umlauts or ß in the German column:\n"
                                  << faults.join(QLatin1Char('\n')).toStdString();
}

TEST(LanguageTable, GermanColumnHasNoEnglishWordsAndKeepsItsHyphens)
{
    const QList<GermanText> texts = germanColumn();
    ASSERT_FALSE(texts.isEmpty()) << "resources/rdesk3.MLF is missing or empty";
    // A name or noun in front of "Einstellungen" or "Editor" is joined with a hyphen.
    static const QRegularExpression unjoined(
        QStringLiteral("\\b(SPORTident|Emit|Port|Drucker|Etiketten|Wettkampf|Layout) (Einstellungen|Editor)\\b"));
    QStringList faults;
    for (const GermanText &t : texts) {
        for (const QString &w : foreignWords()) {
            if (t.text.contains(w, Qt::CaseInsensitive))
                faults << QStringLiteral("%1: \"%2\" in %3").arg(t.line).arg(w, t.text);
        }
        if (unjoined.match(t.text).hasMatch())
            faults << QStringLiteral("%1: hyphen missing in %2").arg(t.line).arg(t.text);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// Messages that once only said that something is wrong say what is expected
// or what to do.
TEST(LanguageTable, MessagesSayWhatIsExpectedOrWhatToDo)
{
    const QList<GermanText> texts = germanColumn();
    ASSERT_FALSE(texts.isEmpty()) << "resources/rdesk3.MLF is missing or empty";
    const struct
    {
        const char *key;
        const char *says;
    } cases[] = {
        {"unvollstaendige Eingabe", "Bitte füllen Sie das Feld aus"},
        {"Datum/Uhrzeit fehlerhaft", "TT.MM.JJJJ"},
        {"Datum/Uhrzeit fehlerhaft", "HH:MM:SS"},
        {"Emit MTR nicht bereit", "Prüfen Sie"},
        {"Emit ETR nicht bereit", "Prüfen Sie"},
        {"Die erste Zeile der Datei muss die Formatzeile sein:", "Formatzeile"},
        {"Parity", "Parität"},
    };
    for (const auto &c : cases) {
        bool found = false;
        for (const GermanText &t : texts) {
            if (t.key != QString::fromUtf8(c.key))
                continue;
            found = true;
            EXPECT_TRUE(t.text.contains(QString::fromUtf8(c.says))) << t.line << ": " << t.text.toStdString();
        }
        EXPECT_TRUE(found) << c.key;
    }
}

// The titles of the progress windows of the format checks (the event's
// and the archive's) read in German with their umlauts.
TEST(LanguageTable, ProgressTitlesOfTheFormatChecksAreGerman)
{
    const QList<GermanText> texts = germanColumn();
    ASSERT_FALSE(texts.isEmpty()) << "resources/rdesk3.MLF is missing or empty";
    const struct
    {
        const char *key;
        const char *german;
    } cases[] = {
        {"Ueberpruefe das Datenbank-Format ...", "Überprüfe das Datenbank-Format ..."},
        {"Ueberpruefe das Archiv-Datenbank-Format ...", "Überprüfe das Archiv-Datenbank-Format ..."},
    };
    for (const auto &c : cases) {
        QStringList found;
        for (const GermanText &t : texts) {
            if (t.key == QString::fromUtf8(c.key))
                found << t.text;
        }
        // one row, in German
        EXPECT_EQ(found.join(QStringLiteral(" | ")).toStdString(), std::string(c.german)) << c.key;
    }
}

} // namespace
