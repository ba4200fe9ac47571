#pragma once
// Translation of user-interface texts.
//
// Every text the program shows is written in German in its code, forms and
// messages; these German texts are the keys of the language table
// <program>.MLF beside the program (Windows-1252, one record per line, columns
// separated by the byte 0xA6; line 1 names the languages, column 1 of every
// further line is the key). At run time one language column is held in memory
// and every key is replaced by its text. The file MLTranslator.INI holds the
// user's own replacements for single keys (section "Overrides").
//
// Language 1 ("Native") loads nothing: keys are shown as they are.
//
// The first `TMLTranslator` created is the global translator used by
// `Translate` and `TranslateComponent`; it also installs a Qt translator that
// names the keys of menu shortcuts through the "Key_*" entries of the table.

#include "platform/IniFile.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <cstdint>
#include <functional>
#include <memory>

namespace rdesk {

// The text of `key` in the current language (trimmed, line-break marks
// resolved); without a global translator the key unchanged.
QString Translate(const QString &key);
// Translates the texts of `component` and everything it holds (see
// TMLTranslator::TranslateComponent); nothing without a global translator.
void TranslateComponent(QObject *component);
// The translation of a caption that may carry a mnemonic ("&Abbrechen"): the
// key is the caption without "&"; the translation keeps its own "&" when it
// brings one, else the mark goes on the caption's letter in the translation
// (the same occurrence of that letter where it has as many, else the first;
// none when the translation lacks the letter).
QString TranslateCaption(const QString &caption);
// The letter a caption marks with a single "&" (upper case); null when none.
QChar MnemonicLetter(const QString &caption);
// Text of a menu shortcut given as Windows shortcut code: virtual key in the
// low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.
QString KeyText(std::uint16_t shortcut);

// <program folder>/<program>.MLF and <program folder>/MLTranslator.INI (an
// existing file is found whatever the letter case of its name).
QString LanguageFileName();
QString TranslatorCfgFileName();

// The three characters "\\n" (backslash, backslash, n) mark a line break:
// they become CR LF.
QString ReplaceLineBreakMarks(const QString &text);
// Removes every "&".
QString StripAmpersands(const QString &text);

// Access to the overrides file MLTranslator.INI.
class TMLTranslatorCfg
{
public:
    TMLTranslatorCfg();
    // The replacement of `key`; empty when the key is empty or has none.
    QString ReadOverride(const QString &key) const;
    // Stores the replacement (an empty text removes it; an empty key does
    // nothing) and writes the file; EUserError when it cannot be written.
    void WriteOverride(const QString &key, const QString &text);

private:
    IniFile m_ini;
};

// Answers Qt's shortcut texts ("Ctrl", "Del", "Enter", ...) with the
// translations of the "Key_*" entries, so that menus show shortcut names in
// the user's language. The "+" between the parts belongs to the translated
// modifier names ("Key_Ctrl" = "Strg+").
class TMLShortcutTranslator final : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override;
};

class TMLTranslator : public QObject
{
    Q_OBJECT

public:
    // `owner` is the window whose texts SetLanguage switches. The first
    // instance becomes the global translator. Reads the language names.
    explicit TMLTranslator(QObject *owner = nullptr);
    ~TMLTranslator() override;

    // Sets the language and switches the owner window: original texts back,
    // table reloaded, owner translated again.
    void SetLanguage(int language);
    // Fills the table from the language column of the table file; nothing
    // for language 1. A missing or unreadable file is reported.
    void LoadLanguage();
    // The language names of line 1 of the table file; "Native", "Deutsch",
    // "English" when the file is missing or names fewer than two.
    void ReadLanguageNames();

    QString Translate(const QString &key) const;
    // True when the loaded table holds a text for `key`.
    bool HasText(const QString &key) const;

    // Called with every key that Translate is asked for and finds no text
    // for (keys without a letter, such as numbers, are not reported); an
    // empty function stops it. Used to check that the shipped table covers
    // every text a window shows.
    using MissingKeyRecorder = std::function<void(const QString &key)>;
    void SetMissingKeyRecorder(MissingKeyRecorder recorder) { m_missing = std::move(recorder); }

    // Translates the texts of `component` and of every object below it,
    // except other windows (dialogs, MDI child windows) and translators.
    void TranslateComponent(QObject *component);
    // Translates the texts of one object. An object without a name is
    // skipped, and so is one whose property "noTranslation" is true (names
    // and numbers such as the program's version), and so are empty texts and "-". Ampersands are removed before
    // the lookup; a caption's mnemonic stays on its letter (TranslateCaption).
    void TranslateProperties(QObject *component);

    // Records the texts of the owner window and what it holds.
    void CaptureOriginals();
    void CaptureProperties(QObject *component);
    // Writes the recorded texts back.
    void RestoreOriginals();
    void RestoreProperties(QObject *component);
    // The recorded text of a property (upper-case name); empty when none.
    QString FindOriginal(QObject *component, const QString &property) const;

    // Fields.
    std::uint8_t Language = 1;  // 1 "Native", 2.. a column of the table
    QString FileName;           // the language table
    QStringList LanguageNames;  // index 0 = column 1

    // The number of entries in the table (after LoadLanguage).
    qsizetype TableSize() const { return m_table.size(); }

private:
    struct Captured
    {
        QPointer<QObject> object;
        QHash<QString, QString> texts; // upper-case property name -> text
    };

    QHash<QString, QString> m_table;  // case-folded key -> text
    QHash<const QObject *, Captured> m_initialTexts;
    std::unique_ptr<TMLShortcutTranslator> m_shortcuts;
    MissingKeyRecorder m_missing;
};

// The global translator (the first one created); nullptr when there is none.
TMLTranslator *GlobalTranslator();

// The locale of the program's language, for the names of weekdays and months
// in what the program writes: German for the program's own texts (no global
// translator, language 1) and a German column, English for an English
// column, the system's for any other language.
QLocale ProgramLocale();

} // namespace rdesk
