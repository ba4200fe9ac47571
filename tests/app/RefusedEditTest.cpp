// What the user typed while another desk worked on the same rows, in the
// real windows of the real main window, with the other desk as a process of
// its own on the same folder and every box a modal window that takes the
// focus as the program's boxes do. Each case is checked after the event loop
// has run: the typed value lands in no other row, a box comes where one is
// due and only there, the typed text is on screen (in its cell, its open
// editor or its field) on the row typed into, and no runner row is left
// without its team.
//
// The cases are every edit path (grid cells of the categories, clubs, fees,
// teams, runners, courses and course parts, the fields of the club dialog)
// times what the other desk does (delete, renumber, change a field of the
// window's order, change the field typed into, change another field, save
// the row unchanged, hold the write lock, change another row) times the
// moment (before the first key, after it, and typing again after the box).
// The suite runs the named cases below and a seeded choice of the others;
// RDESK_EDIT_CASES=all (or a number) and RDESK_EDIT_SEED run more.

#include "OrganiserProgram.h"

#include "AnotherDesk.h"
#include "../data/HeldWriteLock.h"

#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "entries/master/ClubDlg.h"
#include "frame/GridReads.h"
#include "frame/PmDBFields.h"
#include "frame/RowConflict.h"
#include "platform/Errors.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <optional>

namespace rdesk::test {
namespace {

enum class Action { Delete, Renumber, KeyChange, SameField, OtherField, SavedUnchanged, LockHeld, AnotherRow };
enum class Moment { BeforeTyping, AfterFirstKey, AgainAfterBox };
enum class Kind { Grid, RunnerGrid, PartGrid, ClubDialog };

constexpr Action kActions[] = {Action::Delete,     Action::Renumber,       Action::KeyChange, Action::SameField,
                               Action::OtherField, Action::SavedUnchanged, Action::LockHeld,  Action::AnotherRow};
constexpr Moment kMoments[] = {Moment::BeforeTyping, Moment::AfterFirstKey, Moment::AgainAfterBox};
// Records per path: one for each action and moment.
constexpr int kRecords = int(std::size(kActions) * std::size(kMoments));

// Keys come as the program gets them, from its event loop: what a key
// hands to the loop for later (a closed editor's deletion) waits for that
// loop, not for a box shown meanwhile.
void fromTheLoop(const std::function<void()> &keys)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        keys();
        loop.quit();
    });
    loop.exec();
}

void typeKeys(const QString &text)
{
    fromTheLoop([&] { typeText(text); });
}

void press(Qt::Key key)
{
    fromTheLoop([&] { pressKey(key); });
}

const char *nameOf(Action a)
{
    static const char *const names[] = {"gelöscht",        "umnummeriert",           "Ordnung geändert",
                                        "Feld geändert",   "anderes Feld geändert",  "unverändert gespeichert",
                                        "gesperrt",        "andere Zeile geändert"};
    return names[int(a)];
}

const char *nameOf(Moment m)
{
    static const char *const names[] = {"vor dem Tippen", "nach der ersten Taste", "nochmals nach der Box"};
    return names[int(m)];
}

// One way to type into a row. The records of a path have the keys
// firstKey + 1 .. firstKey + kRecords.
struct EditPath
{
    const char *name;
    Kind kind;
    const char *item;       // the menu item of the window
    const char *table;      // the table typed into, its key and the fields
    const char *keyField;
    const char *field;      // typed into
    const char *otherField; // typed into by nobody
    bool numeric;           // the typed field is a number
    const char *order;      // the window's sort order (as its chooser says); empty: as it opens
    const char *keyChange;  // SET clause that changes a field of that order; empty: none
    int firstKey;
    int anotherKey;         // a record of the table that no case types into
};

const EditPath kPaths[] = {
    {"Kategorienraster", Kind::Grid, "miMldKategorien", "Kat", "KatNr", "KatLang", "KatTx", false, "Kurz",
     "KatKurz = 'Q' || KatNr", 100, 1},
    {"Vereinsraster", Kind::Grid, "miMldClub", "Club", "ClubNr", "Text1", "Text2", false, "Ort", "Ort = 'Q' || Ort",
     200, 1},
    {"Startgeldraster", Kind::Grid, "miMldStartgeld", "Club", "ClubNr", "SGAnz1", "SGAnz2", true, "Ort",
     "Ort = 'Q' || Ort", 300, 1},
    {"Staffelraster", Kind::Grid, "miMldTeilnehmer", "Teiln", "IdNr", "StBez", "Text1", false, "Startnr.",
     "StartNr = StartNr + 5000", 400, 1},
    {"Laeuferraster", Kind::RunnerGrid, "miMldTeilnehmer", "TeilnSt", "IdNr", "Name", "Vorname", false, "",
     "LNr = LNr + 10", 500, 1},
    {"Bahnenraster", Kind::Grid, "miBahnBahnen", "Bahnen", "BahnNr", "Bez", "ZielStr", false, "", "", 600, 1},
    // the keys of a part (part and variant) change only with its course's
    // counts, which put the parts in order again
    {"Teilbahnraster", Kind::PartGrid, "miBahnBahnen", "BahnTeil", "IdNr", "BahnHm", "BahnKm", true, "", "", 700, 1},
    {"Vereinsformular", Kind::ClubDialog, "miMldTeilnehmer", "Club", "ClubNr", "Ort", "Abk", false, "", "", 800, 1},
};

// The runner of leg `leg` of team `team` (the runner grid's records are
// the first legs of teams 500 + n).
int runnerId(int team, int leg)
{
    return 10 * team + leg;
}

struct EditCase
{
    const EditPath *path;
    Action action;
    Moment moment;
    int record; // 1 .. kRecords
};

std::string caseName(const EditCase &c)
{
    return std::string(c.path->name) + ", " + nameOf(c.action) + ", " + nameOf(c.moment);
}

// What is due, by the rules alone: the row the user typed into is another
// record by now when it was deleted or its key changed; then, and when the
// field typed into was changed too or the file is locked, he is told and his
// text is written nowhere. Otherwise it is simply saved.
struct Due
{
    bool box;
    bool stored;
};

Due dueFor(Action a)
{
    const bool gone = a == Action::Delete || a == Action::Renumber || a == Action::KeyChange;
    const bool box = gone || a == Action::SameField || a == Action::LockHeld;
    return {box, !box};
}

// What the screen showed after the event loop ran.
struct Seen
{
    QString text;        // the typed field on the screen
    qint64 rowId = 0;    // the record the cursor stands on
    QStringList boxes;   // the boxes shown meanwhile
};

class RefusedEdit : public ::testing::Test
{
protected:
    RefusedEdit()
    {
        messages.allowUnexpected(true);
        messages.showAsWindows(true);
        PrepareGermanProgram(folder, objects);
        CreateStadtstaffel(objects);
        NavAppCfg->Archive = false;
        main = std::make_unique<TRlyMainForm>([](IAreaCommands &areas) { RegisterAreas(areas); });
        SetMainWindow(main.get());
        main->resize(1200, 800);
        fillEvent();
        EXPECT_TRUE(showActive(*main));
        InstallDbErrorPresenter();
    }
    ~RefusedEdit() override
    {
        SetStoredRowCheckedHook({});
        setErrorPresenter({});
        CloseGermanProgram(main, objects);
    }

