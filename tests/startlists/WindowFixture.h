/*
 * Creates and opens an event, then lets window tests add and read rows through short-lived tables
 * of their own. The order in the constructor matters: the data object is made first, event 1 is
 * created and then opened, and the layouts are copied last. The static helpers work without the
 * event: they turn a report into text, save a picture or close a window.
 */
#pragma once
// An opened event for the window tests of the start lists, with helpers to
// add rows, read them back and save a screenshot of a window.

#include "data/WKDatenFixture.h"
#include "data/AppCfgAllg.h"
#include "report/RptGrids.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>

namespace rdesk::test {

class StlWindowFixture : public WKDatenFixture
{
protected:
    StlWindowFixture()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        shippedLayouts();
    }

    void add(const QString &table, const QList<std::pair<QString, QVariant>> &values)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(table);
        t.Open();
        t.Append();
        // Defaults come before the given values so that the latter win. Tables other than these
        // two get no defaults here.
        if (table == QLatin1String("Kat"))
            daten->SetKatDefaults(t);
        else if (table == QLatin1String("Teiln"))
            daten->SetTeilnDefaults(t);
        for (const auto &v : values)
            t.FieldByName(v.first).SetValue(v.second);
        t.Post();
    }
    // An invalid QVariant means that no row has this key.
    QVariant stored(const QString &table, const QString &key, const QVariant &value, const QString &field)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(table);
        t.Open();
        return t.Locate(key, QVariantList{value}) ? t.FieldByName(field).Value() : QVariant();
    }
    // The factory layouts the program ships for the start-list windows,
    // copied where a fresh installation has them.
    void shippedLayouts()
    {
        const QString folder = app->ReportDir + QStringLiteral("/Default");
        QDir().mkpath(folder);
        const QDir shipped(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default"));
        for (const QString &file : shipped.entryList({QStringLiteral("004*.rpf")})) {
            // QFile::copy does not overwrite, so an existing file has to go first.
            QFile::remove(folder + QLatin1Char('/') + file);
            EXPECT_TRUE(QFile::copy(shipped.filePath(file), folder + QLatin1Char('/') + file)) << file.toStdString();
        }
    }
    static QString reportText(const TReportGrid &grid)
    {
        QStringList rows;
        for (int i = 0; i < grid.Rows.Count(); ++i)
            rows << grid.Rows.Text(i);
        return rows.join(QLatin1Char('\n'));
    }
    static void screenshot(QWidget &w, const QString &name)
    {
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        // At least 600 by 360, or larger where the window's size hint asks for more.
        w.resize(w.sizeHint().expandedTo(QSize(600, 360)));
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + name));
    }
    // `w` must not be null on entry. A window set to delete itself on close does so through a
    // posted event, which is delivered here at once instead of in a later event loop. The result
    // is true if the QPointer was cleared, so a window that refuses to close gives false.
    template <typename W> static bool closeWindow(QPointer<W> &w)
    {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    }
};

} // namespace rdesk::test
