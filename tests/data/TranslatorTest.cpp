/*
 * Checks text lookup, language switching, key names, captions and whole-form translation against
 * small language tables in a test folder. The fixture sets the program name and writes a table
 * before a test body runs; the test then creates a TMLTranslator, and the free functions such as
 * Translate and KeyText answer through the first one made. SetLanguage picks a column by its
 * 1-based number, so the table and override files must be in place before it is called. Expected
 * message boxes are likewise queued before the call that raises them. The program name and the
 * default locale are process-wide and are put back afterwards.
 */
#include "data/PmMLComp.h"
#include "data/AppCfgAllg.h"

#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"
#include "support/QtTestHelpers.h"

#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace rdesk;

// Readable QString values in failure messages.
namespace {

// Columns of a table line joined with the separator byte 0xA6.
QString row(const QStringList &columns)
{
    // A trailing empty column leaves a closing separator: {"Native", "Deutsch", ""} becomes
    // "Native¦Deutsch¦". In the first line of a table that closing mark decides whether the last
    // name counts.
    return columns.join(QChar(0x00A6));
}

// Column 1 is the key and language n reads column n, so 2 is German and 3 is English here. Several
// rows are edge cases: blanks around a key, an empty German column, two keys that differ only in
// case, and a row without an English column. The "\\\\n" in the source is two backslashes and an n
// in the file, which a lookup turns into CR LF.
const QStringList kTable = {
    row({"Native", "Deutsch", "English", ""}),
    row({"Datei", "Datei", "File"}),
    row({"Oeffnen", "Oeffnen", "Open"}),
    row({"Name:", "Name:", "Name:"}),
    row({"Abbrechen", "Abbrechen", "Cancel"}),
    row({"Optionen", "Optionen", "Options"}),
    row({"Allgemein", "Allgemein", "General"}),
    row({"Startnummer", "Startnummer", "Start number"}),
    row({"  laufzeit  ", "Laufzeit", "  Running time  "}),
    row({"Zwei Zeilen", "", "First\\\\nSecond"}),
    row({"Doppelt", "", "first"}),
    row({"doppelt", "", "second"}),
    row({"Nur Deutsch", "Nur Deutsch"}),
    row({"Text1", "Text1", "Text 1"}),
    row({"Key_Ctrl", "Strg+", "Ctrl+"}),
    row({"Key_Shift", "Umsch+", "Shift+"}),
    row({"Key_Del", "Entf", "Del"}),
};

// A program folder with a language table of three languages.
class TranslatorTest : public ::testing::Test
{
protected:
    // The program name must match the base name of the file that writeTable creates, or a
    // translator would look for another table. The folder member already exists when this body
    // runs.
    TranslatorTest()
    {
        paths::setProgramName(QStringLiteral("rdesk3"));
        writeTable(kTable);
    }
    // The name is global state; without the reset the next test in the process would start with
    // this one.
    ~TranslatorTest() override { paths::setProgramName({}); }

    // Tests call it again to put their own table in place of the default one, before they
    // construct the translator that reads it. The encoding turns the separator and each umlaut
    // into one byte.
    void writeTable(const QStringList &lines) const
    {
        dir.write(QStringLiteral("rdesk3.MLF"), encodeWin1252(lines.join(QStringLiteral("\r\n")) + "\r\n"));
    }

    test::TestFolder dir;
};

} // namespace

// A name counts only when a separator follows it, so "Native¦Deutsch¦English" yields two names and
// the same line with a closing separator yields three. "Native¦Deutsch" would leave just one, and
// then the built-in three names are used, as they are for a line without separators or a missing
// file.
TEST_F(TranslatorTest, LanguageNamesComeFromTheFirstLine)
{
    struct Case
    {
        QString firstLine;
        QStringList names;
    };
    const QStringList fallback = {"Native", "Deutsch", "English"};
    const Case cases[] = {
        {row({"Native", "Deutsch", "English"}), {"Native", "Deutsch"}},
        {row({"Native", "Deutsch", "English", ""}), {"Native", "Deutsch", "English"}},
        {row({"Native", "Deutsch"}), fallback},
        {"Native", fallback},
    };
    for (const Case &c : cases) {
        writeTable({c.firstLine, row({"Datei", "Datei", "File"})});
        // Constructed inside the loop because the names are checked without any SetLanguage call:
        // each case needs a translator that has seen its own first line.
        TMLTranslator translator;
        EXPECT_EQ(translator.LanguageNames, c.names) << c.firstLine.toStdString();
    }
    QFile::remove(dir.file("rdesk3.MLF"));
    TMLTranslator missing;
    EXPECT_EQ(missing.LanguageNames, fallback);
}

