#include "data/PmMLComp.h"

#include "data/Allgemein.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace rdesk {
namespace {

TMLTranslator *g_translator = nullptr;

// Qt's own texts (standard buttons, print, page set-up and file dialogs) in
// the program's language: Qt's translation of its base module, installed by
// the global translator while the language is German.
std::unique_ptr<QTranslator> g_qtBase;

bool isGermanLanguage(const QStringList &names, int language)
{
    const QString name = names.value(language - 1);
    // The first column holds the program's own (German) texts.
    return language == 1 || name.startsWith(QStringLiteral("Deutsch"), Qt::CaseInsensitive)
           || name.startsWith(QStringLiteral("German"), Qt::CaseInsensitive);
}

void removeQtTranslation()
{
    if (g_qtBase && QCoreApplication::instance())
        QCoreApplication::removeTranslator(g_qtBase.get());
    g_qtBase.reset();
}

void installQtTranslation(bool german)
{
    removeQtTranslation();
    if (!german || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return; // without the file Qt's texts stay English
    QCoreApplication::installTranslator(translator.get());
    g_qtBase = std::move(translator);
}

constexpr QChar kColumnSeparator = QChar(0x00A6);

QString tableKey(const QString &key)
{
    return key.toCaseFolded();
}

// ---- Texts of an object ------------------------------------------------------
// Qt keeps the captions of its widgets in properties of different names
// (text, title, windowTitle) and some in per-item lists (tabs, headers). Each
// text that the translator handles is a slot with a fixed upper-case name, a
// getter and a setter. Contents (edit texts, combo items, model data) are no
// out and are never changed.

struct TextSlot
{
    QString name;
    std::function<QString()> get;
    std::function<void(const QString &)> set;
};

// The tool tip an action shows when none is set: its text without mnemonics
// and ellipsis.
QString defaultActionTip(const QString &text)
{
    QString s = text;
    s.remove(QStringLiteral("..."));
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(u'&');
    s.replace(u'\x01', u'&');
    return s.trimmed();
}

void addWidgetSlots(QWidget *w, std::vector<TextSlot> &out)
{
    out.push_back({QStringLiteral("WINDOWTITLE"), [w] { return w->windowTitle(); },
                     [w](const QString &t) { w->setWindowTitle(t); }});
    out.push_back({QStringLiteral("TOOLTIP"), [w] { return w->toolTip(); },
                     [w](const QString &t) { w->setToolTip(t); }});
    out.push_back({QStringLiteral("STATUSTIP"), [w] { return w->statusTip(); },
                     [w](const QString &t) { w->setStatusTip(t); }});
    out.push_back({QStringLiteral("WHATSTHIS"), [w] { return w->whatsThis(); },
                     [w](const QString &t) { w->setWhatsThis(t); }});
    if (auto *l = qobject_cast<QLabel *>(w))
        out.push_back({QStringLiteral("TEXT"), [l] { return l->text(); },
                         [l](const QString &t) { l->setText(t); }});
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        out.push_back({QStringLiteral("TEXT"), [b] { return b->text(); },
                         [b](const QString &t) { b->setText(t); }});
    if (auto *g = qobject_cast<QGroupBox *>(w))
        out.push_back({QStringLiteral("TITLE"), [g] { return g->title(); },
                         [g](const QString &t) { g->setTitle(t); }});
    if (auto *m = qobject_cast<QMenu *>(w))
        out.push_back({QStringLiteral("TITLE"), [m] { return m->title(); },
                         [m](const QString &t) { m->setTitle(t); }});
}

void addItemSlots(QWidget *w, std::vector<TextSlot> &out)
{
    const auto numbered = [](const char *prefix, int i) {
        return QString::fromLatin1(prefix) + QString::number(i);
    };
    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            out.push_back({numbered("TABTEXT", i), [tabs, i] { return tabs->tabText(i); },
                             [tabs, i](const QString &t) { tabs->setTabText(i, t); }});
            out.push_back({numbered("TABTOOLTIP", i), [tabs, i] { return tabs->tabToolTip(i); },
                             [tabs, i](const QString &t) { tabs->setTabToolTip(i, t); }});
        }
    }
    if (auto *box = qobject_cast<QToolBox *>(w)) {
        for (int i = 0; i < box->count(); ++i)
            out.push_back({numbered("ITEMTEXT", i), [box, i] { return box->itemText(i); },
                             [box, i](const QString &t) { box->setItemText(i, t); }});
    }
    if (auto *table = qobject_cast<QTableWidget *>(w)) {
        for (int i = 0; i < table->columnCount(); ++i) {
            if (QTableWidgetItem *item = table->horizontalHeaderItem(i))
                out.push_back({numbered("HHEADER", i), [item] { return item->text(); },
                                 [item](const QString &t) { item->setText(t); }});
        }
        for (int i = 0; i < table->rowCount(); ++i) {
            if (QTableWidgetItem *item = table->verticalHeaderItem(i))
                out.push_back({numbered("VHEADER", i), [item] { return item->text(); },
                                 [item](const QString &t) { item->setText(t); }});
        }
    }
    if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
        QTreeWidgetItem *header = tree->headerItem();
        for (int i = 0; header && i < header->columnCount(); ++i)
            out.push_back({numbered("HEADER", i), [header, i] { return header->text(i); },
                             [header, i](const QString &t) { header->setText(i, t); }});
    }
}

