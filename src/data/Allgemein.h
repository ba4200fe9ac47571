#pragma once
// Free helpers that every window uses: the program's one message dialog and
// its wrappers, cursor and window placement, fixed-width texts and field
// reading for the interface files, small file helpers, and the pair list
// TZeitSortList.

#include "data/Sortlist.h"
#include "platform/MessageService.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace rdesk {

// ---- Message dialogs ------------------------------------------------------
// Shows the message dialog and returns the modal result of the pressed
// button. Caption and text are translated; in the text the line-break marker
// becomes a line break and "~" a backslash, but not in the parts put in
// with MessageArg. A caption longer than the text
// widens the text by two blanks per character of difference. With `yesFirst`
// false the No button has the focus; otherwise the first button has it.
int MsgBox(const QString &caption, const QString &text, MsgType type, bool yesFirst,
           MsgButtons buttons);
// Yes/No question, Yes focused; true when Yes.
bool AskYesNo(const QString &caption, const QString &text);
// Yes/No question, No focused (Enter answers No); true when Yes.
bool AskYesNoDefaultNo(const QString &caption, const QString &text);
// OK/Cancel question; true when OK.
bool AskOkCancel(const QString &caption, const QString &text);
// Plain message without icon, OK button.
void ShowInfo(const QString &caption, const QString &text);
// Warning captioned "Fehler".
void ShowError(const QString &text);
// Warning captioned "Datenbank-Fehler": the text, a line break, "Datei: " and
// the file name.
void ShowDbError(const QString &text, const QString &fileName);

// The message that a file could not be written (translated, with the file
// name in native spelling).
QString FileWriteErrorText(const QString &fileName);
// Shows that message (ShowError), the file name as it is.
void ShowFileWriteError(const QString &fileName);

// Tells the user that characters the file's 8-bit code page cannot hold were
// written as substitutes (nothing is shown when `count` is 0).
void ReportUnmappableCharacters(const QString &fileName, qsizetype count);

// The lines of a Windows-1252 file being written that hold characters the
// code page cannot hold (each written as "?"). A writer passes every line it
// writes, in order, and afterwards shows one warning that names the file,
// each such line (its number, the words with the characters) and the
// characters; nothing is shown when every character fits.
class TUnmappableLines
{
public:
    // The next line(s) of the file: a text with line breaks counts as so
    // many lines; a line break at its end only ends its last line.
    void Add(const QString &text);
    bool IsEmpty() const { return m_lines.isEmpty(); }
    // The warning's text (untranslated parts are names and characters).
    QString Text(const QString &fileName) const;
    // Shows the warning (ShowError); nothing when empty.
    void Show(const QString &fileName) const;

private:
    void addLine(const QString &line);
    // The warning's text, with `arg` applied to the file name and the words.
    QString compose(const QString &fileName, const std::function<QString(const QString &)> &arg) const;

    struct Line
    {
        int number = 0;
        QStringList words;     // the words holding the characters, as in the record
        QStringList characters; // each character once
    };
    QList<Line> m_lines;
    int m_next = 1;
};

// The warning of TUnmappableLines for the lines of a file written whole.
void ReportUnmappableLines(const QString &fileName, const QStringList &lines);

// ---- Cursor and placement -------------------------------------------------
// Sets the application cursor to the hourglass / back to the default.
void SetHourglass();
void RestoreCursor();

// The program's main window (nullptr when there is none yet).
void SetMainForm(QWidget *form);
QWidget *MainForm();

// Centres `form` over the main window (nothing when there is none); a
// negative position becomes 0.
void CenterOnMainForm(QWidget *form);
// Centres `form` over the active window, or over the main window when no
// other window is active.
void CenterOnActiveForm(QWidget *form);
// Moves `form` so that at least 20 pixels of it stay on the screen.
void KeepOnScreen(QWidget *form);

// The first open top-level window of class T (or derived from it); nullptr
// when there is none.
template <typename T>
T *FindOpenForm()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (T *form = dynamic_cast<T *>(w))
            return form;
    }
    return nullptr;
}

// Brings `form` back to normal state, shows and focuses it.
void ActivateForm(QWidget *form);

// Activates the open window of class T; false when there is none.
template <typename T>
bool ActivateOpenForm()
{
    T *form = FindOpenForm<T>();
    if (!form)
        return false;
    ActivateForm(form);
    return true;
}

// ---- Texts ----------------------------------------------------------------
// Every "~" becomes a backslash.
QString EscapeBackslash(const QString &text);
// A text put into a message at run time (a path, a name the user typed, the
// cause of an error): the message dialogs above show it as it is, while a
// "~" of the message's own text stands for a backslash and "\n" for a line
// break. For the texts of these dialogs only: elsewhere it is no plain text.
QString MessageArg(const QString &text);
// `text` in a field of exactly `width` characters: alignment 2 right, 1 centre
// (trimmed), else left. Too long a text keeps its last (right, centre) or
// first (left) `width` characters.
QString PadString(const QString &text, int width, int alignment);
QString RepeatChar(QChar c, int n);
// Appends `n` in decimal, as QString::number writes it, without a text of
// its own (lists that write many numbers into one row).
void AppendInt(QString &text, qint64 n, int minDigits = 1);
QString RepeatString(const QString &text, int n);
// Characters 0 .. lastIndex of an 8-bit (Windows-1252) character array;
// with `trim`, leading and trailing blanks removed.
QString CharsToString(const char *chars, int lastIndex, bool trim);
int CountChar(const QString &text, QChar c);
// Every TAB becomes ";" (in place).
void TabsToSemicolons(QString &text);
// The text up to and including the second occurrence of `c` (the whole text
// when `c` occurs less than twice), trimmed.
// Removes characters up to and including the blank (0x00..0x20) at both ends.
QString TrimBlanks(const QString &s);
QString CutAtSecond(const QString &text, QChar c);
// The decimal integer of `text`; -1 when it is not an integer.
int SafeStrToInt(const QString &text);

// Reads the next field of a delimited line. `pos` is 1-based and moves past
// the field and its separator. A field that starts with `delimiter` is quoted:
// it runs to the next single delimiter, and a doubled delimiter inside it
// stands for one delimiter character.
QString ReadCsvField(int &pos, const QString &line, QChar separator, QChar delimiter);
// Mode 1: the `width` characters at `pos`, trimmed, and `pos` advances by
// `width`; any other mode: ReadCsvField, trimmed.
QString ReadRecordField(const QString &line, int &pos, int mode, QChar delimiter, QChar separator,
                        int width);

// Now as report heads show it: the weekday abbreviated in the program's
// language (ProgramLocale), the short date and the short time of the system.
QString NowText();
// "TEMP" followed by the number of whole seconds since midnight.
QString TempFileName();

// ---- Files ----------------------------------------------------------------
// Number of files (not folders, hidden ones included) in `folder`.
int CountFiles(const QString &folder);
// Deletes every file named `baseName` with any extension (letter case
// ignored) in `folder`. -1 at the first file that cannot be deleted, else 0.
int DeleteFilesByName(const QString &baseName, const QString &folder);

// ---- Pairs of times -------------------------------------------------------
struct TZeitSort
{
    std::int32_t first = 0;
    std::int32_t second = 0;
};

// Pairs ordered by the second value, then the first, both ascending.
class TZeitSortList : public TPmSortedList<TZeitSort>
{
public:
    using TPmSortedList<TZeitSort>::Add;
    int Compare(const TZeitSort &a, const TZeitSort &b) const override;
    // Creates the pair and inserts it in order; returns its index.
    virtual int Add(std::int32_t first, std::int32_t second);
};

} // namespace rdesk
