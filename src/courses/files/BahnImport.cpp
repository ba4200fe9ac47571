#include "courses/files/BahnImport.h"

#include "courses/descriptions/IOFSymbols.h"
#include "courses/files/XMLCondes.h"
#include "courses/model/BahnDb.h"
#include "courses/network/PostenNetz.h"
#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/PostenCode.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace rdesk {

namespace {

const QString kBahnNr = QStringLiteral("BahnNr");
const QString kCannotOpen = QStringLiteral("Datei konnte nicht geoeffnet werden:");
const QString kNotImported = QStringLiteral("Nicht importiert");

// A line refused for the reason given (already counted where it is thrown).
struct LineRejected
{
    QString message;
};

QString codeField(int i)
{
    return QStringLiteral("CodeNr") + QString::number(i);
}

QString rejectText(const QString &reason)
{
    return QStringLiteral("+++ ") + Translate(kNotImported) + QStringLiteral(": ") + Translate(reason);
}

// The codes of a line or row up to the first empty one.
QVector<int> codesUpToEmpty(const QVector<int> &codes)
{
    QVector<int> result;
    for (int code : codes) {
        if (code <= 0)
            break;
        result << code;
    }
    return result;
}

// The codes of the current part row up to the first empty one.
QVector<int> partCodesOf(db::DataSet &bt)
{
    QVector<int> codes;
    for (int i = 1; i <= MaxPartCodes; ++i) {
        const int code = FieldAsIntDef(bt.FieldByName(codeField(i)));
        if (code <= 0)
            break;
        codes << code;
    }
    return codes;
}

void cancelQuietly(db::DataSet &t)
{
    try {
        if (t.State() == db::DataSetState::Edit || t.State() == db::DataSetState::Insert)
            t.Cancel();
    } catch (const std::exception &) {
        logDiscardedError("course import");
    }
}

} // namespace

QString ExclusiveAccessText()
{
    return QStringLiteral("Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.\\\\n"
                          "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen.");
}

// ---- The import run -----------------------------------------------------------

struct TCourseImport::Tables
{
    db::Table bahnen, bahnTeil, kat, posBes, teiln, teilnSt, posReserv;
    QList<db::Table *> all() { return {&bahnen, &posBes, &kat, &teilnSt, &teiln, &bahnTeil, &posReserv}; }
};

TCourseImport::TCourseImport(TRlyWKDaten &daten, const QString &eventFolder, TCourseImportOptions options)
    : m_daten(daten), m_folder(eventFolder), m_options(std::move(options)), m_t(std::make_unique<Tables>())
{
    const bool ownFormat = m_options.Kind == TCourseFileKind::Csv || m_options.Kind == TCourseFileKind::Ssd;
    m_format.Ssd = m_options.Kind == TCourseFileKind::Ssd;
    m_format.Separator = ownFormat ? m_options.Separator : QLatin1Char(';');
    m_format.StringDelimiter = ownFormat ? m_options.StringDelimiter : QLatin1Char('"');
}

TCourseImport::~TCourseImport()
{
    closeTables();
}

void TCourseImport::readFile(QStringList &lines)
{
    if (!readTextLines(m_options.FileName, lines)) {
        ShowError(Translate(kCannotOpen) + u' ' + MessageArg(m_options.FileName));
        throw ESilentAbort();
    }
}

bool TCourseImport::FormatLinesOk()
{
    if (m_options.Kind != TCourseFileKind::Csv && m_options.Kind != TCourseFileKind::Ssd)
        return true;
    QStringList lines;
    readFile(lines);
    TInterfaceOptions o;
    o.Format = m_format.Ssd ? ifSSD : ifCSV;
    o.Separator = m_format.Separator;
    return FormatLinesMatch(CourseFileFormatLines(o), lines.mid(0, 2), m_format.Separator);
}

void TCourseImport::openTables()
{
    const std::pair<db::Table *, const char *> names[] = {
        {&m_t->bahnen, "Bahnen"}, {&m_t->bahnTeil, "BahnTeil"}, {&m_t->kat, "Kat"},
        {&m_t->posBes, "PosBes"}, {&m_t->teiln, "Teiln"},       {&m_t->teilnSt, "TeilnSt"},
        {&m_t->posReserv, "PosReserv"}};
    try {
        for (auto [t, name] : names) {
            t->SetDatabaseName(m_folder);
            t->SetTableName(QLatin1String(name));
        }
        m_t->bahnTeil.SetIndexName(QStringLiteral("TbNrVar"));
        m_t->teiln.SetIndexName(QStringLiteral("StartNr"));
        m_t->teilnSt.SetIndexName(QStringLiteral("StLNr"));
        for (auto [t, name] : names)
            t->Open();
        for (db::Table *t : {&m_t->bahnen, &m_t->posBes, &m_t->kat, &m_t->bahnTeil, &m_t->teilnSt})
            t->LockTable();
    } catch (const std::exception &) {
        logDiscardedError("course import");
        closeTables();
        ShowError(ExclusiveAccessText());
        throw ESilentAbort();
    }
}

void TCourseImport::closeTables()
{
    if (!m_t)
        return;
    for (db::Table *t : m_t->all()) {
        try {
            cancelQuietly(*t);
            t->UnlockTable();
            t->Close();
        } catch (const std::exception &) {
            logDiscardedError("course import");
        }
    }
}

void TCourseImport::logRow(TCourseImportRow::Kind kind, const QString &text)
{
    m_log.append({kind, text, QString()});
}

void TCourseImport::log(const QString &text, const QString &message)
{
    QString t = text;
    if (m_options.Separator == QLatin1Char('\t'))
        TabsToSemicolons(t);
    m_log.append({TCourseImportRow::Data, t, Translate(message)});
}

void TCourseImport::CheckDocument()
{
    if (m_options.Kind != TCourseFileKind::Xml || m_scanned)
        return;
    auto reader = CreateXmlImport<TXMLImportCondes>();
    TXmlScanner scanner;
    QFile file(m_options.FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(Translate(kCannotOpen) + u' ' + MessageArg(m_options.FileName));
        throw ESilentAbort();
    }
    const bool ok = scanner.Scan(file.readAll(), *reader);
    if (!reader->WrongDocument().isEmpty()) {
        ShowError(Translate(QStringLiteral("Die Datei enthaelt keine Bahndaten (CourseData):")) + u' '
                  + MessageArg(reader->WrongDocument()));
        throw ESilentAbort();
    }
    if (!ok) {
        // A document that is not well-formed is not taken at all: the courses
        // before the break would replace (in mode 0: all) the event's courses.
        QString reason = scanner.ErrorText();
        if (reason.isEmpty() && scanner.StopException()) {
            try {
                std::rethrow_exception(scanner.StopException());
            } catch (const std::exception &e) {
                reason = QString::fromUtf8(e.what());
            } catch (...) {
            }
        }
        if (reason.isEmpty())
            reason = Translate(QStringLiteral("Lesen abgebrochen"));
        ShowError(Translate(QStringLiteral("Fehler in der XML-Datei:")) + u' ' + MessageArg(reason) + u'\n'
                  + Translate(QStringLiteral("Die Datei wird nicht importiert: der Wettkampf bleibt unveraendert.")));
        throw ESilentAbort();
    }
    m_xmlLines = reader->Lines();
    m_xmlControls = reader->ControlCodes();
    m_xmlRefused = reader->RefusedCourses();
    m_ignored = reader->IgnoredTags();
    m_xmlProblems.clear();
    for (const auto &p : reader->Problems())
        m_xmlProblems.append({p.text, p.reason});
    m_scanned = true;
}

