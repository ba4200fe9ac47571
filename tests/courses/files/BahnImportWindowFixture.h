#pragma once
// The course import window in an open event: the options chosen as the user
// chooses them, the import started with its questions answered, the rows of
// its log and summary, and the event's course tables as text.

#include "courses/files/RlyBahnImport.h"

#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKDatenFixture.h"
#include "frame/PmComp.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/db/Table.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace rdesk::test {

class BahnImportWindowFixture : public WKDatenFixture
{
protected:
    void SetUp() override
    {
        makeDaten();
        cfg->Name = QStringLiteral("Stadtstaffel");
        ASSERT_EQ(createEvent(1), 0);
        ASSERT_EQ(open(1), 0);
        // The layout the program ships.
        ASSERT_TRUE(InstallFactoryLayout(UrAppCfg->ReportDir, TRlyBahnImportForm::HelpTopic, 1));
        window = new TRlyBahnImportForm(nullptr, nullptr);
        ASSERT_TRUE(window->EnsureCreated());
    }
    void TearDown() override { delete window.data(); }

    QLineEdit *fileField() { return window->findChild<QLineEdit *>(QStringLiteral("fld_ImportFilename")); }
    QRadioButton *radio(const char *name) { return window->findChild<QRadioButton *>(QLatin1String(name)); }

    QStringList rowsOf(int kind)
    {
        QStringList rows;
        const TReportGrid &grid = *window->ChildDBReport;
        for (int i = 0; i < grid.Rows.Count(); ++i) {
            if (grid.Rows.Kind(i) == kind)
                rows << grid.Rows.Text(i);
        }
        return rows;
    }

    // Every row of the tables an import may change, all fields.
    QString eventTables()
    {
        QStringList out;
        for (const char *name : {"Bahnen", "BahnTeil", "Kat", "PosBes", "TeilnSt"}) {
            db::Table t;
            t.SetDatabaseName(eventFolder(1));
            t.SetTableName(QLatin1String(name));
            t.Open();
            for (t.First(); !t.Eof(); t.Next()) {
                QStringList values;
                for (int i = 0; i < t.FieldCount(); ++i)
                    values << t.Fields(i).AsString();
                out << QLatin1String(name) + u' ' + values.join(u'|');
            }
        }
        return out.join(u'\n');
    }

    // The row of course `nr` and its part rows, all fields.
    QString courseRows(int nr)
    {
        const QStringList rows = eventTables().split(u'\n');
        return rows.filter(QRegularExpression(QStringLiteral("^(Bahnen %1\\||BahnTeil \\d+\\|%1\\|)").arg(nr))).join(u'\n');
    }

    // Chooses the file kind, the mode and the file as the user does and
    // starts the import; the overwrite question is answered with Yes when
    // `asked`, and a box with `thenBox` in its text after it with OK.
    void startImport(const char *kind, int mode, const QString &file, bool asked = true, const QString &thenBox = {})
    {
        if (window->IsReportMode())
            window->miReportEndeClick();
        radio(kind)->click();
        const char *modes[] = {"rb_BahnNeu", "rb_BahnUpdate", "rb_BahnAdd", "rb_BahnAddUpdate"};
        radio(modes[mode])->click();
        fileField()->setText(file);
        if (asked)
            messages.answer(mrYes, QStringLiteral("Die Bahnen werden ueberschrieben."));
        if (!thenBox.isEmpty())
            messages.answer(mrOk, thenBox);
        window->miImportClick();
    }

    QString writeFile(const QString &name, const QByteArray &text)
    {
        const QString path = folder.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    // Types a climb into a part row, as in the courses window.
    void typeClimb(int nr, int part, const QString &var, int climb)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder(1));
        t.SetTableName(QStringLiteral("BahnTeil"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{nr, part, var}));
        t.Edit();
        t.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(climb);
        t.Post();
    }
    QString climb(int nr, int part, const QString &var)
    {
        db::Table t;
        t.SetDatabaseName(eventFolder(1));
        t.SetTableName(QStringLiteral("BahnTeil"));
        t.Open();
        if (!t.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{nr, part, var}))
            return QStringLiteral("<none>");
        return t.FieldByName(QStringLiteral("BahnHm")).AsString();
    }

    ScriptedMessageService messages;
    QPointer<TRlyBahnImportForm> window;
};

} // namespace rdesk::test
