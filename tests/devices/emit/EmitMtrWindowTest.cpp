// The MTR window against a simulated MTR on a pseudo-terminal.

#include "EmitPeer.h"
#include "EmitTestData.h"

#include "devices/emit/EmitDriv.h"
#include "devices/emit/NavZielEmitSetMTR.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

QByteArray clock6(const QDateTime &t)
{
    return ClockBytes(t);
}

// The program's port settings name the peer's line.
class MtrWindowTest : public ::testing::Test
{
protected:
    // The port name is known only once the peer member has opened its line, so the settings are
    // written here in the body, before a test creates its window.
    MtrWindowTest() : peer(EmitPeer::Kind::MTR)
    {
        folder.write(QFileInfo(paths::settingsFile()).fileName(),
                     "[ComPort]\r\nV10Port=0\r\nV10PortName=" + peer.portName().toUtf8() + "\r\n");
    }

    // The name must be the object name of a QLineEdit in the window, since the pointer found is
    // used at once.
    QString field(TNavZielEmitSetMTRForm &w, const char *name)
    {
        return w.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    }
    QColor color(TNavZielEmitSetMTRForm &w, const char *name)
    {
        return w.findChild<QLineEdit *>(QString::fromLatin1(name))->palette().color(QPalette::Base);
    }

    TestFolder folder;
    ScriptedMessageService messages;
    EmitPeer peer;
};

} // namespace

TEST_F(MtrWindowTest, ShowsTheStatusWhenOpened)
{
    const QDateTime pc(QDate(2024, 5, 4), QTime(10, 15, 2, 45));
    // The PC clock stands still at the very moment the status carries, so the two agree to the
    // second and the milliseconds show as ",045".
    FixedClock clock(pc);
    ScopedClock scoped(&clock);
    peer.status = buildMTRStatus(14209, clock6(pc), 0, 120, 101);
    TNavZielEmitSetMTRForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    w.show();
    // Showing the window starts the read without a click; the id field filling up tells that the
    // answer has come.
    EXPECT_TRUE(eventually([&] { return !field(w, "fld_MTRId").isEmpty(); }));
    EXPECT_EQ(field(w, "fld_MTRId"), QStringLiteral("14209"));
    EXPECT_EQ(w.findChild<QPushButton *>(QStringLiteral("btn_PostenLesen"))->text(), QStringLiteral("&Lesen"));
    EXPECT_EQ(field(w, "fld_Anz"), QStringLiteral("20"));
    EXPECT_EQ(field(w, "fld_PCMs"), QStringLiteral(",045"));
    EXPECT_TRUE(field(w, "fld_CurrentTime").endsWith(QStringLiteral("10:15:02")));
    EXPECT_EQ(color(w, "fld_CurrentTime"), TNavZielEmitSetMTRForm::InOrderColor());
    EXPECT_EQ(color(w, "fld_BatteryStatus"), TNavZielEmitSetMTRForm::InOrderColor());
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"/ST"});

    // One second off and a weak battery: both shown as warnings.
    peer.status = buildMTRStatus(14209, clock6(pc.addSecs(-1)), 1, 0, 0);
    // The checks follow without waiting, so the click has to finish the read itself. The peer
    // answers from this same thread, which means the click must let events run meanwhile.
    w.btn_PostenLesenClick();
    EXPECT_EQ(color(w, "fld_CurrentTime"), TNavZielEmitSetMTRForm::WarningColor());
    EXPECT_EQ(color(w, "fld_BatteryStatus"), TNavZielEmitSetMTRForm::WarningColor());
    EXPECT_EQ(field(w, "fld_Anz"), QStringLiteral("0"));

    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + QStringLiteral("/emit_mtr_window.png")));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(MtrWindowTest, StoredChipsOnlyFromSensiblePackageNumbers)
{
    // Both ends count: 120 and 101 give 120 - 101 + 1 = 20, and 7 and 7 give 1. A newest number of
    // 0 means empty, whatever the oldest says. An invalid status, a newest below the oldest (5 and
    // 9) and an absurdly large span each give "?".
    const struct {
        bool valid;
        quint32 recent, oldest;
        const char *text;
    } cases[] = {
        {true, 120, 101, "20"},
        {true, 0, 55, "0"},
        {true, 7, 7, "1"},
        {false, 120, 101, "?"},
        {true, 4158629825u, 67, "?"}, // the real MTR4 status
        {true, 5, 9, "?"},
    };
    for (const auto &c : cases) {
        TEmitMTRStatus s;
        s.RecentPackage = c.recent;
        s.OldestPackage = c.oldest;
        EXPECT_EQ(TNavZielEmitSetMTRForm::StoredChipsText(s, c.valid), QString::fromLatin1(c.text))
            << c.recent << " " << c.oldest;
    }
    // The real status over the line.
    peer.status = emitCapture(QStringLiteral("mtr4_status.hex"));
    TNavZielEmitSetMTRForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    w.btn_PostenLesenClick();
    EXPECT_EQ(field(w, "fld_MTRId"), QStringLiteral("14209"));
    EXPECT_EQ(field(w, "fld_Anz"), QStringLiteral("?"));
}

