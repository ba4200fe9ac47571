/*
 * Checks label layouts from their .lmf files through the sheet geometry to the printed page, and
 * the dialogs that choose and edit them. A TLabelLayout holds fields and sheet settings; a
 * TLabelPrintOut works on a pointer to it, collects values through NextLabel and SetField, and
 * places them in Print. Tests that print name a PDF file as the printer and read it back with
 * pdftotext and pdffonts, so both tools must be installed. The dialog tests find their folder
 * through the global UrAppCfg, which their fixture sets and clears.
 */
#include "report/PmLabels.h"

#include "platform/IniFile.h"
#include "report/RptMetrics.h"

#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// Gives the standard output, or an empty string when the tool cannot be started or needs more than
// 30 seconds. The exit code is not looked at, so a missing tool shows up as missing pages or
// fonts.
QString runTool(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList pdfPages(const QString &file)
{
    QStringList pages = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")})
                            .split(u'\f');
    // pdftotext ends each page with a form feed, so two pages split into three parts, the last one
    // empty. Only that one part is dropped: an empty last page still counts.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The general part is put in as it stands, so each of its lines must bring its own line end.
// Fields are numbered from Field0.
QByteArray lmf(const QByteArray &general, const QList<QByteArray> &fields)
{
    QByteArray text = "[General]\r\n" + general + "[Printer]\r\nName=\r\nOrientation=0\r\n[FieldList]\r\n";
    for (int i = 0; i < fields.size(); ++i)
        text += "Field" + QByteArray::number(i) + "=" + fields[i] + "\r\n";
    return text;
}

TLabelFeld field(int id, int x, int y, int w, const QString &text = {})
{
    TLabelFeld f;
    f.FieldId = id;
    f.X = x;
    f.Y = y;
    f.W = w;
    f.Text = text;
    return f;
}

// An A4 page without unprintable margins at 1200 dpi.
TPrinterPage a4Page()
{
    TPrinterPage p;
    // 1200 / 25.4 gives about 47.24 pixels per millimetre: 210 mm become 9921 pixels and 297 mm
    // 14031.
    p.PxPerMmX = p.PxPerMmY = 1200 / 25.4;
    p.PhysWidth = p.PrintWidth = RoundHalfEven(210 * p.PxPerMmX);
    p.PhysHeight = p.PrintHeight = RoundHalfEven(297 * p.PxPerMmY);
    return p;
}

} // namespace

// V97 puts the caption first, then X, Y, width, alignment, field id, font size and style; V98 has
// name, text, field id, X, Y, width and alignment. When a data field is written back, the id takes
// the place of the caption in V97 ("Start-Nr." becomes "5"), and the text is left empty in V98.
TEST(LabelLayoutTest, FileVersionsReadAndWriteBack)
{
    test::TestFolder dir;
    struct Case
    {
        const char *name;
        QByteArray general;
        QByteArray line;          // a data field with id 5 at 10/20, 30 mm
        // Without a Ver key the file is read as V97, and without a Name key its file name serves
        // as the name.
        QString expectVer;
        QString expectName;
        QByteArray expectWritten; // the field line written back
    } cases[] = {
        {"v97", "Name=Adressen\r\nVer=V97\r\n", "\"Start-Nr.\",10,20,30,2,5,14,1", "V97", "Adressen",
         "Field0=\"5\",10,20,30,2,5,14,1"},
        {"noVer", "Rows=2\r\n", "\"x\",10,20,30,2,5,0,0", "V97", "noVer.lmf", "Field0=\"5\",10,20,30,2,5,0,0"},
        {"v98", "Name=Neu98\r\nVer=V98\r\n", "StNr,\"alt\",5,10,20,30,2,", "V98", "Neu98",
         "Field0=StNr,\"\",5,10,20,30,2,"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.write(QString::fromLatin1(c.name) + ".lmf", lmf(c.general, {c.line}));
        TLabelLayout layout(file);
        ASSERT_EQ(layout.FileName, file);
        EXPECT_EQ(layout.Ver, c.expectVer);
        EXPECT_EQ(layout.Name, c.expectName);
        ASSERT_EQ(layout.Fields.size(), 1);
        const TLabelFeld &f = layout.Fields[0];
        EXPECT_EQ(std::tuple(f.FieldId, f.X, f.Y, f.W, int(f.Align)), std::tuple(5, 10, 20, 30, 2));
        ASSERT_TRUE(layout.SaveToFile());
        const QByteArray written = dir.read(QString::fromLatin1(c.name) + ".lmf");
        EXPECT_TRUE(written.contains("Ver=" + c.expectVer.toLatin1())) << written.constData();
        EXPECT_TRUE(written.contains(c.expectWritten)) << written.constData();
        TLabelLayout again(file);
        EXPECT_EQ(again.Ver, c.expectVer);
        EXPECT_EQ(again.Fields.size(), 1);
    }
}

TEST(LabelLayoutTest, V97OwnFontFromSizeAndStyleCode)
{
    test::TestFolder dir;
    // The last two numbers are point size and style: 16,1 is bold at 16 pt, 0,2 is italic in the
    // default size, and 0,0 gives the field no font of its own.
    const QString file = dir.write("f.lmf", lmf("Ver=V97\r\n", {"\"a\",1,2,3,0,0,16,1", "\"b\",1,3,3,0,0,0,2",
                                                               "\"c\",1,4,3,0,0,0,0"}));
    TLabelLayout layout(file);
    ASSERT_EQ(layout.Fields.size(), 3);
    ASSERT_TRUE(layout.Fields[0].Font && layout.Fields[1].Font);
    EXPECT_EQ(layout.Fields[0].Font->font.pointSize(), 16);
    EXPECT_TRUE(layout.Fields[0].Font->font.bold());
    EXPECT_TRUE(layout.Fields[1].Font->font.italic());
    EXPECT_EQ(layout.Fields[1].Font->font.pointSize(), layout.DefaultFont.font.pointSize());
    EXPECT_FALSE(layout.Fields[2].Font);
}

TEST(LabelLayoutTest, FixedTextWithQuoteAndCommaReadsBackAsWritten)
{
    test::TestFolder dir;
    for (const char *ver : {"V97", "V98"}) {
        SCOPED_TRACE(ver);
        TLabelLayout layout;
        layout.Ver = QString::fromLatin1(ver);
        // The first text holds quote, comma, quote, the very sequence that ends one entry and
        // starts the next, and the second begins with a comma. Field id 0 marks fixed text, which
        // is written out in full.
        layout.Fields = {field(0, 1, 5, 40, QStringLiteral("Ziel \",\" Start, \"A\"")), field(0, 1, 9, 40, ",x")};
        const QString file = dir.file(QStringLiteral("q") + layout.Ver + ".lmf");
        ASSERT_TRUE(layout.SaveToFile(file));
        TLabelLayout again(file);
        ASSERT_FALSE(again.FileName.isEmpty());
        ASSERT_EQ(again.Fields.size(), 2);
        EXPECT_EQ(again.Fields[0].Text, QStringLiteral("Ziel \",\" Start, \"A\""));
        EXPECT_EQ(again.Fields[1].Text, QStringLiteral(",x"));
    }
}

TEST(LabelLayoutTest, FieldsReadInFileOrderAndBadLinesMarkNotLoaded)
{
    test::TestFolder dir;
    // A gap in the numbering and keys out of order are read as they stand.
    const QByteArray gap = "[General]\r\nVer=V98\r\n[FieldList]\r\nField3=b,\"\",7,1,1,1,0,\r\n"
                           "Field0=a,\"T\",0,1,2,3,0,\r\nField7=\r\n";
    // Three keys give two fields: Field3 comes first because it stands first in the file, and
    // Field7 is skipped for its empty value.
    TLabelLayout layout(dir.write("gap.lmf", gap));
    ASSERT_FALSE(layout.FileName.isEmpty());
    ASSERT_EQ(layout.Fields.size(), 2);
    EXPECT_EQ(layout.Fields[0].Name, "b");
    EXPECT_EQ(layout.Fields[1].Text, "T");

    for (const QByteArray &bad : {QByteArray("\"a\",1,2,3,0,0,0"), QByteArray("\"a\",1,x,3,0,0,0,0")}) {
        TLabelLayout broken(dir.write("bad.lmf", lmf("Ver=V97\r\n", {"\"ok\",1,2,3,0,0,0,0", bad})));
        // An empty FileName is the sign that reading failed. Fields read before the bad line are
        // still in the list, so a filled list proves nothing.
        EXPECT_TRUE(broken.FileName.isEmpty()) << bad.constData();
        EXPECT_EQ(broken.Fields.size(), 1);
    }
    TLabelLayout missing(dir.file("none.lmf"));
    EXPECT_TRUE(missing.FileName.isEmpty());
    EXPECT_EQ(TLabelLayout::ReadLayoutName(dir.file("none.lmf")), QString());
}

TEST(LabelLayoutTest, FieldsWrittenTopToBottomThenLeftToRight)
{
    test::TestFolder dir;
    TLabelLayout layout;
    layout.Fields = {field(0, 30, 10, 5, "c"), field(0, 5, 20, 5, "d"), field(0, 2, 10, 5, "b"),
                     field(0, 9, 3, 5, "a")};
    // The order is by Y, then by X: a at Y 3, b and c both at Y 10 with X 2 and 30, d at Y 20.
    // SaveToFile adds the .lmf suffix that the given name lacks.
    ASSERT_TRUE(layout.SaveToFile(dir.file("order")));
    IniFile ini(dir.file("order.lmf"));
    QStringList texts;
    for (const QString &key : ini.keys("FieldList"))
        texts << key + "=" + ini.readString("FieldList", key).section(u',', 1, 1);
    EXPECT_EQ(texts, QStringList({"Field0=\"a\"", "Field1=\"b\"", "Field2=\"c\"", "Field3=\"d\""}));
}

// The last argument of SetField picks the occurrence, counted from 1. 0 and -1 fill both fields
// with id 5, giving the marker plus two texts; 3 finds no such occurrence and leaves the marker
// alone.
TEST(LabelPrintOutTest, SetFieldByOccurrence)
{
    TLabelLayout layout;
    layout.Fields = {field(5, 0, 5, 10), field(7, 0, 9, 10), field(5, 0, 13, 10)};
    struct Case
    {
        int k;
        int values; // NextLabel marker + texts
    } cases[] = {{0, 3}, {-1, 3}, {1, 2}, {2, 2}, {3, 1}};
    for (const Case &c : cases) {
        TLabelPrintOut job("t", &layout);
        job.NextLabel();
        job.SetField("x", 5, c.k);
        EXPECT_EQ(job.ValueCount(), c.values) << c.k;
    }
}

TEST(LabelPrintOutTest, SheetOfThreeByEightOnA4)
{
    TLabelLayout layout;
    layout.Cols = 3;
    layout.Rows = 8;
    layout.CalcSheetGeometry(a4Page());
    // 210 / 3 is 70 mm and 297 / 8 is 37.125 mm, shown here without the fraction.
    EXPECT_TRUE(layout.LabelSizeText().startsWith("70 x 37 ")) << layout.LabelSizeText().toStdString();
    EXPECT_TRUE(layout.SheetSizeText().startsWith("210 x 297 ")) << layout.SheetSizeText().toStdString();
    // Margins are counted from the paper edge: an unprintable strip of 5 mm
    // takes 5 mm of a 12 mm margin.
    TPrinterPage page = a4Page();
    page.OffsetX = RoundHalfEven(5 * page.PxPerMmX);
    page.PrintWidth -= 2 * page.OffsetX;
    layout.LR = 12;
    layout.RR = 3; // inside the unprintable strip: no margin
    layout.CalcSheetGeometry(page);
    // 12 mm are 567 pixels and the strip is 236, which leaves a left margin of 331 pixels in the
    // printable area.
    EXPECT_EQ(layout.Sheet.Left, RoundHalfEven(12 * page.PxPerMmX) - page.OffsetX);
    EXPECT_EQ(layout.Sheet.Right, 0);
}

TEST(LabelPrintOutTest, FieldsCutAtTheLabelEdge)
{
    TLabelLayout layout;
    layout.Cols = 3;
    layout.Rows = 8;
    // A label is 70 mm wide and about 37 mm high. The first two fields run past the right edge,
    // the third starts beyond it, the fourth lies below the label at 40 mm, and the last ends at
    // 21 mm and fits.
    layout.Fields = {field(0, 10, 5, 1000), field(0, 10, 9, 80), field(0, 75, 9, 5), field(0, 0, 40, 5),
                     field(0, 1, 12, 20)};
    layout.CalcSheetGeometry(a4Page());
    TLabelPrintOut job("t", &layout);
    // Four of the five fields are cut or taken out but the result is 3, so it is not a plain count
    // of changed fields.
    EXPECT_EQ(job.PrepareFields(), 3);
    const QList<TLabelFeld> &f = job.PreparedFields();
    const int labelWidth = layout.Sheet.LabelWidth;
    EXPECT_EQ(f[0].X + f[0].W, labelWidth);
    EXPECT_EQ(f[1].X + f[1].W, labelWidth);
    EXPECT_EQ(f[2].W, -1);
    EXPECT_EQ(f[3].W, -1);
    EXPECT_EQ(f[4].W, RoundHalfEven(20 * layout.Sheet.PxPerMmX));
    EXPECT_EQ(layout.Fields[1].W, 80); // the layout itself is unchanged
}

TEST(LabelPrintOutTest, TwentyFiveLabelsOnTwoSheets)
{
    test::TestFolder dir;
    test::ScriptedMessageService messages;
    const QString pdf = dir.file("labels.pdf");
    TLabelLayout layout;
    layout.PrinterName = pdf;
    layout.Cols = 3;
    layout.Rows = 8;
    // Field 11 gets no value in this job. Field 1 reaches from 3 to 83 mm, past a label about 70
    // mm wide, and so brings up the warning.
    layout.Fields = {field(0, 3, 8, 30, "Staffel"), field(11, 3, 10, 60), field(5, 3, 20, 60),
                     field(1, 3, 30, 80)};
    layout.ApplyPrinter();
    TLabelPrintOut job("Etiketten", &layout);
    job.ShowProgress = false;
    for (int i = 1; i <= 25; ++i) {
        job.NextLabel();
        job.SetField(QStringLiteral("Nr%1").arg(i), 5, 0);
        // Character 1 in front of a text is a style code: label 25 must print bold, and the code
        // itself must not reach the page.
        job.SetField(i == 25 ? QString(QChar(1)) + QStringLiteral("Fett") : QStringLiteral("N%1").arg(i), 1, 0);
    }
    messages.answer(1, QStringLiteral("Einige Felder passen nicht"));
    job.Print();
    ASSERT_EQ(messages.shown().size(), 1); // one warning for the whole job
    EXPECT_EQ(messages.last().caption, "Warnung");

    ASSERT_EQ(job.LabelsPlaced().size(), 25);
    // 24 labels fill the 3 x 8 sheet, so number 25 starts sheet 2. Pages, columns and rows count
    // from 1.
    const auto &last = job.LabelsPlaced().last();
    EXPECT_EQ(std::tuple(last.page, last.col, last.row), std::tuple(2, 1, 1));
    const auto &p24 = job.LabelsPlaced()[23];
    EXPECT_EQ(std::tuple(p24.page, p24.col, p24.row), std::tuple(1, 3, 8));

    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains("Nr24"));
    EXPECT_FALSE(pages[0].contains("Nr25"));
    EXPECT_TRUE(pages[1].contains("Nr25"));
    EXPECT_TRUE(pages[1].contains("Fett"));
    EXPECT_FALSE(pages[1].contains(QChar(1)));
    EXPECT_EQ(pages[0].count("Staffel"), 24);
    // The style code printed the text in a bold face.
    EXPECT_TRUE(runTool("pdffonts", {pdf}).contains("Bold"));
}

// ---- Dialogs ---------------------------------------------------------------------------

#include "data/AppCfgAllg.h"
#include "report/LayoutDefDlg.h"
#include "report/PmLabelPrintDlg.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

void screenshot(QWidget &w, const QString &name)
{
    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + u'/' + name));
}

