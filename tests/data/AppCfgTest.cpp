/*
 * Checks how the program settings are read from and written to the ini file, how passwords are
 * kept apart in a credentials file, and a few functions that depend on the settings, such as
 * report file names and the help file. A settings object reads the file while it is constructed,
 * so each test writes its file first and creates the object afterwards. What Save has stored is
 * checked either in the raw bytes or through a second object that reads them again. The fixture
 * gives every test a folder of its own and resets the process-wide names at the end.
 */
#include "data/AppCfgAllg.h"
#include "platform/Errors.h"

#include "data/Credentials.h"
#include "data/WKCfg.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"
#include "support/QtTestHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace rdesk;

// Readable QString values in failure messages.
namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a comparison of
// two results proves something only if one is known to hold data.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program folder of its own, the program named "rdesk3" and the
// credentials file inside the folder.
class AppCfgTest : public ::testing::Test
{
protected:
    // The folder is a member and thus exists before this body runs. Both names are process-wide
    // and must be set before a test creates its first settings object, because that object looks
    // for its file at once.
    AppCfgTest()
    {
        paths::setProgramName(QStringLiteral("rdesk3"));
        credentials::setFile(dir.file(QStringLiteral("config/credentials.ini")));
    }
    // Runs before the folder member is destroyed, so the credentials path is withdrawn while its
    // folder still exists.
    ~AppCfgTest() override
    {
        credentials::setFile({});
        paths::setProgramName({});
    }
    QString settings() const { return dir.file(QStringLiteral("rdesk3.ini")); }
    void writeSettings(const QByteArray &bytes) const { dir.write(QStringLiteral("rdesk3.ini"), bytes); }
    QString credentialsFile() const { return dir.file(QStringLiteral("config/credentials.ini")); }

    test::TestFolder dir;
};

} // namespace

TEST_F(AppCfgTest, NoSettingsFileGivesDefaultsAndFirstSaveWritesThem)
{
    TRlyAppCfg cfg;
    EXPECT_EQ(cfg.FileName, settings());
    EXPECT_EQ(cfg.LayoutDir, paths::withSlash(dir.path()) + "Layout");
    EXPECT_EQ(cfg.ReportDir, paths::withSlash(dir.path()) + "Report");
    EXPECT_EQ(cfg.Language, 3);
    EXPECT_EQ(cfg.WKI, 0);
    EXPECT_EQ(cfg.CSVDelim, 1);
    EXPECT_EQ(CsvDelimChar(cfg), u';');
    EXPECT_EQ(CsvStringDelimChar(cfg), "\"");
    EXPECT_EQ(cfg.SMTPPort, 25);
    EXPECT_EQ(cfg.AutoResultIntSec, 18000);
    EXPECT_EQ(cfg.Window, (TWindowRect{0, 0, 10, 10}));
    EXPECT_EQ(cfg.EvImportTeilnIdentField, "StartNr");
    EXPECT_TRUE(cfg.PrintParts);
    EXPECT_TRUE(cfg.ClubShowAddress);
    EXPECT_FALSE(cfg.ClubShowAddress3);
    EXPECT_EQ(cfg.StZFormat, SSMMSS);
    EXPECT_EQ(cfg.ProductKind, 0);

    cfg.Save();
    const QString golden = QStringLiteral(RDESK_SETTINGS_GOLDEN_DIR "/settings_defaults.ini");
    // Without this, a missing reference file and a failed Save would both read as empty and the
    // comparison would pass. The comparison is byte for byte, so the order of keys and the line
    // ends count too.
    ASSERT_FALSE(readAll(golden).isEmpty());
    EXPECT_EQ(readAll(settings()), readAll(golden));
    // No password was stored anywhere.
    EXPECT_FALSE(QFileInfo::exists(credentialsFile()));
}