void TCourseImport::Run()
{
    m_counts = {};
    m_log.clear();
    m_undoneWhenRolledBack.clear();
    m_taken.clear();
    m_fileCodes.clear();
    m_coursesBefore.clear();
    m_legsBefore.clear();
    m_legsGiven.clear();
    m_fileClimbs.clear();
    m_fileKms.clear();
    m_variantsGiven.clear();
    m_rolledBack = false;
    m_current = -1;
    QStringList lines;
    readFile(lines);

    // The document is read completely before anything is changed, so that a
    // file of another kind is refused with the event untouched.
    CheckDocument();

    openTables();
    auto database = m_t->bahnen.GetDatabase();
    qsizetype settledFrom = -1;
    try {
        db::Transaction tx(*database);
        deleteCourses();
        switch (m_options.Kind) {
        case TCourseFileKind::Ocad:
            readOcad(lines);
            break;
        case TCourseFileKind::Xml:
            for (const auto &[text, reason] : std::as_const(m_xmlProblems))
                log(text, reason);
            for (int code : m_xmlControls) {
                try {
                    ensureControl(code);
                } catch (const LineRejected &r) {
                    log(QString::number(code), r.message);
                }
            }
            readCourseLines(m_xmlLines, true);
            break;
        default:
            readCourseLines(lines, false);
            break;
        }
        if (m_counts.CoursesInserted + m_counts.CoursesChanged == 0) {
            // Nothing taken: the deletions and controls are not kept either.
            m_rolledBack = true;
            logRolledBack();
            logRow(TCourseImportRow::Blank);
            log(QStringLiteral("+++"), QStringLiteral("Keine Bahn importiert: der Wettkampf bleibt unveraendert."));
        } else {
            settledFrom = m_log.size();
            settleModeZero();
            settleControls();
            if (BeforeCommit)
                BeforeCommit();
            tx.commit();
        }
    } catch (...) {
        m_rolledBack = true;
        // what the run would have taken away stays
        if (settledFrom >= 0)
            m_log.erase(m_log.begin() + settledFrom, m_log.end());
        logRolledBack();
        closeTables();
        throw;
    }
    closeTables();
    if (m_rolledBack)
        ShowError(QStringLiteral("Keine Bahn importiert: der Wettkampf bleibt unveraendert."));
}

void TCourseImport::deleteCourses()
{
    // Mode 0: the courses go now. The courses of the category legs (and with
    // an OCAD file the runners' variants) are taken away once the lines are
    // read and a course is taken, so that what the run gives again is not
    // written; so are the controls of "controls anew".
    if (m_options.Mode == 0) {
        keepModeZeroBefore();
        m_t->bahnen.EmptyTable();
        m_counts.PartsDeleted += m_t->bahnTeil.RecordCount();
        m_t->bahnTeil.EmptyTable();
    }
}

void TCourseImport::keepModeZeroBefore()
{
    db::Table &b = m_t->bahnen;
    for (b.First(); !b.Eof(); b.Next())
        m_coursesBefore[b.FieldByName(kBahnNr).AsInteger()].first = b.FieldByName(QStringLiteral("Bez")).AsString().trimmed();
    for (auto &[nr, course] : m_coursesBefore) {
        course.second = readPartRows(nr);
        m_undoneWhenRolledBack.append({m_log.size(), QStringLiteral("Bahn unveraendert")});
        log(QString::number(nr) + u' ' + course.first, QStringLiteral("Bahn geloescht"));
    }
    db::Table &kat = m_t->kat;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        QVector<int> legs;
        for (int i = 1; i <= 10; ++i)
            legs << FieldAsIntDef(kat.FieldByName(kBahnNr + QString::number(i)));
        m_legsBefore[kat.FieldByName(QStringLiteral("KatNr")).AsInteger()] = {
            kat.FieldByName(QStringLiteral("KatKurz")).AsString().trimmed(), legs};
    }
}

void TCourseImport::settleModeZero()
{
    if (m_options.Mode != 0)
        return;
    settleModeZeroLegs();
    if (m_options.Kind == TCourseFileKind::Ocad)
        settleModeZeroVariants();
    // A climb or length typed for a part stays where a part of the new
    // courses runs the same codes with it; any other is named.
    PartRows now; // the part rows of every course, numbered through
    std::set<std::pair<int, QString>> climbs, kms;
    db::Table &bt = m_t->bahnTeil;
    for (bt.First(); !bt.Eof(); bt.Next()) {
        const QString var = bt.FieldByName(QStringLiteral("Var")).AsString();
        const std::tuple<int, int, QString> part{bt.FieldByName(kBahnNr).AsInteger(),
                                                 bt.FieldByName(QStringLiteral("TbNr")).AsInteger(), var};
        const std::pair<int, QString> key{int(now.size()), var};
        now[key] = {partCodesOf(bt), bt.FieldByName(QStringLiteral("BahnKm")).AsFloat(),
                    FieldAsIntDef(bt.FieldByName(QStringLiteral("BahnHm")))};
        if (m_fileClimbs.count(part) > 0)
            climbs.insert(key);
        if (m_fileKms.count(part) > 0)
            kms.insert(key);
    }
    for (const auto &[nr, course] : m_coursesBefore) {
        logLostValues(QString::number(nr) + u' ' + course.first, course.second, now,
                      [&](const std::pair<int, QString> &key) { return climbs.count(key) > 0; },
                      [&](const std::pair<int, QString> &key) { return kms.count(key) > 0; }, true);
    }
}

void TCourseImport::settleModeZeroVariants()
{
    // An OCAD file: each runner the run gave no new variant loses hers.
    db::Table &teiln = m_t->teiln;
    db::Table &st = m_t->teilnSt;
    for (st.First(); !st.Eof(); st.Next()) {
        const QString var = st.FieldByName(QStringLiteral("Var")).AsString();
        if (var.isEmpty() || m_variantsGiven.count(st.FieldByName(QStringLiteral("IdNr")).AsInteger()) > 0)
            continue;
        const QString team = teiln.Locate(QStringLiteral("IdNr"), st.FieldByName(QStringLiteral("StIdNr")).AsInteger())
                                 ? teiln.FieldByName(QStringLiteral("StartNr")).AsString()
                                 : QStringLiteral("$$");
        const QString leg = st.FieldByName(QStringLiteral("LNr")).AsString();
        st.Edit();
        st.FieldByName(QStringLiteral("Var")).SetAsString(QString());
        st.Post();
        log(team + u'.' + leg + u' ' + var, QStringLiteral("Variante geloescht"));
    }
}

void TCourseImport::settleModeZeroLegs()
{
    // Every category loses the courses of its legs, but for those the run
    // gave it (OCAD); a category whose legs end as they were is not written.
    db::Table &kat = m_t->kat;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        const int katNr = kat.FieldByName(QStringLiteral("KatNr")).AsInteger();
        kat.Edit();
        QVector<int> now;
        for (int i = 1; i <= 10; ++i) {
            db::Field &leg = kat.FieldByName(kBahnNr + QString::number(i));
            if (m_legsGiven.count({katNr, i}) == 0)
                leg.SetAsInteger(-1);
            now << FieldAsIntDef(leg);
        }
        PostIfChanged(kat);
        const auto before = m_legsBefore.find(katNr);
        if (before == m_legsBefore.end())
            continue;
        const QVector<int> &was = before->second.second;
        qsizetype shown = std::clamp(qsizetype(kat.FieldByName(QStringLiteral("AnzL")).AsInteger()), qsizetype(0), was.size());
        bool lost = false;
        for (qsizetype i = 0; i < was.size(); ++i) {
            if (was.at(i) > 0) {
                shown = std::max(shown, i + 1);
                lost = lost || now.at(i) != was.at(i);
            }
        }
        if (!lost)
            continue;
        QStringList legs;
        for (qsizetype i = 0; i < shown; ++i)
            legs << (was.at(i) > 0 ? QString::number(was.at(i)) : QStringLiteral("-"));
        log(before->second.first + QStringLiteral(": ") + legs.join(u' '),
            QStringLiteral("Zuordnung der Bahnen zu den Strecken geloescht"));
    }
}

