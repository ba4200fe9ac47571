/*
 * Drives the publish dialog and the interface dialog through their click handlers and checks what
 * they store, then compares the bytes TInterfaceFileOut writes. Both dialogs show the file name
 * the grid holds for the chosen format; OK checks the input and stores it in the grid, and the
 * interface dialog also stores its delimiters in TUrAppCfg and the settings file. A failed check
 * shows a message, so its answer has to be queued before OkClicked() is called, and a pending
 * count of 0 at the end shows that the messages really came.
 */
#include "report/InterfaceFile.h"
#include "report/InterfaceReport.h"
#include "report/PublishReport.h"
#include "report/RptGrids.h"

#include "data/AppCfgAllg.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// A file that cannot be opened reads as empty, which cannot pass for a match here because the
// expected contents are not empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void screenshot(QWidget &w, const QString &name)
{
    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    // Saving a picture does not create folders, so the target folder is made first.
    QDir().mkpath(dir);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.grab().save(dir + u'/' + name));
}

class DialogTest : public ::testing::Test
{
protected:
    DialogTest()
    {
        // The program name is global state; the destructor takes it back so that it does not leak
        // into other tests.
        paths::setProgramName(QStringLiteral("rdesk3"));
        // OK refuses a name whose folder is missing, so the folder of the HTML file has to exist.
        QDir(dir.path()).mkdir("web");
        grid.HTM = dir.file("web/erg.htm");
        grid.TXT = dir.file("erg.txt");
        grid.CSV = dir.file("erg.csv");
        grid.SSD = dir.file("erg.ssd");
        grid.XML = dir.file("erg.xml");
    }
    ~DialogTest() override { paths::setProgramName({}); }

    test::TestFolder dir;
    test::ScriptedMessageService messages;
    TReportGrid grid;
};

} // namespace

TEST_F(DialogTest, PublishShowsTheStoredNameOfEachFormat)
{
    grid.AsHTM = true;
    grid.HTMSepP = true;
    TPublishReportForm form(nullptr, &grid);
    EXPECT_TRUE(form.rb_HTM()->isChecked());
    EXPECT_EQ(form.fld_Dateiname()->text(), grid.HTM);
    EXPECT_TRUE(form.fld_SeitenTrennen()->isChecked());
    EXPECT_EQ(form.DialogSuffix(), QStringLiteral("html"));
    // Typed text lives in the field alone until OK. Changing the format overwrites the field with
    // the grid's name for the new format, so this edit gets lost.
    form.fld_Dateiname()->setText("nicht bestaetigt.htm");
    form.TxtClicked();
    EXPECT_EQ(form.fld_Dateiname()->text(), grid.TXT);
    EXPECT_FALSE(form.fld_SeitenTrennen()->isEnabled());
    EXPECT_EQ(form.DialogFilter(), QStringLiteral("Textdateien fuer Reports (*.txt)|*.txt"));
    form.HtmClicked();
    EXPECT_EQ(form.fld_Dateiname()->text(), grid.HTM); // the unconfirmed edit is gone
    screenshot(form, QStringLiteral("report_publish_dialog.png"));
}

