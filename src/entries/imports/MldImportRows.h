#pragma once
// What the line rules of the entry imports share inside this part: small
// helpers on the rows of the tables, and the tables and the team index of
// the team import. Not included outside src/entries/imports.

#include "entries/imports/MldImportLines.h"

#include "data/TableChecks.h"
#include "platform/db/DataSet.h"
#include "platform/db/Table.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace rdesk::mldimport {

db::Field &fld(db::DataSet &t, const char *name);

// Thrown inside a line to end the step that failed; the failure text is set
// before each step.
struct ELineFailed
{
};

// A money value in either decimal notation; 0 when it is not a number.
double readMoney(const QString &text);
bool isNumber(const QString &text);
// Cancels an open edit; a failure is logged.
void cancelEdit(db::DataSet &t);
// Whether the current runner row takes a runner that an entry list gives by
// its id alone: the row is that runner already, or nobody yet (no name but
// "N.N.", no id). Any other runner stays.
bool takesRunnerById(db::DataSet &runner, const QString &dbId);
void openTable(db::Table &t, TRlyWKDaten &daten, const QString &name, const QString &index = {}, bool archive = false);
// The address fields of a line, in the order of its columns.
inline constexpr const char *AddressFields[8] = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};
// The values the current address row takes from the eight address texts
// of a line: the line's address replaces the stored one, field by field;
// where it is the same person's (the line or the row names nobody, or both
// the same), a field the line leaves empty keeps what was typed. A new row
// (`isNew`) takes the texts as they are.
QStringList addressValues(const db::DataSet &adress, bool isNew, const QString *texts);
// Whether `values` differ from the address row as it is stored (texts cut
// to their fields).
bool addressDiffers(const db::DataSet &adress, const QStringList &values);
// The translation of "W_Female" in capitals.
QString femaleWord();
// Unlocks and closes the open tables of an import; a failure is logged.
void unlockAndClose(const std::vector<db::Table *> &tables, const char *what);

} // namespace rdesk::mldimport

namespace rdesk {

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

} // namespace rdesk
