#pragma once
// A small event for the tests of results, record rules and lookups: a
// program folder of its own with settings, the event database object and
// the empty event tables of event 1 (and the archive), and helpers that add
// rows.

#include "data/LongLivedObjects.h"
#include "data/RlyTables.h"
#include "data/RlyWKDaten.h"

#include "platform/db/Table.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace rdesk::test {

class EventFixture : public ::testing::Test
{
protected:
    EventFixture()
    {
        m_objects.CreateAppCfg();
        m_daten = std::make_unique<TRlyWKDaten>();
        eventFolder = folder.file(QStringLiteral("RlyWK0001"));
        CreateTemplateDatabase(eventFolder, TableSet::Event);
    }
    ~EventFixture() override
    {
        m_tables.clear();
        m_daten.reset();
    }

    TRlyWKDaten &daten() { return *m_daten; }
    TRlyAppCfg &cfg() { return *m_objects.appCfg; }

    // An open cursor on an event table (or, with `archive`, an archive table).
    db::Table &table(const QString &name, const QString &index = {}, bool archive = false)
    {
        auto t = std::make_unique<db::Table>();
        t->SetDatabaseName(archive ? m_daten->ArchiveFolder : eventFolder);
        t->SetTableName(name);
        t->SetIndexName(index);
        t->Open();
        m_tables.push_back(std::move(t));
        return *m_tables.back();
    }

    // Appends a row with the new-record values of its table and the given
    // field values, and posts it.
    static void addRow(db::Table &t, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        t.Append();
        for (const auto &v : values)
            t.FieldByName(QLatin1String(v.first)).SetValue(v.second);
        t.Post();
    }

    void addKat(db::Table &kat, int katNr, int legs, WKZeit startZ1, WKZeit notStartZ1 = NoTime,
                int restartStr = -1)
    {
        kat.Append();
        m_daten->SetKatDefaults(kat);
        kat.FieldByName(QStringLiteral("KatNr")).SetAsInteger(katNr);
        kat.FieldByName(QStringLiteral("KatKurz")).SetAsString(QStringLiteral("K%1").arg(katNr));
        kat.FieldByName(QStringLiteral("KatLang")).SetAsString(QStringLiteral("Kategorie %1").arg(katNr));
        kat.FieldByName(QStringLiteral("AnzL")).SetAsInteger(legs);
        kat.FieldByName(QStringLiteral("StartZ1")).SetAsInteger(startZ1);
        kat.FieldByName(QStringLiteral("NotStartZ1")).SetAsInteger(notStartZ1);
        kat.FieldByName(QStringLiteral("RestartStr")).SetAsInteger(restartStr);
        kat.Post();
    }

    // A team whose runners changed over at the finishes of the legs before.
    void addTeam(db::Table &teiln, int id, int katNr, std::initializer_list<WKZeit> finishes,
                 std::initializer_list<std::pair<int, int>> statuses = {}, bool ak = false)
    {
        teiln.Append();
        m_daten->SetTeilnDefaults(teiln);
        teiln.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
        teiln.FieldByName(QStringLiteral("KatNr")).SetAsInteger(katNr);
        teiln.FieldByName(QStringLiteral("AKKen")).SetAsBoolean(ak);
        int leg = 1;
        for (WKZeit f : finishes) {
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(f);
            if (leg < 10)
                teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(f);
            ++leg;
        }
        for (const auto &s : statuses)
            teiln.FieldByName(QStringLiteral("NcKen%1").arg(s.first)).SetAsInteger(s.second);
        teiln.Post();
    }

    // Field `field` of the row with `key` = `value` (through a fresh cursor).
    QVariant valueOf(const QString &tableName, const QString &key, const QVariant &value, const QString &field)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder);
        t.SetTableName(tableName);
        t.Open();
        return t.Locate(key, QVariantList{value}) ? t.FieldByName(field).Value() : QVariant();
    }

    TestFolder folder;
    ScriptedMessageService messages;
    QString eventFolder;

private:
    TLongLivedObjects m_objects;
    std::unique_ptr<TRlyWKDaten> m_daten;
    std::vector<std::unique_ptr<db::Table>> m_tables;
};

} // namespace rdesk::test
