#include "entries/imports/MldImportLines.h"

#include "entries/imports/XMLIOFEntryRelay.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/EventUi.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QFile>
#include <QSqlQuery>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <vector>

namespace rdesk {

namespace {

db::Field &fld(db::DataSet &t, const char *name)
{
    return t.FieldByName(QLatin1String(name));
}

// Thrown inside a line to end the step that failed; the failure text is set
// before each step.
struct ELineFailed
{
};

// A money value in either decimal notation; 0 when it is not a number.
double readMoney(const QString &text)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

void cancelEdit(db::DataSet &t)
{
    try {
        if (t.State() == db::dsEdit || t.State() == db::dsInsert)
            t.Cancel();
    } catch (const std::exception &) {
        logDiscardedError("entry import: cancelling an edit");
    }
}

void openTable(db::Table &t, TRlyWKDaten &daten, const QString &name, const QString &index = {},
               bool archive = false)
{
    t.Close();
    if (archive)
        daten.AttachArchiveTable(t);
    else
        daten.AttachTable(t);
    t.SetTableName(name);
    t.SetIndexName(index);
    t.Open();
}

QString femaleWord()
{
    return Translate(QStringLiteral("W_Female")).toUpper();
}

constexpr int kClubWidths[16] = {5, 10, 30, 3, 5, 5, 20, 20, 24, 24, 24, 10, 30, 20, 20, 30};

// Unlocks and closes the open tables of an import; a failure is logged.
void unlockAndClose(const std::vector<db::Table *> &tables, const char *what)
{
    for (db::Table *t : tables) {
        try {
            if (t->Active()) {
                t->UnlockTable();
                t->Close();
            }
        } catch (const std::exception &) {
            logDiscardedError(what);
        }
    }
}

} // namespace

bool ReadImportLines(const QString &fileName, QStringList &lines, TImportEncoding *encoding)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    QString text;
    TImportEncoding found = TImportEncoding::Windows1252;
    const bool eightBit = std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) > 127; });
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        found = TImportEncoding::Utf8Bom;
        text = decodeText(bytes);
    } else if (eightBit) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = decodeText(bytes);
        else
            found = TImportEncoding::Utf8;
    } else {
        text = decodeText(bytes);
    }
    if (encoding)
        *encoding = found;
    lines.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return true;
}

QString ImportEncodingName(TImportEncoding encoding)
{
    switch (encoding) {
    case TImportEncoding::Utf8: return QStringLiteral("UTF-8");
    case TImportEncoding::Utf8Bom: return QStringLiteral("UTF-8 (BOM)");
    default: return QStringLiteral("Windows-1252");
    }
}

TMldLineFormat LineFormatOfSettings(TInterfaceFormat kind)
{
    if (kind == ifXML)
        return TMldLineFormat::Xml();
    TMldLineFormat f;
    f.ssd = kind == ifSSD;
    f.separator = CsvDelimChar();
    const QString text = CsvStringDelimChar();
    f.delimiter = text.isEmpty() ? QChar(u'"') : text.at(0);
    return f;
}

bool CheckImportFormatLine(const QString &fileName, const QString &header, const TMldLineFormat &format,
                           bool &opened)
{
    QStringList lines;
    opened = ReadImportLines(fileName, lines);
    if (!opened || lines.isEmpty())
        return false;
    const QString head =
        format.ssd ? lines.first().trimmed().toUpper() : CutAtSecond(lines.first(), format.separator).toUpper();
    if (head.isEmpty())
        return false;
    return header.toUpper().startsWith(head);
}

QStringList JoinQuotedLineBreaks(const QStringList &lines, const TMldLineFormat &format)
{
    if (format.ssd)
        return lines;
    QStringList out;
    QString record;
    bool open = false;
    for (const QString &line : lines) {
        if (open)
            record += QLatin1Char('\n');
        record += line;
        // a field is open when it began with the delimiter and has not been
        // closed: count the delimiters of the line at field starts and inside
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (open) {
                if (c == format.delimiter) {
                    if (i + 1 < line.size() && line.at(i + 1) == format.delimiter)
                        ++i; // a doubled delimiter
                    else
                        open = false;
                }
            } else if (c == format.delimiter) {
                // only at the beginning of a field
                qsizetype k = i - 1;
                while (k >= 0 && (line.at(k) == u' ' || line.at(k) == u'\t'))
                    --k;
                if (k < 0 || line.at(k) == format.separator)
                    open = true;
            }
        }
        if (!open) {
            out << record;
            record.clear();
        }
    }
    if (open)
        out << record; // an unclosed field at the end of the file
    return out;
}

// ---- Team import --------------------------------------------------------------

struct TMldImport::Tables
{
    db::Table teiln, teilnSt, siTeiln, adress, club, kat, arClub, arAdress;
    // New teams and runners are numbered by the import itself (its own
    // numbering components): the next numbers, read once per run (0: not
    // yet read), and the card numbers of the stored read-outs.
    int nextTeamId = 0, nextRunnerId = 0;
    std::optional<QSet<int>> cardNumbers;
    std::vector<db::Table *> locked()
    {
        return {&teiln, &siTeiln, &teilnSt, &adress, &club, &kat, &arClub, &arAdress};
    }
    std::vector<db::Table *> all()
    {
        return {&teiln, &teilnSt, &siTeiln, &adress, &club, &kat, &arClub, &arAdress};
    }
    std::shared_ptr<db::Database> database;
};

// The teams of the event as an entry list finds them, read once per run:
// by the entry id they keep (Text3), by club, category and designation (in
// start-number order), and how many teams have each start number.
struct TMldImport::TeamIndex
{
    QHash<QString, QList<int>> byEntryId;
    QHash<QString, QList<int>> byName;
    QHash<int, QString> entryIdOf;
    QHash<int, int> startNumbers; // start number -> teams
    int highestStartNr = 0;

    static QString nameKey(int clubNr, int katNr, const QString &stBez)
    {
        return QString::number(clubNr) + u'|' + QString::number(katNr) + u'|' + stBez;
    }
    void addStartNr(int startNr, int delta)
    {
        if (startNr <= 0)
            return;
        startNumbers[startNr] += delta;
        highestStartNr = std::max(highestStartNr, startNr);
    }
};

TMldImport::TMldImport(TRlyWKDaten &daten, const TMldImportOptions &options)
    : m_daten(daten), m_options(options), m_t(std::make_unique<Tables>())
{
}

TMldImport::~TMldImport()
{
    CloseTables();
}

void TMldImport::collectEntryIds(const QStringList &lines)
{
    m_fileEntryIds.clear();
    bool clubLine = true;
    for (const QString &line : lines) {
        if (line == TXMLImportIOFEntryRelay::SeparatorLine) {
            clubLine = true;
            continue;
        }
        if (!clubLine) {
            // column 21 (Text3) of a team line
            int pos = 1;
            QString id;
            for (int i = 0; i < 21; ++i)
                id = field(line, pos, 0);
            if (!id.isEmpty())
                m_fileEntryIds.insert(id);
        }
        clubLine = false;
    }
}

