/*
 * Builds a relay event in the database and supplies what a test needs to run the interface writers
 * on it and check their output. The constructor fixes the process-wide time separator, locale and
 * configuration, then fills clubs, categories, courses and teams; the destructor restores the
 * separator and locale and withdraws the configuration. A test may add read cards, then takes a
 * context over these same tables together with a list of result rows. The written file can be
 * compared as bytes or validated as XML. Times are tenths of a second from the zero time, except
 * the punches inside a card, which are times of day.
 */
#pragma once
// A small relay event for the interface files of the results window: three
// categories on three courses, clubs and runners with names that XML and the
// delimiters must survive, a team whose category is gone, stored cards, and
// the context the window hands to the writers.

#include "finish/results/ErgIofXml.h"
#include "finish/results/ErgTextExport.h"

#include "startlists/StlFixture.h"

#include "data/WKCfg.h"
#include "devices/cards/SIKartenDB.h"
#include "devices/sportident/SIControlCard.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace rdesk::test {

class ErgExportFixture : public StlFixture
{
protected:
    static constexpr WKZeit Minute = 600;
    static constexpr WKZeit ZeroTime = 9 * 36000;   // 9:00

    // Separator and locale are saved before they are replaced, so the destructor can give them
    // back. Fixed values keep the expected file texts independent of the machine's settings.
    ErgExportFixture() : siTeiln(table(QStringLiteral("SITeiln"))), posReserv(table(QStringLiteral("PosReserv")))
    {
        m_sep = TimeSeparator();
        SetTimeSeparator(QLatin1Char(':'));
        m_locale = QLocale();
        QLocale::setDefault(QLocale::c());
        // The configuration is filled before it is published, so nobody reads a zero time that is
        // not yet set.
        wkCfg.ZT = ZeroTime;
        wkCfg.ZTDate = 0;
        PublishWKCfg(&wkCfg);

        // clubRow takes no abbreviation, so club 5 gets its own afterwards; clubs 6 and 7 are left
        // without this step.
        clubRow(5, QStringLiteral("Bern"), QStringLiteral("SUI"));
        club.Locate(QStringLiteral("ClubNr"), 5);
        club.Edit();
        club.FieldByName(QStringLiteral("Abk")).SetAsString(QStringLiteral("OLG"));
        club.Post();
        // Ampersand, quotes and angle brackets need escaping in XML, and the quotes also clash
        // with the text delimiter. The Polish letters of club 7 do not all exist in Latin-1.
        clubRow(6, QStringLiteral("Weiß & \"Söhne\" <Ost>"), QStringLiteral("GER"));
        clubRow(7, QStringLiteral("Łódź"), QStringLiteral("POL"));

        category(1, QStringLiteral("H&D"), QStringLiteral("Herren & \"Damen\" <Elite>"), 2, 1, 2);
        category(2, QStringLiteral("D2"), QStringLiteral("Damen"), 2, 1, 0);   // leg 2 without a course
        category(3, QStringLiteral("K3"), QStringLiteral("Kurz"), 1, 3, 0);
        course(1, QStringLiteral("Lang"), 5.2, 120, {31, 32, 33});
        course(2, QStringLiteral("Kurz & Co"), 3.4, 0, {41, 42});
        course(3, QStringLiteral("Mittel"), 2.0, 50, {51});

        // The finishes are cumulative: team 1 runs 20 and then 30 minutes. Teams 2 and 3 tie at 55
        // minutes, and team 4 has the shortest total, 48, but mispunched on leg 2, so its time
        // alone must not decide its place.
        relay(1, 1, 5, 1, QStringLiteral("1"), {20 * Minute, 50 * Minute});
        relay(2, 1, 6, 2, QString(), {25 * Minute, 55 * Minute});
        relay(3, 1, 7, 3, QString(), {30 * Minute, 55 * Minute});
        relay(4, 1, 5, 4, QStringLiteral("2"), {22 * Minute, 48 * Minute}, 2);
        relay(5, 2, 5, 11, QString(), {30 * Minute, 61 * Minute});
        relay(6, 3, 6, 21, QString(), {40 * Minute});
        relay(7, 99, 5, 31, QString(), {45 * Minute});   // its category is gone
        // Runner ids are team times 100 plus leg, so 201 is leg 1 of team 2. The row exists only
        // after relay() has run for that team.
        teilnSt.Locate(QStringLiteral("IdNr"), 201);
        teilnSt.Edit();
        teilnSt.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("O\"Brien & <Co>"));
        teilnSt.FieldByName(QStringLiteral("Vorname")).SetAsString(QStringLiteral("Zoë"));
        teilnSt.Post();
        teilnSt.Locate(QStringLiteral("IdNr"), 301);
        teilnSt.Edit();
        teilnSt.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Wałęsa"));
        teilnSt.Post();
        teilnSt.SetIndexName(QStringLiteral("StLNr"));
    }
    ~ErgExportFixture() override
    {
        // Withdraws the pointer set in the constructor, so that later code does not go on using
        // this fixture's configuration.
        PublishWKCfg(nullptr);
        QLocale::setDefault(m_locale);
        SetTimeSeparator(m_sep);
    }

    // cat() creates the row with its number of legs; the names and courses are then edited into
    // it.
    void category(int katNr, const QString &kurz, const QString &lang, int legs, int bahn1, int bahn2)
    {
        cat(katNr, legs, 0);
        kat.Locate(QStringLiteral("KatNr"), katNr);
        kat.Edit();
        set(kat, {{"KatKurz", kurz}, {"KatLang", lang}, {"BahnNr1", bahn1}});
        // With 0 the field keeps what cat() left there, which gives category 2 a second leg
        // without a course.
        if (bahn2 > 0)
            kat.FieldByName(QStringLiteral("BahnNr2")).SetAsInteger(bahn2);
        kat.Post();
    }

    // Writes a course with a single variant A and a single part, whose IdNr equals the course
    // number; a second call with the same number would therefore repeat that id.
    void course(int bahnNr, const QString &bez, double km, int hm, std::initializer_list<int> codes)
    {
        bahnen.Append();
        daten().SetBahnenDefaults(bahnen);
        set(bahnen, {{"BahnNr", bahnNr}, {"Bez", bez}, {"AnzVar", 1}, {"AnzTb", 1}});
        bahnen.Post();
        bahnTeil.Append();
        daten().SetBahnTeilDefaults(bahnTeil);
        set(bahnTeil, {{"IdNr", bahnNr}, {"BahnNr", bahnNr}, {"TbNr", 1}, {"Var", "A"}, {"BahnKm", km}, {"BahnHm", hm}});
        int i = 1;
        for (int code : codes)
            bahnTeil.FieldByName(QStringLiteral("CodeNr%1").arg(i++)).SetAsInteger(code);
        // Closes the list of controls: codes 31, 32, 33 fill CodeNr1 to CodeNr3 and CodeNr4
        // becomes -1.
        bahnTeil.FieldByName(QStringLiteral("CodeNr%1").arg(i)).SetAsInteger(-1);
        bahnTeil.Post();
    }

    // Team `id` whose runners changed over at the finishes; runners id*100 +
    // leg with every field an interface line shows set; `mispunchLeg` gets
    // status 3.
    void relay(int id, int katNr, int clubNr, int startNr, const QString &stBez, std::initializer_list<WKZeit> finishes,
               int mispunchLeg = 0)
    {
        team(id, katNr, clubNr,
             {{"StartNr", startNr}, {"StBez", stBez}, {"StBlock", 0}, {"AKKen", false}, {"Num1", QVariant()},
              {"Num2", QVariant()}, {"Num3", QVariant()}, {"Text1", ""}, {"Text2", ""}, {"Text3", ""},
              {"IstStartgeld", 25.0}, {"Bezahlt", true}});
        teiln.Locate(QStringLiteral("IdNr"), id);
        teiln.Edit();
        int leg = 1;
        // Each finish is also the start of the next leg. For team 1 that gives Ziel1 = Start2 =
        // 12000 and Ziel2 = Start3 = 30000, so a start is stored even after the last leg run.
        for (WKZeit f : finishes) {
            teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)).SetAsInteger(f);
            // Leg 10 gets no following start, so no field Start11 is asked for.
            if (leg < 10)
                teiln.FieldByName(QStringLiteral("Start%1").arg(leg + 1)).SetAsInteger(f);
            runner(id, leg,
                   {{"Var", "A"}, {"Jgg", 85}, {"Maennlich", true}, {"SIKartenNr", 0}, {"MietSIKarte", false},
                    {"DBIdNr", QStringLiteral("D%1").arg(id * 100 + leg)}});
            ++leg;
        }
        // Written in the same edit as the times; 0 leaves the status fields untouched.
        if (mispunchLeg > 0)
            teiln.FieldByName(QStringLiteral("NcKen%1").arg(mispunchLeg)).SetAsInteger(3);
        teiln.Post();
    }

    // Stores a read SportIdent card of runner `runnerId` (leg 1, start at the
    // zero time): punches at the given minutes after 9:00, the finish at
    // `finishMinutes`.
    void storeCard(int runnerId, int chip, std::initializer_list<std::pair<int, int>> punches, int finishMinutes)
    {
        // The card holds times of day: a punch at minute 10 becomes 324000 + 6000 = 330000.
        TControlCard c;
        c.Valid = true;
        c.CardKind = 6;
        c.CardNumber = chip;
        int i = 0;
        for (const auto &[code, minute] : punches)
            c.Punches[std::size_t(i++)] = {quint16(code), 1, ZeroTime + minute * Minute};
        // Only the first i entries of the array were filled, and the count tells the reader where
        // to stop.
        c.PunchCount = std::uint8_t(i);
        c.FinishRecord = {2, 1, ZeroTime + finishMinutes * Minute};
        TDBSITeilnSatz card(runnerId, 1, 0, ZeroTime, false);
        ASSERT_TRUE(card.FillFromControlCard(c));
        card.RecNo = runnerId;
        // Unlike the punches, start and finish are given relative to the zero time, so the start
        // is 0.
        card.SetStartFinish(0, finishMinutes * Minute);
        ASSERT_TRUE(card.SaveToDataset(siTeiln));
        // The runner must already exist. The chip number replaces the 0 from relay(), so that
        // runner and stored card agree.
        ASSERT_TRUE(teilnSt.Locate(QStringLiteral("IdNr"), runnerId));
        teilnSt.Edit();
        teilnSt.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(chip);
        teilnSt.Post();
    }

    // The context the results window hands over, in report mode `mode`.
    std::unique_ptr<TErgExportContext> context(int mode, TInterfaceFormat kind = ifCSV)
    {
        // The tables are matched by position; siTeiln and posReserv have the same type, so
        // swapping them would still compile.
        auto ctx = std::unique_ptr<TErgExportContext>(new TErgExportContext{
            daten(), teiln, teilnSt, club, kat, bahnen, bahnTeil, siTeiln, posReserv});
        ctx->reportMode = mode;
        ctx->timeFormat = SSMMSS;
        ctx->options.Format = kind;
        // Semicolon and quote are the characters a text field must survive, as in the name of
        // runner 201.
        ctx->options.Separator = QLatin1Char(';');
        ctx->options.TextDelimiter = QStringLiteral("\"");
        ctx->zeroTime = ZeroTime;
        ctx->zeroDate = 0;
        return ctx;
    }

    // Each triple is runner or team id, place and leg, in that order; the fourth member is set to
    // 0.
    static std::vector<TErgMemRow> rows(std::initializer_list<std::array<int, 3>> r)
    {
        std::vector<TErgMemRow> out;
        for (const auto &[id, place, leg] : r)
            out.push_back({id, place, leg, 0});
        return out;
    }

    // A file that cannot be opened gives an empty array, the same as an empty file.
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Validates the file against the standard's DTD with xmllint.
    static void expectValid(const QString &path)
    {
        // A missing DTD or xmllint fails the test instead of skipping it. The assertions leave
        // only this helper, not the calling test.
        const QString dtd = refFile(QStringLiteral("iof/IOFdata.dtd"));
        ASSERT_FALSE(dtd.isEmpty()) << "reference DTD iof/IOFdata.dtd is missing (../shared/ref/iof)";
        const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
        ASSERT_FALSE(xmllint.isEmpty()) << "xmllint is missing (Debian package libxml2-utils)";
        QProcess p;
        // The given DTD is used for validation and the parsed document is not printed, which
        // leaves standard error for the messages shown on failure.
        p.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"), dtd, path});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    db::Table &siTeiln;
    db::Table &posReserv;

private:
    QChar m_sep;
    QLocale m_locale;
};

} // namespace rdesk::test
