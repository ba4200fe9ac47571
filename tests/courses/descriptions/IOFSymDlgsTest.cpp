/*
 * Checks the symbol palette and the dialogs for dimensions and routes against a real table of
 * controls. A test adds a record, opens a dialog on it, sets the widgets and calls the click
 * handlers directly, then reads the fields back as symbol codes. The palette and the route dialog
 * change the record without posting it, so the tests post it themselves. The size dialog never
 * touches the table; it takes a text and hands one back. Where input is incomplete, the answer to
 * the message box must be queued before the click.
 */
#include "courses/descriptions/IOFPal.h"
#include "courses/descriptions/IOFSymDlgs.h"
#include "courses/descriptions/IOFSymbols.h"

#include "data/EventFixture.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"

#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QValidator>

using namespace rdesk;

namespace {

// Gives each test the table of controls and short ways to add a record and to read a symbol.
// Everything works on the current record, so the one added last is the one a dialog sees.
class SymbolDialogs : public test::EventFixture
{
protected:
    db::Table &posBes = table(QStringLiteral("PosBes"));

    // C always gets 33 and F the height kind, while G and H stay unset. Tests lean on this: the
    // palette opens on an empty G, and the route test sees C and F being cleared.
    void addControl(int code, int d, int e, const QString &wert)
    {
        posBes.Append();
        posBes.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(code);
        posBes.FieldByName(QStringLiteral("IOFSymC")).SetAsString(IOFSymText(33));
        posBes.FieldByName(QStringLiteral("IOFSymD")).SetAsString(IOFSymText(d));
        posBes.FieldByName(QStringLiteral("IOFSymE")).SetAsString(IOFSymText(e));
        posBes.FieldByName(QStringLiteral("IOFSymF")).SetAsString(IOFSymText(kIOFDimHeight));
        posBes.FieldByName(QStringLiteral("IOFSymWert")).SetAsString(wert);
        posBes.Post();
    }
    // Symbols are stored as text, so the value goes back through IOFSymCode to be compared as a
    // number.
    int code(const char *field) { return IOFSymCode(posBes.FieldByName(QLatin1String(field)).AsString()); }
};

// Both ends are included, so seq(144, 159) gives the sixteen codes of one palette line. A first
// above last gives an empty list.
QList<int> seq(int first, int last)
{
    QList<int> r;
    for (int c = first; c <= last; ++c)
        r << c;
    return r;
}

} // namespace

TEST(IOFPalette, CellsOfEveryColumn)
{
    const QList<QList<int>> g = IOFPaletteCells(QStringLiteral("G"));
    ASSERT_EQ(g.size(), 5);
    EXPECT_EQ(g.at(0), QList<int>{0} + seq(208, 215) + QList<int>(7, kIOFPaletteFiller));
    EXPECT_EQ(g.at(1), seq(144, 159));
    EXPECT_EQ(g.at(4), seq(192, 207));
    EXPECT_EQ(IOFPaletteCells(QStringLiteral("C")).at(1), seq(33, 40));
    EXPECT_EQ(IOFPaletteCells(QStringLiteral("E")).size(), 7);
    EXPECT_EQ(IOFPaletteCells(QStringLiteral("F")).at(1), seq(251, 254));
    EXPECT_EQ(IOFPaletteCells(QStringLiteral("H")), QList<QList<int>>{QList<int>{0} + seq(216, 220)});
    // Every code a palette offers belongs to its column.
    for (const char *letter : {"C", "D", "E", "G", "H"})
        for (const QList<int> &row : IOFPaletteCells(QLatin1String(letter)))
            for (int c : row)
                EXPECT_TRUE(c == 0 || c == kIOFPaletteFiller || HasIOFSymbol(c)) << letter << " " << c;
}

