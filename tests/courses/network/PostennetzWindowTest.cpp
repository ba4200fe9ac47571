// The control network window on a fixture event, offscreen.

#include "courses/descriptions/IOFPal.h"
#include "courses/descriptions/IOFSheetBox.h"
#include "courses/descriptions/IOFSymDelegate.h"
#include "courses/descriptions/IOFSymbols.h"
#include "courses/network/RlyBahnPosBes.h"

#include "data/WKDatenFixture.h"
#include "../../data/HeldWriteLock.h"
#include "data/AppCfgAllg.h"
#include "frame/GridReads.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"
#include "support/QtTestHelpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTableWidget>

#include <QDir>
#include <QFontDatabase>
#include <QPointer>
#include <QStatusBar>

using namespace rdesk;

namespace {

// Fixture with event 1 created and open before each test. Rows are written to and read from the
// event folder, past the window's own dataset, so a check with value() or stored() shows what was
// really saved and not what the window holds in an open edit.
class PostennetzWindow : public test::WKDatenFixture
{
protected:
    PostennetzWindow()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
    }
    // Deleted here because the window works on the event the base class keeps open; the base is
    // torn down only after this body has run.
    ~PostennetzWindow() override
    {
        if (window)
            delete window.data();
    }
    // In these tests typ 0 is a control, 1 a start and 2 a marked route. The text is "Posten" and
    // the code whatever the kind.
    void addControl(int code, int typ)
    {
        addRow(eventFolder(1), QStringLiteral("PosBes"), {{QStringLiteral("CodeNr"), code}, {QStringLiteral("PTyp"), typ},
                                                          {QStringLiteral("PBes"), QStringLiteral("Posten %1").arg(code)}});
    }
    TRlyBahnPostennetzForm &openWindow()
    {
        window = new TRlyBahnPostennetzForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated()); // not shown: no font notice
        return *window;
    }
    // Goes by the text column: no row with this code gives an invalid value, and so false.
    bool stored(int code) { return value(eventFolder(1), QStringLiteral("PosBes"), QStringLiteral("CodeNr"), code, QStringLiteral("PBes")).isValid(); }
    QPointer<TRlyBahnPostennetzForm> window;
};

} // namespace

