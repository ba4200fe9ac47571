// A club's team file read again and again through "Meldungen importieren"
// of the real main window, with a card typed in between: the card and the
// rented flag go with the runner when the club exchanges two runners, and
// when it replaces him the newcomer takes neither; the protocol names the
// runner who left with his card. A runner the file gives another system's id
// stays the same person; a newcomer the file gives the id typed for a team
// mate takes nothing of hers.

#include "OrganiserProgram.h"

#include "data/AppCfgAllg.h"
#include "data/RlyWKDaten.h"
#include "data/WKInterface.h"
#include "entries/imports/RlyMldImport.h"

namespace rdesk::test {
namespace {

// A team file of team 21 (club 7, category 1) with the runners of its two
// legs, in the program's own format (with the database id of the first when
// `firstId` is given).
QByteArray TeamFile(const QString &first, const QString &second, const QString &firstId = {})
{
    QString line = QStringLiteral("21;Eins;;;;;;7;OLZ;Zürich;;1;;;;;;;;;;;;");
    for (const QString &name : {first, second})
        line += name + QStringLiteral(";Vor;;;;;;;;;") + (name == first ? firstId : QString()) + u';';
    return (RlyWKDaten->WriteTeilnHeader(TInterfaceOptions{}) + QStringLiteral("\r\n") + line + QStringLiteral("\r\n")).toUtf8();
}

// Reads `file` as CSV in the open "Meldungen importieren" window (back from
// the report of the run before) and returns the protocol's rows.
QStringList ImportIn(TRlyMldImportForm &import, const QString &file)
{
    if (import.IsReportMode())
        import.miReportEnde->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(import.IsReportMode());
    import.findChild<QRadioButton *>(QStringLiteral("rb_CSV"))->click();
    import.ImportFileEdit()->setText(file);
    import.miReport->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(import.IsReportMode());
    QStringList rows;
    for (int i = 0; i < import.ChildDBReport->Rows.Count(); ++i)
        rows << import.ChildDBReport->Rows.Text(i);
    return rows;
}

void TypeCard(int leg, int card, bool rented, const QString &dbId = {})
{
    db::Table t;
    UrWKDaten->AttachTable(t);
    t.SetTableName(QStringLiteral("TeilnSt"));
    t.Open();
    ASSERT_TRUE(t.Locate(QStringLiteral("LNr"), leg));
    t.Edit();
    t.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(card);
    t.FieldByName(QStringLiteral("MietSIKarte")).SetAsBoolean(rented);
    if (!dbId.isEmpty())
        t.FieldByName(QStringLiteral("DBIdNr")).SetAsString(dbId);
    t.Post();
}

// A new event with category D21 (2 legs) and club 7, CSV with ";" and no
// text delimiter, and "Meldungen importieren" opened from the menu.
TRlyMldImportForm *OpenClubImport(EmptyProgram &program)
{
    NewEvent(program);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 2}, {"Startgeld", 40.0}});
    AddRow("Club", {{"ClubNr", 7}, {"Abk", "OLZ"}, {"Ort", QStringLiteral("Zürich")}});
    UrAppCfg->CSVDelim = 1;
    UrAppCfg->CSVStringDelim = 0;
    return qobject_cast<TRlyMldImportForm *>(program.openAny("miMldImportAlles"));
}

void WriteFile(const QString &file, const QByteArray &text)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
}

// Anna and Berta read from the club's file; then Anna rents a card at the
// desk and is taken over from the runner archive with its id A-17.
void ReadAnnaWithAnArchiveId(TRlyMldImportForm &import, const QString &file)
{
    WriteFile(file, TeamFile(QStringLiteral("Anna"), QStringLiteral("Berta")));
    ImportIn(import, file);
    TypeCard(1, 4711, true, QStringLiteral("A-17"));
}

} // namespace

