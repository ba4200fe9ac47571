/*
 * Checks the shared helpers for texts, delimited and fixed-width fields, clock texts, files,
 * message boxes, window placement, sorted pairs of times and characters an 8-bit file cannot hold.
 * The text tests feed literals in and compare the result; the field readers also hand back a
 * position counted from 1, which the next read starts from. The message tests create a scripted
 * service, queue the answers before the call that opens the box, and then look at what the service
 * recorded. Some helpers work on process-wide state, namely the default locale, the override
 * cursor and the main window, so those tests put it back before they end.
 */
#include "data/Allgemein.h"

#include "platform/Clock.h"

#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace rdesk;

// ---- Texts ----------------------------------------------------------------

TEST(Allgemein, PadStringKeepsTheWidth)
{
    struct Case
    {
        const char *text;
        int width;
        int alignment;
        const char *expected;
    };
    // Alignment 0 fills on the right, 2 on the left and 1 on both sides, with the odd blank on the
    // right: "ab" in 5 needs three blanks and becomes " ab  ". A text that is too long keeps its
    // head under 0 but its tail under 1 and 2. Centring drops outer blanks first, which is why " x
    // " in width 1 gives "x" and not a blank. An unknown alignment such as 7 acts like 0.
    const Case cases[] = {
        {"abc", 5, 0, "abc  "},   {"abc", 5, 2, "  abc"},   {"abcdef", 4, 2, "cdef"},
        {"abcdef", 4, 0, "abcd"}, {"ab", 5, 1, " ab  "},    {" x ", 1, 1, "x"},
        {"abcdef", 4, 1, "cdef"}, {"  ab  ", 4, 1, " ab "}, {"", 3, 1, "   "},
        {"abc", 0, 0, ""},        {"abc", 3, 2, "abc"},     {"abc", 5, 7, "abc  "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PadString(c.text, c.width, c.alignment), QString::fromLatin1(c.expected))
            << '"' << c.text << "\" " << c.width << '/' << c.alignment;
}

TEST(Allgemein, AppendIntWritesWhatQStringNumberWrites)
{
    // The smallest qint64 is in the list because its magnitude has no positive counterpart in the
    // type, so a version that simply negates the number would overflow.
    for (const qint64 n : {qint64(0), qint64(7), qint64(-7), qint64(10), qint64(-10), qint64(123456789),
                           std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        // The text starts with "x" so that a function that replaces the text instead of appending
        // to it would be noticed.
        QString text = QStringLiteral("x");
        AppendInt(text, n);
        EXPECT_EQ(text, QStringLiteral("x") + QString::number(n)) << n;
    }
    // With a width, like "%.2d": the sign in front of the padded digits.
    const struct
    {
        qint64 n;
        // The least number of digits, with the sign not counted: -7 with 2 becomes the three
        // characters "-07". A longer number is never cut, so 123 with 2 stays "123".
        int digits;
        const char *expected;
    } padded[] = {{0, 2, "00"}, {7, 2, "07"}, {-7, 2, "-07"}, {59, 2, "59"}, {123, 2, "123"}, {5, 4, "0005"}};
    for (const auto &c : padded) {
        QString text;
        AppendInt(text, c.n, c.digits);
        EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.n << '/' << c.digits;
    }
}

TEST(Allgemein, SmallTextHelpers)
{
    EXPECT_EQ(RepeatChar('-', 3), "---");
    // A count of zero or below gives an empty text, so callers may pass a computed difference
    // without checking its sign.
    EXPECT_EQ(RepeatChar('-', 0), "");
    EXPECT_EQ(RepeatChar('-', -2), "");
    EXPECT_EQ(RepeatString("ab", 3), "ababab");
    EXPECT_EQ(RepeatString("ab", -1), "");
    EXPECT_EQ(CountChar("a;b;;c", ';'), 3);
    EXPECT_EQ(CountChar("", ';'), 0);
    // The tilde stands for a backslash in the program's own texts; the message boxes further down
    // follow the same convention.
    EXPECT_EQ(EscapeBackslash("C:~Daten~WK0001"), "C:\\Daten\\WK0001");

    QString tabs = "a\tb\t\tc";
    TabsToSemicolons(tabs);
    EXPECT_EQ(tabs, "a;b;;c");

    // The second separator itself stays in the result. With only one separator nothing is cut, and
    // just the outer blanks go: " 12:34 " becomes "12:34".
    EXPECT_EQ(CutAtSecond("12:34:56", ':'), "12:34:");
    EXPECT_EQ(CutAtSecond(" 12:34 ", ':'), "12:34");
    EXPECT_EQ(CutAtSecond("Nr;Name;Vorname;Club ", ';'), "Nr;Name;");

    // The array has no terminating zero, so the number passed must bound the read. That number is
    // the last index and not a length: 5 takes indexes 0 to 5, six characters with both blanks,
    // and leaves out the X at index 6. Consequently -1, not 0, means empty. The byte 0xFC must
    // arrive as "ü".
    const char chars[] = {' ', 'M', char(0xFC), 'l', 'l', ' ', 'X'};
    EXPECT_EQ(CharsToString(chars, 5, false), QString::fromUtf8(" Müll "));
    EXPECT_EQ(CharsToString(chars, 5, true), QString::fromUtf8("Müll"));
    EXPECT_EQ(CharsToString(chars, -1, false), "");
}

TEST(Allgemein, SafeStrToInt)
{
    EXPECT_EQ(SafeStrToInt("42"), 42);
    EXPECT_EQ(SafeStrToInt("-7"), -7);
    // Empty, malformed and too large texts all give -1, so a caller cannot tell them from a real
    // -1. The last value below does not fit into 32 bits.
    EXPECT_EQ(SafeStrToInt(""), -1);
    EXPECT_EQ(SafeStrToInt("12a"), -1);
    EXPECT_EQ(SafeStrToInt("99999999999"), -1);
}

// ---- Field reading --------------------------------------------------------

namespace {

// Reads a fixed number of fields one after the other, even past the end of the line, and if asked
// records the position after each read. The position starts at 1 and is carried along by
// reference.
QStringList readAllCsv(const QString &line, int fields, QList<int> *positions = nullptr)
{
    QStringList result;
    int pos = 1;
    for (int i = 0; i < fields; ++i) {
        result << ReadCsvField(pos, line, ';', '"');
        if (positions)
            positions->append(pos);
    }
    return result;
}

} // namespace

TEST(Allgemein, ReadCsvFieldQuotedEmptyAndTrailingFields)
{
    QList<int> positions;
    EXPECT_EQ(readAllCsv("a;\"b;c\";;d", 5, &positions), (QStringList{"a", "b;c", "", "d", ""}));
    // The line has 10 characters. Field "a" ends at the separator in 2, so the next read starts at
    // 3; the quoted field closes at 7 with its separator at 8, giving 9; the empty field moves on
    // to 10; "d" ends the line, giving 11. Reading on from there returns an empty field and leaves
    // the position alone.
    EXPECT_EQ(positions, (QList<int>{3, 9, 10, 11, 11})); // the last read leaves p beyond the end

    EXPECT_EQ(readAllCsv("1;\"x\";", 3), (QStringList{"1", "x", ""}));
    EXPECT_EQ(readAllCsv("\"\";b", 2), (QStringList{"", "b"}));
    // Characters between a closing delimiter and the separator make a field.
    EXPECT_EQ(readAllCsv("\"ab\"cd;e", 3), (QStringList{"ab", "cd", "e"}));
    // An unterminated quoted field runs to the end of the line.
    EXPECT_EQ(readAllCsv("\"ab;cd", 2), (QStringList{"ab;cd", ""}));
}

TEST(Allgemein, ReadCsvFieldDelimiterAtTheEndOfTheLine)
{
    // The read starts right on a delimiter that is the last character. It must neither look behind
    // the end nor stay where it is, so the position goes from 3 to 4, one past the line.
    int pos = 3;
    EXPECT_EQ(ReadCsvField(pos, "a;\"", ';', '"'), "");
    EXPECT_EQ(pos, 4);
}

TEST(Allgemein, ReadCsvFieldDoubledDelimiterIsOneCharacter)
{
    EXPECT_EQ(readAllCsv("\"Club \"\"Adler\"\"\";x", 2), (QStringList{"Club \"Adler\"", "x"}));
    // Four delimiters in a row are an opening one, a doubled one inside and a closing one, so the
    // field is a single quote character. Two in a row, as tested above, are an empty field.
    EXPECT_EQ(readAllCsv("\"\"\"\";x", 2), (QStringList{"\"", "x"}));
    EXPECT_EQ(readAllCsv("\"a\"\"\"", 2), (QStringList{"a\"", ""}));
}

TEST(Allgemein, ReadCsvFieldWithAnUnusedDelimiterSplitsAtSeparators)
{
    // The delimiter given here does not occur in the line, so only semicolons split it and the
    // commas stay inside the fields. The third read starts behind the end and gives an empty
    // field.
    int pos = 1;
    QStringList fields;
    for (int i = 0; i < 3; ++i)
        fields << ReadCsvField(pos, "a,b;c,d", ';', '\'');
    EXPECT_EQ(fields, (QStringList{"a,b", "c,d", ""}));
}

TEST(Allgemein, ReadRecordFieldFixedWidthsAndDelimited)
{
    // With kind 1 the width alone decides. The text has 15 characters, so widths 4, 10 and 1 move
    // the position from 1 to 5, 15 and 16. A read behind the end returns an empty field yet still
    // advances by its full width, from 16 to 19, which keeps later columns in step when a record
    // is short.
    const QString fixed = "  12Meier     X";
    int pos = 1;
    EXPECT_EQ(ReadRecordField(fixed, pos, 1, '"', ';', 4), "12");
    EXPECT_EQ(ReadRecordField(fixed, pos, 1, '"', ';', 10), "Meier");
    EXPECT_EQ(ReadRecordField(fixed, pos, 1, '"', ';', 1), "X");
    EXPECT_EQ(pos, 16);
    EXPECT_EQ(ReadRecordField(fixed, pos, 1, '"', ';', 3), "");
    EXPECT_EQ(pos, 19);

    pos = 1;
    // With kind 0 the separator decides and the width is ignored: "Meier" has five letters and is
    // not cut to 4. Blanks are removed inside the delimiters too.
    const QString csv = " 12 ;\" Meier \";;";
    EXPECT_EQ(ReadRecordField(csv, pos, 0, '"', ';', 4), "12");
    EXPECT_EQ(ReadRecordField(csv, pos, 0, '"', ';', 4), "Meier");
    EXPECT_EQ(ReadRecordField(csv, pos, 0, '"', ';', 4), "");
    EXPECT_EQ(pos, csv.size() + 1);
}

// ---- Clock texts and files ------------------------------------------------

TEST(Allgemein, NowTextAndTempFileNameFollowTheClock)
{
    FixedClock clock(QDateTime(QDate(2024, 5, 11), QTime(9, 5, 7)));
    ScopedClock scoped(&clock);
    // The digits are the seconds since midnight: 9 * 3600 + 5 * 60 + 7 = 32707. Two calls within
    // the same second therefore get the same name.
    EXPECT_EQ(TempFileName(), "TEMP32707");
    // The weekday is a word of the program's language (German, its own
    // texts, whatever the system's locale); the date is written with digits
    // in every locale (a locale without a numeric short date gets
    // dd.MM.yyyy) and the time as the system writes it.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(NowText(), "Sa. 11.05.2024 09:05:07");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(NowText(), "Sa. 11.05.2024 09:05");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(NowText(), "Sa. 5/11/2024 9:05 AM");
    // The default locale belongs to the whole process, so tests that run later would see the
    // American one without this. The EXPECTs above do not leave the test on a mismatch, so this
    // line is still reached.
    QLocale::setDefault(previous);
}

TEST(Allgemein, CountAndDeleteFilesByName)
{
    test::TestFolder folder;
    for (const char *name : {"wk.dat", "WK.IDX", "wk", "wk.tar.gz", "wkx.dat", "other.txt", ".hidden"})
        folder.write(name, "x");
    QDir(folder.path()).mkdir("sub");
    // Hidden files count, subfolders do not: seven files were written, and "sub" adds nothing.
    EXPECT_EQ(CountFiles(folder.path()), 7);
    EXPECT_EQ(CountFiles(folder.path() + "/"), 7);
    // The result 0 is a status and not a count, since four files go. The name is compared without
    // regard to case and up to the first dot, so "WK.IDX", "wk" and "wk.tar.gz" all match "Wk"
    // while "wkx.dat" stays.
    EXPECT_EQ(DeleteFilesByName("Wk", folder.path()), 0);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{".hidden", "other.txt", "wkx.dat"}));
    EXPECT_EQ(CountFiles(folder.file("missing")), 0);
}