TEST_F(PostennetzWindow, NewControlsAreNumberedAndCheckedAgainstTheRangeOfTheirKind)
{
    TRlyBahnPostennetzForm &w = openWindow();
    // With no controls stored, numbering begins at 1, while the kind is preset to Posten. The two
    // do not fit together, which the next post has to notice.
    w.miInsertClick();
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("CodeNr")).AsInteger(), 1);
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("PBes")).AsString(), QStringLiteral("Posten 1"));
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("PTyp")).DisplayText(), QStringLiteral("Posten"));
    messages.answer(mrOk, QStringLiteral("Erlaubte Werte: 31 - 999"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    // Code 1 is outside 31 - 999 but inside 1 - 9, the range of a start. Changing the kind alone
    // is enough, and the refused record is still open for it.
    w.ChildDB.FieldByName(QStringLiteral("PTyp")).SetText(QStringLiteral("Start"));
    w.miPostClick();
    EXPECT_TRUE(stored(1));
    w.miCancelClick(); // ends the series of new controls
}

// Codes 2, 45 and 60 are each held by a different record: the start of a course, a course part and
// a spare pair. Code 70 is held by none and serves as the counter-check that deleting works at
// all.
TEST_F(PostennetzWindow, ACodeInUseIsNeitherChangedNorDeletedAlsoInASpareControlPair)
{
    addControl(2, 1);
    addControl(45, 0);
    addControl(60, 0);
    addControl(70, 0);
    addRow(eventFolder(1), QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 1}, {QStringLiteral("StartCodeNr"), 2}});
    addRow(eventFolder(1), QStringLiteral("BahnTeil"), {{QStringLiteral("IdNr"), 1}, {QStringLiteral("BahnNr"), 1},
                                                        {QStringLiteral("TbNr"), 1}, {QStringLiteral("Var"), QStringLiteral("A")},
                                                        {QStringLiteral("CodeNr1"), 45}});
    addRow(eventFolder(1), QStringLiteral("PosReserv"), {{QStringLiteral("CodeNr"), 60}, {QStringLiteral("ReserveCodeNr"), 61}});
    TRlyBahnPostennetzForm &w = openWindow();
    struct Case
    {
        int code;
        const char *message;
    };
    for (const Case &c : {Case{2, "Code-Nr. wird noch in einer Bahn verwendet"},
                          Case{45, "Code-Nr. wird noch in einer Bahn verwendet"},
                          Case{60, "Code-Nr. wird noch als Reserveposten verwendet"}}) {
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("CodeNr"), c.code));
        // Answers are queued in the order the messages come: first the question, then the refusal.
        // The use of the code is thus checked only after the user has confirmed.
        messages.answer(mrYes, QStringLiteral("Posten wirklich loeschen?"));
        messages.answer(mrOk, QLatin1String(c.message));
        runGuarded([&] { w.miDeleteClick(); });
        EXPECT_TRUE(stored(c.code)) << c.code;
    }
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("CodeNr"), 45));
    w.ChildDB.Edit();
    // The new code 46 is used nowhere, so the refusal must come from the old code 45, which the
    // course part would otherwise still point to.
    w.ChildDB.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(46);
    messages.answer(mrOk, QStringLiteral("Code-Nr. wird noch in einer Bahn verwendet"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    // The refused post leaves the record in edit; it is dropped before the dataset moves on to
    // control 70.
    w.miCancelClick();
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("CodeNr"), 70));
    messages.answer(mrYes, QStringLiteral("Posten wirklich loeschen?"));
    w.miDeleteClick();
    EXPECT_FALSE(stored(70));

    w.resize(560, 300);
    // Saving an image does not create folders, so the path is made first.
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_postennetz.png")));
}

namespace {

// Dark pixels of a grid cell as the window shows it.
int darkPixels(TRlyBahnPostennetzForm &w, int row, const QString &field)
{
    // visualRect gives viewport coordinates, so the picture is taken from the viewport; taken from
    // the grid itself, the headers would shift it. The cell has to be scrolled into view.
    TPmDBGrid *grid = w.Grid;
    const QRect cell = grid->visualRect(grid->Model()->index(row, grid->ColumnOfField(field)));
    const QImage image = grid->viewport()->grab(cell).toImage();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 96)
                ++dark;
    return dark;
}

// Every cell as the grid shows it, row by row.
QStringList cells(TRlyBahnPostennetzForm &w)
{
    return test::ShownRows(*w.Grid->model());
}

QString statusLine(TRlyBahnPostennetzForm &w)
{
    return w.statusBar()->currentMessage();
}

void focusCell(TRlyBahnPostennetzForm &w, int row, const QString &field)
{
    // Moving the current cell is what makes the window show, change or hide the palette. Pending
    // events are handled before returning, so callers can check the palette at once.
    TPmDBGrid *grid = w.Grid;
    grid->setCurrentIndex(grid->Model()->index(row, grid->ColumnOfField(field)));
    QCoreApplication::processEvents();
}

} // namespace