void TCourseImport::setImportedControl(db::Table &p, int code)
{
    m_daten.SetPosBesDefaults(p);
    p.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(code);
    p.FieldByName(QStringLiteral("PBes")).SetAsString(Translate(QStringLiteral("Importiert")));
}

void TCourseImport::ensureControl(int code)
{
    // "controls anew": a control found is made anew once the lines are read
    // (settleControls)
    m_fileCodes.insert(code);
    db::Table &p = m_t->posBes;
    if (p.Locate(QStringLiteral("CodeNr"), code)) {
        ++m_counts.ControlsFound;
        return;
    }
    try {
        p.Append();
        setImportedControl(p, code);
        p.Post();
        ++m_counts.ControlsInserted;
    } catch (const std::exception &) {
        m_fileCodes.erase(code);
        logDiscardedError("course import");
        cancelQuietly(p);
        ++m_counts.ControlsFailed;
        throw LineRejected{QStringLiteral("Posten konnte nicht angelegt werden")};
    }
}

namespace {

// The values of a control that the user types, as the log names them.
enum class ControlValueKind { Text, Kind, Symbol, Dimension };

struct ControlValueField
{
    const char *name;
    ControlValueKind kind;
};

constexpr ControlValueField kControlValueFields[] = {
    {"PBes", ControlValueKind::Text},      {"PTyp", ControlValueKind::Kind},       {"IOFSymC", ControlValueKind::Symbol},
    {"IOFSymD", ControlValueKind::Symbol}, {"IOFSymE", ControlValueKind::Symbol},  {"IOFSymF", ControlValueKind::Symbol},
    {"IOFSymG", ControlValueKind::Symbol}, {"IOFSymH", ControlValueKind::Symbol},  {"IOFSymWert", ControlValueKind::Dimension},
};

// "<caption>: <value>" of a control's value: the kind as its text, a
// symbol by its code, the dimension text on one line.
QString controlValueText(const ControlValueField &f, const QString &value)
{
    const QString symbol = Translate(QStringLiteral("IOF-Symbol"));
    switch (f.kind) {
    case ControlValueKind::Text:
        return Translate(QStringLiteral("Beschreibung (Text)")) + QStringLiteral(": ") + value;
    case ControlValueKind::Kind: {
        const int kind = value.toInt();
        return Translate(QStringLiteral("Typ")) + QStringLiteral(": ")
               + Translate(kind == 1 ? QStringLiteral("Start") : kind == 2 ? QStringLiteral("Pflichtstrecke") : QStringLiteral("Posten"));
    }
    case ControlValueKind::Symbol:
        return symbol + u' ' + QLatin1String(f.name).right(1) + QStringLiteral(": ") + QString::number(IOFSymCode(value));
    case ControlValueKind::Dimension:
        break;
    }
    return symbol + QStringLiteral(" F ") + Translate(QStringLiteral("Wert")) + QStringLiteral(": ")
           + QString(value).replace(u'\t', u' ');
}

} // namespace

void TCourseImport::logControlValues(db::Table &p, int code, const QString &message, bool withText)
{
    // (m_freshControl: the values a control the import makes has)
    for (qsizetype i = 0; i < qsizetype(std::size(kControlValueFields)); ++i) {
        const ControlValueField &f = kControlValueFields[i];
        const QString value = p.FieldByName(QLatin1String(f.name)).AsString();
        if (value != m_freshControl.at(i) && (withText || f.kind != ControlValueKind::Text))
            log(QString::number(code) + u' ' + controlValueText(f, value), message);
    }
}

void TCourseImport::renewControl(db::Table &p, int code)
{
    // Each value typed for it is named; a control already as the import
    // makes it is not written.
    logControlValues(p, code, QStringLiteral("Angabe nicht uebernommen: Posten neu erzeugt"), true);
    p.Edit();
    setImportedControl(p, code);
    if (PostIfChanged(p))
        ++m_counts.ControlsRenewed;
}

void TCourseImport::settleControls()
{
    if (!m_options.ControlsNew)
        return;
    // The controls the file uses are made anew; the others go, but for those
    // a course that stays or a spare-control pair still uses. (Nothing of
    // this is written for a run that takes no course.)
    const TCodesInUse used = CodesInUse(m_t->bahnen, m_t->bahnTeil, &m_t->posReserv);
    db::Table &p = m_t->posBes;
    // the values a control the import makes has, as the log compares them
    m_freshControl.clear();
    p.Append();
    setImportedControl(p, 0);
    for (const ControlValueField &f : kControlValueFields)
        m_freshControl << p.FieldByName(QLatin1String(f.name)).AsString();
    p.Cancel();
    QList<int> gone;
    for (p.First(); !p.Eof(); p.Next()) {
        const int code = p.FieldByName(QStringLiteral("CodeNr")).AsInteger();
        if (m_fileCodes.count(code) > 0) {
            renewControl(p, code);
            continue;
        }
        const QString text = QString::number(code) + u' ' + p.FieldByName(QStringLiteral("PBes")).AsString().trimmed();
        if (used.Courses.count(code) > 0)
            log(text, QStringLiteral("Posten wird noch in einer Bahn verwendet: nicht geloescht"));
        else if (used.Spares.count(code) > 0)
            log(text, QStringLiteral("Posten wird noch als Reserveposten verwendet: nicht geloescht"));
        else
            gone << code;
    }
    for (int code : std::as_const(gone)) {
        if (!p.Locate(QStringLiteral("CodeNr"), code))
            continue;
        log(QString::number(code) + u' ' + p.FieldByName(QStringLiteral("PBes")).AsString().trimmed(),
            QStringLiteral("Posten geloescht"));
        logControlValues(p, code, QStringLiteral("Angabe nicht uebernommen: Posten geloescht"), false);
        p.Delete();
        ++m_counts.ControlsDeleted;
    }
}

int TCourseImport::nextAutoNumber()
{
    ++m_counts.AutoNumbers;
    return NextAutoId(m_t->bahnen, QString(), 9001);
}

QString TCourseImport::importLogLine(const TCourseLine &c) const
{
    return (m_current < 0 ? QStringLiteral("$$") : QString::number(m_current)) + u' ' + c.Bez.trimmed()
           + QStringLiteral("; ") + c.TbText + QStringLiteral("; ") + c.VarText;
}

