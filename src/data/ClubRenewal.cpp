/*
 * Supplies the club side of the row renewal that TRowRenewal runs: which fields of a club count,
 * what they are called, which clubs must stay and what the protocol says. The two field lists go
 * to the base class once, in the constructor, and the overrides answer for a single club number or
 * value. Begin comes before the lines of the file are read, and GiveWay before a club of the file
 * is checked against the names of the others. ClubNameTaken and GiveWay build their condition with
 * the same helper, so both mean the same thing by an equal name.
 */
#include "data/ClubRenewal.h"

#include "data/NavWKDaten.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKZeit.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QSqlQuery>

namespace rdesk {

namespace {

// The fields of a club that a user types, in the order the protocol names
// them (place and abbreviation name the club itself; the links to the
// addresses and to the archive are no values of their own).
using ClubValue = TRowRenewal::Value;

const QList<ClubValue> &clubValueFields()
{
    // Built on the first call and kept; later calls return the same list.
    static const QList<ClubValue> fields = [] {
        QList<ClubValue> f{{QStringLiteral("Nat"), ClubValue::Text}, {QStringLiteral("SG1"), ClubValue::Money}};
        for (int i = 1; i <= 5; ++i)
            f.append({QStringLiteral("SGAnz%1").arg(i), ClubValue::Number});
        f.append({{QStringLiteral("Num1"), ClubValue::Number},
                  {QStringLiteral("Num2"), ClubValue::Number},
                  {QStringLiteral("Text1"), ClubValue::Text},
                  {QStringLiteral("Text2"), ClubValue::Text}});
        // Starts at 2 because SG1, the amount paid, already stands near the front of the list.
        for (int i = 2; i <= 5; ++i)
            f.append({QStringLiteral("SG%1").arg(i), ClubValue::Money});
        for (int i = 1; i <= 6; ++i)
            f.append({QStringLiteral("StBlock%1").arg(i), ClubValue::Number});
        return f;
    }();
    return fields;
}

// Every stored field of a club row (what comes back with it).
const QStringList &clubRowFields()
{
    // ClubNr is not in this list: it is the key, which the constructor hands to the base class
    // separately.
    static const QStringList fields = [] {
        QStringList f{QStringLiteral("Ort"), QStringLiteral("Abk"), QStringLiteral("ArchivIdNr"),
                      QStringLiteral("AdressIdNr"), QStringLiteral("AdressIdNr2"), QStringLiteral("AdressIdNr3")};
        // Taken from the value list, so a value field added there is also among the fields that
        // come back with a club.
        for (const ClubValue &v : clubValueFields())
            f << v.field;
        return f;
    }();
    return fields;
}

// The caption the club and fee windows give a value.
QString clubValueCaption(const QString &name)
{
    if (name == QLatin1String("SG1"))
        return Translate(QStringLiteral("Bezahlt"));
    if (name.startsWith(QLatin1String("SGAnz"))) {
        // Skips the five letters of "SGAnz": "SGAnz3" gives 3, hence the name of fee item 3 or,
        // without settings or with a blank name, "Startgeld" translated and followed by 3.
        const int i = name.mid(5).toInt();
        if (NavWKCfg && !NavWKCfg->EFName[i].trimmed().isEmpty())
            return NavWKCfg->EFName[i].trimmed();
        return Translate(QStringLiteral("Startgeld")) + u' ' + QString::number(i);
    }
    if (name.startsWith(QLatin1String("StBlock")))
        return Translate(QStringLiteral("Block")) + u' ' + name.mid(7);
    if (name == QLatin1String("Num1"))
        return Translate(QStringLiteral("Club_Num1"));
    if (name == QLatin1String("Num2"))
        return Translate(QStringLiteral("Club_Num2"));
    if (name == QLatin1String("Text1"))
        return Translate(QStringLiteral("Club_Text1"));
    if (name == QLatin1String("Text2"))
        return Translate(QStringLiteral("Club_Text2"));
    if (name == QLatin1String("Nat"))
        return Translate(QStringLiteral("Nat"));
    // SG2 to SG5 end here and appear under their plain field names.
    return name;
}

// The condition on a club's place and abbreviation, compared as the index
// OrtAbk sorts them (a look-up in that index); an empty text also matches a
// field without a value. Its values go to `params`.
QString clubNameWhere(const QString &ort, const QString &abk, QVariantList &params)
{
    // For "Bern" with an empty abbreviation the text is "Ort = ? COLLATE ... AND (Abk IS NULL OR
    // Abk = '')" and params gains just "Bern". An empty value adds no placeholder, so it must add
    // no parameter either.
    QString where;
    for (const auto &[column, value] : {std::pair{QStringLiteral("Ort"), ort}, std::pair{QStringLiteral("Abk"), abk}}) {
        if (!where.isEmpty())
            where += QStringLiteral(" AND ");
        if (value.isEmpty()) {
            where += QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column);
        } else {
            where += QStringLiteral("%1 = ? COLLATE %2").arg(column, QLatin1String(db::CollationCI));
            params << value;
        }
    }
    return where;
}

} // namespace

