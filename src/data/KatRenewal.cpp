#include "data/KatRenewal.h"

#include "data/NavWKDaten.h"
#include "data/PmMLComp.h"
#include "data/WKZeit.h"
#include "platform/db/Collation.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QSqlQuery>

namespace rdesk {

namespace {

using KatValue = TRowRenewal::Value;

// The fields of a category that a user types in the categories, course,
// start list and restart windows, in the order the protocol names them
// (number, short and long name name the category itself).
const QList<KatValue> &katValueFields()
{
    static const QList<KatValue> fields = [] {
        QList<KatValue> f{{QStringLiteral("AnzL"), KatValue::Number},
                          {QStringLiteral("Startgeld"), KatValue::Money},
                          {QStringLiteral("Startgeld2"), KatValue::Money},
                          {QStringLiteral("KatTx"), KatValue::Text}};
        for (int i = 1; i <= 10; ++i)
            f.append({QStringLiteral("BahnNr%1").arg(i), KatValue::Number});
        // the start, emergency start and restart are times of day where the
        // windows show clock times; the restart's largest gap is a span
        f.append({{QStringLiteral("StartNr1"), KatValue::Number},
                  {QStringLiteral("StartZ1"), KatValue::ClockTime},
                  {QStringLiteral("NotStartZ1"), KatValue::ClockTime},
                  {QStringLiteral("Vakant"), KatValue::Number},
                  {QStringLiteral("RestartStr"), KatValue::Number},
                  {QStringLiteral("RestartZ"), KatValue::ClockTime},
                  {QStringLiteral("RestartL"), KatValue::Time},
                  {QStringLiteral("RestartZM"), KatValue::ClockTime},
                  {QStringLiteral("KatTyp1"), KatValue::Number},
                  {QStringLiteral("KatTyp2"), KatValue::Number}});
        for (int i = 1; i <= 3; ++i)
            f.append({QStringLiteral("Num%1").arg(i), KatValue::Number});
        return f;
    }();
    return fields;
}

// Every stored field of a category row (what comes back with it): also the
// marks of the automatic result print, which no one types.
const QStringList &katRowFields()
{
    static const QStringList fields = [] {
        QStringList f{QStringLiteral("KatKurz"), QStringLiteral("KatLang")};
        for (const KatValue &v : katValueFields())
            f << v.field;
        for (int i = 1; i <= 10; ++i)
            f << QStringLiteral("ErgDr%1").arg(i) << QStringLiteral("ErgDrOW%1").arg(i);
        return f;
    }();
    return fields;
}

} // namespace

bool KatKurzTaken(db::Database &database, const QString &kurz, int exceptNr)
{
    return database
               .scalar(QStringLiteral("SELECT COUNT(*) FROM Kat WHERE KatKurz = ? COLLATE %1 AND KatNr <> ?")
                           .arg(QLatin1String(db::CollationCI)),
                       {kurz, exceptNr}, QStringLiteral("Kat"))
               .toInt()
           > 0;
}

TKatRenewal::TKatRenewal(TNavWKDaten &daten, db::Table &kat, const TypedTimes &times)
    : TRowRenewal(kat, QStringLiteral("KatNr"), katRowFields(), katValueFields()), m_daten(daten), m_times(times)
{
}

void TKatRenewal::Begin()
{
    begin([this](db::DataSet &kat) { m_daten.SetKatDefaults(kat); });
}

QString TKatRenewal::Needed(int nr)
{
    if (m_table.GetDatabase()
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM Teiln WHERE KatNr = ?"), {nr}, QStringLiteral("Teiln"))
            .toInt()
        > 0)
        return QStringLiteral("Kategorie wird noch von einer Staffel genannt: nicht geloescht");
    return QString();
}

bool TKatRenewal::GiveWay(const QString &kurz, int nr)
{
    if (kurz.isEmpty() || !KatKurzTaken(*m_table.GetDatabase(), kurz, nr))
        return false;
    QList<int> named;
    for (QSqlQuery q = m_table.GetDatabase()->run(
             QStringLiteral("SELECT KatNr FROM Kat WHERE KatKurz = ? COLLATE %1").arg(QLatin1String(db::CollationCI)),
             {kurz}, QStringLiteral("Kat"));
         q.next();)
        named << q.value(0).toInt();
    return giveWay(named, nr);
}

QString TKatRenewal::Text(int nr, const Values &values) const
{
    return NumberedNames(nr, values.value(QStringLiteral("KatKurz")).toString(),
                         values.value(QStringLiteral("KatLang")).toString());
}

QString TKatRenewal::Caption(const QString &field) const
{
    // the captions of the windows that take the value
    if (field == QLatin1String("AnzL"))
        return Translate(QStringLiteral("Rly_NoLegs"));
    if (field == QLatin1String("KatTx"))
        return Translate(QStringLiteral("Zusatztext"));
    if (field == QLatin1String("StartNr1"))
        return Translate(QStringLiteral("1. Startnummer"));
    if (field == QLatin1String("KatTyp1"))
        return Translate(QStringLiteral("Cat_Type1"));
    if (field == QLatin1String("KatTyp2"))
        return Translate(QStringLiteral("Cat_Type2"));
    if (field.startsWith(QLatin1String("Restart")))
        return Translate(QStringLiteral("Neustart")) + u' ' + Translate(field);
    // Startgeld, Startgeld2, BahnNr1..10, StartZ1, NotStartZ1, Vakant, Num1..3
    return Translate(field);
}

QString TKatRenewal::GoneMessage() const
{
    return QStringLiteral("Kategorie geloescht: keine Staffel nennt sie");
}

QString TKatRenewal::ValueMessage() const
{
    return QStringLiteral("Angabe nicht uebernommen: Kategorie geloescht");
}

QString TKatRenewal::TimeText(const Value &value, int stored) const
{
    // as the start-list windows show it: with clock times chosen the format
    // is one of hours (MMM:SS becomes H:MM:SS, MMM H:MM, MMM:SS,Z H:MM:SS,Z)
    int format = m_times.format;
    if (m_times.absolute && (format == MMMSS || format == MMM || format == MMMSSZ))
        ++format;
    if (value.kind == Value::ClockTime && m_times.absolute && m_times.zeroTime <= MaxTime)
        return FormatClockTime(m_times.zeroTime, stored, format);
    return FormatWKZeit(stored, format);
}

} // namespace rdesk
