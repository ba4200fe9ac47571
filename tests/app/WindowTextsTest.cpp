// What a German user sees in every window: each text the window passes to
// the translator has its row in the shipped language table (so no key such
// as "cs_Emit" and no spelled-out umlaut reaches the screen), menus, menu
// items and buttons carry mnemonics that do not clash, and screenshots of
// the main windows under the C locale.

#include "WindowCatalog.h"

#include "support/GermanSpelling.h"
#include "support/QtTestHelpers.h"

#include "data/PmMLComp.h"
#include "frame/PmComp.h"
#include "frame/PmDBGrid.h"
#include "platform/db/DataSet.h"
#include "frame/ShortDate.h"
#include "platform/Codec.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QFile>
#include <QHash>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace rdesk::test {
namespace {

bool hasLetter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

// Builds the window `entry` with every key without a table text recorded;
// returns the keys.
QStringList MissingKeysOf(WindowEnv &env, const WindowEntry &entry, QWidget *&window)
{
    QStringList missing;
    TMLTranslator *translator = GlobalTranslator();
    translator->SetMissingKeyRecorder([&missing](const QString &key) {
        if (!missing.contains(key))
            missing << key;
    });
    env.messages.allowUnexpected(true);
    window = entry.make(env);
    window->show();
    QApplication::processEvents();
    translator->SetMissingKeyRecorder({});
    return missing;
}

// The shipped table: key (case-folded) -> German text.
QHash<QString, QString> GermanColumn()
{
    QHash<QString, QString> german;
    QFile file(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
    if (!file.open(QIODevice::ReadOnly))
        return german;
    const QStringList lines = decodeText(file.readAll()).split(QStringLiteral("\r\n"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList columns = lines[i].split(QChar(0x00A6));
        if (columns.size() >= 3)
            german.insert(columns[0].trimmed().toCaseFolded(), columns[2].trimmed());
    }
    return german;
}

// The texts a window shows: captions, titles, tool tips, combo items and
// column titles of its named widgets and actions.
// Widgets without a name count too: a text set on them passes no translator
// that looks objects up by name.
QStringList ShownTexts(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    for (QObject *o : window->findChildren<QObject *>()) {
        if (o->objectName().startsWith(QLatin1String("qt_")) || o->property("noTranslation").toBool())
            continue;
        if (auto *a = qobject_cast<QAction *>(o))
            texts << a->text() << a->toolTip();
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        texts << w->toolTip();
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            texts << b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            texts << l->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            texts << g->title();
        else if (auto *m = qobject_cast<QMenu *>(w))
            texts << m->title();
        else if (auto *c = qobject_cast<QComboBox *>(w)) {
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
        } else if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model()) {
            for (int i = 0; i < v->model()->columnCount(); ++i)
                texts << v->model()->headerData(i, Qt::Horizontal).toString();
        }
    }
    return texts;
}

// Mnemonics of one scope (a window, or one menu): the letter of each caption
// and the captions that should have one and have none.
class MnemonicScope
{
public:
    explicit MnemonicScope(QString name) : m_name(std::move(name)) {}

    void Add(const QString &text, bool required)
    {
        if (!hasLetter(text))
            return;
        const QChar letter = MnemonicLetter(text);
        if (letter.isNull()) {
            if (required)
                m_problems << m_name + QStringLiteral(": no mnemonic in \"") + text + u'"';
            return;
        }
        m_letters[letter] << text;
    }

    QStringList Problems() const
    {
        QStringList problems = m_problems;
        for (auto it = m_letters.cbegin(); it != m_letters.cend(); ++it) {
            if (it.value().size() > 1)
                problems << m_name + QStringLiteral(": Alt+") + it.key() + QStringLiteral(" clashes in \"")
                                + it.value().join(QStringLiteral("\", \"")) + u'"';
        }
        return problems;
    }

private:
    QString m_name;
    QMap<QChar, QStringList> m_letters;
    QStringList m_problems;
};

// Buttons, check boxes, radio buttons, labels of an edit, menus and menu
// items must have a mnemonic; within one window (and within one menu) no
// letter may be used twice. The window is looked at as it shows: a hidden
// part (a child window's report bar while it is in work mode) takes no keys.
QStringList MnemonicProblemsOf(QWidget *window, const QString &name)
{
    QStringList problems;
    MnemonicScope scope(name);
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        if (auto *tool = qobject_cast<QToolButton *>(w))
            scope.Add(tool->text(), false); // tool bar buttons show pictures
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            scope.Add(button->text(), true);
        else if (auto *label = qobject_cast<QLabel *>(w))
            scope.Add(label->buddy() ? label->text() : QString(), false);
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            scope.Add(group->title(), false);
        else if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                scope.Add(tabs->tabText(i), false);
        } else if (auto *bar = qobject_cast<QMenuBar *>(w)) {
            for (QAction *a : bar->actions())
                scope.Add(a->text(), true);
        }
    }
    problems << scope.Problems();
    for (QMenu *menu : window->findChildren<QMenu *>()) {
        MnemonicScope items(name + QStringLiteral(" > ") + StripAmpersands(menu->title()));
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator())
                items.Add(a->text(), true);
        }
        problems << items.Problems();
    }
    return problems;
}