    // Category 1 "H21" (two legs), club 1, team 1 with runners 11 and 12,
    // course 1 with part 1; and the records of each path.
    void fillEvent()
    {
        TRlyWKDaten &daten = *objects.wkDaten;
        db::Table kat, club, teiln, teilnSt, bahnen, bahnTeil;
        OpenEventTables(daten, {{&kat, "Kat"}, {&club, "Club"}, {&teiln, "Teiln"}, {&teilnSt, "TeilnSt"},
                                {&bahnen, "Bahnen"}, {&bahnTeil, "BahnTeil"}});
        const auto set = SetFieldValue;
        db::Transaction tx(*teiln.GetDatabase());
        const auto addKat = [&](int n) {
            kat.Append();
            daten.SetKatDefaults(kat);
            set(kat, "KatNr", n);
            set(kat, "KatKurz", n == 1 ? QStringLiteral("H21") : QStringLiteral("K%1").arg(n));
            set(kat, "KatLang", QStringLiteral("Kategorie %1").arg(n));
            set(kat, "AnzL", 2);
            set(kat, "Startgeld", 10.0);
            kat.Post();
        };
        const auto addClub = [&](int n) {
            club.Append();
            daten.SetClubDefaults(club);
            set(club, "ClubNr", n);
            set(club, "Ort", QStringLiteral("Ort %1").arg(n));
            set(club, "Abk", QStringLiteral("O%1").arg(n));
            club.Post();
        };
        const auto addTeam = [&](int n, int clubNr) {
            teiln.Append();
            daten.SetTeilnDefaults(teiln);
            set(teiln, "IdNr", n);
            set(teiln, "StartNr", n);
            set(teiln, "KatNr", 1);
            set(teiln, "ClubNr", clubNr);
            set(teiln, "StBez", QStringLiteral("Staffel %1").arg(n));
            teiln.Post();
            for (int leg = 1; leg <= 2; ++leg) {
                teilnSt.Append();
                daten.SetTeilnStDefaults(teilnSt);
                set(teilnSt, "IdNr", runnerId(n, leg));
                set(teilnSt, "StIdNr", n);
                set(teilnSt, "LNr", leg);
                set(teilnSt, "Name", QStringLiteral("Runner%1").arg(runnerId(n, leg)));
                teilnSt.Post();
            }
        };
        const auto addCourse = [&](int n) {
            bahnen.Append();
            daten.SetBahnenDefaults(bahnen);
            set(bahnen, "BahnNr", n);
            set(bahnen, "Bez", QStringLiteral("Bahn %1").arg(n));
            set(bahnen, "AnzTb", 1);
            set(bahnen, "AnzVar", 1);
            bahnen.Post();
            bahnTeil.Append();
            daten.SetBahnTeilDefaults(bahnTeil);
            set(bahnTeil, "IdNr", n);
            set(bahnTeil, "BahnNr", n);
            set(bahnTeil, "TbNr", 1);
            set(bahnTeil, "Var", QStringLiteral("A"));
            set(bahnTeil, "BahnKm", 4.5);
            bahnTeil.Post();
        };
        addKat(1);
        addClub(1);
        addTeam(1, 1);
        addCourse(1);
        for (int r = 1; r <= kRecords; ++r) {
            addKat(100 + r);
            addClub(200 + r);
            addClub(300 + r);
            addTeam(400 + r, 1);
            addTeam(500 + r, 1);
            addCourse(600 + r);
            addCourse(700 + r);
            addClub(800 + r);
            addTeam(800 + r, 800 + r);
        }
        tx.commit();
    }