// Gives the dialogs a folder with three layouts and one other file. UrAppCfg points into the
// fixture, so the destructor clears it before cfg goes away.
class LabelDialogTest : public ::testing::Test
{
protected:
    LabelDialogTest()
    {
        cfg.LayoutDir = dir.file("Layout");
        UrAppCfg = &cfg;
        put("zeta.lmf", "Zielstempel", 3, 1);
        put("Adress.LMF", "Adressen", 8, 3);
        put("b.lmf", QString(), 2, 2); // no name: listed by its file name
        dir.write("Layout/notes.txt", "x");
    }
    ~LabelDialogTest() override { UrAppCfg = nullptr; }

    void put(const QString &file, const QString &name, int rows, int cols)
    {
        QByteArray text = "[General]\r\nVer=V98\r\nRows=" + QByteArray::number(rows) + "\r\nCols="
                          + QByteArray::number(cols) + "\r\n";
        if (!name.isEmpty())
            text += "Name=" + name.toLatin1() + "\r\n";
        text += "[Printer]\r\nName=" + dir.file("l.pdf").toLatin1() + "\r\n[FieldList]\r\nField0=n,\"T\",0,1,5,20,0,\r\n";
        dir.write("Layout/" + file, text);
    }

    test::TestFolder dir;
    test::ScriptedMessageService messages;
    TUrAppCfg cfg;
};

} // namespace

