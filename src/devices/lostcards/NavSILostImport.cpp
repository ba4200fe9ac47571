/*
 * Reads a lost-card text file into memory, checks it, and then writes its cards into the table
 * within one transaction. CheckInput has to run before Run, because it fills the line list that
 * Run walks through from index 1. Each line is split, tested and stored by importLine, which
 * counts it as inserted, changed or faulty. A line that fails is noted and the import goes on,
 * whereas an exception that reaches Run undoes the whole import.
 */
#include "devices/lostcards/NavSILostImport.h"

#include "data/Allgemein.h"
#include "data/EventUi.h"
#include "data/NavWKDaten.h"
#include "data/PmMLComp.h"
#include "frame/ShortDate.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <optional>

namespace rdesk {

namespace {

constexpr int SsdMode = 1;

QString duplicateText()
{
    return QStringLiteral("Dieser Chip wurde bereits einem anderen Laeufer zugeordnet.");
}

// A date as the lost-card file writes it (the date of the files, the same in
// every locale), or as files of other programs or typed by hand give it (the
// short date format with digits only).
bool readDate(const QString &text, double &days)
{
    if (ParseFileDateText(text, days) || ParseShortDate(text, days))
        return true;
    // Qt reads a two-digit year as 19xx, so the short format is widened to four digits, "dd.MM.yy"
    // becoming "dd.MM.yyyy". The test before it keeps a format that already has "yyyy" from being
    // doubled.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    const QDate d = QLocale().toDate(text, format);
    if (!d.isValid())
        return false;
    // Dates are day counts from 30 December 1899, so 1 January 1900 gives 2.
    days = double(QDate(1899, 12, 30).daysTo(d));
    return true;
}

} // namespace

bool LostCardFormatLineOk(const QString &firstLine, const QString &headerLine, QChar separator)
{
    // Only the start of the line up to the cut has to agree, so the name of the third column may
    // differ.
    const QString cut = CutAtSecond(firstLine.toUpper(), separator).trimmed();
    return headerLine.toUpper().startsWith(cut);
}

QChar TSILostImport::quote() const
{
    return m_options.StringDelimiter.isEmpty() ? QLatin1Char('"') : m_options.StringDelimiter.at(0);
}

// The order matters: each check builds on the one before, and silentAbort has to leave the method.
// On success m_lines holds the file, format line included.
void TSILostImport::CheckInput(const QString &headerLine)
{
    if (m_options.FileName.trimmed().isEmpty()) {
        ShowError(QStringLiteral("unvollstaendige Eingabe"));
        silentAbort();
    }
    if (!QFileInfo(m_options.FileName).isFile()) {
        ShowError(QStringLiteral("Datei nicht gefunden"));
        silentAbort();
    }
    m_lines.clear();
    if (!readTextLines(m_options.FileName, m_lines)) {
        ShowError(Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")) + QLatin1Char(' ')
                  + MessageArg(QDir::toNativeSeparators(m_options.FileName)));
        silentAbort();
    }
    if (m_lines.isEmpty() || !LostCardFormatLineOk(m_lines.first(), headerLine, m_options.Separator)) {
        // The message shows the format line the file must begin with.
        ShowError(Translate(QStringLiteral("Die Import-Datei hat nicht das korrekte Format.")) + QStringLiteral("\\n")
                  + Translate(QStringLiteral("Die erste Zeile der Datei muss die Formatzeile sein:"))
                  + QStringLiteral("\\n") + headerLine);
        silentAbort();
    }
    if (m_options.Replace && !hasDataLine()) {
        // Replacing the list by a file of no card would only delete it.
        ShowError(QStringLiteral("Die Import-Datei enthaelt keine Chips. Die Liste der verlorenen Chips bleibt unveraendert."));
        silentAbort();
    }
}

bool TSILostImport::hasDataLine() const
{
    // Index 0 is the format line. Blank lines do not count as data here, yet importLine still gets
    // them and rejects them.
    for (qsizetype i = 1; i < m_lines.size(); ++i) {
        if (!m_lines.at(i).trimmed().isEmpty())
            return true;
    }
    return false;
}

void TSILostImport::importLine(const QString &line, db::Table &siLost, TLostCardImportResult &result)
{
    const int mode = m_options.Csv ? 0 : SsdMode;
    // The reads share pos, so they must stay in file order. With fixed columns the widths 10, 8
    // and 60 move it from 1 to 11, 19 and 79.
    int pos = 1;
    const QString dateText = ReadRecordField(line, pos, mode, quote(), m_options.Separator, 10);
    const QString cardText = ReadRecordField(line, pos, mode, quote(), m_options.Separator, 8);
    const QString text = ReadRecordField(line, pos, mode, quote(), m_options.Separator, 60);
    QString message;
    // Takes message by reference, so the reason listed is the one set last before the call; it is
    // empty when a field itself is unusable.
    auto reject = [&] {
        // A failed Post can leave the record in edit or insert state; Cancel drops it before the
        // next line is handled.
        if (siLost.State() != db::dsBrowse)
            siLost.Cancel();
        ++result.Faulty;
        QString shown = line;
        if (m_options.Separator == QLatin1Char('\t'))
            TabsToSemicolons(shown);
        result.Errors << qMakePair(shown, message.isEmpty() ? QString() : Translate(message));
    };
    double date = 0;
    const int card = SafeStrToInt(cardText);
    if (!readDate(dateText, date) || card <= 0 || text.isEmpty())
        return reject();
    // Also places the cursor on the record that Edit changes below. When replacing, the table was
    // emptied first, so a hit means the card came earlier in the same file. When adding, a new
    // card listed twice counts once as inserted and once as changed.
    const bool known = siLost.Locate(QStringLiteral("SIKartenNr"), card);
    if (m_options.Replace && known) {
        message = duplicateText();
        return reject();
    }
    message = QStringLiteral("Eintrag wurde nicht importiert");
    try {
        if (known) {
            siLost.Edit();
        } else {
            siLost.Append();
            // The defaults go in before the fields of the file, so that the values of the file
            // win.
            if (NavWKDaten)
                NavWKDaten->SetSILostDefaults(siLost);
        }
        siLost.FieldByName(QStringLiteral("Datum")).SetAsDateTime(date);
        siLost.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(card);
        siLost.FieldByName(QStringLiteral("Text")).SetAsString(text);
        siLost.Post();
        ++(known ? result.Changed : result.Inserted);
    } catch (const db::EDatabaseError &) {
        reject();
    }
}

TLostCardImportResult TSILostImport::Run(db::Table &siLost, IProgressBox *box)
{
    TLostCardImportResult result;
    try {
        siLost.LockTable();
    } catch (const db::EDatabaseError &) {
        ShowError(QStringLiteral("Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.\\\\nBeenden "
                                 "Sie alle anderen Programme, die auf diesen Wettkampf zugreifen."));
        silentAbort();
    }
    // Declared before the transaction and therefore destroyed after it: the lock is held until the
    // transaction has ended.
    struct Unlock
    {
        db::Table &t;
        ~Unlock()
        {
            if (t.TableLocked())
                t.UnlockTable();
        }
    } unlock{siLost};

    result.Lines = std::max<int>(0, int(m_lines.size()) - 1);
    // Optional, so that rollBack can end the transaction early by destroying it without a commit.
    std::optional<db::Transaction> tx;
    tx.emplace(*siLost.GetDatabase());
    auto rollBack = [&] {
        tx.reset();
        siLost.Refresh();
    };
    try {
        if (m_options.Replace) {
            if (box) {
                box->SetSubText(QStringLiteral("Import: Loesche alte Daten ..."));
                box->SetText(siLost.TableName());
            }
            siLost.First();
            while (!siLost.IsEmpty())
                siLost.Delete();
        }
        if (box) {
            box->SetSubText(QStringLiteral("Importiere neue Daten ..."));
            box->SetRange(1, result.Lines);
        }
        for (int i = 1; i < m_lines.size(); ++i) {
            importLine(m_lines.at(i), siLost, result);
            if (box)
                box->StepIt();
        }
    } catch (...) {
        rollBack(); // nothing changed
        throw;
    }
    // Changed needs no test here: when replacing, a known card is rejected as a duplicate and
    // never edited.
    if (m_options.Replace && result.Inserted == 0) {
        // Not one line of the file could be taken (or it held none): keep
        // the old list.
        rollBack();
        result.RolledBack = true;
        return result;
    }
    tx->commit();
    return result;
}

} // namespace rdesk
