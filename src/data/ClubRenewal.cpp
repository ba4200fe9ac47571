#include "data/ClubRenewal.h"

#include "data/NavWKDaten.h"
#include "data/PmMLComp.h"
#include "data/RptFormat.h"
#include "data/WKCfg.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QSqlQuery>

#include <algorithm>

namespace rdesk {

namespace {

// The fields of a club that a user types, in the order the protocol names
// them (place and abbreviation name the club itself; the links to the
// addresses and to the archive are no values of their own).
struct ClubValueField
{
    QString name;
    enum Kind { Text, Number, Money } kind;
};

const QList<ClubValueField> &clubValueFields()
{
    static const QList<ClubValueField> fields = [] {
        QList<ClubValueField> f{{QStringLiteral("Nat"), ClubValueField::Text},
                                {QStringLiteral("SG1"), ClubValueField::Money}};
        for (int i = 1; i <= 5; ++i)
            f.append({QStringLiteral("SGAnz%1").arg(i), ClubValueField::Number});
        f.append({{QStringLiteral("Num1"), ClubValueField::Number},
                  {QStringLiteral("Num2"), ClubValueField::Number},
                  {QStringLiteral("Text1"), ClubValueField::Text},
                  {QStringLiteral("Text2"), ClubValueField::Text}});
        for (int i = 2; i <= 5; ++i)
            f.append({QStringLiteral("SG%1").arg(i), ClubValueField::Money});
        for (int i = 1; i <= 6; ++i)
            f.append({QStringLiteral("StBlock%1").arg(i), ClubValueField::Number});
        return f;
    }();
    return fields;
}

// Every stored field of a club row (what comes back with it).
const QStringList &clubRowFields()
{
    static const QStringList fields = [] {
        QStringList f{QStringLiteral("Ort"), QStringLiteral("Abk"), QStringLiteral("ArchivIdNr"),
                      QStringLiteral("AdressIdNr"), QStringLiteral("AdressIdNr2"), QStringLiteral("AdressIdNr3")};
        for (const ClubValueField &v : clubValueFields())
            f << v.name;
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
    return name;
}

// A value as the protocol shows it ("" for none).
QString clubValueText(const ClubValueField &f, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (f.kind == ClubValueField::Money)
        return MoneyToRptStr(true, value.toDouble());
    return value.toString();
}

QString renewedClubText(int nr, const QString &abk, const QString &ort)
{
    return QString::number(nr) + u' ' + (abk.trimmed() + u' ' + ort.trimmed()).trimmed();
}

// The condition on a club's place and abbreviation, compared as the index
// OrtAbk sorts them (a look-up in that index); an empty text also matches a
// field without a value. Its values go to `params`.
QString clubNameWhere(const QString &ort, const QString &abk, QVariantList &params)
{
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
    if (exceptNr >= 0) {
        where += QStringLiteral(" AND ClubNr <> ?");
        params << exceptNr;
    }
    return database.scalar(QStringLiteral("SELECT COUNT(*) FROM Club WHERE ") + where, params, QStringLiteral("Club"))
               .toInt()
           > 0;
}

TClubRenewal::TClubRenewal(TNavWKDaten &daten, db::Table &club) : m_daten(daten), m_club(club)
{
}

void TClubRenewal::Begin()
{
    m_taken.clear();
    m_gaveWay.clear();
    m_deleted = 0;
    // the values of a new club, which a club's own values are compared with
    m_defaults.clear();
    m_club.Append();
    m_daten.SetClubDefaults(m_club);
    for (const ClubValueField &f : clubValueFields())
        m_defaults.insert(f.name, clubValueText(f, m_club.FieldByName(f.name).Value()));
    m_club.Cancel();
    if (!m_club.Locate(QStringLiteral("ClubNr"), 0)) {
        m_club.Append();
        m_daten.SetClubDefaults(m_club);
        m_club.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(0);
        m_club.FieldByName(QStringLiteral("Ort")).SetAsString(Translate(QStringLiteral("Vakant")));
        m_club.Post();
    }
}

void TClubRenewal::Taken(int nr)
{
    m_taken.insert(nr);
}

TClubRenewal::Need TClubRenewal::needOf(int nr)
{
    db::Database &d = *m_club.GetDatabase();
    if (d.scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE ClubNr = ?"), {nr}, QStringLiteral("Teiln")).toInt() > 0)
        return Need::Team;
    if (d.scalar(QStringLiteral("SELECT COUNT(*) FROM Club c JOIN Adress a ON a.IdNr > 0 AND "
                                "a.IdNr IN (c.AdressIdNr, c.AdressIdNr2, c.AdressIdNr3) WHERE c.ClubNr = ?"),
                 {nr}, QStringLiteral("Adress"))
            .toInt()
        > 0)
        return Need::Address;
    return Need::None;
}

TClubRenewal::GoneClub TClubRenewal::take(int nr)
{
    GoneClub club;
    club.nr = nr;
    if (!m_club.Locate(QStringLiteral("ClubNr"), nr))
        return club;
    club.abk = m_club.FieldByName(QStringLiteral("Abk")).AsString();
    club.ort = m_club.FieldByName(QStringLiteral("Ort")).AsString();
    for (const QString &name : clubRowFields())
        club.values.insert(name, m_club.FieldByName(name).Value());
    m_club.Delete();
    ++m_deleted;
    return club;
}

bool TClubRenewal::GiveWay(const QString &ort, const QString &abk, int nr)
{
    if (ort.isEmpty() || !ClubNameTaken(*m_club.GetDatabase(), ort, abk, nr))
        return false;
    QList<int> named;
    QVariantList params;
    const QString where = clubNameWhere(ort, abk, params);
    for (QSqlQuery q = m_club.GetDatabase()->run(QStringLiteral("SELECT ClubNr FROM Club WHERE ") + where, params,
                                                 QStringLiteral("Club"));
         q.next();)
        named << q.value(0).toInt();
    bool gave = false;
    for (int other : std::as_const(named)) {
        if (other == nr || other == 0 || m_taken.contains(other) || needOf(other) != Need::None)
            continue;
        m_gaveWay.append(take(other));
        gave = true;
    }
    return gave;
}

bool TClubRenewal::Restore(int nr)
{
    const auto it = std::find_if(m_gaveWay.begin(), m_gaveWay.end(), [nr](const GoneClub &c) { return c.nr == nr; });
    if (it == m_gaveWay.end())
        return false;
    for (auto v = it->values.constBegin(); v != it->values.constEnd(); ++v)
        m_club.FieldByName(v.key()).SetValue(v.value());
    m_gaveWay.erase(it);
    --m_deleted;
    return true;
}

TClubRenewal::Saved TClubRenewal::Save() const
{
    return {m_gaveWay, m_deleted};
}

void TClubRenewal::Back(const Saved &saved)
{
    m_gaveWay = saved.gaveWay;
    m_deleted = saved.deleted;
}

void TClubRenewal::Settle(const Row &row)
{
    QList<int> numbers;
    for (m_club.First(); !m_club.Eof(); m_club.Next())
        numbers << m_club.FieldByName(QStringLiteral("ClubNr")).AsInteger();
    QList<GoneClub> gone = m_gaveWay;
    for (int nr : std::as_const(numbers)) {
        if (nr == 0 || m_taken.contains(nr))
            continue;
        const Need need = needOf(nr);
        if (need == Need::None) {
            gone << take(nr);
        } else if (m_club.Locate(QStringLiteral("ClubNr"), nr)) {
            row(renewedClubText(nr, m_club.FieldByName(QStringLiteral("Abk")).AsString(),
                                m_club.FieldByName(QStringLiteral("Ort")).AsString()),
                need == Need::Team ? QStringLiteral("Verein wird noch von einer Staffel genannt: nicht geloescht")
                                   : QStringLiteral("Verein hat eine Adresse: nicht geloescht"));
        }
    }
    std::sort(gone.begin(), gone.end(), [](const GoneClub &a, const GoneClub &b) { return a.nr < b.nr; });
    for (const GoneClub &club : std::as_const(gone))
        name(club, row);
    m_gaveWay.clear();
}

void TClubRenewal::name(const GoneClub &club, const Row &row) const
{
    row(renewedClubText(club.nr, club.abk, club.ort), QStringLiteral("Verein geloescht: keine Staffel nennt ihn"));
    for (const ClubValueField &f : clubValueFields()) {
        const QString value = clubValueText(f, club.values.value(f.name));
        if (!value.isEmpty() && value != m_defaults.value(f.name))
            row(QString::number(club.nr) + u' ' + clubValueCaption(f.name) + QStringLiteral(": ") + value,
                QStringLiteral("Angabe nicht uebernommen: Verein geloescht"));
    }
}

} // namespace rdesk
