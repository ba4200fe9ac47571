// E-mail of a report to the clubs: each club's own page, the recipient
// dialog, and the sending window against a real SMTP server on the loopback
// address.
#include "../data/WKDatenFixture.h"
#include "ModalDriver.h"
#include "data/Help.h"
#include "frame/MailGenDlg.h"
#include "frame/PmEmailDefDlg.h"
#include "frame/PmEmailSend.h"
#include "frame/childfrm.h"

#include "data/AppCfgAllg.h"
#include "data/Credentials.h"
#include "data/LongLivedObjects.h"
#include "frame/BerAusw.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/NetTransfer.h"
#include "report/HTMLWrtr.h"
#include "report/RptFileOut.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"
#include "support/LocalServers.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// The loopback server is set up with this user and password, and job() fills in the same user, so
// a login fails just when a test passes another password.
const QString kUser = QStringLiteral("meldestelle");
// The destructor of the fixture searches files for this text. It has to stay a string that no
// page, layout or settings file would contain by chance.
const QString kPassword = QStringLiteral("Zq9+smtp#1");

// The title serves as both Name and Title. fieldId is the number by which buildReport later fills
// the column: 1 with SetHeaderCell, 2 and 3 with SetLineCell.
TRptLabel column(const QString &title, int fieldId, int pos, int width)
{
    TRptLabel l;
    l.Name = title;
    l.Title = title;
    l.FieldId = fieldId;
    l.Pos = pos;
    l.Width = width;
    return l;
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison of two
// results says little unless the content is checked too.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The decoded attachment of a received message and its file name.
QPair<QString, QByteArray> attachmentOf(const QByteArray &message)
{
    // The two headers must follow each other directly, with an empty line after them. The second
    // group takes in line breaks and ends at the first character outside the Base64 alphabet, such
    // as the hyphen that starts a MIME boundary.
    const QRegularExpression re(QStringLiteral(
        "Content-Disposition: attachment; filename=\"([^\"]+)\"\\r?\\nContent-Transfer-Encoding: base64\\r?\\n\\r?\\n([A-Za-z0-9+/=\\r\\n]+)"));
    // Latin-1 maps each byte to one character, so the message can be searched as text without a
    // decoding error, whatever its charset.
    const auto m = re.match(QString::fromLatin1(message));
    if (!m.hasMatch())
        return {};
    QByteArray b64 = m.captured(2).toLatin1();
    // Mail bodies wrap Base64 into lines; the breaks are not part of the data and go before
    // decoding.
    b64.replace("\r", "").replace("\n", "");
    return {m.captured(1), QByteArray::fromBase64(b64)};
}

// Gives the value of the first line that starts with the name and a colon, without the carriage
// return. A header that is missing gives an empty string, which the tests use as "not there". The
// name goes into the pattern unescaped, and a folded header gives its first line only.
QString headerOf(const QByteArray &message, const char *name)
{
    const QRegularExpression re(QStringLiteral("^%1: (.*?)\\r?$").arg(QLatin1String(name)),
                                QRegularExpression::MultilineOption);
    return re.match(QString::fromLatin1(message)).captured(1);
}

// A list window without tables whose report lists teams by club.
class TTeamsForm : public TChildForm
{
public:
    TTeamsForm() : TChildForm(nullptr, nullptr) {}
};

// Fixture for the way from report to mailbox: small in-memory tables take the place of an event,
// buildReport writes real HTML pages into a temporary folder, the form under test collects
// recipients from both, and the sending window delivers to a server on the loopback address. A
// test adds addresses and clubs first, then builds the report, then collects.
class Email : public ::testing::Test
{
protected:
    Email()
    {
        // The password store gets a temporary folder of its own, apart from dir. The dialog test
        // stores the password on purpose, and the destructor demands that no file below dir
        // contains it.
        credentials::setFile(secrets.filePath(QStringLiteral("credentials.ini")));
        // The next step reads the report folder from UrAppCfg, so the configuration has to exist
        // before the layout is installed.
        objects.CreateAppCfg();
        // the protocol layout the program ships
        EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, TPmEMailSendForm::HelpContextNr, 0));
        defineTables();
    }
    ~Email() override
    {
        // no password in any file of the program folder (event folders are below it)
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // This runs after each test of the fixture, also after one that stopped at a failed
        // ASSERT, so each way of sending or storing is covered without a check in the test itself.
        // Hidden files are included.
        while (it.hasNext()) {
            const QString path = it.next();
            EXPECT_FALSE(readAll(path).contains(kPassword.toUtf8())) << path.toStdString();
        }
        objects.Release();
        // The path is kept outside the fixture, and the folder it points to vanishes with the
        // member secrets, so it is reset here.
        credentials::setFile({});
    }

    // A club refers to up to three addresses by their IdNr, and a team to its club by ClubNr. The
    // recipients table gets its fields from the program's own function, so the tests read the
    // columns the program really fills.
    void defineTables()
    {
        for (const char *f : {"ClubNr", "AdressIdNr", "AdressIdNr2", "AdressIdNr3"})
            club.AddField(QString::fromLatin1(f), db::FieldType::Integer);
        club.AddField(QStringLiteral("Ort"), db::FieldType::String, 30);
        club.AddField(QStringLiteral("Abk"), db::FieldType::String, 10);
        club.Open();
        adress.AddField(QStringLiteral("IdNr"), db::FieldType::Integer);
        adress.AddField(QStringLiteral("Name"), db::FieldType::String, 24);
        adress.AddField(QStringLiteral("EMail"), db::FieldType::String, 40);
        adress.Open();
        teams.AddField(QStringLiteral("IdNr"), db::FieldType::Integer);
        teams.AddField(QStringLiteral("ClubNr"), db::FieldType::Integer);
        teams.Open();
        TChildForm::DefineRecipientsTable(recipients);
    }
    // The addresses go into AdressIdNr, AdressIdNr2 and AdressIdNr3 in list order: {5, 2, 3}
    // stores 5, then 2, then 3. The list may hold three numbers at most, as there are three field
    // names; with fewer, the remaining fields stay unset.
    void addClub(int nr, const QString &ort, const QList<int> &addresses)
    {
        club.Append();
        club.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(nr);
        club.FieldByName(QStringLiteral("Ort")).SetAsString(ort);
        club.FieldByName(QStringLiteral("Abk")).SetAsString(QStringLiteral("OLV"));
        const char *fields[] = {"AdressIdNr", "AdressIdNr2", "AdressIdNr3"};
        for (int i = 0; i < addresses.size(); ++i)
            club.FieldByName(QString::fromLatin1(fields[i])).SetAsInteger(addresses[i]);
        club.Post();
    }
    // The id is what addClub's list refers to. An empty mail is allowed and stands for a contact
    // who cannot be written to.
    void addAddress(int id, const QString &name, const QString &mail)
    {
        adress.Append();
        adress.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
        adress.FieldByName(QStringLiteral("Name")).SetAsString(name);
        adress.FieldByName(QStringLiteral("EMail")).SetAsString(mail);
        adress.Post();
    }
    // A report listing teams under one title row per group: {title, {team, club}...}.
    void buildReport(TTeamsForm &w, const QList<QPair<QString, QList<QPair<int, int>>>> &groups)
    {
        // The order is fixed: columns and file name, BuildReport, the rows, the layout, and the
        // HTML output last, because the output writes what the grid holds by then.
        TReportGrid &g = *w.ChildDBReport;
        g.Header.Add(QStringLiteral("Gruppe"), column(QStringLiteral("Gruppe"), 1, 0, 800));
        g.Line(1).Add(QStringLiteral("Team"), column(QStringLiteral("Team"), 2, 0, 300));
        g.Line(1).Add(QStringLiteral("Club"), column(QStringLiteral("Club"), 3, 400, 300));
        g.UseLine(1);
        // This name is the stem of the page files. The page of the first title row is
        // web/teams_0001.htm, that of the third web/teams_0003.htm.
        g.HTM = dir.file(QStringLiteral("web/teams.htm"));
        QDir().mkpath(dir.file(QStringLiteral("web")));
        w.ReportTitle = QStringLiteral("Meldeliste");
        w.BuildReport();
        // Each group opens with a title row, and with separate pages that row also starts a new
        // page file. The number of a page is therefore the position of its group in the list,
        // counted from 1.
        for (const auto &[title, rows] : groups) {
            QString t;
            g.NewHeaderRow(t);
            g.SetHeaderCell(t, title, 1, 0);
            g.AddTitleRow(t);
            for (auto [team, clubNr] : rows) {
                // The teams table is what leads from a team number in the report to its club, so
                // each listed team gets a row here as well.
                teams.Append();
                teams.FieldByName(QStringLiteral("IdNr")).SetAsInteger(team);
                teams.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(clubNr);
                teams.Post();
                QString r;
                g.NewLineRow(1, r);
                g.SetLineCell(1, r, QStringLiteral("Team %1").arg(team), 2, 0);
                g.SetLineCell(1, r, QStringLiteral("Club %1").arg(clubNr), 3, 0);
                g.AddLineRow(1, r);
                // ReportMemDB gets one record per line row, in the same order as the grid, and
                // none for a title row. Its IdNr says whom the line is about.
                w.ReportMemDB.Append();
                w.ReportMemDB.FieldByName(QStringLiteral("IdNr")).SetAsInteger(team);
                w.ReportMemDB.Post();
            }
        }
        // Splits the output at the title rows into one file per group, which is what lets a club
        // have a page of its own. It is set before the layout is computed and the files are
        // written.
        g.HTMSepP = true;
        g.CalcLayout();
        TRptHTMLFileout(w.ReportTitle, w.HTMLWriter, QStringLiteral("Staffel 2026"), &g).WriteFile();
    }
    // The recipients as (club, e-mail, page file content).
    QList<TMailRecipient> recipientList()
    {
        QList<TMailRecipient> list;
        // Collecting or an earlier reading can leave the cursor anywhere, so the walk starts by
        // moving to the first record.
        recipients.First();
        while (!recipients.Eof()) {
            TMailRecipient r;
            r.Name = recipients.FieldByName(QStringLiteral("Name")).AsString();
            r.EMail = recipients.FieldByName(QStringLiteral("EMail")).AsString();
            r.OrtAbk = recipients.FieldByName(QStringLiteral("OrtAbk")).AsString();
            r.HTMDatei = recipients.FieldByName(QStringLiteral("HTMDatei")).AsString();
            r.ClubNr = recipients.FieldByName(QStringLiteral("ClubNr")).AsInteger();
            list << r;
            recipients.Next();
        }
        return list;
    }
    // The password is a parameter so that a test can have the login refused; host and user always
    // fit the fixture's server. The recipients are taken as given, so a test may alter a page path
    // or build them by hand.
    TMailJob job(const QString &password, const QList<TMailRecipient> &to)
    {
        TMailJob j;
        j.Sender = QStringLiteral("meldung@staffel.example");
        j.Subject = QStringLiteral("Meldeliste für euren Verein");
        j.Text = {QStringLiteral("Hallo,"), QString(), QStringLiteral("anbei eure Meldungen.")};
        j.Account = {smtp.host(), 0, kUser, password};
        j.Recipients = to;
        return j;
    }

    // Members are built from top to bottom and destroyed in reverse, so the folders exist before
    // the objects and the server below and are removed after them.
    test::TestFolder dir;
    QTemporaryDir secrets;
    test::ScriptedMessageService messages;
    TLongLivedObjects objects;
    test::TestSmtpServer smtp{kUser, kPassword};
    db::MemTable club, adress, teams, recipients;
};

} // namespace