// The symbol columns show pictures, are not typed into, and take their
// symbols from the palette (controls) or the marked-route dialog (routes).
TEST_F(PostennetzWindow, SymbolColumnsShowSymbolsAndAreEnteredThroughThePaletteAndTheRouteDialog)
{
    // Control 31 starts with symbols in D and F and a stored dimension, while E and G are empty: D
    // and F test the drawing, E the empty cell, and G takes a new symbol further down.
    addRow(eventFolder(1), QStringLiteral("PosBes"),
           {{QStringLiteral("CodeNr"), 31}, {QStringLiteral("PTyp"), 0}, {QStringLiteral("PBes"), QStringLiteral("Mulde")},
            {QStringLiteral("IOFSymD"), IOFSymText(60)}, {QStringLiteral("IOFSymF"), IOFSymText(kIOFDimHeight)},
            {QStringLiteral("IOFSymWert"), QStringLiteral("3\t")}});
    addControl(12, 2);
    messages.allowUnexpected(true); // the font notice where no narrow font is installed
    TRlyBahnPostennetzForm &w = openWindow();
    w.resize(640, 300);
    w.show();
    QCoreApplication::processEvents();
    TPmDBGrid *grid = w.Grid;
    const int rowOf31 = 1; // controls in code order: 12, 31
    for (const QString &field : {QStringLiteral("IOFSymD"), QStringLiteral("IOFSymF")}) {
        const int column = grid->ColumnOfField(field);
        // Three things together make a symbol column: its own delegate, no typing into the cell,
        // and dark pixels where the picture should be.
        EXPECT_NE(qobject_cast<TIOFSymDelegate *>(grid->itemDelegateForColumn(column)), nullptr);
        EXPECT_FALSE(grid->Model()->flags(grid->Model()->index(rowOf31, column)) & Qt::ItemIsEditable);
        EXPECT_GT(darkPixels(w, rowOf31, field), 10) << field.toStdString() << ": the symbol is drawn";
    }
    EXPECT_EQ(darkPixels(w, rowOf31, QStringLiteral("IOFSymE")), 0) << "an empty symbol cell stays empty";

    // A control row: the palette of the column; a click writes the symbol.
    int dimensionAsked = 0;
    // Replaces the question for a dimension, so no dialog opens, and counts how often it is asked.
    w.Palette->AskDimension = [&](int, QString &dim) {
        ++dimensionAsked;
        dim = QStringLiteral("5\t");
        return true;
    };
    // The dataset has to stand on the control before the cell is focused, as symbols are written
    // to the current record.
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("CodeNr"), 31));
    focusCell(w, rowOf31, QStringLiteral("IOFSymG"));
    ASSERT_TRUE(w.Palette->isVisible());
    EXPECT_EQ(w.Palette->fld_Pal->rowCount(), IOFPaletteCells(QStringLiteral("G")).size());
    w.Palette->fld_Pal->setCurrentCell(1, 0); // code 144
    w.Palette->fld_PalClick();
    // A click in the palette opens the record for editing but does not save it; the symbols reach
    // the table with miPostClick below.
    EXPECT_EQ(w.ChildDB.State(), db::dsEdit);
    // Going to another symbol column of the same row swaps the palette's contents and keeps the
    // edit with the symbol already set in G.
    focusCell(w, rowOf31, QStringLiteral("IOFSymF"));
    EXPECT_EQ(w.Palette->fld_Pal->rowCount(), IOFPaletteCells(QStringLiteral("F")).size());
    w.Palette->fld_Pal->setCurrentCell(1, 1); // the size kind 252
    w.Palette->fld_PalClick();
    // Asked once over both clicks: symbol 144 needs no dimension, size kind 252 does.
    EXPECT_EQ(dimensionAsked, 1);
    focusCell(w, rowOf31, QStringLiteral("PBes"));
    EXPECT_FALSE(w.Palette->isVisible()) << "no palette outside the symbol columns";
    w.miPostClick();
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("PosBes"), QStringLiteral("CodeNr"), 31, QStringLiteral("IOFSymG")).toString(),
              IOFSymText(144));
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("PosBes"), QStringLiteral("CodeNr"), 31, QStringLiteral("IOFSymF")).toString(),
              IOFSymText(252));
    // The new dimension replaces the "3" the control began with.
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("PosBes"), QStringLiteral("CodeNr"), 31, QStringLiteral("IOFSymWert")).toString(),
              QStringLiteral("5\t"));

    // A marked-route row: no palette; a click on a symbol cell opens the route dialog.
    int routeAsked = 0;
    // Stands in for the route dialog: it changes the record and reports success, but leaves
    // posting to the window, as the later miPostClick shows.
    w.EditRoute = [&](db::DataSet &posBes) {
        ++routeAsked;
        posBes.Edit();
        posBes.FieldByName(QStringLiteral("IOFSymD")).SetAsString(IOFSymText(kIOFTapedEnd));
        return true;
    };
    // Route 12 was added after 31 but stands in row 0, because the grid is in code order.
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("CodeNr"), 12));
    focusCell(w, 0, QStringLiteral("IOFSymD"));
    EXPECT_FALSE(w.Palette->isVisible());
    // A click on the text column must not open the route dialog; only the symbol columns lead
    // there.
    w.ChildDBGridCellClick(grid->ColumnOfField(QStringLiteral("PBes")));
    EXPECT_EQ(routeAsked, 0);
    w.ChildDBGridCellClick(grid->ColumnOfField(QStringLiteral("IOFSymD")));
    EXPECT_EQ(routeAsked, 1);
    w.miPostClick();
    EXPECT_EQ(value(eventFolder(1), QStringLiteral("PosBes"), QStringLiteral("CodeNr"), 12, QStringLiteral("IOFSymD")).toString(),
              IOFSymText(kIOFTapedEnd));
    // Back on a control, since the palette has to be visible for its own picture.
    focusCell(w, rowOf31, QStringLiteral("IOFSymD"));
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_postennetz_symbole.png")));
    EXPECT_TRUE(w.Palette->grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_postennetz_palette.png")));
    // The palette must not stay on the screen when its window is hidden.
    w.hide();
    EXPECT_FALSE(w.Palette->isVisible());
}