TEST_F(LabelDialogTest, PrintDialogListsLayoutsByNameAndRefusesWithoutChoice)
{
    TPmLabelPrintDialog none(nullptr, QString());
    QStringList names;
    for (int i = 0; i < none.fld_EtikettenLAyout->count(); ++i)
        names << none.fld_EtikettenLAyout->itemText(i);
    // The list is sorted without regard to letter case and leaves out notes.txt.
    EXPECT_EQ(names, QStringList({"Adressen", "b.lmf", "Zielstempel"}));
    EXPECT_TRUE(none.gb_Einstellungen->isHidden());
    messages.answer(1, "Bitte waehlen Sie ein existierendes Layout");
    none.OkClicked();
    EXPECT_NE(none.result(), QDialog::Accepted);

    // The last file, in another letter case, is selected; OK writes it back.
    TPmLabelPrintDialog dialog(nullptr, dir.file("Layout/ADRESS.lmf"));
    ASSERT_EQ(dialog.fld_EtikettenLAyout->currentText(), "Adressen");
    EXPECT_FALSE(dialog.gb_Einstellungen->isHidden());
    EXPECT_TRUE(dialog.fld_Orientation->text().endsWith("8 x 3")) << dialog.fld_Orientation->text().toStdString();
    EXPECT_EQ(dialog.fld_Filename->text(), "Adress.LMF");
    dialog.SetChooseOnly();
    EXPECT_TRUE(dialog.btn_OK->isHidden());
    // The change is made in the layout the dialog holds; OkClicked writes it to the file. The
    // hidden button does not matter, as the handler is called directly.
    dialog.Layout().Cols = 2;
    dialog.OkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenFile(), dir.file("Layout/Adress.LMF"));
    EXPECT_EQ(TLabelLayout(dialog.ChosenFile()).Cols, 2);
    dialog.show();
    screenshot(dialog, "report_label_print_dialog.png");
}

