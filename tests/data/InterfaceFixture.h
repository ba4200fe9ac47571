#pragma once
// An event with stored tables for the interface line, IOF XML and label
// tests: settings, event configuration and the event database object are
// published; the tables live in a temporary event folder.

#include "data/LongLivedObjects.h"
#include "data/WKInterface.h"
#include "platform/db/Table.h"
#include "support/TestFolder.h"

#include <QVariant>

#include <initializer_list>
#include <memory>
#include <utility>

namespace rdesk::test {

using FieldValues = std::initializer_list<std::pair<const char *, QVariant>>;

class InterfaceFixture
{
public:
    InterfaceFixture();
    ~InterfaceFixture();

    // The interface kind and delimiters: format 0 CSV, 1 SSD, 2 XML;
    // separator 1 ";" ...; text delimiter 0 double quote, 1 single, 2 none.
    void SetFormat(int format, int csvDelim = 1, int csvStringDelim = 0);
    // The options the writers get: the kind set last, the settings'
    // delimiters and time format, the IOF XML list `xmlList`.
    TInterfaceOptions Options() const;
    QString xmlList;

    // Appends a record with the table's new-record defaults and the values.
    void AddClub(FieldValues values);
    int AddAdress(FieldValues values);  // the new IdNr
    void AddKat(FieldValues values);
    void AddBahn(FieldValues values);
    void AddBahnTeil(FieldValues values);
    void AddTeam(FieldValues values);
    void AddRunner(FieldValues values);

    // Puts the table on the row whose `field` is `value` (fails the test
    // when there is none).
    static void Go(db::Table &table, const char *field, const QVariant &value);

    TestFolder folder;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyAppCfg> &appCfg = objects.appCfg;
    std::unique_ptr<TRlyWKCfg> &wkCfg = objects.wkCfg;
    std::unique_ptr<TRlyWKDaten> &daten = objects.wkDaten;
    db::Table teiln, teilnSt, club, kat, adress, bahnen, bahnTeil;

private:
    static void open(db::Table &table, const QString &folder, const char *name, const char *index);
    static void set(db::Table &table, FieldValues values);
    int m_nextTeamId = 1;
    int m_nextRunnerId = 1;
    int m_nextPartId = 1;
    int m_format = 0;
};

} // namespace rdesk::test
