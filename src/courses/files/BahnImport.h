#pragma once
// The course import: courses with their parts, variants and controls from
// the program's own course file (delimited or fixed width), from IOF XML
// course data of a course-setting program, or from an OCAD relay export.
//
// The import modes: 0 delete all courses (and the courses of every category
// leg) and create them anew, 1 change existing courses only, 2 add all as
// new courses, 3 add and change. Codes the file uses that are not controls
// are added.
//
// What mode 0 takes away is named in the log: each course deleted, each
// climb or length typed for a part that no part of the new courses keeps
// with the same codes (unless the file gives that value for every part),
// each category's courses of its legs, and with an OCAD file each runner's
// variant the file does not give again. A category, course or runner that
// ends as it was is not written.
//
// With "controls anew" the controls are made anew: a control the file uses
// gets the values of a new imported control, and one the file does not use
// is deleted, unless a course that stays or a spare-control pair (either
// side) still uses it; then it stays as it was and the log says why. Each
// value typed for a control that this takes away is a log row (code, field,
// value), and so is each control deleted. A control already as the import
// makes it is not written, so the same file read again writes no control.
//
// The whole run is one transaction: the deletions of mode 0, every course
// and part line and the controls are committed together at the end. An
// error that stops the run, or a file from which no course could be taken,
// leaves the event as it was (Run tells which). Lines that are refused are
// logged and skipped; the lines before and after them are imported.
//
// An OCAD relay export gives each category one course derived from its legs
// (OcadRelay.h). A category is replaced only when every line of it reads and
// fits the derived course; otherwise it keeps its course and variant strings
// (in mode 0 it is left without a course, unless the run is rolled back).
// The courses a replaced category ran go once no category runs them any
// more, and its runners the file does not name lose their old variant
// strings; the log says so for each. The new course takes the number of the
// course it replaces when that one goes (else the next automatic number), so
// a re-import keeps the category's course number; a derived course that is
// what the course it replaces already was leaves that course untouched. A
// part keeps a climb the file does not give (parts after the first) from the
// old part that ran the same codes, whatever its letter. A course or part
// line that leaves a value empty (name, start code, run-in, length, climb)
// keeps the course's or part's own; course data give no climb. When a course
// read again gives a part other codes, a length or climb left empty follows
// the codes it was typed for (the part of the same number first); a part of
// codes no part ran starts anew (one that had no codes keeps its own). A
// climb or length that no part keeps with its codes is named in the log,
// unless the file gives that value for every part of the course; the part
// rows a course loses are counted (PartsDeleted). Runners already given a
// variant that now runs other controls are named in the log. A course or
// part the file gives as it is counts as unchanged, and a category whose
// OCAD course stays as it was is not written.
//
// One course per course of the file: a course line for a course that an
// earlier block of the same file took (by number, or by name for a line
// without one) is refused in every mode, with its part lines.

#include "courses/files/BahnDatei.h"
#include "courses/files/OcadRelay.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace rdesk {

namespace db {
class Table;
} // namespace db

class TRlyWKDaten;

enum class TCourseFileKind { Csv = 0, Ssd = 1, Xml = 2, Ocad = 3 };

struct TCourseImportOptions
{
    QString FileName;
    TCourseFileKind Kind = TCourseFileKind::Csv;
    int Mode = 0;               // 0..3, see above
    bool ControlsNew = false;   // make the controls anew (see above)
    QChar Separator = QLatin1Char(';');
    QChar StringDelimiter = QLatin1Char('"');
};

