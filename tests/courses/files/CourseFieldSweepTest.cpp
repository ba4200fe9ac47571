// One table over every field that the course import writes (course file,
// IOF XML course data, OCAD relay export): a value typed in the program,
// then the same file read again through the import window where the file
// gives no value, the same value, or another value. No value and the same
// value keep what was typed and count nothing as changed; another value
// replaces it and counts its course or part as changed. Every run compares
// the whole course, part, category and runner tables, so a field the import
// writes that the table does not list shows up as a change nobody expected;
// the columns of the course file are those of the format lines the program
// writes.

#include "BahnImportWindowFixture.h"

#include "data/WKInterface.h"
#include "platform/db/Database.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <set>

using namespace rdesk;

namespace {

enum class Kind { Csv, Xml, Ocad };

const char *kindName(Kind k)
{
    return k == Kind::Csv ? "course file" : k == Kind::Xml ? "course data" : "OCAD relay export";
}

// The file has no place for the field.
const QString NoPlace = QStringLiteral("<no place>");

struct CourseField
{
    Kind kind;
    QString field;     // "Bahnen.Field" of the course, "BahnTeil.Field@1A" of its part 1A
    QVariant typed;    // typed in the program
    QString same;      // its text in the file (NoPlace: none)
    QVariant other;    // another value the file gives (invalid: none)
    QString otherText; // its text
    bool noValue;      // the file can leave it out
    QStringList alsoChanges = {}; // fields a change of this one changes with it
    QList<std::pair<QString, QVariant>> takes = {}; // what they then hold

