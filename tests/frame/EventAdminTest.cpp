// The event administration dialogs: backup and restore, repair, export.

#include "frame/NavWKReparieren.h"
#include "frame/NavWKSichern.h"
#include "frame/RlyWKExport.h"
#include "frame/RlyWKImport.h"
#include "frame/RlyWKKopieren.h"

#include "data/EventUi.h"
#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "data/StartNumbers.h"
#include "data/WKTeilnDatei.h"
#include "data/WKCfg.h"
#include "data/TableChecks.h"
#include "platform/db/Database.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/db/Table.h"
#include "report/RptGrids.h"
#include "platform/Codec.h"
#include "support/FactoryLayouts.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "../data/HeldWriteLock.h"

using namespace rdesk;

namespace {

class EventAdmin : public ::testing::Test
{
protected:
    EventAdmin()
    {
        objects.CreateAppCfg();
        objects.CreateWKCfg();
        objects.CreateWKDaten();
        wkCfg->WKNr = 1;
        wkCfg->Name = QStringLiteral("Staffel");
        EXPECT_EQ(daten->CreateEventFolder(*wkCfg), 0);
        EXPECT_EQ(daten->OpenEvent(1), 0);
        appCfg->SetWKI(1);
        setTeam(1, QStringLiteral("vorher"));
    }
    ~EventAdmin() override { objects.Release(); }

    void setTeam(int id, const QString &name)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        if (t.Locate(QStringLiteral("IdNr"), id)) {
            t.Edit();
        } else {
            t.Append();
            t.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
            t.FieldByName(QStringLiteral("StartNr")).SetAsInteger(100 + id);
            t.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
            t.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(0);
        }
        t.FieldByName(QStringLiteral("StBez")).SetAsString(name);
        t.Post();
    }
    QString team(int id)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        return t.Locate(QStringLiteral("IdNr"), id) ? t.FieldByName(QStringLiteral("StBez")).AsString() : QString();
    }
    static bool run(const std::function<void()> &handler) { return runGuarded(handler); }
    static void screenshot(QWidget &w, const char *name)
    {
        w.show();
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + QLatin1String(name)));
    }

    test::TestFolder folder;
    test::ScriptedMessageService messages;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyAppCfg> &appCfg = objects.appCfg;
    std::unique_ptr<TRlyWKCfg> &wkCfg = objects.wkCfg;
    std::unique_ptr<TRlyWKDaten> &daten = objects.wkDaten;
};