bool TCourseImport::ImportCourseLine(const QString &line)
{
    const TCourseLine c = ParseCourseLine(m_format, line);
    int number = c.BahnNr;
    m_current = number;
    m_partsBefore.clear();
    m_courseBefore = false;
    db::Table &b = m_t->bahnen;
    bool inserted = false;
    bool changed = true;
    try {
        if (c.AnzTb <= 0 || c.AnzVar <= 0)
            throw LineRejected{rejectText(QStringLiteral("Bahnangaben unvollstaendig"))};
        if (c.AnzTb > MaxCourseParts || c.AnzVar > MaxVariants)
            throw LineRejected{rejectText(QStringLiteral("Erlaubte Werte:")) + QStringLiteral(" 1 - ")
                               + QStringLiteral("10")};
        if (c.StartCodeNr > 0)
            ensureControl(c.StartCodeNr);
        bool byName = false;
        if (number <= 0) {
            for (b.First(); !b.Eof(); b.Next()) {
                if (b.FieldByName(QStringLiteral("Bez")).AsString().compare(c.Bez, Qt::CaseInsensitive) == 0) {
                    number = b.FieldByName(kBahnNr).AsInteger();
                    byName = true;
                    break;
                }
            }
        }
        // One course of the file per course: a second block for a course an
        // earlier block of this file already gave would overwrite it.
        if (number > 0 && m_taken.count(number) > 0)
            throw LineRejected{byName ? QStringLiteral("Bezeichnung mehrfach in der Datei: nur die erste Bahn importiert")
                                      : QStringLiteral("Bahn-Nr. mehrfach in der Datei: nur die erste Bahn importiert")};
        const bool exists = number > 0 && b.Locate(kBahnNr, number);
        const int mode = m_options.Mode;
        if (mode == 1) {
            if (number <= 0)
                throw LineRejected{QStringLiteral("Keine Bahnnummer angegeben")};
            if (!exists)
                throw LineRejected{QStringLiteral("Bahn nicht gefunden")};
        } else if (exists && mode != 3) {
            throw LineRejected{QStringLiteral("Bahn-Nr. schon vorhanden")};
        }
        if (number <= 0)
            number = nextAutoNumber();
        m_current = number;
        if (exists)
            keepPartsBefore(number);
        db::Transaction line(*b.GetDatabase());
        try {
            if (exists) {
                b.Edit();
            } else {
                b.Append();
                m_daten.SetBahnenDefaults(b);
                inserted = true;
            }
            // A course found keeps what the line does not give (a name, start
            // code or finish run-in typed by hand).
            b.FieldByName(kBahnNr).SetAsInteger(number);
            if (inserted || !c.Bez.isEmpty())
                b.FieldByName(QStringLiteral("Bez")).SetAsString(c.Bez.left(30));
            if (inserted || !c.StartText.isEmpty())
                b.FieldByName(QStringLiteral("StartCodeNr")).SetAsInteger(c.StartCodeNr);
            if (inserted || !c.ZielText.isEmpty())
                b.FieldByName(QStringLiteral("ZielStr")).SetAsInteger(c.ZielStr);
            b.FieldByName(QStringLiteral("AnzTb")).SetAsInteger(c.AnzTb);
            b.FieldByName(QStringLiteral("AnzVar")).SetAsInteger(c.AnzVar);
            changed = PostIfChanged(b);
            SyncCourseParts(m_daten, m_t->bahnTeil, number, number, c.AnzTb, c.AnzVar);
            line.commit();
        } catch (const db::EDatabaseError &) {
            logDiscardedError("course import");
            cancelQuietly(b);
            b.Refresh();
            m_t->bahnTeil.Refresh();
            throw LineRejected{QStringLiteral("Bahn wurde nicht importiert")};
        } catch (const std::out_of_range &) {
            logDiscardedError("course import");
            cancelQuietly(b);
            b.Refresh();
            m_t->bahnTeil.Refresh();
            throw LineRejected{QStringLiteral("Bahn wurde nicht importiert")};
        }
    } catch (const LineRejected &r) {
        ++m_counts.CoursesFailed;
        cancelQuietly(b);
        log(line, r.message);
        log(importLogLine(c), QStringLiteral("Teilbahnen wurden nicht importiert"));
        m_current = -1;
        return false;
    }
    m_taken.insert(number);
    if (inserted)
        ++m_counts.CoursesInserted;
    else
        ++m_counts.CoursesChanged;
    if (!changed)
        ++m_counts.CoursesUnchanged;
    log(importLogLine(c), inserted  ? QStringLiteral("Bahn neu eingefuegt")
                          : changed ? QStringLiteral("Bahn geaendert")
                                    : QStringLiteral("Bahn unveraendert"));
    return true;
}

bool TCourseImport::refuseCourseLine(const QString &line, const QString &reason)
{
    // Logged and counted as a course line the import rejects.
    const TCourseLine c = ParseCourseLine(m_format, line);
    m_current = -1;
    ++m_counts.CoursesFailed;
    log(line, rejectText(reason));
    log(importLogLine(c), QStringLiteral("Teilbahnen wurden nicht importiert"));
    return false;
}

void TCourseImport::ImportPartLine(const QString &line)
{
    const TPartLine p = ParsePartLine(m_format, line);
    db::Table &t = m_t->bahnTeil;
    try {
        const int nr = p.NrText.isEmpty() ? m_current : p.BahnNr;
        if (nr != m_current || m_current <= 0)
            throw LineRejected{rejectText(QStringLiteral("Bahnnummer falsch"))};
        if (p.TbNr < 1 || p.TbNr > MaxCourseParts || p.Var.size() != 1
            || !t.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{nr, p.TbNr, p.Var.toUpper()}))
            throw LineRejected{rejectText(QStringLiteral("Teilbahn/Variante unbekannt"))};
        QVector<int> codes(MaxPartCodes, -1);
        for (qsizetype i = 0; i < p.Codes.size() && i < MaxPartCodes; ++i) {
            const int code = SafeStrToInt(p.Codes.at(i));
            if (code > 32767)
                throw LineRejected{rejectText(QStringLiteral("Teilbahn wurde nicht importiert"))};
            codes[i] = code;
            if (code > 0)
                ensureControl(code);
        }
        if (p.BahnHm > 32767)
            throw LineRejected{rejectText(QStringLiteral("Teilbahn wurde nicht importiert"))};
        const PartValues follows = valuesFollowingCodes(p.TbNr, p.Var.toUpper(), codesUpToEmpty(codes));
        try {
            t.Edit();
            // a length or climb the line does not give stays as typed, with
            // the codes it was typed for
            const std::pair<int, QString> key{p.TbNr, p.Var.toUpper()};
            double km = 0.0;
            if (ParseCourseKm(p.KmText, km)) {
                t.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(km);
                m_givenKms.insert(key);
                m_fileKms.insert({nr, key.first, key.second});
            } else if (follows.found) {
                t.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(follows.km);
            }
            db::Field &climb = t.FieldByName(QStringLiteral("BahnHm"));
            if (!p.HmText.isEmpty()) {
                climb.SetAsInteger(p.BahnHm);
                m_givenClimbs.insert(key);
                m_fileClimbs.insert({nr, key.first, key.second});
            } else if (follows.found) {
                climb.SetAsInteger(follows.hm);
            }
            if (p.HmText.isEmpty() && m_options.Kind == TCourseFileKind::Xml && (climb.IsNull() || climb.AsInteger() < 0))
                climb.SetAsInteger(0); // course data give none: 0 until one is typed
            for (int i = 0; i < MaxPartCodes; ++i)
                t.FieldByName(codeField(i + 1)).SetAsInteger(codes[i]);
            if (!PostIfChanged(t))
                ++m_counts.PartsUnchanged;
        } catch (const db::EDatabaseError &) {
            logDiscardedError("course import");
            cancelQuietly(t);
            throw LineRejected{QStringLiteral("Teilbahn wurde nicht importiert")};
        }
        ++m_counts.PartsChanged;
    } catch (const LineRejected &r) {
        ++m_counts.PartsFailed;
        cancelQuietly(t);
        log(line, r.message);
    }
}

void TCourseImport::readCourseLines(const QStringList &lines, bool xml)
{
    const int courses = int(std::count(lines.begin(), lines.end(), CourseEndLine));
    m_counts.LinesInFile = courses;
    qsizetype i = xml ? 0 : 2;
    const qsizetype n = lines.size();
    for (int block = 0; i < n; ++block) {
        const qsizetype courseLine = i++;
        if (xml && i < n)
            ++i; // the class line
        const qsizetype first = i;
        while (i < n && lines.at(i) != CourseEndLine)
            ++i;
        const qsizetype end = i++;
        const auto refused = xml ? m_xmlRefused.constFind(block) : m_xmlRefused.constEnd();
        const bool taken = refused == m_xmlRefused.constEnd() ? ImportCourseLine(lines.at(courseLine))
                                                              : refuseCourseLine(lines.at(courseLine), refused.value());
        // one line per part: a second line for a part the block already
        // gave would overwrite it
        std::set<std::pair<int, QString>> given;
        for (qsizetype k = first; k < end; ++k) {
            ++m_counts.PartLines;
            if (!taken) {
                ++m_counts.PartsFailed;
                continue;
            }
            const TPartLine p = ParsePartLine(m_format, lines.at(k));
            const std::pair<int, QString> key{p.TbNr, p.Var.toUpper()};
            if (given.count(key) > 0) {
                ++m_counts.PartsFailed;
                log(lines.at(k), rejectText(QStringLiteral("Teilbahn/Variante mehrfach: nur die erste Zeile importiert")));
                continue;
            }
            const int failed = m_counts.PartsFailed;
            ImportPartLine(lines.at(k));
            if (m_counts.PartsFailed == failed)
                given.insert(key);
        }
        if (taken)
            settleParts();
        m_courseBefore = false;
        m_partsBefore.clear();
        m_givenClimbs.clear();
        m_givenKms.clear();
    }
}