TEST_F(TranslatorTest, TranslateLooksUpTrimmedKeysWithoutRegardToCase)
{
    // Without a translator even the surrounding blanks survive; with one, an unknown text is still
    // trimmed and its line break marks are converted, as the "Unbekannt" case below shows.
    EXPECT_EQ(Translate("  Datei "), "  Datei "); // no translator: unchanged
    TMLTranslator translator;
    EXPECT_EQ(GlobalTranslator(), &translator);
    translator.SetLanguage(3);
    EXPECT_EQ(Translate("Datei"), "File");
    EXPECT_EQ(Translate("DATEI"), "File");
    // Key and argument are both trimmed and compared without case, so this finds the row "
    // laufzeit  ". The translation loses its outer blanks too.
    EXPECT_EQ(Translate(" Laufzeit\t"), "Running time");
    EXPECT_EQ(Translate("Zwei Zeilen"), "First\r\nSecond");
    EXPECT_EQ(Translate("doppelt"), "second"); // the later line wins
    EXPECT_EQ(Translate("  Unbekannt\\\\nText  "), "Unbekannt\r\nText");
    EXPECT_EQ(Translate("Nur Deutsch"), "Nur Deutsch"); // no English column
    {
        // The inner scope destroys the second instance before the last check, which shows that its
        // end does not clear the global pointer either.
        TMLTranslator second; // later instances do not replace the global one
        EXPECT_EQ(GlobalTranslator(), &translator);
    }
    EXPECT_EQ(GlobalTranslator(), &translator);
}

// In language 1 the keys themselves are the texts, so neither table nor overrides are read: Text1
// keeps its key although an override exists. Key names show their symbolic keys for the same
// reason, giving "Key_Ctrl" followed by "S".
TEST_F(TranslatorTest, LanguageOneLoadsNothing)
{
    dir.write("MLTranslator.INI", "[Overrides]\r\nText1=Vereinsname\r\n");
    TMLTranslator translator;
    translator.SetLanguage(1);
    EXPECT_EQ(translator.TableSize(), 0);
    EXPECT_EQ(Translate("Datei"), "Datei");
    EXPECT_EQ(Translate("Text1"), "Text1");
    EXPECT_EQ(KeyText(0x4000 | 'S'), "Key_CtrlS");
}

// An override replaces the text of a key found in the table and never adds one: Text1 has a row,
// Text9 has none and comes back unchanged. With language 7 no row has a seventh column, so the one
// entry left is the overridden Text1.
TEST_F(TranslatorTest, OverridesApplyOnlyToKeysOfTheTable)
{
    dir.write("MLTranslator.INI", "[Overrides]\r\nText1=Vereinsname\r\nText9=Ohne Zeile\r\n");
    TMLTranslator translator;
    translator.SetLanguage(3);
    EXPECT_EQ(Translate("Text1"), "Vereinsname");
    EXPECT_EQ(Translate("Text9"), "Text9");
    // A language beyond the file's columns: only the overrides.
    translator.SetLanguage(7);
    EXPECT_EQ(translator.TableSize(), 1);
    EXPECT_EQ(Translate("Text1"), "Vereinsname");
    EXPECT_EQ(Translate("Datei"), "Datei");
}

TEST_F(TranslatorTest, OverridesFileIsWrittenKeyByKey)
{
    {
        TMLTranslatorCfg cfg;
        // An empty key writes nothing, and an empty value removes the entry. Text2 is therefore
        // set to "Region" and then dropped, leaving a single line under the section head.
        cfg.WriteOverride("Text1", "Verein");
        cfg.WriteOverride("Text2", "Region");
        cfg.WriteOverride("", "nichts");
        cfg.WriteOverride("Text2", "");
    }
    EXPECT_EQ(dir.read("MLTranslator.INI"), "[Overrides]\r\nText1=Verein\r\n");
    const TMLTranslatorCfg cfg;
    // Reading ignores the case of the key; a removed entry and an empty key both read as an empty
    // string.
    EXPECT_EQ(cfg.ReadOverride("text1"), "Verein");
    EXPECT_EQ(cfg.ReadOverride("Text2"), "");
    EXPECT_EQ(cfg.ReadOverride(""), "");
}

TEST_F(TranslatorTest, OverridesFileThatCannotBeWrittenIsReported)
{
    // A directory of that name cannot be opened for writing under any account, so the failure does
    // not depend on file permissions.
    QDir(dir.path()).mkdir("MLTranslator.INI"); // a folder where the file should be
    TMLTranslatorCfg cfg;
    EXPECT_THROW(cfg.WriteOverride("Text1", "Verein"), EUserError);
}

