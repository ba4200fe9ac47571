/*
 * Tests for small dialogs and toolbar widgets: choosers, a separator, a progress box, a number
 * dialog, a question on how to split names, and the helper that runs a modal dialog. The tests
 * build a widget, drive it through setters, clicks or keys and read its state back. Where an entry
 * is refused, the expected message is queued with answer() before the call, and the refusal
 * arrives as ESilentAbort. A modal call blocks, so a timer started before it does the driving from
 * inside its event loop.
 */
#include "frame/NavNameToV10Dlg.h"
#include "frame/NumDlg.h"
#include "frame/PmComp.h"
#include "frame/ModalDialog.h"
#include "frame/Wartedlg.h"

#include "data/PmMLComp.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"
#include "support/QtTestHelpers.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace rdesk;
using rdesk::test::eventually;

namespace {

QStringList itemsOf(const QComboBox &combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

// A language table whose second language translates a few of the texts.
class TranslatedTest : public ::testing::Test
{
protected:
    // The order matters: the program name is set first, the table that carries this name is
    // written next, and the translator is created last, when the table is there to be read. The
    // members are already built when this body runs, so dir can be written to.
    TranslatedTest()
    {
        paths::setProgramName(QStringLiteral("rdesk3"));
        const QChar sep(0x00A6);
        const QStringList lines = {
            QStringList{"Native", "English", ""}.join(sep),
            QStringList{"Vorname Nachname", "First Last"}.join(sep),
            QStringList{"Bitte warten", "Please wait"}.join(sep),
            QStringList{"Kopieren", "Copying"}.join(sep),
            QStringList{"Tabelle Kat", "Table Kat"}.join(sep),
            QStringList{"Abbrechen", "Cancel"}.join(sep),
            QStringList{"Erlaubte Werte:", "Allowed values:"}.join(sep),
        };
        dir.write(QStringLiteral("rdesk3.MLF"),
                  encodeWin1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        translator = std::make_unique<TMLTranslator>();
        translator->SetLanguage(2);
    }
    ~TranslatedTest() override
    {
        // The translator goes first and the program name is cleared after it, the reverse of the
        // set-up, so neither is left over for the next test.
        translator.reset();
        paths::setProgramName({});
    }

    test::TestFolder dir;
    std::unique_ptr<TMLTranslator> translator;
    test::ScriptedMessageService messages;
};

} // namespace

// ---- Choosers and separator -------------------------------------------------

TEST(Choosers, ItemsAreTheValuesAndTheFirstIsSelected)
{
    TPmNameLayoutCombo names;
    TPmWKZeitTypCombo formats;
    TPmWKZeitAbsCombo reference;
    EXPECT_EQ(itemsOf(names), QStringList({"Vorname Nachname", "Nachname Vorname", "Nachname, Vorname"}));
    // The position of each format is also its constant: MMMSS is entry 0, and tests below compare
    // currentIndex with these constants directly. Moving a text without its constant would select
    // the wrong format.
    EXPECT_EQ(itemsOf(formats),
              QStringList({"MMM:SS", "SS:MM:SS", "MMM", "SS:MM", "MMM:SS,Z", "SS:MM:SS,Z"}));
    EXPECT_EQ(itemsOf(reference), QStringList({"Relativ zur Nullzeit", "Absolute Uhrzeit"}));
    EXPECT_EQ(names.currentIndex(), 0);
    EXPECT_EQ(formats.currentIndex(), 0);
    EXPECT_EQ(reference.currentIndex(), 0);
    EXPECT_EQ(names.NameLayout(), 0);
    EXPECT_EQ(formats.WKZeitTyp(), MMMSS);
    EXPECT_FALSE(reference.ZeitAbsolut());
    EXPECT_GE(names.minimumWidth(), 125);
    EXPECT_GE(formats.minimumWidth(), 101);
}

TEST(Choosers, PropertyAndSelectionFollowEachOther)
{
    TPmNameLayoutCombo names;
    names.SetNameLayout(2);
    EXPECT_EQ(names.currentIndex(), 2);
    names.setCurrentIndex(1); // as the user's choice does
    EXPECT_EQ(names.NameLayout(), 1);

    TPmWKZeitAbsCombo reference;
    reference.SetZeitAbsolut(true);
    EXPECT_EQ(reference.currentIndex(), 1);
    reference.setCurrentIndex(0);
    EXPECT_FALSE(reference.ZeitAbsolut());

    TPmWKZeitTypCombo formats;
    formats.setCurrentIndex(SSMMSSZ);
    EXPECT_EQ(formats.WKZeitTyp(), SSMMSSZ);
}

// Each minute format has its hour format one entry further on, with the same precision: MMMSS (0)
// becomes SSMMSS (1), MMM (2) becomes SSMM (3), MMMSSZ (4) becomes SSMMSSZ (5). The result tells
// whether a clock format was already set, so false means that the selection has just been changed.
TEST(Choosers, ForceClockFormatSwitchesMinuteFormatsToHourFormats)
{
    struct Case
    {
        int format;
        bool result;
        int after;
    };
    const Case cases[] = {
        {MMMSS, false, SSMMSS},  {MMM, false, SSMM},   {MMMSSZ, false, SSMMSSZ},
        {SSMMSS, true, SSMMSS}, {SSMM, true, SSMM},   {SSMMSSZ, true, SSMMSSZ},
    };
    for (const Case &c : cases) {
        TPmWKZeitTypCombo combo;
        combo.SetWKZeitTyp(c.format);
        EXPECT_EQ(combo.ForceClockFormat(), c.result) << c.format;
        EXPECT_EQ(combo.WKZeitTyp(), c.after) << c.format;
        EXPECT_EQ(combo.currentIndex(), c.after) << c.format;
    }
}

TEST(ToolbarSep, PaintsAnEtchedLineUnlessBlank)
{
    TPmToolbarSep sep;
    EXPECT_EQ(sep.sizeHint(), QSize(6, 17));
    const auto paint = [&sep] {
        QImage image(sep.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        // The flags are empty because the default ones would also draw the widget's background and
        // cover the magenta, which here marks the pixels that the separator left alone.
        sep.render(&image, {}, {}, QWidget::RenderFlags());
        return image;
    };
    const QImage line = paint();
    const QRgb magenta = QColor(Qt::magenta).rgb();
    // Column 2 is the dark edge and column 3 the light one. Rows 0 and 16 are the two ends of the
    // 17 pixel height, so the line has to run from top to bottom.
    EXPECT_EQ(line.pixel(2, 8), sep.palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(line.pixel(3, 8), sep.palette().color(QPalette::Light).rgb());
    EXPECT_EQ(line.pixel(3, 0), sep.palette().color(QPalette::Light).rgb());
    EXPECT_EQ(line.pixel(3, 16), sep.palette().color(QPalette::Light).rgb());
    EXPECT_EQ(line.pixel(0, 8), magenta);
    sep.SetBlank(true);
    const QImage blank = paint();
    EXPECT_EQ(blank.pixel(2, 8), magenta);
    EXPECT_EQ(blank.pixel(3, 8), magenta);
}

// ---- Progress box -------------------------------------------------------------

TEST(WarteBox, RangeStepAndTexts)
{
    TWarteBox box(nullptr, QStringLiteral("Kopieren"), QStringLiteral("Tabelle Kat"));
    EXPECT_EQ(box.windowTitle(), "Kopieren");
    EXPECT_EQ(box.SubText(), "Tabelle Kat");
    EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);
    box.show();
    // The first number is what each step adds, the second the total. Two steps of 3 give 6, the
    // third gives 9, and the fourth would give 12 but is held at 10.
    box.SetRange(3, 10);
    EXPECT_EQ(box.Position(), 0);
    EXPECT_EQ(box.Maximum(), 10);
    box.StepIt();
    box.StepIt();
    EXPECT_EQ(box.Position(), 6);
    box.StepIt();
    box.StepIt(); // beyond the count: stays full
    EXPECT_EQ(box.Position(), 10);
    box.SetRange(1, 4);
    EXPECT_EQ(box.Position(), 0);
    box.SetText(QStringLiteral("Datensatz 5"));
    box.SetSubText(QStringLiteral("Tabelle Club"));
    EXPECT_EQ(box.Text(), "Datensatz 5");
    EXPECT_EQ(box.SubText(), "Tabelle Club");
    EXPECT_TRUE(box.windowHandle() && box.windowHandle()->isExposed());
    box.reject(); // the user cannot close it
    EXPECT_TRUE(box.isVisible());
}

// Work that may be given up: "Abbrechen" appears, the box takes the input
// alone while it is shown, and a click is seen by the next question.
TEST(WarteBox, AbbrechenEndsCancellableWork)
{
    TWarteBox box(nullptr, QStringLiteral("Sicherung"), QStringLiteral("Sicherung laeuft ..."));
    auto *cancel = box.findChild<QPushButton *>(QStringLiteral("btn_Cancel"));
    ASSERT_NE(cancel, nullptr);
    box.show();
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(box.Cancelled());
    // Qt applies a changed modality only when a window is shown anew, so a box that is already
    // visible has to be hidden and shown again, and must end up visible.
    box.SetCancellable(true);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(box.Cancelled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(box.Cancelled());
    // Switching this off also forgets the click, so further work in the same box does not start
    // out as given up.
    box.SetCancellable(false);
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(box.Cancelled());
    EXPECT_EQ(box.windowModality(), Qt::NonModal);
}

TEST_F(TranslatedTest, TextsPassTheTranslator)
{
    TWarteBox box(nullptr, QStringLiteral("Bitte warten"), QStringLiteral("Kopieren"));
    EXPECT_EQ(box.windowTitle(), "Please wait");
    EXPECT_EQ(box.SubText(), "Copying");
    box.SetText(QStringLiteral("Tabelle Kat"));
    EXPECT_EQ(box.Text(), "Table Kat");

    TPmNameLayoutCombo names;
    EXPECT_EQ(names.itemText(0), "First Last");

    // The label comes before the title. The start value 25 serves the check below: once Max is 20
    // the entry is out of range, so OK is refused without any typing.
    TNummernForm form(nullptr, 25, QStringLiteral("Kopieren"), QStringLiteral("Bitte warten"));
    EXPECT_EQ(form.windowTitle(), "Please wait");
    EXPECT_EQ(form.findChild<QPushButton *>("btn_Cancel")->text(), "C&ancel"); // Alt+A, as in German
    form.Max = 20;
    // The table holds only the words before the numbers, so they are translated on their own and
    // the range is put behind them.
    messages.answer(mrOk, QStringLiteral("Allowed values: 1 - 20"));
    EXPECT_THROW(form.OkClicked(), ESilentAbort);
}

// ---- Number dialog ------------------------------------------------------------

TEST(NummernForm, ShowsTheStartValueAndRefusesNegativeOnes)
{
    // A negative start value becomes 0, and 0 gives an empty field because ShowNull is off.
    TNummernForm form(nullptr, -3, QStringLiteral("Startnummer"), QStringLiteral("Nummer"));
    EXPECT_EQ(form.Value(), 0);
    EXPECT_EQ(form.Nummer()->text(), "");
    EXPECT_EQ(form.Nummer()->MaxInputLength(), 4);
    EXPECT_FALSE(form.Nummer()->ShowNull());
    EXPECT_EQ(form.findChild<QLabel *>("fld_Label")->text(), "Startnummer");
    EXPECT_EQ(form.windowTitle(), "Nummer");
    // 0 stands for no upper limit: the next test accepts 9999 with it.
    EXPECT_EQ(form.Max, 0);

    TNummernForm shown(nullptr, 17, QStringLiteral("Startnummer"), QStringLiteral("Nummer"));
    EXPECT_EQ(shown.Nummer()->text(), "17");
}

TEST(NummernForm, OkChecksTheEntryAgainstMax)
{
    struct Case
    {
        int max;
        const char *text;
        const char *message; // nullptr: accepted
    };
    const Case cases[] = {
        {20, "21", "Erlaubte Werte: 1 - 20"},
        {20, "20", nullptr},
        {0, "9999", nullptr},
        {0, "", "unvollstaendige Eingabe"},
        {20, "1-2", "Format fuer ganze Zahlen: XXXX"},
    };
    for (const Case &c : cases) {
        test::ScriptedMessageService messages;
        TNummernForm form(nullptr, 5, QStringLiteral("Nummer"), QStringLiteral("Nummer"));
        form.Max = c.max;
        // setText goes past the key filter, which would drop a typed minus; only so does 1-2 reach
        // the check.
        form.Nummer()->setText(QString::fromLatin1(c.text));
        if (c.message) {
            messages.answer(mrOk, QString::fromLatin1(c.message));
            EXPECT_THROW(form.OkClicked(), ESilentAbort) << c.text;
            // The exception leaves before the dialog is accepted, so the result is still the
            // Rejected that a new QDialog starts with.
            EXPECT_EQ(form.result(), QDialog::Rejected) << c.text;
            // the refusal names the field below its message
            EXPECT_TRUE(messages.last().text.startsWith(QString::fromLatin1(c.message))) << qPrintable(messages.last().text);
            if (!*c.text) {
                EXPECT_TRUE(messages.last().text.contains(QStringLiteral("Feld: Nummer"))) << qPrintable(messages.last().text);
            }
        } else {
            EXPECT_NO_THROW(form.OkClicked()) << c.text;
            EXPECT_EQ(form.result(), QDialog::Accepted) << c.text;
            EXPECT_EQ(form.Value(), QString::fromLatin1(c.text).toInt());
        }
        EXPECT_EQ(messages.pendingAnswers(), 0);
    }
}

TEST(NummernForm, EnterInTheEditPressesOk)
{
    test::ScriptedMessageService messages;
    TNummernForm form(nullptr, 0, QStringLiteral("Nummer"), QStringLiteral("Nummer"));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(eventually([&] { return form.Nummer()->hasFocus(); }));
    // The x is dropped by the key filter and the input stops at four characters, so 1234 remains.
    // The start value 0 leaves the field empty for this.
    QTest::keyClicks(form.Nummer(), QStringLiteral("x123456"));
    EXPECT_EQ(form.Nummer()->text(), "1234");
    QTest::keyClick(form.Nummer(), Qt::Key_Return);
    EXPECT_TRUE(eventually([&] { return !form.isVisible(); }));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Value(), 1234);
}

// ---- Name split question --------------------------------------------------------

TEST(NameSplit, ChoiceFollowsTheRadioButtons)
{
    TNavNameToV10Form form(nullptr, {});
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.windowTitle(), "Namen der Laeufer teilen");
    EXPECT_EQ(form.Choice(), nsNachnameVorname); // the one checked at first
    const std::pair<const char *, int> cases[] = {
        {"rb_Vorname", 0}, {"rb_Komma", 2}, {"rb_Nichts", 3}, {"rb_Nachname", 1}};
    for (const auto &[name, choice] : cases) {
        form.findChild<QRadioButton *>(name)->click();
        EXPECT_EQ(form.Choice(), choice) << name;
    }
    // The checked button of an exclusive group cannot be unchecked by itself, so the exclusiveness
    // has to go first. Choice then falls back to its starting value.
    for (QRadioButton *rb : form.findChildren<QRadioButton *>()) {
        rb->setAutoExclusive(false);
        rb->setChecked(false);
    }
    EXPECT_EQ(form.Choice(), nsNachnameVorname); // nothing checked
}

TEST(NameSplit, ArrowsPageThroughTheNames)
{
    TNavNameToV10Form form(nullptr, {"Brenck Halvar", "Meier, Anna", "Ola Nordmann"});
    auto *prior = form.findChild<QToolButton *>("btn_Prior");
    auto *next = form.findChild<QToolButton *>("btn_Next");
    EXPECT_EQ(form.ShownName(), "Brenck Halvar");
    EXPECT_FALSE(prior->isEnabled());
    next->click();
    next->click();
    EXPECT_EQ(form.ShownName(), "Ola Nordmann");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(prior->isEnabled());
    prior->click();
    EXPECT_EQ(form.NameIndex(), 1);
    EXPECT_EQ(form.ShownName(), "Meier, Anna");

    // Without names the index is -1, not 0, and there is nothing to page to.
    TNavNameToV10Form empty(nullptr, {});
    EXPECT_EQ(empty.NameIndex(), -1);
    EXPECT_EQ(empty.ShownName(), "");
    EXPECT_FALSE(empty.findChild<QToolButton *>("btn_Next")->isEnabled());
}

TEST(NameSplit, AskNameSplitReturnsTheChoiceOfTheModalDialog)
{
    bool driven = false;
    // Waits for the dialog to run modally, then chooses and presses OK.
    std::function<void(int)> drive = [&](int attempts) {
        auto *form = qobject_cast<TNavNameToV10Form *>(QApplication::activeModalWidget());
        if (!form) {
            // Looks again every 10 ms, about 5 seconds in all for 500 attempts. After that a
            // different modal dialog is closed, since its loop would otherwise keep the test from
            // ending.
            if (attempts > 0)
                QTimer::singleShot(10, [&drive, attempts] { drive(attempts - 1); });
            else if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        driven = form->ShownName() == "Brenck Halvar";
        form->findChild<QRadioButton *>("rb_Komma")->click();
        form->findChild<QPushButton *>("btn_OK")->click();
    };
    // Must come before the call: AskNameSplit blocks, and the timer fires inside its event loop.
    QTimer::singleShot(0, [&drive] { drive(500); });
    EXPECT_EQ(AskNameSplit({"Brenck Halvar"}), nsNachnameKommaVorname);
    EXPECT_TRUE(driven);
}

// A modal dialog is read while it exists and deleted afterwards; when its
// owner goes during the modal loop, nothing of it is read or deleted twice.
TEST(ModalDialog, ReadsTheChoiceAndSurvivesItsOwnerGoing)
{
    auto owner = std::make_unique<QWidget>();
    auto *dialog = new QDialog(owner.get());
    // QPointer turns null when the dialog is destroyed, so it can still be asked after ExecModal,
    // when the raw pointer must no longer be used.
    QPointer<QDialog> watch = dialog;
    QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
    int readResult = -1;
    // The reader runs after the loop has ended but before the deletion, so values have to be taken
    // out of the dialog there.
    EXPECT_EQ(ExecModal(dialog, [&readResult](QDialog &, int result) { readResult = result; }), QDialog::Accepted);
    EXPECT_EQ(readResult, QDialog::Accepted);
    EXPECT_TRUE(watch.isNull());

    auto *orphan = new QDialog(owner.get());
    // Deleting the owner deletes its child dialog while that dialog's loop is running. ExecModal
    // has to notice this, return Rejected and skip the reader, whose reference would lead to a
    // destroyed object.
    QTimer::singleShot(0, [&owner] { owner.reset(); });
    bool read = false;
    EXPECT_EQ(ExecModal(orphan, [&read](QDialog &, int) { read = true; }), QDialog::Rejected);
    EXPECT_FALSE(read);
    EXPECT_EQ(owner, nullptr);
}