void addActionSlots(QAction *a, std::vector<TextSlot> &out)
{
    // The tool tip is a slot of its own only when it was set: otherwise Qt
    // derives it from the text.
    const bool ownTip = a->toolTip() != defaultActionTip(a->text());
    out.push_back({QStringLiteral("TEXT"), [a] { return a->text(); },
                     [a](const QString &t) { a->setText(t); }});
    if (ownTip)
        out.push_back({QStringLiteral("TOOLTIP"), [a] { return a->toolTip(); },
                         [a](const QString &t) { a->setToolTip(t); }});
    out.push_back({QStringLiteral("STATUSTIP"), [a] { return a->statusTip(); },
                     [a](const QString &t) { a->setStatusTip(t); }});
    out.push_back({QStringLiteral("WHATSTHIS"), [a] { return a->whatsThis(); },
                     [a](const QString &t) { a->setWhatsThis(t); }});
}

// The text out of a named object; none for an object without a name and
// for Qt's own inner objects.
std::vector<TextSlot> textSlots(QObject *o)
{
    std::vector<TextSlot> out;
    const QString name = o->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("_q_")))
        return out;
    // Names and numbers (the program's version) are shown as they are.
    if (o->property("noTranslation").toBool())
        return out;
    if (auto *w = qobject_cast<QWidget *>(o)) {
        addWidgetSlots(w, out);
        addItemSlots(w, out);
    } else if (auto *a = qobject_cast<QAction *>(o)) {
        addActionSlots(a, out);
    }
    return out;
}

// A window of its own below the walked one (a dialog or an MDI child window):
// it translates itself when it is opened.
bool isSeparateWindow(QObject *o)
{
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
        return false;
    if (w->inherits("QMdiSubWindow"))
        return true;
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet);
}

// Calls `f` for `root` and every object below it, in the order of the object
// tree, leaving out translators and separate windows with what they hold.
void walk(QObject *root, const std::function<void(QObject *)> &f)
{
    f(root);
    const QObjectList children = root->children();
    for (QObject *child : children) {
        if (qobject_cast<TMLTranslator *>(child) || isSeparateWindow(child))
            continue;
        walk(child, f);
    }
}

// The position of the "&" that marks a caption's mnemonic; -1 when none
// ("&&" is a plain ampersand).
qsizetype mnemonicIndex(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        if (caption.at(i + 1) != u'&')
            return i;
        ++i;
    }
    return -1;
}

// `text`, the translation of `caption`, with the caption's mnemonic: its own
// "&" when it brings one, else the mark on the same letter (the same
// occurrence of it where there are as many, else the first).
QString withMnemonicOf(const QString &caption, const QString &text)
{
    const qsizetype at = mnemonicIndex(caption);
    if (at < 0 || text.contains(u'&'))
        return text;
    const QChar letter = caption.at(at + 1).toUpper();
    const qsizetype nth = StripAmpersands(caption.left(at)).count(letter, Qt::CaseInsensitive);
    qsizetype pos = -1;
    for (qsizetype i = 0, seen = 0; i < text.size(); ++i) {
        if (text.at(i).toUpper() != letter)
            continue;
        if (pos < 0)
            pos = i;
        if (seen++ == nth) {
            pos = i;
            break;
        }
    }
    return pos < 0 ? text : text.left(pos) + u'&' + text.mid(pos);
}