    // The window of `item`, opened once and then brought to the front.
    TChildForm *window(const char *item)
    {
        if (QPointer<TChildForm> &open = m_windows[QLatin1String(item)]; open) {
            EXPECT_TRUE(activate(*open));
            return open;
        }
        main->UpdateMenus();
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        main->findChild<QAction *>(QLatin1String(item))->trigger();
        QApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *child = qobject_cast<TChildForm *>(w); child && child->isVisible() && !before.contains(child)) {
                EXPECT_TRUE(activate(*child));
                m_windows[QLatin1String(item)] = child;
                return child;
            }
        ADD_FAILURE() << "no window opened by " << item;
        return nullptr;
    }

    QString eventFile() const { return RlyWKDaten->EventFolder + QStringLiteral("/rdesk.db"); }

    // The event loop has run with what the last key or box left to do.
    static void settle()
    {
        QTest::qWait(50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(50);
    }

    // The text of the open cell editor of `grid`, or of the current cell.
    static QString shownInGrid(TPmDBGrid *grid, const QString &field)
    {
        QWidget *editor = grid->OpenEditor();
        if (editor && editor->isVisible() && grid->CurrentColumn() == grid->ColumnOfField(field)) {
            if (auto *combo = qobject_cast<QComboBox *>(editor))
                return combo->currentText();
            if (auto *edit = qobject_cast<QLineEdit *>(editor))
                return edit->text();
        }
        const QModelIndex cell = grid->Model()->index(grid->Model()->CurrentRow(), grid->ColumnOfField(field));
        return cell.data(Qt::EditRole).toString();
    }

    static QString sqlValue(const EditPath &p, const QString &text)
    {
        return p.numeric ? text : QLatin1Char('\'') + text + QLatin1Char('\'');
    }

    // What the other desk does to record `key` of the path.
    static QString statementFor(const EditPath &p, Action a, int key)
    {
        const QString t = QLatin1String(p.table), k = QLatin1String(p.keyField);
        const QString where = QStringLiteral(" WHERE %1 = %2").arg(k).arg(key);
        const QString update = QStringLiteral("UPDATE %1 SET ").arg(t);
        const QString ver = QStringLiteral(", \"_ver\" = \"_ver\" + 1");
        const QString othersValue = sqlValue(p, p.numeric ? QStringLiteral("4321") : QStringLiteral("anders"));
        switch (a) {
        case Action::Delete:
            // a team goes with its runners, as another team window deletes it
            if (p.kind == Kind::RunnerGrid || t == QLatin1String("Teiln"))
                return QStringLiteral("DELETE FROM TeilnSt WHERE StIdNr = %1; DELETE FROM Teiln WHERE IdNr = %1")
                    .arg(p.kind == Kind::RunnerGrid ? key / 10 : key);
            return QStringLiteral("DELETE FROM %1").arg(t) + where;
        case Action::Renumber:
            if (t == QLatin1String("Teiln")) // and its runners with it
                return QStringLiteral("UPDATE TeilnSt SET StIdNr = StIdNr + 5000 WHERE StIdNr = %1; ").arg(key) + update
                       + QStringLiteral("%1 = %1 + 5000").arg(k) + ver + where;
            return update + QStringLiteral("%1 = %1 + 5000").arg(k) + ver + where;
        case Action::KeyChange:
            return update + QLatin1String(p.keyChange) + ver + where;
        case Action::SameField:
            return update + QLatin1String(p.field) + QStringLiteral(" = ") + othersValue + ver + where;
        case Action::OtherField:
            return update + QLatin1String(p.otherField) + QStringLiteral(" = ") + sqlValue(p, QStringLiteral("77"))
                   + ver + where;
        case Action::SavedUnchanged:
            return update + QStringLiteral("\"_ver\" = \"_ver\" + 1") + where;
        case Action::AnotherRow:
            return update + QLatin1String(p.field) + QStringLiteral(" = ") + othersValue + ver
                   + QStringLiteral(" WHERE %1 = %2")
                         .arg(k)
                         .arg(p.kind == Kind::RunnerGrid ? runnerId(1, 1) : p.anotherKey);
        case Action::LockHeld:
            break;
        }
        return {};
    }

    // Runs one case and checks it.
    void run(const EditCase &c, int serial)
    {
        const EditPath &p = *c.path;
        SCOPED_TRACE(caseName(c));
        const int key = p.kind == Kind::RunnerGrid ? runnerId(p.firstKey + c.record, 1) : p.firstKey + c.record;
        const QString typed = p.numeric ? QString::number(1000 + serial) : QStringLiteral("Wert%1").arg(serial);
        AnotherDesk &desk = otherDesk();
        bool locked = false;
        const auto act = [&] {
            if (c.action == Action::LockHeld)
                locked = desk.lock();
            else
                desk.write(statementFor(p, c.action, key));
        };
        const qsizetype boxesBefore = messages.shown().size();
        m_typedInto = nullptr;
        Seen seen = p.kind == Kind::ClubDialog ? typeIntoClubDialog(c, key, typed, act)
                                               : typeIntoGrid(c, key, typed, act);
        for (qsizetype i = boxesBefore; i < messages.shown().size(); ++i)
            seen.boxes << messages.shown().at(i).text;
        if (locked)
            desk.release();
        TLockWatch::Instance().Probe();
        settle();
        // what the other desk's lock held back is shown again once it is
        // gone: the typed text stays
        if (locked && m_typedInto) {
            EXPECT_EQ(shownInGrid(m_typedInto, QLatin1String(p.field)), typed) << "once the lock is gone";
        }
        check(c, key, typed, seen);
        cleanUp(c);
    }

    // A grid case: the cursor on the record, the typed field chosen, the
    // text typed and Enter pressed (and again after a box).
    Seen typeIntoGrid(const EditCase &c, int key, const QString &typed, const std::function<void()> &act)
    {
        const EditPath &p = *c.path;
        TChildForm *w = window(p.item);
        if (!w)
            return {};
        TPmDBGrid *grid = w->Grid;
        db::DataSet *rows = &w->ChildDB;
        if (p.kind == Kind::RunnerGrid) {
            auto *teams = static_cast<TRlyMldTeilnehmerForm *>(w);
            EXPECT_TRUE(w->ChildDB.Locate(QStringLiteral("IdNr"), key / 10));
            settle();
            grid = teams->TeilnStDBGrid;
            rows = grid->DataSet();
        } else if (p.kind == Kind::PartGrid) {
            EXPECT_TRUE(w->ChildDB.Locate(QStringLiteral("BahnNr"), key));
            settle();
            grid = w->findChild<TPmDBGrid *>(QStringLiteral("BahnteilDBGrid"));
            rows = grid->DataSet();
        }
        EXPECT_TRUE(rows->Locate(QLatin1String(p.keyField), key)) << p.keyField << " " << key;
        settle();
        const qint64 rowId = rows->RecordId();
        grid->setFocus();
        grid->SelectField(QLatin1String(p.field));
        if (c.moment == Moment::BeforeTyping)
            act();
        typeKeys(typed.left(1));
        if (c.moment != Moment::BeforeTyping)
            act();
        typeKeys(typed.mid(1));
        press(Qt::Key_Return);
        settle();
        if (c.moment == Moment::AgainAfterBox) {
            // typed again over what the cell shows, and saved
            if (auto *edit = qobject_cast<QLineEdit *>(grid->OpenEditor()); edit && edit->isVisible()) {
                edit->setFocus();
                edit->selectAll();
            } else {
                grid->setFocus();
                grid->SelectField(QLatin1String(p.field));
            }
            typeKeys(typed);
            press(Qt::Key_Return);
            settle();
        }
        Seen seen;
        m_typedInto = grid;
        seen.text = shownInGrid(grid, QLatin1String(p.field));
        seen.rowId = rows->RecordId();
        if (c.action != Action::Delete) {
            EXPECT_EQ(seen.rowId, rowId) << "the cursor left the row typed into";
        }
        return seen;
    }

    // The club dialog of a team of club `key` ("Verein bearbeiten" of the
    // team window): the place typed and OK clicked (and again after a box).
    Seen typeIntoClubDialog(const EditCase &c, int key, const QString &typed, const std::function<void()> &act)
    {
        auto *teams = static_cast<TRlyMldTeilnehmerForm *>(window(c.path->item));
        if (!teams)
            return {};
        EXPECT_TRUE(teams->ChildDB.Locate(QStringLiteral("IdNr"), key));
        settle();
        Seen seen;
        bool ran = false;
        whenModal<TClubForm>([&](TClubForm &dialog) {
            ran = true;
            EXPECT_TRUE(activate(dialog));
            auto *ort = dialog.findChild<QLineEdit *>(QStringLiteral("fld_ClubOrt"));
            auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("btn_OK"));
            ort->setFocus();
            ort->selectAll();
            if (c.moment == Moment::BeforeTyping)
                act();
            typeKeys(typed.left(1));
            if (c.moment != Moment::BeforeTyping)
                act();
            typeKeys(typed.mid(1));
            ok->click();
            settle();
            if (c.moment == Moment::AgainAfterBox && dialog.isVisible()) {
                ort->setFocus();
                ort->selectAll();
                typeKeys(typed);
                ok->click();
                settle();
            }
            if (dialog.isVisible()) {
                seen.text = ort->text();
                dialog.findChild<QPushButton *>(QStringLiteral("btn_Cancel"))->click();
            } else {
                seen.text = typed; // saved: the dialog has closed
            }
        });
        teams->miMldClubEdit->trigger();
        EXPECT_TRUE(ran) << "no club dialog";
        settle();
        return seen;
    }

    void check(const EditCase &c, int key, const QString &typed, const Seen &seen)
    {
        const EditPath &p = *c.path;
        const Due due = dueFor(c.action);
        // a box where one is due, and only there
        if (due.box) {
            EXPECT_FALSE(seen.boxes.isEmpty());
            if (c.action != Action::LockHeld) {
                for (const QString &box : seen.boxes) {
                    EXPECT_TRUE(box.contains(QStringLiteral("Daten wurden im Netzwerk geändert")))
                        << box.toStdString();
                }
            }
        } else {
            EXPECT_EQ(seen.boxes, QStringList{}) << seen.boxes.join(u'\n').toStdString();
        }
        // a dialog has no "Aktualisieren"
        if (p.kind == Kind::ClubDialog) {
            for (const QString &box : seen.boxes) {
                EXPECT_FALSE(box.contains(QStringLiteral("Aktualisieren"))) << box.toStdString();
            }
        }
        // the typed text on screen
        EXPECT_EQ(seen.text, typed);
        // the typed value in no other row
        const QStringList stored = Rows(p.table, {QLatin1String(p.keyField), QLatin1String(p.field)});
        QStringList holding;
        for (const QString &row : stored)
            if (row.section(u'|', 1) == typed)
                holding << row.section(u'|', 0, 0);
        EXPECT_EQ(holding, due.stored ? QStringList{QString::number(key)} : QStringList{}) << stored.size() << " rows";
        if (c.action == Action::OtherField && due.stored) {
            const QStringList other = Rows(p.table, {QLatin1String(p.keyField), QLatin1String(p.otherField)});
            EXPECT_TRUE(other.contains(QStringLiteral("%1|77").arg(key))) << "the other desk's field was lost";
        }
        // no runner row without its team
        EXPECT_EQ(runnersWithoutTeam(), 0);
    }

    static qlonglong runnersWithoutTeam()
    {
        db::Table teilnSt;
        UrWKDaten->AttachTable(teilnSt);
        teilnSt.SetTableName(QStringLiteral("TeilnSt"));
        teilnSt.Open();
        return teilnSt.GetDatabase()
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE StIdNr NOT IN (SELECT IdNr FROM Teiln)"))
            .toLongLong();
    }

    // What the user does after a case: drops what was typed.
    void cleanUp(const EditCase &c)
    {
        if (c.path->kind == Kind::ClubDialog)
            return;
        TChildForm *w = m_windows.value(QLatin1String(c.path->item));
        if (!w)
            return;
        for (auto *grid : w->findChildren<TPmDBGrid *>())
            grid->DropEditor();
        if (w->ChildDB.State() != db::dsBrowse || w->Modified())
            runGuarded([w] { w->CancelRecord(); });
        settle();
    }

    AnotherDesk &otherDesk()
    {
        if (!m_desk)
            m_desk.emplace(eventFile());
        return *m_desk;
    }

    // The named cases and `count` more chosen with `seed` (all of them for
    // "all"); each record of a path is typed into once.
    static std::vector<EditCase> casesToRun(const std::vector<EditCase> &named, int count, quint32 seed)
    {
        std::vector<EditCase> all;
        for (const EditPath &p : kPaths)
            for (Action a : kActions)
                for (Moment m : kMoments) {
                    if (a == Action::KeyChange && QLatin1String(p.keyChange).isEmpty())
                        continue;
                    all.push_back({&p, a, m, 0});
                }
        std::vector<EditCase> chosen = named;
        const auto same = [](const EditCase &x, const EditCase &y) {
            return x.path == y.path && x.action == y.action && x.moment == y.moment;
        };
        std::erase_if(all, [&](const EditCase &x) {
            return std::any_of(named.begin(), named.end(), [&](const EditCase &n) { return same(n, x); });
        });
        QRandomGenerator random(seed);
        while (count-- > 0 && !all.empty()) {
            const auto at = all.begin() + random.bounded(int(all.size()));
            chosen.push_back(*at);
            all.erase(at);
        }
        std::map<const EditPath *, int> used;
        for (EditCase &c : chosen)
            c.record = ++used[c.path];
        return chosen;
    }

    static const EditPath *path(const char *name)
    {
        for (const EditPath &p : kPaths)
            if (qstrcmp(p.name, name) == 0)
                return &p;
        return nullptr;
    }

    TestFolder folder;
    ScriptedMessageService messages;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyMainForm> main;
    ShortBusyWait busyWait{300};
    std::optional<AnotherDesk> m_desk;
    QHash<QString, QPointer<TChildForm>> m_windows;
    QPointer<TPmDBGrid> m_typedInto; // the grid of the case under way
};

