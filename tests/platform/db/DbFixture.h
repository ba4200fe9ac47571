/*
 * Builds the event database that the tests work on, from the table definitions to the filled rows.
 * SetUp opens a database in a fresh temporary folder and creates both tables empty, so a test
 * calls the fill helpers for the rows it needs. Cursors find the database by its folder, not
 * through the db pointer, and each one opened is independent, which lets a test set one against
 * another.
 */
#pragma once
// Small test tables: teams and runners of a relay, in a temporary folder.

#include "platform/db/Db.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace rdesk::db::test {

inline TableDef teamDef()
{
    TableDef d;
    d.name = QStringLiteral("Teiln");
    d.addField("IdNr", FieldType::Integer, 0, true)
        .addField("StartNr", FieldType::Integer)
        .addField("KatNr", FieldType::Integer)
        .addField("ClubNr", FieldType::Integer)
        .addField("StBez", FieldType::String, 10)
        .addField("Bezahlt", FieldType::Boolean)
        .addField("Startgeld", FieldType::Currency);
    d.setPrimaryKey("IdNr");
    d.addIndex("StartNr", "StartNr");
    d.addIndex("KatNr", "KatNr;StartNr");
    d.addIndex("StBez", "StBez");
    return d;
}

inline TableDef runnerDef()
{
    TableDef d;
    d.name = QStringLiteral("TeilnSt");
    d.addField("IdNr", FieldType::Integer, 0, true)
        .addField("StIdNr", FieldType::Integer)
        .addField("LNr", FieldType::Smallint)
        .addField("Name", FieldType::String, 24)
        .addField("Vorname", FieldType::String, 16)
        .addField("SIKartenNr", FieldType::Integer);
    d.setPrimaryKey("IdNr");
    // Unique: a team can't have two runners on the same leg, even under different IdNr values.
    d.addIndex("StLNr", "StIdNr;LNr", true);
    d.addIndex("Name", "Name;Vorname");
    return d;
}

// Appends one row: values by field name, in the order given.
inline void appendRow(DataSet &ds, const QList<QPair<QString, QVariant>> &values)
{
    // If Post throws, as on a duplicate key, the cursor stays in insert state and the caller must
    // Cancel.
    ds.Append();
    for (const auto &v : values)
        ds.FieldByName(v.first).SetValue(v.second);
    ds.Post();
}

// A folder with an event database holding the two tables.
class DbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        db = Database::open(folder(), true);
        db->createTable(teamDef());
        db->createTable(runnerDef());
    }
    // Members are destroyed in reverse order, so m_dir would go before db; the reset drops this
    // reference while the folder still exists.
    void TearDown() override { db.reset(); }

    QString folder() const { return m_dir.path(); }

    std::unique_ptr<Table> openTable(const QString &name, const QString &index = {})
    {
        auto t = std::make_unique<Table>();
        t->SetDatabaseName(folder());
        t->SetTableName(name);
        t->SetIndexName(index);
        t->Open();
        return t;
    }

    // Teams 1..n: team i has StartNr 100+i, category (i % 3) + 1, club i % 2.
    void fillTeams(int n)
    {
        auto t = openTable("Teiln");
        // Team 4, for example, gets StartNr 104, KatNr 2 and ClubNr 0; Startgeld is left unset.
        for (int i = 1; i <= n; ++i)
            appendRow(*t, {{"IdNr", i}, {"StartNr", 100 + i}, {"KatNr", (i % 3) + 1}, {"ClubNr", i % 2},
                           {"StBez", QStringLiteral("Team %1").arg(i)}, {"Bezahlt", false}});
    }

    // Runners of teams 1..teams, legs 1..legs; id = team * 10 + leg.
    void fillRunners(int teams, int legs)
    {
        auto t = openTable("TeilnSt");
        for (int s = 1; s <= teams; ++s) {
            // Keep legs at 10 or fewer: leg 11 of team 1 would get id 21, the same as leg 1 of
            // team 2.
            for (int l = 1; l <= legs; ++l)
                appendRow(*t, {{"IdNr", s * 10 + l}, {"StIdNr", s}, {"LNr", l},
                               {"Name", QStringLiteral("N%1-%2").arg(s).arg(l)}, {"SIKartenNr", 1000 * s + l}});
        }
    }

    // Reads in the cursor's own order and leaves it at the end, so its former row is lost.
    static QList<int> column(DataSet &ds, const QString &field)
    {
        QList<int> out;
        ds.First();
        while (!ds.Eof()) {
            out << ds.FieldByName(field).AsInteger();
            ds.Next();
        }
        return out;
    }
    static QStringList texts(DataSet &ds, const QString &field)
    {
        QStringList out;
        ds.First();
        while (!ds.Eof()) {
            out << ds.FieldByName(field).AsString();
            ds.Next();
        }
        return out;
    }

    std::shared_ptr<Database> db;

private:
    QTemporaryDir m_dir;
};

} // namespace rdesk::db::test