TEST(ImportReadAgain, TheTypedCardGoesWithTheRunnerNotWithTheLeg)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    auto *import = OpenClubImport(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    ASSERT_NE(import, nullptr);
    const QString file = program.folder.file(QStringLiteral("club.csv"));
    const auto writeFile = [&](const QString &first, const QString &second, const QString &firstId) {
        WriteFile(file, TeamFile(first, second, firstId));
    };
    const QStringList fields{"LNr", "Name", "SIKartenNr", "MietSIKarte"};

    writeFile(QStringLiteral("Anna"), QStringLiteral("Berta"), {});
    ImportIn(*import, file);
    EXPECT_EQ(Rows("TeilnSt", fields), (QStringList{"1|Anna|-1|0", "2|Berta|-1|0"}));
    // Anna rents a card at the desk
    TypeCard(1, 4711, true);

    // the club exchanges its runners: the card goes with Anna
    writeFile(QStringLiteral("Berta"), QStringLiteral("Anna"), {});
    QStringList rows = ImportIn(*import, file);
    EXPECT_EQ(Rows("TeilnSt", fields), (QStringList{"1|Berta|-1|0", "2|Anna|4711|1"})) << rows.join(u'\n').toStdString();

    // the club replaces Anna: the newcomer takes nothing of hers, and she is
    // named with her card
    writeFile(QStringLiteral("Berta"), QStringLiteral("Cora"), {});
    rows = ImportIn(*import, file);
    EXPECT_EQ(Rows("TeilnSt", fields), (QStringList{"1|Berta|-1|0", "2|Cora|-1|0"}));
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const QString &r) {
        return r.contains(QStringLiteral("Anna Vor, Chip 4711, gemietet"))
               && r.contains(QStringLiteral("nicht mehr in der Staffel"));
    })) << rows.join(u'\n').toStdString();
    import->close();
}

// A runner taken over from the runner archive at the desk (the archive's
// id A-17). Her club then sends the entry system's team file with its own id
// for her: she keeps her name and leg, so she is the same person, the file's
// id replaces the archive's and her card stays with her. Or the file gives
// A-17 to a newcomer on the other leg (the entry system numbers its own
// persons): the newcomer is not Anna, who keeps her card and id, and a row
// names the id that two names carry.
TEST(ImportReadAgain, TheNamesDecideWhoKeepsWhatWasTypedForARunnerFromTheArchive)
{
    const struct
    {
        const char *what;
        const char *runners; // the team line's leg groups
        QStringList stored;
        bool idOfAnotherName;
    } cases[] = {
        {"the entry system's id for her", "Anna;Vor;;;;;;;;;E-5;Berta;Vor;;;;;;;;;;", {"1|Anna|4711|1|E-5", "2|Berta|-1|0|"}, false},
        {"her archive id for a newcomer", "Anna;Vor;;;;;;;;;;Cora;Neu;;;;;;;;;A-17;", {"1|Anna|4711|1|A-17", "2|Cora|-1|0|A-17"},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedLocale locale("de_DE");
        EmptyProgram program;
        auto *import = OpenClubImport(program);
        ASSERT_NE(import, nullptr);
        const QString file = program.folder.file(QStringLiteral("club.csv"));
        ReadAnnaWithAnArchiveId(*import, file);
        WriteFile(file, (RlyWKDaten->WriteTeilnHeader(TInterfaceOptions{})
                         + QStringLiteral("\r\n21;Eins;;;;;;7;OLZ;Zürich;;1;;;;;;;;;;;;") + QLatin1String(c.runners)
                         + QStringLiteral("\r\n"))
                            .toUtf8());
        const QStringList rows = ImportIn(*import, file);
        EXPECT_EQ(Rows("TeilnSt", {"LNr", "Name", "SIKartenNr", "MietSIKarte", "DBIdNr"}), c.stored) << rows.join(u'\n').toStdString();
        EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [](const QString &r) {
            return r.contains(QStringLiteral("Anna Vor")) && r.contains(QStringLiteral("nicht mehr in der Staffel"));
        })) << rows.join(u'\n').toStdString();
        EXPECT_EQ(std::any_of(rows.begin(), rows.end(),
                              [](const QString &r) {
                                  return r.contains(QStringLiteral("Cora Neu, Id A-17")) && r.contains(QStringLiteral("anderen Namens"));
                              }),
                  c.idOfAnotherName)
            << rows.join(u'\n').toStdString();
        import->close();
    }
}

} // namespace rdesk::test