    QString table() const { return field.section(u'.', 0, 0); }
    QString name() const { return field.section(u'.', 1).section(u'@', 0, 0); }
    QString part() const { return field.section(u'@', 1); }
};

QList<CourseField> courseFields()
{
    QList<CourseField> f;
    // course file: course 4 of one part, its part 1A with the codes 31, 32
    const Kind c = Kind::Csv;
    f << CourseField{c, "Bahnen.Bez", "Herren", "Herren", "Damen", "Damen", true}
      << CourseField{c, "Bahnen.StartCodeNr", 1, "1", 2, "2", true}
      << CourseField{c, "Bahnen.ZielStr", 120, "120", 130, "130", true}
      << CourseField{c, "BahnTeil.BahnKm@1A", 2.5, "2.5", 3.25, "3.25", true}
      << CourseField{c, "BahnTeil.BahnHm@1A", 40, "40", 50, "50", true}
      << CourseField{c, "BahnTeil.CodeNr2@1A", 32, "32", 35, "35", false};
    // course data: the same course (course id 3)
    const Kind x = Kind::Xml;
    f << CourseField{x, "Bahnen.Bez", "Herren", "Herren", "Damen", "Damen", true}
      << CourseField{x, "Bahnen.StartCodeNr", 1, "1", 2, "2", true}
      << CourseField{x, "Bahnen.ZielStr", 120, "120", 130, "130", true}
      << CourseField{x, "BahnTeil.BahnKm@1A", 2.5, "2500", 3.25, "3250", true}
      << CourseField{x, "BahnTeil.BahnHm@1A", 40, NoPlace, {}, {}, true}
      // the climb, which course data do not give, was typed for the old
      // codes: the part of other codes starts without one
      << CourseField{x, "BahnTeil.CodeNr2@1A", 32, "32", 35, "35", false, {"BahnTeil.BahnHm@1A"}, {{"BahnTeil.BahnHm@1A", 0}}};
    // OCAD: the course of category K1 (two legs running 31 32 33 50: parts
    // ending at 32 and at 50) with the leg distances 0.1 km; the file gives
    // the climb of the first part only. The course takes the category's
    // name, whatever it was called (not in the table).
    const Kind o = Kind::Ocad;
    f << CourseField{o, "Bahnen.StartCodeNr", 1, "1", 2, "2", true}
      << CourseField{o, "Bahnen.ZielStr", 150, "0.150", 200, "0.200", false, {"BahnTeil.BahnKm@2A"}}
      // the first part's climb is every variant's of the part
      << CourseField{o, "BahnTeil.BahnHm@1A", 120, "120", 130, "130", true, {"BahnTeil.BahnHm@1B"}}
      << CourseField{o, "BahnTeil.BahnHm@2A", 40, NoPlace, {}, {}, true}
      << CourseField{o, "BahnTeil.BahnKm@1A", 0.2, "0.100", 0.4, "0.300", false}
      << CourseField{o, "BahnTeil.CodeNr2@1A", 32, "32", 35, "35", false};
    return f;
}

class CourseFieldSweep : public test::BahnImportWindowFixture
{
protected:
    // The file of `kind` with the texts of `g` ("Table.Field" -> text; a
    // field not in it: no value).
    QByteArray file(Kind kind, const QHash<QString, QString> &g)
    {
        const auto text = [&](const char *field) { return g.value(QLatin1String(field)); };
        if (kind == Kind::Csv) {
            return (CourseFileFormatLines(TInterfaceOptions{})
                    + QStringLiteral("\r\n4;\"%1\";%2;%3;1;1;\r\n4;1;A;%4;%5;31;%6;\r\n//***\r\n")
                          .arg(text("Bahnen.Bez"), text("Bahnen.StartCodeNr"), text("Bahnen.ZielStr"),
                               text("BahnTeil.BahnKm@1A"), text("BahnTeil.BahnHm@1A"), text("BahnTeil.CodeNr2@1A")))
                .toUtf8();
        }
        if (kind == Kind::Xml) {
            const auto element = [&](const char *name, const char *field, const QString &prefix = {}) {
                return g.contains(QLatin1String(field))
                           ? QStringLiteral("<%1>%2%3</%1>").arg(QLatin1String(name), prefix, text(field))
                           : QString();
            };
            return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE CourseData SYSTEM \"IOFdata.dtd\">\n"
                                   "<CourseData><Course>%1<CourseId>3</CourseId><CourseSectionList>%2<CourseSection>"
                                   "<CourseSectionId>1</CourseSectionId><CourseBranch><CourseBranchId>A</CourseBranchId>"
                                   "<CourseControl><ControlCode>31</ControlCode>%3</CourseControl><CourseControl>"
                                   "<ControlCode>%4</ControlCode></CourseControl></CourseBranch></CourseSection>%5"
                                   "</CourseSectionList></Course></CourseData>\n")
                        .arg(element("CourseName", "Bahnen.Bez"), element("StartPointCode", "Bahnen.StartCodeNr", QStringLiteral("S")),
                             element("LegLength", "BahnTeil.BahnKm@1A"), text("BahnTeil.CodeNr2@1A"),
                             element("DistanceToFinish", "Bahnen.ZielStr")))
                .toUtf8();
        }
        QStringList lines;
        for (int leg = 1; leg <= 2; ++leg)
            lines << QStringLiteral("1;\"Staffel\";1.%1;x;%2;S%3;%4;31;0.100;%5;0.100;33;0.100;50;%6;F1")
                         .arg(leg)
                         .arg(text("BahnTeil.BahnHm@1A"), text("Bahnen.StartCodeNr"), text("BahnTeil.BahnKm@1A"),
                              text("BahnTeil.CodeNr2@1A"), text("Bahnen.ZielStr"));
        return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    }
    static const char *kindButton(Kind kind)
    {
        return kind == Kind::Csv ? "rb_CSV" : kind == Kind::Xml ? "rb_CondesXML" : "rb_OCAD";
    }

    // The course the fields stand in.
    int course(Kind kind)
    {
        return kind == Kind::Ocad ? reader()->scalar(QStringLiteral("SELECT BahnNr1 FROM Kat WHERE KatNr = 1")).toInt() : 4;
    }
    void type(Kind kind, const CourseField &f)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder(1));
        t.SetTableName(f.table());
        t.Open();
        ASSERT_TRUE(f.part().isEmpty() ? t.Locate(QStringLiteral("BahnNr"), course(kind))
                                       : t.Locate(QStringLiteral("BahnNr;TbNr;Var"),
                                                  QVariantList{course(kind), f.part().left(1).toInt(), f.part().mid(1)}))
            << f.field.toStdString();
        t.Edit();
        t.FieldByName(f.name()).SetValue(f.typed);
        t.Post();
    }
    db::Database *reader()
    {
        if (!m_reader)
            m_reader = db::Database::open(eventFolder(1));
        return m_reader.get();
    }
    // Every value of the tables a course import may write, by "Table.Field"
    // and the row's own key (a course or part made anew is the same row).
    using Snapshot = QHash<QString, QHash<QString, QString>>;
    Snapshot snapshot()
    {
        Snapshot out;
        const std::pair<const char *, const char *> tables[] = {{"Bahnen", "BahnNr"},
                                                                {"BahnTeil", "BahnNr || Var || TbNr"},
                                                                {"Kat", "KatNr"},
                                                                {"TeilnSt", "IdNr"}};
        for (const auto &[table, key] : tables) {
            QSqlQuery q = reader()->run(QStringLiteral("SELECT %1 AS rowkey, * FROM %2").arg(QLatin1String(key), QLatin1String(table)));
            while (q.next()) {
                const QSqlRecord r = q.record();
                const QString row = q.value(0).toString();
                for (int i = 1; i < r.count(); ++i) {
                    // a part row made anew is numbered anew
                    if (r.fieldName(i).startsWith(u'_') || (QLatin1String(table) == QLatin1String("BahnTeil") && r.fieldName(i) == QLatin1String("IdNr")))
                        continue;
                    out[QLatin1String(table) + u'.' + r.fieldName(i)][row] = q.value(i).toString();
                }
            }
        }
        return out;
    }
    // The fields changed in any row, with the part of a part field:
    // "BahnTeil.BahnHm@1A"; a field of another part than 1A or 2A as it is.
    static std::set<QString> changed(const Snapshot &before, const Snapshot &after)
    {
        std::set<QString> fields;
        for (auto it = after.begin(); it != after.end(); ++it) {
            const QHash<QString, QString> &was = before.value(it.key());
            QStringList rows = it.value().keys() + was.keys();
            rows.removeDuplicates();
            for (const QString &row : std::as_const(rows)) {
                if (was.value(row, NoPlace) == it.value().value(row, NoPlace))
                    continue;
                const bool part = it.key().startsWith(QLatin1String("BahnTeil."));
                fields.insert(part ? it.key() + u'@' + row.right(1) + row.mid(row.size() - 2, 1) : it.key());
            }
        }
        return fields;
    }
    QString valueOf(const Snapshot &s, Kind kind, const CourseField &f)
    {
        const QString nr = QString::number(course(kind));
        const QString row = f.part().isEmpty() ? nr : nr + f.part().mid(1) + f.part().left(1);
        return s.value(f.table() + u'.' + f.name()).value(row);
    }
    static QString shownValue(const QVariant &v, const QVariant &like)
    {
        if (like.typeId() == QMetaType::Double)
            return QString::number(v.toDouble());
        return v.toString();
    }
    // The "Geaendert" count of the summary row `label`.
    QString changedCount(const QString &label)
    {
        for (const QString &row : rowsOf(rkLine + 2)) {
            const QStringList cells = row.split(u'\t');
            if (cells.value(0) == Translate(label))
                return cells.value(2);
        }
        return QStringLiteral("<no row>");
    }

    std::shared_ptr<db::Database> m_reader;
};

