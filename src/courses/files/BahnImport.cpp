/*
 * Imports a course file into the tables of an event, as a whole or not at all. A run reads the
 * file, scans an XML document to its end, opens and locks the tables and then works inside one
 * transaction: remove the old courses (mode 0), take the lines, settle what the old state has
 * lost, commit. The state found by mode 0 is kept in members, so that old and new can be compared
 * once the lines are read. The log grows along the way, and after a rollback its rows on deletions
 * are reworded or removed to match.
 */
#include "courses/files/BahnImport.h"

#include "courses/files/BahnImportRows.h"

#include "courses/files/XMLCondes.h"
#include "courses/model/BahnDb.h"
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

using namespace courseimport;

namespace {

const QString kCannotOpen = QStringLiteral("Datei konnte nicht geoeffnet werden:");

} // namespace

QString ExclusiveAccessText()
{
    return QStringLiteral("Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.\\\\n"
                          "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen.");
}

// ---- The import run -----------------------------------------------------------

TCourseImport::TCourseImport(TRlyWKDaten &daten, const QString &eventFolder, TCourseImportOptions options)
    : m_daten(daten), m_folder(eventFolder), m_options(std::move(options)), m_t(std::make_unique<Tables>())
{
    // `options` has been moved from by now, so the body reads m_options. Kinds other than Csv and
    // Ssd ignore the separator and delimiter settings and get the semicolon and the double quote.
    const bool ownFormat = m_options.Kind == TCourseFileKind::Csv || m_options.Kind == TCourseFileKind::Ssd;
    m_format.Ssd = m_options.Kind == TCourseFileKind::Ssd;
    m_format.Separator = ownFormat ? m_options.Separator : QLatin1Char(';');
    m_format.StringDelimiter = ownFormat ? m_options.StringDelimiter : QLatin1Char('"');
}

TCourseImport::~TCourseImport()
{
    closeTables();
}

// Reports the failure itself and then throws the silent abort, so callers neither test a result
// nor show a second message.
void TCourseImport::readFile(QStringList &lines)
{
    if (!readTextLines(m_options.FileName, lines)) {
        ShowError(Translate(kCannotOpen) + u' ' + MessageArg(m_options.FileName));
        throw ESilentAbort();
    }
}

// Kinds without format lines pass without the file being read. A file with fewer than two lines
// fails, because the shortened list is refused by FormatLinesMatch.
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

// Opens all the tables of the run but locks only those in the second list; Teiln and PosReserv are
// left unlocked. Folder, name and index are set before a table is opened.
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
        // Whatever went wrong, the user is told about exclusive access, and the actual error goes
        // to the log. Closing here also releases the locks taken before the failing one.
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
    // Each table has its own try, so a failure on one does not keep the others locked or open. A
    // pending edit is dropped first, as one is left behind when an exception strikes between Edit
    // and Post.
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

// Takes the message untranslated and translates it here. It appends exactly one row, which
// keepModeZeroBefore relies on when it notes a row's index in advance.
void TCourseImport::log(const QString &text, const QString &message)
{
    QString t = text;
    if (m_options.Separator == QLatin1Char('\t'))
        TabsToSemicolons(t);
    m_log.append({TCourseImportRow::Data, t, Translate(message)});
}

// May be called ahead of Run to test the document: m_scanned then makes the call inside Run return
// at once, and the results of the first scan are used.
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
    // Asked before the scan result, so that a document of another kind is named as such even if
    // the scan failed as well.
    if (!reader->WrongDocument().isEmpty()) {
        ShowError(Translate(QStringLiteral("Die Datei enthaelt keine Bahndaten (CourseData):")) + u' '
                  + MessageArg(reader->WrongDocument()));
        throw ESilentAbort();
    }
    if (!ok) {
        // A document that is not well-formed is not taken at all: the courses
        // before the break would replace (in mode 0: all) the event's courses.
        QString reason = scanner.ErrorText();
        // A stored exception gives up its text only when rethrown. One not derived from
        // std::exception leaves the reason empty and ends in the general text below.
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
    // The problems are stored, not logged, because Run clears the log at its start and would lose
    // those of an earlier scan.
    m_xmlProblems.clear();
    for (const auto &p : reader->Problems())
        m_xmlProblems.append({p.text, p.reason});
    m_scanned = true;
}

