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
    // The team of each line: a runner file's by its start number, an entry
    // list's by the rule for all its entries at once.
    void findTeams();
    int teamOfStartNr(int startNr);
    // Who the runners of all lines are, decided at once before a line is
    // written.
    void decidePersons();
    void forgetRolledBack(bool wrote);

    // What the lines did with the runners of each team they reached.
    struct TeamState;
    std::unique_ptr<QHash<int, TeamState>> m_teams;
    // who the runners of the lines are
    struct Decision;
    std::unique_ptr<Decision> m_decision;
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
