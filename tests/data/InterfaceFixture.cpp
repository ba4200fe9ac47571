/*
 * Builds a small event on disk and gives the tests open tables and shared objects to write lines
 * from. The constructor creates the settings, configuration and event objects, makes a template
 * database in a temporary Event folder and opens seven tables on it. The Add functions share one
 * path: append, fill in defaults, then let set() lay the caller's values over them and post.
 * SetFormat and appCfg feed Options, which the writers take.
 */
#include "InterfaceFixture.h"

#include "data/RlyTables.h"

#include <QDir>

#include <gtest/gtest.h>

namespace rdesk::test {

InterfaceFixture::InterfaceFixture()
{
    objects.CreateAppCfg();
    objects.CreateWKCfg().ZT = 9 * TenthsPerHour; // zero time 9:00:00
    objects.CreateWKDaten();

    const QString event = folder.file(QStringLiteral("Event"));
    QDir().mkpath(event);
    CreateTemplateDatabase(event, TableSet::Event);
    open(teiln, event, "Teiln", "");
    open(teilnSt, event, "TeilnSt", "StLNr");
    open(club, event, "Club", "");
    open(kat, event, "Kat", "");
    open(adress, event, "Adress", "");
    open(bahnen, event, "Bahnen", "");
    open(bahnTeil, event, "BahnTeil", "TbNrVar");
    SetFormat(0);
}

InterfaceFixture::~InterfaceFixture()
{
    // This runs before any member is destroyed, so the tables close while the folder and the event
    // objects still exist.
    for (db::Table *t : {&teiln, &teilnSt, &club, &kat, &adress, &bahnen, &bahnTeil})
        t->Close();
}

// Leaving out the delimiters does not keep the last ones: it sets them back to 1 and 0.
void InterfaceFixture::SetFormat(int format, int csvDelim, int csvStringDelim)
{
    m_format = format;
    appCfg->CSVDelim = std::uint8_t(csvDelim);
    appCfg->CSVStringDelim = std::uint8_t(csvStringDelim);
}

TInterfaceOptions InterfaceFixture::Options() const
{
    return InterfaceOptions(*appCfg, m_format, xmlList);
}

void InterfaceFixture::open(db::Table &table, const QString &folder, const char *name, const char *index)
{
    table.SetDatabaseName(folder);
    table.SetTableName(QLatin1String(name));
    table.SetIndexName(QLatin1String(index));
    table.Open();
}

// Call it on a record just appended. The values go in after the defaults, so they win, and a name
// given twice keeps its last value.
void InterfaceFixture::set(db::Table &table, FieldValues values)
{
    for (const auto &[name, value] : values)
        table.FieldByName(QLatin1String(name)).SetValue(value);
    table.Post();
}

void InterfaceFixture::AddClub(FieldValues values)
{
    club.Append();
    daten->SetClubDefaults(club);
    set(club, values);
}

int InterfaceFixture::AddAdress(FieldValues values)
{
    adress.Append();
    daten->SetAdressDefaults(adress);
    set(adress, values);
    return adress.FieldByName(QStringLiteral("IdNr")).AsInteger();
}

void InterfaceFixture::AddKat(FieldValues values)
{
    kat.Append();
    daten->SetKatDefaults(kat);
    set(kat, values);
}

void InterfaceFixture::AddBahn(FieldValues values)
{
    bahnen.Append();
    daten->SetBahnenDefaults(bahnen);
    set(bahnen, values);
}

void InterfaceFixture::AddBahnTeil(FieldValues values)
{
    bahnTeil.Append();
    daten->SetBahnTeilDefaults(bahnTeil);
    // Set before the values, so an IdNr among them replaces this number; the counter moves on
    // either way.
    bahnTeil.FieldByName(QStringLiteral("IdNr")).SetAsInteger(m_nextPartId++);
    set(bahnTeil, values);
}

void InterfaceFixture::AddTeam(FieldValues values)
{
    teiln.Append();
    daten->SetTeilnDefaults(teiln);
    set(teiln, values);
}

void InterfaceFixture::AddRunner(FieldValues values)
{
    teilnSt.Append();
    daten->SetTeilnStDefaults(teilnSt);
    teilnSt.FieldByName(QStringLiteral("IdNr")).SetAsInteger(m_nextRunnerId++);
    set(teilnSt, values);
}

// ASSERT_TRUE returns from Go alone, so after a miss the caller carries on.
void InterfaceFixture::Go(db::Table &table, const char *field, const QVariant &value)
{
    ASSERT_TRUE(table.Locate(QLatin1String(field), QVariantList{value})) << field << " " << value.toString().toStdString();
}

} // namespace rdesk::test