bool TMldImport::OpenTables()
{
    Tables &t = *m_t;
    try {
        openTable(t.teiln, m_daten, QStringLiteral("Teiln"));
        openTable(t.siTeiln, m_daten, QStringLiteral("SITeiln"));
        openTable(t.teilnSt, m_daten, QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
        openTable(t.adress, m_daten, QStringLiteral("Adress"));
        openTable(t.club, m_daten, QStringLiteral("Club"));
        openTable(t.kat, m_daten, QStringLiteral("Kat"));
        openTable(t.arClub, m_daten, QStringLiteral("ArClub"), {}, true);
        openTable(t.arAdress, m_daten, QStringLiteral("ArAdress"), {}, true);
        for (db::Table *table : t.locked())
            table->LockTable();
        t.database = t.teiln.GetDatabase();
        m_runnerFields = RunnerFields{&fld(t.teilnSt, "IdNr"),   &fld(t.teilnSt, "StIdNr"),     &fld(t.teilnSt, "LNr"),
                                      &fld(t.teilnSt, "Name"),   &fld(t.teilnSt, "Vorname"),    &fld(t.teilnSt, "Jgg"),
                                      &fld(t.teilnSt, "Maennlich"), &fld(t.teilnSt, "SIKartenNr"),
                                      &fld(t.teilnSt, "MietSIKarte"), &fld(t.teilnSt, "DBIdNr")};
        // every runner row the import makes (SyncTeilnSt appends them) is
        // numbered here, once per row, not by a search of the table; a row
        // of a new team takes the values of its leg before it is stored
        t.teilnSt.OnNewRecord.add([this](db::DataSet &) {
            m_runnerFields->id->SetAsInteger(nextId(m_t->teilnSt, m_t->nextRunnerId, 1));
        });
        t.teilnSt.BeforePost.add([this](db::DataSet &runner) {
            const RunnerFields &f = *m_runnerFields;
            if (m_pendingTeam <= 0 || runner.State() != db::dsInsert || f.team->AsInteger() != m_pendingTeam)
                return;
            const int leg = f.leg->AsInteger();
            if (leg < 1 || leg > m_pendingLegs.size() || !m_pendingLegs.at(leg - 1).use)
                return;
            writeLeg(runner, m_pendingLegs.at(leg - 1), false);
            m_pendingLegs[leg - 1].runnerId = f.id->AsInteger();
        });
        return true;
    } catch (const db::EDatabaseError &) {
        logDiscardedError("entry import: opening the tables");
        CloseTables();
        return false;
    }
}

void TMldImport::CloseTables()
{
    for (db::Table *table : m_t->all()) {
        table->OnNewRecord.clear();
        table->BeforePost.clear();
    }
    m_runnerFields.reset();
    unlockAndClose(m_t->all(), "entry import: closing the tables");
    m_t->database.reset();
}

std::shared_ptr<db::Database> TMldImport::Database() const
{
    return m_t->database;
}

void TMldImport::message(const QString &text, const QString &msg)
{
    if (OnMessage)
        OnMessage(text, msg);
}

QString TMldImport::field(const QString &line, int &pos, int width) const
{
    const TMldLineFormat &f = m_options.format;
    return ReadRecordField(line, pos, f.ssd ? 1 : 0, f.delimiter, f.separator, width);
}

void TMldImport::Run(const QStringList &lines, IProgressBox *box)
{
    Tables &t = *m_t;
    db::Transaction tx(*t.database);
    DeleteOldData();
    m_index.reset();
    m_categories.reset();
    t.nextTeamId = t.nextRunnerId = 0;
    t.cardNumbers.reset();
    if (box) {
        box->SetSubText(QStringLiteral("Importiere neue Daten ..."));
        box->Show();
    }
    if (!m_options.xml) {
        const QStringList records = JoinQuotedLineBreaks(lines, m_options.format);
        m_counts.Lines = std::max(0, int(records.size()) - 1);
        if (box)
            box->SetRange(1, m_counts.Lines);
        for (int i = 1; i < records.size(); ++i) {
            ImportTeamLine(records.at(i));
            if (box)
                box->StepIt();
        }
    } else {
        const int separators = int(std::count(lines.begin(), lines.end(), TXMLImportIOFEntryRelay::SeparatorLine));
        collectEntryIds(lines);
        m_counts.Lines = std::max(0, int(lines.size()) - 2 * separators);
        if (box)
            box->SetRange(1, m_counts.Lines + separators);
        bool clubLine = true;
        bool clubOk = false;
        for (const QString &line : lines) {
            if (line == TXMLImportIOFEntryRelay::SeparatorLine) {
                clubLine = true;
                continue;
            }
            if (clubLine) {
                clubOk = ImportClubLine(line);
                clubLine = false;
            } else if (clubOk) {
                ImportTeamLine(line);
            } else {
                ++m_counts.TeamErrors;
            }
            if (box)
                box->StepIt();
        }
    }
    // a list of which nothing could be stored leaves the old data as they
    // were; after the old teams were deleted, a list that brings no team
    // back counts as such (clubs found alone do not replace the teams)
    const TMldImportCounts &c = m_counts;
    m_rolledBack = m_options.teilnAction == 0
                       ? c.TeamsInserted == 0
                       : c.TeamsInserted + c.TeamsChangedOrFound + c.ClubsInserted + c.ClubsFound + c.RunnersOfNewTeams
                                 + c.RunnersOfExistingTeams + c.AddressesInserted + c.AddressesChanged
                             == 0;
    if (!m_rolledBack)
        tx.commit();
    for (db::Table *table : t.all()) {
        cancelEdit(*table);
        table->Refresh();
    }
}

void TMldImport::DeleteOldData()
{
    Tables &t = *m_t;
    const int action = m_options.teilnAction;
    if (action != 0 && !m_options.clubNew)
        return;
    db::Transaction tx(*t.database);
    if (action == 0) {
        // new teams take numbers above the teams and card read-outs used before
        m_firstTeamId = std::max(NextAutoId(t.teiln, QString(), 1), NextAutoId(t.siTeiln, QString(), 1));
        if (m_options.clubNew) {
            t.adress.EmptyTable();
        } else {
            for (t.teilnSt.First(); !t.teilnSt.Eof(); t.teilnSt.Next()) {
                const db::Field &ref = fld(t.teilnSt, "AdressIdNr");
                if (!ref.IsNull() && ref.AsInteger() > 0 && t.adress.Locate(QStringLiteral("IdNr"), ref.AsInteger()))
                    t.adress.Delete();
            }
        }
        t.teiln.EmptyTable();
        t.teilnSt.EmptyTable();
        t.siTeiln.EmptyTable();
    }
    if (m_options.clubNew) {
        if (action == 0) {
            t.club.EmptyTable();
        } else {
            // Teams stay: a club that a team still names is kept, so that no
            // team points at a club that is gone.
            t.club.First();
            while (!t.club.Eof()) {
                const int nr = fld(t.club, "ClubNr").AsInteger();
                const int users = t.database
                                      ->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE ClubNr = ?"), {nr},
                                               QStringLiteral("Teiln"))
                                      .toInt();
                if (users == 0 || nr == 0)
                    t.club.Delete();
                else
                    t.club.Next();
            }
        }
        if (!t.club.Locate(QStringLiteral("ClubNr"), 0)) {
            t.club.Append();
            m_daten.SetClubDefaults(t.club);
            fld(t.club, "ClubNr").SetAsInteger(0);
            fld(t.club, "Ort").SetAsString(Translate(QStringLiteral("Vakant")));
            t.club.Post();
        }
    }
    tx.commit();
    for (db::Table *table : t.all())
        table->Refresh();
}