TEST_F(AppCfgTest, StoredValuesAreReadWithTheirLimits)
{
    struct Case
    {
        // Lines put at the end of the settings text, directly below the [Files] heading; they must
        // not open a section before their own keys.
        QByteArray files;
        QChar delim;
        QString stringDelim;
    };
    // The codes 0 and 3 stand for tab and blank, 4 takes the character from CSVDelimChar. The last
    // case goes beyond both ranges: delimiter 7 acts like 4 and uses only the first character of
    // "|x", and string delimiter 9 acts like 2, which means none.
    const Case cases[] = {
        {"CSVDelim=0\r\n", u'\t', "\""},
        {"CSVDelim=3\r\nCSVStringDelim=1\r\n", u' ', "'"},
        {"CSVDelim=4\r\nCSVDelimChar=|\r\nCSVStringDelim=2\r\n", u'|', ""},
        {"CSVDelim=7\r\nCSVDelimChar=|x\r\nCSVStringDelim=9\r\n", u'|', ""},
    };
    for (const Case &c : cases) {
        writeSettings("[General]\r\nWinSt=5\r\nLanguage=abc\r\nVer=7\r\nWindow=[5,6,700,500]\r\n[Files]\r\n" + c.files);
        TRlyAppCfg cfg;
        EXPECT_EQ(CsvDelimChar(cfg), c.delim) << c.files.constData();
        EXPECT_EQ(CsvStringDelimChar(cfg), c.stringDelim) << c.files.constData();
        // WinSt=5 is out of range and falls back to 0, and Language=abc is not a number and falls
        // back to the default 3. Neither stops the keys after it from being read.
        EXPECT_EQ(cfg.WinSt, 0);
        EXPECT_EQ(cfg.Language, 3);
        EXPECT_EQ(cfg.Window, (TWindowRect{5, 6, 700, 500}));
        cfg.Save();
        // The version is not carried over from the file: Save replaces the 7 that was read with
        // the program's own number.
        EXPECT_EQ(IniFile(settings()).readString("General", "Ver"), "100");
    }
}

TEST_F(AppCfgTest, EveryLevelReadsItsKeysAndSaveKeepsForeignKeys)
{
    writeSettings("[TRlyMainForm]\r\nLeft=12\r\n"
                  "[General]\r\nLanguage=2\r\nStZFormat=4\r\nShowTel=0\r\nShowLegs=1\r\nWKI=7\r\n"
                  "[Printer]\r\nPrintCat=1\r\n");
    {
        // The settings classes build on each other. Each level is created by itself here to show
        // that its constructor already reads its own keys, without the levels above it.
        TUrAppCfg base;
        EXPECT_EQ(base.Language, 2);
        EXPECT_EQ(base.WKI, 7);
    }
    TNavAppCfg nav;
    EXPECT_EQ(nav.StZFormat, MMMSSZ);
    EXPECT_FALSE(nav.ShowTel);

    TRlyAppCfg cfg;
    EXPECT_TRUE(cfg.ShowLegs);
    EXPECT_TRUE(cfg.PrintCat);
    cfg.PrintCat = false; // never written: a value set by hand stays
    cfg.SMTPHost = "mail.example.org";
    cfg.SelLeg = 3;
    cfg.SaveDir = "/backup";
    cfg.Save();

    const IniFile ini(settings());
    // Save changes keys inside the existing file and does not write it anew, so a window position
    // stored by other code survives.
    EXPECT_EQ(ini.readString("TRlyMainForm", "Left"), "12");
    EXPECT_EQ(ini.readString("Printer", "PrintCat"), "1");
    EXPECT_EQ(ini.readString("Files", "Save"), "/backup");
    TRlyAppCfg again;
    EXPECT_TRUE(again.PrintCat);
    EXPECT_EQ(again.SMTPHost, "mail.example.org");
    EXPECT_EQ(again.SelLeg, 3);
    EXPECT_EQ(again.StZFormat, MMMSSZ);

    // Load reads every level again.
    again.ShowLegs = false;
    again.StZFormat = MMMSS;
    // Load discards what was changed in memory since the last Save and takes the values of the
    // file again, at every level and not just the topmost.
    again.Load();
    EXPECT_TRUE(again.ShowLegs);
    EXPECT_EQ(again.StZFormat, MMMSSZ);
}