TEST_F(RefusedEdit, EveryEditPathKeepsWhatWasTypedOnItsRow)
{
    // The sort orders whose keys the other desk changes.
    for (const EditPath &p : kPaths) {
        if (QLatin1String(p.order).isEmpty())
            continue;
        TChildForm *w = window(p.item);
        ASSERT_NE(w, nullptr);
        const int order = w->fld_indexname->findText(Translate(QLatin1String(p.order)));
        ASSERT_GE(order, 0) << p.order;
        w->fld_indexname->Click(order);
    }
    const std::vector<EditCase> named = {
        // saved unchanged or the field changed before the first key: the
        // row typed into keeps the cursor, and the value goes there
        {path("Kategorienraster"), Action::SavedUnchanged, Moment::BeforeTyping, 0},
        {path("Staffelraster"), Action::SavedUnchanged, Moment::BeforeTyping, 0},
        {path("Startgeldraster"), Action::SameField, Moment::AgainAfterBox, 0},
        // the refused text stays on screen once the event loop has run
        {path("Kategorienraster"), Action::Delete, Moment::AfterFirstKey, 0},
        {path("Vereinsraster"), Action::Renumber, Moment::BeforeTyping, 0},
        // the course part grid drops no value without a word
        {path("Teilbahnraster"), Action::SavedUnchanged, Moment::AfterFirstKey, 0},
        {path("Teilbahnraster"), Action::SameField, Moment::BeforeTyping, 0},
        // the runner of a team another desk deleted
        {path("Laeuferraster"), Action::Delete, Moment::AfterFirstKey, 0},
        // the club dialog: what can be done there, another field kept
        {path("Vereinsformular"), Action::SameField, Moment::AfterFirstKey, 0},
        {path("Vereinsformular"), Action::OtherField, Moment::BeforeTyping, 0},
    };
    const QByteArray wanted = qgetenv("RDESK_EDIT_CASES");
    const int count = wanted == "all" ? 1000 : wanted.isEmpty() ? 10 : wanted.toInt();
    const quint32 seed = qEnvironmentVariableIsSet("RDESK_EDIT_SEED")
                             ? quint32(qEnvironmentVariableIntValue("RDESK_EDIT_SEED"))
                             : 78u;
    int serial = 0;
    for (const EditCase &c : casesToRun(named, count, seed))
        run(c, ++serial);
}

// The box of a refused edit says "Bitte Aktualisieren druecken und nochmal
// versuchen": so the user does. "Aktualisieren" before typing again leaves
// the cursor on the row typed into and the typed text in its editor, brings
// no box again, and Enter then saves the text into that row. For every grid
// path, when the other desk changed the field typed into and when it held
// the write lock (then "Aktualisieren" comes once it is done).
TEST_F(RefusedEdit, AktualisierenAfterARefusedEditDoesWhatTheBoxSays)
{
    int serial = 900;
    for (const EditPath &p : kPaths) {
        if (p.kind == Kind::ClubDialog)
            continue; // a dialog has no "Aktualisieren"
        for (const Action action : {Action::SameField, Action::LockHeld}) {
            const EditCase c{&p, action, Moment::BeforeTyping, action == Action::SameField ? 1 : 2};
            SCOPED_TRACE(caseName(c));
            const int key = p.kind == Kind::RunnerGrid ? runnerId(p.firstKey + c.record, 1) : p.firstKey + c.record;
            const QString typed = p.numeric ? QString::number(1000 + ++serial) : QStringLiteral("Wert%1").arg(++serial);
            AnotherDesk &desk = otherDesk();
            bool locked = false;
            const qsizetype boxes = messages.shown().size();
            m_typedInto = nullptr;
            typeIntoGrid(c, key, typed, [&] {
                if (action == Action::LockHeld)
                    locked = desk.lock();
                else
                    desk.write(statementFor(p, action, key));
            });
            ASSERT_GT(messages.shown().size(), boxes) << "no box for the refused edit";
            if (locked)
                desk.release();
            TLockWatch::Instance().Probe();
            settle();
            TChildForm *w = window(p.item);
            ASSERT_TRUE(w && m_typedInto);
            db::DataSet *rows = m_typedInto->DataSet();
            const qint64 rowId = rows->RecordId();

            // "Aktualisieren", before typing again
            const qsizetype refused = messages.shown().size();
            fromTheLoop([&] { w->miRefresh->trigger(); });
            settle();
            QStringList again;
            for (qsizetype i = refused; i < messages.shown().size(); ++i)
                again << messages.shown().at(i).text;
            EXPECT_EQ(again, QStringList{}) << "Aktualisieren brought a box again";
            EXPECT_EQ(rows->RecordId(), rowId) << "the cursor left the row typed into";
            EXPECT_EQ(shownInGrid(m_typedInto, QLatin1String(p.field)), typed);

            // "... und nochmal versuchen": Enter saves it into that row
            if (auto *edit = qobject_cast<QLineEdit *>(m_typedInto->OpenEditor()); edit && edit->isVisible())
                edit->setFocus();
            else
                m_typedInto->setFocus();
            press(Qt::Key_Return);
            settle();
            // (a start of the edit that the lock refused puts the typed text
            // into the record at Enter; it is saved as any changed record)
            if (action == Action::LockHeld && rows->State() == db::dsEdit) {
                fromTheLoop([&] { w->miPost->trigger(); });
                settle();
            }
            QStringList saving;
            for (qsizetype i = refused; i < messages.shown().size(); ++i)
                saving << messages.shown().at(i).text;
            EXPECT_EQ(saving, QStringList{}) << "the save after Aktualisieren was refused";
            EXPECT_TRUE(Rows(p.table, {QLatin1String(p.keyField), QLatin1String(p.field)})
                            .contains(QStringLiteral("%1|%2").arg(key).arg(typed)))
                << "not saved into the row typed into";
            cleanUp(c);
        }
    }
}

// Another desk swaps the start numbers of two teams while the user types the
// name of one of them. He typed no number: the box says that the data was
// changed on the network and names the start number, not the number his row
// held; neither row is written over, his name stays on screen, and
// "Aktualisieren" and Enter then save it with the other desk's number.
TEST_F(RefusedEdit, StartNumbersSwappedByAnotherDeskWhileANameIsTyped)
{
    NavAppCfg->ShowStno = true;
    TChildForm *w = window("miMldTeilnehmer");
    ASSERT_NE(w, nullptr);
    const int team = 424;
    const int other = 423;
    ASSERT_TRUE(w->ChildDB.Locate(QStringLiteral("IdNr"), team));
    settle();
    const auto teams = [] { return Rows("Teiln", {QStringLiteral("IdNr"), QStringLiteral("StartNr"), QStringLiteral("StBez")}); };
    // (the designation holds ten characters)
    const auto row = [](int id, int startNr, const QString &name) {
        return QStringLiteral("%1|%2|").arg(id).arg(startNr) + name.left(10);
    };
    const auto saidSince = [&](qsizetype from) {
        QStringList said;
        for (qsizetype i = from; i < messages.shown().size(); ++i)
            said << messages.shown().at(i).text;
        return said;
    };
    const qsizetype boxes = messages.shown().size();
    w->Grid->setFocus();
    w->Grid->SelectField(QStringLiteral("StBez"));
    typeKeys(QStringLiteral("N"));
    const QString swap = QStringLiteral("UPDATE Teiln SET StartNr = 9999, \"_ver\" = \"_ver\" + 1 WHERE IdNr = %1; "
                                        "UPDATE Teiln SET StartNr = %1, \"_ver\" = \"_ver\" + 1 WHERE IdNr = %2; "
                                        "UPDATE Teiln SET StartNr = %2 WHERE IdNr = %1")
                             .arg(team)
                             .arg(other);
    otherDesk().write(swap);
    typeKeys(QStringLiteral("eu"));
    press(Qt::Key_Return);
    settle();
    const QStringList said = saidSince(boxes);
    ASSERT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("Daten wurden im Netzwerk geändert"))) << said.first().toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("Stnr"))) << said.first().toStdString();
    EXPECT_FALSE(said.first().contains(QStringLiteral("schon vorhanden"))) << said.first().toStdString();
    EXPECT_FALSE(said.first().contains(QString::number(team))) << said.first().toStdString();
    EXPECT_EQ(shownInGrid(w->Grid, QStringLiteral("StBez")), QStringLiteral("Neu"));
    EXPECT_EQ(w->ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), team);
    QStringList stored = teams();
    EXPECT_TRUE(stored.contains(row(team, other, QStringLiteral("Staffel %1").arg(team))));
    EXPECT_TRUE(stored.contains(row(other, team, QStringLiteral("Staffel %1").arg(other))));

    // "Bitte Aktualisieren druecken und nochmal versuchen"
    const qsizetype refused = messages.shown().size();
    fromTheLoop([&] { w->miRefresh->trigger(); });
    settle();
    if (auto *edit = qobject_cast<QLineEdit *>(w->Grid->OpenEditor()); edit && edit->isVisible())
        edit->setFocus();
    else
        w->Grid->setFocus();
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(saidSince(refused), QStringList{});
    stored = teams();
    EXPECT_TRUE(stored.contains(row(team, other, QStringLiteral("Neu"))));
    EXPECT_TRUE(stored.contains(row(other, team, QStringLiteral("Staffel %1").arg(other))));
}