QString TMldImport::BuildClubLine(int clubNr, const QString &abk, const QString &ort, const QString &nat) const
{
    const TMldLineFormat &f = m_options.format;
    const QString nr = clubNr > 0 ? QString::number(clubNr) : QString();
    if (f.ssd) {
        QString line = PadString(nr, 5, 2) + PadString(abk, 10, 0) + PadString(ort, 30, 0) + PadString(nat, 3, 0);
        for (int i = 4; i < 16; ++i)
            line += QString(kClubWidths[i], u' ');
        return line;
    }
    // Texts are enclosed in the delimiter the line is read with (a delimiter
    // inside doubled), so a name holding the separator keeps its columns.
    const auto text = [&](const QString &value) {
        QString v = value;
        v.replace(f.delimiter, QString(2, f.delimiter));
        return f.delimiter + v + f.delimiter + f.separator;
    };
    QString line = nr + f.separator + text(abk) + text(ort) + text(nat);
    for (int i = 4; i < 16; ++i)
        line += f.separator;
    return line;
}

bool TMldImport::ImportClubLine(const QString &line)
{
    return importClub(line, false);
}

bool TMldImport::importClub(const QString &line, bool fromTeamLine)
{
    Tables &t = *m_t;
    QString fields[16];
    int pos = 1;
    for (int i = 0; i < 16; ++i)
        fields[i] = field(line, pos, kClubWidths[i]);
    const int number = SafeStrToInt(fields[0]);
    QString abk = fields[1], ort = fields[2], nat = fields[3];
    const int num1 = SafeStrToInt(fields[4]);
    const int num2 = SafeStrToInt(fields[5]);
    QString text1 = fields[6], text2 = fields[7];
    m_currentClub = number;
    const QString failure = QStringLiteral("+++ ") + Translate(QStringLiteral("Nicht importiert")) + u' '
                            + Translate(QStringLiteral("Vereinsangaben unvollstaendig"));
    const auto description = [&] {
        const QString nr = number < 0 ? QStringLiteral("$$") : QString::number(m_currentClub);
        return nr + u' ' + (abk + u' ' + ort).trimmed();
    };
    const QString vakant = Translate(QStringLiteral("Vakant"));
    try {
        if (number <= 0 && ort.isEmpty() && abk.isEmpty())
            throw ELineFailed{};
        enum { Existing, New, FromArchive } kind = New;
        // A name longer than its field is stored cut: the club is looked for
        // as it is stored.
        const int ortSize = fld(t.club, "Ort").Size();
        const int abkSize = fld(t.club, "Abk").Size();
        const auto stored = [](const QString &value, int size) { return size > 0 ? value.left(size) : value; };
        const bool cut = stored(ort, ortSize) != ort || stored(abk, abkSize) != abk;
        const QVariantList name{stored(ort, ortSize), stored(abk, abkSize)};
        const QString byName = QStringLiteral("Ort;Abk");
        const auto nextFree = [&] { return NextAutoId(t.club, QString(), 1); };
        if (number <= 0) {
            if (t.club.Locate(byName, name, db::loCaseInsensitive)) {
                kind = Existing;
                m_currentClub = fld(t.club, "ClubNr").AsInteger();
            } else if (m_options.archive && t.arClub.Locate(byName, name, db::loCaseInsensitive)) {
                kind = FromArchive;
                m_currentClub = m_options.archiveCopyClubNo ? fld(t.arClub, "ClubNr").AsInteger() : nextFree();
            } else {
                m_currentClub = nextFree();
                if (m_options.archive && m_options.archiveCopyClubNo)
                    m_currentClub = std::max(m_currentClub, 90001);
            }
        } else if (t.club.Locate(QStringLiteral("ClubNr"), number)) {
            kind = Existing;
            m_currentClub = number;
            if (ort.isEmpty() && abk.isEmpty()) {
                ort = fld(t.club, "Ort").AsString();
                abk = fld(t.club, "Abk").AsString();
                nat = fld(t.club, "Nat").AsString();
            }
        } else if (m_options.archive) {
            if (m_options.archiveCopyClubNo) {
                if (t.arClub.Locate(QStringLiteral("ClubNr"), number)) {
                    kind = FromArchive;
                    m_currentClub = fld(t.arClub, "ClubNr").AsInteger();
                } else {
                    m_currentClub = std::max(number, 90001);
                }
            } else {
                if (t.arClub.Locate(byName, name, db::loCaseInsensitive))
                    kind = FromArchive;
                m_currentClub = number;
            }
        } else {
            m_currentClub = number;
        }
        if (kind == FromArchive) {
            abk = fld(t.arClub, "Abk").AsString();
            ort = fld(t.arClub, "Ort").AsString();
        }
        if (kind == Existing && fromTeamLine) {
            // A team line names its club only: what it leaves empty, and the
            // club's free fields, stay as they are.
            if (abk.isEmpty())
                abk = fld(t.club, "Abk").AsString();
            if (ort.isEmpty())
                ort = fld(t.club, "Ort").AsString();
            if (nat.isEmpty())
                nat = fld(t.club, "Nat").AsString();
        }
        // duplicate names and the vacant club (asked of the table itself: the
        // clubs of earlier lines are not in every cursor yet)
        const auto clubCount = [&](const QString &where, const QVariantList &params) {
            return t.database->scalar(QStringLiteral("SELECT COUNT(*) FROM Club WHERE ") + where, params,
                                      QStringLiteral("Club"))
                .toInt();
        };
        // Ort and Abk compared as the index OrtAbk sorts them, so that the
        // check is a look-up in that index and not a scan of every club (an
        // empty text also matches a field without a value); another club
        // than this one's number
        const auto sameName = [&](const QString &o, const QString &a) {
            QString where;
            QVariantList params;
            for (const auto &[column, value] : {std::pair{QStringLiteral("Ort"), stored(o, ortSize)},
                                                std::pair{QStringLiteral("Abk"), stored(a, abkSize)}}) {
                if (!where.isEmpty())
                    where += QStringLiteral(" AND ");
                if (value.isEmpty()) {
                    where += QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column);
                } else {
                    where += QStringLiteral("%1 = ? COLLATE %2").arg(column, QLatin1String(db::CollationCI));
                    params << value;
                }
            }
            if (kind == Existing) {
                where += QStringLiteral(" AND ClubNr <> ?");
                params << m_currentClub;
            }
            return clubCount(where, params) > 0;
        };
        bool clash = sameName(ort, abk) || ort == vakant || (kind != Existing && ort.isEmpty());
        if (clash && cut && ort != vakant && !ort.isEmpty() && kind != FromArchive) {
            // The names differ only beyond what the fields hold: the club is
            // told apart by an abbreviation of its own, never refused for it.
            const QString own = kind == Existing ? fld(t.club, "Abk").AsString() : QString();
            if (!own.isEmpty() && !sameName(ort, own)) {
                abk = own;
            } else {
                const QString base = stored(abk, abkSize);
                for (int n = 2; n < 100000 && clash; ++n) {
                    const QString digits = QString::number(n);
                    abk = base.left(std::max(0, abkSize - int(digits.size()))) + digits;
                    clash = sameName(ort, abk);
                }
                message(description(), QStringLiteral("Name gekuerzt gleich wie bei einem anderen Verein: Abkuerzung vergeben"));
            }
            clash = false;
        }
        if (clash) {
            message(description(), QStringLiteral("Verein (Ort/Abk) doppelt"));
            throw ELineFailed{};
        }
        if (kind != Existing) {
            // a number another club already has: the next free one
            bool replaced = false;
            if (clubCount(QStringLiteral("ClubNr = ?"), {m_currentClub}) > 0) {
                m_currentClub = nextFree();
                replaced = true;
            }
            if (replaced || (number > 0 && m_currentClub != number)) {
                message(description(), QStringLiteral("Club-Nr. geaendert"));
                ++m_counts.ClubNumbersChanged;
            }
        }
        if (kind == FromArchive) {
            CopyClubWithAdresses(m_daten, t.club, t.adress, t.arClub, t.arAdress);
            t.club.Edit();
            fld(t.club, "ClubNr").SetAsInteger(m_currentClub);
            t.club.Post();
            message(description(), QStringLiteral("Verein aus dem Archiv eingefuegt"));
            ++m_counts.ClubsInserted;
            ++m_counts.ClubsFromArchive;
            return true;
        }
        const auto writeClub = [&] {
            checkLength(t.club, "Ort", ort);
            checkLength(t.club, "Abk", abk);
            fld(t.club, "ClubNr").SetAsInteger(m_currentClub);
            fld(t.club, "Ort").SetAsString(ort);
            fld(t.club, "Abk").SetAsString(abk);
            fld(t.club, "Nat").SetAsString(nat);
            // an entry list carries no free fields: a club it finds keeps them
            if (!fromTeamLine && !(m_options.xml && kind == Existing)) {
                fld(t.club, "Num1").SetAsInteger(num1);
                fld(t.club, "Num2").SetAsInteger(num2);
                fld(t.club, "Text1").SetAsString(text1);
                fld(t.club, "Text2").SetAsString(text2);
            }
        };
        if (kind == New) {
            t.club.Append();
            m_daten.SetClubDefaults(t.club);
            writeClub();
            t.club.Post();
            message(description(), QStringLiteral("Verein neu eingefuegt"));
            ++m_counts.ClubsInserted;
        } else {
            const auto differs = [&](const char *name, const QString &value) {
                const int size = fld(t.club, name).Size();
                return fld(t.club, name).AsString() != (size > 0 ? value.left(size) : value);
            };
            const auto numDiffers = [&](const char *name, int value) {
                const db::Field &f = fld(t.club, name);
                return (f.IsNull() ? -1 : f.AsInteger()) != value;
            };
            bool changed = differs("Ort", ort) || differs("Abk", abk) || differs("Nat", nat);
            if (!fromTeamLine && !m_options.xml)
                changed = changed || differs("Text1", text1) || differs("Text2", text2) || numDiffers("Num1", num1)
                          || numDiffers("Num2", num2);
            if (changed) {
                t.club.Edit();
                writeClub();
                t.club.Post();
                message(description(), QStringLiteral("Verein geaendert"));
            }
            ++m_counts.ClubsFound;
        }
    } catch (const ELineFailed &) {
        cancelEdit(t.club);
        ++m_counts.ClubErrors;
        message(line, failure);
        if (m_options.xml)
            message(description(), QStringLiteral("Vereinsmeldungen wurden nicht importiert"));
        return false;
    } catch (const db::EDatabaseError &) {
        logDiscardedError("entry import: club line");
        cancelEdit(t.club);
        ++m_counts.ClubErrors;
        message(line, failure);
        if (m_options.xml)
            message(description(), QStringLiteral("Vereinsmeldungen wurden nicht importiert"));
        return false;
    }
    importClubAddress(line, fields);
    return true;
}