TEST_F(AppCfgTest, SettingsFileIsFoundWhateverTheCaseOfItsName)
{
    dir.write("RDESK3.INI", "[General]\r\nLanguage=2\r\n");
    TRlyAppCfg cfg;
    EXPECT_EQ(cfg.Language, 2);
    // FileName takes over the spelling found on disk. Save writes to FileName, so on a
    // case-sensitive file system no second settings file appears beside the first.
    EXPECT_EQ(QFileInfo(cfg.FileName).fileName(), "RDESK3.INI");
}

TEST_F(AppCfgTest, SingleKeyWritersWriteOnlyTheirKey)
{
    TRlyAppCfg cfg;
    // Changed in memory only. The key list below would contain Language if one of the single-key
    // writers saved more than its own key.
    cfg.Language = 5;
    cfg.SetWKI(12);
    cfg.EmitReadDevice = 2;
    cfg.SaveEmitReadDevice();
    const IniFile ini(settings());
    EXPECT_EQ(ini.keys("General"), (QStringList{"WKI", "EmitReadDevice"}));
    EXPECT_EQ(ini.readInteger("General", "WKI"), 12);
    EXPECT_EQ(ini.readInteger("General", "EmitReadDevice"), 2);
}

TEST_F(AppCfgTest, PasswordsGoToTheOwnerOnlyCredentialsFile)
{
    {
        TRlyAppCfg cfg;
        cfg.LastURL = "ftp.example.org";
        cfg.LastUser = "staffel";
        cfg.LastPassword = "Geheim 1";
        cfg.SMTPHost = "mail.example.org";
        cfg.SMTPUser = "lauf";
        cfg.SMTPPassword = "p=w;rd";
        cfg.Save();
    }
    const QByteArray stored = readAll(settings());
    EXPECT_FALSE(stored.contains("Geheim")) << stored.constData();
    EXPECT_FALSE(stored.contains("p=w;rd"));
    EXPECT_FALSE(stored.contains("Password"));
    ASSERT_TRUE(QFileInfo::exists(credentialsFile()));
    // On Unix Qt reports the owner's rights twice, as owner and as current user, so mode 0600
    // appears as these four flags. Any right for group or others would break the equality.
    EXPECT_EQ(QFile::permissions(credentialsFile()),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // There is one section per service, and the key is user@server. Passwords are percent-encoded
    // because "=" and ";" have a meaning in an ini file: "p=w;rd" is stored as p%3Dw%3Brd.
    EXPECT_EQ(readAll(credentialsFile()),
              "[FTP]\r\nstaffel@ftp.example.org=Geheim%201\r\n[SMTP]\r\nlauf@mail.example.org=p%3Dw%3Brd\r\n");

    TRlyAppCfg again;
    EXPECT_EQ(again.LastPassword, "Geheim 1");
    EXPECT_EQ(again.SMTPPassword, "p=w;rd");

    // Another user on the same server has no password; clearing one removes it.
    again.LastUser = "other";
    EXPECT_EQ(credentials::password("FTP", "ftp.example.org", "other"), "");
    again.LastUser = "staffel";
    // Saving an empty password deletes the entry of this user and server. The SMTP entry, checked
    // last, must not go with it.
    again.LastPassword.clear();
    again.Save();
    EXPECT_EQ(credentials::password("FTP", "ftp.example.org", "staffel"), "");
    EXPECT_EQ(credentials::password("SMTP", "mail.example.org", "lauf"), "p=w;rd");
}

TEST_F(AppCfgTest, PasswordOfAnOldSettingsFileIsMoved)
{
    writeSettings("[Web]\r\nLastURL=ftp.example.org\r\nLastUser=staffel\r\nLastPassword=alt123\r\n"
                  "SMTPHost=mail.example.org\r\nSMTPUser=lauf\r\nSMTPPassword=post456\r\n");
    TRlyAppCfg cfg;
    EXPECT_EQ(cfg.LastPassword, "alt123");
    EXPECT_EQ(cfg.SMTPPassword, "post456");
    // Checked before Save: merely reading an old settings file already copies its passwords to the
    // credentials file. The plain text leaves the settings file only with the Save below.
    EXPECT_EQ(credentials::password("FTP", "ftp.example.org", "staffel"), "alt123");
    EXPECT_EQ(credentials::password("SMTP", "mail.example.org", "lauf"), "post456");

    cfg.Save();
    const QByteArray stored = readAll(settings());
    EXPECT_FALSE(stored.contains("alt123"));
    EXPECT_FALSE(stored.contains("post456"));
    TRlyAppCfg again;
    EXPECT_EQ(again.LastPassword, "alt123");
}

TEST_F(AppCfgTest, OldPasswordStaysWhenTheCredentialsFileCannotBeWritten)
{
    // A plain file where a folder is needed makes the credentials file impossible to create.
    // Unlike removed permissions, this also works when the tests run as root.
    dir.write("blocked", "a file where the folder should be");
    credentials::setFile(dir.file("blocked/credentials.ini"));
    writeSettings("[Web]\r\nLastURL=ftp.example.org\r\nLastUser=staffel\r\nLastPassword=alt123\r\n");
    test::ScriptedMessageService messages;
    TRlyAppCfg cfg;
    EXPECT_EQ(cfg.LastPassword, "alt123");
    messages.answer(mrOk, "credentials.ini");
    cfg.Save();
    // The old entry is the only stored copy, so Save must leave it in the settings file when the
    // move fails; otherwise the password would be lost.
    EXPECT_EQ(IniFile(settings()).readString("Web", "LastPassword"), "alt123");
}

TEST_F(AppCfgTest, ANewPasswordThatCannotBeStoredIsReported)
{
    dir.write("blocked", "a file where the folder should be");
    credentials::setFile(dir.file("blocked/credentials.ini"));
    test::ScriptedMessageService messages;
    TRlyAppCfg cfg;
    cfg.LastURL = "ftp.example.org";
    cfg.LastUser = "staffel";
    cfg.LastPassword = "neu789";
    messages.answer(mrOk, "credentials.ini");
    cfg.Save();
    EXPECT_EQ(messages.last().caption, "Fehler");
    EXPECT_TRUE(messages.last().text.contains("kann nicht geschrieben werden"));
    // A new password is not written to the settings file as a way out, unlike an old one that is
    // already there. It is reported and not stored.
    EXPECT_FALSE(readAll(settings()).contains("neu789"));
}

TEST_F(AppCfgTest, ASettingsFileThatCannotBeWrittenIsReported)
{
    test::ScriptedMessageService messages;
    TRlyAppCfg cfg;
    cfg.FileName = dir.file("missing/rdesk3.ini");
    // The whole settings fail as the event configuration does: the caller's
    // guard shows it; the single remembered values are shown at once.
    EXPECT_THROW(cfg.Save(), EUserError);
    // Each round queues one answer and calls one of the three writers through a member pointer.
    // The guard turns the exception of Save into a box, while the other two show theirs
    // themselves.
    for (const auto &save : {&TUrAppCfg::Save, &TUrAppCfg::SaveWKI, &TUrAppCfg::SaveEmitReadDevice}) {
        messages.answer(mrOk, "missing/rdesk3.ini");
        runGuarded([&cfg, save] { (cfg.*save)(); });
    }
    // Exactly one box for each writer, so the guard does not report a failure a second time.
    EXPECT_EQ(messages.shown().size(), 3);
}

TEST_F(AppCfgTest, ReportFileNamePadsAndNeverCuts)
{
    TRlyAppCfg cfg;
    cfg.ReportDir = "/r";
    // The first number is filled to six digits and the second to three: 12 and 3 give 000012 and
    // 003. These are minimum widths, so 1234567 keeps its seven digits and 1234 its four.
    EXPECT_EQ(ReportFileName(cfg, 12, 3), "/r/000012003.rpf");
    EXPECT_EQ(ReportFileName(cfg, 1234567, 12), "/r/1234567012.rpf");
    EXPECT_EQ(ReportFileName(cfg, 0, 1234), "/r/0000001234.rpf");
    PublishAppCfg(&cfg);
    EXPECT_EQ(ReportFileName(12, 3), "/r/000012003.rpf");
    EXPECT_EQ(NavAppCfg, &cfg);
    // The published pointers refer to a local object, so they must be cleared before it goes out
    // of scope. The short form of ReportFileName relies on them.
    PublishAppCfg(nullptr);
    EXPECT_EQ(UrAppCfg, nullptr);
}

TEST_F(AppCfgTest, NetworkFallbackNoticeShowsOnce)
{
    test::ScriptedMessageService messages;
    TRlyAppCfg cfg;
    cfg.ShowNetworkFallbackNotice();
    EXPECT_TRUE(messages.shown().isEmpty());

    cfg.NetworkFallback = true;
    messages.answer(mrOk, "Netzwerk-Ordner wurde nicht gefunden.\r\nEs wird auf den lokalen Betrieb");
    cfg.ShowNetworkFallbackNotice();
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.last().caption, "Fehler");
    // Showing the notice clears the flag, and that is what keeps a further call silent.
    EXPECT_FALSE(cfg.NetworkFallback);
}