// ---- Message dialogs ------------------------------------------------------

TEST(AllgemeinMsgBox, CaptionTypeButtonsAndTheirTexts)
{
    test::ScriptedMessageService msgs;
    msgs.answer(mrRetry);
    EXPECT_EQ(MsgBox("Drucken", "Drucker nicht bereit.", MsgType::Error, true,
                     MsgButton::Abort | MsgButton::Retry | MsgButton::Ignore | MsgButton::Help),
              mrRetry);
    const auto &m = msgs.last();
    EXPECT_EQ(m.caption, "Drucken");
    EXPECT_EQ(m.text, "Drucker nicht bereit.");
    EXPECT_EQ(m.type, MsgType::Error);
    EXPECT_EQ(m.focused, MsgButton::Abort);
    // Every button is reached with Alt+letter, no letter twice.
    const QHash<MsgButton, QString> texts{{MsgButton::Abort, "Abb&ruch"},
                                          {MsgButton::Retry, "&Wiederholen"},
                                          {MsgButton::Ignore, "&Ignorieren"},
                                          {MsgButton::Help, "&Hilfe"}};
    EXPECT_EQ(m.buttonTexts, texts);

    // The second box covers the remaining button texts. "Alles" is marked at its l because the A
    // already belongs to "Abbrechen".
    msgs.answer(mrAll);
    MsgBox("a", "b", MsgType::Warning, true,
           MsgButton::Yes | MsgButton::No | MsgButton::OK | MsgButton::Cancel | MsgButton::All);
    EXPECT_EQ(msgs.last().buttonTexts.value(MsgButton::Yes), "&Ja");
    EXPECT_EQ(msgs.last().buttonTexts.value(MsgButton::No), "&Nein");
    EXPECT_EQ(msgs.last().buttonTexts.value(MsgButton::OK), "&OK");
    EXPECT_EQ(msgs.last().buttonTexts.value(MsgButton::Cancel), "&Abbrechen");
    EXPECT_EQ(msgs.last().buttonTexts.value(MsgButton::All), "A&lles");
}