// The palette leaves the edited row to be seen: beside the window where the
// screen has room, else below the row, else above it.
TEST(IOFPalette, OpensBesideTheWindowOrClearOfTheEditedRow)
{
    const QRect screen(0, 0, 1024, 768);
    const QSize palette(486, 210);
    // A palette 486 wide fits right of the first window, as 520 + 486 = 1006 is within 1024. The
    // second leaves 500 - 486 = 14 on its left. The last two have room on neither side: below the
    // row gives 200 + 24 = 224, but in the last case 624 + 210 would pass 768, so it goes above,
    // at 600 - 210 = 390.
    const struct
    {
        QRect owner, row;
        QPoint expected;
    } cases[] = {
        {QRect(0, 100, 520, 450), QRect(10, 200, 500, 24), QPoint(520, 100)},   // right of the window
        {QRect(500, 100, 520, 450), QRect(510, 200, 500, 24), QPoint(14, 100)}, // left of it
        {QRect(200, 60, 600, 500), QRect(210, 200, 580, 24), QPoint(200, 224)}, // below the row
        {QRect(200, 60, 600, 700), QRect(210, 600, 580, 24), QPoint(200, 390)}, // above it
    };
    for (const auto &c : cases) {
        const QPoint at = IOFPalettePlace(palette, c.owner, c.row, screen);
        EXPECT_EQ(at, c.expected) << at.x() << "," << at.y();
        EXPECT_FALSE(QRect(at, palette).intersects(c.row));
        EXPECT_TRUE(screen.contains(QRect(at, palette)));
    }
}