struct TCourseImportCounts
{
    int CoursesInserted = 0, CoursesChanged = 0, CoursesFailed = 0;
    int LinesInFile = 0;   // course file and XML: courses (end lines); OCAD: lines
    int PartLines = 0;     // OCAD: part rows set up
    // Part rows the run made (a new course's, the parts and variants a
    // course line adds); part lines taken onto rows that were there; part
    // lines refused.
    int PartsInserted = 0, PartsChanged = 0, PartsFailed = 0;
    // Part rows taken away: by mode 0, by a course line's parts and
    // variants, with an OCAD course replaced.
    int PartsDeleted = 0;
    // Of the courses and parts changed: those the file gave as they were
    // (nothing written).
    int CoursesUnchanged = 0, PartsUnchanged = 0;
    int ControlsInserted = 0, ControlsFound = 0, ControlsFailed = 0;
    // "Controls anew": controls of the file whose typed values were reset,
    // controls deleted.
    int ControlsRenewed = 0, ControlsDeleted = 0;
    int AutoNumbers = 0;
    int StartNrAssigned = 0, StartNrFailed = 0; // OCAD
};

// One row of the import log.
struct TCourseImportRow
{
    enum Kind { Data, Title, Blank };
    Kind RowKind = Data;
    QString Text;
    QString Message; // translated
};

class TCourseImport
{
public:
    TCourseImport(TRlyWKDaten &daten, const QString &eventFolder, TCourseImportOptions options);
    ~TCourseImport();
    TCourseImport(const TCourseImport &) = delete;
    TCourseImport &operator=(const TCourseImport &) = delete;

    // The format test of a course file: the first two titles of both format
    // lines as the current language writes them. True for the other kinds.
    // A file that cannot be read: error and silent abort.
    bool FormatLinesOk();

    // XML: reads the whole document and refuses one of another kind
    // ("Die Datei enthaelt keine Bahndaten (CourseData):") and one that is
    // not well-formed ("Fehler in der XML-Datei:" with the scanner's reason),
    // each with an error box and a silent abort before anything is changed;
    // nothing for the other kinds. Run calls it when it has not run yet.
    void CheckDocument();

    // The whole import. Refusals before anything is changed (file unreadable,
    // XML of another document type or not well-formed, tables not to be had
    // exclusively) show
    // their message and end in a silent abort. A database error during the
    // run rolls everything back and passes on. A run that took no course is
    // rolled back with a message; RolledBack() tells.
    void Run();

    const TCourseImportCounts &Counts() const { return m_counts; }
    const QList<TCourseImportRow> &Log() const { return m_log; }
    bool RolledBack() const { return m_rolledBack; }
    // XML: the elements passed over.
    const QStringList &IgnoredTags() const { return m_ignored; }
    const TCourseImportOptions &Options() const { return m_options; }

    // Tests: runs before the commit.
    std::function<void()> BeforeCommit;