// Line 1 of the table file; false when the file cannot be read.
bool readFirstLine(const QString &path, QString &line)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readLine();
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    line = decodeText(bytes);
    return true;
}

} // namespace

// ---- Global functions -----------------------------------------------------------

TMLTranslator *GlobalTranslator()
{
    return g_translator;
}

QLocale ProgramLocale()
{
    if (!g_translator || isGermanLanguage(g_translator->LanguageNames, g_translator->Language))
        return QLocale(QLocale::German, QLocale::Germany);
    const QString name = g_translator->LanguageNames.value(g_translator->Language - 1);
    if (name.startsWith(QStringLiteral("English"), Qt::CaseInsensitive))
        return QLocale(QLocale::English, QLocale::UnitedKingdom);
    return QLocale();
}

QString Translate(const QString &key)
{
    return g_translator ? g_translator->Translate(key) : key;
}

void TranslateComponent(QObject *component)
{
    if (g_translator)
        g_translator->TranslateComponent(component);
}

QString ReplaceLineBreakMarks(const QString &text)
{
    QString s = text;
    return s.replace(QStringLiteral("\\\\n"), QStringLiteral("\r\n"));
}

QString StripAmpersands(const QString &text)
{
    QString s = text;
    return s.remove(u'&');
}

QChar MnemonicLetter(const QString &caption)
{
    const qsizetype at = mnemonicIndex(caption);
    return at < 0 ? QChar() : caption.at(at + 1).toUpper();
}

QString TranslateCaption(const QString &caption)
{
    return withMnemonicOf(caption, Translate(StripAmpersands(caption)));
}

QString LanguageFileName()
{
    // The table ships beside the program file. The program folder comes
    // first: it is the same folder unless the program runs from a read-only
    // place or was pointed at another folder, where a table of its own wins.
    const QString name = paths::programName() + QStringLiteral(".MLF");
    const QString inProgramFolder = paths::findCaseInsensitive(paths::programFolder(), name);
    if (QFileInfo::exists(inProgramFolder))
        return inProgramFolder;
    const QString besideProgram = paths::findCaseInsensitive(QCoreApplication::applicationDirPath(), name);
    return QFileInfo::exists(besideProgram) ? besideProgram : inProgramFolder;
}

QString TranslatorCfgFileName()
{
    return paths::findCaseInsensitive(paths::programFolder(), QStringLiteral("MLTranslator.INI"));
}

QString KeyText(std::uint16_t shortcut)
{
    static const char *const kNavigation[] = {"Key_Space", "Key_PgUp", "Key_PgDn",  "Key_End", "Key_Home",
                                              "Key_Left",  "Key_Up",   "Key_Right", "Key_Down"};
    const auto tr = [](const char *key) { return Translate(QString::fromLatin1(key)); };
    const int code = shortcut & 0xFF;
    QString name;
    if (code == 0x08)
        name = tr("Key_BkSp");
    else if (code == 0x09)
        name = tr("Key_Tab");
    else if (code == 0x0D)
        name = tr("Key_Enter");
    else if (code == 0x1B)
        name = tr("Key_Esc");
    else if (code >= 0x20 && code <= 0x28)
        name = tr(kNavigation[code - 0x20]);
    else if (code == 0x2D)
        name = tr("Key_Ins");
    else if (code == 0x2E)
        name = tr("Key_Del");
    else if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A))
        name = QChar(char16_t(code));
    else if (code >= 0x60 && code <= 0x69)
        name = QChar(char16_t(u'0' + code - 0x60));
    else if (code >= 0x70 && code <= 0x87)
        name = u'F' + QString::number(code - 0x6F);
    else
        name = QStringLiteral("#$") + QString::number(shortcut, 16).toUpper();
    if (name.isEmpty())
        return {};
    QString result;
    if (shortcut & 0x2000)
        result += tr("Key_Shift");
    if (shortcut & 0x4000)
        result += tr("Key_Ctrl");
    if (shortcut & 0x8000)
        result += tr("Key_Alt");
    return result + name;
}