// Each club gets the page that lists it alone: a club missing from the club
// table does not shift the pages of the clubs after it, and a page shared by
// two clubs goes to neither.
TEST_F(Email, EachClubGetsOnlyItsOwnPage)
{
    addAddress(1, QStringLiteral("Anna Alt"), QStringLiteral("anna@a.example"));
    addAddress(2, QStringLiteral("Bert Berg"), QStringLiteral("bert@b.example"));
    addAddress(3, QStringLiteral("Cleo, Kassenwartin"), QStringLiteral("cleo@b.example"));
    addAddress(4, QStringLiteral("Dora Dorn"), QStringLiteral("dora@d.example"));
    // This contact has no mail and is the first one of Berg. He must drop out without taking
    // Berg's other two contacts with him.
    addAddress(5, QStringLiteral("Ohne Post"), QString());
    addClub(10, QStringLiteral("Aach"), {1});
    addClub(20, QStringLiteral("Berg"), {5, 2, 3});
    addClub(40, QStringLiteral("Dorf"), {4});
    TTeamsForm w;
    // The groups become pages 1 to 4. Club 10 is on pages 1 and 4, club 99 on page 2, club 20 on
    // page 3 alone, and club 40 on page 4 together with club 10.
    buildReport(w, {{QStringLiteral("Aach"), {{1, 10}, {2, 10}}},
                    {QStringLiteral("Unbekannt"), {{3, 99}}},       // club 99 is not in the club table
                    {QStringLiteral("Berg"), {{4, 20}}},
                    {QStringLiteral("Gemischt"), {{5, 40}, {6, 10}}}}); // Dorf shares its only page
    w.CollectClubRecipients(club, teams, adress, recipients);
    const QList<TMailRecipient> list = recipientList();
    // One contact of Aach, two of Berg and one of Dorf: clubs without a usable page keep their
    // rows, and the contact without mail has none.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].EMail, QStringLiteral("anna@a.example"));
    EXPECT_EQ(list[1].EMail, QStringLiteral("bert@b.example"));
    EXPECT_EQ(list[2].EMail, QStringLiteral("cleo@b.example"));
    EXPECT_EQ(list[3].EMail, QStringLiteral("dora@d.example"));
    // Aach appears on its own page and on the shared one: no file at all
    EXPECT_EQ(list[0].HTMDatei, QString());
    // Berg is the third group. Page 2 of the unknown club still counts; skipping it would hand
    // Berg the wrong file.
    EXPECT_EQ(list[1].HTMDatei, dir.file(QStringLiteral("web/teams_0003.htm")));
    EXPECT_EQ(list[2].HTMDatei, list[1].HTMDatei);
    EXPECT_EQ(list[3].HTMDatei, QString());
    const QByteArray berg = readAll(list[1].HTMDatei);
    EXPECT_TRUE(berg.contains("Team 4"));
    // Team 3 stands on the page before Berg's, so it would show up here if the pages were shifted
    // by one.
    EXPECT_FALSE(berg.contains("Team 3"));

    // the fees report: ReportMemDB holds club numbers, one page per club
    TTeamsForm fees;
    // buildReport appends to the shared teams table, so the rows of the first report have to go
    // before the second one is built.
    teams.EmptyTable();
    // Both numbers of a pair are the club number here, since the first one goes into ReportMemDB,
    // where the fees report expects clubs and not teams.
    buildReport(fees, {{QStringLiteral("Aach"), {{10, 10}}}, {QStringLiteral("Berg"), {{20, 20}}}});
    fees.CollectFeeRecipients(club, teams, adress, recipients);
    const QList<TMailRecipient> feeList = recipientList();
    // One contact of Aach and two of Berg. Dorf is not in this report, and the four rows of the
    // first collection must be gone.
    ASSERT_EQ(feeList.size(), 3);
    EXPECT_EQ(feeList[0].HTMDatei, dir.file(QStringLiteral("web/teams_0001.htm")));
    EXPECT_EQ(feeList[1].HTMDatei, dir.file(QStringLiteral("web/teams_0002.htm")));
}