TEST(AllgemeinMsgBox, LineBreakMarkersAndBackslashes)
{
    test::ScriptedMessageService msgs;
    msgs.answer(mrOk);
    // After the compiler has read the literal, the first marker is two backslashes and an n, the
    // second one backslash and an n. Both must become one CR LF, and the longer form must leave no
    // stray backslash behind.
    ShowError("Erste Zeile.\\\\nZweite Zeile\\nDritte ~ Ordner C:~WK");
    EXPECT_EQ(msgs.last().text, "Erste Zeile.\r\nZweite Zeile\r\nDritte \\ Ordner C:\\WK");
    EXPECT_EQ(msgs.last().caption, "Fehler");
    EXPECT_EQ(msgs.last().type, MsgType::Warning);
    EXPECT_EQ(msgs.last().buttons, MsgButtons(MsgButton::OK));
}

// A path or a text put into the message at run time is shown as it is,
// while the message's own "~" and line-break markers keep their meaning; so
// also in the caption, the database box and the box of a file not written.
TEST(AllgemeinMsgBox, TextsPutInAreShownAsTheyAre)
{
    test::ScriptedMessageService msgs;
    // One answer for each of the four boxes below; they are used up in order.
    for (int i = 0; i < 4; ++i)
        msgs.answer(mrOk);
    // Both halves hold a tilde and a line-break marker. Those outside MessageArg are translated,
    // those inside come out unchanged, so a folder whose real name begins with "~" is shown
    // correctly.
    ShowError(QStringLiteral("Ordner C:~WK\\n") + MessageArg(QStringLiteral("/daten/~rebuild.part\\n~1")));
    EXPECT_EQ(msgs.last().text, "Ordner C:\\WK\r\n/daten/~rebuild.part\\n~1");
    ShowInfo(MessageArg(QStringLiteral("~Staffel")), QStringLiteral("Text"));
    EXPECT_EQ(msgs.last().caption, "~Staffel");
    // The file name is a parameter of its own and needs no MessageArg from the caller: "/d/~1"
    // keeps its tilde. The same holds for the path given to ShowFileWriteError.
    ShowDbError(QStringLiteral("Fehler in ") + MessageArg(QStringLiteral("~a")), QStringLiteral("/d/~1"));
    EXPECT_EQ(msgs.last().text, "Fehler in ~a\r\nDatei: /d/~1");
    ShowFileWriteError(QStringLiteral("/daten/~Sicherung.part/rdesk.db"));
    EXPECT_TRUE(msgs.last().text.endsWith(QStringLiteral(" /daten/~Sicherung.part/rdesk.db"))) << msgs.last().text.toStdString();
}