void TMldImport::importClubAddress(const QString &line, const QString (&fields)[16])
{
    Tables &t = *m_t;
    if (std::all_of(fields + 8, fields + 16, [](const QString &f) { return f.isEmpty(); }))
        return;
    ++m_counts.AddressLines;
    try {
        const db::Field &ref = fld(t.club, "AdressIdNr");
        const int id = ref.IsNull() ? -1 : ref.AsInteger();
        const bool isNew = id <= 0;
        const char *names[] = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};
        if (isNew) {
            t.adress.Append();
            m_daten.SetAdressDefaults(t.adress);
        } else {
            if (!t.adress.Locate(QStringLiteral("IdNr"), id))
                throw ELineFailed{};
            // an address as the line has it stays as it is
            bool same = true;
            for (int i = 0; i < 8 && same; ++i) {
                const db::Field &f = fld(t.adress, names[i]);
                same = f.AsString() == (f.Size() > 0 ? fields[8 + i].left(f.Size()) : fields[8 + i]);
            }
            if (same)
                return;
            t.adress.Edit();
        }
        for (int i = 0; i < 8; ++i) {
            checkLength(t.adress, names[i], fields[8 + i]);
            fld(t.adress, names[i]).SetAsString(fields[8 + i]);
        }
        t.adress.Post();
        const QString description = QString::number(m_currentClub) + u' '
                                    + (fld(t.club, "Abk").AsString() + u' ' + fld(t.club, "Ort").AsString()).trimmed();
        if (isNew) {
            t.club.Edit();
            fld(t.club, "AdressIdNr").SetAsInteger(fld(t.adress, "IdNr").AsInteger());
            t.club.Post();
            message(description, QStringLiteral("Adresse neu eingefuegt"));
            ++m_counts.AddressesInserted;
        } else {
            message(description, QStringLiteral("Adresse geaendert"));
            ++m_counts.AddressesChanged;
        }
    } catch (const ELineFailed &) {
        cancelEdit(t.adress);
        cancelEdit(t.club);
        ++m_counts.AddressErrors;
        message(line, QStringLiteral("Adresse wurde nicht importiert"));
    } catch (const db::EDatabaseError &) {
        logDiscardedError("entry import: club address");
        cancelEdit(t.adress);
        cancelEdit(t.club);
        ++m_counts.AddressErrors;
        message(line, QStringLiteral("Adresse wurde nicht importiert"));
    }
}

const TMldImport::Category *TMldImport::findCategory(int katNr, const QString &kurz)
{
    if (!m_categories) {
        m_categories.emplace();
        QSqlQuery q = m_t->database->run(
            QStringLiteral("SELECT KatNr, COALESCE(KatKurz, ''), COALESCE(KatLang, ''), AnzL, Startgeld FROM Kat ORDER BY KatNr"),
            {}, QStringLiteral("Kat"));
        while (q.next())
            m_categories->append(Category{q.value(0).toInt(), q.value(3).toInt(), q.value(4).toDouble(),
                                          q.value(1).toString(), q.value(2).toString()});
    }
    const QList<Category> &all = *m_categories;
    if (katNr > 0) {
        for (const Category &c : all)
            if (c.nr == katNr)
                return &c;
        return nullptr;
    }
    if (kurz.isEmpty())
        return nullptr;
    for (const Category &c : all)
        if (db::compareText(c.kurz, kurz, false) == 0)
            return &c;
    for (const Category &c : all)
        if (db::compareText(c.lang, kurz, false) == 0)
            return &c;
    return nullptr;
}