// ---- Shortcut names ---------------------------------------------------------------

QString TMLShortcutTranslator::translate(const char *context, const char *sourceText,
                                         const char * /*disambiguation*/, int /*n*/) const
{
    static const QHash<QByteArray, QString> kKeys = {
        {"Ctrl", QStringLiteral("Key_Ctrl")},   {"Shift", QStringLiteral("Key_Shift")},
        {"Alt", QStringLiteral("Key_Alt")},     {"Backspace", QStringLiteral("Key_BkSp")},
        {"Tab", QStringLiteral("Key_Tab")},     {"Esc", QStringLiteral("Key_Esc")},
        {"Return", QStringLiteral("Key_Enter")}, {"Enter", QStringLiteral("Key_Enter")},
        {"Space", QStringLiteral("Key_Space")}, {"PgUp", QStringLiteral("Key_PgUp")},
        {"PgDown", QStringLiteral("Key_PgDn")}, {"End", QStringLiteral("Key_End")},
        {"Home", QStringLiteral("Key_Home")},   {"Left", QStringLiteral("Key_Left")},
        {"Up", QStringLiteral("Key_Up")},       {"Right", QStringLiteral("Key_Right")},
        {"Down", QStringLiteral("Key_Down")},   {"Ins", QStringLiteral("Key_Ins")},
        {"Del", QStringLiteral("Key_Del")},
    };
    if (!sourceText || qstrcmp(context, "QShortcut") != 0)
        return {};
    const QByteArray source(sourceText);
    // The "+" is part of the translated modifier names; the modifiers the
    // table does not name keep theirs.
    if (source == "+")
        return QString(QLatin1String(""));
    if (source == "Meta" || source == "Num")
        return QString::fromLatin1(source) + u'+';
    const auto it = kKeys.constFind(source);
    return it == kKeys.constEnd() ? QString() : rdesk::Translate(it.value());
}

// ---- Overrides file -----------------------------------------------------------------

TMLTranslatorCfg::TMLTranslatorCfg()
    : m_ini(TranslatorCfgFileName())
{
}

QString TMLTranslatorCfg::ReadOverride(const QString &key) const
{
    if (key.isEmpty())
        return {};
    return m_ini.readString(QStringLiteral("Overrides"), key);
}

void TMLTranslatorCfg::WriteOverride(const QString &key, const QString &text)
{
    if (key.isEmpty())
        return;
    if (text.isEmpty())
        m_ini.deleteKey(QStringLiteral("Overrides"), key);
    else
        m_ini.writeString(QStringLiteral("Overrides"), key, text);
    // A file that cannot be written stops the action with a message.
    if (m_ini.isModified() && !m_ini.save())
        throw EUserError(FileWriteErrorText(m_ini.fileName()));
}

// ---- Translator ---------------------------------------------------------------------

TMLTranslator::TMLTranslator(QObject *owner)
    : QObject(owner)
{
    if (!g_translator) {
        g_translator = this;
        m_shortcuts = std::make_unique<TMLShortcutTranslator>();
        if (QCoreApplication::instance())
            QCoreApplication::installTranslator(m_shortcuts.get());
    }
    FileName = LanguageFileName();
    ReadLanguageNames();
}

TMLTranslator::~TMLTranslator()
{
    if (g_translator == this) {
        g_translator = nullptr;
        removeQtTranslation();
        if (QCoreApplication::instance())
            QCoreApplication::removeTranslator(m_shortcuts.get());
    }
}

void TMLTranslator::ReadLanguageNames()
{
    LanguageNames.clear();
    QString line;
    const qsizetype n = readFirstLine(FileName, line) ? line.count(kColumnSeparator) : 0;
    if (n < 2) {
        LanguageNames = {QStringLiteral("Native"), QStringLiteral("Deutsch"), QStringLiteral("English")};
        return;
    }
    LanguageNames = line.split(kColumnSeparator).mid(0, n);
}