TEST_F(TranslatorTest, MissingTableIsReportedWhenALanguageIsLoaded)
{
    test::ScriptedMessageService messages;
    TMLTranslator translator;
    // Removed after construction and before SetLanguage, so the one message expected must come
    // from loading the language. The translator stays usable afterwards and returns the keys.
    QFile::remove(dir.file("rdesk3.MLF"));
    messages.answer(mrOk, "No translation table found. Please reinstall the application.");
    translator.SetLanguage(3);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(Translate("Datei"), "Datei");
}

// The low byte is the key code and the high bits are modifiers: 0x2000 Shift, 0x4000 Ctrl, 0x8000
// Alt. Function keys count up from 0x70, so 0x87 is 23 further on, F24. A code without a name is
// printed in hex without leading zeros and with its modifier bits included: 0x40C0 gives "Strg+"
// and then "#$40C0". Names that have no row in the table, such as Key_Alt, appear as their keys.
TEST_F(TranslatorTest, KeyTextNamesShortcuts)
{
    TMLTranslator translator;
    translator.SetLanguage(2);
    struct Case
    {
        std::uint16_t shortcut;
        QString text;
    };
    const Case cases[] = {
        {0x70, "F1"},          {0x87, "F24"},        {0x63, "3"},      {'A', "A"},
        {'7', "7"},            {0x2E, "Entf"},       {0x4000 | 0x2E, "Strg+Entf"},
        {0x6000 | 'N', "Umsch+Strg+N"},              {0x8000 | 0x0D, "Key_AltKey_Enter"},
        {0x07, "#$7"},         {0x40C0, "Strg+#$40C0"}, {0x00C0, "#$C0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyText(c.shortcut), c.text) << c.shortcut;
}

// Qt puts Ctrl before Shift, giving "Strg+Umsch+S", while KeyText puts Shift first, as in
// "Umsch+Strg+N". Only the native text changes with the language; the portable form "Ctrl+S" must
// still parse, or shortcuts stored in forms would stop working.
TEST_F(TranslatorTest, QtShortcutTextsUseTheKeyNames)
{
    TMLTranslator translator;
    translator.SetLanguage(2);
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_Delete).toString(QKeySequence::NativeText), "Strg+Entf");
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S).toString(QKeySequence::NativeText), "Strg+Umsch+S");
    // Shortcuts written in forms still parse.
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+S")), QKeySequence(Qt::CTRL | Qt::Key_S));
    translator.SetLanguage(1);
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText), "Key_CtrlS");
}

// A caption's mnemonic: the key is the caption without "&"; a translation
// with its own "&" keeps it, else the mark goes on the same letter.
TEST_F(TranslatorTest, CaptionsKeepTheirMnemonicInTheTranslation)
{
    // German stands in column 2, closed by an empty third column so that it counts as a language.
    // "Beenden" has an unrelated text with its own mark, to tell a mark taken from the translation
    // from one carried over from the caption.
    writeTable({row({"Native", "Deutsch", ""}), row({"Wettkampftag", "Wettkampftag", ""}),
                row({"Loeschen", "Löschen", ""}), row({"Beenden", "E&xit", ""}), row({"Abbrechen", "Abbrechen", ""})});
    TMLTranslator translator;
    translator.SetLanguage(2);
    const struct
    {
        const char *caption, *shown;
        char letter;
    } cases[] = {
        {"Wettkampf&tag", "Wettkampf&tag", 'T'}, // the third "t", as marked
        {"&Abbrechen", "&Abbrechen", 'A'},
        {"&Beenden", "E&xit", 'X'},              // the translation's own
        {"L&oeschen", "Löschen", 0},             // no "o" in the translation: no mark
        {"Stra&&sse", "Strasse", 0},             // "&&" marks nothing; the key has no "&"
        {"Ohne", "Ohne", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TranslateCaption(QString::fromUtf8(c.caption)), QString::fromUtf8(c.shown)) << c.caption;
        // The letter is returned in upper case, and a null QChar means that the text has no
        // mnemonic.
        EXPECT_EQ(MnemonicLetter(QString::fromUtf8(c.shown)), c.letter ? QChar(c.letter) : QChar()) << c.caption;
    }
}