TEST_F(LabelDialogTest, SettingsDialogStoresNumbersAtOnce)
{
    TLabelLayout layout(dir.file("Layout/zeta.lmf"));
    TLayoutDefDialog dialog(nullptr, &layout);
    // zeta.lmf has 3 rows and 1 column and is V98, which is index 1 of the version list; index 0
    // is V97.
    EXPECT_EQ(dialog.fld_AnzReihen->text(), "3");
    EXPECT_EQ(dialog.fld_Version->currentIndex(), 1);
    struct Case
    {
        QLineEdit *edit;
        QString text;
        // A pointer to member lets one loop compare each edit field with the margin it feeds. An
        // empty edit field stores 0.
        int TLabelLayout::*margin;
        int expect;
    } margins[] = {{dialog.fld_LRandMM, "12", &TLabelLayout::LR, 12}, {dialog.fld_ORandMM, "", &TLabelLayout::OR, 0}};
    for (const Case &c : margins) {
        c.edit->setText(c.text);
        dialog.StoreNumbers();
        EXPECT_EQ(layout.*(c.margin), c.expect);
    }
    dialog.fld_AnzSpalten->setText("0"); // a sheet has at least one column
    dialog.fld_AnzReihen->setText("10");
    dialog.StoreNumbers();
    EXPECT_EQ(std::tuple(int(layout.Cols), int(layout.Rows)), std::tuple(1, 10));
    EXPECT_EQ(dialog.fld_LabelSize->text(), layout.LabelSizeText());
    dialog.fld_Name->setText("Start-Nummern");
    dialog.fld_Version->setCurrentIndex(0);
    dialog.OkClicked();
    EXPECT_EQ(layout.Name, "Start-Nummern");
    EXPECT_EQ(layout.Ver, "V97");
    dialog.show();
    screenshot(dialog, "report_label_settings_dialog.png");
}

