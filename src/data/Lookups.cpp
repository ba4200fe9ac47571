/*
 * Turns stored numbers into display texts and splits full names into family and given name. The
 * lookups by number move the passed table to the record found and read the text from that row, so
 * a caller's cursor does not stay where it was. Exceptions derived from std::exception end as the
 * missing text there, while the name split lets them through to its caller.
 */
#include "data/Lookups.h"

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"

#include <exception>

namespace rdesk {

namespace {

QString joinClub(const QString &first, const QString &second)
{
    return second.isEmpty() ? first : first + QLatin1Char(' ') + second;
}

// `text` of the record with `field` = `number`: empty for a negative number,
// "???" when there is none or on any error.
template <typename F>
QString textById(int number, db::DataSet &table, const QString &field, F text)
{
    if (number < 0)
        return {};
    try {
        if (!table.Locate(field, number))
            return MissingText;
        return text(table);
    } catch (const std::exception &) {
        return MissingText;
    }
}

} // namespace

// ---- Clubs -----------------------------------------------------------------

QString ClubText(db::DataSet &club)
{
    try {
        const QString ort = club.FieldByName(QStringLiteral("Ort")).AsString();
        const QString abk = club.FieldByName(QStringLiteral("Abk")).AsString();
        return abk.isEmpty() ? ort : abk + QLatin1Char(' ') + ort;
    } catch (const std::exception &) {
        return MissingText;
    }
}

QString ClubTextOrtFirst(db::DataSet &club)
{
    try {
        return joinClub(club.FieldByName(QStringLiteral("Ort")).AsString(),
                        club.FieldByName(QStringLiteral("Abk")).AsString());
    } catch (const std::exception &) {
        return MissingText;
    }
}

QString ClubNameById(int clubNr, db::DataSet &club)
{
    return textById(clubNr, club, QStringLiteral("ClubNr"), [](db::DataSet &t) { return ClubText(t); });
}

QString TeamDisplayName(db::DataSet &teiln, db::DataSet &club)
{
    try {
        const db::Field &clubNr = teiln.FieldByName(QStringLiteral("ClubNr"));
        // A null club number becomes -1 and so gives an empty club text. It has to be told apart
        // from 0, which is looked up as a club like any other number.
        const QString clubText = ClubNameById(clubNr.IsNull() ? -1 : clubNr.AsInteger(), club);
        return TeamDisplayName(clubText, teiln.FieldByName(QStringLiteral("StBez")).AsString());
    } catch (const std::exception &) {
        return MissingText;
    }
}

QString TeamDisplayName(const QString &clubText, const QString &teamName)
{
    // The blank is added only between two non-empty parts: "OLG" and "Team 1" give "OLG Team 1",
    // either one alone stands without a blank.
    if (teamName.isEmpty())
        return clubText;
    return clubText.isEmpty() ? teamName : clubText + QLatin1Char(' ') + teamName;
}

// ---- Categories --------------------------------------------------------------

QString KatKurzById(int katNr, db::DataSet &kat)
{
    return textById(katNr, kat, QStringLiteral("KatNr"),
                    [](db::DataSet &t) { return t.FieldByName(QStringLiteral("KatKurz")).AsString(); });
}

QString KatLangById(int katNr, db::DataSet &kat)
{
    return textById(katNr, kat, QStringLiteral("KatNr"),
                    [](db::DataSet &t) { return t.FieldByName(QStringLiteral("KatLang")).AsString(); });
}

// ---- Addresses ---------------------------------------------------------------

QString AdressLine(db::DataSet &adress, bool withName)
{
    try {
        const QString sep = QStringLiteral(", ");
        auto text = [&adress](const char *name) { return adress.FieldByName(QLatin1String(name)).AsString(); };
        QString line = text("Strasse") + sep + text("Zus") + sep + text("PLZ") + sep + text("Ort");
        if (withName)
            line = text("Name") + sep + line;
        return line;
    } catch (const std::exception &) {
        return MissingText;
    }
}

QString AdressById(int id, db::DataSet &adress, bool withName)
{
    try {
        if (!adress.Locate(QStringLiteral("IdNr"), id))
            return {};
        return AdressLine(adress, withName);
    } catch (const std::exception &) {
        return MissingText;
    }
}

// ---- Person names --------------------------------------------------------------

void SplitNameText(QString &family, QString &given, int layout)
{
    given.clear();
    if (layout == nsNichtTeilen)
        return;
    const QString s = family;
    int at = -1;               // 0-based position of the separator
    bool givenFirst = false;   // the part before the separator is the given name
    switch (layout) {
    case nsVornameNachname:
        // The first blank decides, so "Anna Maria Berg" gives the given name "Anna" and the family
        // name "Maria Berg".
        at = s.indexOf(QLatin1Char(' '));
        givenFirst = true;
        break;
    case nsNachnameVorname:
        // The last blank decides, so a family name of several words stays whole: "von der Berg
        // Anna" gives "von der Berg" and "Anna".
        at = s.lastIndexOf(QLatin1Char(' '));
        if (at < 1)            // a blank only in front splits nothing
            at = -1;
        break;
    case nsNachnameKommaVorname:
        at = s.indexOf(QLatin1Char(','));
        break;
    default:
        break;
    }
    // With no separator found, or an unknown layout, the whole text stays in family and given
    // stays empty from the clear above.
    if (at >= 0) {
        const QString before = s.left(at);
        const QString after = s.mid(at + 1);
        family = givenFirst ? after : before;
        given = givenFirst ? before : after;
    }
    // Trimming runs with or without a split; it also removes the blank after the comma, as "Berg,
    // Anna" leaves " Anna" behind the separator.
    family = family.trimmed();
    given = given.trimmed();
}

void SplitRunnerName(db::DataSet &runner, int layout)
{
    db::Field &name = runner.FieldByName(QStringLiteral("Name"));
    QString family = name.AsString();
    QString given;
    SplitNameText(family, given, layout);
    // Both fields are written even with the layout that splits nothing: Name is then only trimmed,
    // and Vorname is overwritten with an empty text.
    name.SetAsString(family.trimmed());
    runner.FieldByName(QStringLiteral("Vorname")).SetAsString(given.trimmed());
}

} // namespace rdesk
