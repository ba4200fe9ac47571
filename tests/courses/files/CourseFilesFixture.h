/*
 * Builds courses, part rows and controls in a test event, runs imports on it and turns the stored
 * result into text that can be compared. The add and set helpers write through the shared table
 * members, while picture(), part() and countOf() open tables of their own, so reading does not
 * move the members' current rows. addCourse() has to come before setPart(), which edits only part
 * rows that already exist. import() returns a run that is already finished, ready for its counts
 * and log to be checked.
 */
#pragma once
// An event with courses, part rows and controls for the course-file tests,
// and a picture of the course tables to compare before and after a run.

#include "courses/files/BahnImport.h"
#include "courses/model/BahnDb.h"

#include "data/EventFixture.h"
#include "platform/Codec.h"

#include <QFile>

namespace rdesk::test {

class CourseFilesFixture : public EventFixture
{
protected:
    db::Table &bahnen = table(QStringLiteral("Bahnen"));
    db::Table &parts = table(QStringLiteral("BahnTeil"), QStringLiteral("TbNrVar"));
    db::Table &posBes = table(QStringLiteral("PosBes"));
    db::Table &kat = table(QStringLiteral("Kat"));

    void addCourse(int nr, const QString &bez, int anzTb, int anzVar, int start = -1, int ziel = 0)
    {
        bahnen.Refresh();
        bahnen.Append();
        // Defaults come first, so that the values set below win over them.
        daten().SetBahnenDefaults(bahnen);
        bahnen.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(nr);
        bahnen.FieldByName(QStringLiteral("Bez")).SetAsString(bez);
        bahnen.FieldByName(QStringLiteral("AnzTb")).SetAsInteger(anzTb);
        bahnen.FieldByName(QStringLiteral("AnzVar")).SetAsInteger(anzVar);
        bahnen.FieldByName(QStringLiteral("StartCodeNr")).SetAsInteger(start);
        bahnen.FieldByName(QStringLiteral("ZielStr")).SetAsInteger(ziel);
        bahnen.Post();
        parts.Refresh();
        // Brings the part rows in line with the counts: 2 parts of 3 variants give the rows 1A to
        // 2C. setPart() relies on them. The refresh before and after keeps the shared table in
        // step with rows written outside it.
        SyncCourseParts(daten(), parts, nr, nr, anzTb, anzVar);
        parts.Refresh();
    }

    void setPart(int nr, int tb, const QString &var, double km, int hm, const QList<int> &codes)
    {
        parts.Refresh();
        // A missing row ends only this helper, not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(parts.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{nr, tb, var}));
        parts.Edit();
        parts.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(km);
        parts.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(hm);
        // All 64 fields are written, so codes from an earlier call cannot remain: {31, 32, 40}
        // fills the first three and sets the other 61 to -1. Codes beyond the 64th are dropped.
        for (int i = 1; i <= 64; ++i)
            parts.FieldByName(QStringLiteral("CodeNr%1").arg(i)).SetAsInteger(i <= codes.size() ? codes.at(i - 1) : -1);
        parts.Post();
    }

    void addControl(int code, const QString &text = QStringLiteral("Posten"))
    {
        posBes.Append();
        daten().SetPosBesDefaults(posBes);
        posBes.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(code);
        posBes.FieldByName(QStringLiteral("PBes")).SetAsString(text);
        posBes.Post();
    }