TEST(LabelPrintOutTest, ValuesBeforeTheFirstLabelAndEmptySheetsStillPrint)
{
    test::TestFolder dir;
    const QString pdf = dir.file("one.pdf");
    // A file with no rows and no columns reads as a sheet of one label.
    TLabelLayout layout(dir.write("zero.lmf", lmf("Ver=V98\r\nRows=0\r\nCols=0\r\n", {"n,\"\",5,5,10,40,0,"})));
    ASSERT_FALSE(layout.FileName.isEmpty());
    EXPECT_EQ(std::tuple(int(layout.Rows), int(layout.Cols)), std::tuple(1, 1));
    layout.PrinterName = pdf;
    TLabelPrintOut job("t", &layout);
    job.ShowProgress = false;
    job.SetField("Ohne Anfang", 5, 0); // no NextLabel before it: it belongs to the first label
    // This opens the second label, since the value above already opened the first.
    job.NextLabel();
    job.SetField("Zweites", 5, 0);
    job.Print();
    ASSERT_EQ(job.LabelsPlaced().size(), 2);
    EXPECT_EQ(std::tuple(job.LabelsPlaced()[0].page, job.LabelsPlaced()[1].page), std::tuple(1, 2));
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains("Ohne Anfang"));
    EXPECT_TRUE(pages[1].contains("Zweites"));
}