TCourseImport::PartRows TCourseImport::readPartRows(int nr)
{
    db::Table &bt = m_t->bahnTeil;
    PartRows rows;
    bt.SetRange({nr}, {nr});
    for (bt.First(); !bt.Eof(); bt.Next()) {
        rows[{bt.FieldByName(QStringLiteral("TbNr")).AsInteger(), bt.FieldByName(QStringLiteral("Var")).AsString()}] =
            {partCodesOf(bt), bt.FieldByName(QStringLiteral("BahnKm")).AsFloat(),
             FieldAsIntDef(bt.FieldByName(QStringLiteral("BahnHm")))};
    }
    bt.CancelRange();
    return rows;
}

void TCourseImport::keepPartsBefore(int nr)
{
    m_partsBefore = readPartRows(nr);
    m_courseBefore = true;
}

TCourseImport::PartValues TCourseImport::valuesFollowingCodes(int tb, const QString &var, const QVector<int> &codes) const
{
    // A course read for the first time, or a part that runs the codes it
    // ran: its own values.
    if (!m_courseBefore)
        return {};
    const auto own = m_partsBefore.find({tb, var});
    if (own != m_partsBefore.end() && own->second.codes == codes)
        return {};
    // The part that ran these codes before, of the same number first.
    if (!codes.isEmpty()) {
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto &[key, row] : m_partsBefore) {
                if (row.codes == codes && (pass == 1 || key.first == tb))
                    return {true, row.km, row.hm};
            }
        }
    }
    // Codes no part ran: what was typed for the part's old codes is no value
    // of these, and it starts as a new part (settleParts names a value no
    // part keeps). A part that had no codes yet keeps what was typed for it.
    if (own != m_partsBefore.end() && !own->second.codes.isEmpty())
        return {true, 0.0, -1};
    return {};
}

void TCourseImport::settleParts()
{
    if (!m_courseBefore)
        return;
    const int nr = m_current;
    const PartRows now = readPartRows(nr);
    db::Table &b = m_t->bahnen;
    const QString course = QString::number(nr) + u' '
                           + (b.Locate(kBahnNr, nr) ? b.FieldByName(QStringLiteral("Bez")).AsString().trimmed() : QString());
    // the rows the course line's parts and variants took away
    for (const auto &[key, row] : m_partsBefore) {
        if (now.count(key) == 0)
            ++m_counts.PartsDeleted;
    }
    const auto given = [&](const std::set<std::pair<int, QString>> &rows, const std::pair<int, QString> &key) {
        return rows.count(key) > 0;
    };
    logLostValues(course, m_partsBefore, now, [&](const std::pair<int, QString> &key) { return given(m_givenClimbs, key); },
                  [&](const std::pair<int, QString> &key) { return given(m_givenKms, key); });
    logMovedRunners(course, now);
}

void TCourseImport::logLostValues(const QString &course, const PartRows &before, const PartRows &now,
                                  const std::function<bool(const std::pair<int, QString> &)> &climbGiven,
                                  const std::function<bool(const std::pair<int, QString> &)> &kmGiven, bool madeAnew)
{
    // A climb or length stood with the codes of its part. A part of the same
    // codes keeps it (or takes the file's); otherwise it is named, unless
    // the file gives that value for every part, so that no typed one could
    // stay anyway (courses made anew keep none: each is named).
    const auto everywhere = [&](const auto &givenFor) {
        return !madeAnew && !now.empty()
               && std::all_of(now.begin(), now.end(), [&](const auto &row) { return givenFor(row.first); });
    };
    const bool climbsGiven = everywhere(climbGiven);
    const bool kmsGiven = everywhere(kmGiven);
    for (const auto &[key, row] : before) {
        if (row.codes.isEmpty())
            continue;
        bool climbKept = row.hm <= 0 || climbsGiven;
        bool kmKept = row.km <= 0.0 || kmsGiven;
        for (const auto &[nowKey, part] : now) {
            if (part.codes != row.codes)
                continue;
            climbKept = climbKept || part.hm == row.hm || climbGiven(nowKey);
            kmKept = kmKept || std::abs(part.km - row.km) < 1e-9 || kmGiven(nowKey);
        }
        QStringList codes;
        for (int code : row.codes)
            codes << QString::number(code);
        const QString part = course + QStringLiteral(": ") + QString::number(key.first) + key.second + u' ' + codes.join(u' ')
                             + QStringLiteral(": ");
        if (!climbKept)
            log(part + QString::number(row.hm), QStringLiteral("Steigung nicht uebernommen: keine Teilbahn laeuft diese Posten mehr"));
        if (!kmKept)
            log(part + FormatCourseKm(row.km), QStringLiteral("Laenge nicht uebernommen: keine Teilbahn laeuft diese Posten mehr"));
    }
}

void TCourseImport::logMovedRunners(const QString &course, const PartRows &now)
{
    // The variants whose codes the block changed: a runner already given
    // one of them now runs other controls.
    const int nr = m_current;
    std::set<std::pair<int, QString>> moved;
    for (const auto &[key, row] : m_partsBefore) {
        const auto it = now.find(key);
        if (!row.codes.isEmpty() && (it == now.end() || it->second.codes != row.codes))
            moved.insert(key);
    }
    if (moved.empty())
        return;
    // the legs that run the course, by category
    std::map<int, QList<int>> legs;
    db::Table &kat = m_t->kat;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        const int anzL = std::clamp(kat.FieldByName(QStringLiteral("AnzL")).AsInteger(), 0, 10);
        for (int leg = 1; leg <= anzL; ++leg) {
            if (FieldAsIntDef(kat.FieldByName(kBahnNr + QString::number(leg))) == nr)
                legs[kat.FieldByName(QStringLiteral("KatNr")).AsInteger()] << leg;
        }
    }
    if (legs.empty())
        return;
    db::Table &teiln = m_t->teiln;
    db::Table &st = m_t->teilnSt;
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        const auto k = legs.find(teiln.FieldByName(QStringLiteral("KatNr")).AsInteger());
        if (k == legs.end())
            continue;
        const int team = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
        for (int leg : std::as_const(k->second)) {
            if (!st.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg}))
                continue;
            const QString var = st.FieldByName(QStringLiteral("Var")).AsString().trimmed();
            bool runsMoved = false;
            for (qsizetype t = 0; t < var.size() && !runsMoved; ++t)
                runsMoved = moved.count({int(t) + 1, QString(var.at(t).toUpper())}) > 0;
            if (runsMoved)
                log(course + QStringLiteral(": ") + teiln.FieldByName(QStringLiteral("StartNr")).AsString() + u'.'
                        + QString::number(leg) + u' ' + var,
                    QStringLiteral("Bereits verteilte Variante laeuft jetzt andere Posten"));
        }
    }
}

// ---- OCAD relay export -----------------------------------------------------------