TEST_F(DialogTest, PublishOkStoresOnlyTheShownFormat)
{
    grid.HTMSepP = true;
    TPublishReportForm form(nullptr, &grid);
    form.TxtClicked();
    // OK writes the field to the name of the chosen format: TXT becomes neu.txt, while HTM keeps
    // web/erg.htm.
    form.fld_Dateiname()->setText(dir.file("neu.txt"));
    form.fld_PublishToWeb()->setChecked(true);
    EXPECT_TRUE(runGuarded([&] { form.OkClicked(); }));
    EXPECT_FALSE(grid.AsHTM);
    EXPECT_EQ(grid.TXT, dir.file("neu.txt"));
    EXPECT_EQ(grid.HTM, dir.file("web/erg.htm"));
    EXPECT_TRUE(grid.HTMSepP); // "Seiten trennen" is no choice for text files
    EXPECT_TRUE(grid.PublishtoWeb);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(DialogTest, PublishCancelOnlyClearsTheUpload)
{
    // Cancel keeps the format and the names but turns a set upload flag off, so a cancelled dialog
    // leaves no upload requested.
    grid.PublishtoWeb = true;
    grid.AsHTM = true;
    TPublishReportForm form(nullptr, &grid);
    form.TxtClicked();
    form.fld_Dateiname()->setText(dir.file("x.txt"));
    form.AbbruchClicked();
    EXPECT_FALSE(grid.PublishtoWeb);
    EXPECT_TRUE(grid.AsHTM);
    EXPECT_EQ(grid.TXT, dir.file("erg.txt"));
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(DialogTest, PublishChecksTheFileName)
{
    TPublishReportForm form(nullptr, &grid);
    const struct
    {
        QString name;
        const char *message;
    } cases[] = {
        {"  ", "unvollstaendige Eingabe"},
        {"erg.htm", "Ordner nicht gefunden"}, // no folder given
        {dir.file("fehlt/erg.htm"), "Ordner nicht gefunden"},
    };
    for (const auto &c : cases) {
        // One form goes through the three cases in turn: a failed OK leaves it open to be
        // corrected and tried again. Two blanks count as no name at all.
        form.fld_Dateiname()->setText(c.name);
        messages.answer(mrOk, QString::fromLatin1(c.message));
        EXPECT_FALSE(runGuarded([&] { form.OkClicked(); })) << c.message;
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(DialogTest, InterfaceDialogFallsBackToCsvWithoutXml)
{
    TUrAppCfg cfg;
    // Type 2 is XML, which the fourth constructor argument below rules out, so the form starts
    // with CSV instead.
    grid.CSVType = 2;
    TInterfaceReportForm form(nullptr, false, &grid, false, &cfg);
    EXPECT_FALSE(form.rb_XML()->isEnabled());
    EXPECT_TRUE(form.rb_CSV()->isChecked());
    EXPECT_TRUE(form.IsCSV);
    EXPECT_TRUE(form.fld_CSVDelimiter()->isEnabled());
    EXPECT_EQ(form.fld_Dateiname()->text(), grid.CSV);
    EXPECT_EQ(form.fld_CSVDelimiter()->count(), 5);
    // The index comes from CSVDelim of a fresh TUrAppCfg, which is 1.
    EXPECT_EQ(form.fld_CSVDelimiter()->currentIndex(), 1);
    EXPECT_EQ(form.fld_CSVStringDelimiter()->itemText(2), QStringLiteral("Keins"));
    form.SsdClicked();
    form.rb_SSD()->setChecked(true);
    // Called after the button is checked, as the name and the enabled fields have to follow the
    // new choice.
    form.ShowFormat();
    EXPECT_FALSE(form.fld_CSVDelimiter()->isEnabled());
    EXPECT_EQ(form.fld_Dateiname()->text(), grid.SSD);
    screenshot(form, QStringLiteral("report_interface_dialog.png"));
}

TEST_F(DialogTest, InterfaceOwnDelimiterIsCheckedAndStoredWithTheSettings)
{
    TUrAppCfg cfg;
    TInterfaceReportForm form(nullptr, false, &grid, true, &cfg);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The last of the five entries stands for a delimiter of the user's own and unlocks the field
    // for its character.
    form.fld_CSVDelimiter()->setCurrentIndex(4);
    form.CSVDelimiterClicked();
    EXPECT_TRUE(form.fld_CSVDelimiterChar()->isEnabled());
    form.fld_CSVDelimiterChar()->setText(" "); // a blank counts as empty

    // Checks in order: the file name first, then the own delimiter, then the folder.
    form.fld_Dateiname()->setText("");
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_FALSE(runGuarded([&] { form.OkClicked(); }));
    EXPECT_TRUE(form.fld_Dateiname()->hasFocus());
    // This input has two faults, a blank delimiter and no folder. The message about incomplete
    // input and the focus on the delimiter show which check comes first.
    form.fld_Dateiname()->setText("ohne_ordner.csv");
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    EXPECT_FALSE(runGuarded([&] { form.OkClicked(); }));
    EXPECT_TRUE(form.fld_CSVDelimiterChar()->hasFocus());
    // With the delimiter mended, the missing folder is the one fault left.
    form.fld_CSVDelimiterChar()->setText(";");
    messages.answer(mrOk, QStringLiteral("Ordner nicht gefunden"));
    EXPECT_FALSE(runGuarded([&] { form.OkClicked(); }));

    form.fld_Dateiname()->setText(dir.file("neu.csv"));
    form.fld_ExcelFormat()->setChecked(true);
    form.fld_InterfaceToWeb()->setChecked(true);
    EXPECT_TRUE(runGuarded([&] { form.OkClicked(); }));
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(cfg.CSVDelim, 4);
    EXPECT_EQ(cfg.CSVDelimChar, QChar(u';'));
    EXPECT_TRUE(cfg.ExcelFormat);
    EXPECT_EQ(grid.CSV, dir.file("neu.csv"));
    EXPECT_EQ(grid.CSVType, 0);
    EXPECT_TRUE(grid.InterfacetoWeb);
    // The settings are in the file already.
    const IniFile ini(cfg.FileName);
    EXPECT_EQ(ini.readString("Files", "CSVDelim"), QStringLiteral("4"));
    EXPECT_EQ(ini.readString("Files", "CSVDelimChar"), QStringLiteral(";"));
}

TEST_F(DialogTest, InterfaceXmlStoresTheXmlFile)
{
    TUrAppCfg cfg;
    TInterfaceReportForm form(nullptr, false, &grid, true, &cfg);
    form.rb_XML()->setChecked(true);
    // The handler is called after XML has been checked and shows the name of the checked format,
    // here XML and not SSD.
    form.SsdClicked();
    EXPECT_EQ(form.fld_Dateiname()->text(), grid.XML);
    EXPECT_EQ(form.DialogSuffix(), QStringLiteral("xml"));
    form.fld_Dateiname()->setText(dir.file("liste.xml"));
    EXPECT_TRUE(runGuarded([&] { form.OkClicked(); }));
    EXPECT_EQ(grid.CSVType, 2);
    EXPECT_EQ(grid.XML, dir.file("liste.xml"));
    EXPECT_EQ(cfg.CSVDelim, 1); // delimiters only change with CSV
}

TEST_F(DialogTest, InterfaceImportModeNeedsAnExistingFile)
{
    TUrAppCfg cfg;
    grid.InterfacetoWeb = true;
    TInterfaceReportForm form(nullptr, true, &grid, false, &cfg);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ASCII-Schnittstellen-Datei importieren"));
    // The form has not been shown, so isVisible() would be false for any of its widgets;
    // isHidden() tells whether this one was hidden on purpose.
    EXPECT_TRUE(form.fld_InterfaceToWeb()->isHidden());
    form.fld_Dateiname()->setText(dir.file("fehlt.csv"));
    messages.answer(mrOk, QStringLiteral("Datei nicht gefunden"));
    EXPECT_FALSE(runGuarded([&] { form.OkClicked(); }));
    // Creating the file is what lets the same check pass on the second try.
    dir.write("da.csv", "x");
    form.fld_Dateiname()->setText(dir.file("da.csv"));
    EXPECT_TRUE(runGuarded([&] { form.OkClicked(); }));
    // Cancel clears the upload flag in import mode too, although the box for it is hidden.
    form.AbbruchClicked();
    EXPECT_FALSE(grid.InterfacetoWeb);
}

TEST_F(DialogTest, InterfaceFilesOfAnEmptyReportHoldTheirFrame)
{
    struct Case
    {
        // The numbers match CSVType of the grid: 0 is CSV and 2 is XML.
        int kind;
        QString header;
        QByteArray expected;
    };
    const Case cases[] = {
        {0, QStringLiteral("StNr;Name;"), "StNr;Name;\r\n"},
        {1, QString(), "\r\n"}, // an empty header line is written all the same
        {2, QString(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!DOCTYPE ResultList SYSTEM "
                       "\"IOFdata.dtd\">\r\n<ResultList>\r\n<IOFVersion version=\"2.0.3\" />\r\n</ResultList>\r\n"},
    };
    for (const Case &c : cases) {
        const QString file = dir.file(QStringLiteral("leer%1.txt").arg(c.kind));
        // Begin() writes the head, Finish() the closing part. For XML the third argument names
        // both the document type and the root element. The file is read back after Finish(), when
        // its content is complete.
        TInterfaceFileOut out(file, c.kind, QStringLiteral("ResultList"));
        out.Begin(c.header);
        out.Finish();
        EXPECT_EQ(readAll(file), c.expected) << c.kind;
    }

    TInterfaceFileOut csv(dir.file("teams.csv"), 0);
    csv.Begin(QStringLiteral("Name;"));
    csv.WriteRecord(QStringLiteral("\"M\u00FCller\";"));
    // An empty record is not skipped but gives a line with nothing but its line end.
    csv.WriteRecord(QString());
    csv.Finish();
    EXPECT_EQ(readAll(dir.file("teams.csv")), QByteArray("Name;\r\n\"M\xFCller\";\r\n\r\n"));

    // Letters Windows-1252 cannot hold are written as "?", and one warning
    // names their lines and the letters; XML writes them as references.
    messages.answer(mrOk, QStringLiteral("Zeile 3: Jiří (ř)"));
    TInterfaceFileOut czech(dir.file("czech.csv"), 0);
    czech.Begin(QStringLiteral("Name;"));
    czech.WriteRecord(QStringLiteral("\"Anna\";"));
    czech.WriteRecord(QStringLiteral("\"Jiří\";"));
    czech.Finish();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(readAll(dir.file("czech.csv")), QByteArray("Name;\r\n\"Anna\";\r\n\"Ji?\xED\";\r\n"));
    TInterfaceFileOut xml(dir.file("czech.xml"), 2, QStringLiteral("ResultList"));
    xml.Begin(QString());
    xml.WriteRecord(QStringLiteral("<Family>Jiří</Family>"));
    xml.Finish();
    // "ř" is U+0159, decimal 345, hence the reference &#345;. "í" exists in ISO-8859-1 and stays a
    // single byte. No answer is queued, as XML loses nothing and needs no warning.
    EXPECT_TRUE(readAll(dir.file("czech.xml")).contains("<Family>Ji&#345;\xED</Family>"));

    // A plain file takes the place of the folder, so opening a path below it fails whatever rights
    // the user has.
    dir.write("block", "file");
    try {
        // The constructor opens the file already, so the error comes before Begin(); FAIL() is
        // reached if nothing is thrown.
        TInterfaceFileOut bad(dir.file("block/x.csv"), 0);
        FAIL() << "opened";
    } catch (const EUserError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Datei konnte nicht geoeffnet werden: ")));
    }
}