// Another desk writes the row once more between the check of the stored row
// and its take-over, when the first write is found: the take-over is of the
// row as checked, so the second write is refused at the next try by its
// version. The cursor stays on the row typed into, the text on screen, the
// value in no row.
TEST_F(RefusedEdit, AWriteBetweenTheCheckAndTheTakeOverIsRefusedOnTheSameRow)
{
    TChildForm *w = window("miMldKategorien");
    ASSERT_NE(w, nullptr);
    AnotherDesk &desk = otherDesk();
    struct Case
    {
        const char *name;
        bool afterFirstKey;
        const char *meanwhile; // %1 the category
    };
    const Case cases[] = {
        {"umnummeriert vor dem Tippen", false,
         "UPDATE Kat SET KatNr = KatNr + 5000, \"_ver\" = \"_ver\" + 1 WHERE KatNr = %1"},
        {"gelöscht vor dem Tippen", false, "DELETE FROM Kat WHERE KatNr = %1"},
        {"umnummeriert beim Tippen", true,
         "UPDATE Kat SET KatNr = KatNr + 5000, \"_ver\" = \"_ver\" + 1 WHERE KatNr = %1"},
        {"gelöscht beim Tippen", true, "DELETE FROM Kat WHERE KatNr = %1"},
    };
    int key = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++key;
        const QString typed = QStringLiteral("Haken%1").arg(key);
        ASSERT_TRUE(w->ChildDB.Locate(QStringLiteral("KatNr"), key));
        settle();
        const qint64 rowId = w->ChildDB.RecordId();
        int hooked = 0;
        SetStoredRowCheckedHook([&] {
            if (hooked++ == 0)
                desk.write(QString::fromUtf8(c.meanwhile).arg(key));
        });
        const qsizetype boxes = messages.shown().size();
        w->Grid->setFocus();
        w->Grid->SelectField(QStringLiteral("KatLang"));
        if (!c.afterFirstKey)
            desk.write(QStringLiteral("UPDATE Kat SET \"_ver\" = \"_ver\" + 1 WHERE KatNr = %1").arg(key));
        typeKeys(typed.left(1));
        if (c.afterFirstKey)
            desk.write(QStringLiteral("UPDATE Kat SET \"_ver\" = \"_ver\" + 1 WHERE KatNr = %1").arg(key));
        typeKeys(typed.mid(1));
        press(Qt::Key_Return);
        settle();
        SetStoredRowCheckedHook({});
        EXPECT_EQ(hooked, 1);
        EXPECT_GT(messages.shown().size(), boxes);
        EXPECT_EQ(w->ChildDB.RecordId(), rowId);
        EXPECT_EQ(shownInGrid(w->Grid, QStringLiteral("KatLang")), typed);
        for (const QString &row : Rows("Kat", {QStringLiteral("KatNr"), QStringLiteral("KatLang")})) {
            EXPECT_FALSE(row.endsWith(u'|' + typed)) << row.toStdString();
        }
        w->Grid->DropEditor();
        runGuarded([w] { w->CancelRecord(); });
        settle();
    }
}

// Another desk deletes a team while a runner's name is typed in it, or a
// course while a part's climb is typed. The box comes; the row is dropped
// (Escape) and the window closed, and the team or course saved when the
// window asks: no runner or part row is written for the record that is gone,
// and the user is told instead of the window closing over it.
TEST_F(RefusedEdit, NoRowIsWrittenForATeamOrCourseAnotherDeskDeleted)
{
    struct Case
    {
        const char *item;
        const char *keyField; // of the window's records
        int key;
        const char *rows;     // the grid of its rows, the field typed into
        const char *field;
        const char *table;    // the table of its rows and their owner
        const char *ownerField;
        const char *deleted;  // %1 the key
    };
    const Case cases[] = {
        {"miMldTeilnehmer", "IdNr", 501, "TeilnStDBGrid", "Name", "TeilnSt", "StIdNr",
         "DELETE FROM TeilnSt WHERE StIdNr = %1; DELETE FROM Teiln WHERE IdNr = %1"},
        {"miBahnBahnen", "BahnNr", 701, "BahnteilDBGrid", "BahnHm", "BahnTeil", "BahnNr",
         "DELETE FROM BahnTeil WHERE BahnNr = %1; DELETE FROM Bahnen WHERE BahnNr = %1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        const auto rowsLeft = [&] {
            return Rows(c.table, {QLatin1String(c.ownerField)}).count(QString::number(c.key));
        };
        QPointer<TChildForm> w = window(c.item);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->ChildDB.Locate(QLatin1String(c.keyField), c.key));
        settle();
        auto *grid = w->findChild<TPmDBGrid *>(QLatin1String(c.rows));
        ASSERT_NE(grid, nullptr);
        grid->setFocus();
        grid->SelectField(QLatin1String(c.field));
        typeKeys(QStringLiteral("1"));
        otherDesk().write(QString::fromLatin1(c.deleted).arg(c.key));
        typeKeys(QStringLiteral("23"));
        press(Qt::Key_Return);
        settle();
        const qsizetype boxes = messages.shown().size();
        ASSERT_GT(boxes, 0);
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        settle();
        messages.answer(mrYes, Translate(QStringLiteral("Aenderungen speichern?")));
        w->close();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        QStringList said;
        for (qsizetype i = boxes; i < messages.shown().size(); ++i)
            said << messages.shown().at(i).text;
        EXPECT_EQ(rowsLeft(), 0);
        EXPECT_EQ(runnersWithoutTeam(), 0);
        if (w) {
            // the save was refused, and said so: the window stays
            EXPECT_GE(said.size(), 2) << said.join(u'\n').toStdString();
            EXPECT_TRUE(said.last().contains(QStringLiteral("Daten wurden im Netzwerk geändert")))
                << said.join(u'\n').toStdString();
            messages.answer(mrNo, Translate(QStringLiteral("Aenderungen speichern?")));
            w->close();
            settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_FALSE(w);
        EXPECT_EQ(rowsLeft(), 0);
    }
}