struct TCourseImport::OcadRun
{
    struct Leg
    {
        TOcadLeg leg;
        int idNr = -1;
        int katNr = -1;
        QString var;
    };
    struct Course
    {
        int bahnNr = -1; // given by planOcadCourses
        QString katKurz;
        int startCodeNr = -1;
        int zielStr = -1;
        int anzL = 0;
        QList<int> oldCourses; // the courses of its legs before, in leg order
        int replaces = -1;     // the dropped course whose number it takes
        bool unchanged = false; // that course is already what the file gives: it stays as it is
        QList<QList<QVector<int>>> sections;
        QList<QList<double>> km;
        PartRows rows; // the part rows to be written
        int fileClimb = -1; // the lines' climb, the first part's; -1 none
    };
    std::vector<TOcadLeg> all;     // every line read
    std::vector<Leg> legs;         // the lines of known runners
    std::map<int, QString> refused; // categories left as they were, with the reason
    std::map<int, Course> courses;  // the categories replaced, with their new course
    std::set<int> oldCourses;       // the courses these categories ran before
    std::set<int> dropped;          // those of them no category runs any more, deleted
    // Each of the old courses as it was. The course that takes a dropped
    // course's number keeps its start code and finish run-in where the file
    // gives nothing; a part keeps a climb the file does not give from the
    // old part that ran the same codes, whatever letter that part had.
    struct Kept
    {
        QString bez;
        int startCodeNr = -1, zielStr = -1, anzTb = 0, anzVar = 0;
        PartRows rows;
    };
    std::map<int, Kept> kept;
};

void TCourseImport::logKept(const QString &text)
{
    // Mode 0 took every course away before the lines were read. Should the
    // run be rolled back after all, Run says instead that nothing changed.
    if (m_options.Mode == 0) {
        m_undoneWhenRolledBack.append({m_log.size(), QStringLiteral("Kategorie bleibt unveraendert")});
        log(text, QStringLiteral("Kategorie bleibt ohne Bahn"));
    } else {
        log(text, QStringLiteral("Kategorie bleibt unveraendert"));
    }
}

void TCourseImport::logRolledBack()
{
    // The deletions of mode 0 are gone with the rest: every category and
    // course keeps what it had.
    for (const auto &[row, message] : std::as_const(m_undoneWhenRolledBack))
        m_log[row].Message = Translate(message);
    m_undoneWhenRolledBack.clear();
}

void TCourseImport::readOcad(const QStringList &lines)
{
    m_counts.LinesInFile = int(lines.size());
    OcadRun run;
    readOcadLegs(lines, run);
    std::stable_sort(run.legs.begin(), run.legs.end(), [](const OcadRun::Leg &a, const OcadRun::Leg &b) {
        return std::tie(a.katNr, a.leg.StartNr, a.leg.LNr) < std::tie(b.katNr, b.leg.StartNr, b.leg.LNr);
    });
    // Second pass: per category one course, its parts and the variant strings.
    for (size_t from = 0; from < run.legs.size();) {
        size_t to = from;
        while (to < run.legs.size() && run.legs[to].katNr == run.legs[from].katNr)
            ++to;
        deriveOcadCourse(run, from, to);
        from = to;
    }
    keepOldCourses(run);
    planOcadCourses(run);
    dropReplacedCourses(run);
    createOcadCourses(run);
    writeOcadResults(run);
    clearUnlistedVariants(run);
    logOcadLines(run);
}

void TCourseImport::readOcadLegs(const QStringList &lines, OcadRun &run)
{
    db::Table &teiln = m_t->teiln;
    db::Table &st = m_t->teilnSt;
    db::Table &kat = m_t->kat;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        run.all.push_back(ParseOcadLine(line));
        const TOcadLeg &leg = run.all.back();
        QString rejected;
        try {
            if (leg.StartCodeNr > 0)
                ensureControl(leg.StartCodeNr);
            for (int code : leg.Codes)
                ensureControl(code);
        } catch (const LineRejected &r) {
            ++m_counts.CoursesFailed;
            log(line, r.message);
            rejected = r.message;
        }
        if (!leg.NumberOk || leg.StartNr < 0 || !teiln.Locate(QStringLiteral("StartNr"), leg.StartNr))
            continue;
        const int team = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
        const int katNr = teiln.FieldByName(QStringLiteral("KatNr")).AsInteger();
        if (!kat.Locate(QStringLiteral("KatNr"), katNr))
            continue;
        // A line of the team whose leg or controls cannot be read leaves
        // the category as it was: its runner would keep a variant string
        // of the old course.
        if (leg.LNr < 1 || leg.Codes.isEmpty()) {
            run.refused.try_emplace(katNr, QStringLiteral("Zeile nicht lesbar"));
            log(line, QStringLiteral("Zeile nicht lesbar"));
            continue;
        }
        if (!st.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg.LNr}))
            continue;
        // A line that cannot be taken, or a second line of the same leg,
        // leaves its category as it was.
        const int idNr = st.FieldByName(QStringLiteral("IdNr")).AsInteger();
        if (!rejected.isEmpty()) {
            run.refused.try_emplace(katNr, rejected);
            continue;
        }
        if (std::any_of(run.legs.begin(), run.legs.end(), [&](const OcadRun::Leg &l) { return l.idNr == idNr; })) {
            run.refused.try_emplace(katNr, QStringLiteral("Doppelte Zeile fuer Startnummer und Strecke"));
            log(line, QStringLiteral("Doppelte Zeile fuer Startnummer und Strecke"));
            continue;
        }
        run.legs.push_back({leg, idNr, katNr, QString()});
    }
}

void TCourseImport::deriveOcadCourse(OcadRun &run, size_t from, size_t to)
{
    db::Table &kat = m_t->kat;
    const int katNr = run.legs[from].katNr;
    kat.Locate(QStringLiteral("KatNr"), katNr);
    const int anzL = std::clamp(kat.FieldByName(QStringLiteral("AnzL")).AsInteger(), 1, 10);
    const QString katKurz = kat.FieldByName(QStringLiteral("KatKurz")).AsString();
    // Everything is checked before the category's old course goes: a
    // category with an unsound line keeps its course and variant strings.
    QList<QVector<int>> seqs;
    for (size_t i = from; i < to; ++i)
        seqs << run.legs[i].leg.Codes;
    const QVector<int> joins = OcadJoinControls(seqs);
    QList<QList<QVector<int>>> sections;
    const QStringList vars = OcadVariantStrings(seqs, joins, anzL, &sections);
    QString reason;
    if (auto r = run.refused.find(katNr); r != run.refused.end())
        reason = r->second;
    else if (joins.size() > MaxCourseParts)
        reason = QStringLiteral("Mehr als 10 gemeinsame Posten: keine Bahn erzeugt");
    else if (joins.isEmpty())
        reason = QStringLiteral("Kein gemeinsamer Posten aller Strecken: keine Bahn erzeugt");
    else if (vars.contains(QString()))
        reason = QStringLiteral("Eine Strecke passt zu keiner Variante: keine Bahn erzeugt");
    if (!reason.isEmpty()) {
        ++m_counts.CoursesFailed;
        log(katKurz, reason);
        logKept(katKurz);
        run.refused.try_emplace(katNr, reason);
        for (size_t i = from; i < to; ++i)
            run.legs[i].var.clear();
        return;
    }
    // The courses the category's legs ran so far go once no category runs
    // them any more (dropReplacedCourses); its legs are given the new course
    // by createOcadCourses, so that a category whose course stays as it was
    // is not written.
    OcadRun::Course course;
    // (mode 0 takes every course away: the legs ran none)
    for (int i = 1; i <= anzL && m_options.Mode != 0; ++i) {
        const int old = FieldAsIntDef(kat.FieldByName(kBahnNr + QString::number(i)));
        if (old > 0 && !course.oldCourses.contains(old))
            course.oldCourses << old;
        if (old > 0)
            run.oldCourses.insert(old);
    }

    const TOcadLeg &first = run.legs[from].leg;
    course.katKurz = katKurz;
    course.startCodeNr = first.StartCodeNr;
    course.zielStr = first.HasFinish ? int(std::lround(first.FinishKm * 1000.0)) : -1;
    course.anzL = anzL;
    course.sections = sections;
    course.km = QList<QList<double>>(joins.size(), QList<double>(anzL, 0.0));
    for (size_t i = from; i < to; ++i)
        run.legs[i].var = vars.at(qsizetype(i - from));
    run.courses[katNr] = course;
}

