#include "data/Allgemein.h"

#include "data/ImportText.h"
#include "data/PmMLComp.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Codec.h"
#include "platform/DateFormat.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <iterator>

namespace rdesk {
namespace {

QPointer<QWidget> g_mainForm;

const QString kLineBreak = QStringLiteral("\r\n");

// Turns the line-break marker of message texts into line breaks. The marker
// is written as two backslashes and "n", or as one backslash and "n"; the
// translator resolves it for translated texts, this catches the texts shown
// without a translation table.
QString resolveLineBreaks(QString text)
{
    text.replace(QStringLiteral("\\\\n"), kLineBreak);
    text.replace(QStringLiteral("\\n"), kLineBreak);
    return text;
}

// The characters of a MessageArg text that the message's own text gives a
// meaning: kept out of sight of the translator, the line breaks and the "~"
// until the text is shown. Private-use characters, which no text holds.
constexpr char16_t kArgTilde = 0xE000;
constexpr char16_t kArgBackslash = 0xE001;

QString restoreArgs(QString text)
{
    text.replace(QChar(kArgTilde), u'~');
    text.replace(QChar(kArgBackslash), u'\\');
    return text;
}

// The message text as the dialog shows it: translated, line breaks resolved,
// "~" made a backslash; the parts put in with MessageArg as they are.
QString prepareText(const QString &text)
{
    return restoreArgs(EscapeBackslash(resolveLineBreaks(Translate(text))));
}

constexpr MsgButton kButtonOrder[] = {
    MsgButton::Yes,    MsgButton::No,     MsgButton::OK,  MsgButton::Cancel, MsgButton::Abort,
    MsgButton::Retry, MsgButton::Ignore, MsgButton::All, MsgButton::Help,
};

const char *buttonKey(MsgButton b)
{
    switch (b) {
    case MsgButton::Help: return "&Hilfe";
    case MsgButton::OK: return "&OK";
    case MsgButton::Cancel: return "&Abbrechen";
    case MsgButton::Abort: return "Abb&ruch";
    case MsgButton::Retry: return "&Wiederholen";
    case MsgButton::Ignore: return "&Ignorieren";
    case MsgButton::Yes: return "&Ja";
    case MsgButton::No: return "&Nein";
    case MsgButton::All: return "A&lles";
    }
    return "";
}

// Shows a box whose caption and text are ready for display.
int showPrepared(const QString &caption, QString text, MsgType type, bool yesFirst,
                 MsgButtons buttons)
{
    // A caption longer than the text would be cut off: widen the text.
    if (caption.size() > text.size())
        text += QString(2 * (caption.size() - text.size()), QLatin1Char(' '));
    MessageRequest request;
    request.caption = caption;
    request.text = text;
    request.type = type;
    request.buttons = buttons;
    bool focusSet = false;
    for (MsgButton b : kButtonOrder) {
        if (!buttons.testFlag(b))
            continue;
        request.buttonTexts.insert(b, TranslateCaption(QString::fromLatin1(buttonKey(b))));
        if (!focusSet) {
            request.focused = b;
            focusSet = true;
        }
    }
    if (!yesFirst && buttons.testFlag(MsgButton::No))
        request.focused = MsgButton::No;
    return MessageService::instance().show(request);
}

// Centres `form` over `over`; a negative position becomes 0.
void centerOver(QWidget *form, const QWidget *over)
{
    const QRect o = over->frameGeometry();
    const QRect f = form->frameGeometry();
    const int left = std::max(0, o.left() + (o.width() - f.width()) / 2);
    const int top = std::max(0, o.top() + (o.height() - f.height()) / 2);
    form->move(left, top);
}

bool isWildcardMatch(const QString &fileName, const QString &baseName)
{
    return fileName.compare(baseName, Qt::CaseInsensitive) == 0
           || (fileName.size() > baseName.size() && fileName[baseName.size()] == QLatin1Char('.')
               && fileName.startsWith(baseName, Qt::CaseInsensitive));
}


} // namespace

// ---- Message dialogs ------------------------------------------------------

int MsgBox(const QString &caption, const QString &text, MsgType type, bool yesFirst,
           MsgButtons buttons)
{
    return showPrepared(restoreArgs(Translate(caption)), prepareText(text), type, yesFirst, buttons);
}

bool AskYesNo(const QString &caption, const QString &text)
{
    return MsgBox(caption, text, MsgType::Confirmation, true, MsgButton::Yes | MsgButton::No) == mrYes;
}

bool AskYesNoDefaultNo(const QString &caption, const QString &text)
{
    return MsgBox(caption, text, MsgType::Confirmation, false, MsgButton::Yes | MsgButton::No)
           == mrYes;
}

bool AskOkCancel(const QString &caption, const QString &text)
{
    return MsgBox(caption, text, MsgType::Confirmation, true, MsgButton::OK | MsgButton::Cancel)
           == mrOk;
}

void ShowInfo(const QString &caption, const QString &text)
{
    MsgBox(caption, text, MsgType::Custom, true, MsgButton::OK);
}

void ShowError(const QString &text)
{
    MsgBox(QStringLiteral("Fehler"), text, MsgType::Warning, true, MsgButton::OK);
}

void ShowDbError(const QString &text, const QString &fileName)
{
    // The file name is shown as it is: no translation, no "~" replacement.
    const QString shown = prepareText(text) + kLineBreak + Translate(QStringLiteral("Datei"))
                          + QStringLiteral(": ") + fileName;
    showPrepared(Translate(QStringLiteral("Datenbank-Fehler")), shown, MsgType::Warning, true,
                 MsgButton::OK);
}

namespace {

QString fileWriteText(const QString &shownName)
{
    return Translate(QStringLiteral("Die Datei kann nicht geschrieben werden:")) + QLatin1Char(' ') + shownName;
}

} // namespace

QString FileWriteErrorText(const QString &fileName)
{
    return fileWriteText(QDir::toNativeSeparators(fileName));
}

void ShowFileWriteError(const QString &fileName)
{
    ShowError(fileWriteText(MessageArg(QDir::toNativeSeparators(fileName))));
}

void ReportUnmappableCharacters(const QString &fileName, qsizetype count)
{
    if (count <= 0)
        return;
    ShowError(Translate(QStringLiteral("Einige Zeichen koennen in dieser Datei nicht gespeichert werden und wurden ersetzt:"))
              + QLatin1Char(' ') + MessageArg(QDir::toNativeSeparators(fileName)));
}

namespace {

// At most this many lines are named; the rest are counted.
constexpr int kNamedUnmappableLines = 10;

// Whether `c` belongs to a word: letters, marks, digits and characters the
// code page lacks (a surrogate half counts as one of them).
bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate() || !isWin1252(QString(c));
}

} // namespace