// The club dialog's OK refused because another desk changed the club's
// place meanwhile, after the new address typed with it was written in the
// same transaction and taken back. The user types the other desk's place and
// clicks OK again: the club and the address are stored together, the club
// linked to that address, not to the one the refused OK wrote.
TEST_F(RefusedEdit, TheClubDialogStoresItsNewAddressAtTheOKAfterARefusal)
{
    auto *teams = static_cast<TRlyMldTeilnehmerForm *>(window("miMldTeilnehmer"));
    ASSERT_NE(teams, nullptr);
    const int club = 801;
    ASSERT_TRUE(teams->ChildDB.Locate(QStringLiteral("IdNr"), club));
    settle();
    AnotherDesk &desk = otherDesk();
    QStringList said;
    bool closed = false;
    whenModal<TClubForm>([&](TClubForm &dialog) {
        EXPECT_TRUE(activate(dialog));
        const auto typeInto = [&](const char *name, const QString &text) {
            auto *edit = dialog.findChild<QLineEdit *>(QLatin1String(name));
            edit->setFocus();
            edit->selectAll();
            typeKeys(text);
        };
        typeInto("fld_ClubOrt", QStringLiteral("Zug"));
        typeInto("fld_AdrName", QStringLiteral("Meier"));
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("btn_OK"));
        const qsizetype boxes = messages.shown().size();
        desk.write(QStringLiteral("UPDATE Club SET Ort = 'Baar', \"_ver\" = \"_ver\" + 1 WHERE ClubNr = %1").arg(club));
        ok->click();
        settle();
        for (qsizetype i = boxes; i < messages.shown().size(); ++i)
            said << messages.shown().at(i).text;
        EXPECT_TRUE(dialog.isVisible());
        if (dialog.isVisible()) {
            typeInto("fld_ClubOrt", QStringLiteral("Baar"));
            ok->click();
            settle();
        }
        closed = !dialog.isVisible();
        if (!closed)
            dialog.findChild<QPushButton *>(QStringLiteral("btn_Cancel"))->click();
    });
    teams->miMldClubEdit->trigger();
    settle();
    EXPECT_EQ(said.size(), 1) << said.join(u'\n').toStdString();
    EXPECT_TRUE(closed);
    const QStringList clubs =
        Rows("Club", {QStringLiteral("ClubNr"), QStringLiteral("Ort"), QStringLiteral("AdressIdNr")});
    QString link;
    for (const QString &row : clubs)
        if (row.startsWith(QStringLiteral("%1|").arg(club)))
            link = row.section(u'|', 2);
    EXPECT_TRUE(clubs.contains(QStringLiteral("%1|Baar|%2").arg(club).arg(link))) << clubs.join(u' ').toStdString();
    EXPECT_TRUE(
        Rows("Adress", {QStringLiteral("IdNr"), QStringLiteral("Name")}).contains(link + QStringLiteral("|Meier")))
        << "club linked to address " << link.toStdString();
}


// ---- Another desk on a slow share --------------------------------------------------------------
//
// The other desk enters teams through the program's data layer on a slow
// network share: each of its commits holds the event's write lock while it
// writes, for seconds (AnotherDesk::beginSlowCommit .. finishSlowCommit, or
// commitAgainAndAgain). The user's keys come as he types them, faster than
// the program takes them while it waits a moment for that lock (typeAhead),
// and he reads each box while the other desk goes on (whileShown).

class SlowDesk : public RefusedEdit
{
protected:
    // The boxes shown since `from`.
    QStringList saidSince(qsizetype from) const
    {
        QStringList said;
        for (qsizetype i = from; i < messages.shown().size(); ++i)
            said << messages.shown().at(i).text;
        return said;
    }
    static QString statusLine(QWidget *w) { return static_cast<QMainWindow *>(w)->statusBar()->currentMessage(); }
    // The rows of the file as they are once the other desk lets them be read
    // (it commits again and again).
    static QStringList storedRows(const char *table, const QStringList &fields)
    {
        for (int tries = 1;; ++tries) {
            try {
                return Rows(table, fields);
            } catch (const db::EDBEngineError &e) {
                if (e.ErrorCode() != db::ErrLocked || tries == 1000)
                    throw;
            }
        }
    }
    // The other desk's commit ends while the user reads the next box, and
    // the program finds its lock gone before he clicks it away.
    void commitEndsWhileTheBoxIsRead(AnotherDesk &desk)
    {
        messages.whileShown([&desk](const ShownMessage &) {
            EXPECT_TRUE(desk.finishSlowCommit());
            TLockWatch::Instance().Probe();
            settle();
        });
    }
    // The one word of another desk's lock, never a box naming a table.
    static void saidTheOneWord(const QStringList &boxes, const QString &statusLine)
    {
        for (const QString &box : boxes) {
            EXPECT_FALSE(box.contains(QStringLiteral("Datei:"))) << box.toStdString();
            EXPECT_FALSE(box.contains(QStringLiteral("gesperrt"))) << box.toStdString();
        }
        EXPECT_TRUE(boxes.contains(AnotherDeskWritesText()) || statusLine == AnotherDeskWritesText())
            << "boxes: " << boxes.join(u'|').toStdString() << " status line: " << statusLine.toStdString();
    }
};

// The user types "FastKat" into a category's long name while the other desk
// commits. The first key starts the edit, which meets the other desk's lock;
// the keys typed meanwhile go into the cell as well, none into a box. The
// cell shows the whole text, the status line the word of the lock; once the
// other desk is done Enter stores the whole text on the category typed into.
TEST_F(SlowDesk, KeysTypedWhileAnotherDeskCommitsAllLandInTheirCell)
{
    TChildForm *w = window("miMldKategorien");
    ASSERT_NE(w, nullptr);
    const int kat = 110;
    ASSERT_TRUE(w->ChildDB.Locate(QStringLiteral("KatNr"), kat));
    settle();
    const qint64 rowId = w->ChildDB.RecordId();
    const QStringList before = Rows("Kat", {QStringLiteral("KatNr"), QStringLiteral("KatLang")});
    AnotherDesk &desk = otherDesk();
    const qsizetype boxes = messages.shown().size();
    w->Grid->setFocus();
    w->Grid->SelectField(QStringLiteral("KatLang"));
    ASSERT_TRUE(desk.beginSlowCommit(9101));
    ASSERT_TRUE(desk.slowCommitTakesTheFile());
    typeAhead(*w, QStringLiteral("FastKat"));
    settle();
    EXPECT_EQ(shownInGrid(w->Grid, QStringLiteral("KatLang")), QStringLiteral("FastKat"));
    saidTheOneWord(saidSince(boxes), statusLine(w));
    EXPECT_TRUE(desk.finishSlowCommit());
    TLockWatch::Instance().Probe();
    settle();
    EXPECT_EQ(shownInGrid(w->Grid, QStringLiteral("KatLang")), QStringLiteral("FastKat")) << "once the lock is gone";
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(w->ChildDB.RecordId(), rowId);
    QStringList expected = before;
    for (QString &row : expected)
        if (row.startsWith(QStringLiteral("%1|").arg(kat)))
            row = QStringLiteral("%1|FastKat").arg(kat);
    EXPECT_EQ(Rows("Kat", {QStringLiteral("KatNr"), QStringLiteral("KatLang")}), expected);
    EXPECT_EQ(saidSince(boxes).filter(QStringLiteral("Datei:")), QStringList{});
}

// Two desks type new teams at the same time: the Enter of this one meets the
// other desk's transaction while it writes its rows, while its commit
// writes the file, or while it reads its list again after its save. The user
// reads the box while the other desk finishes and the program finds its lock
// gone. The box says the one word of the lock, the new team stays on screen
// as typed, the program goes on, and the next Enter stores the team whole,
// in a row of its own.
TEST_F(SlowDesk, ANewTeamWhoseSaveMeetsAnotherDeskStaysAndIsSavedWhole)
{
    auto *teams = static_cast<TRlyMldTeilnehmerForm *>(window("miMldTeilnehmer"));
    ASSERT_NE(teams, nullptr);
    AnotherDesk &desk = otherDesk();
    TPmDBGrid *grid = teams->ChildDBGrid;
    // what the other desk does when Enter comes; the club's cell is still
    // open (typed last) or the name's
    enum class Other { WritesRows, CommitsFile, ReadsList, CommitsFileClubOpen, ReadsListClubOpen };
    int id = 9200;
    for (const Other other : {Other::CommitsFileClubOpen, Other::WritesRows, Other::CommitsFile, Other::ReadsList,
                              Other::ReadsListClubOpen}) {
        const QString name = QStringLiteral("Neuteam%1").arg(int(other));
        SCOPED_TRACE(name.toStdString());
        const bool clubOpen = other == Other::CommitsFileClubOpen || other == Other::ReadsListClubOpen;
        grid->setFocus();
        press(Qt::Key_Insert);
        ASSERT_TRUE(eventually([&] { return teams->ChildDB.State() == db::dsInsert; }));
        QList<std::pair<const char *, QString>> cells{{"KatNr", QStringLiteral("H21")}, {"StBez", name}};
        cells.insert(clubOpen ? 2 : 1, {"ClubNr", QStringLiteral("O1")});
        for (auto [field, text] : cells) {
            grid->setFocus();
            grid->SelectField(QLatin1String(field));
            typeKeys(text);
            if (field != cells.last().first)
                press(Qt::Key_Tab);
        }
        const qsizetype boxes = messages.shown().size();
        if (other == Other::ReadsList || other == Other::ReadsListClubOpen) {
            ASSERT_TRUE(desk.beginSlowRead());
            messages.whileShown([&desk](const ShownMessage &) {
                EXPECT_TRUE(desk.finishSlowRead());
                TLockWatch::Instance().Probe();
                settle();
            });
        } else {
            // (the teams numbered next by this desk, max + 1, lie between)
            id += 100;
            ASSERT_TRUE(desk.beginSlowCommit(id));
            if (other != Other::WritesRows) {
                ASSERT_TRUE(desk.slowCommitTakesTheFile());
            }
            commitEndsWhileTheBoxIsRead(desk);
        }
        press(Qt::Key_Return);
        settle();
        ASSERT_TRUE(teams->isVisible());
        saidTheOneWord(saidSince(boxes), statusLine(teams));
        EXPECT_EQ(teams->ChildDB.State(), db::dsInsert);
        EXPECT_EQ(shownInGrid(grid, QStringLiteral("StBez")), name);
        EXPECT_EQ(Rows("Teiln", {QStringLiteral("StBez")}).filter(name), QStringList{});
        // Enter again: the team is saved whole, in a row of its own
        grid->setFocus();
        press(Qt::Key_Return);
        settle();
        const QStringList stored = Rows("Teiln", {QStringLiteral("IdNr"), QStringLiteral("StBez")}).filter(u'|' + name);
        ASSERT_EQ(stored.size(), 1) << stored.join(u' ').toStdString();
        EXPECT_EQ(runnersWithoutTeam(), 0);
        for (int peer = 9300; peer <= id; peer += 100)
            EXPECT_TRUE(Rows("Teiln", {QStringLiteral("IdNr"), QStringLiteral("StBez")}).contains(QStringLiteral("%1|Peer %1").arg(peer)));
        // the entry goes on with the team's runners: left for the next team
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        settle();
    }
}