double TMldImport::CategoryFee(int katNr)
{
    if (katNr <= 0)
        return 0;
    Tables &t = *m_t;
    return t.kat.Locate(QStringLiteral("KatNr"), katNr) ? fld(t.kat, "Startgeld").AsCurrency() : 0.0;
}

bool TMldImport::IsStartNrUnique(int startNr)
{
    return m_t->database
               ->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE StartNr = ?"), {startNr},
                        QStringLiteral("Teiln"))
               .toInt()
           < 2;
}

void TMldImport::checkLength(db::DataSet &table, const char *name, const QString &value)
{
    const int size = fld(table, name).Size();
    if (size > 0 && value.size() > size)
        message(value, QStringLiteral("Text zu lang fuer das Feld: gekuerzt gespeichert"));
}

TMldImport::TeamIndex &TMldImport::teamIndex()
{
    if (m_index)
        return *m_index;
    m_index = std::make_unique<TeamIndex>();
    TeamIndex &x = *m_index;
    QSqlQuery q = m_t->database->run(
        QStringLiteral("SELECT IdNr, StartNr, ClubNr, KatNr, COALESCE(StBez, ''), COALESCE(Text3, '') FROM Teiln "
                       "ORDER BY StartNr, IdNr"),
        {}, QStringLiteral("Teiln"));
    while (q.next()) {
        const int id = q.value(0).toInt();
        x.addStartNr(q.value(1).isNull() ? -1 : q.value(1).toInt(), 1);
        x.byName[TeamIndex::nameKey(q.value(2).isNull() ? -1 : q.value(2).toInt(), q.value(3).isNull() ? -1 : q.value(3).toInt(),
                                    q.value(4).toString())]
            .append(id);
        const QString entryId = q.value(5).toString();
        if (!entryId.isEmpty()) {
            x.byEntryId[entryId].append(id);
            x.entryIdOf.insert(id, entryId);
        }
    }
    return x;
}

int TMldImport::FindTeam(const QString &entryId, int clubNr, int katNr, const QString &stBez)
{
    const TeamIndex &x = teamIndex();
    if (!entryId.isEmpty()) {
        for (int id : x.byEntryId.value(entryId)) {
            if (!m_matchedTeams.contains(id))
                return id;
        }
    }
    // the stored designation is cut to its field
    const int size = fld(m_t->teiln, "StBez").Size();
    for (int id : x.byName.value(TeamIndex::nameKey(clubNr, katNr, size > 0 ? stBez.left(size) : stBez))) {
        if (m_matchedTeams.contains(id))
            continue;
        // a team that keeps the id of another entry of the file is that entry's
        const QString kept = x.entryIdOf.value(id);
        if (!kept.isEmpty() && kept != entryId && m_fileEntryIds.contains(kept))
            continue;
        return id;
    }
    return 0;
}

bool TMldImport::placeXmlTeam(int &startNr, const QString &entryId, int clubNr, int katNr, const QString &stBez,
                              QString &failure)
{
    Tables &t = *m_t;
    TeamIndex &x = teamIndex();
    const int action = m_options.teilnAction;
    const int id = action == 0 ? 0 : FindTeam(entryId, clubNr, katNr, stBez);
    if (id > 0 && t.teiln.Locate(QStringLiteral("IdNr"), id)) {
        // the list's start number, unless another team has it
        const int own = fld(t.teiln, "StartNr").AsInteger();
        if (startNr > 0 && startNr != own && x.startNumbers.value(startNr) > 0) {
            message(QString::number(startNr) + u' ' + stBez, QStringLiteral("Startnummer schon vergeben: bisherige bleibt"));
            startNr = own;
        } else if (startNr <= 0) {
            startNr = own;
        }
        if (startNr != own && action != 2) {
            x.addStartNr(own, -1);
            x.addStartNr(startNr, 1);
        }
        return true;
    }
    if (action == 1) {
        failure = QStringLiteral("Staffel nicht gefunden");
        throw ELineFailed{};
    }
    if (startNr <= 0 || x.startNumbers.value(startNr) > 0) {
        const bool had = startNr > 0;
        startNr = x.highestStartNr + 1;
        ++m_counts.StartNumbersGiven;
        message(QString::number(startNr) + u' ' + stBez,
                had ? QStringLiteral("Startnummer schon vergeben: naechste freie Startnummer vergeben")
                    : QStringLiteral("Staffel ohne Startnummer: naechste freie Startnummer vergeben"));
    }
    x.addStartNr(startNr, 1);
    return false;
}

int TMldImport::nextId(db::Table &table, int &next, int firstId)
{
    if (next <= 0)
        next = NextAutoId(table, QString(), firstId);
    return next++;
}

void TMldImport::linkCardReadout(int chip)
{
    Tables &t = *m_t;
    if (!t.cardNumbers) {
        t.cardNumbers.emplace();
        QSqlQuery q = t.database->run(QStringLiteral("SELECT SIKartenNr FROM SITeiln WHERE SIKartenNr IS NOT NULL"), {},
                                      QStringLiteral("SITeiln"));
        while (q.next())
            t.cardNumbers->insert(q.value(0).toInt());
    }
    if (!t.cardNumbers->contains(chip) || !t.siTeiln.Locate(QStringLiteral("SIKartenNr"), chip))
        return;
    t.siTeiln.Edit();
    fld(t.siTeiln, "IdNr").SetAsInteger(fld(t.teilnSt, "IdNr").AsInteger());
    t.siTeiln.Post();
}