// Two clubs listed on one page: neither gets a mail, and the protocol says
// why for each of them.
TEST_F(Email, AClubWithoutAPageOfItsOwnGetsARowThatSaysSo)
{
    ASSERT_TRUE(smtp.running());
    addAddress(1, QStringLiteral("Anna Alt"), QStringLiteral("anna@a.example"));
    addAddress(2, QStringLiteral("Bert Berg"), QStringLiteral("bert@b.example"));
    addClub(10, QStringLiteral("Aach"), {1});
    addClub(20, QStringLiteral("Berg"), {2});
    TTeamsForm w;
    buildReport(w, {{QStringLiteral("Aach und Berg"), {{1, 10}, {2, 20}}}});
    w.CollectClubRecipients(club, teams, adress, recipients);
    const QList<TMailRecipient> to = recipientList();
    ASSERT_EQ(to.size(), 2);

    TPmEMailSendForm send(nullptr, job(kPassword, to));
    ASSERT_TRUE(send.EnsureCreated());
    ASSERT_TRUE(send.LoadProtocolLayout());
    send.show();
    // The message box opens inside SendAll, so its answer is queued beforehand, together with a
    // part of the text it has to show.
    messages.answer(mrOk, QStringLiteral("Keine EMail wurde verschickt"));
    send.SendAll();
    EXPECT_EQ(send.SentCount(), 0);
    EXPECT_EQ(send.FailedCount(), 2);
    const QStringList reasons =
        send.ProtocolRows().filter(QStringLiteral("*** Dieser Verein hat keine eigene Seite im Bericht"));
    // The rows are counted per recipient: both clubs get the reason, not just the first one found
    // on the shared page.
    EXPECT_EQ(reasons.size(), 2);
    EXPECT_TRUE(smtp.messages().isEmpty());
}

