/*
 * Drives the report layout editor together with the report that owns the layout: a file is loaded,
 * its columns are changed through the click handlers, PostRecord writes the file, and a
 * TReportGrid that loaded the same file takes the changes over with ReloadLayout. The hooks
 * PageWidthMm, ChooseColumnFor and EditText stand in for the printer and the input dialogs, and
 * messages are answered from a queue filled beforehand. File widths are in tenths of a millimetre,
 * grid widths in pixels without the grid line, so the editor tests fix the resolution at 96 dpi,
 * or 4 pixels per millimetre.
 */
#include "report/PmReportEditor.h"

#include "report/PmLayoutComp.h"
#include "report/PmReportColSelectDlg.h"

#include "platform/Errors.h"
#include "platform/MessageService.h"

#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

enum : int { fName = 1, fClub = 2, fZeit = 3, fLeg = 4 };

TRptLabel col(int fieldId, const QString &title, int pos, int width, bool visible = true)
{
    TRptLabel l;
    l.FieldId = fieldId;
    l.Title = title;
    l.Pos = pos;
    l.Width = width;
    l.Visible = visible;
    return l;
}

void addCol(TRptLabelListe &line, const TRptLabel &l)
{
    line.Add(l.Title, l);
}

// Lists the visible columns as title@position in order of position, not in the order they are
// stored; an untitled column shows as @250.
QStringList visibleTitles(const TRptLabelListe &line)
{
    QList<std::pair<int, QString>> cols;
    for (int i = 0; i < line.Count(); ++i)
        if (line.Label(i).Visible)
            cols.append({line.Label(i).Pos, line.Label(i).Title + "@" + QString::number(line.Label(i).Pos)});
    std::sort(cols.begin(), cols.end());
    QStringList out;
    for (const auto &c : cols)
        out << c.second;
    return out;
}

class EditorTest : public ::testing::Test
{
protected:
    EditorTest()
    {
        SetLayoutScreenDpi(96);
        file = dir.file("Report/000100001.rpf");
        QDir().mkpath(dir.file("Report/Default"));
        TReportGrid g;
        g.Zoom = 80;
        g.Name = "Ergebnisse";
        addCol(g.Header, col(fName, "Kategorie", 0, 400));
        addCol(g.Line(1), col(fName, "Name", 0, 400));
        addCol(g.Line(1), col(fClub, "Verein", 400, 300));
        addCol(g.Line(1), col(fZeit, "Zeit", 700, 250));
        // Shares its field id with Zeit. While it is hidden the id is unique among the visible
        // columns; showing it makes the owner's rows impossible to map.
        addCol(g.Line(1), col(fZeit, "Zeit2", 0, 200, false));
        addCol(g.Line(2), col(fLeg, "Strecke", 0, 200));
        EXPECT_TRUE(g.SaveLayout(file));
        // Added after the first save, so only the factory layout has this fourth visible column;
        // four shown columns tell it from the user's file.
        addCol(g.Line(1), col(9, "Fabrik", 950, 100));
        EXPECT_TRUE(g.SaveLayout(dir.file("Report/Default/000100001.rpf")));
    }
    ~EditorTest() override { SetLayoutScreenDpi(0); }

    std::unique_ptr<TReportEditorForm> editor(int pageMm = 190, bool editable = true)
    {
        auto e = std::make_unique<TReportEditorForm>(nullptr, file, editable);
        // The constructor has run before the hook is in place, so ShowPageWidth is called to work
        // out the width through it.
        e->PageWidthMm = [pageMm](TReportGrid &) { return pageMm; };
        e->ShowPageWidth();
        return e;
    }

    test::TestFolder dir;
    test::ScriptedMessageService messages;
    QString file;
};

} // namespace

TEST(LayoutScaleTest, PixelsPerMillimetreAndColumnWidths)
{
    struct Case
    {
        // 96 / 25.4 is 3.78 and rounds to 4 pixels per millimetre, 120 dpi gives 5. A width of 250
        // is 25 mm or 100 pixels, less one for the grid line; 13 is 5.2 pixels, so 5 less 1.
        double dpi;
        int ppm;
        QList<int> widths;
        QList<int> columns; // screen widths without the grid line
    } cases[] = {
        {96, 4, {250}, {99}},
        {96, 4, {250, 13}, {99, 4}},
        {120, 5, {13, 13, 13}, {5, 5, 6}}, // 6.5 -> 6, remainder 0.5, 1.0, 1.5: the third gets a pixel
    };
    for (const Case &c : cases) {
        SetLayoutScreenDpi(c.dpi);
        InitLayoutScale();
        EXPECT_EQ(PixelsPerMM, c.ppm);
        EXPECT_EQ(ScreenColumnWidths(c.widths), c.columns) << c.dpi;
    }
    SetLayoutScreenDpi(96);
    InitLayoutScale();
    EXPECT_EQ(ColumnWidthToTenthMm(99), 250); // 100 pixels with the grid line
    // 10 mm at 4 pixels plus one; the page marker in the editor tests follows the same sum, 190 mm
    // giving 761.
    EXPECT_EQ(MMToPixels(10), 41);
    EXPECT_EQ(std::tuple(TPmHorzRuler::TickLength(10), TPmHorzRuler::TickLength(5), TPmHorzRuler::TickLength(3)),
              std::tuple(12, 9, 6));
    SetLayoutScreenDpi(0);
}

