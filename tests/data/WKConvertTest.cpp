// Opening events of older data versions: the version tags, the conversion of
// older data (once, all or nothing) and the repair step.

#include "WKDatenFixture.h"

#include "data/EventUi.h"
#include "data/TableChecks.h"
#include "platform/Errors.h"
#include "support/QtTestHelpers.h"

#include <stdexcept>

using namespace rdesk;
using test::WKDatenFixture;

namespace {

// Stands in for the progress window: it shows nothing and keeps only the main text, so that Text
// returns what SetText was given last.
class RecordingBox final : public IProgressBox
{
public:
    void Show() override {}
    void Hide() override {}
    void SetRange(int, int) override {}
    void StepIt() override {}
    void SetText(const QString &text) override { m_text = text; }
    QString Text() const override { return m_text; }
    void SetSubText(const QString &) override {}

private:
    QString m_text;
};

// Answers the name question with `layout` and counts the calls.
class FakeEventUi final : public IEventUi
{
public:
    std::unique_ptr<IProgressBox> CreateProgressBox(const QString &, const QString &) override
    {
        return std::make_unique<RecordingBox>();
    }
    // Records the call before it may throw, so a question that fails still counts in `asked` and
    // leaves its names in `samples`.
    TNameSplitChoice AskNameSplit(const QStringList &names) override
    {
        ++asked;
        samples = names;
        if (failAsk)
            throw std::runtime_error("interrupted");
        return layout;
    }
    // Notes that the settings dialog was requested and with which caption. It changes no setting,
    // so a missing event date is still missing afterwards.
    void EditEventSettings(const QString &caption) override
    {
        ++settings;
        settingsCaption = caption;
    }

    // With this layout the part before the blank goes to Name and the rest to Vorname: "Muster
    // Anna" becomes "Muster" and "Anna". A test that needs another layout sets it before opening
    // the event.
    TNameSplitChoice layout = nsNachnameVorname;
    // Makes the name question throw, which interrupts a conversion while it is working on the
    // data.
    bool failAsk = false;
    int asked = 0;
    int settings = 0;
    QString settingsCaption;
    QStringList samples;
};

// A part of the question's text, not all of it; the scripted answer is given together with the
// text its message box is expected to contain.
const QString kConvertQuestion = QStringLiteral("Sie werden jetzt in das aktuelle Format konvertiert");

} // namespace

// Starts each test with a freshly created event 1 in the current format, which the tests then age
// by replacing tables and editing WK.CFG. The checks read the tables back through `v`.
class WKConvert : public WKDatenFixture
{
protected:
    WKConvert()
    {
        // The event database object must exist before createEvent, which works through it. The
        // result is checked with EXPECT because the ASSERT macros return from the function, which
        // a constructor does not allow.
        makeDaten({&ui});
        EXPECT_EQ(createEvent(1), 0);
        ev = eventFolder(1);
    }
    // The hook is set through a free function and outlives the fixture. Clearing it here keeps it
    // out of the next test even if a failed ASSERT ended this one early.
    ~WKConvert() override { SetRestructureHook({}); }