TEST_F(TranslatorTest, FormIsTranslatedAndItsGermanTextsRestored)
{
    test::ScriptedMessageService messages;
    QMainWindow form;
    form.setObjectName("MainForm");
    form.setWindowTitle("Optionen");
    QMenu *menu = form.menuBar()->addMenu("&Datei");
    menu->setObjectName("miDatei");
    QAction *open = menu->addAction("&Oeffnen");
    open->setObjectName("miOeffnen");
    QAction *separator = menu->addSeparator();
    separator->setObjectName("miSep");
    auto *central = new QWidget;
    central->setObjectName("central");
    auto *layout = new QVBoxLayout(central);
    auto *group = new QGroupBox("Optionen");
    group->setObjectName("grpOptionen");
    auto *label = new QLabel("&Name:");
    label->setObjectName("lblName");
    // Has no object name and so keeps its German text, although the table has an English one for
    // it.
    auto *unnamed = new QLabel("Laufzeit");
    // The content of an edit field is data, not a caption: "Datei" must stay even though it is a
    // key of the table.
    auto *edit = new QLineEdit("Datei");
    edit->setObjectName("fld_Name");
    auto *button = new QPushButton("Abbrechen");
    button->setObjectName("btn_Cancel");
    button->setToolTip("Abbrechen");
    auto *tabs = new QTabWidget;
    tabs->setObjectName("pgc");
    tabs->addTab(new QWidget, "Allgemein");
    auto *table = new QTableWidget(0, 1);
    table->setObjectName("grid");
    table->setHorizontalHeaderLabels({"Startnummer"});
    // The list type is spelled out because the pointers are of different widget classes, and bare
    // braces would give the loop no common type.
    for (QWidget *w : std::initializer_list<QWidget *>{group, label, unnamed, edit, button, tabs, table})
        layout->addWidget(w);
    form.setCentralWidget(central);
    auto *dialog = new QDialog(&form); // a window of its own: left alone
    dialog->setObjectName("dlg");
    dialog->setWindowTitle("Datei");

    auto *translator = new TMLTranslator(&form);
    // Taken once the form is complete and before the first switch, because the return to language
    // 1 further down expects the German texts with their original "&" marks.
    translator->CaptureOriginals();
    translator->SetLanguage(3);
    EXPECT_EQ(form.windowTitle(), "Options");
    // A mnemonic stays on its letter where the translation has it.
    EXPECT_EQ(menu->title(), "File");
    // The mark moves to the "O" of "Open"; "File" above has no "D", so the mark of "&Datei" is
    // dropped there.
    EXPECT_EQ(open->text(), "&Open");
    EXPECT_TRUE(separator->text().isEmpty());
    EXPECT_EQ(group->title(), "Options");
    EXPECT_EQ(label->text(), "&Name:");
    EXPECT_EQ(unnamed->text(), "Laufzeit");
    EXPECT_EQ(edit->text(), "Datei");
    EXPECT_EQ(button->text(), "Cancel");
    EXPECT_EQ(button->toolTip(), "Cancel");
    EXPECT_EQ(tabs->tabText(0), "General");
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Start number");
    EXPECT_EQ(dialog->windowTitle(), "Datei");

    // Going back must bring "&Datei" with its mark, which could not be rebuilt from the displayed
    // "File".
    translator->SetLanguage(1);
    EXPECT_EQ(form.windowTitle(), "Optionen");
    EXPECT_EQ(menu->title(), "&Datei");
    EXPECT_EQ(open->text(), "&Oeffnen");
    EXPECT_EQ(group->title(), "Optionen");
    EXPECT_EQ(button->text(), "Abbrechen");
    EXPECT_EQ(button->toolTip(), "Abbrechen");
    EXPECT_EQ(tabs->tabText(0), "Allgemein");
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Startnummer");
    EXPECT_EQ(edit->text(), "Datei");

    // The dialog translates itself when it is made.
    TranslateComponent(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Datei");
    // Switching the language leaves the dialog to its own TranslateComponent call, which takes the
    // language in force at that moment: unchanged at 1, "File" at 3.
    translator->SetLanguage(3);
    TranslateComponent(dialog);
    EXPECT_EQ(dialog->windowTitle(), "File");
    EXPECT_TRUE(messages.shown().isEmpty());
}

// One message is expected for the label with the tab. Its full text is no key of the table, so the
// label itself stays as it was.
TEST_F(TranslatorTest, TextWithATabIsReportedAndStillTranslated)
{
    test::ScriptedMessageService messages;
    QWidget form;
    form.setObjectName("Form");
    auto *label = new QLabel("Datei\tx", &form);
    label->setObjectName("lbl");
    TMLTranslator translator(&form);
    messages.answer(mrOk, "Datei");
    translator.SetLanguage(3);
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(label->text(), "Datei\tx");
}

// The table shipped beside the program: the default language is German, and
// the symbolic keys the program uses have their German text.
TEST_F(TranslatorTest, ShippedTableShowsGermanAtTheDefaultLanguage)
{
    QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << "resources/rdesk3.MLF is missing";
    dir.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
    TMLTranslator translator;
    // The shipped table has English in column 2 and German in column 3, the reverse of the
    // fixture's table, so the language numbers below mean something else than in the tests above.
    EXPECT_EQ(translator.LanguageNames, (QStringList{"Native", "English", "Deutsch"}));
    // The number comes from a freshly made configuration; the German results below hold only while
    // that default selects the German column.
    translator.SetLanguage(TRlyAppCfg().Language);
    // German keys spell umlauts out; the German column spells them.
    EXPECT_EQ(translator.Translate("LoeschenDel"), "Löschen");
    EXPECT_EQ(translator.Translate("M_Male"), "M");
    EXPECT_EQ(translator.Translate("Key_Ctrl"), "Strg+");
    EXPECT_EQ(translator.Translate("Auswaehlen"), "Auswählen");
    EXPECT_EQ(translator.Translate("unvollstaendige Eingabe"), "Unvollständige Eingabe: Bitte füllen Sie das Feld aus.");
    EXPECT_EQ(translator.Translate("Lesegeraet"), "Lesegerät");
    EXPECT_EQ(translator.Translate("cs_Emit"), "Emit");
    EXPECT_EQ(translator.Translate("Daten wurden im Netzwerk geaendert.\\\\nBitte Aktualisieren druecken und nochmal versuchen."),
              "Daten wurden im Netzwerk geändert.\r\nBitte Aktualisieren drücken und nochmal versuchen.");
    // Qt's own dialogs and buttons speak German with the program.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen")
        << "Qt's German translation (qtbase_de.qm, package qt6-translations-l10n) is not installed";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), "Datei&name:");
    // Qt's own texts must follow the switch as well, so "Cancel" has to be English again and not
    // remain "Abbrechen".
    translator.SetLanguage(2);
    EXPECT_EQ(translator.Translate("LoeschenDel"), "Delete");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