class WindowTextsTest : public ::testing::Test
{
protected:
    ~WindowTextsTest() override { QLocale::setDefault(QLocale::system()); }
};

// Every key passed to the translator while a window is built and shown has
// its German row in the shipped table.
TEST_F(WindowTextsTest, EveryTextOfEveryWindowHasItsRowInTheLanguageTable)
{
    WindowEnv env;
    ASSERT_GT(GlobalTranslator()->TableSize(), 50);
    const QHash<QString, QString> german = GermanColumn();
    QStringList report;
    for (const WindowEntry &entry : Windows()) {
        QWidget *window = nullptr;
        if (QLatin1String(entry.name) == QLatin1String("TRlyMainForm")) {
            // Built already: its texts are translated again under the recorder.
            GlobalTranslator()->SetMissingKeyRecorder([&report](const QString &key) {
                report << QStringLiteral("TRlyMainForm: ") + key;
            });
            GlobalTranslator()->SetLanguage(UrAppCfg->Language);
            env.Main().UpdateCaption();
            env.Main().UpdateMenus();
            GlobalTranslator()->SetMissingKeyRecorder({});
            continue;
        }
        for (const QString &key : MissingKeysOf(env, entry, window))
            report << QString::fromLatin1(entry.name) + QStringLiteral(": ") + key;
        // A key shown as it is (set without the translator).
        for (const QString &text : ShownTexts(window)) {
            const QString key = StripAmpersands(text).trimmed();
            const auto it = german.constFind(key.toCaseFolded());
            if (it != german.constEnd() && *it != key)
                report << QString::fromLatin1(entry.name) + QStringLiteral(": shown untranslated: ") + key;
        }
        window->close();
    }
    EXPECT_TRUE(report.isEmpty()) << "keys without a German row in resources/rdesk3.MLF:\n"
                                  << report.join(u'\n').toStdString();
}

// No window shows an umlaut spelled out (a text set past the translator, or
// a table row without its umlauts).
TEST_F(WindowTextsTest, NoWindowShowsAnUmlautSpelledOut)
{
    WindowEnv env;
    QStringList report;
    for (const WindowEntry &entry : Windows()) {
        env.messages.allowUnexpected(true);
        QWidget *window = entry.make(env);
        window->show();
        QApplication::processEvents();
        for (const QString &text : ShownTexts(window)) {
            const QStringList words = SpelledOutUmlauts(StripAmpersands(text));
            if (!words.isEmpty())
                report << QString::fromLatin1(entry.name) + QStringLiteral(": \"") + text + QStringLiteral("\" (")
                              + words.join(QStringLiteral(", ")) + u')';
        }
        if (window != &env.Main())
            window->close();
    }
    EXPECT_TRUE(report.isEmpty()) << report.join(u'\n').toStdString();
}

// Menus, menu items and dialog buttons are reached with Alt+letter, and no
// letter is used twice in one window or one menu.
TEST_F(WindowTextsTest, MnemonicsDoNotClash)
{
    WindowEnv env;
    QStringList report;
    for (const WindowEntry &entry : Windows()) {
        if (!entry.checkMnemonics)
            continue;
        QWidget *window = entry.make(env);
        window->show();
        QApplication::processEvents();
        report << MnemonicProblemsOf(window, QString::fromLatin1(entry.name));
        window->close();
    }
    EXPECT_TRUE(report.isEmpty()) << report.join(u'\n').toStdString();
}

// The columns of every grid name fields of the table the grid shows, also
// those set in code (a misspelt name would give a silently empty column).
TEST_F(WindowTextsTest, EveryGridColumnNamesAFieldOfItsTable)
{
    WindowEnv env;
    QStringList report;
    int checked = 0;
    auto check = [&](const char *window, QObject *grid, rdesk::TPmDBGridModel *model) {
        const rdesk::db::DataSet *ds = model->DataSet();
        if (!ds || !ds->Active())
            return;
        for (const rdesk::TPmDBColumn &column : model->Columns()) {
            ++checked;
            if (!column.FieldName.isEmpty() && !ds->FindField(column.FieldName))
                report << QString::fromLatin1(window) + QStringLiteral(": ") + grid->objectName() + QStringLiteral(" names ")
                              + column.FieldName;
        }
    };
    for (const WindowEntry &entry : Windows()) {
        QWidget *window = entry.make(env);
        window->show();
        QApplication::processEvents();
        for (auto *grid : window->findChildren<rdesk::TPmDBGrid *>())
            check(entry.name, grid, grid->Model());
        for (auto *grid : window->findChildren<rdesk::TPmDBAuswahlGrid *>())
            check(entry.name, grid, grid->Model());
        window->close();
    }
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(report.isEmpty()) << report.join(u'\n').toStdString();
}

