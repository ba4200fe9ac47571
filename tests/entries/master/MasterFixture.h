/*
 * Creates and opens event 1 in the constructor, then offers helpers that write rows straight into
 * its tables and helpers that read them back. The readers open a table object of their own on each
 * call, so they report what is stored and not what a window is still editing. Nothing in the
 * helpers checks references between tables: a team gets club 1 by default even when the test adds
 * no club.
 */
#pragma once
// An open fixture event for the windows of categories, clubs and the
// archive: a few categories, clubs with addresses and teams with their
// runners, added straight to the tables.

#include "../../data/WKDatenFixture.h"

#include "data/AppCfgAllg.h"
#include "platform/db/Table.h"
#include "support/QtTestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QWidget>

namespace rdesk::test {

class MasterFixture : public WKDatenFixture
{
protected:
    // EXPECT is used because ASSERT cannot return from a constructor; if a step fails, the failure
    // is recorded and the test still runs on.
    MasterFixture()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
    }

    QString ev() const { return eventFolder(1); }

    void addKat(int nr, const QString &kurz, int legs, double fee = 20)
    {
        addRow(ev(), QStringLiteral("Kat"),
               {{QStringLiteral("KatNr"), nr}, {QStringLiteral("KatKurz"), kurz},
                {QStringLiteral("KatLang"), QStringLiteral("Kategorie ") + kurz}, {QStringLiteral("AnzL"), legs},
                {QStringLiteral("Startgeld"), fee}, {QStringLiteral("Startgeld2"), 0.0},
                {QStringLiteral("KatTyp1"), 0}, {QStringLiteral("KatTyp2"), 0}});
    }
    // A team with one runner per leg ("Laeufer <leg>").
    void addTeam(int id, int katNr, int legs, int clubNr = 1)
    {
        // The start number equals the team's id, so the ids of a test must differ.
        addRow(ev(), QStringLiteral("Teiln"),
               {{QStringLiteral("IdNr"), id}, {QStringLiteral("StartNr"), id}, {QStringLiteral("KatNr"), katNr},
                {QStringLiteral("ClubNr"), clubNr}});
        // Runner ids come from team and leg: leg 3 of team 20 gets 2003. They stay unique with
        // fewer than 100 legs.
        for (int leg = 1; leg <= legs; ++leg)
            addRow(ev(), QStringLiteral("TeilnSt"),
                   {{QStringLiteral("IdNr"), id * 100 + leg}, {QStringLiteral("StIdNr"), id},
                    {QStringLiteral("LNr"), leg}, {QStringLiteral("Name"), QStringLiteral("Laeufer %1").arg(leg)}});
    }
    // `adresses` may hold at most three numbers, one for each field name below. A 0 leaves that
    // place without an address: {1, 0, 2} fills the first and the third.
    void addClub(int nr, const QString &ort, const QString &abk, QList<int> adresses = {})
    {
        QVariantMap values{{QStringLiteral("ClubNr"), nr}, {QStringLiteral("Ort"), ort}, {QStringLiteral("Abk"), abk}};
        const char *fields[] = {"AdressIdNr", "AdressIdNr2", "AdressIdNr3"};
        for (int i = 0; i < adresses.size(); ++i)
            values.insert(QString::fromLatin1(fields[i]), adresses.at(i));
        addRow(ev(), QStringLiteral("Club"), values);
    }
    // Addresses are numbered by the table: 1, 2, ... in an empty one.
    void addAdress(const QString &name) { addRow(ev(), QStringLiteral("Adress"), {{QStringLiteral("Name"), name}}); }

    // Rows of `table` where `field` = `value`.
    int count(const QString &table, const QString &field, const QVariant &v)
    {
        db::Table t;
        t.SetDatabaseName(ev());
        t.SetTableName(table);
        t.Open();
        int n = 0;
        // Walks through the whole table and compares each row, so no index on `field` is needed.
        for (t.First(); !t.Eof(); t.Next())
            n += t.FieldByName(field).Value() == v ? 1 : 0;
        return n;
    }
    int rows(const QString &table)
    {
        db::Table t;
        t.SetDatabaseName(ev());
        t.SetTableName(table);
        t.Open();
        return t.RecordCount();
    }
    QVariant stored(const QString &table, const QString &keyField, const QVariant &key, const QString &field)
    {
        return value(ev(), table, keyField, key, field);
    }
    QString runnerName(int team, int leg)
    {
        db::Table t;
        t.SetDatabaseName(ev());
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.Open();
        if (!t.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg}))
            return QStringLiteral("<none>");
        return t.FieldByName(QStringLiteral("Name")).AsString();
    }

    // Closes a window as the user does; true when it went.
    template <class W>
    static bool closeWindow(QPointer<W> &window)
    {
        // `window` must not be null. A window that deletes itself on closing only posts that
        // deletion, so it is carried out here before the pointer is tested.
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }
    static void saveScreenshot(QWidget &w, const QString &name)
    {
        // Saving an image does not create folders, so the path is made first.
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        // Enlarges small windows to 640 x 320 and leaves larger ones as they are.
        w.resize(w.size().expandedTo(QSize(640, 320)));
        w.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + name));
    }
};

} // namespace rdesk::test
