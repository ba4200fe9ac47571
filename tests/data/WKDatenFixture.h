#pragma once
// A program folder of its own with settings, an event configuration and the
// event database object, published as the program publishes them; helpers to
// create events and to give their tables an older structure.

#include "data/ArchiveCheck.h"
#include "data/LongLivedObjects.h"
#include "data/RlyTables.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "platform/IniFile.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

namespace rdesk::test {

class WKDatenFixture : public ::testing::Test
{
protected:
    WKDatenFixture()
    {
        objects.CreateAppCfg();
        objects.CreateWKCfg();
    }

    void makeDaten(TEventServices services = {}) { objects.CreateWKDaten(std::move(services)); }

    QString eventFolder(int n) const { return folder.file(QStringLiteral("RlyWK%1").arg(n, 4, 10, QLatin1Char('0'))); }

    int createEvent(int n)
    {
        cfg->WKNr = std::uint16_t(n);
        return daten->CreateEventFolder(*cfg);
    }
    // Opens event `n` and waits for the verdict of the archive's check that
    // the opening may have left running (its question, when damage is found,
    // comes now): what an opening leads to, as a user sees it a moment later.
    int open(int n)
    {
        const int result = daten->OpenEvent(std::uint16_t(n));
        FinishArchiveCheck();
        return result;
    }

    void writeCfg(int n, const QString &key, const QString &value)
    {
        IniFile ini(QDir(eventFolder(n)).filePath(QStringLiteral("WK.CFG")));
        ini.writeString(QStringLiteral("Event"), key, value);
        ini.save();
    }
    // Removes `key` from section Event (an event made before it was kept).
    void removeCfg(int n, const QString &key)
    {
        IniFile ini(QDir(eventFolder(n)).filePath(QStringLiteral("WK.CFG")));
        ini.deleteKey(QStringLiteral("Event"), key);
        ini.save();
    }
    QString readCfg(int n, const QString &key)
    {
        return IniFile(QDir(eventFolder(n)).filePath(QStringLiteral("WK.CFG"))).readString(QStringLiteral("Event"), key);
    }

    // Replaces an event table by one without `removed` fields (and without the
    // indexes on them): the structure of an older version.
    static void makeOlder(const QString &folder, const QString &name, const QStringList &removed,
                          const QStringList &renamed = {}, const QStringList &removedIndexes = {})
    {
        db::TableDef def = *TableDefByName(name);
        QList<db::FieldDef> fields;
        for (db::FieldDef f : def.fields) {
            if (removed.contains(f.name, Qt::CaseInsensitive))
                continue;
            for (const QString &r : renamed) {
                if (f.name.compare(r + QLatin1Char('1'), Qt::CaseInsensitive) == 0)
                    f.name = r;
                else if (f.name.startsWith(r, Qt::CaseInsensitive) && f.name.size() > r.size())
                    f.name.clear();
            }
            if (!f.name.isEmpty())
                fields << f;
        }
        def.fields = fields;
        QList<db::IndexDef> indexes;
        for (const db::IndexDef &ix : def.indexes) {
            bool ok = true;
            for (const QString &f : ix.fields)
                ok = ok && def.field(f);
            if (ok && !removedIndexes.contains(ix.name, Qt::CaseInsensitive))
                indexes << ix;
        }
        def.indexes = indexes;
        auto dbase = db::Database::open(folder);
        dbase->dropTable(name);
        dbase->createTable(def);
    }

    // Appends one row with the given values (other fields NULL) and posts it.
    static void addRow(const QString &folder, const QString &name, const QVariantMap &values)
    {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(name);
        t.Open();
        t.Append();
        for (auto it = values.begin(); it != values.end(); ++it)
            t.FieldByName(it.key()).SetValue(it.value());
        t.Post();
        t.Close();
    }

    // The value of `field` in the row where `keyField` = `key`.
    static QVariant value(const QString &folder, const QString &name, const QString &keyField, const QVariant &key,
                          const QString &field)
    {
        db::Table t;
        t.SetDatabaseName(folder);
        t.SetTableName(name);
        t.Open();
        QVariant v;
        if (t.Locate(keyField, key))
            v = t.FieldByName(field).Value();
        t.Close();
        return v;
    }

    TestFolder folder;
    ScriptedMessageService messages;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyAppCfg> &app = objects.appCfg;
    std::unique_ptr<TRlyWKCfg> &cfg = objects.wkCfg;
    std::unique_ptr<TRlyWKDaten> &daten = objects.wkDaten;
};

} // namespace rdesk::test