TEST_F(AppCfgTest, LanguageHelpSwapsTheHelpFileWhenThereIsOne)
{
    test::ScriptedMessageService messages;
    TRlyAppCfg cfg;
    paths::setProgramName(QStringLiteral("X")); // the help file is <program folder>/X.hlp
    cfg.InstallLanguageHelp(); // no help file at all: nothing happens
    EXPECT_TRUE(messages.shown().isEmpty());

    dir.write("X.hlp", "german");
    dir.write("X2.hlp", "english");
    dir.write("X2.cnt", "contents");
    dir.write("X.gid", "cache");
    // The number in the file name is the language minus one: 3 takes X2.hlp, 4 takes X3.hlp and 5
    // takes X4.hlp. The files are copied over X.hlp and X.cnt, and X.gid is removed because it was
    // built from the previous help file.
    cfg.Language = 3;
    cfg.InstallLanguageHelp();
    EXPECT_EQ(dir.read("X.hlp"), "english");
    EXPECT_EQ(dir.read("X.cnt"), "contents");
    EXPECT_FALSE(QFileInfo::exists(dir.file("X.gid")));

    cfg.Language = 4; // X3.hlp is missing
    messages.answer(mrOk, "X3.hlp");
    cfg.InstallLanguageHelp();
    EXPECT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(dir.read("X.hlp"), "english"); // the help file in use stays
    EXPECT_EQ(dir.read("X.cnt"), "contents");

    dir.write("X4.hlp", "french"); // without contents file: the old one stays
    cfg.Language = 5;
    cfg.InstallLanguageHelp();
    EXPECT_EQ(dir.read("X.hlp"), "french");
    EXPECT_EQ(dir.read("X.cnt"), "contents");
}

TEST_F(AppCfgTest, DefaultReportFontAndNotice)
{
    const QFont font = DefaultReportFont();
    // QFont returns the family that was asked for, not the one found on the machine, so this also
    // holds where the font is not installed.
    EXPECT_EQ(font.family(), "ARIAL");
    EXPECT_EQ(font.pointSize(), 11);
    EXPECT_FALSE(font.bold() || font.italic() || font.underline() || font.fixedPitch());

    EXPECT_FALSE(ShowSystemSettingsNotice(true));
}