TEST(AllgemeinMsgBox, ALongCaptionWidensTheText)
{
    test::ScriptedMessageService msgs;
    msgs.answer(mrOk);
    msgs.answer(mrOk);
    ShowInfo("Zwanzig Zeichen lang", "kurz.");
    // The caption has 20 characters and the text 5; 30 blanks are added at the end of the text, 35
    // characters in all. The second box has a text longer than its caption and gets none.
    EXPECT_EQ(msgs.shown()[0].text, "kurz." + QString(30, ' '));
    EXPECT_EQ(msgs.shown()[0].type, MsgType::Custom);
    ShowInfo("Kurz", "Ein langer Text.");
    EXPECT_EQ(msgs.shown()[1].text, "Ein langer Text.");
}

TEST(AllgemeinMsgBox, QuestionsAndTheirFocusedButton)
{
    test::ScriptedMessageService msgs;
    msgs.answer(mrYes);
    EXPECT_TRUE(AskYesNo("Frage", "Weiter?"));
    EXPECT_EQ(msgs.last().focused, MsgButton::Yes);
    EXPECT_EQ(msgs.last().buttons, MsgButton::Yes | MsgButton::No);
    EXPECT_EQ(msgs.last().type, MsgType::Confirmation);

    msgs.answer(mrNo);
    EXPECT_FALSE(AskYesNo("Frage", "Weiter?"));

    msgs.answer(mrYes);
    // The queued Yes counts although No has the focus: the default only decides what Enter does,
    // not what the function returns.
    EXPECT_TRUE(AskYesNoDefaultNo("Loeschen", "Wirklich loeschen?"));
    EXPECT_EQ(msgs.last().focused, MsgButton::No);

    msgs.answer(mrOk);
    EXPECT_TRUE(AskOkCancel("Frage", "Starten?"));
    EXPECT_EQ(msgs.last().focused, MsgButton::OK);
    EXPECT_EQ(msgs.last().buttons, MsgButton::OK | MsgButton::Cancel);
    msgs.answer(mrCancel);
    EXPECT_FALSE(AskOkCancel("Frage", "Starten?"));
}

