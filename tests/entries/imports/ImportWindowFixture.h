#pragma once
// The import fixture with the two import windows: files written by hand,
// entry lists built from parts, and runs of the team and runner import
// windows as the user starts them, with their protocol rows and counts.

#include "ImportFixture.h"

#include "data/AppCfgAllg.h"
#include "entries/imports/RlyMldImport.h"
#include "entries/imports/RlyMldImportLaeufer.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QLineEdit>
#include <QMap>
#include <QRadioButton>

#include <algorithm>

namespace rdesk::test {

class ImportWindowFixture : public ImportFixture
{
protected:
    ImportWindowFixture()
    {
        fillEvent();
        EXPECT_TRUE(InstallFactoryLayout(UrAppCfg->ReportDir, 2140, 1));
        EXPECT_TRUE(InstallFactoryLayout(UrAppCfg->ReportDir, 2150, 1));
        UrAppCfg->CSVDelim = 1;
        UrAppCfg->CSVStringDelim = 0;
    }

    // Columns of a team line (0-based) and of its leg groups.
    enum TeamColumn : int {
        TcStnr = 0, TcBez = 1, TcBlock = 2, TcAK = 3, TcClubNr = 7, TcAbk = 8, TcOrt = 9, TcNat = 10, TcKatNr = 11,
        TcKurz = 12, TcNum1 = 15, TcText1 = 18, TcFee = 21, TcPaid = 22, TeamColumns = 23
    };
    enum LegColumn : int {
        LcName = 0, LcVorname = 1, LcJg = 2, LcSex = 3, LcChip = 8, LcRented = 9, LcDbId = 10, LegColumns = 11
    };
    using Columns = QMap<int, QString>;
    // The format line of the team files of the tests (";", no quotes).
    static QString teamHeader()
    {
        return QStringLiteral("Stnr;Bez;Block;AK;Start;Zeit;Wertung;Club-Nr.;Abk;Ort;Nat;Katnr;Kurz;Lang;"
                              "Strecken;Num1;Num2;Num3;Text1;Text2;Text3;Startgeld;Bezahlt;Nachname;Vorname");
    }
    // A CSV team line of the team columns and one group per leg (columns
    // not given are empty; every column followed by ";").
    static QString teamLine(const Columns &team, const QList<Columns> &legs)
    {
        QString line;
        for (int i = 0; i < TeamColumns; ++i)
            line += team.value(i) + u';';
        for (const Columns &leg : legs)
            for (int i = 0; i < LegColumns; ++i)
                line += leg.value(i) + u';';
        return line;
    }
    // The same in fixed widths (SSD).
    static QString ssdTeamLine(const Columns &team, const QList<Columns> &legs)
    {
        static constexpr int teamWidths[TeamColumns] = {5, 10, 5, 1, 11, 11, 2, 5, 10, 30, 3, 5,
                                                        6, 20, 5, 5, 5, 5, 20, 20, 20, 12, 1};
        static constexpr int legWidths[LegColumns] = {24, 16, 2, 3, 11, 11, 11, 2, 8, 1, 8};
        QString line;
        for (int i = 0; i < TeamColumns; ++i)
            line += team.value(i).leftJustified(teamWidths[i], u' ', true);
        for (const Columns &leg : legs)
            for (int i = 0; i < LegColumns; ++i)
                line += leg.value(i).leftJustified(legWidths[i], u' ', true);
        return line;
    }
    // A team file of the lines (CR LF).
    static QByteArray teamFile(const QStringList &lines)
    {
        return (QStringList{teamHeader()} + lines).join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    }

    // The file written as it stands.
    QString write(const char *name, const QByteArray &bytes)
    {
        const QString file = folder.file(QLatin1String(name));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    static QByteArray doc(const QString &body)
    {
        return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList>")
                + body + QStringLiteral("</EntryList>"))
            .toUtf8();
    }
    static QString club(int id, const QString &name, const QString &shortName, const QString &more = {})
    {
        return QStringLiteral("<Club><ClubId>%1</ClubId><Name>%2</Name><ShortName>%3</ShortName>"
                              "<CountryId value=\"FIN\"/>%4</Club>")
            .arg(id)
            .arg(name, shortName, more);
    }
    // A person with its leg (0: no TeamSequence).
    static QString person(const QString &family, int leg = 0)
    {
        return QStringLiteral("<Person sex=\"M\"><PersonName><Family>%1</Family><Given>V</Given></PersonName>"
                              "<PersonId>0</PersonId></Person>%2")
            .arg(family, leg > 0 ? QStringLiteral("<TeamSequence>%1</TeamSequence>").arg(leg) : QString());
    }
    static QString entry(const QString &entryId, const QString &teamName, const QString &persons,
                         const QString &kat = QStringLiteral("H21"))
    {
        return QStringLiteral("<Entry>%1<TeamName>%2</TeamName>%3<EntryClass><ClassShortName>%4</ClassShortName>"
                              "</EntryClass><EntryDate><Date>2026-05-01</Date></EntryDate></Entry>")
            .arg(entryId.isEmpty() ? QString() : QStringLiteral("<EntryId>%1</EntryId>").arg(entryId), teamName,
                 persons, kat);
    }
    static QString olz(const QString &entries)
    {
        return QStringLiteral("<ClubEntry>") + club(7, QStringLiteral("OLZ Zürich"), QStringLiteral("OLZ"))
               + entries + QStringLiteral("</ClubEntry>");
    }

