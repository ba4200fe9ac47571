#pragma once
// Whether a runner a file names is a person the event stores: the one
// comparison of names and database ids every import that writes runners
// uses (the entry imports' matcher, entries/imports/EntryMatcher.h, and the
// event import, data/WKTeilnDatei.h). Names compare with blanks around them
// and letter case aside, cut to their fields; a name folded as other systems
// write it ("Müller" as "Mueller") is a looser fit than its spelling.

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace rdesk {

// The widths of the runner's name fields and database id.
inline constexpr int NameSize = 24, GivenSize = 16, DbIdSize = 10;

// A name as its spelling is compared: blanks trimmed, cut to its field,
// letter case aside.
QString spelledName(const QString &text, int size);
// The spelling with the letters other systems write out folded: ä ae, ö oe,
// ü ue, ß ss, ø oe, æ ae, å aa.
QString foldedName(const QString &text, int size);

// A name and id as the comparisons read them: spelled and folded
// (`spelledName`, `foldedName`), the id cut to its field.
struct TNameKeys
{
    QString whole, foldedWhole; // "family|given", spelled and folded
    QString id;
    qsizetype familySize = 0, foldedFamilySize = 0;
    QStringView family() const { return QStringView(whole).left(familySize); }
    QStringView given() const { return QStringView(whole).mid(familySize + 1); }
    QStringView foldedFamily() const { return QStringView(foldedWhole).left(foldedFamilySize); }
    QStringView foldedGiven() const { return QStringView(foldedWhole).mid(foldedFamilySize + 1); }
    static TNameKeys Of(const QString &name, const QString &vorname, const QString &dbId);
};

// No one yet: no id and no name but "N.N.".
bool NobodyYet(const QString &name, const QString &vorname, const QString &dbId);
// A stored person the protocol knows by no name: "N.N." or nothing.
bool NamesNobody(const QString &name, const QString &vorname);

// How a runner of the file (names and database id of a line) fits a stored
// person, best first:
// - IdName: her own database id with her whole name, spelled or folded;
// - Name: the whole name as she is spelled, whatever ids the two have: ids
//   of two systems do not contradict a name;
// - FoldedName: the whole name folded;
// - Id: the same database id where the names do not contradict it (the
//   family name or the given name alike folded, or one side gives no name);
// - FamilyName, FoldedFamilyName: the family name (spelled, folded) where
//   one of them gives no given name, whatever their ids.
// A runner of the file without name and id fits nobody; nobody ("N.N.")
// is fitted by no runner.
enum class TPersonFit { IdName, Name, FoldedName, Id, FamilyName, FoldedFamilyName, None };

// Family and given name both differ (folded), where both sides give a name
// (`storedNobody`: the stored person's names are none, NamesNobody).
inline bool NamesContradict(bool storedNobody, const TNameKeys &p, const TNameKeys &r)
{
    if (storedNobody || (r.foldedFamily().isEmpty() && r.foldedGiven().isEmpty()))
        return false;
    const bool sameFamily = !r.foldedFamily().isEmpty() && r.foldedFamily() == p.foldedFamily();
    const bool sameGiven = !r.foldedGiven().isEmpty() && r.foldedGiven() == p.foldedGiven();
    return !sameFamily && !sameGiven;
}

// How runner `r` fits the stored person `p` (who is not nobody yet).
inline TPersonFit FitNameKeys(const TNameKeys &p, bool storedNobody, const TNameKeys &r)
{
    const bool bothIds = !p.id.isEmpty() && !r.id.isEmpty();
    const bool sameId = bothIds && p.id == r.id;
    if (r.foldedFamily().isEmpty() && r.foldedGiven().isEmpty())
        return sameId ? TPersonFit::Id : TPersonFit::None; // given by the id alone
    // her own id with her whole name, spelled or folded: before any spelling
    if (sameId && r.foldedFamilySize > 0 && r.foldedWhole == p.foldedWhole)
        return TPersonFit::IdName;
    if (r.familySize > 0 && r.whole == p.whole)
        return TPersonFit::Name;
    if (r.foldedFamilySize > 0 && r.foldedWhole == p.foldedWhole)
        return TPersonFit::FoldedName;
    const bool foldedFamily = r.foldedFamilySize > 0 && r.foldedFamily() == p.foldedFamily();
    if (sameId && !NamesContradict(storedNobody, p, r))
        return TPersonFit::Id;
    // the family name where one side gives no given name, whatever ids two
    // systems gave her
    if (!(r.foldedGiven().isEmpty() || p.foldedGiven().isEmpty()))
        return TPersonFit::None;
    if (!r.family().isEmpty() && r.family() == p.family())
        return TPersonFit::FamilyName;
    return foldedFamily ? TPersonFit::FoldedFamilyName : TPersonFit::None;
}

// How the runner a file names (`name`, `vorname`, `dbId`) fits the person
// stored as `storedName`, `storedVorname`, `storedId`; None where she is
// nobody yet.
TPersonFit PersonFitOf(const QString &storedName, const QString &storedVorname, const QString &storedId,
                       const QString &name, const QString &vorname, const QString &dbId);

} // namespace rdesk

// Made of Qt's values and numbers alone: moved in memory as it is.
Q_DECLARE_TYPEINFO(rdesk::TNameKeys, Q_RELOCATABLE_TYPE);
