#pragma once
// The line rules of the entry imports, without a window: how one club line
// and one team line of the team interface file (or of the lines made from an
// IOF XML entry list) become clubs, addresses, teams and runners, and how
// one runner line fills in the runner of an existing team. The import
// windows (RlyMldImport, RlyMldImportLaeufer) show the options, the progress
// and the protocol; the runs here open and lock the tables, count, and
// report every refused line through OnMessage.
//
// Team import: the whole file is read (an IOF XML list scanned) before
// anything changes; emptying the old data and importing every line then run
// in one transaction, so a run that cannot finish leaves the event as it was.
// Runner import: every line is one transaction.

#include "data/WKInterface.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace rdesk {

namespace db {
class Database;
class DataSet;
class Field;
class Table;
}

class IProgressBox;
class TRlyWKDaten;

// How the fields of a line are read: fixed widths (SSD) or delimited.
struct TMldLineFormat
{
    bool ssd = false;
    QChar separator = u';';
    QChar delimiter = u'"'; // text delimiter (the double quote when none is set)
    // Lines made from an IOF XML entry list: ";" and the double quote.
    static TMldLineFormat Xml() { return {}; }
};

// The character set a team or runner file was read in.
enum class TImportEncoding { Windows1252, Utf8, Utf8Bom };

// Reads a team or runner file into lines (CR LF, LF or CR end a line):
// UTF-8 after a byte-order mark; UTF-8 also when the bytes are valid UTF-8
// and hold any byte above 127 (text in Windows-1252 with such bytes
// practically never is); Windows-1252 otherwise. False when the file cannot
// be read.
bool ReadImportLines(const QString &fileName, QStringList &lines, TImportEncoding *encoding = nullptr);
// The name of the character set for the protocol ("UTF-8", ...).
QString ImportEncodingName(TImportEncoding encoding);

// The line format of the settings for an interface kind (XML: Xml()).
TMldLineFormat LineFormatOfSettings(TInterfaceFormat kind);

// True when the first line of the file fits `header` (the format line the
// program writes): cut after its second separator (SSD: the whole line),
// trimmed and in capitals, it stands at the beginning of the header in
// capitals. An empty first line gives false. `opened` is false when the file
// cannot be read (then the result is false too).
bool CheckImportFormatLine(const QString &fileName, const QString &header, const TMldLineFormat &format,
                           bool &opened);

// The records of a delimited file: a line break inside a field enclosed in
// the delimiter belongs to the field (spreadsheets write it so), so such a
// line goes on in the next one. Fixed-width lines stay as they are.
QStringList JoinQuotedLineBreaks(const QStringList &lines, const TMldLineFormat &format);

struct TMldImportOptions
{
    int teilnAction = 3; // 0 delete and recreate, 1 update only, 2 add only, 3 add and update
    bool clubNew = false;
    bool archive = false;           // take missing clubs from the archive
    bool archiveCopyClubNo = false; // keep the archive's club numbers
    bool xml = false;               // the lines come from an IOF XML entry list
    TMldLineFormat format;
};

struct TMldImportCounts
{
    int Lines = 0;
    int ClubErrors = 0, ClubsInserted = 0, ClubReferences = 0, ClubsFound = 0, ClubNumbersChanged = 0,
        ClubsFromArchive = 0;
    int CategoryErrors = 0, CategoriesFound = 0;
    int TeamErrors = 0, TeamsInserted = 0, TeamsChangedOrFound = 0, DuplicateStartNumbers = 0;
    int RunnerErrors = 0, RunnersOfNewTeams = 0, RunnersOfExistingTeams = 0;
    int AddressLines = 0, AddressesInserted = 0, AddressesChanged = 0, AddressErrors = 0;
    int StartNumbersGiven = 0;
};

// Team, club and runner lines into the open event.
class TMldImport
{
public:
    TMldImport(TRlyWKDaten &daten, const TMldImportOptions &options);
    ~TMldImport();
    TMldImport(const TMldImport &) = delete;
    TMldImport &operator=(const TMldImport &) = delete;

    // A message row: the text (a line or a club description) and the
    // untranslated message.
    std::function<void(const QString &text, const QString &message)> OnMessage;

    // Opens the event's team, runner, card read-out, address, club and
    // category tables and the archive's clubs and addresses and takes their
    // table locks; false when one cannot be opened or locked (all closed).
    bool OpenTables();
    void CloseTables();

    // One run over the lines of a file (CSV/SSD: the format line first;
    // XML: club line, team lines, "//***", ...): empties the old data as the
    // options say, then imports every line, all in one transaction. Engine
    // errors that end the run pass on, and nothing of the run stays.
    // When nothing of the file could be stored (no team, runner, club or
    // address), the run is rolled back, the old data stay and RolledBack()
    // is true.
    void Run(const QStringList &lines, IProgressBox *box);
    bool RolledBack() const { return m_rolledBack; }

