#pragma once
// The runner import's line rules, without a window: each runner line fills
// in the runner of one leg of an existing team (name, year, sex, chip,
// database id, address). A read is one transaction, each line a part of it.

#include "entries/imports/MldImportFiles.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace rdesk {

namespace db {
class Database;
}

class IProgressBox;
class TRlyWKDaten;

struct TMldLaeuferCounts
{
    int Lines = 0;
    int RunnersChanged = 0, RunnerErrors = 0, AddressesChanged = 0, AddressErrors = 0;
    // Of the runners changed: those the line gave as they were (nothing
    // written).
    int RunnersUnchanged = 0;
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
    // Called after the last line, before the runners who left their rows
    // are settled and the read-outs linked (where a test stands in for
    // another desk).
    std::function<void()> OnLinesDone;

    bool OpenTables();
    void CloseTables();
    // Every line from `first` on, all in one transaction (each line a part
    // of it of its own). The teams of the lines are found first, so that who
    // each runner is is decided for all lines of his team at once. Engine
    // errors that end the run pass on, and nothing of the run stays.
    void Run(const QStringList &lines, int first, IProgressBox *box);

    const TMldLaeuferCounts &Counts() const { return m_counts; }
    // Persons of the file that did not come to the lines (an entry list's
    // reader refused their entries, each with its row): runner errors.
    void CountRefusedRunners(int runners) { m_counts.RunnerErrors += runners; }
    // Entry ids the reader found on more than one entry (also on one that
    // gives no runner): no line of them is taken.
    void RefuseEntryIds(const QSet<QString> &ids) { m_refusedEntryIds = ids; }
    std::shared_ptr<db::Database> Database() const;

private:
    struct Tables;
    // A runner line read: its fields, the team it names (0: none) and why
    // none was found.
    struct Line
    {
        QString text;
        QString f[25];
        int team = 0;
        QString failure;
    };
    bool importRunnerLine(const Line &line, int index);
    struct TeamState;
    // Reads the team's runners as they stand before its first line and
    // decides who the runner of each of its lines is.
    void loadTeam(TeamState &state, int teamId, int startNr);
    // The team of a line (0: none; `failure` says why).
    int teamOfLine(const Line &line, QString &failure);
    void forgetRolledBack(bool wrote);
    // The team of a runner line of an entry list (`team`: club number,
    // abbreviation, place, class number, class short name, designation,
    // entry id, number of the entry in the file): the team of the entry's
    // first line for the later ones; else, among the teams no earlier entry
    // took, the team that keeps the entry's id where its club and
    // designation are the line's, by start number in its class, by club,
    // class and designation, the team of the club and designation a runner
    // of the entry runs for, the team that keeps the entry's id where one
    // runs for it, else the team that keeps the entry's id.
    int findListTeam(int startNr, const QString *team);
    int findEntryTeam(int startNr, const QString *team);
    QSet<int> m_taken;
    QHash<QString, QStringList> m_entryRunners; // the runners of each entry (its number), as foldedName gives them
    QString m_lastEntry;
    int m_lastTeam = 0;

    // The runners of each team a line of the run reached, as they were
    // before its first line, and what the lines did with them.
    std::unique_ptr<QHash<int, TeamState>> m_teams;
    QHash<int, QList<int>> m_linesOfTeam; // the lines of the run naming each team
    QList<TMldGivenCard> m_given;         // cards the run wrote for runners who did not hold them
    QList<TMldGivenCard> m_heldBack;      // cards it gave while another runner held them
    QSet<QPair<int, int>> m_byRun;        // card and runner row of each card the run wrote
    QList<Line> m_lines;
    QSet<QString> m_refusedEntryIds;

    TRlyWKDaten &m_daten;
    TMldLineFormat m_format;
    TMldLaeuferCounts m_counts;
    TMldFileCards m_cards; // the cards of the run's runners
    std::unique_ptr<Tables> m_t;
};

} // namespace rdesk