// Clears the results of a previous run, but not those of the XML scan. Failures up to openTables
// leave by exception before the transaction begins, so nothing has to be undone for them.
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
    // Index of the first log row written by the settling steps; -1 as long as the run has not got
    // that far.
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
                // A rejected control costs only itself and a log row. Any other exception leaves
                // the loop and undoes the run.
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
        // Without this test a mode 0 run whose lines were all rejected would commit an event
        // without courses. Leaving the block without commit undoes the deletions.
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
            // Runs with all changes made but still open: an exception from the callback ends in
            // the handler below and rolls everything back.
            if (BeforeCommit)
                BeforeCommit();
            tx.commit();
        }
    } catch (...) {
        // `tx` belongs to the try block, so it is already destroyed, and its changes undone, when
        // the handler closes the tables. Rows from the settling steps are cut off, since they tell
        // of losses that did not happen; rows about the lines read stay. The exception then goes
        // on to the caller.
        m_rolledBack = true;
        // what the run would have taken away stays
        if (settledFrom >= 0)
            m_log.erase(m_log.begin() + settledFrom, m_log.end());
        logRolledBack();
        closeTables();
        throw;
    }
    closeTables();
    // Shown after closeTables, so that the locks are not held while the user reads the message.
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
        // Has to come before the tables are emptied, as it reads names, part rows and legs from
        // them. For the same reason the parts are counted before their table is cleared.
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
        m_coursesBefore[b.FieldByName(kBahnNrField).AsInteger()].first = b.FieldByName(QStringLiteral("Bez")).AsString().trimmed();
    for (auto &[nr, course] : m_coursesBefore) {
        course.second = readPartRows(nr);
        // The size of the log is the index of the row that the next statement appends. Should the
        // run be undone, that row's message is replaced by the one noted here.
        m_undoneWhenRolledBack.append({m_log.size(), QStringLiteral("Bahn unveraendert")});
        log(QString::number(nr) + u' ' + course.first, QStringLiteral("Bahn geloescht"));
    }
    db::Table &kat = m_t->kat;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        QVector<int> legs;
        // The fields BahnNr1 to BahnNr10 hold the courses of the legs, so entry i - 1 of the list
        // belongs to leg i.
        for (int i = 1; i <= 10; ++i)
            legs << FieldAsIntDef(kat.FieldByName(kBahnNrField + QString::number(i)));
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
        const std::tuple<int, int, QString> part{bt.FieldByName(kBahnNrField).AsInteger(),
                                                 bt.FieldByName(QStringLiteral("TbNr")).AsInteger(), var};
        // The running number keeps equal parts of different courses apart: part 1 A of course 1
        // and part 1 A of course 2 become (0, A) and (1, A). The two sets use the same keys to
        // mark parts whose climb or length came from the file.
        const std::pair<int, QString> key{int(now.size()), var};
        now[key] = {partCodesOf(bt), bt.FieldByName(QStringLiteral("BahnKm")).AsFloat(),
                    FieldAsIntDef(bt.FieldByName(QStringLiteral("BahnHm")))};
        if (m_fileClimbs.count(part) > 0)
            climbs.insert(key);
        if (m_fileKms.count(part) > 0)
            kms.insert(key);
    }
    // Each old course is compared with the parts of all new ones, not just with the course of the
    // same number, so a renumbered course can still match by its codes.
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
        // The log names a runner by team and leg, for example "12.3 B" for variant B on leg 3 of
        // team 12; $$ stands in when the team is not found.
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
        // Every category is put into edit mode, and PostIfChanged decides whether a write is
        // needed. The legs are read back into `now` first, for the comparison with the old ones.
        kat.Edit();
        QVector<int> now;
        for (int i = 1; i <= 10; ++i) {
            db::Field &leg = kat.FieldByName(kBahnNrField + QString::number(i));
            if (m_legsGiven.count({katNr, i}) == 0)
                leg.SetAsInteger(-1);
            now << FieldAsIntDef(leg);
        }
        PostIfChanged(kat);
        const auto before = m_legsBefore.find(katNr);
        if (before == m_legsBefore.end())
            continue;
        const QVector<int> &was = before->second.second;
        // The log shows the legs up to AnzL, and further if a later leg had a course. With AnzL 3
        // and the old courses 5, none, 7, 9 `shown` grows from 3 to 4 and the row reads "5 - 7 9".
        // The clamp keeps an odd AnzL inside the list. A leg that was given its old course again
        // is no loss, and a category without losses gets no row.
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

int TCourseImport::nextAutoNumber()
{
    ++m_counts.AutoNumbers;
    return NextAutoId(m_t->bahnen, QString(), 9001);
}

// Rewrites the messages in place, so the noted indexes must still be valid: Run cuts the log only
// from settledFrom on, behind the rows of deleteCourses. Emptying the list makes a second call
// harmless.
void TCourseImport::logRolledBack()
{
    // The deletions of mode 0 are gone with the rest: every category and
    // course keeps what it had.
    for (const auto &[row, message] : std::as_const(m_undoneWhenRolledBack))
        m_log[row].Message = Translate(message);
    m_undoneWhenRolledBack.clear();
}

} // namespace rdesk