// Report kind 2: one IOF description sheet of the marked controls, printed
// as a whole; back in the work mode the sheet is released.
TEST_F(PostennetzWindow, TheSymbolSheetOfTheMarkedControlsIsShownAndPrinted)
{
    addRow(eventFolder(1), QStringLiteral("PosBes"),
           {{QStringLiteral("CodeNr"), 1}, {QStringLiteral("PTyp"), 1}, {QStringLiteral("PBes"), QStringLiteral("Start")},
            {QStringLiteral("IOFSymD"), IOFSymText(kIOFStart)}});
    // Controls 31, 32 and 33 get the symbols 48, 49 and 50 in column D, so each row of the sheet
    // can be told from the others.
    for (int code = 31; code <= 33; ++code)
        addRow(eventFolder(1), QStringLiteral("PosBes"),
               {{QStringLiteral("CodeNr"), code}, {QStringLiteral("PTyp"), 0}, {QStringLiteral("PBes"), QStringLiteral("Posten")},
                {QStringLiteral("IOFSymD"), IOFSymText(48 + code - 31)}});
    addRow(eventFolder(1), QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 1}, {QStringLiteral("ZielTyp"), 1},
                                                      {QStringLiteral("ZielStr"), 120}});
    // The layout for this report kind has to be in the report folder before the window switches to
    // report mode.
    EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, 3010, 2));
    TRlyBahnPostennetzForm &w = openWindow();
    w.UpdateActions();
    EXPECT_TRUE(w.miReportIOFSym->isEnabled());
    // Number and title are set by hand and the mode is switched directly, which passes by the
    // range dialog; all four controls come out on the sheet.
    w.ReportNumber = 2;
    w.ReportTitle = w.WorkCaption;
    w.SwitchToReportMode();
    ASSERT_TRUE(w.IsReportMode());
    ASSERT_NE(w.IOFBox->List(), nullptr);
    ASSERT_EQ(w.IOFBox->List()->Count(), 1);
    const TIOFAusgabe &sheet = w.IOFBox->List()->Sheet(0);
    // One row for the start and one each for 31 to 33.
    ASSERT_EQ(sheet.RowCount(), 4);
    EXPECT_TRUE(sheet.Rows().first().IsStart());
    // Row 0 is the start, so row 1 is control 31; index 1 of Sym is column D.
    EXPECT_EQ(sheet.Rows().at(1).Sym[1], 48) << "column D of control 31";
    // isHidden asks only about the box itself. isVisible would be false here in any case, since
    // the window around it is never shown.
    EXPECT_FALSE(w.IOFBox->isHidden());
    w.UpdateActions();
    EXPECT_FALSE(w.miPublishReport->isEnabled());
    w.resize(700, 600);
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_postennetz_sheet.png")));
    const QString pdf = folder.file(QStringLiteral("postennetz.pdf"));
    // A file path as printer name sends the output into a PDF, and without the print dialog
    // nothing waits for a user.
    w.ChildDBReport->PrinterName = pdf;
    w.AskPrintDialog = false;
    w.miPrintClick();
    EXPECT_TRUE(QFile::exists(pdf));
    // Leaving the report has to hide the box and drop its list, so that no sheet of an earlier
    // report is left over.
    w.miReportEndeClick();
    EXPECT_TRUE(w.IOFBox->isHidden());
    EXPECT_EQ(w.IOFBox->List(), nullptr);
}

