/*
 * Checks the dialog that saves the report layouts to a folder and reads them back. Each test types
 * a folder into a form, queues the message answers it expects and calls SaveOrRead: true copies
 * out of ReportDir, false copies into it. The outcome is read from the form's result, the files on
 * disk and cfg.RPFSave, through which one form hands the last folder to the next.
 */
#include "report/NavSaveRPF.h"

#include "data/AppCfgAllg.h"

#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

class LayoutSetTest : public ::testing::Test
{
protected:
    LayoutSetTest()
    {
        cfg.ReportDir = dir.file("Report");
        QDir().mkpath(cfg.ReportDir + "/Default");
        put("Report/000100001.rpf", "neu");
        put("Report/000200001.RPF", "neu2");
        put("Report/notes.txt", "n");
        put("Report/000100001.rpf.LCK", "lock");
        put("Report/Default/000100001.rpf", "factory");
    }
    void put(const QString &name, const QByteArray &bytes) { dir.write(name, bytes); }
    bool exists(const QString &name) const { return QFile::exists(dir.file(name)); }

    test::TestFolder dir;
    test::ScriptedMessageService messages;
    TUrAppCfg cfg;
};

} // namespace

TEST_F(LayoutSetTest, InternalAndEmptyFoldersAreRefused)
{
    // The folder is not empty on disk; it counts as empty because it holds no .rpf file.
    put("Leer/readme.txt", "x");
    struct Case
    {
        // Another letter case, a trailing slash and the Default subfolder must all be recognised
        // as the internal folder.
        QString folder;
        bool save;
        QString message;
    } cases[] = {
        {"", true, "unvollstaendige Eingabe"},
        {dir.file("Report"), true, "interner Ordner"},
        {dir.file("REPORT/"), false, "interner Ordner"},
        {dir.file("report/default"), true, "interner Ordner"},
        {dir.file("Leer"), false, "Keine Berichts-Layouts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        TNavSaveRPFForm form(nullptr, &cfg);
        form.fld_SaveVerz2->setCurrentText(c.folder);
        messages.answer(1, c.message);
        form.SaveOrRead(c.save);
        // No answer left over means that the refusal was really shown.
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_NE(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.CopiedFiles, 0);
    }
    EXPECT_TRUE(cfg.RPFSave.isEmpty());
    EXPECT_EQ(dir.read("Report/000100001.rpf"), "neu");
}

TEST_F(LayoutSetTest, SaveCreatesTheFolderAndCopiesAllButLocks)
{
    TNavSaveRPFForm form(nullptr, &cfg);
    EXPECT_EQ(QDir::fromNativeSeparators(form.fld_SaveVerz2->currentText()), cfg.ReportDir + "/MyRPF");
    form.fld_SaveVerz2->setCurrentText(dir.file("Sets/Staffel"));
    form.SaveOrRead(true);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Copying does not go by the .rpf suffix: notes.txt goes along and only the .LCK file stays
    // behind.
    EXPECT_EQ(QDir(dir.file("Sets/Staffel")).entryList(QDir::Files),
              QStringList({"000100001.rpf", "000200001.RPF", "notes.txt"}));
    EXPECT_FALSE(exists("Sets/Staffel/Default"));
    EXPECT_EQ(QDir::fromNativeSeparators(cfg.RPFSave), dir.file("Sets/Staffel"));
    TNavSaveRPFForm again(nullptr, &cfg); // starts at the last folder
    EXPECT_EQ(QDir::fromNativeSeparators(again.fld_SaveVerz2->currentText()), dir.file("Sets/Staffel"));
}

TEST_F(LayoutSetTest, ReadOverwritesSameNamesOnlyAfterYes)
{
    put("Set/000100001.rpf", "aus Satz");
    put("Set/x.lck", "lock");
    // Both answers run against the same set; only the second pass may end in Accepted.
    for (int answer : {7 /* No */, 6 /* Yes */}) {
        TNavSaveRPFForm form(nullptr, &cfg);
        form.fld_SaveVerz2->setCurrentText(dir.file("Set"));
        messages.answer(answer, "ueberschrieben");
        form.SaveOrRead(false);
        EXPECT_EQ(form.result() == QDialog::Accepted, answer == 6);
    }
    EXPECT_EQ(dir.read("Report/000100001.rpf"), "aus Satz");
    // Reading merges: a layout missing from the set keeps its content.
    EXPECT_EQ(dir.read("Report/000200001.RPF"), "neu2");
    EXPECT_EQ(dir.read("Report/Default/000100001.rpf"), "factory");
    EXPECT_FALSE(exists("Report/x.lck"));
}