TEST_F(CourseFieldSweep, AFileReadAgainKeepsWhatItDoesNotGiveAndCountsOnlyWhatItChanges)
{
    // The course file is the one the program writes: its columns are
    // placed in the table (course line: number, name, start, run-in,
    // variants, parts; part line: number, part, letter, length, climb,
    // codes).
    const QStringList formatLines = CourseFileFormatLines(TInterfaceOptions{}).split(QStringLiteral("\r\n"));
    ASSERT_EQ(formatLines.size(), 2);
    EXPECT_EQ(formatLines.at(0).split(u';').size(), 6) << "the course line has columns the sweep does not know";
    EXPECT_EQ(formatLines.at(1).split(u';').size(), 5 + 10 + 1) << "the part line has columns the sweep does not know";

    // the category, team and runners of the OCAD file
    const QString ev = eventFolder(1);
    addRow(ev, QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "K1"}, {"AnzL", 2}});
    addRow(ev, QStringLiteral("Teiln"), {{"IdNr", 1}, {"StartNr", 1}, {"KatNr", 1}, {"ClubNr", 1}});
    for (int leg = 1; leg <= 2; ++leg)
        addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", leg}, {"StIdNr", 1}, {"LNr", leg}});

    const QList<CourseField> fields = courseFields();
    for (const Kind kind : {Kind::Csv, Kind::Xml, Kind::Ocad}) {
        SCOPED_TRACE(kindName(kind));
        QList<CourseField> mine;
        QHash<QString, QString> texts; // the file that gives every field as it is
        QHash<QString, QVariant> expected;
        for (const CourseField &f : fields) {
            if (f.kind != kind)
                continue;
            mine << f;
            if (f.same != NoPlace)
                texts[f.field] = f.same;
            expected[f.field] = f.typed;
        }
        const QString path = writeFile(QStringLiteral("sweep.txt"), file(kind, texts));
        // the course as the file first brings it, then typed
        startImport(kindButton(kind), 3, path);
        ASSERT_TRUE(window->IsReportMode());
        for (const CourseField &f : std::as_const(mine))
            type(kind, f);

        const auto check = [&](const char *what, const QHash<QString, QString> &given, const QStringList &changes = {},
                               const QStringList &mayChange = {}) {
            SCOPED_TRACE(what);
            const Snapshot before = snapshot();
            startImport(kindButton(kind), 3, writeFile(QStringLiteral("sweep.txt"), file(kind, given)));
            const Snapshot after = snapshot();
            const QString log = rowsOf(rkLine + 1).join(u'\n');
            std::set<QString> unexpected = changed(before, after);
            for (const QString &field : changes)
                EXPECT_EQ(unexpected.erase(field), 1u) << field.toStdString() << " did not change\n" << qPrintable(log);
            for (const QString &may : mayChange)
                unexpected.erase(may);
            EXPECT_TRUE(unexpected.empty()) << "changed as well: "
                                            << QStringList(unexpected.begin(), unexpected.end()).join(u' ').toStdString();
            for (const CourseField &f : std::as_const(mine))
                EXPECT_EQ(shownValue(valueOf(after, kind, f), f.typed), shownValue(expected.value(f.field), f.typed))
                    << f.field.toStdString();
            // OCAD derives each category's course anew from the legs: a
            // course that comes out as it was stays and counts as unchanged,
            // any other replaces it as a new course under its number
            if (kind == Kind::Ocad) {
                EXPECT_EQ(window->Counts.CoursesInserted, changes.isEmpty() ? 0 : 1) << qPrintable(log);
                EXPECT_EQ(window->Counts.CoursesUnchanged, changes.isEmpty() ? 1 : 0) << qPrintable(log);
                return;
            }
            for (const char *table : {"Bahnen", "BahnTeil"}) {
                const bool own = std::any_of(changes.begin(), changes.end(),
                                             [&](const QString &c) { return c.startsWith(QLatin1String(table) + u'.'); });
                EXPECT_EQ(changedCount(QLatin1String(table) == QLatin1String("Bahnen") ? QStringLiteral("Bahnen")
                                                                                        : QStringLiteral("Teilbahnen")),
                          own ? QStringLiteral("1") : QStringLiteral("0"))
                    << table << '\n' << qPrintable(rowsOf(rkLine + 2).join(u'\n'));
            }
        };

        check("the same values", texts);
        QHash<QString, QString> none = texts;
        QStringList left;
        for (const CourseField &f : std::as_const(mine)) {
            if (f.noValue) {
                none.remove(f.field);
                left << f.field;
            }
        }
        check(qPrintable(QStringLiteral("no value for ") + left.join(QStringLiteral(", "))), none);
        // One field after the other takes another value, one field of each
        // table in a run (each counts its own row).
        QMap<QString, QList<CourseField>> byTable;
        for (const CourseField &f : std::as_const(mine))
            if (f.other.isValid())
                byTable[f.table()] << f;
        for (qsizetype i = 0;; ++i) {
            QStringList changes, mayChange;
            for (const QList<CourseField> &table : std::as_const(byTable)) {
                if (i >= table.size())
                    continue;
                const CourseField &f = table.at(i);
                texts[f.field] = f.otherText;
                expected[f.field] = f.other;
                changes << f.field;
                mayChange << f.alsoChanges;
                for (const auto &[field, value] : f.takes)
                    expected[field] = value;
            }
            if (changes.isEmpty())
                break;
            check(qPrintable(QStringLiteral("another value for ") + changes.join(QStringLiteral(", "))), texts, changes,
                  mayChange);
        }
    }
}

} // namespace