namespace {

QString ocadCourseName(const QString &katKurz)
{
    return (katKurz + u' ' + Translate(QStringLiteral("OCAD")) + u' ' + Translate(QStringLiteral("Bahn"))).left(30);
}

} // namespace

bool TCourseImport::usedBeyond(OcadRun &run, int bahnNr)
{
    // A leg of a category the run replaces runs its new course.
    db::Table &kat = m_t->kat;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        const auto replaced = run.courses.find(kat.FieldByName(QStringLiteral("KatNr")).AsInteger());
        for (int i = 1; i <= 10; ++i) {
            if ((replaced == run.courses.end() || i > replaced->second.anzL)
                && FieldAsIntDef(kat.FieldByName(kBahnNr + QString::number(i))) == bahnNr)
                return true;
        }
    }
    return false;
}

void TCourseImport::keepOldCourses(OcadRun &run)
{
    db::Table &b = m_t->bahnen;
    for (int old : run.oldCourses) {
        if (!b.Locate(kBahnNr, old))
            continue;
        OcadRun::Kept &kept = run.kept[old];
        kept.bez = b.FieldByName(QStringLiteral("Bez")).AsString();
        kept.startCodeNr = FieldAsIntDef(b.FieldByName(QStringLiteral("StartCodeNr")));
        kept.zielStr = FieldAsIntDef(b.FieldByName(QStringLiteral("ZielStr")));
        kept.anzTb = FieldAsIntDef(b.FieldByName(QStringLiteral("AnzTb")));
        kept.anzVar = FieldAsIntDef(b.FieldByName(QStringLiteral("AnzVar")));
        kept.rows = readPartRows(old);
        if (usedBeyond(run, old)) {
            log(QString::number(old) + u' ' + kept.bez.trimmed(), QStringLiteral("Bahn wird noch verwendet: nicht geloescht"));
            continue;
        }
        run.dropped.insert(old);
    }
}

void TCourseImport::planOcadCourses(OcadRun &run)
{
    // A new course takes the number of the course its category ran when
    // that course goes, so that the numbers on maps and lists stay the same
    // from one import to the next.
    std::set<int> taken;
    for (auto &[katNr, course] : run.courses) {
        for (int old : std::as_const(course.oldCourses)) {
            if (run.dropped.count(old) > 0 && taken.insert(old).second) {
                course.bahnNr = old;
                course.replaces = old;
                break;
            }
        }
    }
    // The part lengths from the legs' distances.
    for (OcadRun::Leg &l : run.legs) {
        auto it = run.courses.find(l.katNr);
        if (it == run.courses.end() || l.var.isEmpty())
            continue;
        OcadRun::Course &c = it->second;
        qsizetype pos = 0;
        for (qsizetype t = 0; t < l.var.size(); ++t) {
            const int j = VariantNumber(l.var.at(t)) - 1;
            const qsizetype n = c.sections[t][j].size();
            double km = 0.0;
            for (qsizetype i = pos; i < pos + n && i < l.leg.Dists.size(); ++i)
                km += l.leg.Dists.at(i);
            if (t + 1 == l.var.size() && c.zielStr > 0)
                km += c.zielStr / 1000.0;
            c.km[t][j] = km;
            pos += n;
        }
    }
    for (auto &[katNr, c] : run.courses) {
        const auto replaced = run.kept.find(c.replaces);
        if (replaced != run.kept.end()) {
            if (c.startCodeNr <= 0)
                c.startCodeNr = replaced->second.startCodeNr;
            if (c.zielStr < 0)
                c.zielStr = replaced->second.zielStr;
        }
        int firstClimb = -1;
        for (const OcadRun::Leg &l : run.legs) {
            if (l.katNr == katNr) {
                firstClimb = l.leg.BahnHm;
                break;
            }
        }
        c.fileClimb = firstClimb;
        // The old parts whose climbs a part may keep: those of the replaced
        // course first, then those of the category's other old courses.
        QList<const PartRows *> oldRows;
        if (replaced != run.kept.end())
            oldRows << &replaced->second.rows;
        for (int old : std::as_const(c.oldCourses)) {
            const auto k = run.kept.find(old);
            if (k != run.kept.end() && old != c.replaces)
                oldRows << &k->second.rows;
        }
        // A climb the file does not give (it gives the first part's only)
        // stays with the codes it was typed for: first the part of the same
        // number and letter, then of the same number, then any part.
        const auto keptClimb = [&](int part, const QString &letter, const QVector<int> &codes, int &climb) {
            for (int pass = 0; pass < 3; ++pass) {
                for (const PartRows *rows : std::as_const(oldRows)) {
                    for (const auto &[key, row] : *rows) {
                        if (row.codes != codes || (pass < 2 && key.first != part) || (pass == 0 && key.second != letter)
                            || (pass > 0 && codes.isEmpty()))
                            continue;
                        climb = row.hm;
                        return;
                    }
                }
            }
        };
        for (int t = 0; t < int(c.sections.size()); ++t) {
            for (int j = 0; j < c.anzL && j < c.sections[t].size(); ++j) {
                const QString letter(VariantLetter(j + 1));
                PartRow row{c.sections[t][j], c.km[t][j], t == 0 ? firstClimb : 0};
                if (t > 0 || firstClimb < 0)
                    keptClimb(t + 1, letter, row.codes, row.hm);
                c.rows[{t + 1, letter}] = row;
            }
        }
        // The course it replaces may already be what the file gives.
        if (replaced != run.kept.end()) {
            const OcadRun::Kept &k = replaced->second;
            bool same = k.bez == ocadCourseName(c.katKurz) && k.startCodeNr == c.startCodeNr && k.zielStr == c.zielStr
                        && k.anzTb == int(c.sections.size()) && k.anzVar == c.anzL && k.rows.size() == c.rows.size();
            for (auto it = c.rows.begin(); same && it != c.rows.end(); ++it) {
                const auto was = k.rows.find(it->first);
                same = was != k.rows.end() && was->second.codes == it->second.codes && was->second.hm == it->second.hm
                       && std::abs(was->second.km - it->second.km) < 1e-9;
            }
            c.unchanged = same;
        }
    }
}

void TCourseImport::dropReplacedCourses(OcadRun &run)
{
    db::Table &b = m_t->bahnen;
    for (int old : run.dropped) {
        // a course the file gives as it is stays
        if (std::any_of(run.courses.begin(), run.courses.end(),
                        [&](const auto &c) { return c.second.replaces == old && c.second.unchanged; }))
            continue;
        if (!b.Locate(kBahnNr, old))
            continue;
        const QString text = QString::number(old) + u' ' + b.FieldByName(QStringLiteral("Bez")).AsString().trimmed();
        logLostOcadClimbs(run, old, text);
        m_counts.PartsDeleted += int(run.kept.at(old).rows.size());
        DeleteCourseParts(m_t->bahnTeil, old);
        b.Locate(kBahnNr, old);
        b.Delete();
        log(text, QStringLiteral("Bahn geloescht"));
    }
}

void TCourseImport::logLostOcadClimbs(OcadRun &run, int old, const QString &course)
{
    // The course goes: a climb typed for its parts stays where a new course
    // of a category that ran it has a part of the same codes. The lines give
    // the lengths of every part and the climb of the first, so a length is
    // never typed for a derived course, and a climb only where a new course
    // has more than one part or the lines give none.
    PartRows now; // the parts of those courses, numbered through
    std::set<std::pair<int, QString>> given;
    for (const auto &[katNr, c] : run.courses) {
        if (!c.oldCourses.contains(old))
            continue;
        for (const auto &[key, row] : c.rows) {
            const std::pair<int, QString> newKey{int(now.size()), key.second};
            now[newKey] = row;
            if (key.first == 1 && c.fileClimb >= 0)
                given.insert(newKey);
        }
    }
    logLostValues(course, run.kept.at(old).rows, now,
                  [&](const std::pair<int, QString> &key) { return given.count(key) > 0; },
                  [](const std::pair<int, QString> &) { return true; });
}