    // false while another desk may stop a run with its lock: the window then
    // says so and stays in work mode, with nothing written
    bool reportExpected = true;

    struct Run
    {
        QStringList rows;     // the protocol as shown
        QStringList messages; // cell 2 of its message rows
        QStringList staffeln; // the count row "Staffeln"
        QStringList laeufers; // the count row "Laeufers"
        // the count rows of the teams and runners found unchanged
        QStringList sameTeams, sameRunners;
        QStringList addresses = {}; // the runner import's count row "Teilnehmer-Adressen"
    };
    // One run of the team import window over `file` with the team action
    // `action` and the club choice `clubs` (the object names of their
    // buttons).
    Run importTeams(const QString &file, TInterfaceFormat kind = ifXML, const char *action = "rb_TeilnAddUpdate",
                    const char *clubs = "rb_WKImportClubUse")
    {
        TRlyMldImportForm w(nullptr, nullptr);
        EXPECT_TRUE(w.EnsureCreated());
        w.SetKind(kind);
        w.findChild<QRadioButton *>(QLatin1String(action))->setChecked(true);
        w.findChild<QRadioButton *>(QLatin1String(clubs))->setChecked(true);
        w.ImportFileEdit()->setText(file);
        EXPECT_TRUE(runGuarded([&] { w.miReportClick(); }));
        EXPECT_TRUE(w.IsReportMode() || !reportExpected);
        return {rowsOf(w),
                w.Messages(),
                w.CountRow(QStringLiteral("Staffeln")),
                w.CountRow(QStringLiteral("Laeufers")),
                w.CountRow(QStringLiteral("Staffeln unveraendert")),
                w.CountRow(QStringLiteral("Laeufers unveraendert"))};
    }
    Run importRunners(const QString &file, TInterfaceFormat kind)
    {
        TRlyMldImportLaeuferForm w(nullptr, nullptr);
        EXPECT_TRUE(w.EnsureCreated());
        w.SetKind(kind);
        w.ImportFileEdit()->setText(file);
        EXPECT_TRUE(runGuarded([&] { w.miReportClick(); }));
        EXPECT_TRUE(w.IsReportMode() || !reportExpected);
        return {rowsOf(w),
                w.Messages(),
                {},
                w.CountRow(QStringLiteral("Laeufers")),
                {},
                w.CountRow(QStringLiteral("Laeufers unveraendert")),
                w.CountRow(QStringLiteral("Teilnehmer-Adressen"))};
    }
    // The rows of the protocol (blank rows left out).
    static QStringList rowsOf(TChildFormAllg &w)
    {
        QStringList rows;
        for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i) {
            const QString row = w.ChildDBReport->Rows.Text(i);
            if (!row.trimmed().isEmpty())
                rows << row;
        }
        return rows;
    }
    static bool has(const QStringList &rows, const QString &text)
    {
        return std::any_of(rows.begin(), rows.end(), [&](const QString &r) { return r.contains(text); });
    }
    // The row that holds both texts.
    static bool hasRow(const QStringList &rows, const QString &text, const QString &message)
    {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const QString &r) { return r.contains(text) && r.contains(Translate(message)); });
    }
    static std::string shown(const Run &r) { return r.rows.join(u'\n').toStdString(); }
    // A person with its own club element (or club id) after it, on its leg.
    static QString member(const QString &family, int leg, const QString &ownClub)
    {
        return QStringLiteral("<Person sex=\"M\"><PersonName><Family>%1</Family><Given>V</Given></PersonName>"
                              "<PersonId>0</PersonId></Person>%2<TeamSequence>%3</TeamSequence>")
            .arg(family, ownClub)
            .arg(leg);
    }
    // Sets fields of the row of `table` that `key` finds.
    void setRow(const char *name, const QString &key, const QVariant &value, const QVariantMap &values)
    {
        db::Table &t = table(QLatin1String(name));
        ASSERT_TRUE(t.Locate(key, QVariantList{value}));
        t.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            t.FieldByName(it.key()).SetValue(it.value());
        t.Post();
        t.Close();
    }
    QString address(int clubNr, const char *name)
    {
        return field("Adress", "IdNr", field("Club", "ClubNr", clubNr, "AdressIdNr").toInt(), name);
    }

    ScriptedMessageService service;
};

} // namespace rdesk::test