TEST_F(EditorTest, EditingAndSavingRemapsTheOwnersRows)
{
    // The owner's report with two rows of line 1.
    TReportGrid owner;
    // Loaded before the editor changes the file: the rows are built for the old columns and have
    // to be carried over by ReloadLayout.
    ASSERT_TRUE(owner.LoadLayout(file));
    owner.UseLine(1);
    for (const char *name : {"Meier", "Huber"}) {
        QString row;
        owner.NewLineRow(1, row);
        owner.SetLineCell(1, row, name, fName, 0);
        owner.SetLineCell(1, row, "OLG", fClub, 0);
        owner.SetLineCell(1, row, "12:00", fZeit, 0);
        owner.AddLineRow(1, row);
    }

    auto e = editor();
    ASSERT_EQ(e->Grid(1)->columnCount(), 3);
    EXPECT_EQ(e->ColumnWidth(1, 2), 99);
    EXPECT_EQ(e->ColumnName(1, 1), "Verein");
    e->SetCurrent(1, 2);
    e->MoveColumn(1, 2, 0);                  // Zeit first
    // The move left Zeit, Name, Verein, so column 2 is now Verein. Grid columns are counted anew
    // after each step.
    e->SetCurrent(1, 2);
    e->miDeleteClick();                      // Verein hidden
    e->ChooseColumnFor = [](const TRptLabelListe &) { return kChooseNewEmpty; };
    e->SetCurrent(1, 0);
    e->miInsertClick();                      // an empty column of 10 mm after Zeit
    EXPECT_EQ(e->ColumnWidth(1, 1), 39);
    // 79 pixels plus the grid line are 80, at 4 per millimetre 20 mm. Name later starts at 350:
    // 250 for Zeit and 100 for the empty column.
    e->SetColumnWidth(1, 2, 79);             // Name 20 mm
    e->EditText = [](QString &text, const QString &) { text = "Laeufer"; return true; };
    e->SetCurrent(1, 2);
    e->miTextClick();
    EXPECT_TRUE(e->IsModified());
    EXPECT_TRUE(e->miPost->isEnabled());
    e->PostRecord();
    EXPECT_FALSE(e->IsModified());

    TReportGrid saved;
    ASSERT_TRUE(saved.LoadLayout(file));
    EXPECT_EQ(saved.Zoom, 80); // shown at 100, saved as loaded
    EXPECT_EQ(visibleTitles(saved.Line(1)), QStringList({"Zeit@0", "@250", "Name@350"}));
    EXPECT_EQ(saved.Line(1).Label(saved.Line(1).IndexOf(fName, 0)).Text, "Laeufer");
    EXPECT_EQ(saved.Line(1).Count(), 5); // the hidden columns stay in the line

    // A result of 0 or more means the rows were fitted to the new columns, -1 that the owner must
    // build them again.
    ASSERT_GE(owner.ReloadLayout(), 0);
    const QStringList cells = RowCells(owner.Rows.Text(owner.Rows.Count() - 1), owner.Line(1).Count());
    EXPECT_EQ(cells[owner.Line(1).IndexOf(fName, 0)], "Huber");
    EXPECT_EQ(cells[owner.Line(1).IndexOf(fZeit, 1)], "12:00");

    // Showing the second "Zeit" column makes a field id appear twice: the
    // rows cannot be mapped and the owner builds its report again.
    e->ChooseColumnFor = [](const TRptLabelListe &line) {
        // The hook returns the index in the line, where hidden columns count too, not a grid
        // column.
        for (int i = 0; i < line.Count(); ++i)
            if (!line.Label(i).Visible && line.Label(i).FieldId == fZeit)
                return i;
        return kChooseCancelled;
    };
    e->SetCurrent(1, 0);
    e->miInsertClick();
    e->PostRecord();
    EXPECT_EQ(owner.ReloadLayout(), -1);
}