// The checker itself: a letter used twice and a button without a mark are
// reported; a menu is a scope of its own.
TEST_F(WindowTextsTest, TheMnemonicCheckFindsClashesAndMissingMarks)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    for (const char *text : {"&Ja", "&Jetzt", "Ohne", "&Menü"}) {
        auto *button = new QPushButton(QString::fromUtf8(text));
        layout->addWidget(button);
    }
    QMenu menu(QStringLiteral("Datei"), &dialog);
    menu.addAction(QStringLiteral("&Menü")); // another scope: no clash with the button
    menu.addAction(QStringLiteral("Neu"));
    EXPECT_EQ(MnemonicProblemsOf(&dialog, QStringLiteral("D")),
              (QStringList{"D: no mnemonic in \"Ohne\"", "D: Alt+J clashes in \"&Ja\", \"&Jetzt\"",
                           "D > Datei: no mnemonic in \"Neu\""}));
}

// The recorder itself: a key without a row is reported once per lookup, a
// key with a row and a text without letters are not.
TEST_F(WindowTextsTest, TheRecorderReportsKeysWithoutARow)
{
    WindowEnv env;
    QStringList missing;
    GlobalTranslator()->SetMissingKeyRecorder([&missing](const QString &key) { missing << key; });
    EXPECT_EQ(Translate(QStringLiteral("Abbrechen")), "Abbrechen");
    EXPECT_EQ(Translate(QStringLiteral("Loeschen")), "Löschen");
    Translate(QStringLiteral("gibt_es_nicht"));
    Translate(QStringLiteral("3.3.2008"));
    GlobalTranslator()->SetMissingKeyRecorder({});
    EXPECT_EQ(missing, QStringList{"gibt_es_nicht"});
}

// Screenshots of what a new user on a desktop with the C locale sees: the
// main window, the event settings and both timing dialogs, in German with
// umlauts and mnemonics.
TEST_F(WindowTextsTest, ScreenshotsOfTheEventWindowsInGerman)
{
    QLocale::setDefault(QLocale::c());
    WindowEnv env;
    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    const struct
    {
        const char *entry;
        const char *file;
    } shots[] = {{"TRlyMainForm", "mainwindow_de"},
                 {"TRlyWKBearbeitenForm edit", "event_settings"},
                 {"TRlySICfgForm", "sportident_settings"},
                 {"TRlyEmitCfgForm", "emit_settings"},
                 {"TClubForm", "club_dialog_de"},
                 {"TAdressForm", "address_dialog_de"}};
    const auto save = [&dir](QWidget *window, const QString &file) {
        window->show();
        QApplication::processEvents();
        const QImage image = window->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(dir + u'/' + file + QStringLiteral(".png")));
    };
    // Every window, for the reviewer ("window_<class>.png"), first: the draw
    // window needs the event's tables to itself, which the dialogs of the
    // shots below keep open.
    for (const WindowEntry &entry : Windows()) {
        QWidget *window = entry.make(env);
        if (window == &env.Main())
            continue;
        save(window, QStringLiteral("window_") + QString::fromLatin1(entry.name).replace(u' ', u'_'));
        window->close();
    }
    for (const auto &shot : shots) {
        const auto it = std::find_if(Windows().begin(), Windows().end(), [&](const WindowEntry &e) {
            return QLatin1String(e.name) == QLatin1String(shot.entry);
        });
        ASSERT_NE(it, Windows().end()) << shot.entry;
        QWidget *window = it->make(env);
        if (window == &env.Main())
            window->resize(1000, 640);
        window->show();
        QApplication::processEvents();
        // A date shown is a date the dialog accepts.
        for (const char *field : {"fld_NzD1", "fld_NzDatum"}) {
            if (auto *date = window->findChild<TPmEdit *>(QLatin1String(field))) {
                double value = 0;
                EXPECT_TRUE(ParseShortDate(date->text(), value)) << date->text().toStdString();
            }
        }
        save(window, QLatin1String(shot.file));
        if (window != &env.Main())
            window->close();
    }
    EXPECT_TRUE(env.Main().findChild<QMenuBar *>()->actions().first()->text().contains(u'&'));
}

} // namespace
} // namespace rdesk::test
