#pragma once
// Course data of course-setting programs in IOF XML 2.0.3 (document element
// CourseData), turned into course-file lines.
//
// Every Course becomes a course block: the course line (number, name, start
// code, finish run-in, variants, parts), a line with the course's class
// names, one part line per part and variant, and the end line. Relay courses
// carry sections (CourseSection, the parts, numbered by CourseSectionId) with
// branches (CourseBranch, the variants, lettered by CourseBranchId); a section
// with fewer branches than the course has variants repeats them in the
// others (variant j runs branch j mod k, so a section without a fork holds
// its controls in every variant). A course without sections takes its
// variations (CourseVariation): a forked course given as the list of all its
// variations becomes parts with variants (CourseForks.h); one whose
// variations do not split into parts keeps them as the variants A, B, ... of
// a single part, as most course-setting programs write plain courses. A
// course whose parts would hold combinations that are no variation of the
// file (more than 10 variations with forks that depend on each other) is
// refused (RefusedCourses), so that no team can be given such a way. The
// codes of the event's Control list are collected as well.
//
// The lines use ";" as separator; texts of the document are written between
// double quotes (a quote inside doubled), so that a ";" in a name or id is
// read back whole. Part lines leave the course number empty (the course of
// the block), so that a course id that is no number keeps its parts.
// Lengths are read as metres (LegLength, DistanceToFinish; the unit
// attribute "km" or "ft" is honoured) and kept in km with their decimals.
//
// The reader checks the document type before anything else: a document type
// declaration or a document element other than CourseData stops the scan
// (WrongDocument() tells which name it found).

#include "courses/files/CourseForks.h"
#include "data/XMLAllg.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QVector>

namespace rdesk {

class TXMLImportCondes : public TXMLImport
{
public:
    TXMLImportCondes();

    void Reset() override;
    void StartTag(const QString &name, const TXmlAttributes &attributes) override;
    void EndTag(const QString &name) override;
    void EmptyTag(const QString &name, const TXmlAttributes &attributes) override;
    void Content(const QString &text) override;
    void DtdRead(const QString &rootName) override;

    // The course-file lines of the courses read so far.
    const QStringList &Lines() const { return m_lines; }
    // Codes of the event's controls (Control elements of CourseData), each once.
    const QList<int> &ControlCodes() const { return m_controls; }
    // The names of the elements passed over, sorted, each once.
    const QStringList &IgnoredTags() const { return m_ignored; }
    // The document's name when it is not CourseData (empty otherwise).
    const QString &WrongDocument() const { return m_wrongDocument; }
    // Number of course blocks written.
    int CourseCount() const { return m_courses; }

    // What the reader could not take, one row each: the text (course and
    // code) and the untranslated reason.
    struct Problem
    {
        QString text, reason;
    };
    const QList<Problem> &Problems() const { return m_problems; }
    // The course blocks (numbered from 0 in the order of Lines()) that are
    // not to be imported, with the untranslated reason. Their lines are
    // written all the same, so that the import can log and count them.
    const QMap<int, QString> &RefusedCourses() const { return m_refused; }

    bool Sectioned = true;

private:
    enum State { Outside = 0, InCourse = 1, InSection = 3, InBranch = 4, InVariation = 5, InControl = 6 };
    void ignore(const QString &name);
    void checkDocument(const QString &name);
    void clearBranch();
    void endCourse();
    struct Branch
    {
        QString id;
        double km = 0.0;
        QStringList codes;
        bool hasKm = false; // the document gives a leg length in it
    };
    struct Section
    {
        QString id;
        QList<Branch> branches;
    };
    // A part line; `hasKm` false: the document gives no length for the
    // part, and the line none (a length typed by hand stays).
    static QString partLine(const QString &part, const QString &letter, double km, bool hasKm, const QStringList &codes);
    // The part lines of the sections, each section filled up to `variants`.
    QStringList sectionLines(int variants) const;
    // The part lines of a course given as its variations split into parts.
    QStringList forkedLines(const TForkedCourse &course) const;

    int m_state = Outside;
    QString m_awaited;
    QString m_awaitedUnit;
    bool m_rootSeen = false;
    QString m_wrongDocument;

    // Current course.
    QString m_nrText, m_name, m_start, m_finish;
    QStringList m_classes;
    QList<Section> m_sectionList;
    QList<Branch> m_sectionBranches;
    QStringList m_variationLines;
    int m_sections = 0, m_maxBranches = 0, m_branches = 0, m_variations = 0;
    // Current section, branch or variation.
    QString m_sectionId, m_branchId;
    double m_branchKm = 0.0;
    bool m_branchHasKm = false;
    bool m_variationsHaveKm = false; // a leg length in any variation of the course
    QStringList m_codes;
    // the variations of the current course: codes, leg lengths, run-in
    QList<TCourseVariation> m_variationList;
    QVector<double> m_legKm;
    double m_variationFinishKm = -1.0;
    QList<Problem> m_problems;
    QMap<int, QString> m_refused;

    QStringList m_lines;
    QList<int> m_controls;
    QStringList m_ignored;
    int m_courses = 0;
};

// A length element's text in km: the number (point or comma as decimal
// separator) in the unit given ("m" when empty, "km", "ft"); 0 when it is
// no number.
double XmlLengthKm(const QString &text, const QString &unit);

} // namespace rdesk