void TUnmappableLines::Add(const QString &text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n')) {
        addLine(text);
        return;
    }
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    if (normal.endsWith(u'\n'))
        normal.chop(1);   // the end of the text's last line
    for (const QString &line : normal.split(u'\n'))
        addLine(line);
}

void TUnmappableLines::addLine(const QString &line)
{
    const int number = m_next++;
    if (isWin1252(line))
        return;
    Line found;
    found.number = number;
    qsizetype wordEnd = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const qsizetype width = line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate() ? 2 : 1;
        const QString character = line.mid(i, width);
        if (isWin1252(character)) {
            i += width - 1;
            continue;
        }
        if (!found.characters.contains(character))
            found.characters << character;
        if (i >= wordEnd) {
            qsizetype begin = i;
            while (begin > 0 && isWordPart(line[begin - 1]))
                --begin;
            wordEnd = i + width;
            while (wordEnd < line.size() && isWordPart(line[wordEnd]))
                ++wordEnd;
            const QString word = line.mid(begin, wordEnd - begin);
            if (!found.words.contains(word))
                found.words << word;
        }
        i += width - 1;
    }
    m_lines << found;
}

QString TUnmappableLines::Text(const QString &fileName) const
{
    return compose(fileName, [](const QString &text) { return text; });
}