bool ClubNameTaken(db::Database &database, const QString &ort, const QString &abk, int exceptNr)
{
    QVariantList params;
    QString where = clubNameWhere(ort, abk, params);
    // 0 is a real club number, the vacant club, so only negative numbers mean that no club is left
    // out.
    if (exceptNr >= 0) {
        where += QStringLiteral(" AND ClubNr <> ?");
        // Appended last because its placeholder is the last one in the condition.
        params << exceptNr;
    }
    return database.scalar(QStringLiteral("SELECT COUNT(*) FROM Club WHERE ") + where, params, QStringLiteral("Club"))
               .toInt()
           > 0;
}

TClubRenewal::TClubRenewal(TNavWKDaten &daten, db::Table &club)
    : TRowRenewal(club, QStringLiteral("ClubNr"), clubRowFields(), clubValueFields()), m_daten(daten)
{
}

void TClubRenewal::Begin()
{
    begin([this](db::DataSet &club) { m_daten.SetClubDefaults(club); });
    if (!m_table.Locate(QStringLiteral("ClubNr"), 0)) {
        m_table.Append();
        m_daten.SetClubDefaults(m_table);
        // Number and place are set after the defaults, so they hold whatever SetClubDefaults fills
        // in.
        m_table.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(0);
        m_table.FieldByName(QStringLiteral("Ort")).SetAsString(Translate(QStringLiteral("Vakant")));
        m_table.Post();
    }
}

// The vacant club 0, which Begin makes sure of, is exempt from the renewal.
bool TClubRenewal::Kept(int nr) const
{
    return nr == 0;
}

// Returns the reason why the club must stay, or an empty text when nothing holds it. Teams are
// asked first, so a club with both a team and an address gets the team's reason.
QString TClubRenewal::Needed(int nr)
{
    db::Database &d = *m_table.GetDatabase();
    if (d.scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE ClubNr = ?"), {nr}, QStringLiteral("Teiln")).toInt() > 0)
        return QStringLiteral("Verein wird noch von einer Staffel genannt: nicht geloescht");
    // The join counts only links that lead to an existing address with a number above 0; a link to
    // a missing address does not hold the club.
    if (d.scalar(QStringLiteral("SELECT COUNT(*) FROM Club c JOIN Adress a ON a.IdNr > 0 AND "
                                "a.IdNr IN (c.AdressIdNr, c.AdressIdNr2, c.AdressIdNr3) WHERE c.ClubNr = ?"),
                 {nr}, QStringLiteral("Adress"))
            .toInt()
        > 0)
        return QStringLiteral("Verein hat eine Adresse: nicht geloescht");
    return QString();
}

bool TClubRenewal::GiveWay(const QString &ort, const QString &abk, int nr)
{
    // An empty place never makes another club give way.
    if (ort.isEmpty() || !ClubNameTaken(*m_table.GetDatabase(), ort, abk, nr))
        return false;
    QList<int> named;
    QVariantList params;
    const QString where = clubNameWhere(ort, abk, params);
    // The numbers are collected first and the query ends with the loop, before giveWay deletes
    // from the same table. The list can contain nr itself, which is why giveWay is told nr as
    // well.
    for (QSqlQuery q = m_table.GetDatabase()->run(QStringLiteral("SELECT ClubNr FROM Club WHERE ") + where, params,
                                                  QStringLiteral("Club"));
         q.next();)
        named << q.value(0).toInt();
    return giveWay(named, nr);
}

QString TClubRenewal::Text(int nr, const Values &values) const
{
    return NumberedNames(nr, values.value(QStringLiteral("Abk")).toString(), values.value(QStringLiteral("Ort")).toString());
}

QString TClubRenewal::Caption(const QString &field) const
{
    return clubValueCaption(field);
}

QString TClubRenewal::GoneMessage() const
{
    return QStringLiteral("Verein geloescht: keine Staffel nennt ihn");
}

QString TClubRenewal::ValueMessage() const
{
    return QStringLiteral("Angabe nicht uebernommen: Verein geloescht");
}

QString TClubRenewal::TimeText(const Value &, int stored) const
{
    return FormatWKZeit(stored, SSMMSS); // a club has no times
}

} // namespace rdesk