TEST(AllgemeinMsgBox, EnterAnswersNoWhenNoIsTheDefault)
{
    // Without a queued answer the scripted service presses the focused button.
    test::ScriptedMessageService msgs;
    msgs.allowUnexpected(true);
    EXPECT_FALSE(AskYesNoDefaultNo("Loeschen", "Wirklich loeschen?"));
    EXPECT_TRUE(AskYesNo("Frage", "Weiter?"));
}

TEST(AllgemeinMsgBox, DbErrorNamesTheFile)
{
    test::ScriptedMessageService msgs;
    msgs.answer(mrOk);
    ShowDbError("Datensatz ist gesperrt.", "/daten/WK0001~1/Teiln");
    EXPECT_EQ(msgs.last().caption, "Datenbank-Fehler");
    EXPECT_EQ(msgs.last().type, MsgType::Warning);
    EXPECT_EQ(msgs.last().text, "Datensatz ist gesperrt.\r\nDatei: /daten/WK0001~1/Teiln");
}

// ---- Cursor and placement -------------------------------------------------

TEST(AllgemeinPlacement, HourglassAndRestore)
{
    // Qt keeps override cursors on a stack. Two calls followed by one RestoreCursor must leave no
    // override behind, otherwise the wait cursor would stay on after nested work.
    SetHourglass();
    SetHourglass();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    RestoreCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(AllgemeinPlacement, CenterOnMainForm)
{
    QWidget form;
    form.setGeometry(500, 500, 200, 100);
    SetMainForm(nullptr);
    CenterOnMainForm(&form);
    EXPECT_EQ(form.pos(), QPoint(500, 500)); // no main window: unchanged

    auto main = std::make_unique<QWidget>();
    main->setGeometry(100, 50, 601, 301);
    SetMainForm(main.get());
    CenterOnMainForm(&form);
    // Half of the spare room, rounded down: (601 - 200) / 2 = 200 and (301 - 100) / 2 = 100, added
    // to the main window's corner. The odd sizes are there to pin the rounding.
    EXPECT_EQ(form.pos(), QPoint(100 + 200, 50 + 100));

    // The spare room is negative now: 100 + (601 - 900) / 2 and 50 + (301 - 500) / 2 both give
    // -49, which would put the title bar off the screen.
    form.resize(900, 500); // wider than the main window: clipped at 0
    CenterOnMainForm(&form);
    EXPECT_EQ(form.pos(), QPoint(0, 0));

    CenterOnActiveForm(&form); // nothing active: over the main window
    EXPECT_EQ(form.pos(), QPoint(0, 0));

    main.reset();
    EXPECT_EQ(MainForm(), nullptr); // a closed main window is forgotten
}

TEST(AllgemeinPlacement, KeepOnScreenLeaves20Pixels)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QWidget form;
    form.resize(200, 100);
    struct Case
    {
        QPoint from, to;
    };
    // At the right and bottom edge the window's corner stops 20 pixels before the edge. At the
    // left and top its far side must still reach 20 pixels in, so the limits depend on its size:
    // 20 - 200 = -180 and 20 - 100 = -80.
    const Case cases[] = {
        {{10, 10}, {10, 10}},
        {{screen.width(), screen.height() - 5}, {screen.width() - 20, screen.height() - 20}},
        {{-300, -150}, {-180, -80}},
    };
    for (const auto &c : cases) {
        form.move(c.from);
        KeepOnScreen(&form);
        EXPECT_EQ(form.pos(), c.to) << c.from.x() << ',' << c.from.y();
    }
}