// Follows one record through the palette: an empty G is set, F is changed once with the dimension
// question cancelled and once with it confirmed, and G is opened again to see that the stored
// value is found.
TEST_F(SymbolDialogs, PaletteSelectsTheValueAndStoresTheChoice)
{
    addControl(31, 48, 0, QStringLiteral("7\t"));
    TIOFSymPalette palette(nullptr);
    db::Field &g = posBes.FieldByName(QStringLiteral("IOFSymG"));
    db::Field &f = posBes.FieldByName(QStringLiteral("IOFSymF"));
    db::Field &wert = posBes.FieldByName(QStringLiteral("IOFSymWert"));
    palette.ShowForColumn(&g, QStringLiteral("G"), &wert);
    EXPECT_EQ(palette.fld_Pal->currentRow(), 0);
    EXPECT_EQ(palette.fld_Pal->currentColumn(), 0) << "no value: the no-symbol cell";
    palette.fld_Pal->setCurrentCell(2, 3); // 163
    palette.fld_PalClick();
    // The click has put the record into edit state and left it there; posting is up to the caller.
    EXPECT_EQ(posBes.State(), db::dsEdit);
    EXPECT_EQ(code("IOFSymG"), 163);
    posBes.Post();

    // Column F: choosing 252 and cancelling the size keeps the text, stores the kind.
    palette.AskDimension = [](int kind, QString &dim) {
        EXPECT_EQ(kind, kIOFDimSize);
        dim = QStringLiteral("9\t9");
        return false;
    };
    palette.ShowForColumn(&f, QStringLiteral("F"), &wert);
    EXPECT_EQ(palette.fld_Pal->currentRow(), 1) << "251 stands in the second row";
    palette.fld_Pal->setCurrentCell(1, 1);
    palette.fld_PalClick();
    EXPECT_EQ(code("IOFSymF"), kIOFDimSize);
    EXPECT_EQ(wert.AsString(), QStringLiteral("7\t"));
    palette.AskDimension = [](int, QString &dim) {
        dim = QStringLiteral("3\t4");
        return true;
    };
    // The cell is still the one for 252, so this second click stores the same kind and only the
    // confirmed text is new.
    palette.fld_PalClick();
    EXPECT_EQ(wert.AsString(), QStringLiteral("3\t4"));
    posBes.Post();

    palette.ShowForColumn(&g, QStringLiteral("G"), &wert);
    EXPECT_EQ(palette.fld_Pal->currentRow(), 2);
    EXPECT_EQ(palette.fld_Pal->currentColumn(), 3);
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(palette.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_iof_palette.png")));
}

// Checks the limits on typing, then the way from a stored text to the edit fields and back. The
// text always keeps its tab: two numbers give "3\t4", a height alone gives "15\t".
TEST_F(SymbolDialogs, SizeDialogTakesNumbersOnly)
{
    TIOFSymFDlg dlg(nullptr);
    int pos = 0;
    QString typed = QStringLiteral("1a");
    EXPECT_EQ(dlg.fld_FDim1->validator()->validate(typed, pos), QValidator::Invalid);
    typed = QStringLiteral("12");
    EXPECT_NE(dlg.fld_FDim1->validator()->validate(typed, pos), QValidator::Invalid);
    EXPECT_EQ(dlg.fld_FDim1->maxLength(), 2);
    EXPECT_EQ(dlg.fld_FHoehe->maxLength(), 3);

    dlg.Prepare(kIOFDimSize, QStringLiteral("12\t8"));
    EXPECT_EQ(dlg.fld_FDim1->text(), QStringLiteral("12"));
    EXPECT_EQ(dlg.fld_FDim2->text(), QStringLiteral("8"));
    dlg.fld_FDim1->setText(QStringLiteral("3"));
    dlg.fld_FDim2->setText(QStringLiteral("4"));
    dlg.btn_OKClick();
    EXPECT_EQ(dlg.Result(), QStringLiteral("3\t4"));

    dlg.Prepare(kIOFDimHeight, QString());
    dlg.fld_FHoehe->setText(QStringLiteral("15"));
    dlg.btn_OKClick();
    EXPECT_EQ(dlg.Result(), QStringLiteral("15\t"));

    // A slope needs both numbers, and here the second is missing. OK shows the message, throws,
    // and leaves Result at the text handed to Prepare.
    dlg.Prepare(kIOFDimSlope, QStringLiteral("5\t"));
    messages.answer(mrOk, Translate(QStringLiteral("unvollstaendige Eingabe")));
    EXPECT_THROW(dlg.btn_OKClick(), ESilentAbort);
    EXPECT_EQ(dlg.Result(), QStringLiteral("5\t")) << "the given text stays";
}

// Takes one record from a route between two points to a crossing and then to a route leading away.
// Each form reads the record when it's built, so the second one shows what the first one stored.
TEST_F(SymbolDialogs, RouteDialogReadsAndWritesTheRoute)
{
    addControl(12, kIOFTapedEnd, kIOFRouteEnd, QStringLiteral("120\t"));
    {
        TIOFSymRouteForm form(nullptr, posBes);
        // The choice is worked out from the symbols: the taped end in D together with the route
        // end in E means "between". With E empty the same D stands for "away", as the last checks
        // show.
        EXPECT_TRUE(form.btn_Between->isChecked());
        EXPECT_EQ(form.fld_FStrecke->text(), QStringLiteral("120"));
        form.btn_Crossing->click();
        EXPECT_FALSE(form.fld_FStrecke->isEnabled());
        form.btn_OKClick();
        posBes.Post();
    }
    // A crossing has no length, so choosing it also clears C, F and the stored text; otherwise the
    // old 120 would stay with the record.
    EXPECT_EQ(code("IOFSymD"), kIOFCrossing);
    EXPECT_EQ(code("IOFSymF"), 0);
    EXPECT_EQ(code("IOFSymC"), 0);
    EXPECT_TRUE(posBes.FieldByName(QStringLiteral("IOFSymWert")).AsString().isEmpty());
    {
        TIOFSymRouteForm form(nullptr, posBes);
        EXPECT_TRUE(form.btn_Crossing->isChecked());
        form.btn_Away->click();
        form.fld_FStrecke->clear();
        messages.answer(mrOk, Translate(QStringLiteral("unvollstaendige Eingabe")));
        // An empty length stops OK with an exception, but the form can still be used: once 80 is
        // filled in, the same button stores the route.
        EXPECT_THROW(form.btn_OKClick(), ESilentAbort);
        form.fld_FStrecke->setText(QStringLiteral("80"));
        form.btn_OKClick();
        posBes.Post();
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        EXPECT_TRUE(form.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_iof_route.png")));
    }
    EXPECT_EQ(code("IOFSymD"), kIOFTapedEnd);
    EXPECT_EQ(code("IOFSymE"), 0);
    EXPECT_EQ(code("IOFSymF"), kIOFDimHeight);
    EXPECT_EQ(posBes.FieldByName(QStringLiteral("IOFSymWert")).AsString(), QStringLiteral("80\t"));
}
