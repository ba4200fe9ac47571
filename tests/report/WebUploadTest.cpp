// Upload of report files by FTP against a real FTP server on the loopback
// address, and the upload-target dialog.
#include "report/PmWebServerDef.h"
#include "report/PmWebUploadDlg.h"
#include "report/HTMLWrtr.h"
#include "report/RptFileOut.h"
#include "report/RptGrids.h"

#include "data/AppCfgAllg.h"
#include "data/Credentials.h"
#include "data/LongLivedObjects.h"
#include "platform/Errors.h"
#include "platform/NetTransfer.h"
#include "SampleReport.h"
#include "support/LocalServers.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

const QString kUser = QStringLiteral("staffel");
// The exclamation mark is percent-encoded as %21, so the encoded form that filesHolding looks for
// differs from the plain one.
const QString kPassword = QStringLiteral("Gh7-q!x2");

// Gives an empty array when the file cannot be opened, so a missing upload fails the comparison
// with its non-empty source.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files below `folder` whose bytes contain `secret` (also UTF-16 and
// percent-encoded forms).
QStringList filesHolding(const QString &folder, const QString &secret)
{
    // The UTF-16 form is the string's memory as it stands: two bytes per code unit in the
    // machine's byte order, without a terminator.
    const QList<QByteArray> forms = {secret.toUtf8(), QUrl::toPercentEncoding(secret),
                                     QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2)};
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = readAll(path);
        // A file is listed once for each form it holds; the caller just compares the list with an
        // empty one.
        for (const QByteArray &f : forms)
            if (bytes.contains(f))
                found << path;
    }
    return found;
}

// Gives each test a local FTP server, a target that points to it and two files to send. Message
// boxes are answered from `messages`: a test queues the answers it expects beforehand, and a
// pending count of zero afterwards shows that each was used.
class WebUploadTest : public ::testing::Test
{
protected:
    WebUploadTest() : server(kUser, kPassword)
    {
        // Set before the application configuration is created, so the credential file is already
        // chosen when that comes up. It lies in `secrets`, outside `dir`, because the destructor
        // searches `dir` for the password.
        credentials::setFile(secrets.filePath(QStringLiteral("credentials.ini")));
        objects.CreateAppCfg();
        target.Servername = server.host();
        target.HostDirName = QStringLiteral("ergebnisse");
        target.Username = kUser;
        target.Password = kPassword;
        target.UseRAS = true; // stored by an older program: not followed here
        // A short file with a CR LF line end and one above 64 KiB with bytes beyond ASCII:
        // contents that a transfer in text mode, or one that loses a block, would change.
        files = {dir.write(QStringLiteral("erg.htm"), "<html>Ergebnisse</html>\r\n"),
                 dir.write(QStringLiteral("erg_0001.htm"), QByteArray(70000, 'x') + "\xE4\xF6\xFC\0end")};
    }
    // Runs after each test of the fixture, so every upload and dialog test also checks `dir` for
    // the password. EXPECT is used because gtest's fatal assertions cannot stand in a destructor.
    ~WebUploadTest() override
    {
        // no password in any file of the program folder
        EXPECT_EQ(filesHolding(dir.path(), kPassword), QStringList());
        objects.Release();
        // Done while `secrets` still exists, as members are destroyed after this body.
        credentials::setFile({});
    }
    // Local disk path of a file the server holds, so a test can look at an upload without a second
    // transfer.
    QString remote(const QString &name) const { return server.root() + u'/' + name; }

    test::TestFolder dir;
    QTemporaryDir secrets;
    test::ScriptedMessageService messages;
    TLongLivedObjects objects;
    test::TestFtpServer server;
    TWebServer target;
    QStringList files;
};

} // namespace