void TMLTranslator::LoadLanguage()
{
    m_table.clear();
    if (Language == 1)
        return;
    const TMLTranslatorCfg overrides;
    QStringList lines;
    if (!readTextLines(FileName, lines)) {
        ShowError(QStringLiteral("No translation table found. Please reinstall the application."));
        return;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList columns = lines[i].split(kColumnSeparator);
        const QString key = TrimBlanks(columns.value(0));
        QString text = overrides.ReadOverride(key);
        if (text.isEmpty())
            text = TrimBlanks(columns.value(Language - 1));
        if (!key.isEmpty() && !text.isEmpty())
            m_table.insert(tableKey(key), ReplaceLineBreakMarks(text));
    }
}

QString TMLTranslator::Translate(const QString &key) const
{
    const QString trimmed = TrimBlanks(key);
    const auto it = m_table.constFind(tableKey(trimmed));
    if (it != m_table.constEnd())
        return it.value();
    if (m_missing && std::any_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isLetter(); }))
        m_missing(trimmed);
    return ReplaceLineBreakMarks(trimmed);
}

bool TMLTranslator::HasText(const QString &key) const
{
    return m_table.contains(tableKey(TrimBlanks(key)));
}

void TMLTranslator::SetLanguage(int language)
{
    Language = static_cast<std::uint8_t>(language);
    QObject *owner = parent();
    auto *form = qobject_cast<QWidget *>(owner);
    const bool updates = form && form->updatesEnabled();
    if (form)
        form->setUpdatesEnabled(false);
    RestoreOriginals();
    LoadLanguage();
    if (g_translator == this) {
        installQtTranslation(isGermanLanguage(LanguageNames, language));
        // The program's own key names come before Qt's (the translator
        // installed last is asked first).
        if (m_shortcuts && QCoreApplication::instance()) {
            QCoreApplication::removeTranslator(m_shortcuts.get());
            QCoreApplication::installTranslator(m_shortcuts.get());
        }
    }
    if (owner)
        TranslateComponent(owner);
    if (form) {
        form->setUpdatesEnabled(updates);
        form->update();
    }
}

void TMLTranslator::TranslateComponent(QObject *component)
{
    if (!component)
        return;
    // Every text is read before any is set: setting one can change another
    // (a tool button takes over its action's tip), and a text already
    // translated must not be looked up again.
    std::vector<std::pair<TextSlot, QString>> texts;
    walk(component, [&texts](QObject *o) {
        for (const TextSlot &slot : textSlots(o))
            texts.emplace_back(slot, slot.get());
    });
    for (const auto &[slot, value] : texts) {
        if (value.isEmpty() || value == u'-')
            continue;
        const QString key = StripAmpersands(value);
        if (key.contains(u'\t'))
            ShowError(key);
        slot.set(withMnemonicOf(value, Translate(key)));
    }
}

void TMLTranslator::TranslateProperties(QObject *component)
{
    for (const TextSlot &slot : textSlots(component)) {
        const QString value = slot.get();
        if (value.isEmpty() || value == u'-')
            continue;
        const QString key = StripAmpersands(value);
        if (key.contains(u'\t'))
            ShowError(key);
        slot.set(withMnemonicOf(value, Translate(key)));
    }
}

void TMLTranslator::CaptureOriginals()
{
    m_initialTexts.clear();
    if (QObject *owner = parent())
        walk(owner, [this](QObject *o) { CaptureProperties(o); });
}

void TMLTranslator::CaptureProperties(QObject *component)
{
    for (const TextSlot &slot : textSlots(component)) {
        const QString value = slot.get();
        if (value.isEmpty() || value == u'-')
            continue;
        Captured &entry = m_initialTexts[component];
        entry.object = component;
        // The mnemonic is part of the original: translations put it back.
        entry.texts.insert(slot.name, value);
    }
}

void TMLTranslator::RestoreOriginals()
{
    if (QObject *owner = parent())
        walk(owner, [this](QObject *o) { RestoreProperties(o); });
}

void TMLTranslator::RestoreProperties(QObject *component)
{
    for (const TextSlot &slot : textSlots(component)) {
        const QString original = FindOriginal(component, slot.name);
        if (!original.isEmpty())
            slot.set(original);
    }
}

QString TMLTranslator::FindOriginal(QObject *component, const QString &property) const
{
    const auto it = m_initialTexts.constFind(component);
    // A recorded object that was deleted may share its address with a new one.
    if (it == m_initialTexts.constEnd() || it->object.data() != component)
        return {};
    return it->texts.value(property.toUpper());
}

} // namespace rdesk