bool TMldImport::ImportTeamLine(const QString &line)
{
    Tables &t = *m_t;
    QString failure = QStringLiteral("Kategorie unbekannt");
    bool inserted = false;
    try {
        int pos = 1;
        const auto next = [&](int width) { return field(line, pos, width); };
        const QString startText = next(5);
        int startNr = SafeStrToInt(startText);
        const QString stBez = next(10);
        const QString block = next(5);
        const bool ak = next(1) == QLatin1String("X");
        next(11); // start
        next(11); // time
        next(2);  // status
        int clubNr = SafeStrToInt(next(5));
        const QString abk = next(10);
        const QString ort = next(30);
        const QString nat = next(3);
        int katNr = SafeStrToInt(next(5));
        const QString kurz = next(6);
        next(20); // long name
        // legs: the category's count holds; an entry list gives the number
        // of its leg groups here
        const int groups = SafeStrToInt(next(5));
        int nums[3];
        for (int &num : nums)
            num = SafeStrToInt(next(5));
        QString texts[3];
        for (QString &text : texts)
            text = next(20);
        double fee = readMoney(next(12));
        const bool paid = next(1).toUpper() == QLatin1String("X");
        // an entry list carries the entry's id in the column of Text3
        const QString entryId = m_options.xml ? texts[2] : QString();
        if (m_options.xml)
            clubNr = m_currentClub;

        // category
        // By number, else by short name; a class name of an entry list
        // longer than a short name can be is looked for among the long
        // names as well.
        const Category *category = findCategory(katNr, kurz);
        if (!category) {
            ++m_counts.CategoryErrors;
            throw ELineFailed{};
        }
        ++m_counts.CategoriesFound;
        katNr = category->nr;
        const int legs = category->legs;

        // club
        if (!m_options.xml) {
            failure = QStringLiteral("Verein unbekannt");
            if (!importClub(BuildClubLine(clubNr, abk, ort, nat), true))
                throw ELineFailed{};
            clubNr = m_currentClub;
        }
        ++m_counts.ClubReferences;

        if (fee <= 0)
            fee = category->fee;

        if (m_options.xml) {
            inserted = !placeXmlTeam(startNr, entryId, clubNr, katNr, stBez, failure);
            if (!inserted && m_options.teilnAction == 2) {
                ++m_counts.TeamsChangedOrFound;
                m_matchedTeams.insert(fld(t.teiln, "IdNr").AsInteger());
                return false;
            }
            if (inserted)
                t.teiln.Append();
            else
                t.teiln.Edit();
        } else {
            failure = QStringLiteral("Staffel wurde nicht importiert");
            const bool exists = startNr > 0 && t.teiln.Locate(QStringLiteral("StartNr"), startNr);
            const auto checkUnique = [&] {
                if (!IsStartNrUnique(startNr)) {
                    failure = QStringLiteral("Startnummer nicht eindeutig");
                    throw ELineFailed{};
                }
            };
            switch (m_options.teilnAction) {
            case 0:
                if (exists)
                    ++m_counts.DuplicateStartNumbers;
                t.teiln.Append();
                inserted = true;
                break;
            case 1:
                if (!exists) {
                    failure = QStringLiteral("Startnummer unbekannt");
                    throw ELineFailed{};
                }
                checkUnique();
                t.teiln.Edit();
                break;
            case 2:
                if (startNr <= 0)
                    throw ELineFailed{};
                if (exists) {
                    ++m_counts.TeamsChangedOrFound;
                    return false;
                }
                checkUnique();
                t.teiln.Append();
                inserted = true;
                break;
            default:
                if (startNr <= 0)
                    throw ELineFailed{};
                if (exists) {
                    checkUnique();
                    t.teiln.Edit();
                } else {
                    t.teiln.Append();
                    inserted = true;
                }
            }
        }
        failure = QStringLiteral("Staffel wurde nicht importiert");
        if (inserted) {
            m_daten.SetTeilnDefaults(t.teiln);
            fld(t.teiln, "IdNr").SetAsInteger(nextId(t.teiln, t.nextTeamId, m_firstTeamId));
        }
        if (startNr > 0)
            fld(t.teiln, "StartNr").SetAsInteger(startNr);
        fld(t.teiln, "ClubNr").SetAsInteger(clubNr);
        fld(t.teiln, "KatNr").SetAsInteger(katNr);
        if (!stBez.isEmpty()) {
            checkLength(t.teiln, "StBez", stBez);
            fld(t.teiln, "StBez").SetAsString(stBez);
        }
        // An entry list carries neither block, fee nor free fields: a team
        // it finds keeps its own.
        const bool listUpdate = m_options.xml && !inserted;
        if (!block.isEmpty())
            fld(t.teiln, "StBlock").SetAsInteger(SafeStrToInt(block));
        if (!listUpdate) {
            fld(t.teiln, "AKKen").SetAsBoolean(ak);
            for (int i = 0; i < 3; ++i) {
                t.teiln.FieldByName(QStringLiteral("Num%1").arg(i + 1)).SetAsInteger(nums[i]);
                t.teiln.FieldByName(QStringLiteral("Text%1").arg(i + 1)).SetAsString(texts[i]);
            }
            fld(t.teiln, "IstStartgeld").SetAsCurrency(fee);
            fld(t.teiln, "Bezahlt").SetAsBoolean(paid);
        }
        const QString teamText = (startNr > 0 ? QString::number(startNr) + u' ' : QString())
                                 + (abk + u' ' + ort + u' ' + stBez).simplified();
        if (listUpdate && !entryId.isEmpty()) {
            // the team keeps the entry's id, where its free field is not
            // taken by something else
            const QString kept = fld(t.teiln, "Text3").AsString();
            if (kept.isEmpty())
                fld(t.teiln, "Text3").SetAsString(entryId);
            else if (kept != entryId)
                message(teamText + QStringLiteral(": ") + kept,
                        QStringLiteral("Freies Feld Text3 belegt: Id der Meldung nicht gespeichert"));
        }
        t.teiln.Post();
        m_matchedTeams.insert(fld(t.teiln, "IdNr").AsInteger());
        ++(inserted ? m_counts.TeamsInserted : m_counts.TeamsChangedOrFound);

        // the runners of the legs
        failure = QStringLiteral("Laeufer wurde nicht importiert");
        try {
            importLegs(line, pos, legs, groups, teamText, inserted, listUpdate, failure);
        } catch (const db::EDatabaseError &) {
            logDiscardedError("entry import: runner of a team line");
            m_pendingTeam = 0;
            cancelEdit(t.teilnSt);
            cancelEdit(t.siTeiln);
            cancelEdit(t.teiln);
            ++m_counts.RunnerErrors;
            message(line, failure);
        }
        return true;
    } catch (const ELineFailed &) {
    } catch (const db::EDatabaseError &) {
        logDiscardedError("entry import: team line");
    }
    cancelEdit(t.teiln);
    ++m_counts.TeamErrors;
    message(line, failure);
    return false;
}

QList<TMldImport::Leg> TMldImport::readLegs(const QString &line, int &pos, int count) const
{
    QList<Leg> legs;
    bool stopped = false;
    for (int i = 0; i < count; ++i) {
        Leg leg;
        leg.name = field(line, pos, 24);
        leg.vorname = field(line, pos, 16);
        leg.year = field(line, pos, 2);
        leg.sex = field(line, pos, 3);
        for (int width : {11, 11, 11, 2}) // start, finish, time, status
            field(line, pos, width);
        leg.chip = field(line, pos, 8);
        leg.rented = field(line, pos, 1).toUpper() == QLatin1String("X");
        leg.dbId = field(line, pos, 8);
        // a team file ends its legs at the first empty group; an entry list
        // places each person on its leg and leaves the others empty
        const bool empty = leg.name.isEmpty() && leg.vorname.isEmpty() && leg.year.isEmpty() && leg.chip.isEmpty();
        stopped = stopped || (empty && !m_options.xml);
        leg.use = !empty && !stopped;
        legs.append(leg);
    }
    return legs;
}

void TMldImport::writeLeg(db::DataSet &runner, const Leg &leg, bool listUpdate)
{
    const RunnerFields &f = *m_runnerFields;
    if (!leg.name.isEmpty()) {
        checkLength(runner, "Name", leg.name);
        f.name->SetAsString(leg.name);
    }
    if (!leg.vorname.isEmpty()) {
        checkLength(runner, "Vorname", leg.vorname);
        f.vorname->SetAsString(leg.vorname);
    }
    if (isNumber(leg.year))
        f.year->SetAsInteger(leg.year.toInt() % 100);
    if (!leg.sex.isEmpty())
        f.male->SetAsBoolean(leg.sex.toUpper() != m_female);
    f.chip->SetAsInteger(SafeStrToInt(leg.chip));
    if (!listUpdate)
        f.rented->SetAsBoolean(leg.rented);
    f.dbId->SetAsString(leg.dbId);
}