// Three clubs, three messages, each with its own club's page attached; a
// page that cannot be read gives one failure row and the others still go.
TEST_F(Email, EveryClubReceivesItsOwnPage)
{
    ASSERT_TRUE(smtp.running());
    addAddress(1, QStringLiteral("Anna Alt"), QStringLiteral("anna@a.example"));
    addAddress(2, QStringLiteral("Müller, Bert"), QStringLiteral("bert@b.example"));
    addAddress(3, QStringLiteral("Cleo Clausen"), QStringLiteral("cleo@c.example"));
    addAddress(4, QStringLiteral("Dora Dorn"), QStringLiteral("dora@d.example"));
    addClub(10, QStringLiteral("Aach"), {1});
    addClub(20, QStringLiteral("Berg"), {2});
    addClub(30, QStringLiteral("Celle"), {3});
    addClub(40, QStringLiteral("Dorf"), {4});
    TTeamsForm w;
    buildReport(w, {{QStringLiteral("Aach"), {{1, 10}}}, {QStringLiteral("Berg"), {{2, 20}, {3, 20}}},
                    {QStringLiteral("Celle"), {{4, 30}}}, {QStringLiteral("Dorf"), {{5, 40}}}});
    w.CollectClubRecipients(club, teams, adress, recipients);
    QList<TMailRecipient> to = recipientList();
    ASSERT_EQ(to.size(), 4);
    // The path is changed after collecting, so the recipient is a valid one up to the moment the
    // sending window tries to read the page.
    to[3].HTMDatei = dir.file(QStringLiteral("web/fehlt.htm")); // Dorf's page is gone

    TPmEMailSendForm send(nullptr, job(kPassword, to));
    ASSERT_TRUE(send.EnsureCreated());
    ASSERT_TRUE(send.LoadProtocolLayout());
    send.show();
    messages.answer(mrOk, QStringLiteral("Vergessen Sie nicht"));
    send.SendAll();
    EXPECT_EQ(send.SentCount(), 3);
    EXPECT_EQ(send.FailedCount(), 1);
    EXPECT_EQ(messages.last().caption, QStringLiteral("EMails wurden verschickt"));
    EXPECT_TRUE(messages.last().text.contains(QStringLiteral("3")));
    // The bar has to reach its end although one of the four recipients failed, so failures count
    // as progress too.
    EXPECT_EQ(send.pb_Status()->value(), send.pb_Status()->maximum());
    EXPECT_FALSE(send.Session().Connected());
    const QStringList rows = send.ProtocolRows();
    EXPECT_EQ(rows.filter(QStringLiteral("*** ")).size(), 1);
    // A search of a string list by pattern must match the whole row, so this finds the first row
    // that begins with the three stars.
    const int failedRow = int(rows.indexOf(QRegularExpression(QStringLiteral("\\*\\*\\* .*"))));
    // Zero is refused as well as -1 for "not found", because the row before this one is read next.
    ASSERT_GT(failedRow, 0);
    EXPECT_TRUE(rows[failedRow - 1].contains(QStringLiteral("dora@d.example")));

    // The server may file the last message a little after SendAll has returned, so the test waits
    // for the third one and does not look just once.
    ASSERT_TRUE(test::eventually([&] { return smtp.messages().size() == 3; }));
    const QList<QByteArray> received = smtp.messages();
    for (int clubIndex = 0; clubIndex < 3; ++clubIndex) {
        const TMailRecipient &r = to[clubIndex];
        // The message is looked up by its recipient, so the test does not depend on the order of
        // arrival.
        const auto it = std::find_if(received.begin(), received.end(), [&](const QByteArray &m) {
            return headerOf(m, "To").contains(r.EMail);
        });
        ASSERT_NE(it, received.end()) << r.EMail.toStdString();
        const auto [name, bytes] = attachmentOf(*it);
        EXPECT_EQ(name, QFileInfo(r.HTMDatei).fileName());
        EXPECT_EQ(bytes, readAll(r.HTMDatei));
        // Equal bytes alone would also hold for two empty results; the club's own text shows that
        // a real page was sent.
        EXPECT_TRUE(bytes.contains(QStringLiteral("Club %1").arg(r.ClubNr).toLatin1()));
        // The club numbers all have two digits, so none is the beginning of another and a plain
        // text search cannot mix them up.
        for (int other : {10, 20, 30, 40}) {
            if (other != r.ClubNr) {
                EXPECT_FALSE(bytes.contains(QStringLiteral("Club %1").arg(other).toLatin1()));
            }
        }
        EXPECT_FALSE(headerOf(*it, "Date").isEmpty());
        EXPECT_FALSE(headerOf(*it, "Message-ID").isEmpty());
    }
    // a name with a comma stays one quoted address
    const auto bert = std::find_if(received.begin(), received.end(),
                                   [](const QByteArray &m) { return headerOf(m, "To").contains("bert@"); });
    ASSERT_NE(bert, received.end());
    // The whole name is one encoded word in UTF-8 and Base64. Its comma is hidden in the encoding
    // and cannot be taken for the separator between two addresses.
    EXPECT_EQ(headerOf(*bert, "To"), QStringLiteral("=?UTF-8?B?%1?= <bert@b.example>")
                                         .arg(QString::fromLatin1(QStringLiteral("Müller, Bert").toUtf8().toBase64())));
    send.resize(760, 420);
    // Saving an image does not create missing folders, so the folder is made first.
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(send.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/email_send_protocol.png")));
}

// With a wrong password the window shows the refusal and then the closing notice, writes the
// refusal into its protocol as well, and hands no message to the server.
TEST_F(Email, RefusedLoginGivesItsTextAndSendsNothing)
{
    ASSERT_TRUE(smtp.running());
    TMailRecipient r{QStringLiteral("Anna Alt"), QStringLiteral("anna@a.example"), QStringLiteral("Aach OLV"),
                     dir.write(QStringLiteral("a.htm"), "<html>a</html>"), 10};
    TPmEMailSendForm send(nullptr, job(QStringLiteral("falsch"), {r}));
    ASSERT_TRUE(send.EnsureCreated());
    ASSERT_TRUE(send.LoadProtocolLayout());
    messages.answer(mrOk, QStringLiteral("Zugang zur Web Site verweigert"));
    messages.answer(mrOk, QStringLiteral("Keine EMail wurde verschickt"));
    send.SendAll();
    // No answer left over means that both boxes, the refusal and the closing notice, really
    // appeared.
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(messages.last().caption, QStringLiteral("Fehler"));
    EXPECT_EQ(send.SentCount(), 0);
    EXPECT_TRUE(send.ProtocolRows().contains(QStringLiteral("*** Zugang zur Web Site verweigert")));
    EXPECT_TRUE(smtp.messages().isEmpty());
}

// "Abbruch" while sending: the remaining recipients get failure rows, the
// end rows and the closing notice still come.
TEST_F(Email, AbbruchLeavesFailureRowsForTheRest)
{
    ASSERT_TRUE(smtp.running());
    // One page serves all three recipients. They are built by hand here, so the rule that a shared
    // page goes to nobody, which belongs to collecting, does not come into play.
    const QString page = dir.write(QStringLiteral("a.htm"), "<html>a</html>");
    QList<TMailRecipient> to;
    for (int i = 1; i <= 3; ++i)
        to << TMailRecipient{QStringLiteral("Club %1").arg(i), QStringLiteral("c%1@x.example").arg(i),
                             QString(), page, i};
    TPmEMailSendForm send(nullptr, job(kPassword, to));
    ASSERT_TRUE(send.EnsureCreated());
    ASSERT_TRUE(send.LoadProtocolLayout());
    // There is nothing to stop before SendAll starts; the end of the test checks that the button
    // is off again afterwards.
    EXPECT_FALSE(send.btn_Abort()->isEnabled());
    // "Abbruch" as soon as the first protocol row of a recipient shows
    QObject::connect(send.ChildDBReport, &TReportGrid::rowsAppended, &send, [&] {
        // This runs inside SendAll, while a row is being added. The "@" tells a recipient's row
        // from the opening rows of the protocol, so the click falls after the first recipient is
        // named but before a mail counts as sent.
        if (send.Busy() && send.btn_Abort()->isEnabled() && send.ProtocolRows().last().contains(u'@'))
            send.btn_Abort()->click();
    });
    messages.answer(mrOk, QStringLiteral("EMails senden wurde abgebrochen"));
    messages.answer(mrOk, QStringLiteral("Keine EMail wurde verschickt"));
    send.SendAll();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(send.SentCount(), 0);
    EXPECT_EQ(send.FailedCount(), 3);
    // One more than the three failed recipients: the protocol has a further row with stars when
    // sending is broken off.
    EXPECT_EQ(send.ProtocolRows().filter(QStringLiteral("*** ")).size(), 4);
    EXPECT_TRUE(send.ProtocolRows().filter(QStringLiteral("EMails verschicken Ende")).size() == 1);
    EXPECT_FALSE(send.Busy());
    EXPECT_FALSE(send.btn_Abort()->isEnabled());
}

// The dialog refuses to close without a password; once complete, it passes the selected rows on as
// a job, stores the account, and writes the subject into the report's layout file.
TEST_F(Email, RecipientDialogChecksStoresAndGivesTheSelectedRows)
{
    recipients.Open();
    // The rows are added backwards, 3 to 1, so the order by club number checked below cannot come
    // from the order of entry.
    for (int i = 3; i >= 1; --i) {
        recipients.Append();
        recipients.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Kontakt %1").arg(i));
        recipients.FieldByName(QStringLiteral("EMail")).SetAsString(QStringLiteral("k%1@x.example").arg(i));
        recipients.FieldByName(QStringLiteral("OrtAbk")).SetAsString(QStringLiteral("Ort %1").arg(i));
        recipients.FieldByName(QStringLiteral("HTMDatei")).SetAsString(dir.file(QStringLiteral("p%1.htm").arg(i)));
        recipients.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(i);
        recipients.Post();
    }
    UrAppCfg->SMTPHost = smtp.host();
    TReportGrid grid;
    grid.LayoutFile = UrAppCfg->ReportDir + QStringLiteral("/009000001.rpf");
    grid.EMailSubject = QStringLiteral("Ergebnisse");
    grid.EMailText = {QStringLiteral("Hallo")};
    TPmEmailDefForm form(nullptr, &grid, recipients);
    // Selected and total: the dialog opens with all recipients selected.
    EXPECT_EQ(form.fr_Adressen()->CounterText(), QStringLiteral("3/3"));
    EXPECT_EQ(form.fld_EMailBetreff()->text(), QStringLiteral("Ergebnisse"));
    form.fld_EMailAbsender()->setText(QStringLiteral("meldung@staffel.example"));
    form.fld_SMTPUsername()->setText(kUser);
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe")); // no password
    // runGuarded returns false when the handler broke off, which is how a refused OK shows; the
    // dialog stays usable for the second try.
    EXPECT_FALSE(runGuarded([&] { form.OkClicked(); }));
    form.fld_SMTPPAssword()->setText(kPassword);
    // Deselects the second row, counted from 0, which is club 2 once the rows are sorted. Clubs 1
    // and 3 remain for the job.
    form.fr_Adressen()->Grid()->GridMouseDown(1, {});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(form.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/email_recipients_dialog.png")));
    EXPECT_TRUE(runGuarded([&] { form.OkClicked(); }));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const TMailJob j = form.Job();
    ASSERT_EQ(j.Recipients.size(), 2);
    EXPECT_EQ(j.Recipients[0].ClubNr, 1); // sorted by club number
    EXPECT_EQ(j.Recipients[1].ClubNr, 3);
    EXPECT_EQ(j.Account.password, kPassword);
    EXPECT_EQ(UrAppCfg->SMTPPassword, kPassword);
    // The stored password is looked up by service, host and user. It is found here and, as the
    // destructor checks, in no file of the program folder.
    EXPECT_EQ(credentials::password(QStringLiteral("SMTP"), smtp.host(), kUser), kPassword);
    // A fresh grid is used for reading back, so the subject can have come from nowhere but the
    // layout file.
    TReportGrid back;
    ASSERT_TRUE(back.LoadLayout(grid.LayoutFile));
    EXPECT_EQ(back.EMailSubject, QStringLiteral("Ergebnisse"));
}

// The command of a list window: pages written, recipients collected, the
// recipient dialog confirmed, the sending window sends and is closed.
TEST_F(Email, SendEMailsRunsTheDialogsAndEachClubGetsItsPage)
{
    ASSERT_TRUE(smtp.running());
    addAddress(1, QStringLiteral("Anna Alt"), QStringLiteral("anna@a.example"));
    addAddress(2, QStringLiteral("Bert Berg"), QStringLiteral("bert@b.example"));
    addClub(10, QStringLiteral("Aach"), {1});
    addClub(20, QStringLiteral("Berg"), {2});
    // Unlike in job(), host and port are set separately here, as the command takes its account
    // from the configuration.
    UrAppCfg->SMTPHost = QStringLiteral("127.0.0.1");
    UrAppCfg->SMTPPort = smtp.port();
    UrAppCfg->SMTPUser = kUser;
    UrAppCfg->SMTPPassword = kPassword;
    UrAppCfg->SMTPFrom = QStringLiteral("meldung@staffel.example");
    TTeamsForm w;
    ASSERT_TRUE(w.EnsureCreated());
    buildReport(w, {{QStringLiteral("Aach"), {{1, 10}}}, {QStringLiteral("Berg"), {{2, 20}, {3, 20}}}});
    w.ChildDBReport->LayoutFile = UrAppCfg->ReportDir + QStringLiteral("/009000001.rpf");
    w.ChildDBReport->EMailSubject = QStringLiteral("Meldungen");
    w.ChildDBReport->EMailText = {QStringLiteral("Hallo")};
    w.AskPublishDialog = false;
    // SendEMails does not return while its dialog is open, so the click on OK has to be arranged
    // before the call. runGuarded keeps an exception of the handler from escaping into the Qt
    // event loop.
    test::whenModal<TPmEmailDefForm>([](TPmEmailDefForm &dialog) { runGuarded([&] { dialog.OkClicked(); }); });
    // the sending window closes when it is done
    QTimer poll;
    // The timer fires in the event loop of the sending window, inside SendEMails, and closes the
    // window so that the call can return. Not being busy is not enough, since that also holds
    // before sending starts; the two recipients must be counted as sent or failed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *send = qobject_cast<TPmEMailSendForm *>(top))
                if (!send->Busy() && send->SentCount() + send->FailedCount() == 2)
                    send->close();
    });
    poll.start(20);
    messages.answer(mrOk, QStringLiteral("Vergessen Sie nicht"));
    w.SendEMails(9000, club, teams, adress, recipients);
    poll.stop();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_TRUE(test::eventually([&] { return smtp.messages().size() == 2; }));
    // The messages may come in either order, so each one is judged by its recipient. Team 3 is the
    // second line of Berg's page and Team 1 is on Aach's.
    for (const QByteArray &m : smtp.messages()) {
        const bool toBert = headerOf(m, "To").contains(QStringLiteral("bert@"));
        const QByteArray page = attachmentOf(m).second;
        EXPECT_TRUE(page.contains(toBert ? "Team 3" : "Team 1"));
        EXPECT_FALSE(page.contains(toBert ? "Team 1" : "Team 3"));
        EXPECT_EQ(headerOf(m, "Subject"), QStringLiteral("Meldungen"));
    }
}

