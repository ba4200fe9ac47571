#pragma once
// Routines on tables shared by the event database object and the windows:
// the person-name layout, the checks a window runs before it posts or deletes
// a record, and the copy, check, comparison and restructure of a table
// against its template.
//
// Tables live in the database of their folder; "the files of a table" are
// its table in that database, and a table "file" is read-only when the
// database file (or its folder) cannot be written.

#include "platform/db/DbError.h"

#include <QString>
#include <QVariant>

#include <exception>
#include <functional>

namespace rdesk {

namespace db {
class DataSet;
class Field;
class Table;
struct TableDef;
} // namespace db

class IProgressBox;
class TFileReading;

// ---- Person names ----------------------------------------------------------
// The name of the current record from `Name` + suffix (family name) and
// `Vorname` + suffix (given name), both trimmed. Layout 0 "given family",
// 1 "family given", 2 "family, given"; any other as 0.
QString PersonName(db::DataSet &dataset, int layout, const QString &suffix = {});
// The same of a family and a given name already read.
QString PersonName(const QString &family, const QString &given, int layout);

// ---- Checks before a post or delete ----------------------------------------
// Each shows its message when it fails, puts the focus on the field's editor
// and ends the current action with a silent abort. The message names the
// field by the caption the user sees (its grid column's title or its label)
// and adds the value when the field holds one.

// Shows `message` naming `field` (and its display text, when not empty), puts
// the focus on the field's editor and ends with a silent abort.
[[noreturn]] void RefuseField(db::Field &field, const QString &message);

// Fails when `referencing` has a record whose `keyFields` equal `values`
// (texts without regard to letter case). The message is shown as given.
void CheckNotReferenced(db::DataSet &referencing, db::Field &field, const QString &keyFields,
                        const QVariantList &values, const QString &message);
// Fails with "unvollstaendige Eingabe" when the field is NULL or an empty
// text, or an integer field holds a negative number.
void CheckRequiredField(db::Field &field);
// Fails with "Erlaubte Werte: low - high" when the value is outside.
void CheckFieldRange(db::Field &field, int low, int high);
// Fails when another record of the field's table has `keyFields` = `values`
// (empty keyFields: the field itself and its value). The message is shown
// only when it is not empty. The field's dataset must be a stored table.
// When the record is edited, this edit changed none of the key fields and
// the stored row holds other values in them by now, another desk changed
// them (two start numbers swapped): then `changedRowText` is shown naming
// the field without its old value (by default the conflict words of the
// windows, "Daten wurden im Netzwerk geaendert. Bitte Aktualisieren druecken
// und nochmal versuchen."), the focus stays, and the edit with what was typed
// stays open.
void CheckUniqueField(db::Field &field, const QString &keyFields, const QVariantList &values,
                      const QString &message, const QString &changedRowText = {});

// The editors register here to take the focus for a field (none by default).
void SetFieldFocusHandler(std::function<void(db::Field &)> handler);
void FocusField(db::Field &field);
// The windows register here to name a field as the user sees it; without a
// handler, or where it knows no caption, the field's display label is used.
void SetFieldCaptionHandler(std::function<QString(db::Field &)> handler);
QString FieldCaptionOf(db::Field &field);

// ---- Tables and their templates ----------------------------------------------
// Copies table `name` of `fromFolder` to `newName` in `toFolder` (its database
// is made when missing), replacing a table of that name. False on any error
// (nothing is shown).
bool CopyTable(const QString &name, const QString &fromFolder, const QString &newName, const QString &toFolder);
// True when table `name` exists undamaged in the database of `folder` and
// that database can be written, or when the template has no table
// `templateName`. Else the "Datenbank-Fehler" box: "Datei korrupt, bitte
// reparieren" (a file that is no database, damaged pages of the table: a
// quick integrity check), "Datei nicht gefunden" or "Datei ist
// schreibgeschuetzt" with the file, and false. A file another program
// holds locked for writing beyond the engine's wait is no damage: that throws
// ETablesLocked (nothing shown) for the caller to report. With `reading`
// (the file of `folder` read once), the table is looked at in what was
// read, and its pages only when the check of the whole file found damage
// (a file whose whole check passes has no table with damaged pages).
bool CheckTableFiles(const QString &templateName, const QString &templateFolder, const QString &name,
                     const QString &folder, TFileReading *reading = nullptr);
// True for the engine codes of a damaged file.
bool IsDamageError(int code);
// True for an error of the engine's check of a file that tells of damage:
// the codes of a damaged file, and any other error but a lock or a fault of
// the machine (memory, the device): a check that cannot run on the file
// (its stored definitions name a collation the engine does not know) finds
// it damaged.
bool IsCheckDamageError(int code);
// True for the engine code of a file locked by another program.
bool IsLockError(int code);
// True for an error of the engine whose code is that of a file locked by
// another program.
bool IsLockError(std::exception_ptr error);

// The database file of a folder stays locked by another program (another
// desk writing a long transaction): what() is "Datei von anderem Benutzer
// gesperrt", File() the file.
class ETablesLocked : public db::EDatabaseError
{
public:
    explicit ETablesLocked(const QString &file);
    const QString &File() const { return m_file; }

private:
    QString m_file;
};
// Opens the table exclusively and closes it; false, with nothing shown, when
// another program (or another cursor of this one) has it open. Any other
// failure is shown and ends in a silent abort (OpenTableExclusive).
bool TestOpenTable(const QString &name, const QString &folder);
// False only when the table's locale is known not to be available here;
// errors while reading give true, a file locked by another program throws
// ETablesLocked.
bool CheckTableCollation(const QString &name, const QString &folder);
// The engine version that wrote the table and this engine's version agree
// before the first ".".
bool SameTableVersion(db::Table &table);
// `tmpl` gets the settings of `table` and the template folder; true when the
// user versions agree and every template field has a field of the same
// definition at the same position in the table. Errors give false. Both
// tables are closed at the end.
bool SameStructure(db::Table &table, db::Table &tmpl, const QString &templateFolder, const QString &folder);
// Target fields take the values of the source fields of the same name.
void CopyFieldValues(db::DataSet &source, db::DataSet &target);
// Whether the edited record holds a stored field whose value differs from
// the row as it was read (an empty text and no value count as the same).
bool RecordDiffers(const db::DataSet &t);
// Posts an edit that changes the row and cancels one that does not (an
// insert is always posted); true when it posted. The imports use it so that
// a file read again counts only what it changed.
bool PostIfChanged(db::DataSet &t);

// The columns of `table` that match no field of `tmpl`, neither by name nor
// by name + "1" (as a restructure matches them).
QStringList ColumnsWithoutField(const db::TableDef &table, const db::TableDef &tmpl);
// The fields of `tmpl` that no column of `table` fills (the same matching).
QStringList FieldsWithoutColumn(const db::TableDef &table, const db::TableDef &tmpl);

// Brings table `table.TableName()` in `folder` to the structure of the
// template of the same name in `templateFolder`, keeping its records: a
// missing table is made empty from the template; the table is repaired, its
// rows are copied into the new structure (fields matched by name, or by
// name + "1"; new fields -1, true, 0 or -10000, never NULL except texts) and
// the locale becomes the setting DBLanguageId. The values of columns that
// match no field (ColumnsWithoutField) are kept first in a text file beside
// the database ("rdesk.db.<table>.txt", UTF-8, a line per row with its key,
// columns separated by TAB), and a note says what each held and where it
// is: to `kept`, or shown at once without it. One transaction: a failure
// leaves the table as it was. `temp` is not needed by this storage (kept for
// callers). The table is closed. With a progress box, the status line shows
// its text and the count of rows copied. False on any error; its cause then
// goes to `failure` (or to the program's log without one).
bool RestructureTable(db::Table &table, db::Table &temp, const QString &templateFolder, IProgressBox *box,
                      const QString &folder, QString *failure = nullptr, QStringList *kept = nullptr);
// RestructureTable for every table of `names` in `folder`, the progress box
// showing each name and stepping once per table; false at the first failure,
// whose cause goes to `failure` (or to the program's log without one).
bool RestructureTables(const QStringList &names, const QString &templateFolder, const QString &folder,
                       IProgressBox *box, QString *failure = nullptr, QStringList *kept = nullptr);
// Tests: called inside the restructure's transaction before it commits, with
// the table's name (throw to interrupt it). Empty: none.
void SetRestructureHook(std::function<void(const QString &table)> hook);

} // namespace rdesk
