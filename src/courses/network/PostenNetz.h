#pragma once
// The controls of the event (table PosBes): the code range of each kind,
// the uses that keep a code from being changed or deleted, and the control
// sequence of one course part as the part editor shows it.

#include <QString>
#include <QStringList>
#include <QVector>

#include <set>

namespace rdesk {

namespace db {
class DataSet;
class Table;
} // namespace db

// Kinds of controls (PosBes.PTyp); any other value counts as a control.
enum TPostenTyp : int { ptPosten = 0, ptStart = 1, ptPflichtstrecke = 2 };

// The codes a control of kind `pTyp` may have: 1..9, 10..29 or 31..999.
void CodeRangeOfKind(int pTyp, int &low, int &high);

// Where a code is still used.
enum class TCodeUse { None, CourseStart, CoursePart, SpareControl };

// The first use of `code`: as the start code of a course (codes up to 9),
// in the codes of a course part (read up to the first empty one), or in a
// spare-control pair (PosReserv, either side). `posReserv` may be null.
TCodeUse FindCodeUse(db::DataSet &bahnen, db::DataSet &bahnTeil, db::DataSet *posReserv, int code);

// Every code still used: the start codes of the courses and the codes of
// their parts (read up to the first empty one), and the codes of the
// spare-control pairs (either side; `posReserv` may be null).
struct TCodesInUse
{
    std::set<int> Courses, Spares;
};
TCodesInUse CodesInUse(db::DataSet &bahnen, db::DataSet &bahnTeil, db::DataSet *posReserv);

// The message of a use (untranslated key), empty for None.
QString CodeUseMessage(TCodeUse use);

// The control sequence of one course part variant, as edited in the part
// editor: a list of at most 64 codes, each kept as its text ("45", or "<12>"
// for a marked route).
class TPostenFolge
{
public:
    static constexpr int MaxEntries = 64;

    // Entry of the list of all controls: the code (in angle brackets for a
    // marked route) right-aligned in 6 characters.
    static QString AllEntry(int code, int pTyp);
    // Code text of an entry of either list: the whole entry when shorter than
    // 7 characters, else its characters 7 to 12; blanks trimmed.
    static QString CodeOfEntry(const QString &entry);
    // The number of a code text, angle brackets removed; -1 when none.
    static int CodeNumber(const QString &codeText);

    // Fills the list from CodeNr1.. up to the first code below 1.
    void Load(const QVector<int> &codes);
    // The 64 codes to store, -1 after the last entry.
    QVector<int> Codes() const;

    int Count() const { return int(m_codes.size()); }
    bool Full() const { return Count() >= MaxEntries; }
    // The 12-character entries: controls with their running number, marked
    // routes without one.
    QStringList Entries() const;

    // Inserts a code text at `index` (clamped); false, and nothing changes,
    // when the list is full.
    bool Insert(int index, const QString &codeText);
    // Moves entry `from` to `to` (an index before the move; Count() = the
    // end); false, and nothing changes, when the list is full.
    bool Move(int from, int to);
    void Remove(int index);

private:
    QStringList m_codes;
};

} // namespace rdesk