void TMldImport::importLegs(const QString &line, int &pos, int legs, int groups, const QString &teamText,
                            bool inserted, bool listUpdate, QString &failure)
{
    Tables &t = *m_t;
    const int teamId = fld(t.teiln, "IdNr").AsInteger();
    m_female = femaleWord();
    QList<Leg> read = readLegs(line, pos, m_options.xml ? std::max(legs, groups) : legs);
    // The runner rows of a new team are written with the line's values when
    // SyncTeilnSt makes them (the hook of the runner table), not made empty
    // and changed after.
    m_pendingLegs = read.mid(0, legs);
    m_pendingTeam = inserted ? teamId : 0;
    m_daten.SyncTeilnSt(t.teiln, t.teilnSt, legs);
    m_pendingTeam = 0;
    // the team's runner rows in leg order, found by key (a range on the
    // runner table would read its whole order twice per team)
    for (int leg = 1; leg <= legs; ++leg) {
        const Leg &l = read.at(leg - 1);
        if (!l.use) {
            if (!m_options.xml)
                break;
            // a leg the entry list leaves out stays as it is
            message(teamText + QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' ' + QString::number(leg),
                    QStringLiteral("Kein Laeufer fuer diese Strecke in der Datei"));
            continue;
        }
        failure = QStringLiteral("Laeufer wurde nicht importiert");
        if (!t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg}))
            break;
        if (m_pendingLegs.at(leg - 1).runnerId != m_runnerFields->id->AsInteger()) {
            t.teilnSt.Edit();
            writeLeg(t.teilnSt, l, listUpdate);
            t.teilnSt.Post();
        }
        failure = QStringLiteral("Fehlerhafte Chipnr.");
        const int chip = SafeStrToInt(l.chip);
        if (chip > 0)
            linkCardReadout(chip);
        ++(inserted ? m_counts.RunnersOfNewTeams : m_counts.RunnersOfExistingTeams);
    }
    // persons of an entry list on legs the category does not have
    for (int leg = legs + 1; leg <= read.size(); ++leg) {
        const Leg &l = read.at(leg - 1);
        if (!l.name.isEmpty() || !l.vorname.isEmpty())
            message(teamText + QStringLiteral(", ") + Translate(QStringLiteral("Strecke")) + u' ' + QString::number(leg)
                        + QStringLiteral(": ") + (l.name + u' ' + l.vorname).trimmed(),
                    QStringLiteral("Strecke gibt es in der Kategorie nicht: Laeufer nicht importiert"));
    }
}

// ---- Runner import ------------------------------------------------------------

struct TMldLaeuferImport::Tables
{
    db::Table teiln, teilnSt, siTeiln, adress;
    std::vector<db::Table *> all() { return {&teiln, &siTeiln, &teilnSt, &adress}; }
    std::shared_ptr<db::Database> database;
};

TMldLaeuferImport::TMldLaeuferImport(TRlyWKDaten &daten, const TMldLineFormat &format)
    : m_daten(daten), m_format(format), m_t(std::make_unique<Tables>())
{
}

TMldLaeuferImport::~TMldLaeuferImport()
{
    CloseTables();
}