void TCourseImport::createOcadCourses(OcadRun &run)
{
    db::Table &kat = m_t->kat;
    db::Table &b = m_t->bahnen;
    const auto setLegs = [&](int katNr, const OcadRun::Course &course) {
        if (kat.Locate(QStringLiteral("KatNr"), katNr)) {
            kat.Edit();
            for (int i = 1; i <= course.anzL; ++i) {
                kat.FieldByName(kBahnNr + QString::number(i)).SetAsInteger(course.bahnNr);
                m_legsGiven.insert({katNr, i});
            }
            PostIfChanged(kat);
        }
    };
    const auto create = [&](int katNr, const OcadRun::Course &course) {
        // It is named after its category, whatever the course before was
        // called.
        b.Append();
        m_daten.SetBahnenDefaults(b);
        b.FieldByName(kBahnNr).SetAsInteger(course.bahnNr);
        b.FieldByName(QStringLiteral("Bez")).SetAsString(ocadCourseName(course.katKurz));
        b.FieldByName(QStringLiteral("StartCodeNr")).SetAsInteger(course.startCodeNr);
        b.FieldByName(QStringLiteral("ZielStr")).SetAsInteger(course.zielStr);
        b.FieldByName(QStringLiteral("AnzVar")).SetAsInteger(course.anzL);
        b.FieldByName(QStringLiteral("AnzTb")).SetAsInteger(int(course.sections.size()));
        b.Post();
        ++m_counts.CoursesInserted;
        setLegs(katNr, course);
    };
    // The courses that take the number of the one they replace are made
    // first, so that no automatic number takes one of them.
    for (auto &[katNr, course] : run.courses) {
        if (course.replaces <= 0)
            continue;
        const QString text = QString::number(course.bahnNr) + u' ' + ocadCourseName(course.katKurz);
        if (course.unchanged) {
            ++m_counts.CoursesChanged;
            ++m_counts.CoursesUnchanged;
            log(text, QStringLiteral("Bahn unveraendert"));
            setLegs(katNr, course);
            continue;
        }
        log(text, QStringLiteral("Neue Bahn unter der Nummer der geloeschten Bahn"));
        create(katNr, course);
    }
    // The others (a new category, a course still run elsewhere, the second
    // category of a course two of them ran) take the next automatic number.
    for (auto &[katNr, course] : run.courses) {
        if (course.bahnNr > 0)
            continue;
        course.bahnNr = nextAutoNumber();
        create(katNr, course);
    }
}

void TCourseImport::writeOcadResults(OcadRun &run)
{
    db::Table &st = m_t->teilnSt;
    db::Table &b = m_t->bahnen;
    db::Table &bt = m_t->bahnTeil;
    // Third pass: the runners' variant strings and the part rows.
    for (const OcadRun::Leg &l : run.legs) {
        if (run.courses.count(l.katNr) == 0 || l.var.isEmpty() || !st.Locate(QStringLiteral("IdNr"), l.idNr)
            || st.FieldByName(QStringLiteral("Var")).AsString() == l.var)
            continue;
        st.Edit();
        st.FieldByName(QStringLiteral("Var")).SetAsString(l.var);
        st.Post();
    }
    for (auto &[katNr, c] : run.courses) {
        const int rows = int(c.rows.size());
        if (c.unchanged) {
            m_counts.PartLines += rows;
            m_counts.PartsChanged += rows;
            m_counts.PartsUnchanged += rows;
            continue;
        }
        if (!b.Locate(kBahnNr, c.bahnNr))
            continue;
        SyncCourseParts(m_daten, bt, c.bahnNr, c.bahnNr, int(c.sections.size()), c.anzL);
        for (const auto &[key, row] : c.rows) {
            if (!bt.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{c.bahnNr, key.first, key.second}))
                continue;
            // the lines give every length and the first part's climb
            m_fileKms.insert({c.bahnNr, key.first, key.second});
            if (key.first == 1 && c.fileClimb >= 0)
                m_fileClimbs.insert({c.bahnNr, key.first, key.second});
            ++m_counts.PartLines;
            ++m_counts.PartsChanged;
            bt.Edit();
            for (int i = 0; i < MaxPartCodes; ++i)
                bt.FieldByName(codeField(i + 1)).SetAsInteger(i < row.codes.size() ? row.codes.at(i) : -1);
            bt.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(row.hm);
            bt.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(row.km);
            bt.Post();
        }
    }
}

void TCourseImport::clearUnlistedVariants(OcadRun &run)
{
    // The runners of a replaced category that the file does not name keep
    // no variant string of the old course.
    db::Table &teiln = m_t->teiln;
    db::Table &st = m_t->teilnSt;
    if (m_options.Mode == 0) {
        // Mode 0 takes every course away: every runner the run gives no new
        // variant loses hers (settleModeZero).
        for (const OcadRun::Leg &l : run.legs) {
            if (run.courses.count(l.katNr) > 0 && !l.var.isEmpty())
                m_variantsGiven.insert(l.idNr);
        }
        return;
    }
    std::set<int> listed;
    for (const OcadRun::Leg &l : run.legs)
        listed.insert(l.idNr);
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        const auto c = run.courses.find(teiln.FieldByName(QStringLiteral("KatNr")).AsInteger());
        if (c == run.courses.end())
            continue;
        const int team = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
        for (int leg = 1; leg <= c->second.anzL; ++leg) {
            if (!st.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg})
                || listed.count(st.FieldByName(QStringLiteral("IdNr")).AsInteger()) > 0
                || st.FieldByName(QStringLiteral("Var")).AsString().isEmpty())
                continue;
            st.Edit();
            st.FieldByName(QStringLiteral("Var")).SetAsString(QString());
            st.Post();
            log(teiln.FieldByName(QStringLiteral("StartNr")).AsString() + u'.' + QString::number(leg),
                QStringLiteral("Keine Zeile in der Datei: Variante geloescht"));
        }
    }
}

void TCourseImport::logOcadLines(OcadRun &run)
{
    // Lines whose leg got no course are logged.
    db::Table &teiln = m_t->teiln;
    db::Table &st = m_t->teilnSt;
    db::Table &kat = m_t->kat;
    for (const TOcadLeg &leg : run.all) {
        QString message;
        if (!leg.NumberOk || leg.StartNr < 0 || !teiln.Locate(QStringLiteral("StartNr"), leg.StartNr)) {
            message = QStringLiteral("Startnummer unbekannt");
        } else if (!kat.Locate(QStringLiteral("KatNr"), teiln.FieldByName(QStringLiteral("KatNr")).AsInteger())) {
            message = QStringLiteral("Kategorie unbekannt");
        } else if (run.refused.count(teiln.FieldByName(QStringLiteral("KatNr")).AsInteger()) > 0) {
            ++m_counts.StartNrFailed;
            logKept(leg.Line);
            continue;
        } else if (!st.Locate(QStringLiteral("StIdNr;LNr"),
                              QVariantList{teiln.FieldByName(QStringLiteral("IdNr")).AsInteger(), leg.LNr})) {
            message = QStringLiteral("Laeufer nicht gefunden");
        } else if (st.FieldByName(QStringLiteral("Var")).AsString().isEmpty()) {
            message = QStringLiteral("Bahn wurde nicht importiert");
        }
        if (message.isEmpty()) {
            ++m_counts.StartNrAssigned;
        } else {
            ++m_counts.StartNrFailed;
            log(leg.Line, message);
        }
    }
}

} // namespace rdesk