// Another desk holds the event's write lock after a refresh of the controls
// failed on it: the grid and its symbol columns paint without reading and
// without an error leaving the paint, keep the rows (and symbols) they
// showed, the status line says why, and once the lock is gone the grid shows
// the other desk's control as well.
TEST_F(PostennetzWindow, TheGridKeepsItsRowsWhileAnotherDeskHoldsTheWriteLockAndShowsTheirsAfterwards)
{
    // Kept short, so the refresh that has to fail on the lock gives up soon.
    test::ShortBusyWait shortWait(200);
    addControl(31, 0);
    addRow(eventFolder(1), QStringLiteral("PosBes"),
           {{QStringLiteral("CodeNr"), 32}, {QStringLiteral("PTyp"), 0}, {QStringLiteral("PBes"), QStringLiteral("Mulde")},
            {QStringLiteral("IOFSymD"), IOFSymText(60)}});
    messages.allowUnexpected(true); // the font notice where no narrow font is installed
    TRlyBahnPostennetzForm &w = openWindow();
    w.resize(900, 400);
    w.show();
    QCoreApplication::processEvents();
    // Taken before the lock exists, as the measure for what the grid must go on showing.
    const QStringList before = cells(w);
    ASSERT_EQ(before.size(), 2);
    // The current record is control 31, while the symbol checked is in the row of control 32. Its
    // picture therefore has to come from the row painted and not from the current record.
    ASSERT_EQ(w.ChildDB.RecNo(), 1);
    ASSERT_GT(darkPixels(w, 1, QStringLiteral("IOFSymD")), 10);

    // Another desk adds a control and holds the lock.
    test::HeldWriteLock desk(eventFolder(1) + QStringLiteral("/rdesk.db"));
    ASSERT_TRUE(desk.held());
    // The insert stays uncommitted, so the lock is held and control 33 must not show up yet.
    ASSERT_TRUE(desk.exec("INSERT INTO PosBes (CodeNr, PTyp, PBes) VALUES (33, 0, 'Felsen')"));
    EXPECT_ANY_THROW(w.ChildDB.Refresh());

    // The grid paints without reading: the rows and symbols as they were,
    // the reason in the status line.
    EXPECT_NO_THROW(w.grab());
    // The notice does not come with the paint itself but a little later, hence the polling.
    EXPECT_TRUE(test::eventually([&] { return statusLine(w) == TLockWatch::WaitingText(); }));
    EXPECT_EQ(cells(w), before);
    EXPECT_GT(darkPixels(w, 1, QStringLiteral("IOFSymD")), 10) << "the symbol of control 32 stays";

    // The other desk is done: the grid reads again and shows its control.
    desk.commit();
    // Nothing here calls Refresh again: the window has to notice by itself that the lock is gone
    // and read anew.
    EXPECT_TRUE(test::eventually([&] { return cells(w).size() == 3; })) << cells(w).join(u'/').toStdString();
    EXPECT_TRUE(statusLine(w).isEmpty()) << statusLine(w).toStdString();
    // Control 33 comes last in code order, so the first two rows must match the earlier ones
    // exactly.
    EXPECT_EQ(cells(w).mid(0, 2), before);
    EXPECT_TRUE(cells(w).last().contains(QStringLiteral("Felsen"))) << cells(w).last().toStdString();
    EXPECT_GT(darkPixels(w, 1, QStringLiteral("IOFSymD")), 10);
}
