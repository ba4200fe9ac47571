#pragma once
// The runner import's line rules, without a window: each runner line fills
// in the runner of one leg of an existing team (name, year, sex, chip,
// database id, address). Every line is one transaction.

#include "entries/imports/MldImportFiles.h"

#include <QHash>
#include <QList>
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

    bool OpenTables();
    void CloseTables();
    // Every line from `first` on; one transaction per line.
    void Run(const QStringList &lines, int first, IProgressBox *box);
    bool ImportRunnerLine(const QString &line);

    const TMldLaeuferCounts &Counts() const { return m_counts; }
    // Persons of the file that did not come to the lines (an entry list's
    // reader refused their entries, each with its row): runner errors.
    void CountRefusedRunners(int runners) { m_counts.RunnerErrors += runners; }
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

    // The runners of each team a line of the run reached, as they were
    // before its first line, and what the lines did with them.
    struct TeamState;
    std::unique_ptr<QHash<int, TeamState>> m_teams;
    QList<TMldGivenCard> m_given;

    TRlyWKDaten &m_daten;
    TMldLineFormat m_format;
    TMldLaeuferCounts m_counts;
    TMldFileCards m_cards; // the cards of the run's runners
    std::unique_ptr<Tables> m_t;
};

} // namespace rdesk
