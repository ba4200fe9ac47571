// A course file read with the window's default options: the courses made
// anew (mode 0) and the controls made anew. What either takes away that was
// typed between the reads (the description, kind and symbols of a control,
// the climbs of the parts, the courses of the category legs) is named in the
// log; a control that a course which stays or a spare-control pair still
// uses stays as it was; the same file read again writes nothing and names
// nothing.

#include "BahnImportWindowFixture.h"

#include "courses/descriptions/IOFSymbols.h"
#include "data/WKInterface.h"
#include "platform/db/Database.h"

#include <QSqlQuery>

using namespace rdesk;

namespace {

class CourseDefaultOptionsTest : public test::BahnImportWindowFixture
{
protected:
    // Course 1 "Eins" (start 1; part 1A 31 32, 2.5 km) and course 2 "Zwei"
    // (part 1A 41 42), read into the event without touching the controls.
    void readFirstCourses()
    {
        radio("rb_ImportPostenUse")->click();
        startImport("rb_CSV", 0,
                    courseFile({QStringLiteral("1;\"Eins\";1;120;1;1;"), QStringLiteral("1;1;A;2.50;;31;32;"),
                                QStringLiteral("//***"), QStringLiteral("2;\"Zwei\";1;120;1;1;"),
                                QStringLiteral("2;1;A;;;41;42;"), QStringLiteral("//***")}));
        ASSERT_EQ(window->Counts.CoursesInserted, 2);
        window->miReportEndeClick();
        // back to the window's default
        radio("rb_ImportPOstenNeu")->click();
    }

    QString courseFile(const QStringList &lines)
    {
        return writeFile(QStringLiteral("bahnen.csv"),
                         (CourseFileFormatLines(TInterfaceOptions{}) + QStringLiteral("\r\n") + lines.join(QStringLiteral("\r\n"))
                          + QStringLiteral("\r\n"))
                             .toUtf8());
    }

    // Types a control as the control network window stores it.
    void typeControl(int code, const QString &text, int kind, const QString &symbolC = {}, const QString &symbolF = {},
                     const QString &dimension = {})
    {
        db::Table t;
        t.SetDatabaseName(eventFolder(1));
        t.SetTableName(QStringLiteral("PosBes"));
        t.Open();
        if (t.Locate(QStringLiteral("CodeNr"), code)) {
            t.Edit();
        } else {
            t.Append();
            daten->SetPosBesDefaults(t);
            t.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(code);
        }
        t.FieldByName(QStringLiteral("PBes")).SetAsString(text);
        t.FieldByName(QStringLiteral("PTyp")).SetAsInteger(kind);
        t.FieldByName(QStringLiteral("IOFSymC")).SetAsString(symbolC);
        t.FieldByName(QStringLiteral("IOFSymF")).SetAsString(symbolF);
        t.FieldByName(QStringLiteral("IOFSymWert")).SetAsString(dimension);
        t.Post();
    }

    QString control(int code)
    {
        const QVariant text = value(eventFolder(1), QStringLiteral("PosBes"), QStringLiteral("CodeNr"), code, QStringLiteral("PBes"));
        return text.isValid() ? text.toString() : QStringLiteral("<none>");
    }

    // The log rows "text\tmessage" whose message is `message`.
    QStringList logRows(const QString &message)
    {
        QStringList rows;
        for (QString row : rowsOf(rkLine + 1)) {
            while (row.endsWith(u'\t'))
                row.chop(1);
            if (row.endsWith(u'\t' + Translate(message)))
                rows << row;
        }
        return rows;
    }

    int count(const QString &label)
    {
        for (const QString &row : rowsOf(rkLine + 2)) {
            const QStringList cells = row.split(u'\t');
            if (cells.size() > 2 && cells.at(0) == Translate(label))
                return cells.at(2).toInt();
        }
        return -1;
    }

    // `texts`, each with `message` as its log row.
    static QStringList rowsSaying(QStringList texts, const QString &message)
    {
        for (QString &text : texts)
            text += u'\t' + Translate(message);
        return texts;
    }

    // The codes that a course part (up to its first empty code), a course's
    // start or a spare-control pair (the control replaced) uses and that are
    // no control.
    QList<int> codesWithoutControl()
    {
        auto dbase = db::Database::open(eventFolder(1));
        QStringList uses{QStringLiteral("SELECT StartCodeNr FROM Bahnen"), QStringLiteral("SELECT CodeNr FROM PosReserv")};
        QList<int> missing;
        for (const QString &sql : uses) {
            QSqlQuery q = dbase->run(sql);
            while (q.next()) {
                if (q.value(0).toInt() > 0 && control(q.value(0).toInt()) == QStringLiteral("<none>"))
                    missing << q.value(0).toInt();
            }
        }
        QSqlQuery q = dbase->run(QStringLiteral("SELECT * FROM BahnTeil"));
        while (q.next()) {
            for (int i = 1; i <= 64; ++i) {
                const QVariant code = q.value(QStringLiteral("CodeNr%1").arg(i));
                if (code.isNull() || code.toInt() <= 0)
                    break;
                if (control(code.toInt()) == QStringLiteral("<none>"))
                    missing << code.toInt();
            }
        }
        return missing;
    }