TEST_F(MtrWindowTest, ActionsSetTheClockClearAndReadAgain)
{
    peer.status = buildMTRStatus(14209, clock6(QDateTime(QDate(2024, 5, 4), QTime(8, 0))), 0, 30, 1);
    TNavZielEmitSetMTRForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    w.findChild<QCheckBox *>(QStringLiteral("fld_SetClock"))->setChecked(false);
    w.findChild<QCheckBox *>(QStringLiteral("fld_ClearBackup"))->setChecked(false);
    w.btn_SetMTRClick();
    // Creating the window sends nothing by itself, and with both boxes off the button does no more
    // than read.
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"/ST"});

    w.findChild<QCheckBox *>(QStringLiteral("fld_SetClock"))->setChecked(true);
    w.findChild<QCheckBox *>(QStringLiteral("fld_ClearBackup"))->setChecked(true);
    // The peer sends whatever status the test has set; "/CL" empties only its stored records. The
    // emptied state is therefore put in place before the click.
    peer.status = buildMTRStatus(14209, clock6(QDateTime(QDate(2024, 5, 4), QTime(8, 0))), 0, 0, 0);
    w.btn_SetMTRClick();
    // The list keeps growing: entry 0 is from the first click, 1 to 3 are from the second. The
    // status comes last so that it shows the result of the other two. ASSERT stops here, as a
    // shorter list would be indexed past its end.
    ASSERT_EQ(peer.commands().size(), 4);
    EXPECT_TRUE(peer.commands()[1].startsWith("/SC"));
    EXPECT_EQ(peer.commands()[2], QByteArray("/CL"));
    EXPECT_EQ(peer.commands()[3], QByteArray("/ST"));
    EXPECT_EQ(field(w, "fld_Anz"), QStringLiteral("0"));
    EXPECT_TRUE(messages.shown().isEmpty());
}

TEST_F(MtrWindowTest, NoAnswerShowsNotReadyAndLeavesTheFields)
{
    peer.answers = false;
    TNavZielEmitSetMTRForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    // The answer is lined up before the click so that it is ready whenever the message comes up.
    messages.answer(mrOk, QStringLiteral("Emit MTR nicht bereit"));
    w.btn_PostenLesenClick();
    EXPECT_TRUE(eventually([&] { return messages.pendingAnswers() == 0; }));
    EXPECT_TRUE(field(w, "fld_MTRId").isEmpty()); // MTR id 0: nothing shown
    EXPECT_TRUE(w.StatusPanel(1).startsWith(QStringLiteral("Emit MTR nicht bereit  ")));
    // A failed read leaves the port closed, whereas after a good one it stays open, as the port
    // settings test relies on.
    EXPECT_FALSE(w.Driver()->PortOpen());
}

TEST_F(MtrWindowTest, OpenedModallyReadsAndIsFreedAfterwards)
{
    peer.status = buildMTRStatus(14209, clock6(QDateTime(QDate(2024, 5, 4), QTime(8, 0))), 0, 3, 1);
    QPointer<TNavZielEmitSetMTRForm> seen;
    // OpenMtrWindow returns only when the window is closed, so the checks are queued first and run
    // inside its modal loop; close() then lets it return.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(eventually([] { return qobject_cast<TNavZielEmitSetMTRForm *>(QApplication::activeModalWidget()); }));
        seen = qobject_cast<TNavZielEmitSetMTRForm *>(QApplication::activeModalWidget());
        if (!seen)
            return;
        EXPECT_TRUE(eventually([&] { return !field(*seen, "fld_MTRId").isEmpty(); }));
        EXPECT_EQ(field(*seen, "fld_Anz"), QStringLiteral("3"));
        seen->close();
    });
    QWidget owner;
    OpenMtrWindow(&owner);
    EXPECT_TRUE(seen.isNull()); // freed after the modal showing
    EXPECT_EQ(peer.commands(), QList<QByteArray>{"/ST"});
}

TEST_F(MtrWindowTest, PortSettingsFromTheWindow)
{
    peer.status = buildMTRStatus(14209, clock6(QDateTime(QDate(2024, 5, 4), QTime(8, 0))), 0, 3, 1);
    TNavZielEmitSetMTRForm w(nullptr, nullptr);
    ASSERT_TRUE(w.EnsureCreated());
    w.btn_PostenLesenClick();
    // The port must be open beforehand, or finding it closed after the dialog would prove nothing.
    ASSERT_TRUE(w.Driver()->PortOpen());
    QString shown;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(eventually([] { return QApplication::activeModalWidget() != nullptr; }));
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            // The name is copied while the dialog is up, because the dialog may be gone once
            // trigger() returns.
            shown = dialog->objectName();
            static_cast<QDialog *>(dialog)->reject();
        }
    });
    w.findChild<QAction *>(QStringLiteral("miCommCfg"))->trigger();
    EXPECT_EQ(shown, QStringLiteral("TComDrv32CfgForm"));
    EXPECT_FALSE(w.Driver()->PortOpen()); // closed for the dialog
    EXPECT_EQ(w.Driver()->Led()->Color(), QColor(Qt::red));
    // The port settings were saved on closing: the peer's line is kept.
    EXPECT_TRUE(folder.read(QFileInfo(paths::settingsFile()).fileName()).contains(peer.portName().toUtf8()));
}
