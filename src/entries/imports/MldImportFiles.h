#pragma once
// The files of the entry imports as text: their character set, their lines
// and records, and how the fields of a line are read.

#include "data/WKInterface.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace rdesk {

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
enum class TImportEncoding { Windows1252, Utf8, Utf8Bom, Utf16Le, Utf16Be };

// Reads a team or runner file into lines (CR LF, LF or CR end a line):
// UTF-16 after its byte-order mark (a spreadsheet's "Unicode text"), or
// without one when every second byte is zero; UTF-8 after a byte-order mark; UTF-8 also when the bytes are valid UTF-8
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

// The cards a file gives its runners, in the order met: a card the file
// gives to more than one runner is said once, with every runner given it,
// and all of them keep it (the team window asks before it stores a card
// twice; an import cannot, and none of them is more the card's holder).
class TMldFileCards
{
public:
    void Clear();
    void Add(int chip, const QString &runner);
    // One call per card given more than once: the card and its runners as
    // the protocol row's text, and the (untranslated) message.
    void Report(const std::function<void(const QString &text, const QString &message)> &row) const;

private:
    QHash<int, QStringList> m_runners;
    QList<int> m_order;
};

// A card a run gave a runner who did not hold it: the runner row, the card
// and what the runner held before, and the runner as the protocol names him;
// whether the card was all the run changed in the row, and the card the row
// held before the run.
// A card held back (given while another runner held it) is written only at
// the end of the run; `unchangedRow` says its line left the row as it was.
// The card given is the one the runner is registered with; where he keeps
// what he held instead, he is registered as before (`registered`: the
// runner row's SIKartenNrGemeldet, null: his card).
struct TMldGivenCard
{
    int rowId = 0, chip = 0, before = -1;
    QString runner;
    bool onlyCard = false;
    int stored = -1;
    bool unchangedRow = false;
    QVariant registered;
};

} // namespace rdesk