TEST_F(WebUploadTest, UploadsEveryFileByteExactIntoTheTargetFolder)
{
    ASSERT_TRUE(server.running());
    // With the folder in place the form has no reason to ask whether to create it.
    QDir(server.root()).mkdir(QStringLiteral("ergebnisse"));
    TPmWebUploadForm form(nullptr, files, target);
    form.PauseMs = 0;
    form.show();
    // Returns when the run is over, so the results can be checked straight away.
    form.UploadFiles();
    EXPECT_TRUE(form.Succeeded());
    EXPECT_EQ(form.UploadedCount(), 2);
    EXPECT_EQ(readAll(remote(QStringLiteral("ergebnisse/erg.htm"))), readAll(files[0]));
    EXPECT_EQ(readAll(remote(QStringLiteral("ergebnisse/erg_0001.htm"))), readAll(files[1]));
    EXPECT_FALSE(form.Session().Connected());
    EXPECT_EQ(form.pb_Status()->value(), form.pb_Status()->maximum());
    EXPECT_EQ(form.fld_HostDirName()->text(), server.host() + QStringLiteral("ergebnisse"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

// A report written with one page per section is uploaded whole: the index
// and every section page, whatever the working folder is.
TEST_F(WebUploadTest, SeparatePagesAreUploadedWithTheirIndex)
{
    ASSERT_TRUE(server.running());
    QDir(server.root()).mkdir(QStringLiteral("ergebnisse"));
    TReportGrid grid;
    grid.ScreenDpi = 96;
    test::SampleLayout(grid);
    grid.CalcLayout();
    // Three categories give three section pages; with the index that makes the 4 files asserted
    // below.
    test::SampleRows(grid, 3, 2, 1, QString());
    grid.HTMSepP = true;
    grid.HTM = dir.file(QStringLiteral("seiten/erg.htm"));
    QDir(dir.path()).mkdir(QStringLiteral("seiten"));
    THTMLWriter writer;
    TRptHTMLFileout out(QStringLiteral("Ergebnisliste"), &writer, QStringLiteral("Jukola 2026"), &grid);
    out.WriteFile();
    ASSERT_EQ(grid.WrittenFiles.size(), 4);

    const QString before = QDir::currentPath();
    QDir::setCurrent(QDir::tempPath()); // not the folder of the pages
    TPmWebUploadForm form(nullptr, grid.WrittenFiles, target);
    form.PauseMs = 0;
    form.UploadFiles();
    // Put back before the checks, because the working folder belongs to the whole process and
    // later tests would inherit it.
    QDir::setCurrent(before);
    EXPECT_TRUE(form.Succeeded());
    EXPECT_EQ(form.UploadedCount(), 4);
    for (const QString &name : {QStringLiteral("erg.htm"), QStringLiteral("erg_0001.htm"), QStringLiteral("erg_0002.htm"),
                                QStringLiteral("erg_0003.htm")})
        EXPECT_EQ(readAll(remote(QStringLiteral("ergebnisse/") + name)), readAll(dir.file(QStringLiteral("seiten/") + name)))
            << name.toStdString();
}

// Each connect failure gives its code and one message; nothing is uploaded.
TEST_F(WebUploadTest, ConnectFailuresGiveTheirCodes)
{
    ASSERT_TRUE(server.running());
    test::TestTlsFtpServer tlsServer;
    ASSERT_TRUE(tlsServer.running()) << "the TLS test server needs python3 and the openssl command";
    struct Case
    {
        const char *what;
        QString host;
        QString password;
        int answer; // to "Soll das Zielverzeichnis jetzt angelegt werden?", -1 none
        int code;
    };
    const Case cases[] = {
        {"wrong password", server.host(), QStringLiteral("falsch"), -1, 2},
        {"closed port", QStringLiteral("127.0.0.1:%1").arg(test::ClosedPort()), kPassword, -1, 4},
        {"missing folder, not created", server.host(), kPassword, mrNo, 3},
        {"certificate not accepted", tlsServer.host(), kPassword, -1, 6},
    };
    for (const Case &c : cases) {
        // A copy for each case, so that a changed host or password does not carry over to the next
        // one.
        TWebServer t = target;
        t.Servername = c.host;
        t.Password = c.password;
        TPmWebUploadForm form(nullptr, files, t);
        form.PauseMs = 0;
        // The folder question comes up inside Connect, so its answer has to be queued first.
        if (c.answer >= 0)
            messages.answer(c.answer, QStringLiteral("Soll das Zielverzeichnis jetzt angelegt werden?"));
        EXPECT_EQ(form.Connect(), c.code) << c.what;
        form.Disconnect();
        // UploadFiles connects again and so asks the folder question once more before the error
        // text appears; the two answers are queued in that order.
        if (c.answer >= 0)
            messages.answer(c.answer);
        messages.answer(mrOk, TPmWebUploadForm::ConnectText(c.code));
        form.UploadFiles();
        EXPECT_FALSE(form.Succeeded()) << c.what;
        EXPECT_EQ(form.UploadedCount(), 0) << c.what;
        // Zero left means that the error message, and the folder question where there is one, did
        // appear.
        EXPECT_EQ(messages.pendingAnswers(), 0) << c.what;
    }
    // Covers all four cases at once: neither the answer mrNo nor the other failures may leave the
    // folder behind.
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("ergebnisse"))));
}