namespace {
// Neither class has Q_OBJECT, so both share the meta object of QWidget and only their C++ type
// tells them apart.
class TestListForm : public QWidget
{
};
class TestDerivedListForm : public TestListForm
{
};
} // namespace

TEST(AllgemeinPlacement, FindAndActivateOpenForm)
{
    EXPECT_EQ(FindOpenForm<TestListForm>(), nullptr);
    EXPECT_FALSE(ActivateOpenForm<TestListForm>());

    // A plain widget that must not be taken for a list form. The forms are found although they
    // have not been shown, and a search for the base class also finds the derived one.
    QWidget other;
    TestDerivedListForm form;
    EXPECT_EQ(FindOpenForm<TestListForm>(), &form);
    EXPECT_EQ(FindOpenForm<TestDerivedListForm>(), &form);

    form.showMinimized();
    EXPECT_TRUE(ActivateOpenForm<TestListForm>());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
}

// ---- Pairs of times -------------------------------------------------------

TEST(Allgemein, ZeitSortListOrdersBySecondThenFirst)
{
    TZeitSortList list;
    EXPECT_EQ(list.Add(5, 300), 0);
    EXPECT_EQ(list.Add(2, 100), 0);
    EXPECT_EQ(list.Add(9, 100), 1);
    EXPECT_EQ(list.Add(1, 100), 0);
    // By now the list is (1,100), (2,100), (9,100), (5,300). Add returns the index of the new
    // pair, here 3, which pushes (5,300) to the end.
    EXPECT_EQ(list.Add(9, 100), 3); // equal pair: after the one already there
    QList<QPair<int, int>> order;
    for (int i = 0; i < list.Count(); ++i)
        order.append({list[i]->first, list[i]->second});
    EXPECT_EQ(order, (QList<QPair<int, int>>{{1, 100}, {2, 100}, {9, 100}, {9, 100}, {5, 300}}));
    // With equal pairs Find returns the first one, and it returns the list's own entry, not a
    // copy: the pointers are compared.
    EXPECT_EQ(list.Find(TZeitSort{9, 100}), list[2]);
    EXPECT_EQ(list.Find(TZeitSort{3, 100}), nullptr);
}