// A new team's name typed while the other desk's commit holds the file: the
// list cannot be read meanwhile and says so, and is read anew once the lock
// is gone. The name typed, not yet in the new record, stays in its open
// cell, which keeps the keyboard: the user types on, Enter saves the team
// with its category, club and whole name.
TEST_F(SlowDesk, ANewTeamsNameTypedWhileTheListWaitsStaysInItsCell)
{
    auto *teams = static_cast<TRlyMldTeilnehmerForm *>(window("miMldTeilnehmer"));
    ASSERT_NE(teams, nullptr);
    AnotherDesk &desk = otherDesk();
    TPmDBGrid *grid = teams->ChildDBGrid;
    grid->setFocus();
    press(Qt::Key_Insert);
    ASSERT_TRUE(eventually([&] { return teams->ChildDB.State() == db::dsInsert; }));
    for (auto [field, text] : {std::pair{"KatNr", "H21"}, {"ClubNr", "O1"}}) {
        grid->SelectField(QLatin1String(field));
        typeKeys(QLatin1String(text));
        press(Qt::Key_Tab);
    }
    grid->SelectField(QStringLiteral("StBez"));
    settle();
    const qsizetype boxes = messages.shown().size();
    ASSERT_TRUE(desk.beginSlowCommit(9250));
    ASSERT_TRUE(desk.slowCommitTakesTheFile());
    typeAhead(*teams, QStringLiteral("Neuling"));
    settle();
    EXPECT_EQ(shownInGrid(grid, QStringLiteral("StBez")), QStringLiteral("Neuling"));
    ASSERT_EQ(statusLine(teams), TLockWatch::WaitingText()) << "the list read while the file is held";
    EXPECT_TRUE(desk.finishSlowCommit());
    TLockWatch::Instance().Probe();
    settle();
    EXPECT_NE(statusLine(teams), TLockWatch::WaitingText()) << "the list read anew";
    EXPECT_EQ(teams->ChildDB.State(), db::dsInsert);
    EXPECT_EQ(shownInGrid(grid, QStringLiteral("StBez")), QStringLiteral("Neuling"));
    typeKeys(QStringLiteral("s"));
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(Rows("Teiln", {QStringLiteral("StBez"), QStringLiteral("KatNr"), QStringLiteral("ClubNr")})
                  .filter(QStringLiteral("Neuling")),
              QStringList{QStringLiteral("Neulings|1|1")});
    EXPECT_TRUE(
        Rows("Teiln", {QStringLiteral("IdNr"), QStringLiteral("StBez")}).contains(QStringLiteral("9250|Peer 9250")));
    EXPECT_EQ(runnersWithoutTeam(), 0);
    EXPECT_EQ(saidSince(boxes), QStringList{});
}

// "Einfuegen" (Insert) while the other desk commits: the new row cannot be
// begun. That is said where the user looks, in a box with the one word, and
// the digits he typed for the new team's name meanwhile land in no row: the
// team the cursor stood on keeps every value, also after the lock and Enter.
TEST_F(SlowDesk, ARefusedNewRowIsSaidInABoxAndItsKeysLandInNoOtherRow)
{
    auto *teams = static_cast<TRlyMldTeilnehmerForm *>(window("miMldTeilnehmer"));
    ASSERT_NE(teams, nullptr);
    const int team = 401;
    ASSERT_TRUE(teams->ChildDB.Locate(QStringLiteral("IdNr"), team));
    settle();
    const QStringList fields{QStringLiteral("IdNr"), QStringLiteral("StartNr"), QStringLiteral("StBez"),
                             QStringLiteral("KatNr"), QStringLiteral("ClubNr")};
    const QStringList before = Rows("Teiln", fields);
    AnotherDesk &desk = otherDesk();
    teams->ChildDBGrid->setFocus();
    teams->ChildDBGrid->SelectField(QStringLiteral("StBez"));
    const qsizetype boxes = messages.shown().size();
    ASSERT_TRUE(desk.beginSlowCommit(9301));
    ASSERT_TRUE(desk.slowCommitTakesTheFile());
    typeAhead(*teams, Qt::Key_Insert);
    typeAhead(*teams, QStringLiteral("32"));
    settle();
    const QStringList said = saidSince(boxes);
    EXPECT_TRUE(said.contains(AnotherDeskWritesText())) << said.join(u'|').toStdString();
    saidTheOneWord(said, statusLine(teams));
    EXPECT_TRUE(desk.finishSlowCommit());
    TLockWatch::Instance().Probe();
    settle();
    press(Qt::Key_Return);
    settle();
    QStringList expected = before;
    expected << QStringLiteral("9301|9301|Peer 9301|1|1");
    QStringList stored = Rows("Teiln", fields);
    std::sort(expected.begin(), expected.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, expected);
    EXPECT_NE(shownInGrid(teams->ChildDBGrid, QStringLiteral("StBez")).left(1), QStringLiteral("3"));
}

