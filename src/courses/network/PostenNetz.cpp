/*
 * Holds the rules for control codes and the sequence behind the part editor. The lookups walk
 * through the course, part and spare tables to find where a code is used, and leave the tables'
 * cursors moved. TPostenFolge works on texts alone: Load turns stored numbers into texts, Insert,
 * Move and Remove change them, and Codes turns them back into numbers.
 */
#include "courses/network/PostenNetz.h"

#include "data/PmDBComp.h"
#include "data/PostenCode.h"

#include "platform/db/DataSet.h"

namespace rdesk {

namespace {

// An entry of the part's list has two halves this wide, the running number and the code; AllEntry
// has the code half only.
constexpr int EntryHalf = 6;

int fieldInt(const db::DataSet &ds, const QString &name)
{
    return FieldAsIntDef(ds.FieldByName(name));
}

QString rightAligned(const QString &text, int width)
{
    // Text that is too long loses its left end, so the width always holds.
    return text.size() > width ? text.right(width) : text.rightJustified(width, u' ');
}

} // namespace

void CodeRangeOfKind(int pTyp, int &low, int &high)
{
    switch (pTyp) {
    case ptStart:
        low = 1;
        high = 9;
        break;
    case ptPflichtstrecke:
        low = 10;
        high = 29;
        break;
    default:
        // Code 30 lies in none of the three ranges.
        low = 31;
        high = 999;
        break;
    }
}

TCodeUse FindCodeUse(db::DataSet &bahnen, db::DataSet &bahnTeil, db::DataSet *posReserv, int code)
{
    // Start codes end at 9, so for higher codes the course table needs no search.
    if (code <= 9) {
        for (bahnen.First(); !bahnen.Eof(); bahnen.Next()) {
            if (fieldInt(bahnen, QStringLiteral("StartCodeNr")) == code)
                return TCodeUse::CourseStart;
        }
    }
    for (bahnTeil.First(); !bahnTeil.Eof(); bahnTeil.Next()) {
        for (int k = 1; k <= MaxPartCodes; ++k) {
            const int c = fieldInt(bahnTeil, QStringLiteral("CodeNr%1").arg(k));
            // The codes of a part stand without gaps, so the first empty one ends it.
            if (c <= 0)
                break;
            if (c == code)
                return TCodeUse::CoursePart;
        }
    }
    if (posReserv) {
        for (posReserv->First(); !posReserv->Eof(); posReserv->Next()) {
            if (fieldInt(*posReserv, QStringLiteral("CodeNr")) == code
                || fieldInt(*posReserv, QStringLiteral("ReserveCodeNr")) == code)
                return TCodeUse::SpareControl;
        }
    }
    return TCodeUse::None;
}

// Collects all uses in one pass over each table, so many codes can be checked without searching
// again for each. Start codes are taken here whatever their size.
TCodesInUse CodesInUse(db::DataSet &bahnen, db::DataSet &bahnTeil, db::DataSet *posReserv)
{
    TCodesInUse used;
    for (bahnen.First(); !bahnen.Eof(); bahnen.Next()) {
        const int start = fieldInt(bahnen, QStringLiteral("StartCodeNr"));
        if (start > 0)
            used.Courses.insert(start);
    }
    for (bahnTeil.First(); !bahnTeil.Eof(); bahnTeil.Next()) {
        for (int k = 1; k <= MaxPartCodes; ++k) {
            const int c = fieldInt(bahnTeil, QStringLiteral("CodeNr%1").arg(k));
            if (c <= 0)
                break;
            used.Courses.insert(c);
        }
    }
    if (posReserv) {
        for (posReserv->First(); !posReserv->Eof(); posReserv->Next()) {
            for (const char *side : {"CodeNr", "ReserveCodeNr"}) {
                const int c = fieldInt(*posReserv, QLatin1String(side));
                if (c > 0)
                    used.Spares.insert(c);
            }
        }
    }
    return used;
}

QString CodeUseMessage(TCodeUse use)
{
    switch (use) {
    case TCodeUse::CourseStart:
    case TCodeUse::CoursePart:
        return QStringLiteral("Code-Nr. wird noch in einer Bahn verwendet");
    case TCodeUse::SpareControl:
        return QStringLiteral("Code-Nr. wird noch als Reserveposten verwendet");
    case TCodeUse::None:
        break;
    }
    return {};
}

// Code 45 gives "    45"; code 12 of a marked route gives "  <12>".
QString TPostenFolge::AllEntry(int code, int pTyp)
{
    const QString text = pTyp == ptPflichtstrecke ? QStringLiteral("<%1>").arg(code) : QString::number(code);
    return rightAligned(text, EntryHalf);
}

// The length tells the two lists apart. "     3    45" has 12 characters, so its second half gives
// "45"; "  <12>" has 6 and is taken whole.
QString TPostenFolge::CodeOfEntry(const QString &entry)
{
    return (entry.size() < EntryHalf + 1 ? entry : entry.mid(EntryHalf, EntryHalf)).trimmed();
}

int TPostenFolge::CodeNumber(const QString &codeText)
{
    QString t = codeText.trimmed();
    if (t.endsWith(u'>'))
        t.chop(1);
    if (t.startsWith(u'<'))
        t.remove(0, 1);
    bool ok = false;
    const int n = t.toInt(&ok);
    // Text without a number gives -1, the same value Codes uses for an empty place.
    return ok ? n : -1;
}

void TPostenFolge::Load(const QVector<int> &codes)
{
    m_codes.clear();
    for (int code : codes) {
        // Stops at the first gap: 45, 50, -1, 60 loads only two entries.
        if (code < 1 || m_codes.size() >= MaxEntries)
            break;
        // The brackets follow from the code itself here, while AllEntry goes by the kind of
        // control.
        m_codes << (IsPflichtstreckeCode(code) ? QStringLiteral("<%1>").arg(code) : QString::number(code));
    }
}

QVector<int> TPostenFolge::Codes() const
{
    QVector<int> codes(MaxEntries, -1);
    for (int i = 0; i < m_codes.size() && i < MaxEntries; ++i)
        codes[i] = CodeNumber(m_codes.at(i));
    return codes;
}

QStringList TPostenFolge::Entries() const
{
    QStringList entries;
    int number = 0;
    for (const QString &code : m_codes) {
        // The bracket alone marks a route, which uses up no number: 45, <12>, 50 are shown as 1,
        // blank, 2.
        if (code.startsWith(u'<'))
            entries << QString(EntryHalf, u' ') + rightAligned(code, EntryHalf);
        else
            entries << rightAligned(QString::number(++number), EntryHalf) + rightAligned(code, EntryHalf);
    }
    return entries;
}

bool TPostenFolge::Insert(int index, const QString &codeText)
{
    if (Full())
        return false;
    m_codes.insert(qBound(0, index, int(m_codes.size())), codeText.trimmed());
    return true;
}

bool TPostenFolge::Move(int from, int to)
{
    if (Full() || from < 0 || from >= m_codes.size())
        return false;
    const QString code = m_codes.takeAt(from);
    // `to` now applies to the shortened list: in A B C D, moving 0 to 2 gives B C A D, and moving
    // 0 to 4 is clamped to 3, the end.
    m_codes.insert(qBound(0, to, int(m_codes.size())), code);
    return true;
}

void TPostenFolge::Remove(int index)
{
    // An index outside the list is ignored.
    if (index >= 0 && index < m_codes.size())
        m_codes.removeAt(index);
}

} // namespace rdesk