// Backup into a new folder, a change, then restore (after the overwrite
// question): the team is as it was backed up; the folder is remembered.
TEST_F(EventAdmin, BackupAndRestoreThroughTheDialog)
{
    TNavWKSichernForm backup(nullptr, true);
    screenshot(backup, "wk_sichern.png");
    EXPECT_EQ(backup.windowTitle(), "Wettkampf sichern");
    EXPECT_EQ(backup.Folder(), QDir::toNativeSeparators(daten->BackupFolder));
    run([&] { backup.CreateFolderClicked(); });
    const QString target = QDir::fromNativeSeparators(backup.Folder());
    EXPECT_TRUE(target.startsWith(daten->BackupFolder + QStringLiteral("/WK0001_")));
    EXPECT_TRUE(run([&] { backup.OkClicked(); }));
    EXPECT_EQ(backup.result(), QDialog::Accepted);
    EXPECT_EQ(appCfg->SaveDir, target);
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/WK.CFG")));

    setTeam(1, QStringLiteral("nachher"));
    TNavWKSichernForm restore(nullptr, false);
    screenshot(restore, "wk_wiederherstellen.png");
    EXPECT_EQ(restore.Folder(), QDir::toNativeSeparators(target));
    messages.answer(mrNo, QStringLiteral("mit der Sicherung ueberschrieben"));
    EXPECT_FALSE(run([&] { restore.OkClicked(); }));
    EXPECT_EQ(team(1), "nachher");
    messages.answer(mrYes, QStringLiteral("mit der Sicherung ueberschrieben"));
    EXPECT_TRUE(run([&] { restore.OkClicked(); }));
    EXPECT_EQ(restore.result(), QDialog::Accepted);
    EXPECT_EQ(team(1), "vorher");
    EXPECT_EQ(wkCfg->Name, "Staffel");
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A backup of an event made before events had an identity: restored, the
// event gets one, in its WK.CFG.
TEST_F(EventAdmin, ARestoredBackupOfAnEventWithoutIdentityGetsOne)
{
    const QString eventId = QStringLiteral("EventId");
    TNavWKSichernForm backup(nullptr, true);
    run([&] { backup.CreateFolderClicked(); });
    ASSERT_TRUE(run([&] { backup.OkClicked(); }));
    const QString target = QDir::fromNativeSeparators(backup.Folder());
    IniFile saved(target + QStringLiteral("/WK.CFG"));
    saved.deleteKey(QStringLiteral("Event"), eventId);
    ASSERT_TRUE(saved.save());

    TNavWKSichernForm restore(nullptr, false);
    messages.answer(mrYes, QStringLiteral("mit der Sicherung ueberschrieben"));
    EXPECT_TRUE(run([&] { restore.OkClicked(); }));
    EXPECT_EQ(restore.result(), QDialog::Accepted);
    EXPECT_FALSE(wkCfg->EventId.isEmpty());
    EXPECT_EQ(IniFile(daten->EventFolder + QStringLiteral("/WK.CFG")).readString(QStringLiteral("Event"), eventId),
              wkCfg->EventId);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

namespace {

// The progress boxes of a user who gives up as soon as the box offers it.
class GivingUpUi : public IEventUi
{
    class Box : public IProgressBox
    {
    public:
        void Show() override {}
        void Hide() override {}
        void SetRange(int, int) override {}
        void StepIt() override {}
        void SetText(const QString &) override {}
        QString Text() const override { return {}; }
        void SetSubText(const QString &) override {}
        void SetCancellable(bool on) override { m_cancellable = on; }
        bool Cancelled() override { return m_cancellable; }

    private:
        bool m_cancellable = false;
    };

public:
    std::unique_ptr<IProgressBox> CreateProgressBox(const QString &, const QString &) override
    {
        return std::make_unique<Box>();
    }
    TNameSplitChoice AskNameSplit(const QStringList &) override { return {}; }
    void EditEventSettings(const QString &) override {}
};

} // namespace

// A backup into a new folder while another desk holds the event's write
// lock, given up during the wait: the lock is reported and the new folder,
// typed or made by "Neuen Ordner automatisch erzeugen", is gone again.
TEST_F(EventAdmin, ABackupGivenUpDuringAnotherDesksLockLeavesNoNewFolder)
{
    GivingUpUi ui;
    objects.ReleaseWKDaten();
    objects.CreateWKDaten(TEventServices{&ui});
    ASSERT_EQ(daten->OpenEvent(1), 0);
    const QString file = daten->EventFolder + QStringLiteral("/rdesk.db");
    test::HeldWriteLock lock(file);
    ASSERT_TRUE(lock.held());
    const QString older = appCfg->SaveDir;
    for (const bool automatic : {false, true}) {
        TNavWKSichernForm backup(nullptr, true);
        if (automatic)
            run([&] { backup.CreateFolderClicked(); });
        else
            backup.SetFolder(folder.file(QStringLiteral("Sicherungen/neu")));
        const QString target = QDir::fromNativeSeparators(backup.Folder());
        messages.answer(mrOk, QStringLiteral("Datei von anderem Benutzer gesperrt"));
        run([&] { backup.OkClicked(); });
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_FALSE(QFileInfo::exists(target)) << target.toStdString();
        EXPECT_EQ(appCfg->SaveDir, older); // no folder that is gone is remembered
    }
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("Sicherungen"))));
    lock.release();
}

