// The network dialogs, the network check, the about box with its link labels
// and the help contents.

#include "MainFixture.h"
#include "ModalDriver.h"

#include "data/WKDatenAllg.h"
#include "data/Help.h"
#include "frame/NetzwerkDlg.h"
#include "frame/NetzwerkFehlerDlg.h"
#include "frame/RlyInfo.h"
#include "frame/URLLabel.h"
#include "platform/Errors.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace rdesk::test {
namespace {

// Each test gets its own temporary directory to stand in for the network drive. It stays empty
// until NetworkFolder() fills it, so a test can also build an incomplete installation by hand.
class NetworkDialogsTest : public MainFixture
{
protected:
    // A complete network installation: a folder with "Archive" and "DB".
    QString NetworkFolder()
    {
        // mkpath also succeeds when the folder already exists, so calling this twice in one test
        // does no harm.
        QDir(network.path()).mkpath(QStringLiteral("Archive"));
        QDir(network.path()).mkpath(QStringLiteral("DB"));
        return network.path();
    }

    // Sets up the state of an open event by writing the values directly. The number goes into the
    // event configuration and the program configuration, and the event folder is derived from the
    // same number. The three have to agree, because the tests check whether a dialog resets or
    // keeps them.
    void OpenEventNumber(std::uint16_t n)
    {
        wkCfg->WKNr = n;
        appCfg->SetWKI(n);
        wkDaten->EventFolder = wkDaten->DataFolderPath(n);
    }

