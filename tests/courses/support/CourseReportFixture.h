#pragma once
// An opened event for the report tests of the course windows: the shipped
// factory layouts in the program's report folder, rows added through the
// event database object, the rows of a report as text, a modal dialog
// answered from inside its own event loop, screenshots.

#include "data/AppCfgAllg.h"
#include "data/WKDatenFixture.h"
#include "report/RptGrids.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace rdesk::test {

class CourseReportFixture : public WKDatenFixture
{
protected:
    CourseReportFixture()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        // Only what ships with the program: a fresh installation.
        const QString folder = app->ReportDir + QStringLiteral("/Default");
        QDir().mkpath(folder);
        for (const QString &name : QDir(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default")).entryList(QDir::Files))
            EXPECT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/") + name, folder + u'/' + name));
    }

    void add(const QString &table, const QList<std::pair<QString, QVariant>> &values)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(table);
        t.Open();
        t.Append();
        if (table == QLatin1String("Kat"))
            daten->SetKatDefaults(t);
        else if (table == QLatin1String("Teiln"))
            daten->SetTeilnDefaults(t);
        for (const auto &v : values)
            t.FieldByName(v.first).SetValue(v.second);
        t.Post();
    }

    // The rows of layout lines, each as its cells joined by " | " with the
    // line number first ("1: 61 | Posten 61"); blank rows as "-"; keep-together
    // rows as "keep N". The blank row that the report grid holds while it is
    // empty, before the report's own rows, is left out.
    static QStringList rows(const TReportGrid &grid)
    {
        QStringList out;
        for (int i = grid.Rows.Count() > 0 && grid.Rows.Kind(0) == rkBlank ? 1 : 0; i < grid.Rows.Count(); ++i) {
            const int kind = grid.Rows.Kind(i);
            QString text = grid.Rows.Text(i);
            if (kind == rkBlank) {
                out << QStringLiteral("-");
            } else if (kind == rkKeepTogether) {
                out << QStringLiteral("keep ") + text;
            } else if (kind > rkLine) {
                if (text.endsWith(u'\t'))
                    text.chop(1);
                out << QString::number(kind - rkLine) + QStringLiteral(": ") + text.split(u'\t').join(QStringLiteral(" | "));
            }
        }
        return out;
    }

    // Runs `act` on the next modal dialog once its event loop runs.
    static void onNextModal(std::function<void(QDialog &)> act)
    {
        QTimer::singleShot(0, [act] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                act(*d);
        });
    }

    // The first show of a course window brings the font notice where the
    // fonts are missing; it is let through here.
    void screenshot(QWidget &w, const QString &name)
    {
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        messages.allowUnexpected(true);
        w.show();
        QApplication::processEvents();
        messages.allowUnexpected(false);
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + name));
    }
};

} // namespace rdesk::test