// The refusals of the folder check, each with its message, change nothing.
TEST_F(EventAdmin, FolderChecksRefuseWithTheirMessage)
{
    struct Case
    {
        bool backup;
        QString folder;
        const char *message;
    };
    const Case cases[] = {
        {true, QString(), "unvollstaendige Eingabe"},
        {true, folder.file(QStringLiteral("RlyWK0001/sub")), "Sicherung in einen Wettkampfordner"},
        {false, folder.file(QStringLiteral("rlywk0002")), "Wiederherstellung aus einem anderen Wettkampf"},
        {false, folder.file(QStringLiteral("leer")), "nicht vollstaendig"},
    };
    QDir().mkpath(folder.file(QStringLiteral("leer")));
    for (const Case &c : cases) {
        TNavWKSichernForm form(nullptr, c.backup);
        form.SetFolder(c.folder);
        messages.answer(mrOk, QString::fromLatin1(c.message));
        EXPECT_FALSE(form.CheckFolder()) << c.message;
    }
    // a window of this program holds the event: no restore
    TNavWKSichernForm backup(nullptr, true);
    backup.SetFolder(folder.file(QStringLiteral("Sicherung")));
    EXPECT_TRUE(run([&] { backup.OkClicked(); }));
    db::Table window;
    daten->AttachTable(window);
    window.SetTableName(QStringLiteral("Kat"));
    window.Open();
    TNavWKSichernForm restore(nullptr, false);
    restore.SetFolder(folder.file(QStringLiteral("Sicherung")));
    messages.answer(mrOk, QStringLiteral("kann nicht wiederhergestellt werden"));
    EXPECT_FALSE(restore.CheckFolder());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// Repair: nothing chosen asks for a choice; the event's repair runs and the
// dialog stays open.
TEST_F(EventAdmin, RepairRunsTheChosenRepairs)
{
    TNavWKReparierenForm form(nullptr);
    screenshot(form, "wk_reparieren.png");
    messages.answer(mrOk, QStringLiteral("Bitte waehlen Sie eine Aktion aus!"));
    EXPECT_TRUE(run([&] { form.OkClicked(); }));
    form.fld_RepairWK()->setChecked(true);
    form.fld_RepairArchiv()->setChecked(true);
    EXPECT_TRUE(run([&] { form.OkClicked(); }));
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(team(1), "vorher");
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // the repair's restructure keeps the start numbers unique
    EXPECT_TRUE(HasUniqueStartNumbers(*db::Database::open(daten->EventFolder)));
}

// The export writes the file named in its interface settings.
TEST_F(EventAdmin, ExportWritesTheNamedFile)
{
    TRlyWKExportForm form(nullptr);
    screenshot(form, "wk_exportieren.png");
    form.ExportReport().CSV = folder.file(QStringLiteral("export.csv"));
    TEventExport exportRun(*daten, daten->EventFolder);
    ASSERT_TRUE(exportRun.Open());
    form.ExportReport().CSVType = 0;
    form.ExportReport().SSD = folder.file(QStringLiteral("export.ssd"));
    EXPECT_TRUE(form.WriteExportFile(exportRun));
    QFile f(form.ExportReport().CSV);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_TRUE(lines.at(0).startsWith("Stnr;"));
    EXPECT_TRUE(lines.at(1).startsWith("101;\"vorher\";"));
}

// The copy dialog: teams force categories and clubs, each refusal has its
// message, and a copy of the whole event brings the source's data.
TEST_F(EventAdmin, CopyDialogChecksItsOptionsAndCopies)
{
    TRlyWKCfg source;
    source.WKNr = 2;
    source.Name = QStringLiteral("Quelle");
    ASSERT_EQ(daten->CreateEventFolder(source), 0);
    {
        db::Table t;
        t.SetDatabaseName(folder.file(QStringLiteral("RlyWK0002")));
        t.SetTableName(QStringLiteral("Teiln"));
        t.Open();
        t.Append();
        t.FieldByName(QStringLiteral("IdNr")).SetAsInteger(1);
        t.FieldByName(QStringLiteral("StBez")).SetAsString(QStringLiteral("aus Quelle"));
        t.Post();
    }
    TRlyWKKopierenForm form(nullptr);
    screenshot(form, "wk_kopieren.png");
    ASSERT_EQ(form.fld_WKQuelle()->count(), 1); // the open event is no source
    const auto click = [&](const char *name) { form.CheckBox(name)->click(); };

    messages.answer(mrOk, QStringLiteral("Kein Wettkampf ausgewaehlt"));
    EXPECT_FALSE(form.CheckOptions());
    form.fld_WKQuelle()->setCurrentIndex(0);
    click("cb_Alles");
    EXPECT_TRUE(form.CheckBox("cb_Kat")->isEnabled());
    messages.answer(mrOk, QStringLiteral("Keine Daten zum Kopieren ausgewaehlt"));
    EXPECT_FALSE(form.CheckOptions());
    click("cb_Teiln");
    EXPECT_TRUE(form.CheckBox("cb_Kat")->isChecked());
    EXPECT_TRUE(form.CheckBox("cb_Club")->isChecked());
    click("cb_Club"); // unchecked by the user: teams still need it
    EXPECT_TRUE(form.Options().club);
    click("cb_TeilnAlles");
    EXPECT_TRUE(form.CheckBox("cb_TeilnClearZiel")->isEnabled());
    messages.answer(mrOk, QStringLiteral("Keine Optionen fuer Teilnehmer ausgewaehlt"));
    EXPECT_FALSE(form.CheckOptions());
    click("cb_TeilnAlles");
    messages.answer(mrNo, QStringLiteral("mit den gewaehlten Daten ueberschrieben"));
    EXPECT_FALSE(run([&] { form.OkClicked(); }));
    EXPECT_EQ(team(1), "vorher");

    click("cb_Alles");
    messages.answer(mrYes, QStringLiteral("mit den gewaehlten Daten ueberschrieben"));
    EXPECT_TRUE(run([&] { form.OkClicked(); }));
    EXPECT_EQ(team(1), "aus Quelle");
    EXPECT_EQ(wkCfg->Name, "Quelle");
    EXPECT_EQ(wkCfg->WKNr, 1);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// The import window: a missing file keeps the options; a run shows the
// refused line and the counts in its protocol; the refused line changed
// nothing, the good one changed its team.
TEST_F(EventAdmin, ImportWindowRunsOnceAndShowsItsProtocol)
{
    {
        // the category of team 101, with its legs: the file then gives them
        // (a line that would make a category without legs is refused)
        db::Table kat;
        daten->AttachTable(kat);
        kat.SetTableName(QStringLiteral("Kat"));
        kat.Open();
        kat.Append();
        daten->SetKatDefaults(kat);
        kat.FieldByName(QStringLiteral("KatNr")).SetAsInteger(1);
        kat.FieldByName(QStringLiteral("KatKurz")).SetAsString(QStringLiteral("H21"));
        kat.FieldByName(QStringLiteral("AnzL")).SetAsInteger(2);
        kat.Post();
    }
    const QString file = folder.file(QStringLiteral("teams.csv"));
    ASSERT_TRUE(ExportEventTeams(*daten, daten->EventFolder, file, InterfaceOptions(*appCfg, 0), SSMMSS, nullptr));
    QStringList lines;
    ASSERT_TRUE(readTextLines(file, lines));
    lines[1].replace(QStringLiteral("\"vorher\""), QStringLiteral("\"importiert\""));
    lines << QString(); // an empty line: no club
    ASSERT_TRUE(writeTextLines(file, lines));

    ASSERT_TRUE(test::InstallFactoryLayout(appCfg->ReportDir, 1110, 1));
    TRlyWKImportForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    screenshot(w, "wk_import.png");
    w.fld_ImportFilename()->setText(folder.file(QStringLiteral("missing.csv")));
    messages.answer(mrOk, QStringLiteral("Datei nicht gefunden"));
    EXPECT_FALSE(run([&] { w.miReportClick(); }) && w.IsReportMode());
    EXPECT_FALSE(w.IsReportMode());

    w.fld_ImportFilename()->setText(file);
    for (const char *option : {"rb_TeilnAddUpdate", "rb_WKImportClubUse", "rb_WKImportKatUse"})
        w.Option(option)->setChecked(true);
    messages.answer(mrYes, QStringLiteral("Der aktuelle Wettkampf wird ueberschrieben."));
    EXPECT_TRUE(run([&] { w.miReportClick(); }));
    ASSERT_TRUE(w.IsReportMode());
    screenshot(w, "wk_import_protokoll.png");
    EXPECT_EQ(w.Counts().LinesRead, 2);
    EXPECT_EQ(w.Counts().TeamsChanged, 1);
    EXPECT_EQ(w.Counts().TeamErrors, 1);
    QStringList rows;
    for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i)
        rows << w.ChildDBReport->Rows.Text(i);
    EXPECT_TRUE(rows.contains(QStringLiteral("\tVerein unbekannt\t"))) << rows.join(u'/').toStdString();
    EXPECT_EQ(team(1), "importiert");
    EXPECT_EQ(appCfg->EvImportTeilnAction, 3);
    // a refresh of the protocol does not import again
    w.RefreshReport();
    EXPECT_EQ(w.Counts().TeamsChanged, 1);
    w.miReportEndeClick();
    EXPECT_FALSE(w.IsReportMode());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A repair that fails says why: the message names the cause, once, and the
// event's data stay as they were.
TEST_F(EventAdmin, AFailedRepairShowsItsCause)
{
    const QString file = daten->EventFolder + QStringLiteral("/rdesk.db");
    {
        // another desk in the middle of a long write: the repair cannot start
        test::HeldWriteLock lock(file);
        ASSERT_TRUE(lock.held());
        TNavWKReparierenForm form(nullptr);
        form.fld_RepairWK()->setChecked(true);
        messages.answer(mrOk, QStringLiteral("Eine Reparatur ist zur Zeit nicht moeglich."));
        EXPECT_TRUE(run([&] { form.OkClicked(); }));
        ASSERT_EQ(messages.shown().size(), 1);
        const QString text = messages.last().text;
        EXPECT_GT(text.size(), QStringLiteral("Eine Reparatur ist zur Zeit nicht moeglich.").size() + 5)
            << "no cause: " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("locked"), Qt::CaseInsensitive)
                    || text.contains(QStringLiteral("gesperrt"), Qt::CaseInsensitive))
            << text.toStdString();
    }
    EXPECT_EQ(team(1), "vorher");

    // the conversion of the repair fails half-way (a table to restructure,
    // the disk gives up): the conversion's message carries the cause
    messages.clear();
    db::Database::open(daten->EventFolder)->run(QStringLiteral("ALTER TABLE Club ADD COLUMN Extra INTEGER"));
    SetRestructureHook([](const QString &table) {
        if (table == QLatin1String("Club"))
            throw std::runtime_error("Datentraeger voll");
    });
    {
        TNavWKReparierenForm form(nullptr);
        form.fld_RepairWK()->setChecked(true);
        messages.answer(mrOk, QStringLiteral("konnten nicht konvertiert werden"));
        run([&] { form.OkClicked(); });
    }
    SetRestructureHook({});
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("Datentraeger voll"))) << messages.last().text.toStdString();
    EXPECT_EQ(team(1), "vorher");
}

// The repair of an event whose file is no database any more: the file is
// set aside and the event rebuilt from what can be read.
TEST_F(EventAdmin, RepairOfAFileThatIsNoDatabaseRebuildsIt)
{
    const QString file = daten->EventFolder + QStringLiteral("/rdesk.db");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    TNavWKReparierenForm form(nullptr);
    form.fld_RepairWK()->setChecked(true);
    messages.answer(mrOk, QStringLiteral("beiseite gelegt"));
    EXPECT_TRUE(run([&] { form.OkClicked(); }));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("rdesk.db.damaged"))) << messages.last().text.toStdString();
    QFile aside(file + QStringLiteral(".damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.read(1), "x");
    // the rebuilt event takes teams again
    setTeam(2, QStringLiteral("neu"));
    EXPECT_EQ(team(2), "neu");
}

} // namespace