TEST_F(WebUploadTest, MissingFolderIsCreatedOnYes)
{
    // Two levels with a leading slash: both folders are missing and have to be made, and the path
    // counts from the server's root.
    target.HostDirName = QStringLiteral("/lauf/2026");
    TPmWebUploadForm form(nullptr, files, target);
    form.PauseMs = 0;
    messages.answer(mrYes, QStringLiteral("Soll das Zielverzeichnis jetzt angelegt werden?"));
    form.UploadFiles();
    EXPECT_TRUE(form.Succeeded());
    EXPECT_EQ(readAll(remote(QStringLiteral("lauf/2026/erg.htm"))), readAll(files[0]));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// A file that cannot be read is reported with the question to go on; the
// run is not taken for a success.
TEST_F(WebUploadTest, UnreadableFileAsksToGoOnAndIsNoSuccess)
{
    QDir(server.root()).mkdir(QStringLiteral("ergebnisse"));
    // The first entry is just a path with no file behind it. The readable file comes second, so
    // its arrival shows that the run went on after the failure.
    QStringList list = {dir.file(QStringLiteral("fehlt.htm")), files[0]};
    TPmWebUploadForm form(nullptr, list, target);
    form.PauseMs = 0;
    messages.answer(mrYes, QStringLiteral("Weiter mit der naechsten Datei?"));
    form.UploadFiles();
    EXPECT_FALSE(form.Succeeded());
    EXPECT_EQ(form.UploadedCount(), 1);
    EXPECT_EQ(readAll(remote(QStringLiteral("ergebnisse/erg.htm"))), readAll(files[0]));
}

// "Abbruch" while a large file is under way stops the transfer at once,
// disconnects, tells the user and closes the window.
TEST_F(WebUploadTest, AbbruchStopsALargeTransferAndDisconnects)
{
    QDir(server.root()).mkdir(QStringLiteral("ergebnisse"));
    const QString big = dir.write(QStringLiteral("gross.htm"), QByteArray(16 * 1024 * 1024, 'r'));
    auto session = net::NewFtpSession();
    session->SetMaxSendSpeed(512 * 1024); // about 32 s for the whole file
    TPmWebUploadForm form(nullptr, {big, files[0]}, target, std::move(session));
    form.PauseMs = 0;
    form.show();
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(20);
    // UploadFiles does not return until the run ends, so the click has to come from a timer that
    // fires while events are handled during the transfer. It waits until the bar has moved and the
    // button is enabled, which means that sending has begun, and stops itself before clicking so
    // that there is one click and one start of the clock.
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (form.pb_Status()->value() > 0 && form.OKButton()->isEnabled()) {
            poll.stop();
            clock.start();
            form.OKButton()->click();
        }
    });
    poll.start();
    messages.answer(mrOk, QStringLiteral("Hochladen wurde abgebrochen"));
    form.UploadFiles();
    // The clock is valid only if the click took place; without it the elapsed time would say
    // nothing.
    ASSERT_TRUE(clock.isValid());
    EXPECT_LT(clock.elapsed(), 16000); // at once: well before the file is through, on any machine
    EXPECT_TRUE(form.Cancelled());
    EXPECT_FALSE(form.Succeeded());
    EXPECT_FALSE(form.Session().Connected());
    EXPECT_FALSE(form.isVisible());
    // Part of the file may remain on the server. A file that is not there has size 0 and passes as
    // well.
    EXPECT_LT(QFileInfo(remote(QStringLiteral("ergebnisse/gross.htm"))).size(), 16 * 1024 * 1024);
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("ergebnisse/erg.htm"))));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// The target dialog: last-used values for an empty target, required fields,
// no dial-up, and the password kept out of the layout file.
TEST_F(WebUploadTest, TargetDialogFillsTheTargetAndKeepsThePasswordOutOfTheLayout)
{
    UrAppCfg->LastURL = server.host();
    UrAppCfg->LastHostDir = QStringLiteral("ergebnisse");
    UrAppCfg->LastUser = kUser;
    TReportGrid grid;
    grid.LayoutFile = dir.file(QStringLiteral("10125_1.rpf"));
    // The form gets a pointer to the grid's own target, which is why the entries can be read from
    // grid.PublishWebserver after OK.
    TPmWebServerDefForm form(nullptr, files, &grid.PublishWebserver);
    EXPECT_EQ(form.fld_Servername()->text(), server.host());
    EXPECT_EQ(form.fld_HostDirName()->text(), QStringLiteral("ergebnisse"));
    EXPECT_EQ(form.fld_Username()->text(), kUser);
    EXPECT_EQ(form.fld_PAssword()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form.findChild<QRadioButton *>(QStringLiteral("rb_UseRAS"))->isEnabled());

    // The password is still empty here, so OK gives a message and the dialog is not accepted.
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_FALSE(runGuarded([&] { form.OkClicked(); }));
    EXPECT_EQ(form.result(), QDialog::Rejected);

    form.fld_PAssword()->setText(kPassword);
    form.show();
    const QString shots = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.grab().save(shots + QStringLiteral("/report_web_target_dialog.png")));
    EXPECT_TRUE(runGuarded([&] { form.OkClicked(); }));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(grid.PublishWebserver.Password, kPassword);
    EXPECT_FALSE(grid.PublishWebserver.UseRAS);
    EXPECT_EQ(UrAppCfg->LastPassword, kPassword);
    // The layout goes into `dir`, so the search in the destructor also covers this file.
    ASSERT_TRUE(grid.SaveLayout());
    UrAppCfg->Save();
    // The stored password is found by service, host and user name together.
    EXPECT_EQ(credentials::password(QStringLiteral("FTP"), server.host(), kUser), kPassword);

    // A fresh grid takes the target from the layout file; TakeStoredPassword then has to supply
    // the password, which the file does not hold.
    TReportGrid back;
    ASSERT_TRUE(back.LoadLayout(grid.LayoutFile));
    back.PublishWebserver.TakeStoredPassword();
    EXPECT_EQ(back.PublishWebserver.Password, kPassword);
}

TEST_F(WebUploadTest, UploadWindowScreenshot)
{
    TPmWebUploadForm form(nullptr, files, target);
    // No upload runs in this test. The fields are set by hand to look like the second file at 400
    // of 1000, or 40 percent.
    form.fld_Dateiname()->setText(files[1]);
    form.pb_Status()->setRange(0, 1000);
    form.pb_Status()->setValue(400);
    form.show();
    const QString shots = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_TRUE(form.grab().save(shots + QStringLiteral("/report_web_upload.png")));
}