QString TUnmappableLines::compose(const QString &fileName, const std::function<QString(const QString &)> &arg) const
{
    QString text = Translate(QStringLiteral("Einige Zeichen koennen in dieser Datei nicht gespeichert werden und wurden ersetzt:"))
                   + QLatin1Char(' ') + arg(QDir::toNativeSeparators(fileName));
    const QString lineWord = Translate(QStringLiteral("Zeile"));
    for (qsizetype i = 0; i < m_lines.size() && i < kNamedUnmappableLines; ++i) {
        const Line &l = m_lines[i];
        text += QStringLiteral("\\\\n") + lineWord + QLatin1Char(' ') + QString::number(l.number) + QStringLiteral(": ")
                + arg(l.words.join(QStringLiteral(", "))) + QStringLiteral(" (") + arg(l.characters.join(QLatin1Char(' ')))
                + QLatin1Char(')');
    }
    if (m_lines.size() > kNamedUnmappableLines)
        text += QStringLiteral("\\\\n") + Translate(QStringLiteral("weitere Zeilen:")) + QLatin1Char(' ')
                + QString::number(m_lines.size() - kNamedUnmappableLines);
    return text;
}

void TUnmappableLines::Show(const QString &fileName) const
{
    // the file name and the words of the file are shown as they are
    if (!IsEmpty())
        ShowError(compose(fileName, MessageArg));
}

void ReportUnmappableLines(const QString &fileName, const QStringList &lines)
{
    TUnmappableLines found;
    for (const QString &line : lines)
        found.Add(line);
    found.Show(fileName);
}

// ---- Cursor and placement -------------------------------------------------

// The cursor helpers need a GUI application; a console process (the
// test peers of several desks) has no cursor and they do nothing.
static bool hasCursor()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

void SetHourglass()
{
    if (!hasCursor())
        return;
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void RestoreCursor()
{
    if (!hasCursor())
        return;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void SetMainForm(QWidget *form)
{
    g_mainForm = form;
}

QWidget *MainForm()
{
    return g_mainForm.data();
}

void CenterOnMainForm(QWidget *form)
{
    if (form && g_mainForm && g_mainForm != form)
        centerOver(form, g_mainForm);
}

void CenterOnActiveForm(QWidget *form)
{
    if (!form)
        return;
    QWidget *active = QApplication::activeWindow();
    if (active && active != form)
        centerOver(form, active);
    else
        CenterOnMainForm(form);
}

void KeepOnScreen(QWidget *form)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!form || !screen)
        return;
    const QSize s = screen->size();
    const QRect f = form->frameGeometry();
    int left = f.left(), top = f.top();
    if (left + 20 > s.width())
        left = s.width() - 20;
    if (top + 20 > s.height())
        top = s.height() - 20;
    if (left + f.width() < 20)
        left = 20 - f.width();
    if (top + f.height() < 20)
        top = 20 - f.height();
    form->move(left, top);
}

void ActivateForm(QWidget *form)
{
    form->setWindowState(form->windowState()
                         & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    form->show();
    form->raise();
    form->activateWindow();
    // The window's keyboard goes back where it was (the list, a field); a
    // focus on the window itself would take every key for nothing.
    if (!form->focusWidget())
        form->setFocus();
}

// ---- Texts ----------------------------------------------------------------

QString EscapeBackslash(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('~'), QLatin1Char('\\'));
    return result;
}

QString MessageArg(const QString &text)
{
    QString result = text;
    result.replace(u'~', QChar(kArgTilde));
    result.replace(u'\\', QChar(kArgBackslash));
    return result;
}

void AppendInt(QString &text, qint64 n, int minDigits)
{
    char16_t digits[24];
    int first = int(std::size(digits));
    // Negated as unsigned, so that the smallest value has its digits too.
    quint64 rest = n < 0 ? 0 - quint64(n) : quint64(n);
    do {
        digits[--first] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0 && first > 1);
    while (int(std::size(digits)) - first < minDigits && first > 1)
        digits[--first] = u'0';
    if (n < 0)
        digits[--first] = u'-';
    text.append(reinterpret_cast<const QChar *>(digits + first), qsizetype(std::size(digits)) - first);
}

QString PadString(const QString &text, int width, int alignment)
{
    if (width <= 0)
        return QString();
    if (alignment == 2)
        return text.size() > width ? text.right(width) : text.rightJustified(width);
    if (alignment == 1) {
        QString centred = TrimBlanks(text);
        while (centred.size() < width)
            centred = QLatin1Char(' ') + centred + QLatin1Char(' ');
        return centred.right(width);
    }
    return text.leftJustified(width, QLatin1Char(' '), true);
}

QString RepeatChar(QChar c, int n)
{
    return n > 0 ? QString(n, c) : QString();
}

QString RepeatString(const QString &text, int n)
{
    return n > 0 ? text.repeated(n) : QString();
}