TEST_F(LabelDialogTest, AnUnreadableLayoutIsNotWrittenOver)
{
    // Field0 stops after two numbers, which makes reading fail, yet the name can still be listed.
    const QByteArray broken = "[General]\r\nName=Kaputt\r\nVer=V97\r\n[FieldList]\r\nField0=\"a\",1,2\r\n";
    const QString file = dir.write("Layout/kaputt.lmf", broken);
    TPmLabelPrintDialog dialog(nullptr, file);
    ASSERT_EQ(dialog.fld_EtikettenLAyout->currentText(), "Kaputt");
    // OK still hands back the chosen file but leaves its bytes alone: writing the partly read
    // layout would replace the line that could not be read.
    dialog.OkClicked();
    EXPECT_EQ(dialog.ChosenFile(), file);
    EXPECT_EQ(dir.read("Layout/kaputt.lmf"), broken); // the caller reports it as not loaded
    EXPECT_TRUE(TLabelLayout(file).FileName.isEmpty());
}

TEST_F(LabelDialogTest, FactoryLayoutsAreListedAndChoosingOneWritesTheUsersCopy)
{
    put("Default/kat.lmf", "Kategorien", 8, 3);
    put("Default/adress.lmf", "Fabrik-Adressen", 8, 3); // the user has his own Adress.LMF
    const QByteArray shipped = dir.read("Layout/Default/kat.lmf");
    TPmLabelPrintDialog dialog(nullptr, QString());
    QStringList names;
    for (int i = 0; i < dialog.fld_EtikettenLAyout->count(); ++i)
        names << dialog.fld_EtikettenLAyout->itemText(i);
    // Fabrik-Adressen is missing: a user's file hides the factory file of the same name, compared
    // without regard to letter case.
    EXPECT_EQ(names, QStringList({"Adressen", "b.lmf", "Kategorien", "Zielstempel"}));
    dialog.fld_EtikettenLAyout->setCurrentIndex(int(names.indexOf("Kategorien")));
    // The new choice must be taken over before Cols is changed, because the edit goes to whatever
    // layout the dialog holds.
    dialog.SelectionChanged();
    dialog.Layout().Cols = 2;
    dialog.OkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The copy gets the same file name one folder up, and the factory file stays byte for byte as
    // it was.
    EXPECT_EQ(dialog.ChosenFile(), dir.file("Layout/kat.lmf"));
    EXPECT_EQ(TLabelLayout(dialog.ChosenFile()).Cols, 2);
    EXPECT_EQ(dir.read("Layout/Default/kat.lmf"), shipped);
}
