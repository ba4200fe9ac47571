/*
 * Creates and opens an event in its constructor and fills it through small helpers, so that a test
 * can set up its data in a few lines. The row helpers all go through add(), which opens a cursor
 * of its own, sets defaults, then the given values, and posts. table() hands out cursors that stay
 * open until the fixture is destroyed. Rows are written straight to the tables, so numbers that
 * refer to other rows must be chosen to match by the caller.
 */
#pragma once
// An open fixture event for the tests of the entries area: categories,
// clubs, teams and runners added row by row, and cursors on its tables.

#include "../data/WKDatenFixture.h"

#include "data/PmMLComp.h"

#include <vector>

namespace rdesk::test {

class EntriesFixture : public WKDatenFixture
{
protected:
    // The work is done here and not in SetUp so that a derived fixture's constructor can already
    // add rows. ASSERT_* cannot be used in a constructor, hence EXPECT_EQ.
    EntriesFixture()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
    }
    // Closes the cursors before the base fixture takes the event down.
    ~EntriesFixture() override { m_tables.clear(); }

    // An open cursor on an event table (or the archive's) in `index` order.
    db::Table &table(const QString &name, const QString &index = {}, bool archive = false)
    {
        // Each cursor is allocated singly, so references handed out earlier stay valid when the
        // vector grows.
        auto t = std::make_unique<db::Table>();
        if (archive)
            daten->AttachArchiveTable(*t);
        else
            daten->AttachTable(*t);
        t->SetTableName(name);
        t->SetIndexName(index);
        t->Open();
        m_tables.push_back(std::move(t));
        return *m_tables.back();
    }

    void add(const QString &name, const QVariantMap &values, bool archive = false)
    {
        db::Table t;
        if (archive)
            daten->AttachArchiveTable(t);
        else
            daten->AttachTable(t);
        t.SetTableName(name);
        t.Open();
        t.Append();
        if (name == QLatin1String("Teiln"))
            daten->SetTeilnDefaults(t);
        else if (name == QLatin1String("TeilnSt"))
            daten->SetTeilnStDefaults(t);
        else if (name == QLatin1String("Kat"))
            daten->SetKatDefaults(t);
        // Runs after the defaults, so given values win. QVariantMap is sorted by key, so fields
        // are set in alphabetical order, not as written.
        for (auto it = values.begin(); it != values.end(); ++it)
            t.FieldByName(it.key()).SetValue(it.value());
        t.Post();
        // Read after Post, when the engine has given the number. A table without IdNr leaves
        // m_lastId unchanged.
        if (db::Field *id = t.FindField(QStringLiteral("IdNr")))
            m_lastId = id->AsInteger();
    }
    void addKat(int nr, const QString &kurz, int legs, double fee = 0, double fee2 = 0)
    {
        add(QStringLiteral("Kat"), {{QStringLiteral("KatNr"), nr}, {QStringLiteral("KatKurz"), kurz},
                                    {QStringLiteral("KatLang"), QStringLiteral("Kategorie ") + kurz},
                                    {QStringLiteral("AnzL"), legs}, {QStringLiteral("Startgeld"), fee},
                                    {QStringLiteral("Startgeld2"), fee2}});
    }
    void addClub(int nr, const QString &ort, const QString &abk, int adress = -1)
    {
        add(QStringLiteral("Club"), {{QStringLiteral("ClubNr"), nr}, {QStringLiteral("Ort"), ort},
                                     {QStringLiteral("Abk"), abk}, {QStringLiteral("AdressIdNr"), adress}});
    }
    // A startNr of -1 means that the team has no start number.
    void addTeam(int id, int startNr, int kat, int club, const QString &bez = {})
    {
        add(QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), id}, {QStringLiteral("StartNr"), startNr},
                                      {QStringLiteral("KatNr"), kat}, {QStringLiteral("ClubNr"), club},
                                      {QStringLiteral("StBez"), bez}});
    }
    void addRunner(int id, int team, int leg, const QString &name, const QString &vorname = {}, int chip = -1,
                   int adress = -1)
    {
        add(QStringLiteral("TeilnSt"), {{QStringLiteral("IdNr"), id}, {QStringLiteral("StIdNr"), team},
                                        {QStringLiteral("LNr"), leg}, {QStringLiteral("Name"), name},
                                        {QStringLiteral("Vorname"), vorname}, {QStringLiteral("SIKartenNr"), chip},
                                        {QStringLiteral("AdressIdNr"), adress}});
    }
    // The new address's IdNr (numbered by the engine).
    int addAddress(const QString &name, const QString &ort = {}, bool archive = false)
    {
        add(archive ? QStringLiteral("ArAdress") : QStringLiteral("Adress"),
            {{QStringLiteral("Name"), name}, {QStringLiteral("Ort"), ort}}, archive);
        return m_lastId;
    }
    // Number of rows of an event table where `field` = `value`.
    int count(const QString &name, const QString &field, const QVariant &value)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(name);
        t.Open();
        // Reads each row in turn, so `field` needs no index.
        int n = 0;
        for (t.First(); !t.Eof(); t.Next())
            n += t.FieldByName(field).Value() == value ? 1 : 0;
        return n;
    }

private:
    std::vector<std::unique_ptr<db::Table>> m_tables;
    int m_lastId = 0;
};

} // namespace rdesk::test
