#pragma once
// Who is who when a team file is read into the event ("Wettkampf >
// Importieren", data/WKTeilnDatei.h): the persons of a team's line, the cards
// the file gives, and the runner each card read-out ends on. The import
// reads the lines and writes the rows; what this unit decides it decides
// from what the run did, so that the order of the lines does not matter.
//
// Persons. A line written over a team of the event gives each of its runner
// rows the file's runner of that leg; who of the persons the rows held each
// of them is decides what goes with her (MatchLegPersons).
//
// Cards. No card goes to two runners: a card the file gives while another
// runner of the event holds it is held back and given after the last line
// where that runner let go of it (a later line gave him another card or his
// row another person); otherwise the holder keeps it. A card the file
// itself gives several runners stays with each of them.
//
// Read-outs. A card read-out (`SITeiln`, linked to its runner by his IdNr)
// goes with the person it read to the row she is on after the run where she
// holds its card; else to the runner who holds it (of her row, or the one
// runner the file gives it); else, where she is still in the event with
// another card, with her all the same: it is her run (the team's settling
// takes each leg's card from the runner its read-out is linked to). A
// runner row takes one read-out, his own before one linked to no runner
// whose card the file gives him. Every read-out is decided once, after the last line, from the
// read-outs as they were before the run, where the persons went, the cards
// the rows hold at the end and the cards the file gave; so exchanges and
// cycles of runners within and between teams resolve. Each read-out that
// ends on another runner than before is a row naming both; each that was
// linked to a runner and ends linked to none is a row and counted.

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

namespace rdesk {

namespace db {
class Database;
}

// ---- Persons -----------------------------------------------------------------

// A leg of a team of the event a line writes: who its row held before the
// line, and the runner the file gives for it.
struct TLegPersons
{
    QString storedName, storedVorname, storedId;
    QString name, vorname, dbId;
};

// Who of the persons of the rows (`legs`) each runner of the file is, by the
// names and ids the entry imports compare (PersonNames.h): the person of his
// own leg first; off it he is a person of another leg of the line only where
// each is the other's only fit. For each person the runner (-1: none, also
// for a row of nobody yet), for each runner the person (-1: a newcomer).
void MatchLegPersons(const QList<TLegPersons> &legs, QList<int> &runnerOf, QList<int> &personOf);

// ---- The run -------------------------------------------------------------------

// The protocol rows of read-outs (text, untranslated message).
using TZuordnungRows = QList<QPair<QString, QString>>;

// What becomes of the read-outs: each move from the number it has now (a
// runner row's IdNr, or a number below 0) to a runner row, or to none
// (`to` 0: a number of its own below 0, given in the order of the moves).
struct TReadOutMove
{
    int from = 0, to = 0;
};

struct TReadOutPlan
{
    QList<TReadOutMove> moves;
    TZuordnungRows rows;
    // read-outs linked to a runner before the run and to none after it
    int unlinked = 0;
};

// A card the file gives a runner row while another runner holds it.
struct THeldCard
{
    int rowId = 0, chip = 0;
    QString runner; // as the protocol names him
};

// What a held-back card becomes after the last line: given to its row, or
// kept by the runner who holds it (`keeper`, as the protocol names him).
struct THeldCardDecision
{
    THeldCard card;
    QString keeper; // empty: given
};

// The persons, cards and read-outs of one import run. What a line does is
// noted for that line and counts once the line is stored (LineStored); a
// refused line's notes are forgotten with the next BeginLine.
class TTeilnZuordnung
{
public:
    // The event's database (tables open, inside the run's transaction).
    explicit TTeilnZuordnung(db::Database &database);
    TTeilnZuordnung(const TTeilnZuordnung &) = delete;
    TTeilnZuordnung &operator=(const TTeilnZuordnung &) = delete;

    // Before the run writes anything: the read-outs as they are (with the
    // runners they are linked to, as the protocol names them), nothing of a
    // run before.
    void Begin();
    // "Staffeln: Loeschen und neu erzeugen" deleted every runner row of the
    // event (their read-outs stay, linked to no runner, to be decided).
    void AllRowsGone();

    void BeginLine();
    void LineStored();

    // The line wrote runner row `rowId`, or deleted it (the leg sync; its
    // read-out was put aside first).
    void RowWritten(int rowId);
    void RowGone(int rowId);
    // The persons of the rows the line wrote over a team of the event
    // (`rows`, in leg order) after MatchLegPersons: the person of row p is on
    // row runnerOf[p] now, or left the team (-1).
    void PersonsMoved(const QList<int> &rows, const QList<int> &runnerOf);

    // Whether a runner row other than `rowId` and `except` (the rows of the
    // line still to be written) holds `card` that the run did not give it.
    bool CardHeldByAnother(int card, int rowId, const QList<int> &except) const;
    // The file gives `card` to runner row `rowId` (`runner` as the protocol
    // names him); `changed`: the row held another card before.
    void CardGiven(int card, int rowId, bool changed, const QString &runner);
    // ... while another runner holds it: held back (CardHeldByAnother).
    void CardHeldBack(const THeldCard &card);

    // After the last line: each card held back that its row still waits for,
    // in the order of the file, given where no runner of the event keeps it,
    // else kept by its holder. Those given count as given by the file.
    QList<THeldCardDecision> DecideHeldBack();
    // The cards the file gives several runners, with the runners, in the
    // order of the file.
    QList<std::pair<int, QStringList>> CardsGivenSeveral() const;

    // After the last line and the cards held back: where each read-out goes
    // (the rows' cards as they are now).
    TReadOutPlan PlanReadOuts() const;

    // The runner of row `rowId` as the protocol names him: "start number
    // club team, Strecke n: name" (empty when there is no such row).
    QString RunnerText(int rowId) const;

private:
    struct ReadOut
    {
        qint64 rid = 0;    // the row of the card table, whatever its IdNr
        int rowBefore = 0; // the runner row it was linked to (0: none)
        int chip = 0;
        // that runner's team, and the team as the protocol named it, his leg
        // and name (", Strecke n: name"); none for a link to a row that was
        // not there
        int teamId = 0;
        QString team, legAndName;
    };
    // The runner a read-out was linked to before the run, as the protocol
    // names him: with his team as the run left it (as its lines name it).
    QString runnerBefore(const ReadOut &readOut) const;
    struct Line
    {
        QList<int> written, gone;
        QList<std::pair<int, int>> moved; // (row the person was on, row she is on or -1)
        QList<THeldCard> heldBack;
        QSet<QPair<int, int>> given;      // (card, row) the line gave another card before
        QList<std::pair<int, int>> fileCards; // (card, row) as the file gives them
        QStringList fileRunners;              // ... the runners, as the protocol names them
    };
    void giveFileCard(int card, int rowId, const QString &runner);

    db::Database &m_database;
    QList<ReadOut> m_readOuts; // ordered by their IdNr before the run
    bool m_allGone = false;
    // rows of the run: written, deleted
    QSet<int> m_written, m_gone;
    // where the person of each row that had a read-out is (row, -1: gone), and
    // whose person each row holds
    QHash<int, int> m_personRow, m_personOn;
    // cards held back, and the card each runner row waits for
    QList<THeldCard> m_heldBack;
    QHash<int, int> m_heldBackOf;
    // (card, row): cards the run gave to rows that held another before
    QSet<QPair<int, int>> m_givenByRun;
    // the rows and runners the file gives each card, in the order of the file
    QHash<int, QList<int>> m_fileRows;
    QHash<int, QStringList> m_fileRunners;
    QList<int> m_fileCardOrder;
    Line m_line;
};

} // namespace rdesk