// ---- Address lists for the desktop mail program ----------------------------------------------
namespace {

// Unlike the fixture above, this one creates and opens a real event, whose tables connect clubs,
// teams and runners with their addresses.
class MailGen : public test::WKDatenFixture
{
protected:
    MailGen()
    {
        // The data object comes first, then the event folder, then opening it; the rows below go
        // into the tables of that folder.
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        const QString ev = eventFolder(1);
        const auto adr = [&](int id, const char *name, const char *mail) {
            (void)id; // numbered 1, 2, ... in this order
            addRow(ev, QStringLiteral("Adress"), {{QStringLiteral("Name"), QString::fromUtf8(name)},
                                                 {QStringLiteral("EMail"), QString::fromUtf8(mail)}});
        };
        adr(1, "Läufer Eins", "l1@x.example");
        adr(2, "Ohne", "");
        adr(3, "Kasse A", "kasse@a.example");
        adr(4, "Sport A", "sport&co@a.example");
        adr(5, "Waise", "waise@x.example");
        // The club refers to addresses 3, 2 and 4. Number 2 has no mail, so two addresses are left
        // for the list.
        addRow(ev, QStringLiteral("Club"), {{QStringLiteral("ClubNr"), 7}, {QStringLiteral("Ort"), QStringLiteral("Aach")},
                                            {QStringLiteral("Abk"), QStringLiteral("OLV")}, {QStringLiteral("AdressIdNr"), 3},
                                            {QStringLiteral("AdressIdNr2"), 2}, {QStringLiteral("AdressIdNr3"), 4}});
        // This team is the link for the runner below: StIdNr 1 of the runner points to IdNr 1
        // here, and the runner's AdressIdNr leads to the first address.
        addRow(ev, QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), 1}, {QStringLiteral("ClubNr"), 7}});
        addRow(ev, QStringLiteral("TeilnSt"), {{QStringLiteral("StIdNr"), 1},
                                              {QStringLiteral("LNr"), 1}, {QStringLiteral("AdressIdNr"), 1}});
        // a runner whose team is missing contributes nothing
        addRow(ev, QStringLiteral("TeilnSt"), {{QStringLiteral("StIdNr"), 9},
                                              {QStringLiteral("LNr"), 1}, {QStringLiteral("AdressIdNr"), 5}});
    }
};

} // namespace