    // Every row of the tables a read may write, with its version (the course
    // tables only with `courses`).
    QString versions(bool courses = true)
    {
        auto dbase = db::Database::open(eventFolder(1));
        QStringList out;
        QStringList tables{QStringLiteral("Kat"), QStringLiteral("PosBes"), QStringLiteral("PosReserv"), QStringLiteral("TeilnSt")};
        if (courses)
            tables << QStringLiteral("Bahnen") << QStringLiteral("BahnTeil");
        for (const QString &table : std::as_const(tables)) {
            QSqlQuery q = dbase->run(QStringLiteral("SELECT _rid, _ver FROM %1 ORDER BY _rid").arg(table));
            while (q.next())
                out << QStringLiteral("%1 %2 %3").arg(table, q.value(0).toString(), q.value(1).toString());
        }
        return out.join(u'\n');
    }
};

} // namespace

TEST_F(CourseDefaultOptionsTest, ControlsMadeAnewNameEachTypedValueAndKeepWhatCoursesAndSparePairsUse)
{
    ASSERT_TRUE(radio("rb_BahnNeu")->isChecked());
    ASSERT_TRUE(radio("rb_ImportPOstenNeu")->isChecked());
    const QString renewed = QStringLiteral("Angabe nicht uebernommen: Posten neu erzeugt");
    const QString takenAway = QStringLiteral("Angabe nicht uebernommen: Posten geloescht");
    const QString symbol = Translate(QStringLiteral("IOF-Symbol"));
    struct Case
    {
        int mode;
        bool secondCourseStays; // the course the file leaves out
    };
    for (const Case c : {Case{0, false}, Case{3, true}}) {
        SCOPED_TRACE(QStringLiteral("mode %1").arg(c.mode).toStdString());
        const QString ev = eventFolder(1);
        {
            auto dbase = db::Database::open(ev);
            for (const char *table : {"Bahnen", "BahnTeil", "PosBes", "PosReserv"})
                dbase->run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        }
        readFirstCourses();
        typeControl(1, QStringLiteral("Startpunkt"), 1);
        typeControl(31, QStringLiteral("Wasserloch"), 0, IOFSymText(35), IOFSymText(252), QStringLiteral("2\t3"));
        typeControl(41, QStringLiteral("Felsen"), 0);
        typeControl(20, QStringLiteral("Absperrung"), 2);
        typeControl(50, QStringLiteral("Hochsitz"), 0);
        typeControl(150, QStringLiteral("Ersatz"), 0);
        typeControl(60, QStringLiteral("Posten 60"), 0);
        addRow(ev, QStringLiteral("PosReserv"), {{"CodeNr", 50}, {"ReserveCodeNr", 150}});
        addRow(ev, QStringLiteral("PosReserv"), {{"CodeNr", 31}, {"ReserveCodeNr", 131}});

        // the file gives course 1 with 31 and a new code 33, and leaves
        // course 2 out
        const QString file = courseFile({QStringLiteral("1;\"Eins\";1;120;1;1;"), QStringLiteral("1;1;A;2.50;;31;33;"),
                                         QStringLiteral("//***")});
        startImport("rb_CSV", c.mode, file);
        ASSERT_TRUE(window->IsReportMode());

        // the controls of the file are made anew, each value typed for them
        // named
        EXPECT_EQ(control(1), QStringLiteral("Importiert"));
        EXPECT_EQ(value(ev, QStringLiteral("PosBes"), QStringLiteral("CodeNr"), 1, QStringLiteral("PTyp")).toInt(), 0);
        EXPECT_EQ(control(31), QStringLiteral("Importiert"));
        EXPECT_EQ(control(33), QStringLiteral("Importiert"));
        EXPECT_EQ(logRows(renewed),
                  rowsSaying({QStringLiteral("1 Beschreibung (Text): Startpunkt"), QStringLiteral("1 Typ: Start"),
                              QStringLiteral("31 Beschreibung (Text): Wasserloch"), QStringLiteral("31 %1 C: 35").arg(symbol),
                              QStringLiteral("31 %1 F: 252").arg(symbol),
                              QStringLiteral("31 %1 F %2: 2 3").arg(symbol, Translate(QStringLiteral("Wert")))},
                             renewed));

        // a spare-control pair keeps both its controls as they were
        EXPECT_EQ(control(50), QStringLiteral("Hochsitz"));
        EXPECT_EQ(control(150), QStringLiteral("Ersatz"));
        const QString spare = QStringLiteral("Posten wird noch als Reserveposten verwendet: nicht geloescht");
        EXPECT_EQ(logRows(spare), rowsSaying({QStringLiteral("50 Hochsitz"), QStringLiteral("150 Ersatz")}, spare));

        // the course left out: in mode 0 it goes, and so do its controls;
        // else they stay with it
        QStringList expectDeleted{QStringLiteral("20 Absperrung"), QStringLiteral("32 Importiert"),
                                  QStringLiteral("60 Posten 60")};
        if (c.secondCourseStays) {
            EXPECT_EQ(control(41), QStringLiteral("Felsen"));
            EXPECT_EQ(control(42), QStringLiteral("Importiert"));
            EXPECT_EQ(logRows(QStringLiteral("Posten wird noch in einer Bahn verwendet: nicht geloescht")).size(), 2);
        } else {
            EXPECT_EQ(control(41), QStringLiteral("<none>"));
            expectDeleted.insert(2, QStringLiteral("41 Felsen"));
            expectDeleted.insert(3, QStringLiteral("42 Importiert"));
        }
        EXPECT_EQ(logRows(QStringLiteral("Posten geloescht")), rowsSaying(expectDeleted, QStringLiteral("Posten geloescht")));
        EXPECT_EQ(logRows(takenAway), QStringList{QStringLiteral("20 Typ: Pflichtstrecke\t") + Translate(takenAway)});
        EXPECT_EQ(control(20), QStringLiteral("<none>"));
        EXPECT_EQ(count(QStringLiteral("Postens geloescht")), int(expectDeleted.size()));
        EXPECT_EQ(count(QStringLiteral("Postens neu erzeugt")), 2);

        // no pair and no part of a course points at a code that is no
        // control
        EXPECT_EQ(codesWithoutControl(), QList<int>());

        // the same file again: nothing written (mode 0 makes the courses
        // anew), nothing named
        const QString before = versions(c.mode != 0);
        window->miReportEndeClick();
        startImport("rb_CSV", c.mode, file);
        ASSERT_TRUE(window->IsReportMode());
        EXPECT_EQ(versions(c.mode != 0), before);
        EXPECT_TRUE(logRows(renewed).isEmpty() && logRows(takenAway).isEmpty() && logRows(QStringLiteral("Posten geloescht")).isEmpty())
            << qPrintable(rowsOf(rkLine + 1).join(u'\n'));
        EXPECT_EQ(count(QStringLiteral("Postens neu erzeugt")), 0);
        EXPECT_EQ(count(QStringLiteral("Postens geloescht")), 0);
        window->miReportEndeClick();
    }
}