TEST_F(EditorTest, PlaceholderEmptyColumnsAndHiddenColumns)
{
    auto e = editor();
    e->SetCurrent(2, 0);
    e->miDeleteClick(); // the only column of line 2
    // A line without visible columns keeps one grid column as placeholder; label index -1 says
    // that no column of the layout stands behind it.
    ASSERT_EQ(e->Grid(2)->columnCount(), 1);
    EXPECT_EQ(e->LabelIndex(2, 0), -1);
    e->ChooseColumnFor = [](const TRptLabelListe &) { return kChooseNewEmpty; };
    e->miInsertClick();
    ASSERT_EQ(e->Grid(2)->columnCount(), 1); // replaced the placeholder
    EXPECT_EQ(e->ColumnName(2, 0), "Leere Spalte");
    // Strecke is only hidden and still counts beside the empty column. Deleting hides a column
    // with data but removes an empty one for good.
    EXPECT_EQ(e->LineOf(2).Count(), 2);
    e->miDeleteClick(); // an empty column leaves the line
    EXPECT_EQ(e->LineOf(2).Count(), 1);

    // "Neue Spalte" offers a new empty column and the hidden columns.
    TPmReportColSelectForm form(nullptr, e->LineOf(2));
    QStringList offered;
    for (int i = 0; i < form.fld_Spalten->count(); ++i)
        offered << form.fld_Spalten->item(i)->text();
    EXPECT_EQ(offered, QStringList({"Leere Spalte", "Strecke"}));

    // Cancelling the choice changes nothing.
    e->ChooseColumnFor = [](const TRptLabelListe &) { return kChooseCancelled; };
    e->SetCurrent(1, 0);
    e->miInsertClick();
    EXPECT_EQ(e->Grid(1)->columnCount(), 3);
}

TEST_F(EditorTest, TextEqualToTheTitleIsStoredEmpty)
{
    auto e = editor();
    e->EditText = [](QString &text, const QString &caption) {
        EXPECT_EQ(caption, "Verein");
        text = "Verein";
        return true;
    };
    e->SetCurrent(1, 1);
    e->miTextClick();
    e->PostRecord();
    TReportGrid saved;
    ASSERT_TRUE(saved.LoadLayout(file));
    EXPECT_EQ(saved.Line(1).Label(1).Text, QString());
}

TEST_F(EditorTest, PageWidthScalesColumnsAndFonts)
{
    // Line 1 made 950 pixels wide; the page is 190 mm = 760 pixels.
    auto e = editor(190);
    // 760 / 950 is a factor of 0.8: the widths go to 400, 240 and 120, and an 11 pt font to 8.8.
    e->SetColumnWidth(1, 0, 500);
    e->SetColumnWidth(1, 1, 300);
    e->SetColumnWidth(1, 2, 150);
    TRptLabel &name = e->LineOf(1).Label(0);
    // The column gets its own copy of the font; changing the default below leaves its 1 pt alone.
    name.Font = e->Layout().DefaultFont;
    name.Font->font.setPointSize(1);
    e->Layout().DefaultFont.font.setPointSize(11);
    e->Layout().LR = 150;
    e->Layout().RR = 100;
    e->miAutoSetClick();
    EXPECT_EQ(e->ColumnWidth(1, 0), 400);
    EXPECT_EQ(e->ColumnWidth(1, 1), 240);
    EXPECT_EQ(e->ColumnWidth(1, 2), 120);
    EXPECT_EQ(e->Layout().DefaultFont.font.pointSize(), 9); // 8.8
    EXPECT_EQ(name.Font->font.pointSize(), 1);               // 0.8 would round to 0: kept at 1 pt
    EXPECT_EQ(std::tuple(e->Layout().LR, e->Layout().RR), std::tuple(0, 0));
    EXPECT_EQ(e->PageMarkerX(), 761);
}