// The dialog turns the selected addresses into one mailto link. The test goes through clubs with
// BCC, runners with a direct recipient, and finally an empty selection, which is refused with a
// message.
TEST_F(MailGen, LinksOfClubAndRunnerAddresses)
{
    QList<QUrl> opened;
    // The links are recorded and no mail program starts. Returning true reports each link as
    // opened, so OK takes its normal way.
    const UrlOpener previous = SetUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    {
        TMailGenForm form(nullptr);
        EXPECT_EQ(form.fr_Adressen()->CounterText(), QStringLiteral("2/2"));
        // Each address is followed by a comma, also the last one. The "&" inside an address
        // becomes %26, because a bare one would begin the next parameter of the link.
        EXPECT_EQ(form.MailtoText(), QStringLiteral("mailto:?BCC=kasse@a.example,sport%26co@a.example,"));
        // Setting a radio button from code does not emit its clicked signal, so the handler that
        // reloads the list is called by hand.
        form.rb_TypTeiln()->setChecked(true);
        form.TypClicked();
        // Just the runner with an existing team counts; the one who points to team 9 adds no
        // address.
        EXPECT_EQ(form.fr_Adressen()->CounterText(), QStringLiteral("1/1"));
        form.fld_An()->setChecked(true);
        EXPECT_TRUE(runGuarded([&] { form.OkClicked(); }));
        ASSERT_EQ(opened.size(), 1);
        // With this option the address stands directly after "mailto:" and not in a BCC parameter.
        EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), QStringLiteral("mailto:l1@x.example,"));
        // With everything selected, this button clears the selection, so the next request for the
        // link finds no address.
        form.fr_Adressen()->btn_AllesClick();
        messages.answer(mrOk, QStringLiteral("Keine Adresse ausgewaehlt"));
        EXPECT_EQ(form.MailtoText(), QString());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        EXPECT_TRUE(form.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/email_mailgen.png")));
    }
    SetUrlOpener(previous);
}