    // The single steps (tables open).
    void DeleteOldData();
    bool ImportClubLine(const QString &line);
    bool ImportTeamLine(const QString &line);
    QString BuildClubLine(int clubNr, const QString &abk, const QString &ort, const QString &nat) const;
    double CategoryFee(int katNr);
    bool IsStartNrUnique(int startNr);
    // The team a line of an entry list stands for: the team that keeps the
    // entry's id (in its free field Text3), else the first team of its club,
    // category and designation that no earlier line took and that keeps no
    // id of another entry of the file; 0 when there is none. A start number
    // never finds a team: after a draw it may be another team's.
    int FindTeam(const QString &entryId, int clubNr, int katNr, const QString &stBez);

    const TMldImportCounts &Counts() const { return m_counts; }
    int CurrentClubNr() const { return m_currentClub; }
    // The event database of the open tables (null while closed).
    std::shared_ptr<db::Database> Database() const;

private:
    struct Tables;
    struct TeamIndex;
    // The categories of the event, read once per run.
    struct Category
    {
        int nr = 0, legs = 0;
        double fee = 0;
        QString kurz, lang;
    };
    // By number, else by short name, else by long name (letter case aside).
    const Category *findCategory(int katNr, const QString &kurz);
    // One leg group of a team line.
    struct Leg
    {
        QString name, vorname, year, sex, chip, dbId;
        bool rented = false;
        bool use = false;  // the group names a runner (and comes before an empty one in a file)
        int runnerId = 0;  // the runner row it was written to when that row was made
    };
    // The runner table's fields the legs write.
    struct RunnerFields
    {
        db::Field *id, *team, *leg, *name, *vorname, *year, *male, *chip, *rented, *dbId;
    };
    QList<Leg> readLegs(const QString &line, int &pos, int count) const;
    void writeLeg(db::DataSet &runner, const Leg &leg, bool listUpdate);
    void importLegs(const QString &line, int &pos, int legs, int groups, const QString &teamText, bool inserted,
                    bool listUpdate, QString &failure);
    TeamIndex &teamIndex();
    QString field(const QString &line, int &pos, int width) const;
    bool importClub(const QString &line, bool fromTeamLine);
    void importClubAddress(const QString &line, const QString (&fields)[16]);
    void linkCardReadout(int chip);
    // The next number of a new row of `table` (`next`: 0 until the first).
    static int nextId(db::Table &table, int &next, int firstId);
    void message(const QString &text, const QString &msg);
    void checkLength(db::DataSet &table, const char *name, const QString &value);
    void collectEntryIds(const QStringList &lines);
    bool placeXmlTeam(int &startNr, const QString &entryId, int clubNr, int katNr, const QString &stBez,
                      QString &failure);

    TRlyWKDaten &m_daten;
    TMldImportOptions m_options;
    QSet<int> m_matchedTeams; // teams an earlier line of the run stands for
    QSet<QString> m_fileEntryIds; // the entry ids of the lines of the run
    std::unique_ptr<TeamIndex> m_index;
    std::optional<QList<Category>> m_categories;
    std::optional<RunnerFields> m_runnerFields; // while the tables are open
    QString m_female;                           // the female word in capitals
    int m_pendingTeam = 0;                      // the new team whose runner rows are being made
    QList<Leg> m_pendingLegs;
    TMldImportCounts m_counts;
    int m_currentClub = 0;
    int m_firstTeamId = 1;
    bool m_rolledBack = false;
    std::unique_ptr<Tables> m_t;
};

struct TMldLaeuferCounts
{
    int Lines = 0;
    int RunnersChanged = 0, RunnerErrors = 0, AddressesChanged = 0, AddressErrors = 0;
};

// Runner lines into the existing teams of the open event.
class TMldLaeuferImport
{
public:
    TMldLaeuferImport(TRlyWKDaten &daten, const TMldLineFormat &format);
    ~TMldLaeuferImport();
    TMldLaeuferImport(const TMldLaeuferImport &) = delete;
    TMldLaeuferImport &operator=(const TMldLaeuferImport &) = delete;

    std::function<void(const QString &text, const QString &message)> OnMessage;

    bool OpenTables();
    void CloseTables();
    // Every line from `first` on; one transaction per line.
    void Run(const QStringList &lines, int first, IProgressBox *box);
    bool ImportRunnerLine(const QString &line);

    const TMldLaeuferCounts &Counts() const { return m_counts; }
    std::shared_ptr<db::Database> Database() const;

private:
    struct Tables;
    void forgetRolledBack(bool wrote);
    // The team of a runner line of an entry list (`team`: club number,
    // abbreviation, place, class number, class short name, designation,
    // entry id, number of the entry in the file): the team of the entry's
    // first line for the later ones; else the team that keeps the entry's
    // id, by start number in its class, else by club, class and designation.
    int findListTeam(int startNr, const QString *team);
    int findEntryTeam(int startNr, const QString *team);
    QSet<int> m_taken;
    QString m_lastEntry;
    int m_lastTeam = 0;

    TRlyWKDaten &m_daten;
    TMldLineFormat m_format;
    TMldLaeuferCounts m_counts;
    std::unique_ptr<Tables> m_t;
};

} // namespace rdesk