TEST_F(EditorTest, WithoutPrinterThePageIs200Millimetres)
{
    {
        // SaveLayout without a name writes back to the loaded file, so the editor opened below
        // meets a printer name it cannot find.
        TReportGrid g;
        ASSERT_TRUE(g.LoadLayout(file));
        g.PrinterName = "Kein Drucker";
        ASSERT_TRUE(g.SaveLayout());
    }
    messages.answer(1, "Drucker nicht gefunden");
    auto e = editor(0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // A page width of 0 falls back to 200 mm: 200 x 4 + 1.
    EXPECT_EQ(e->PageMarkerX(), 801);
    EXPECT_TRUE(e->Layout().PrinterName.isEmpty());
}

TEST_F(EditorTest, FactoryLayoutColumnProtectionAndClosing)
{
    auto e = editor();
    e->SetCurrent(1, 0);
    e->pmdtFormatClick(2);
    EXPECT_EQ(e->LineOf(1).Label(0).Align, 2);
    messages.answer(6 /* Yes */, "Standard-Layout");
    e->miSetStandardLayoutClick();
    // The factory layout replaces the edited one and is written to the user's file at once, with
    // no PostRecord.
    EXPECT_EQ(e->Grid(1)->columnCount(), 4);
    EXPECT_FALSE(e->IsModified());
    TReportGrid saved;
    ASSERT_TRUE(saved.LoadLayout(file));
    EXPECT_EQ(saved.Line(1).Count(), 5);

    bool closed = false;
    QObject::connect(e.get(), &TReportEditorForm::LayoutClosed, [&] { closed = true; });
    e->SetCurrent(1, 1);
    e->pmdtFormatClick(1);
    messages.answer(7 /* No: discard */, "Aenderungen speichern?");
    e->show();
    e->close();
    EXPECT_TRUE(closed);
    EXPECT_EQ(messages.pendingAnswers(), 0);

    auto locked = editor(190, false);
    EXPECT_FALSE(locked->miInsert->isEnabled());
    EXPECT_FALSE(locked->miDelete->isEnabled());
    locked->SetCurrent(1, 0);
    // Called directly, past the disabled action, so the handler itself must refuse.
    locked->miDeleteClick();
    EXPECT_EQ(locked->Grid(1)->columnCount(), 4);
}

// A layout that cannot be written stays modified: closing asks again and
// the editor stays open with the edits.
TEST_F(EditorTest, AFailedSaveKeepsTheEditsUnsaved)
{
    auto e = editor();
    e->SetCurrent(1, 0);
    e->pmdtFormatClick(2);
    ASSERT_TRUE(e->IsModified());
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file)); // a folder where the file should go

    messages.answer(mrOk);
    // The failure shows one message and then ends PostRecord by exception, with the modified mark
    // still set.
    EXPECT_THROW(e->PostRecord(), ESilentAbort);
    EXPECT_TRUE(e->IsModified());
    EXPECT_TRUE(e->miPost->isEnabled());

    bool closed = false;
    QObject::connect(e.get(), &TReportEditorForm::LayoutClosed, [&] { closed = true; });
    e->show();
    // Two answers in this order: yes to saving, then the message about the failed save. The
    // exception must not leave close, and the form must stay open.
    messages.answer(6 /* Yes: save */, "Aenderungen speichern?");
    messages.answer(mrOk);
    e->close();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(e->LineOf(1).Label(0).Align, 2);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // Hidden, not closed: the edits are still unsaved and close would ask again with no answer
    // queued.
    e->hide();
}

// A hidden column shown again has no text in the owner's rows: the owner is
// told to build them again instead of showing an empty column.
TEST_F(EditorTest, AColumnShownAgainMakesTheOwnerBuildItsRows)
{
    TReportGrid owner;
    ASSERT_TRUE(owner.LoadLayout(file));
    owner.UseLine(1);
    QString row;
    owner.NewLineRow(1, row);
    owner.SetLineCell(1, row, "Meier", fName, 0);
    owner.SetLineCell(1, row, "OLG", fClub, 0);
    owner.AddLineRow(1, row);

    auto e = editor();
    e->SetCurrent(1, 1);
    e->miDeleteClick(); // Verein hidden
    e->PostRecord();
    // Hiding a column can be fitted to the rows there are. Showing it again cannot, which is why
    // each step has its own save and reload.
    ASSERT_GE(owner.ReloadLayout(), 0);

    e->ChooseColumnFor = [](const TRptLabelListe &line) {
        for (int i = 0; i < line.Count(); ++i)
            if (!line.Label(i).Visible && line.Label(i).FieldId == fClub)
                return i;
        return kChooseCancelled;
    };
    e->SetCurrent(1, 0);
    e->miInsertClick(); // Verein shown again
    e->PostRecord();
    EXPECT_EQ(owner.ReloadLayout(), -1);
}

TEST_F(EditorTest, Screenshot)
{
    auto e = editor();
    e->SetCurrent(1, 1, {0, 1});
    e->resize(860, 360);
    e->show();
    // Lets the pending layout and paint events run, so that the picture shows the form at its new
    // size.
    QApplication::processEvents();
    const QString shots = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    EXPECT_TRUE(e->grab().save(shots + "/report_layout_editor.png"));
}
