/*
 * Reads course XML as a stream of tag and text events and builds course-file lines from it.
 * m_state tracks the enclosing element, and StartTag sets m_awaited when the text of an element is
 * wanted, so that Content knows where to store it. EndTag moves finished branches and variations
 * into the course's lists, and endCourse turns those into one block of lines. The fields of the
 * current branch are shared by sections, branches and variations, so clearBranch must run whenever
 * one of them opens. Reset must precede a new document, because lines, problems and refusals
 * accumulate over courses.
 */
#include "courses/files/XMLCondes.h"

#include "courses/files/BahnDatei.h"
#include "data/PostenCode.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>

namespace rdesk {

namespace {

// Compares without regard to case, so every element and unit test here accepts "coursedata" as
// well as "CourseData".
bool is(const QString &name, const char *element)
{
    return name.compare(QLatin1String(element), Qt::CaseInsensitive) == 0;
}

// The number of a code text: its digits after any leading letters ("S1" -> 1).
int codeNumber(const QString &text)
{
    QString t = text.trimmed();
    while (!t.isEmpty() && !t.at(0).isDigit())
        t.remove(0, 1);
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v : -1;
}

// A control code as the program keeps it: digits only.
bool isCodeNumber(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    // The digit test is needed besides toInt, which also accepts a sign or surrounding blanks, as
    // in "+31".
    return ok && v > 0 && v <= 32767 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Doubles inner quotes before adding the outer ones, so that a"b becomes "a""b".
QString quoted(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

// Elements whose text may be stored. Whether a given occurrence is read depends on the state,
// which StartTag checks; a name added here needs a branch there and another in Content.
constexpr const char *kTextElements[] = {"CourseId",        "CourseName",      "ClassShortName", "StartPointCode",
                                         "DistanceToFinish", "CourseSectionId", "CourseBranchId", "ControlCode",
                                         "LegLength"};

} // namespace

// Accepts a decimal comma: "2,5" with unit "km" gives 2.5. Negative, non-finite or very large
// numbers give 0, like text that is no number, so callers cannot tell these from a real zero. The
// upper limit applies to the number as written, before the unit is converted.
double XmlLengthKm(const QString &text, const QString &unit)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0.0 || v > 1e7)
        return 0.0;
    if (is(unit, "km"))
        return v;
    if (is(unit, "ft"))
        return v * 0.0003048;
    // An empty or unknown unit counts as metres: "350" gives 0.35.
    return v / 1000.0;
}

TXMLImportCondes::TXMLImportCondes() = default;

// Course and branch fields are not cleared here, since StartTag clears them when the next course,
// section, branch or variation opens.
void TXMLImportCondes::Reset()
{
    TXMLImport::Reset();
    m_state = Outside;
    m_awaited.clear();
    m_rootSeen = false;
    m_wrongDocument.clear();
    m_lines.clear();
    m_controls.clear();
    m_ignored.clear();
    m_problems.clear();
    m_refused.clear();
    m_courses = 0;
}

// Keeps the list sorted by binary search, so both the search and the duplicate test must ignore
// case in the same way. The first spelling met is the one that stays.
void TXMLImportCondes::ignore(const QString &name)
{
    const auto less = [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(m_ignored.begin(), m_ignored.end(), name, less);
    if (it != m_ignored.end() && it->compare(name, Qt::CaseInsensitive) == 0)
        return;
    m_ignored.insert(it, name);
}

void TXMLImportCondes::checkDocument(const QString &name)
{
    if (is(name, "CourseData"))
        return;
    // Stored before the throw, so that the name can still be read after the scan has been aborted.
    m_wrongDocument = name;
    throw ESilentAbort();
}

void TXMLImportCondes::DtdRead(const QString &rootName)
{
    TXMLImport::DtdRead(rootName);
    checkDocument(rootName);
}

// A run-in of -1 means that the variation gave no DistanceToFinish; lengths that were read are
// never negative, so the two cannot be confused.
void TXMLImportCondes::clearBranch()
{
    m_codes.clear();
    m_legKm.clear();
    m_variationFinishKm = -1.0;
    m_branchId.clear();
    m_branchKm = 0.0;
    m_branchHasKm = false;
}

// Ignoring an element only records its name and leaves the state alone, so known elements nested
// in an unknown one are still read as if they stood directly in its parent.
void TXMLImportCondes::StartTag(const QString &name, const TXmlAttributes &attributes)
{
    // Any new tag ends the wait for text, so text that follows a child element is not credited to
    // the element before it.
    m_awaited.clear();
    if (!m_rootSeen) {
        m_rootSeen = true;
        checkDocument(name);
        return; // the document element is read, not ignored
    }
    for (const char *e : kTextElements) {
        if (is(name, e)) {
            // Text elements count in the states that read them.
            const bool inCourse = m_state == InCourse;
            const bool inPart = m_state == InBranch || m_state == InVariation;
            bool wanted = false;
            if (is(name, "CourseId") || is(name, "CourseName") || is(name, "ClassShortName"))
                wanted = inCourse;
            else if (is(name, "StartPointCode") || is(name, "DistanceToFinish"))
                wanted = inCourse || m_state == InVariation;
            else if (is(name, "CourseSectionId"))
                wanted = m_state == InSection;
            else if (is(name, "CourseBranchId"))
                wanted = m_state == InBranch;
            else if (is(name, "ControlCode"))
                wanted = inPart || m_state == InControl;
            else if (is(name, "LegLength"))
                wanted = inPart;
            // Away from its proper place a text element is listed as ignored, for instance a
            // LegLength directly under Course.
            if (wanted) {
                m_awaited = QLatin1String(e);
                m_awaitedUnit = attributes.Value(QStringLiteral("unit"));
                return;
            }
            ignore(name);
            return;
        }
    }
    // A course opens only from Outside, so a Course inside another one is ignored and cannot wipe
    // the data collected so far.
    if (m_state == Outside && is(name, "Course")) {
        m_nrText.clear();
        m_name.clear();
        m_start.clear();
        m_finish.clear();
        m_classes.clear();
        m_sectionList.clear();
        m_sectionBranches.clear();
        m_variationLines.clear();
        m_variationList.clear();
        m_sections = m_maxBranches = m_branches = m_variations = 0;
        m_variationsHaveKm = false;
        m_state = InCourse;
    } else if (m_state == Outside && is(name, "Control")) {
        m_state = InControl;
    } else if (m_state == InCourse && is(name, "CourseSection")) {
        // A section starts its branch count and list afresh, while m_maxBranches is kept because
        // it spans all sections of the course.
        clearBranch();
        m_sectionId.clear();
        m_sectionBranches.clear();
        m_branches = 0;
        ++m_sections;
        m_state = InSection;
    } else if (m_state == InSection && is(name, "CourseBranch")) {
        clearBranch();
        ++m_branches;
        m_state = InBranch;
    } else if (m_state == InCourse && is(name, "CourseVariation")) {
        clearBranch();
        ++m_variations;
        m_state = InVariation;
    } else if ((m_state == InCourse && (is(name, "CourseLength") || is(name, "CourseClimb")))) {
        // recognised; the course's own length and climb come from its parts
    } else if ((m_state == InCourse && is(name, "CourseSectionList"))
               || ((m_state == InBranch || m_state == InVariation) && is(name, "CourseControl"))
               || (m_state == InVariation && (is(name, "CourseLength") || is(name, "CourseClimb")))) {
        // containers of what is read: not ignored
    } else {
        ignore(name);
    }
}

// An empty element opens no state and counts nothing: an empty CourseBranch adds no branch to its
// section and is only listed as ignored.
void TXMLImportCondes::EmptyTag(const QString &name, const TXmlAttributes &)
{
    m_awaited.clear();
    if (!m_rootSeen) {
        // An empty document element: nothing follows it, so it is only
        // noted (the scanner passes on what this hook raises).
        m_rootSeen = true;
        if (!is(name, "CourseData"))
            m_wrongDocument = name;
    }
    ignore(name);
}

void TXMLImportCondes::Content(const QString &text)
{
    if (m_awaited.isEmpty())
        return;
    const QString t = text.trimmed();
    const QString &e = m_awaited;
    if (is(e, "CourseId")) {
        bool ok = false;
        const int id = t.toInt(&ok);
        // Numeric ids are shifted up by one, so "0" becomes course 1. Other texts, and ids from
        // 32766 on, are kept unchanged.
        m_nrText = ok && id < 32766 ? QString::number(id + 1) : t;
    } else if (is(e, "CourseName")) {
        m_name = t;
    } else if (is(e, "ClassShortName")) {
        if (!m_classes.contains(t))
            m_classes.append(t);
    } else if (is(e, "StartPointCode")) {
        // The first usable start code wins. A text without a number leaves the field empty, so a
        // later StartPointCode can still fill it.
        if (m_start.isEmpty()) {
            const int code = codeNumber(t);
            m_start = code >= 0 ? QString::number(code) : QString();
        }
    } else if (is(e, "DistanceToFinish")) {
        // In a variation the run-in is kept for SplitCourseVariations as well. The first run-in
        // met in the course also becomes the finish value of its course line, in whole metres:
        // 0.35 km gives "350".
        if (m_state == InVariation)
            m_variationFinishKm = XmlLengthKm(t, m_awaitedUnit);
        if (m_finish.isEmpty())
            m_finish = QString::number(std::lround(XmlLengthKm(t, m_awaitedUnit) * 1000.0));
    } else if (is(e, "CourseSectionId")) {
        m_sectionId = t;
    } else if (is(e, "CourseBranchId")) {
        m_branchId = t;
    } else if (is(e, "ControlCode")) {
        // The control list drops leading letters and accepts 1 to 999, so "K31" is collected as
        // 31. The same text inside a branch or variation is reported as a problem instead.
        if (m_state == InControl) {
            const int code = codeNumber(t);
            if (code > 0 && code <= 999) {
                if (!m_controls.contains(code))
                    m_controls.append(code);
            } else {
                m_problems.append({t, QStringLiteral("Postencode ist keine Zahl: nicht importiert")});
            }
        } else if (!isCodeNumber(t)) {
            // a part keeps the codes it can hold; the others are listed
            m_problems.append({m_name + QStringLiteral(": ") + t, QStringLiteral("Postencode ist keine Zahl: nicht importiert")});
        } else {
            // m_codes and m_legKm grow together, so that each code has its leg length at the same
            // index.
            m_codes.append(t);
            m_legKm.append(0.0);
        }
    } else if (is(e, "LegLength")) {
        const double km = XmlLengthKm(t, m_awaitedUnit);
        m_branchKm += km;
        m_branchHasKm = true;
        if (m_state == InVariation)
            m_variationsHaveKm = true;
        // A leg belongs to the last code accepted, so ControlCode must come before its LegLength.
        // If a code was rejected, its leg is added to the previous control: 200 m to control 31
        // and 100 m to a rejected code leave 0.3 km at 31. Before the first accepted code, only
        // the branch total grows.
        if (!m_legKm.isEmpty())
            m_legKm.last() += km;
    }
}

// Part 1, variant A with controls 31 and 32 and no length gives ;"1";"A";;;"31";"32"; with the
// length and climb fields empty.
QString TXMLImportCondes::partLine(const QString &part, const QString &letter, double km, bool hasKm,
                                   const QStringList &codes)
{
    // The course number is left empty: it stands for the course of the
    // block, also when the document's course id is no number. The climb is
    // left empty too: course data give none for a part, and one typed by
    // hand stays (as does a length where the document gives no leg length).
    QString line = u';' + quoted(part) + u';' + quoted(letter) + u';' + (hasKm ? FormatCourseKm(km) : QString())
                   + QStringLiteral(";;");
    for (const QString &code : codes)
        line += quoted(code) + u';';
    return line;
}

QStringList TXMLImportCondes::sectionLines(int variants) const
{
    QStringList lines;
    QList<Section> sections = m_sectionList;
    if (!m_sectionBranches.isEmpty())
        sections << Section{m_sectionId, m_sectionBranches}; // a section the document did not close
    for (const Section &s : std::as_const(sections)) {
        // Branches lettered A, B, ... in order: the letters after them run
        // the branches again.
        bool lettered = true;
        // Ids must be exactly A, B, ... in document order, ignoring case. With other ids, or more
        // than MaxVariants branches, the section gets no repeated lines.
        for (qsizetype j = 0; j < s.branches.size() && lettered; ++j)
            lettered = j < MaxVariants && s.branches.at(j).id.compare(VariantLetter(int(j + 1)), Qt::CaseInsensitive) == 0;
        for (const Branch &b : s.branches)
            lines << partLine(s.id, b.id, b.km, b.hasKm, b.codes);
        if (!lettered || s.branches.isEmpty())
            continue;
        // With branches A and B in a course of 4 variants, C (index 2) repeats A and D (index 3)
        // repeats B.
        for (qsizetype j = s.branches.size(); j < variants && j < MaxVariants; ++j) {
            const Branch &b = s.branches.at(j % s.branches.size());
            lines << partLine(s.id, VariantLetter(int(j + 1)), b.km, b.hasKm, b.codes);
        }
    }
    return lines;
}

QStringList TXMLImportCondes::forkedLines(const TForkedCourse &course) const
{
    QStringList lines;
    for (qsizetype t = 0; t < course.Parts.size(); ++t) {
        for (qsizetype j = 0; j < course.Parts.at(t).size(); ++j) {
            const TForkedCourse::PartVariant &pv = course.Parts.at(t).at(j);
            QStringList codes;
            for (int code : pv.Codes)
                codes << QString::number(code);
            // One leg length anywhere in the course's variations gives every part a length, even
            // when it is 0.
            lines << partLine(QString::number(t + 1), VariantLetter(int(j + 1)), pv.Km, m_variationsHaveKm, codes);
        }
    }
    return lines;
}

// Sections take precedence: if the course has at least one, its variations are not written. The
// block always has the same order: course line, class line, part lines, end line.
void TXMLImportCondes::endCourse()
{
    const bool sections = m_sections > 0;
    int parts = sections ? m_sections : (m_variations > 0 ? 1 : 0);
    int variants = sections ? m_maxBranches : m_variations;
    QStringList partLines = sections ? sectionLines(variants) : m_variationLines;
    if (!sections && m_variations > 1) {
        // The variations of a forked course: its parts and variants.
        const TForkedCourse forked = SplitCourseVariations(m_variationList);
        // The split is used if it yields several parts, or if there are too many variations to
        // letter within one part. Otherwise the lines already made in EndTag stay, with each
        // variation as a variant of part 1.
        if (forked.Parts.size() > 1 || (m_variations > MaxVariants && !forked.Parts.isEmpty())) {
            parts = int(forked.Parts.size());
            variants = forked.Variants;
            partLines = forkedLines(forked);
            // Parts and variants would let a team be given a way through the
            // course that the course setter did not plan: the course is
            // refused rather than imported with combinations of its own.
            if (!forked.Exact)
                m_refused.insert(m_courses, QStringLiteral("Mehr als 10 Varianten mit abhaengigen Gabelungen: nicht jede "
                                                           "Kombination der Teilbahnen waere eine Variante der Datei"));
        } else if (m_variations > MaxVariants) {
            m_problems.append({m_name, QStringLiteral("Gabelungen der Varianten nicht erkannt: Bahn nicht importiert")});
        }
    }
    m_lines << quoted(m_nrText) + u';' + quoted(m_name) + u';' + m_start + u';' + m_finish + u';' + QString::number(variants)
                   + u';' + QString::number(parts) + u';';
    QStringList classes = m_classes;
    classes.sort(Qt::CaseInsensitive);
    // Written even when empty, so that the part lines always begin at the third line of the block.
    m_lines << (classes.isEmpty() ? QString() : classes.join(u';') + u';');
    m_lines << partLines;
    m_lines << CourseEndLine;
    m_sectionList.clear();
    m_sectionBranches.clear();
    m_variationLines.clear();
    // Raised last, because the refusal above uses the old value as the index of this block,
    // counted from 0.
    ++m_courses;
}

// An end tag acts only in the state its start tag set, and then returns to the enclosing state.
// Ends of containers and ignored elements change nothing but the awaited text.
void TXMLImportCondes::EndTag(const QString &name)
{
    m_awaited.clear();
    if (m_state == InCourse && is(name, "Course")) {
        endCourse();
        m_state = Outside;
    } else if (m_state == InControl && is(name, "Control")) {
        m_state = Outside;
    } else if (m_state == InSection && is(name, "CourseSection")) {
        // The section with the most branches sets the variant count of the course: sections with
        // 1, 3 and 2 branches give 3.
        m_maxBranches = std::max(m_maxBranches, m_branches);
        m_branches = 0;
        m_sectionList << Section{m_sectionId, m_sectionBranches};
        m_sectionBranches.clear();
        m_sectionId.clear();
        m_state = InCourse;
    } else if (m_state == InBranch && is(name, "CourseBranch")) {
        m_sectionBranches << Branch{m_branchId, m_branchKm, m_codes, m_branchHasKm};
        m_state = InSection;
    } else if (m_state == InVariation && is(name, "CourseVariation")) {
        const int n = m_variations - 1;
        // The first variation has n = 0 and gets the first letter. Beyond MaxVariants a "?" stands
        // in, which avoids reading past the alphabet; endCourse then either replaces these lines
        // by split parts or reports the course as a problem.
        const QString letter = n < MaxVariants ? QString(VariantAlphabet().at(n)) : QStringLiteral("?");
        m_variationLines << partLine(QStringLiteral("1"), letter, m_branchKm, m_branchHasKm, m_codes);
        TCourseVariation v;
        // The conversion cannot fail, since Content lets only codes that pass isCodeNumber into
        // m_codes.
        for (const QString &code : std::as_const(m_codes))
            v.Codes << code.toInt();
        v.LegKm = m_legKm;
        v.FinishKm = m_variationFinishKm;
        m_variationList << v;
        m_state = InCourse;
    }
}

} // namespace rdesk