    // The single lines, for the readers (tables open, inside the run).
    bool ImportCourseLine(const QString &line);
    void ImportPartLine(const QString &line);

private:
    struct Tables;
    void readFile(QStringList &lines);
    void openTables();
    void closeTables();
    void deleteCourses();
    void readCourseLines(const QStringList &lines, bool xml);
    // A course read again: its part rows as they were, so that a length or
    // climb the file does not give follows the codes it was typed for, and
    // the runners whose variant now runs other controls are named.
    struct PartValues
    {
        bool found = false; // false: the part keeps its own
        double km = 0.0;
        int hm = -1;
    };
    // A part row: its codes up to the first empty one, length and climb.
    struct PartRow
    {
        QVector<int> codes;
        double km = 0.0;
        int hm = -1;
    };
    using PartRows = std::map<std::pair<int, QString>, PartRow>; // by part number and letter
    // The part rows of course `nr` as stored.
    PartRows readPartRows(int nr);
    void keepPartsBefore(int nr);
    PartValues valuesFollowingCodes(int tb, const QString &var, const QVector<int> &codes) const;
    // After a course block: the part rows the course line took away are
    // counted, values no part keeps are named, and so are the runners whose
    // variant now runs other controls.
    void settleParts();
    void logLostValues(const QString &course, const PartRows &before, const PartRows &now,
                       const std::function<bool(const std::pair<int, QString> &)> &climbGiven,
                       const std::function<bool(const std::pair<int, QString> &)> &kmGiven, bool madeAnew = false);
    void logMovedRunners(const QString &course, const PartRows &now);
    bool refuseCourseLine(const QString &line, const QString &reason);
    struct OcadRun;
    void readOcad(const QStringList &lines);
    void readOcadLegs(const QStringList &lines, OcadRun &run);
    void deriveOcadCourse(OcadRun &run, size_t from, size_t to);
    void keepOldCourses(OcadRun &run);
    void planOcadCourses(OcadRun &run);
    void createOcadCourses(OcadRun &run);
    void writeOcadResults(OcadRun &run);
    void dropReplacedCourses(OcadRun &run);
    // Whether a category leg other than those the run gives a new course
    // runs course `bahnNr`.
    bool usedBeyond(OcadRun &run, int bahnNr);
    void logLostOcadClimbs(OcadRun &run, int old, const QString &course);
    void clearUnlistedVariants(OcadRun &run);
    void logOcadLines(OcadRun &run);
    void logKept(const QString &text);
    // Mode 0: what it took away, once the lines are read.
    void keepModeZeroBefore();
    void settleModeZero();
    void settleModeZeroLegs();
    void settleModeZeroVariants();
    // "Controls anew": the controls of the file made anew, the others
    // deleted unless still used; nothing is written for a run that takes no
    // course.
    void renewControl(db::Table &p, int code);
    void settleControls();
    // Names each value of control `code` (the current row of `p`) that a
    // control the import makes would not have; the description only when
    // `withText`.
    void logControlValues(db::Table &p, int code, const QString &message, bool withText);
    void logRolledBack();
    void ensureControl(int code);
    // The values of a control the import makes, for code `code`.
    void setImportedControl(db::Table &p, int code);
    void log(const QString &text, const QString &message);
    void logRow(TCourseImportRow::Kind kind, const QString &text = {});
    QString importLogLine(const TCourseLine &c) const;
    int nextAutoNumber();

    TRlyWKDaten &m_daten;
    QString m_folder;
    TCourseImportOptions m_options;
    TCourseFileFormat m_format;
    std::unique_ptr<Tables> m_t;
    TCourseImportCounts m_counts;
    QList<TCourseImportRow> m_log;
    // Rows saying what the run takes away, with what they say instead when
    // it is rolled back (a category left without a course, a course deleted).
    QList<QPair<qsizetype, QString>> m_undoneWhenRolledBack;
    int m_current = -1;
    std::set<int> m_taken; // the courses a course line of this run has taken
    bool m_courseBefore = false; // the current course existed before its line
    PartRows m_partsBefore; // its part rows then
    std::set<std::pair<int, QString>> m_givenClimbs, m_givenKms; // the parts its block gave a climb, a length
    bool m_rolledBack = false;
    QStringList m_ignored;
    QList<QPair<QString, QString>> m_xmlProblems; // what the reader could not take
    QStringList m_xmlLines;
    QList<int> m_xmlControls;
    QMap<int, QString> m_xmlRefused; // course blocks not to be taken, with the reason
    bool m_scanned = false;
    std::set<int> m_fileCodes; // the codes the run made controls of
    QStringList m_freshControl; // the values of a control the import makes
    // Mode 0: the courses, their part rows and the courses of the category
    // legs as they were; the legs the run gave a course; the parts whose
    // climb and length the file gave (course, part, letter).
    std::map<int, std::pair<QString, PartRows>> m_coursesBefore;
    std::map<int, std::pair<QString, QVector<int>>> m_legsBefore;
    std::set<std::pair<int, int>> m_legsGiven;
    std::set<std::tuple<int, int, QString>> m_fileClimbs, m_fileKms;
    std::set<int> m_variantsGiven; // OCAD: the runners the run gave a variant
};

// The exclusive-access message of the import.
QString ExclusiveAccessText();

} // namespace rdesk