TEST_F(CourseDefaultOptionsTest, ModeZeroNamesTheCoursesClimbsAndCoursesOfTheLegsItTakesAway)
{
    readFirstCourses();
    const QString ev = eventFolder(1);
    typeClimb(1, 1, QStringLiteral("A"), 40);
    typeClimb(2, 1, QStringLiteral("A"), 70);
    addRow(ev, QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H21"}, {"AnzL", 3}, {"BahnNr1", 1}, {"BahnNr2", 1}, {"BahnNr3", 2}});
    addRow(ev, QStringLiteral("Kat"), {{"KatNr", 2}, {"KatKurz", "D21"}, {"AnzL", 2}, {"BahnNr1", -1}, {"BahnNr2", -1}});

    // course 1 again with its codes and length but no climb; course 2 left
    // out
    const QString file = courseFile({QStringLiteral("1;\"Eins\";1;120;1;1;"), QStringLiteral("1;1;A;2.50;;31;32;"),
                                     QStringLiteral("//***")});
    startImport("rb_CSV", 0, file);
    ASSERT_TRUE(window->IsReportMode());
    EXPECT_EQ(logRows(QStringLiteral("Bahn geloescht")),
              rowsSaying({QStringLiteral("1 Eins"), QStringLiteral("2 Zwei")}, QStringLiteral("Bahn geloescht")));
    const QString climb = QStringLiteral("Steigung nicht uebernommen: keine Teilbahn laeuft diese Posten mehr");
    EXPECT_EQ(logRows(climb), rowsSaying({QStringLiteral("1 Eins: 1A 31 32: 40"), QStringLiteral("2 Zwei: 1A 41 42: 70")}, climb));
    // the length the file gives again is no loss
    EXPECT_TRUE(logRows(QStringLiteral("Laenge nicht uebernommen: keine Teilbahn laeuft diese Posten mehr")).isEmpty());
    const QString legs = QStringLiteral("Zuordnung der Bahnen zu den Strecken geloescht");
    EXPECT_EQ(logRows(legs), rowsSaying({QStringLiteral("H21: 1 1 2")}, legs));
    for (int leg = 1; leg <= 3; ++leg) {
        EXPECT_EQ(value(ev, QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr%1").arg(leg)).toInt(), -1);
    }

    // the same file again: the courses are made anew, nothing else is
    // written and nothing is lost
    const QString before = versions(false);
    window->miReportEndeClick();
    startImport("rb_CSV", 0, file);
    ASSERT_TRUE(window->IsReportMode());
    EXPECT_EQ(versions(false), before);
    EXPECT_EQ(logRows(QStringLiteral("Bahn geloescht")), rowsSaying({QStringLiteral("1 Eins")}, QStringLiteral("Bahn geloescht")));
    EXPECT_TRUE(logRows(climb).isEmpty() && logRows(legs).isEmpty()) << qPrintable(rowsOf(rkLine + 1).join(u'\n'));
}