    QTemporaryDir network;
};

TEST_F(NetworkDialogsTest, SwitchingToANetworkFolderClosesTheOpenEvent)
{
    CreateObjects();
    OpenEventNumber(5);
    TNetzwerkForm dialog(nullptr);
    EXPECT_FALSE(dialog.DatenaufServer()->isChecked());
    EXPECT_FALSE(dialog.ServerVerz()->isEnabled());
    dialog.DatenaufServer()->setChecked(true);
    EXPECT_TRUE(dialog.ServerVerz()->isEnabled());
    dialog.ServerVerz()->setText(NetworkFolder());

    // The slot is called directly on a dialog that was never executed, so no event loop runs and
    // the outcome is read from result().
    dialog.OkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(appCfg->IsRemote);
    EXPECT_EQ(appCfg->Dir, network.path());
    // Event 5 belonged to the previous data folder. After the switch no event may stay open,
    // neither in memory nor in the settings file, where WKI has to be 0 again.
    EXPECT_EQ(wkCfg->WKNr, 0);
    EXPECT_TRUE(wkDaten->EventFolder.isEmpty());
    EXPECT_TRUE(SettingsText().contains(QStringLiteral("WKI=0")));
    EXPECT_TRUE(SettingsText().contains(QStringLiteral("IsRemote=1")));
    // canonicalPath resolves symbolic links, so the comparison also holds where the temporary
    // directory is reached through a link.
    EXPECT_EQ(QDir(wkDaten->DataFolderPath(0)).canonicalPath(), QDir(network.path()).canonicalPath());
}

// The counterpart to the switch: the dialog starts with the remote settings already in force and
// OK is pressed without an edit. Number 5 must survive in both configurations, so pressing OK
// alone does not close the event.
TEST_F(NetworkDialogsTest, SameNetworkFolderKeepsTheOpenEvent)
{
    CreateObjects();
    appCfg->IsRemote = true;
    appCfg->Dir = NetworkFolder();
    OpenEventNumber(5);
    TNetzwerkForm dialog(nullptr);
    EXPECT_TRUE(dialog.ServerVerz()->isEnabled());
    dialog.OkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(wkCfg->WKNr, 5);
    EXPECT_EQ(appCfg->WKI, 5);
}

TEST_F(NetworkDialogsTest, BackToLocalNeedsNoValidFolder)
{
    CreateObjects();
    appCfg->IsRemote = true;
    appCfg->Dir = NetworkFolder();
    OpenEventNumber(5);
    TNetzwerkForm dialog(nullptr);
    dialog.DatenaufServer()->setChecked(false);
    // With the box unticked the path is not checked: OK accepts although this folder does not
    // exist, and no message is scripted. The event is closed all the same, since going back to
    // local data also changes the data folder.
    dialog.ServerVerz()->setText(QStringLiteral("/gibt/es/nicht"));
    dialog.OkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(appCfg->IsRemote);
    EXPECT_EQ(wkCfg->WKNr, 0);
    EXPECT_TRUE(SettingsText().contains(QStringLiteral("IsRemote=0")));
}

TEST_F(NetworkDialogsTest, IncompleteNetworkFolderIsRefused)
{
    CreateObjects();
    OpenEventNumber(5);
    QDir(network.path()).mkpath(QStringLiteral("DB")); // no "Archive"
    TNetzwerkForm dialog(nullptr);
    dialog.DatenaufServer()->setChecked(true);
    dialog.ServerVerz()->setText(network.path());
    // The answer has to be queued before OkClicked, because the message comes up inside that call.
    messages.answer(mrOk, QStringLiteral("Die Installation in diesem Netzwerk-Ordner ist nicht vollstaendig."));
    // ESilentAbort ends the slot before the dialog is accepted, so the user can correct the path.
    EXPECT_THROW(dialog.OkClicked(), ESilentAbort);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // A refusal must leave no half-made switch behind: the remote flag, the folder and the open
    // event keep their earlier values.
    EXPECT_FALSE(appCfg->IsRemote);
    EXPECT_TRUE(appCfg->Dir.isEmpty());
    EXPECT_EQ(wkCfg->WKNr, 5);
}

TEST_F(NetworkDialogsTest, NetworkMenuUpdatesTheCaption)
{
    CreateObjects();
    StartMain();
    const QString folderPath = NetworkFolder();
    // Must be scheduled before trigger(), which does not return until the modal dialog is closed;
    // the timer then fires inside the dialog's own event loop. With the default of 300 attempts at
    // 10 ms the poll waits about 3 seconds before it gives up.
    whenModal<TNetzwerkForm>([folderPath](TNetzwerkForm &dialog) {
        dialog.DatenaufServer()->setChecked(true);
        dialog.ServerVerz()->setText(folderPath);
        dialog.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
    });
    Item("miCfgNetzwerk")->trigger();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Rdesk3  - kein Wettkampf ausgewaehlt - [Netzwerk]"));
}

TEST_F(NetworkDialogsTest, LostNetworkFolderShowsTheDialogAtTheNextCheck)
{
    CreateObjects();
    StartMain();
    appCfg->IsRemote = true;
    appCfg->Dir = NetworkFolder();
    wkDaten->ComputeFolders();
    // An assertion that ends the test, because with the folder still in place the check below
    // would have no loss to report.
    ASSERT_TRUE(network.remove());

    int shown = 0;
    QWidget *mainWindow = nullptr;
    // Capturing by reference works here because the function runs inside CheckNetwork(), while the
    // local variables are still alive.
    whenModal<TNetzwerkFehlerForm>([&](TNetzwerkFehlerForm &dialog) {
        ++shown;
        mainWindow = dialog.MainWindowHandle();
        dialog.findChild<QPushButton *>(QStringLiteral("btn_Retry"))->click();
    });
    GlobalMainFormUtil()->CheckNetwork();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(mainWindow, main.get());
    // The folder is gone for good, so the program is set back to local data before the fixture is
    // torn down.
    appCfg->IsRemote = false;
}

TEST(NetworkLostDialogTest, ButtonsEndTheProgramOrStay)
{
    int exitCode = -1;
    // The replacement records the exit code instead of ending the process, which would take the
    // whole test run with it. The start value -1 means that no exit was requested.
    const ProcessTerminator previous = SetProcessTerminator([&](int code) { exitCode = code; });
    TNetzwerkFehlerForm dialog(nullptr, nullptr);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Without a close button in the title bar the user is led to one of the two buttons: Retry
    // only rejects the dialog, Close ends the program with code 4.
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    dialog.RetryClicked();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(exitCode, -1);
    dialog.CloseClicked();
    EXPECT_EQ(exitCode, 4);
    // The replacement refers to the local exitCode, so it must not stay installed after this test.
    SetProcessTerminator(previous);
}

// Swaps the process-wide URL opener for one that records the addresses, so no browser starts and a
// test can check what would have been opened.
class URLLabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = SetUrlOpener([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
    }
    // The recording function captures this fixture, so the previous opener has to be back before
    // the fixture is destroyed.
    void TearDown() override { SetUrlOpener(m_previous); }

    QStringList opened;

private:
    UrlOpener m_previous;
};

// Walks one label through its mouse states, each step starting from the state the last one left.
// Red means pressed with the mouse inside, blue is the resting colour, and the colour given to
// SetColorMoveOver shows while the mouse is over the label.
TEST_F(URLLabelTest, OpensOnlyWhenPressedAndReleasedInside)
{
    TURLLabel label;
    EXPECT_EQ(label.text(), QStringLiteral("Trelvan Online"));
    EXPECT_TRUE(label.font().underline());
    label.SetURL(QStringLiteral("https://example.org/staffel"));
    label.SetColorMoveOver(Qt::darkBlue);

    label.MouseDown();
    EXPECT_EQ(label.FontColor(), QColor(Qt::red));
    // The argument tells whether the release happened inside the label. Outside, the press is
    // dropped and the resting colour returns.
    label.MouseUp(false);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(label.FontColor(), QColor(Qt::blue));
    EXPECT_FALSE(label.Pressed());

    label.MouseDown();
    label.MouseUp(true);
    EXPECT_EQ(opened, QStringList({"https://example.org/staffel"}));
    EXPECT_EQ(label.FontColor(), QColor(Qt::darkBlue));

    // A release without a press opens nothing.
    label.MouseUp(true);
    EXPECT_EQ(opened.size(), 1);

    // With an empty URL the label falls back to its caption as the address.
    label.SetURL(QString());
    label.setText(QStringLiteral("https://example.org/caption"));
    label.MouseDown();
    label.MouseUp(true);
    EXPECT_EQ(opened.last(), QStringLiteral("https://example.org/caption"));

    label.MouseEnter();
    EXPECT_EQ(label.FontColor(), QColor(Qt::darkBlue));
    label.MouseDown();
    // Leaving with the button held shows the resting colour but does not cancel the press: on
    // re-entry the label is red again, not dark blue.
    label.MouseLeave();
    EXPECT_EQ(label.FontColor(), QColor(Qt::blue));
    label.MouseEnter();
    EXPECT_EQ(label.FontColor(), QColor(Qt::red));
}

TEST_F(URLLabelTest, AboutBoxLinksAndClickToClose)
{
    TRlyHilfeInfoBox box(nullptr);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Info ueber Rdesk3"));
    EXPECT_EQ(box.OnlineLink()->URL(), MakerWebAddress());
    EXPECT_EQ(box.HotlineLink()->URL(), MakerSupportAddress());
    EXPECT_EQ(box.OnlineLink()->FontColor(), QColor(128, 0, 128));
    EXPECT_EQ(box.HotlineLink()->FontColor(), QColor(0, 128, 0));
    // No link leads to an address that does not exist: a link is shown only
    // with an address behind it.
    box.show();
    // The check holds whether or not an address is configured. The box has to be shown first,
    // since isVisible() is false for a child of a hidden window.
    for (TURLLabel *link : {box.OnlineLink(), box.HotlineLink()}) {
        EXPECT_EQ(link->isVisible(), !link->URL().isEmpty()) << link->objectName().toStdString();
        EXPECT_FALSE(link->URL().contains(QStringLiteral("example.")));
    }
    box.hide();

    // Clicks a plain label rather than a link: this closes the box as accepted and opens no
    // address.
    whenModal<TRlyHilfeInfoBox>([](TRlyHilfeInfoBox &dialog) {
        QTest::mouseClick(dialog.findChild<QLabel *>(QStringLiteral("lbl_Firma")), Qt::LeftButton);
    });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(NetworkDialogsTest, HelpContentsOpenOrAreReported)
{
    CreateObjects();
    StartMain();
    QStringList opened;
    // The recorder keeps toLocalFile(), which is empty for a URL that is not a file, so the later
    // check of the path also proves that a local file was requested.
    const UrlOpener previous = SetUrlOpener([&](const QUrl &url) {
        opened << url.toLocalFile();
        return true;
    });
    // No help installed: said in plain words, without a file path.
    messages.answer(mrOk, QStringLiteral("Die Hilfe ist auf diesem Rechner nicht installiert."));
    Item("miHilfeInhalt")->trigger();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.last().caption, "Hilfe");
    EXPECT_FALSE(messages.last().text.contains(u'/'));
    EXPECT_TRUE(opened.isEmpty());

    // The help file appears between the two triggers, so this also shows that its presence is
    // looked up at each call and not remembered from the first.
    folder.write(QStringLiteral("Help/index.html"), "<html></html>");
    Item("tbHilfeInhalt")->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().endsWith(QStringLiteral("Help/index.html")));
    // The recorder refers to the local list, so the previous opener is put back before that list
    // goes away.
    SetUrlOpener(previous);
}

TEST_F(NetworkDialogsTest, AboutBoxFromTheHelpMenu)
{
    CreateObjects();
    StartMain();
    bool shown = false;
    // If another dialog came up instead, the driver would close it without calling this function,
    // and shown would stay false.
    whenModal<TRlyHilfeInfoBox>([&](TRlyHilfeInfoBox &dialog) {
        shown = true;
        dialog.findChild<QPushButton *>(QStringLiteral("btn_OK"))->click();
    });
    Item("tbHilfeInfo")->trigger();
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace rdesk::test