    // Event 1 as an event of version 9.6: tables without the fields that
    // came later, times on the old base, names in one field.
    void makeV96()
    {
        QStringList siNew = {"SCVersion", "ProdDatum", "SIClear", "SILastPosten"};
        for (int i = 37; i <= 64; ++i)
            siNew << QStringLiteral("SIZeit%1").arg(i);
        makeOlder(ev, "Teiln", {"Bezahlt", "IstStartgeld"});
        makeOlder(ev, "TeilnSt", {"Vorname"});
        // Naming BahnNr as renamed turns BahnNr1 back into a single BahnNr and drops the other
        // numbered fields.
        makeOlder(ev, "Kat", {"RestartStr", "RestartZ", "RestartL", "RestartZM"}, {"BahnNr"});
        makeOlder(ev, "SITeiln", siNew);
        makeOlder(ev, "PosBes", {"PTyp"});
        // The three kinds of time a conversion meets: 3612000 lies on the old base and must be
        // shifted, 3600001 is the old marker for no time, and 1000 lies below the base and must
        // stay.
        addRow(ev, "Teiln", {{"IdNr", 1}, {"Start1", 3612000}, {"Ziel1", 3600001}, {"Start2", 1000}});
        addRow(ev, "TeilnSt", {{"IdNr", 1}, {"StIdNr", 1}, {"LNr", 1}, {"Name", "Muster Anna"}});
        addRow(ev, "TeilnSt", {{"IdNr", 2}, {"StIdNr", 1}, {"LNr", 2}, {"Name", "N.N."}});
        addRow(ev, "Kat", {{"KatNr", 1}, {"StartZ1", 3612000}, {"NotStartZ1", 3600001}, {"BahnNr", 5}});
        addRow(ev, "SITeiln", {{"IdNr", 1}, {"SIStart", 3612000}, {"SIZiel", 3614000}, {"SIZeit1", 3613000}});
        addRow(ev, "SIPunch", {{"IdNr", 1}, {"SIZeit", 3620000}, {"WKZeit", 3600001}});
        addRow(ev, "PosBes", {{"CodeNr", 5}, {"IOFSymC", "ab"}});
        addRow(ev, "PosBes", {{"CodeNr", 31}});
        writeCfg(1, "DBVersion", "V96DBIsam");
        writeCfg(1, "ZT", "3600001");
        // Date 0 is no date, so opening the converted event has to ask for the settings.
        writeCfg(1, "ZTDate", "0");
        removeCfg(1, "EventId");
    }

    // Reads from the tables of event 1 through a table object opened for this one call. A row that
    // is not found gives an invalid QVariant, which converts to 0, false or an empty string.
    QVariant v(const QString &table, const QString &key, int id, const QString &field)
    {
        return value(ev, table, key, id, field);
    }

    // Expects exactly one pass over the rows of makeV96, so it can be repeated after each further
    // opening. The shift adds 32400000: 3612000 becomes 36012000, and a second pass would make it
    // 68412000.
    void expectConvertedOnce()
    {
        EXPECT_EQ(v("Teiln", "IdNr", 1, "Start1").toInt(), 36012000);
        EXPECT_EQ(v("Teiln", "IdNr", 1, "Ziel1").toInt(), NoTime);
        EXPECT_EQ(v("Teiln", "IdNr", 1, "Start2").toInt(), 1000);
        EXPECT_EQ(v("Teiln", "IdNr", 1, "Bezahlt").toBool(), true); // new Boolean fields read true
        EXPECT_EQ(v("Kat", "KatNr", 1, "StartZ1").toInt(), 36012000);
        EXPECT_EQ(v("Kat", "KatNr", 1, "NotStartZ1").toInt(), NoTime);
        // The restart times did not exist in the old table; the conversion has to fill them with
        // NoTime so that they do not count as real times.
        EXPECT_EQ(v("Kat", "KatNr", 1, "RestartZ").toInt(), NoTime);
        EXPECT_EQ(v("Kat", "KatNr", 1, "RestartL").toInt(), NoTime);
        EXPECT_EQ(v("Kat", "KatNr", 1, "RestartZM").toInt(), NoTime);
        // The single BahnNr 5 moves to BahnNr1, and BahnNr2, which has no old value, gets -1.
        EXPECT_EQ(v("Kat", "KatNr", 1, "BahnNr1").toInt(), 5);
        EXPECT_EQ(v("Kat", "KatNr", 1, "BahnNr2").toInt(), -1);
        EXPECT_EQ(v("SITeiln", "IdNr", 1, "SCVersion").toInt(), 5);
        EXPECT_EQ(v("SITeiln", "IdNr", 1, "SIClear").toInt(), NoTime);
        EXPECT_EQ(v("SITeiln", "IdNr", 1, "SIZeit40").toInt(), NoTime);
        EXPECT_EQ(v("SITeiln", "IdNr", 1, "SIStart").toInt(), 36012000);
        EXPECT_EQ(v("SITeiln", "IdNr", 1, "SIZeit1").toInt(), 36013000);
        EXPECT_EQ(v("SIPunch", "IdNr", 1, "SIZeit").toInt(), 36020000);
        EXPECT_EQ(v("SIPunch", "IdNr", 1, "WKZeit").toInt(), NoTime);
        EXPECT_EQ(v("PosBes", "CodeNr", 5, "PTyp").toInt(), 1);
        EXPECT_EQ(v("PosBes", "CodeNr", 31, "PTyp").toInt(), 0);
        // "ab" is reduced to its first character. No symbol conversion was passed to makeDaten
        // here, so the "a" stays as it is.
        EXPECT_EQ(v("PosBes", "CodeNr", 5, "IOFSymC").toString(), "a");
        EXPECT_EQ(v("TeilnSt", "IdNr", 1, "Name").toString(), "Muster");
        EXPECT_EQ(v("TeilnSt", "IdNr", 1, "Vorname").toString(), "Anna");
        // "N.N." is kept whole in Name and not treated as a first and last name.
        EXPECT_EQ(v("TeilnSt", "IdNr", 2, "Name").toString(), "N.N.");
    }