bool TMldLaeuferImport::OpenTables()
{
    Tables &t = *m_t;
    try {
        openTable(t.teiln, m_daten, QStringLiteral("Teiln"));
        openTable(t.siTeiln, m_daten, QStringLiteral("SITeiln"));
        openTable(t.teilnSt, m_daten, QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
        openTable(t.adress, m_daten, QStringLiteral("Adress"));
        for (db::Table *table : t.all())
            table->LockTable();
        t.database = t.teiln.GetDatabase();
        return true;
    } catch (const db::EDatabaseError &) {
        logDiscardedError("runner import: opening the tables");
        CloseTables();
        return false;
    }
}

void TMldLaeuferImport::CloseTables()
{
    unlockAndClose(m_t->all(), "runner import: closing the tables");
    m_t->database.reset();
}

std::shared_ptr<db::Database> TMldLaeuferImport::Database() const
{
    return m_t->database;
}

void TMldLaeuferImport::Run(const QStringList &fileLines, int first, IProgressBox *box)
{
    const QStringList lines = JoinQuotedLineBreaks(fileLines, m_format);
    m_counts.Lines = std::max(0, int(lines.size()) - first);
    if (box) {
        box->SetRange(1, m_counts.Lines);
        box->Show();
    }
    for (int i = first; i < lines.size(); ++i) {
        ImportRunnerLine(lines.at(i));
        if (box)
            box->StepIt();
    }
}

void TMldLaeuferImport::forgetRolledBack(bool wrote)
{
    // a runner line writes the runner and its card read-out only
    for (db::Table *table : m_t->all()) {
        cancelEdit(*table);
        if (!wrote || (table != &m_t->teilnSt && table != &m_t->siTeiln))
            continue;
        try {
            table->Refresh();
        } catch (const std::exception &) {
            logDiscardedError("runner import: after a refused line");
        }
    }
}

int TMldLaeuferImport::findListTeam(int startNr, const QString *team)
{
    // the persons of one entry follow each other: the later ones go to the
    // team of the first
    const QString &entry = team[7];
    if (!entry.isEmpty() && entry == m_lastEntry)
        return m_lastTeam;
    m_lastEntry = entry;
    m_lastTeam = findEntryTeam(startNr, team);
    if (m_lastTeam > 0)
        m_taken.insert(m_lastTeam);
    return m_lastTeam;
}

int TMldLaeuferImport::findEntryTeam(int startNr, const QString *team)
{
    Tables &t = *m_t;
    db::Database &d = *t.database;
    // the team that keeps the entry's id
    if (!team[6].isEmpty()) {
        QSqlQuery q = d.run(QStringLiteral("SELECT IdNr FROM Teiln WHERE Text3 = ? ORDER BY IdNr"), {team[6]},
                            QStringLiteral("Teiln"));
        while (q.next()) {
            if (!m_taken.contains(q.value(0).toInt()))
                return q.value(0).toInt();
        }
    }
    // the class by number, else by short or long name
    int katNr = 0;
    const int classId = SafeStrToInt(team[3]);
    if (classId > 0)
        katNr = d.scalar(QStringLiteral("SELECT KatNr FROM Kat WHERE KatNr = ?"), {classId}, QStringLiteral("Kat")).toInt();
    if (katNr <= 0 && !team[4].isEmpty())
        katNr = d.scalar(QStringLiteral("SELECT KatNr FROM Kat WHERE KatKurz = ? COLLATE %1 OR KatLang = ? COLLATE %1")
                             .arg(QLatin1String(db::CollationCI)),
                         {team[4], team[4]}, QStringLiteral("Kat"))
                    .toInt();
    if (katNr <= 0) {
        // a line without class: by its start number alone
        return startNr > 0 ? d.scalar(QStringLiteral("SELECT IdNr FROM Teiln WHERE StartNr = ?"), {startNr},
                                      QStringLiteral("Teiln"))
                                 .toInt()
                           : 0;
    }
    if (startNr > 0) {
        const int id = d.scalar(QStringLiteral("SELECT IdNr FROM Teiln WHERE StartNr = ? AND KatNr = ?"), {startNr, katNr},
                                QStringLiteral("Teiln"))
                           .toInt();
        if (id > 0)
            return id;
    }
    // the club by its place and abbreviation, else by its number
    int clubNr = -1;
    if (!team[2].isEmpty()) {
        const QVariant nr = d.scalar(QStringLiteral("SELECT ClubNr FROM Club WHERE Ort = ? COLLATE %1 AND COALESCE(Abk, '') = ? COLLATE %1")
                                         .arg(QLatin1String(db::CollationCI)),
                                     {team[2], team[1]}, QStringLiteral("Club"));
        if (nr.isValid() && !nr.isNull())
            clubNr = nr.toInt();
    }
    if (clubNr < 0 && SafeStrToInt(team[0]) > 0)
        clubNr = SafeStrToInt(team[0]);
    if (clubNr < 0)
        return 0;
    // the next team of the same club, class and designation
    QSqlQuery q = d.run(QStringLiteral("SELECT IdNr FROM Teiln WHERE ClubNr = ? AND KatNr = ? AND COALESCE(StBez, '') = ? "
                                       "ORDER BY StartNr, IdNr"),
                        {clubNr, katNr, team[5].left(10) + QLatin1String("")}, QStringLiteral("Teiln"));
    while (q.next()) {
        const int id = q.value(0).toInt();
        if (!m_taken.contains(id))
            return id;
    }
    return 0;
}

bool TMldLaeuferImport::ImportRunnerLine(const QString &line)
{
    Tables &t = *m_t;
    // after the address, lines of an entry list carry the team's club,
    // class, designation, entry id and the number of the entry in the file
    static constexpr int widths[25] = {5, 5, 24, 16, 2, 3, 8, 1, 8, 24, 24, 24, 10, 30, 20, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0};
    QString f[25];
    int pos = 1;
    for (int i = 0; i < 25; ++i)
        f[i] = ReadRecordField(line, pos, m_format.ssd ? 1 : 0, m_format.delimiter, m_format.separator, widths[i]);
    const QString sex = f[5].toUpper();
    const QString rented = f[7].toUpper();
    const int startNr = SafeStrToInt(f[0]);
    const int leg = SafeStrToInt(f[1]);
    const int chip = SafeStrToInt(f[6]);
    QString failure = QStringLiteral("Startnummer unbekannt");
    bool wrote = false; // a refused line before its first write leaves every cursor as it is
    {
        db::Transaction tx(*t.database);
        try {
            const bool listTeam = !m_format.ssd && !(f[17] + f[18] + f[19] + f[20] + f[21] + f[23] + f[24]).isEmpty();
            if (listTeam) {
                failure = QStringLiteral("Staffel nicht gefunden");
                const int teamId = findListTeam(startNr, f + 17);
                if (teamId <= 0 || !t.teiln.Locate(QStringLiteral("IdNr"), teamId))
                    throw ELineFailed{};
            } else if (startNr <= 0 || !t.teiln.Locate(QStringLiteral("StartNr"), startNr)) {
                throw ELineFailed{};
            }
            const int foundStartNr = fld(t.teiln, "StartNr").AsInteger();
            failure = QStringLiteral("Startnummer nicht eindeutig");
            if (t.database
                    ->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE StartNr = ?"), {foundStartNr},
                             QStringLiteral("Teiln"))
                    .toInt()
                >= 2)
                throw ELineFailed{};
            failure = QStringLiteral("Laeufer nicht gefunden");
            const int teamId = fld(t.teiln, "IdNr").AsInteger();
            if (leg < 1 || leg > 10 || !t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg}))
                throw ELineFailed{};
            failure = QStringLiteral("Laeufer wurde nicht importiert");
            wrote = true;
            t.teilnSt.Edit();
            // a name longer than its field is listed with its full text
            for (const auto &[name, value] : {std::pair{"Name", f[2]}, std::pair{"Vorname", f[3]}}) {
                if (value.isEmpty())
                    continue;
                const int size = fld(t.teilnSt, name).Size();
                if (size > 0 && value.size() > size && OnMessage)
                    OnMessage(value, QStringLiteral("Text zu lang fuer das Feld: gekuerzt gespeichert"));
                fld(t.teilnSt, name).SetAsString(value);
            }
            if (isNumber(f[4]))
                fld(t.teilnSt, "Jgg").SetAsInteger(f[4].toInt() % 100);
            if (!sex.isEmpty())
                fld(t.teilnSt, "Maennlich").SetAsBoolean(sex != femaleWord());
            if (chip > 0)
                fld(t.teilnSt, "SIKartenNr").SetAsInteger(chip);
            if (!rented.isEmpty())
                fld(t.teilnSt, "MietSIKarte").SetAsBoolean(rented == QLatin1String("X"));
            if (!f[8].isEmpty())
                fld(t.teilnSt, "DBIdNr").SetAsString(f[8]);
            t.teilnSt.Post();
            failure = QStringLiteral("Fehlerhafte Chipnr.");
            if (chip > 0 && t.siTeiln.Locate(QStringLiteral("SIKartenNr"), chip)) {
                t.siTeiln.Edit();
                fld(t.siTeiln, "IdNr").SetAsInteger(fld(t.teilnSt, "IdNr").AsInteger());
                t.siTeiln.Post();
            }
            ++m_counts.RunnersChanged;
        } catch (const ELineFailed &) {
            forgetRolledBack(wrote);
            ++m_counts.RunnerErrors;
            if (OnMessage)
                OnMessage(line, failure);
            return false;
        } catch (const db::EDatabaseError &) {
            logDiscardedError("runner import: runner line");
            forgetRolledBack(wrote);
            ++m_counts.RunnerErrors;
            if (OnMessage)
                OnMessage(line, failure);
            return false;
        }
        // the runner's address: its own part of the line's transaction
        if (std::any_of(f + 9, f + 17, [](const QString &v) { return !v.isEmpty(); })) {
            db::Transaction addressTx(*t.database);
            try {
                const db::Field &ref = fld(t.teilnSt, "AdressIdNr");
                const int id = ref.IsNull() ? -1 : ref.AsInteger();
                if (id > 0 && t.adress.Locate(QStringLiteral("IdNr"), id)) {
                    t.adress.Edit();
                } else {
                    t.adress.Append();
                    m_daten.SetAdressDefaults(t.adress);
                }
                const char *names[] = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};
                for (int i = 0; i < 8; ++i)
                    fld(t.adress, names[i]).SetAsString(f[9 + i]);
                t.adress.Post();
                t.teilnSt.Edit();
                fld(t.teilnSt, "AdressIdNr").SetAsInteger(fld(t.adress, "IdNr").AsInteger());
                t.teilnSt.Post();
                addressTx.commit();
                ++m_counts.AddressesChanged;
            } catch (const db::EDatabaseError &) {
                logDiscardedError("runner import: address");
                cancelEdit(t.adress);
                cancelEdit(t.teilnSt);
                ++m_counts.AddressErrors;
                if (OnMessage)
                    OnMessage(line, QStringLiteral("Adresse wurde nicht importiert"));
            }
        }
        tx.commit();
    }
    return true;
}

} // namespace rdesk