// The one warning of an 8-bit writer about characters Windows-1252 cannot
// hold: each such line by its number, with its words and characters; lines
// that fit are not named; beyond ten lines the rest are counted.
TEST(Allgemein, UnmappableCharactersAreNamedByLineWordAndCharacter)
{
    TUnmappableLines found;
    found.Add(QStringLiteral("Nr;Name;Ort"));
    found.Add(QStringLiteral("1;\"Łukasz Müller\";\"Łódź\"\r\n2;\"Jiří\";\"Brno \U0001F600\"\r\n"));
    found.Add(QStringLiteral("3;\"Zoë\";\"Weiß\""));
    EXPECT_EQ(found.Text(QStringLiteral("/tmp/teams.csv")),
              QStringLiteral("Einige Zeichen koennen in dieser Datei nicht gespeichert werden und wurden ersetzt: "
                             "/tmp/teams.csv"
                             "\\\\nZeile 2: Łukasz, Łódź (Ł ź)"
                             "\\\\nZeile 3: Jiří, \U0001F600 (ř \U0001F600)"));
    test::ScriptedMessageService msgs;
    msgs.answer(mrOk, QStringLiteral("Zeile 2: Łukasz, Łódź (Ł ź)"));
    found.Show(QStringLiteral("/tmp/teams.csv"));
    EXPECT_EQ(msgs.shown().size(), 1);

    TUnmappableLines many;
    // Thirteen lines that do not fit: ten are named and the other three appear only as a number.
    for (int i = 1; i <= 13; ++i)
        many.Add(QStringLiteral("Jiří %1").arg(i));
    const QString text = many.Text(QStringLiteral("x"));
    EXPECT_TRUE(text.contains(QStringLiteral("Zeile 10: Jiří (ř)")));
    EXPECT_FALSE(text.contains(QStringLiteral("Zeile 11")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\\\\nweitere Zeilen: 3")));

    TUnmappableLines none;
    // The euro sign is part of Windows-1252 but not of Latin-1, so this line would be reported if
    // the check used the wrong character set.
    none.Add(QStringLiteral("Müller;Weiß;Zoë;€"));
    EXPECT_TRUE(none.IsEmpty());
    none.Show(QStringLiteral("x"));   // shows nothing: no answer is queued
}
