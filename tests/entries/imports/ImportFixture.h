#pragma once
// An open fixture event with the German language table loaded (the line
// import tells women by the German word for "female"), categories H21 (3
// legs) and D21 (2 legs), the vacant club, club 7 with free fields, and team
// 5 of club 7 with its three runners; helpers to run the imports.

#include "../EntriesFixture.h"

#include "data/PmMLComp.h"
#include "data/XMLAllg.h"
#include "entries/imports/MldImportLines.h"
#include "entries/imports/MldImportRunners.h"
#include "entries/imports/XMLIOFEntryRelay.h"
#include "platform/Codec.h"

#include <QFile>

namespace rdesk::test {

class ImportFixture : public EntriesFixture
{
protected:
    ImportFixture()
    {
        translator.FileName = QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF");
        translator.Language = 3; // Deutsch
        translator.LoadLanguage();
    }

    // The event of the line tests.
    void fillEvent()
    {
        addKat(1, QStringLiteral("H21"), 3, 60);
        addKat(2, QStringLiteral("D21"), 2, 50);
        addClub(0, QStringLiteral("Vakant"), QString());
        add(QStringLiteral("Club"), {{QStringLiteral("ClubNr"), 7}, {QStringLiteral("Ort"), QStringLiteral("Zürich")},
                                     {QStringLiteral("Abk"), QStringLiteral("OLZ")}, {QStringLiteral("Nat"), QStringLiteral("SUI")},
                                     {QStringLiteral("Text1"), QStringLiteral("frei")}, {QStringLiteral("Num1"), 42}});
        addTeam(1, 5, 1, 7, QStringLiteral("alt"));
        for (int leg = 1; leg <= 3; ++leg)
            addRunner(leg, 1, leg, QStringLiteral("Alt%1").arg(leg), QStringLiteral("Vor"), -1);
        add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), 0}, {QStringLiteral("SIKartenNr"), 700001}});
    }

    static QString golden(const char *name) { return QStringLiteral(RDESK_GOLDEN_DIR "/") + QLatin1String(name); }
    static QStringList goldenLines(const char *name)
    {
        QStringList lines;
        EXPECT_TRUE(readTextLines(golden(name), lines)) << name;
        return lines;
    }

    // A run of the team import over `lines`; the messages as "text|message".
    TMldImportCounts importTeams(const QStringList &lines, TMldImportOptions options)
    {
        TMldImport run(*daten, options);
        run.OnMessage = [this](const QString &text, const QString &message) { messages << text + u'|' + message; };
        EXPECT_TRUE(run.OpenTables());
        run.Run(lines, nullptr);
        return run.Counts();
    }

    // The lines the entry list reader makes of `document`; false when the
    // scan stopped.
    bool scan(const QByteArray &document, QStringList &lines, bool runnerMode = false,
              QStringList *ignored = nullptr, QString *refusal = nullptr)
    {
        auto reader = CreateXmlImport<TXMLImportIOFEntryRelay>();
        reader->RunnerMode = runnerMode;
        reader->FemaleWord = Translate(QStringLiteral("W_Female"));
        reader->MaleWord = Translate(QStringLiteral("M_Male"));
        TXmlScanner scanner;
        const bool ok = scanner.Scan(document, *reader);
        reader->CloseLog();
        lines = reader->Lines();
        if (ignored)
            *ignored = reader->Messages();
        if (refusal && scanner.StopException()) {
            try {
                std::rethrow_exception(scanner.StopException());
            } catch (const EEntryListRefused &e) {
                *refusal = e.Message();
            } catch (...) {
            }
        }
        return ok;
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    // A value of an event table's row (a cursor of its own); "<none>"
    // when there is no such row.
    QString field(const char *table, const char *key, const QVariant &value, const char *name)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QLatin1String(table));
        t.Open();
        if (!t.Locate(QLatin1String(key), value))
            return QStringLiteral("<none>");
        return t.FieldByName(QLatin1String(name)).AsString();
    }
    QString runner(int teamStartNr, int leg, const char *name)
    {
        const int team = field("Teiln", "StartNr", teamStartNr, "IdNr").toInt();
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.Open();
        if (!t.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg}))
            return QStringLiteral("<none>");
        return t.FieldByName(QLatin1String(name)).AsString();
    }
    int rows(const char *name)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QLatin1String(name));
        t.Open();
        return t.RecordCount();
    }
    // A new event of its own with the contents of fillEvent.
    void freshEvent()
    {
        ++m_event;
        ASSERT_EQ(createEvent(m_event), 0);
        ASSERT_EQ(open(m_event), 0);
        fillEvent();
    }

    TMLTranslator translator;
    QStringList messages;

private:
    int m_event = 1;
};

} // namespace rdesk::test