    QString ev;
    FakeEventUi ui;
};

TEST_F(WKConvert, VersionTagsAreOpenedRefusedOrConverted)
{
    // `answer` is the button for the expected message box, or -1 where no box may be needed;
    // `expectText` is part of that box's text. `result` is what opening returns, and `tagAfter`
    // the DBVersion then found in WK.CFG.
    struct Case
    {
        const char *tag;
        bool remote;
        int answer;
        const char *expectText;
        int result;
        const char *tagAfter;
    };
    // The suffix matters: "V98DBIsam" can be converted, plain "V98" is refused. Cancelling the
    // question leaves the tag alone, and on a network folder a convertible event is refused with a
    // pointer to the server PC.
    const Case cases[] = {
        {"V102A", false, -1, "", 0, "V102A"},
        {"V101", false, mrOk, "aktuelle Format konvertiert", 0, "V102A"},
        {"V102", false, mrOk, "aktuelle Format konvertiert", 0, "V102A"},
        {"V98DBIsam", false, mrCancel, "aktuelle Format konvertiert", -1, "V98DBIsam"},
        {"V97DBIsam", false, mrOk, "aktuelle Format konvertiert", 0, "V102A"},
        {"V95DBIsam", false, mrOk, "frueheren Versionen als 9.6", -1, "V95DBIsam"},
        {"V96", false, mrOk, "Flintmove", -1, "V96"},
        {"V98", false, mrOk, "Flintmove", -1, "V98"},
        {"V98DBIsam", true, mrOk, "auf dem Server-PC in das aktuelle Format", -1, "V98DBIsam"},
        {"V101", true, mrOk, "auf dem Server-PC in das aktuelle Format", -1, "V101"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        SCOPED_TRACE(c.remote ? "network" : "local");
        // The rounds share one object. Without this, the folder of an earlier successful opening
        // could still be there when a refused one is checked for an empty EventFolder.
        daten->EventFolder.clear();
        writeCfg(1, "DBVersion", c.tag);
        app->IsRemote = c.remote;
        app->Dir = folder.path();
        if (c.answer >= 0)
            messages.answer(c.answer, c.expectText);
        EXPECT_EQ(open(1), c.result);
        // A queued answer that is left over would mean the expected message box never appeared.
        EXPECT_EQ(messages.pendingAnswers(), 0);
        EXPECT_EQ(readCfg(1, "DBVersion"), c.tagAfter);
        EXPECT_EQ(daten->EventFolder, c.result == 0 ? ev : QString());
    }
}

TEST_F(WKConvert, AVersion96EventIsConvertedOnceAndNeverAgain)
{
    makeV96();
    messages.answer(mrOk, kConvertQuestion);
    ASSERT_EQ(open(1), 0);
    expectConvertedOnce();
    EXPECT_EQ(daten->OldVersion, "V96");
    EXPECT_EQ(ui.asked, 1);
    // The question is given names as they are stored, before any split.
    EXPECT_TRUE(ui.samples.contains("Muster Anna"));
    EXPECT_EQ(ui.settings, 1); // the event date is missing
    EXPECT_EQ(ui.settingsCaption, "Ergaenzen Sie bitte das Datum des Wettkampfes");
    EXPECT_EQ(readCfg(1, "DBVersion"), "V102A");
    EXPECT_EQ(readCfg(1, "ZT"), "36000001");
    EXPECT_TRUE(cfg->SIOptionsOK);
    // it had no identity: converted, it has one of its own
    const QString identity = readCfg(1, "EventId");
    EXPECT_FALSE(identity.isEmpty());
    EXPECT_EQ(cfg->EventId, identity);

    // the second open finds the current version
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(ui.asked, 1);
    expectConvertedOnce();
    EXPECT_EQ(cfg->EventId, identity);

    // a WK.CFG that kept the old tag (its save after the conversion was lost)
    // converts its own zero time but never the data again
    writeCfg(1, "DBVersion", "V96DBIsam");
    writeCfg(1, "ZT", "3600001");
    messages.answer(mrOk, kConvertQuestion);
    ASSERT_EQ(open(1), 0);
    // The old tag brings the question back but not the data conversion, so the tag in WK.CFG
    // cannot be what marks the tables as converted.
    expectConvertedOnce();
    EXPECT_EQ(ui.asked, 1);
    EXPECT_EQ(readCfg(1, "ZT"), "36000001");
    EXPECT_EQ(readCfg(1, "DBVersion"), "V102A");
}

// The card check and the symbol conversion come from the areas above the data
// layer through the services the object was given.
class CountingCardCheck final : public IEventCardCheck
{
public:
    // Keeps the event folder as it is at the moment of the call; the test compares it later to
    // show that the folder was already set when the check ran.
    void CheckEventCards(TRlyWKDaten &checked) override
    {
        ++calls;
        event = checked.EventFolder;
    }
    int calls = 0;
    QString event;
};

TEST_F(WKConvert, AConvertedEventRunsTheCardCheckAndSymbolConversionOfItsServices)
{
    CountingCardCheck cards;
    // Replaces the object made by the constructor; event 1 stays on disk. `daten` refers to the
    // owning pointer, so it follows the replacement.
    makeDaten({&ui, &cards, [](const QString &symbol) { return symbol == "a" ? QStringLiteral("x") : QString(); }});
    makeV96();
    messages.answer(mrOk, kConvertQuestion);
    ASSERT_EQ(open(1), 0);
    EXPECT_EQ(cards.calls, 1);
    EXPECT_EQ(cards.event, daten->EventFolder);
    // The function answers "x" for "a" alone, so this result also shows that "ab" was shortened
    // before the symbol was converted.
    EXPECT_EQ(v("PosBes", "CodeNr", 5, "IOFSymC").toString(), "x");

    ASSERT_EQ(open(1), 0); // nothing to convert: no card check
    EXPECT_EQ(cards.calls, 1);
    // Called directly, CheckEventData runs the card check without any conversion.
    daten->CheckEventData(); // after the timing settings were saved
    EXPECT_EQ(cards.calls, 2);
}

TEST_F(WKConvert, AConversionFailingHalfWayLeavesTheDataAndTheTagAsTheyWere)
{
    makeV96();
    // Taken before the first attempt, as the structure that must be found again after each
    // failure.
    const auto oldTeiln = db::Database::open(ev)->tableDef("Teiln");
    // The first round breaks while tables are being restructured, the second when the names are
    // asked for and data is already being converted. Both must roll back completely.
    for (int phase = 0; phase < 2; ++phase) {
        SCOPED_TRACE(phase == 0 ? "restructure of Club" : "data of TeilnSt");
        if (phase == 0)
            SetRestructureHook([](const QString &t) {
                if (t == "Club")
                    throw std::runtime_error("disk gone");
            });
        else
            ui.failAsk = true;
        messages.answer(mrOk, kConvertQuestion);
        // Two boxes are expected in this order: the question, then the report of the failure.
        messages.answer(mrOk, "konnten nicht konvertiert werden");
        EXPECT_EQ(open(1), -1);
        EXPECT_EQ(messages.pendingAnswers(), 0);
        if (phase == 0) { // the message names the cause
            EXPECT_TRUE(messages.last().text.contains("disk gone")) << messages.last().text.toStdString();
        }
        EXPECT_TRUE(db::sameStructure(db::Database::open(ev)->tableDef("Teiln"), oldTeiln));
        // Still the unshifted 3612000. Had the new value 36012000 stayed behind, the successful
        // attempt at the end could have shifted it again.
        EXPECT_EQ(v("Teiln", "IdNr", 1, "Start1").toInt(), 3612000);
        EXPECT_EQ(v("Kat", "KatNr", 1, "BahnNr").toInt(), 5);
        EXPECT_EQ(v("TeilnSt", "IdNr", 1, "Name").toString(), "Muster Anna");
        // The old tag has to stay, because it is what makes the next opening offer the conversion
        // again.
        EXPECT_EQ(readCfg(1, "DBVersion"), "V96DBIsam");
        EXPECT_EQ(readCfg(1, "ZT"), "3600001");
        EXPECT_TRUE(daten->EventFolder.isEmpty());
        // If the hook stayed set, the second round would stop at Club again and never reach the
        // name question.
        SetRestructureHook({});
        ui.failAsk = false;
    }
    ui.asked = 0;
    messages.answer(mrOk, kConvertQuestion);
    ASSERT_EQ(open(1), 0);
    // After two aborted attempts the values must show a single conversion, which proves that
    // neither attempt left anything half done.
    expectConvertedOnce();
}

TEST_F(WKConvert, NameSplitChoicesAndTheNNRule)
{
    makeV96();
    addRow(ev, "TeilnSt", {{"IdNr", 3}, {"StIdNr", 1}, {"LNr", 3}, {"Name", ", N.N."}});
    addRow(ev, "TeilnSt", {{"IdNr", 4}, {"StIdNr", 1}, {"LNr", 4}, {"Name", "Brenck, Halvar"}});
    // Must be set before opening, because the conversion asks for the layout while it runs.
    ui.layout = nsNachnameKommaVorname;
    messages.answer(mrOk, kConvertQuestion);
    ASSERT_EQ(open(1), 0);
    // An empty part before the comma would leave Name blank and put "N.N." into Vorname; the rule
    // for "N.N." moves it to Name.
    EXPECT_EQ(v("TeilnSt", "IdNr", 3, "Name").toString(), "N.N.");
    EXPECT_EQ(v("TeilnSt", "IdNr", 3, "Vorname").toString(), "");
    EXPECT_EQ(v("TeilnSt", "IdNr", 4, "Name").toString(), "Brenck");
    EXPECT_EQ(v("TeilnSt", "IdNr", 4, "Vorname").toString(), "Halvar");
    // Without a comma there is nothing to split at in this layout, so the full text stays in Name.
    EXPECT_EQ(v("TeilnSt", "IdNr", 1, "Name").toString(), "Muster Anna");
}

TEST_F(WKConvert, AVersion98EventKeepsItsRestartTimesAndSplitsNoNamesTwice)
{
    // Removes no field: this recreates Kat empty in its current structure, which already has the
    // restart fields.
    makeOlder(ev, "Kat", {});
    addRow(ev, "Kat", {{"KatNr", 2}, {"StartZ1", 3612000}, {"RestartStr", 3}, {"RestartZ", 3700000},
                       {"RestartL", 3600001}, {"RestartZM", 100}});
    writeCfg(1, "DBVersion", "V98DBIsam");
    messages.answer(mrOk, kConvertQuestion);
    ASSERT_EQ(open(1), 0);
    // Here the restart times hold real values and are shifted like other times: 3700000 becomes
    // 36100000, the old marker becomes NoTime and 100 stays. In a version 9.6 event the same
    // fields are new and are filled with NoTime.
    EXPECT_EQ(v("Kat", "KatNr", 2, "RestartZ").toInt(), 36100000);
    EXPECT_EQ(v("Kat", "KatNr", 2, "RestartL").toInt(), NoTime);
    EXPECT_EQ(v("Kat", "KatNr", 2, "RestartZM").toInt(), 100);
    EXPECT_EQ(ui.asked, 0); // no runner: no question
    EXPECT_FALSE(cfg->SIOptionsOK);
}

TEST_F(WKConvert, ArchivedPersonsAreSplitOnceAndGetTheirOwnCards)
{
    const QString ar = folder.file("Archive");
    makeOlder(ar, "ArTeiln", {"Vorname", "MietSIKarte"});
    addRow(ar, "ArTeiln", {{"IdNr", 1}, {"Name", "Muster Anna"}});
    ui.layout = nsVornameNachname;
    daten->CheckArchive(false);
    // The layout is first name first, so "Muster Anna" gives Vorname "Muster" and Name "Anna", the
    // reverse of the fixture's default.
    EXPECT_EQ(value(ar, "ArTeiln", "IdNr", 1, "Name").toString(), "Anna");
    EXPECT_EQ(value(ar, "ArTeiln", "IdNr", 1, "Vorname").toString(), "Muster");
    // New Boolean fields read true unless something is written to them, so the conversion has to
    // set this one to false itself.
    EXPECT_FALSE(value(ar, "ArTeiln", "IdNr", 1, "MietSIKarte").toBool());
    EXPECT_EQ(ui.asked, 1);

    // names split already: only the new flag is set, nothing asked
    makeOlder(ar, "ArTeiln", {"MietSIKarte"});
    addRow(ar, "ArTeiln", {{"IdNr", 2}, {"Name", "Brenck"}, {"Vorname", "Halvar"}});
    daten->CheckArchive(false);
    EXPECT_EQ(ui.asked, 1);
    EXPECT_FALSE(value(ar, "ArTeiln", "IdNr", 2, "MietSIKarte").toBool());
    EXPECT_EQ(value(ar, "ArTeiln", "IdNr", 2, "Name").toString(), "Brenck");
}

TEST_F(WKConvert, AnArchiveRestructureFailureLeavesTheArchiveAsItWas)
{
    const QString ar = folder.file("Archive");
    makeOlder(ar, "ArTeiln", {"MietSIKarte"});
    addRow(ar, "ArTeiln", {{"IdNr", 2}, {"Name", "Brenck"}, {"Vorname", "Halvar"}});
    makeOlder(ar, "SILost", {"Text"});
    // ArTeiln and SILost both need restructuring, but just SILost fails, so the test covers an
    // archive in which one table could be converted and the other could not.
    SetRestructureHook([](const QString &t) {
        if (t == "SILost")
            throw std::runtime_error("interrupted");
    });
    messages.answer(mrOk, "Das Archiv konnte nicht konvertiert werden.");
    daten->CheckArchive(false);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // the message names the cause
    EXPECT_TRUE(messages.last().text.contains("interrupted")) << messages.last().text.toStdString();
    // ArTeiln did not fail itself, yet it must not keep the new field: the archive is converted as
    // a whole or not at all.
    EXPECT_FALSE(db::Database::open(ar)->tableDef("ArTeiln").field("MietSIKarte"));
    // The archive still counts as outdated after the failure.
    EXPECT_FALSE(daten->CheckArchiveVersion());
}