    // Every course with its part rows (codes and lengths), every control
    // code, and the courses of the category legs, as one text.
    QString picture()
    {
        QStringList out;
        db::Table b, t, p, k;
        // The tuples hold pointers, so the loop sets up and opens the four local tables
        // themselves, not copies. The part rows are read through the index TbNrVar.
        for (auto [tab, name, index] : {std::tuple{&b, "Bahnen", ""}, std::tuple{&t, "BahnTeil", "TbNrVar"},
                                        std::tuple{&p, "PosBes", ""}, std::tuple{&k, "Kat", ""}}) {
            tab->SetDatabaseName(eventFolder);
            tab->SetTableName(QLatin1String(name));
            tab->SetIndexName(QLatin1String(index));
            tab->Open();
        }
        for (b.First(); !b.Eof(); b.Next()) {
            QStringList f;
            // Course 7 of makeCourses() gives "7|Herren; lang|1|150|2|3". Other fields of the
            // table are left out, so a change in them goes unnoticed by a comparison.
            for (const char *name : {"BahnNr", "Bez", "StartCodeNr", "ZielStr", "AnzTb", "AnzVar"})
                f << b.FieldByName(QLatin1String(name)).AsString();
            out << f.join(u'|');
        }
        // Rows are added in the order the table delivers them, so a changed order also counts as a
        // difference.
        for (t.First(); !t.Eof(); t.Next())
            out << partText(t);
        QStringList codes;
        for (p.First(); !p.Eof(); p.Next())
            codes << p.FieldByName(QStringLiteral("CodeNr")).AsString() + u':' + p.FieldByName(QStringLiteral("PBes")).AsString();
        // All controls share one line, as in "31:Posten 32:Posten".
        out << codes.join(u' ');
        for (k.First(); !k.Eof(); k.Next()) {
            QStringList legs;
            // Ten course numbers are listed for each category, whatever number of legs it has.
            for (int i = 1; i <= 10; ++i)
                legs << k.FieldByName(QStringLiteral("BahnNr%1").arg(i)).AsString();
            out << QStringLiteral("Kat ") + legs.join(u',');
        }
        return out.join(u'\n');
    }

    // "1A 2.5 km 40 m: 31 32" of the current part row.
    static QString partText(db::DataSet &t)
    {
        QStringList codes;
        for (int i = 1; i <= 64; ++i) {
            const int c = t.FieldByName(QStringLiteral("CodeNr%1").arg(i)).AsInteger();
            // The first code that is zero or negative ends the list; anything stored behind it
            // does not appear in the text.
            if (c <= 0)
                break;
            codes << QString::number(c);
        }
        // Part 1C of course 7 becomes "7/1C 2.5 km 10 m: 39 41 40". Ten significant digits keep
        // lengths such as 1.0005 whole without showing binary rounding noise.
        return t.FieldByName(QStringLiteral("BahnNr")).AsString() + u'/' + t.FieldByName(QStringLiteral("TbNr")).AsString()
               + t.FieldByName(QStringLiteral("Var")).AsString() + u' '
               + QString::number(t.FieldByName(QStringLiteral("BahnKm")).AsFloat(), 'g', 10) + QStringLiteral(" km ")
               + t.FieldByName(QStringLiteral("BahnHm")).AsString() + QStringLiteral(" m: ") + codes.join(u' ');
    }

    // The part row's text (see partText), empty when there is none.
    QString part(int nr, int tb, const QString &var)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName(QStringLiteral("BahnTeil"));
        t.Open();
        // All three fields are needed to find one row, as part numbers and letters repeat from
        // course to course.
        if (!t.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{nr, tb, var}))
            return {};
        return partText(t);
    }

    int countOf(const QString &tableName)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName(tableName);
        t.Open();
        return t.RecordCount();
    }

    QString writeLines(const QString &name, const QStringList &lines)
    {
        const QString path = folder.file(name);
        // EXPECT and not ASSERT, because ASSERT can be used only in functions that return nothing.
        // The path is returned even when writing failed.
        EXPECT_TRUE(writeTextLines(path, lines));
        return path;
    }

    // The default separator is the semicolon, so a file written with another one must be imported
    // with that one passed here.
    std::unique_ptr<TCourseImport> import(const QString &file, TCourseFileKind kind, int mode, bool controlsNew = false,
                                          QChar separator = QLatin1Char(';'))
    {
        TCourseImportOptions o;
        o.FileName = file;
        o.Kind = kind;
        o.Mode = mode;
        o.ControlsNew = controlsNew;
        o.Separator = separator;
        auto run = std::make_unique<TCourseImport>(daten(), eventFolder, o);
        // Runs at once, so the caller gets final counts; a rollback is not reported here and has
        // to be checked with RolledBack().
        run->Run();
        return run;
    }

    static QString logText(const TCourseImport &run)
    {
        QStringList rows;
        // One line per log row, text before message. The tests stream this into their checks,
        // where it is built only if the check fails.
        for (const TCourseImportRow &r : run.Log())
            rows << r.Text + QStringLiteral(" => ") + r.Message;
        return rows.join(u'\n');
    }
};

} // namespace rdesk::test