// Weekdays in what the program writes (report heads) follow its language,
// not the system's locale.
TEST_F(TranslatorTest, TheProgramsLocaleIsThatOfItsLanguage)
{
    QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << "resources/rdesk3.MLF is missing";
    dir.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
    // The default is saved and then set to the C locale, so that a German system cannot supply
    // "Di." by itself. The early exit for a missing table lies before this point and leaves the
    // default untouched.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    const QDate tuesday(2026, 12, 15);
    EXPECT_EQ(ProgramLocale().toString(tuesday, "ddd"), "Di.");   // the program's own texts
    TMLTranslator translator;
    // Language 1 expects the German weekday too, since its texts are the German keys; language 2
    // is English in the shipped table.
    for (const auto &[language, weekday] : {std::pair{3, "Di."}, std::pair{1, "Di."}, std::pair{2, "Tue"}}) {
        translator.SetLanguage(language);
        EXPECT_EQ(ProgramLocale().toString(tuesday, "ddd"), QString::fromLatin1(weekday)) << language;
    }
    QLocale::setDefault(previous);
}

// A program pointed at another folder, or installed in a read-only one, still
// finds the table beside its program file; a table in the program folder wins.
TEST_F(TranslatorTest, TableBesideTheProgramFileIsFoundWhenTheProgramFolderHasNone)
{
    // The process number keeps the file apart from a real table and from other test runs, because
    // it is written to the directory of the test program and not to the test folder.
    const QString name = QStringLiteral("rdesk3-table-%1").arg(QCoreApplication::applicationPid());
    paths::setProgramName(name);
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name + ".MLF");
    {
        // The block ends the QFile, which flushes and closes it before the lookup.
        QFile f(beside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeWin1252(row({"Native", "Deutsch", ""}) + "\r\n" + row({"Datei", "Datei (neben)", ""}) + "\r\n"));
    }
    // The fixture's rdesk3.MLF is still in the program folder, but no longer matches the program
    // name, so the folder counts as having no table.
    EXPECT_EQ(LanguageFileName(), beside);
    dir.write(name + ".MLF", encodeWin1252(row({"Native", "Deutsch", ""}) + "\r\n"));
    EXPECT_EQ(LanguageFileName(), dir.file(name + ".MLF"));
    // This file lies outside the test folder and has to be removed by hand.
    QFile::remove(beside);
}