QString CharsToString(const char *chars, int lastIndex, bool trim)
{
    if (!chars || lastIndex < 0)
        return QString();
    const QString text = decodeWin1252(QByteArray(chars, lastIndex + 1));
    return trim ? TrimBlanks(text) : text;
}

int CountChar(const QString &text, QChar c)
{
    return int(text.count(c));
}

void TabsToSemicolons(QString &text)
{
    text.replace(QLatin1Char('\t'), QLatin1Char(';'));
}

QString CutAtSecond(const QString &text, QChar c)
{
    const qsizetype first = text.indexOf(c);
    const qsizetype second = first < 0 ? -1 : text.indexOf(c, first + 1);
    return TrimBlanks(second < 0 ? text : text.left(second + 1));
}

int SafeStrToInt(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : -1;
}

QString ReadCsvField(int &pos, const QString &line, QChar separator, QChar delimiter)
{
    const qsizetype n = line.size();
    qsizetype i = std::max(pos, 1) - 1;
    if (i >= n)
        return QString();
    QString field;
    if (line[i] == delimiter) {
        ++i;
        // the text between delimiters is taken in whole stretches
        qsizetype from = i;
        while (i < n) {
            if (line[i] == delimiter) {
                field += QStringView(line).mid(from, i - from);
                if (i + 1 < n && line[i + 1] == delimiter) {
                    field += delimiter; // a doubled delimiter stands for one
                    i += 2;
                    from = i;
                    continue;
                }
                from = -1;
                ++i; // the closing delimiter
                // blanks between it and the separator are no part of anything
                while (i < n && line[i] != separator && (line[i] == u' ' || line[i] == u'\t'))
                    ++i;
                break;
            }
            ++i;
        }
        if (from >= 0) // no closing delimiter: the rest of the line
            field += QStringView(line).mid(from);
    } else {
        const qsizetype end = line.indexOf(separator, i);
        const qsizetype stop = end < 0 ? n : end;
        field = line.mid(i, stop - i);
        i = stop;
    }
    if (i < n && line[i] == separator)
        ++i;
    pos = int(i + 1);
    return field;
}

QString ReadRecordField(const QString &line, int &pos, int mode, QChar delimiter, QChar separator,
                        int width)
{
    if (mode != 1)
        return TrimBlanks(OneLineText(ReadCsvField(pos, line, separator, delimiter)));
    const QString field = width > 0 ? line.mid(std::max(pos, 1) - 1, width) : QString();
    pos += width;
    return TrimBlanks(OneLineText(field));
}

QString NowText()
{
    // The weekday is a word of the program's language; date and time are
    // written as the system writes them.
    const QLocale locale;
    const QDateTime now = Clock::instance().now();
    return ProgramLocale().toString(now.date(), QStringLiteral("ddd")) + QLatin1Char(' ')
           + locale.toString(now, ShortDateFormat() + QLatin1Char(' ') + locale.timeFormat(QLocale::ShortFormat));
}

QString TempFileName()
{
    return QStringLiteral("TEMP")
           + QString::number(Clock::instance().timeOfDay().msecsSinceStartOfDay() / 1000);
}

// ---- Files ----------------------------------------------------------------

int CountFiles(const QString &folder)
{
    const QDir dir(paths::withoutSlash(folder));
    return int(dir.entryList(QDir::Files | QDir::Hidden).size());
}

int DeleteFilesByName(const QString &baseName, const QString &folder)
{
    const QDir dir(paths::withoutSlash(folder));
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (isWildcardMatch(name, baseName) && !QFile::remove(dir.filePath(name)))
            return -1;
    }
    return 0;
}

// ---- Pairs of times -------------------------------------------------------

int TZeitSortList::Compare(const TZeitSort &a, const TZeitSort &b) const
{
    if (a.second != b.second)
        return a.second < b.second ? -1 : 1;
    if (a.first != b.first)
        return a.first < b.first ? -1 : 1;
    return 0;
}

int TZeitSortList::Add(std::int32_t first, std::int32_t second)
{
    return TPmSortedList<TZeitSort>::Add(std::make_unique<TZeitSort>(TZeitSort{first, second}));
}

QString TrimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= u' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= u' ')
        --e;
    return s.mid(b, e - b);
}

} // namespace rdesk