// Every refusal by the other desk's commit in the team window says the one
// word of the lock, in a box or in the status line, never the database box
// naming the team or runner table; and nothing typed lands in a row. A text
// typed into a cell meanwhile, the keys as fast as the user types them,
// goes whole into the cell, none of its keys into a box: the refused first
// key says the lock in the status line alone. Once the other desk is done,
// Enter stores the whole text on the row typed into.
TEST_F(SlowDesk, EveryRefusalOfTheTeamWindowSaysTheOneWord)
{
    NavAppCfg->ShowStno = true;
    auto *teams = static_cast<TRlyMldTeilnehmerForm *>(window("miMldTeilnehmer"));
    ASSERT_NE(teams, nullptr);
    AnotherDesk &desk = otherDesk();
    // What the other desk's transaction holds while the user acts: the
    // write lock while it writes its rows (reads pass), the whole file while
    // its commit writes it.
    enum Held { RowsHeld = 1, FileHeld = 2, Both = 3 };
    // A text typed into a cell of the team or of its first runner: %1 the team.
    struct Typed
    {
        TPmDBGrid *grid;
        const char *field;
        const char *text;
        const char *table; // where it is stored, and the field of the team there
        const char *teamField;
        QString of(int team) const { return QString::fromLatin1(text).arg(team); }
    };
    const Typed teamName{teams->ChildDBGrid, "StBez", "Sperr%1", "Teiln", "IdNr"};
    const Typed startNumber{teams->ChildDBGrid, "StartNr", "7%1", "Teiln", "IdNr"};
    const Typed runnerName{teams->TeilnStDBGrid, "Name", "Sperr%1", "TeilnSt", "StIdNr"};
    const auto select = [](const Typed &t) {
        t.grid->setFocus();
        t.grid->SelectField(QLatin1String(t.field));
    };
    struct Case
    {
        const char *name;
        int team;                   // the team of the case, + 10 when the commit holds the file
        int held;                   // where the action is refused
        std::optional<Typed> typed; // typed while it commits
        bool typedFirst;            // ... or before it began
        std::function<void()> act;  // while it commits, after the keys typed
    };
    const auto enter = [] { press(Qt::Key_Return); };
    const auto remove = [&] { fromTheLoop([&] { teams->miDelete->trigger(); }); };
    const Case cases[] = {
        {"Name der Staffel", 402, Both, teamName, false, enter},
        {"Startnummer", 403, Both, startNumber, false, enter},
        {"Name des Laeufers", 404, Both, runnerName, false, enter},
        {"Name der Staffel, begonnen vor dem Sperren", 405, Both, teamName, true, enter},
        {"Neu", 406, FileHeld, std::nullopt, false, [&] { fromTheLoop([&] { teams->miInsert->trigger(); }); }},
        {"Loeschen", 407, RowsHeld, std::nullopt, false,
         [&] {
             messages.answer(mrYes, Translate(QStringLiteral("Staffel wirklich loeschen?")));
             remove();
         }},
        {"Loeschen", 407, FileHeld, std::nullopt, false, remove},
    };
    const QStringList fields{QStringLiteral("IdNr"), QStringLiteral("StBez"), QStringLiteral("StartNr")};
    const QStringList runnerFields{QStringLiteral("IdNr"), QStringLiteral("Name")};
    int id = 9400;
    for (const Case &c : cases)
        for (const bool fileHeld : {false, true}) {
            if (!(c.held & (fileHeld ? FileHeld : RowsHeld)))
                continue;
            SCOPED_TRACE(std::string(c.name) + (fileHeld ? ", die Datei beim Schreiben" : ", die Zeilen beim Schreiben"));
            const int team = c.team + (fileHeld ? 10 : 0);
            ASSERT_TRUE(teams->ChildDB.Locate(QStringLiteral("IdNr"), team));
            settle();
            if (c.typed && c.typedFirst) {
                select(*c.typed);
                typeKeys(c.typed->of(team));
            }
            const QStringList before = Rows("Teiln", fields);
            const QStringList runnersBefore = Rows("TeilnSt", runnerFields);
            const qsizetype boxes = messages.shown().size();
            ASSERT_TRUE(desk.beginSlowCommit(++id));
            if (fileHeld) {
                ASSERT_TRUE(desk.slowCommitTakesTheFile());
            }
            if (c.typed && !c.typedFirst) {
                select(*c.typed);
                typeAhead(*teams, c.typed->of(team));
                settle();
                EXPECT_EQ(saidSince(boxes), QStringList{}) << "a box took the keys typed";
                EXPECT_EQ(shownInGrid(c.typed->grid, QLatin1String(c.typed->field)), c.typed->of(team));
            }
            c.act();
            settle();
            saidTheOneWord(saidSince(boxes), statusLine(teams));
            EXPECT_TRUE(desk.finishSlowCommit());
            TLockWatch::Instance().Probe();
            settle();
            QStringList stored = Rows("Teiln", fields);
            stored.removeAll(QStringLiteral("%1|Peer %1|%1").arg(id));
            EXPECT_EQ(stored, before);
            EXPECT_EQ(Rows("TeilnSt", runnerFields).filter(QStringLiteral("Sperr")),
                      runnersBefore.filter(QStringLiteral("Sperr")));
            EXPECT_EQ(Rows("TeilnSt", runnerFields).size(), runnersBefore.size() + 2);
            if (c.typed) {
                // the lock gone, Enter stores the whole text on its row
                c.typed->grid->FocusCell();
                press(Qt::Key_Return);
                settle();
                const QString row = QStringLiteral("%1|%2").arg(team).arg(c.typed->of(team));
                EXPECT_TRUE(Rows(c.typed->table, {QLatin1String(c.typed->teamField), QLatin1String(c.typed->field)})
                                .contains(row))
                    << row.toStdString();
            }
            for (auto *grid : teams->findChildren<TPmDBGrid *>())
                grid->DropEditor();
            runGuarded([teams] { teams->CancelRecord(); });
            settle();
        }
}

// Two desks enter at the same time: the other desk commits new teams again
// and again, each commit holding the write lock a while, while the user types
// the names of teams in the team window and saves each with Enter, the keys
// as fast as he types them. Where the one word of the lock says that a save
// did not go through, he presses Enter again. Every name ends up whole on the
// team it was typed for, no other team holds it, every box is the one word,
// and every team of the other desk is there. RDESK_SLOW_DESK_TEAMS types
// more teams (4 in the suite).
TEST_F(SlowDesk, TwoDesksEnteringAtOnceKeepEveryTeamWhole)
{
    auto *teams = static_cast<TRlyMldTeilnehmerForm *>(window("miMldTeilnehmer"));
    ASSERT_NE(teams, nullptr);
    const int count = qEnvironmentVariableIsSet("RDESK_SLOW_DESK_TEAMS")
                          ? qEnvironmentVariableIntValue("RDESK_SLOW_DESK_TEAMS")
                          : 4;
    ASSERT_LE(count, kRecords);
    const QStringList before = Rows("Teiln", {QStringLiteral("IdNr"), QStringLiteral("StBez")});
    AnotherDesk &desk = otherDesk();
    const qsizetype boxes = messages.shown().size();
    ASSERT_TRUE(desk.commitAgainAndAgain(9600, 1200));
    int enters = 0;
    for (int n = 1; n <= count; ++n) {
        const int team = 400 + n;
        const QString name = QStringLiteral("Zug%1").arg(n);
        SCOPED_TRACE(name.toStdString());
        // (a move that meets the other desk's lock stays: the user goes there again)
        for (int tries = 0; teams->ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger() != team && tries < 100; ++tries) {
            runGuarded([&] { teams->ChildDB.Locate(QStringLiteral("IdNr"), team); });
            settle();
        }
        ASSERT_EQ(teams->ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), team);
        teams->ChildDBGrid->setFocus();
        teams->ChildDBGrid->SelectField(QStringLiteral("StBez"));
        typeAhead(*teams, name);
        typeAhead(*teams, Qt::Key_Return, QStringLiteral("\r"));
        settle();
        ++enters;
        const auto stored = [&] {
            return storedRows("Teiln", {QStringLiteral("IdNr"), QStringLiteral("StBez")})
                .contains(QStringLiteral("%1|%2").arg(team).arg(name));
        };
        for (int tries = 0; !stored() && tries < 100; ++tries) {
            // what the user sees before he tries again: his text, on its team
            EXPECT_EQ(teams->ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), team);
            EXPECT_EQ(shownInGrid(teams->ChildDBGrid, QStringLiteral("StBez")), name);
            QTest::qWait(100);
            teams->ChildDBGrid->FocusCell();
            typeAhead(*teams, Qt::Key_Return, QStringLiteral("\r"));
            settle();
            ++enters;
        }
        EXPECT_TRUE(stored());
    }
    const int theirs = desk.stopCommitting();
    EXPECT_GT(theirs, 0);
    TLockWatch::Instance().Probe();
    settle();
    // every name whole on its own team, and the other desk's teams beside them
    QStringList expected = before;
    for (QString &row : expected) {
        const int id = row.section(u'|', 0, 0).toInt();
        if (id > 400 && id <= 400 + count)
            row = QStringLiteral("%1|Zug%2").arg(id).arg(id - 400);
    }
    for (int id = 9600; id < 9600 + theirs; ++id)
        expected << QStringLiteral("%1|Peer %1").arg(id);
    QStringList stored = Rows("Teiln", {QStringLiteral("IdNr"), QStringLiteral("StBez")});
    std::sort(expected.begin(), expected.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, expected);
    for (const QString &box : saidSince(boxes))
        EXPECT_EQ(box, AnotherDeskWritesText());
    std::cout << "[          ] " << count << " teams with " << enters << " times Enter beside " << theirs
              << " teams of the other desk" << std::endl;
}
} // namespace
} // namespace rdesk::test
