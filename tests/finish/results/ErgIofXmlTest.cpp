// The IOF XML result list of the results window: validated against the
// standard's DTD, read back (classes, teams, legs, times, statuses, places),
// by category and by course, with names that must be escaped, a team whose
// category is gone and a failing database.

#include "ErgExportFixture.h"

#include "data/XMLAllg.h"
#include "platform/db/Database.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// One PersonResult, kept as the text the document shows. A field whose element is missing stays an
// empty string, the same as an element without text, so a comparison with "" covers both cases.
// The defaulted comparison lets whole vectors of teams be checked with one EXPECT_EQ.
struct Leg
{
    QString family, given, time, status;
    bool operator==(const Leg &) const = default;
};

// Comparing two teams includes their legs in document order, so a swapped or surplus PersonResult
// fails a test just as a wrong time does.
struct Team
{
    QString name, time, place, status;
    std::vector<Leg> legs;
    bool operator==(const Team &) const = default;
};

struct Class
{
    QString name;
    std::vector<Team> teams;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Team.
// Of the legs it prints their number alone: a difference inside one leg shows up as two teams that
// look equal in the failure message.
void PrintTo(const Team &t, std::ostream *os)
{
    *os << t.name.toStdString() << " " << t.time.toStdString() << " pl=" << t.place.toStdString() << " "
        << t.status.toStdString() << " legs=" << t.legs.size();
}

// The document read back with the XML stream reader.
std::vector<Class> readBack(const QByteArray &bytes, QString *error)
{
    // The branches below fill the newest class, team and leg through back(). That requires a
    // ClassResult to come before its TeamResult, and the TeamResult before its PersonResult.
    std::vector<Class> classes;
    QXmlStreamReader r(bytes);
    // The names of the elements open at the moment, outermost first. Time is told apart by its
    // parent: under TeamResult it is the team's, under Result it is the leg's, and elsewhere it is
    // skipped.
    QStringList path;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.name().toString();
            // The parent is taken before the element's own name goes onto the path; the other way
            // round an element would be its own parent.
            const QString parent = path.isEmpty() ? QString() : path.last();
            // readElementText() runs on to the end tag and consumes it, so the end branch below
            // does not see that element. The text branches therefore take the name off the path
            // themselves. Otherwise "TeamName" would stay there and a following Time would find
            // the wrong parent.
            path << name;
            if (name == QLatin1String("ClassResult"))
                classes.push_back({});
            else if (name == QLatin1String("TeamResult"))
                classes.back().teams.push_back({});
            else if (name == QLatin1String("PersonResult"))
                classes.back().teams.back().legs.push_back({});
            else if (name == QLatin1String("TeamStatus"))
                classes.back().teams.back().status = r.attributes().value(QStringLiteral("value")).toString();
            else if (name == QLatin1String("CompetitorStatus"))
                classes.back().teams.back().legs.back().status = r.attributes().value(QStringLiteral("value")).toString();
            else if (name == QLatin1String("ClassShortName"))
                classes.back().name = r.readElementText(), path.removeLast();
            else if (name == QLatin1String("TeamName"))
                classes.back().teams.back().name = r.readElementText(), path.removeLast();
            else if (name == QLatin1String("ResultPosition") && parent == QLatin1String("TeamResult"))
                classes.back().teams.back().place = r.readElementText(), path.removeLast();
            else if (name == QLatin1String("Time") && parent == QLatin1String("TeamResult"))
                classes.back().teams.back().time = r.readElementText(), path.removeLast();
            else if (name == QLatin1String("Time") && parent == QLatin1String("Result"))
                classes.back().teams.back().legs.back().time = r.readElementText(), path.removeLast();
            else if (name == QLatin1String("Family"))
                classes.back().teams.back().legs.back().family = r.readElementText(), path.removeLast();
            else if (name == QLatin1String("Given"))
                classes.back().teams.back().legs.back().given = r.readElementText(), path.removeLast();
        } else if (r.isEndElement()) {
            // The ends that arrive here belong to elements whose text was not read, such as
            // TeamResult, Result or the status elements that carry an attribute alone.
            path.removeLast();
        }
    }
    // The loop stops on a parse error as well as at the end of the document, and the classes read
    // so far are returned in both cases. *error is written on failure only, so the caller has to
    // pass in an empty string.
    if (r.hasError())
        *error = r.errorString();
    return classes;
}

class ErgIofXml : public test::ErgExportFixture
{
protected:
    // Exports the rows as XML into the test's folder, checks the file against the DTD and returns
    // its raw bytes. The checks are EXPECT, so a failure is recorded and the bytes still come back
    // for the caller's own comparison.
    QByteArray write(int mode, const std::vector<TErgMemRow> &list, const QString &name)
    {
        auto ctx = context(mode, ifXML);
        const QString path = folder.file(name);
        EXPECT_TRUE(ExportErgResultList(path, *ctx, list));
        expectValid(path);
        return bytesOf(path);
    }

    // The same export, parsed as well. A document the stream reader rejects is reported here,
    // before the test looks at the values.
    std::vector<Class> written(int mode, const std::vector<TErgMemRow> &list, const QString &name)
    {
        const QByteArray bytes = write(mode, list, name);
        QString error;
        auto classes = readBack(bytes, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return classes;
    }
};

Leg leg(const QString &family, const QString &given, const QString &time, const QString &status = "OK")
{
    return {family, given, time, status};
}

} // namespace

// A row is team, place and leg of the standing. Eight rows give four classes: teams 1 to 4 share a
// category, teams 5, 6 and 7 make one class each, and the deleted team 99 adds neither a team nor
// a class.
TEST_F(ErgIofXml, ByCategoryValidatesAndReadsBackTeamsLegsTimesStatusesAndPlaces)
{
    // A provisional category list: 1, 2, 2 and an unranked team; then the
    // other categories, the team whose category is gone, a deleted team.
    const auto classes = written(1,
                                 rows({{1, 1, 2}, {2, 2, 2}, {3, 2, 2}, {4, -1, 2}, {5, 1, 2}, {6, 1, 1},
                                       {7, 1, 1}, {99, 1, 2}}),
                                 QStringLiteral("kat.xml"));
    ASSERT_EQ(classes.size(), 4u);
    EXPECT_EQ(classes[0].name, QStringLiteral("Herren & \"Damen\" <Elite>"));
    // The team time is the sum of the legs, 20:00 + 30:00 = 50:00, and 25:00 + 30:00 equals 30:00
    // + 25:00, which fits place 2 twice. The mispunched team has no time and no place of its own,
    // while its leg times 22:00 and 26:00 stay in the document.
    const std::vector<Team> elite{
        {"OLG Bern 1", "50:00", "1", "OK", {leg("Name1", "V1", "20:00"), leg("Name1", "V2", "30:00")}},
        {"Weiß & \"Söhne\" <Ost>", "55:00", "2", "OK",
         {leg("O\"Brien & <Co>", "Zoë", "25:00"), leg("Name2", "V2", "30:00")}},
        {"Łódź", "55:00", "2", "OK", {leg("Wałęsa", "V1", "30:00"), leg("Name3", "V2", "25:00")}},
        {"OLG Bern 2", "", "", "MisPunch", {leg("Name4", "V1", "22:00"), leg("Name4", "V2", "26:00", "MisPunch")}},
    };
    EXPECT_EQ(classes[0].teams, elite);
    EXPECT_EQ(classes[1].name, QStringLiteral("Damen"));
    ASSERT_EQ(classes[1].teams.size(), 1u);
    // From one hour on the time gets an hour part: 1:01:00, not 61:00.
    EXPECT_EQ(classes[1].teams[0].time, QStringLiteral("1:01:00"));
    EXPECT_EQ(classes[1].teams[0].place, QStringLiteral("1"));
    EXPECT_EQ(classes[2].name, QStringLiteral("Kurz"));
    ASSERT_EQ(classes[2].teams.size(), 1u);
    EXPECT_EQ(classes[2].teams[0].legs.size(), 1u);
    // The category of team 7 is gone: a class of its own, named "???".
    EXPECT_EQ(classes[3].name, QStringLiteral("???"));
    ASSERT_EQ(classes[3].teams.size(), 1u);
    EXPECT_EQ(classes[3].teams[0].name, QStringLiteral("OLG Bern"));
}

TEST_F(ErgIofXml, HostileNamesAreEscapedAndForeignCharactersAreReferences)
{
    // The first name gets a character beyond 16 bits. QString holds it as the two units 55357 and
    // 56832, and a writer going unit by unit would emit two references that are not valid
    // characters. The check below wants the single reference 128512, hexadecimal 1F600.
    ASSERT_TRUE(teilnSt.Locate(QStringLiteral("IdNr"), 302));
    teilnSt.Edit();
    teilnSt.FieldByName(QStringLiteral("Vorname")).SetAsString(QStringLiteral("Ann \U0001F600"));
    teilnSt.Post();
    const QByteArray bytes = write(1, rows({{1, 1, 2}, {2, 2, 2}, {3, 3, 2}}), QStringLiteral("names.xml"));
    // The test looks at raw bytes because a parser would hide how a name was escaped. The head is
    // compared with its CR LF line ends and with the first ClassResult directly after the version
    // element.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                                 "<!DOCTYPE ResultList SYSTEM \"IOFdata.dtd\">\r\n<ResultList>\r\n"
                                 "<IOFVersion version=\"2.0.3\" />\r\n<ClassResult>\r\n"));
    EXPECT_TRUE(bytes.endsWith("</TeamResult>\r\n</ClassResult>\r\n</ResultList>\r\n"));
    EXPECT_TRUE(bytes.contains("<ClassShortName>Herren &amp; &quot;Damen&quot; &lt;Elite&gt;</ClassShortName>"));
    // ISO-8859-1 has both umlaut letters of this name, so they stand as the single bytes DF and
    // F6. A hexadecimal escape in C++ runs on while hexadecimal digits follow: it ends by itself
    // before "hne", but the literal with F3 below has to be split before its "d".
    EXPECT_TRUE(bytes.contains("<TeamName>Wei\xDF &amp; &quot;S\xF6hne&quot; &lt;Ost&gt;</TeamName>"));
    EXPECT_TRUE(bytes.contains("<Family>O&quot;Brien &amp; &lt;Co&gt;</Family>"));
    // Characters ISO-8859-1 cannot hold are character references.
    EXPECT_TRUE(bytes.contains("<TeamName>&#321;&#243;d&#378;</TeamName>")
                || bytes.contains("<TeamName>&#321;\xF3" "d&#378;</TeamName>"));
    EXPECT_TRUE(bytes.contains("<Family>Wa&#322;&#281;sa</Family>"));
    EXPECT_TRUE(bytes.contains("<Given>Ann &#128512;</Given>"));
    EXPECT_FALSE(bytes.contains("$$$$$"));
    // Teams 2 and 3 both need 55:00, yet the 3 of the row is written: the place comes from the
    // list passed in and is not worked out again from the times.
    EXPECT_TRUE(bytes.contains("<ResultPosition>3</ResultPosition>"));
}

TEST_F(ErgIofXml, ByCourseGroupsFollowingCategoriesOfOneCourse)
{
    // Categories 1 and 2 run course 1 on leg 1: one class while they follow
    // each other, a second one after another course came between; the team
    // without a category still gets a class that is closed.
    const auto classes = written(11, rows({{1, 1, 2}, {2, 2, 2}, {5, 1, 2}, {6, 1, 1}, {7, 1, 1}, {3, 1, 2}}),
                                 QStringLiteral("bahn.xml"));
    // Name and team count of the classes in document order, so a wrongly merged or split group
    // shows at once. Teams 1, 2 and 5 make up the first Lang; team 3 comes after two other groups
    // and opens the second one.
    std::vector<std::pair<QString, int>> shape;
    for (const Class &c : classes)
        shape.push_back({c.name, int(c.teams.size())});
    EXPECT_EQ(shape, (std::vector<std::pair<QString, int>>{
                         {"Lang", 3}, {"Mittel", 1}, {"???", 1}, {"Lang", 1}}));
    EXPECT_EQ(classes[0].teams[2].name, QStringLiteral("OLG Bern"));
    EXPECT_EQ(classes[3].teams[0].place, QStringLiteral("1"));
}

TEST_F(ErgIofXml, AGoneCategoryFirstAndLastStillClosesEveryElement)
{
    // By course the gone category has no course; before the mend it shared
    // the mark of "no group yet" and its team stood outside any class.
    for (int mode : {11, 31}) {
        // The two modes run the same checks, so a failure, also one inside written(), has to say
        // which mode it belongs to.
        SCOPED_TRACE(mode);
        const auto classes =
            written(mode, rows({{7, 1, 1}, {1, 1, 2}, {7, 2, 1}}), QStringLiteral("gone%1.xml").arg(mode));
        // Team 7 stands at both ends with team 1 between, so its group is opened as the first one
        // and closed as the last one. An element left open would already fail in written(), by the
        // DTD check or the reader's error.
        ASSERT_EQ(classes.size(), 3u);
        EXPECT_EQ(classes[0].name, QStringLiteral("???"));
        EXPECT_EQ(classes[2].name, QStringLiteral("???"));
        EXPECT_EQ(classes[2].teams.size(), 1u);
    }
}

TEST_F(ErgIofXml, AnEmptyListIsTheHeadAndTheEnd)
{
    // Without rows there is no group to open or close, so the whole file can be compared. write()
    // also checks it against the DTD: a ResultList without a ClassResult has to be valid.
    const QByteArray bytes = write(31, {}, QStringLiteral("empty.xml"));
    EXPECT_EQ(bytes, QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                                "<!DOCTYPE ResultList SYSTEM \"IOFdata.dtd\">\r\n<ResultList>\r\n"
                                "<IOFVersion version=\"2.0.3\" />\r\n</ResultList>\r\n"));
}

TEST_F(ErgIofXml, TheFileIsReplacedAndAnUnwritableOneSaysSo)
{
    const QString path = folder.file(QStringLiteral("old.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One letter repeated 5000 times: a shorter new list written without truncating the file
        // would leave a tail of it behind the new end tag.
        f.write(QByteArray(5000, 'x'));
    }
    auto ctx = context(1, ifXML);
    ASSERT_TRUE(ExportErgResultList(path, *ctx, rows({{1, 1, 2}})));
    // Five in a row are looked for, because a single x does occur in the new document, for
    // instance in its xml head.
    EXPECT_FALSE(bytesOf(path).contains('x' + QByteArray("xxxx")));
    EXPECT_TRUE(bytesOf(path).endsWith("</ResultList>\r\n"));

    // The answer is queued before the call, since the message appears while the export is running.
    messages.answer(mrOk, QStringLiteral("Datei konnte nicht geoeffnet werden:"));
    EXPECT_FALSE(ExportErgResultList(folder.file(QStringLiteral("no/such/dir/x.xml")), *ctx, rows({{1, 1, 2}})));
}

TEST_F(ErgIofXml, ADatabaseErrorSaysWhichTableFailedAndKeepsTheOldFile)
{
    const QString path = folder.file(QStringLiteral("keep.xml"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier list");
    }
    auto ctx = context(1, ifXML);
    // The category table cannot be read.
    kat.Close();
    messages.answer(mrOk, QStringLiteral("Fehler beim Lesen der Tabelle Kat"));
    EXPECT_FALSE(ExportErgResultList(path, *ctx, rows({{1, 1, 2}, {5, 1, 2}})));
    ASSERT_FALSE(messages.shown().isEmpty());
    EXPECT_FALSE(messages.last().text.contains(QStringLiteral("Laufwerk nicht bereit")));
    // The queued answer has been used up, which ties the message shown to the expected text about
    // table Kat.
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // The earlier list must survive byte for byte, so the export may not empty or replace its
    // target before the tables have been read.
    EXPECT_EQ(bytesOf(path), QByteArray("earlier list"));
}

// The standing after runner 1 ("nach Laeufer Nr." 1): every team carries the
// time, status and runners of that standing beside its place, never the
// whole race's. Team 4 mispunched on leg 2 and stands second after leg 1.
TEST_F(ErgIofXml, AStandingAfterARunnerWritesTheTimeAndStatusOfThatStanding)
{
    // The third value puts the rows at the standing after leg 1, so a team has one leg and that
    // leg's time. Team 4 is OK with 22:00 here, while the list after leg 2 gives it MisPunch and
    // no time.
    const auto classes = written(1, rows({{1, 1, 1}, {4, 2, 1}, {2, 3, 1}, {3, 4, 1}}), QStringLiteral("nach1.xml"));
    ASSERT_EQ(classes.size(), 1u);
    const std::vector<Team> afterRunner1{
        {"OLG Bern 1", "20:00", "1", "OK", {leg("Name1", "V1", "20:00")}},
        {"OLG Bern 2", "22:00", "2", "OK", {leg("Name4", "V1", "22:00")}},
        {"Weiß & \"Söhne\" <Ost>", "25:00", "3", "OK", {leg("O\"Brien & <Co>", "Zoë", "25:00")}},
        {"Łódź", "30:00", "4", "OK", {leg("Wałęsa", "V1", "30:00")}},
    };
    EXPECT_EQ(classes[0].teams, afterRunner1);
    // The text export of the same standing gives the same team times.
    auto ctx = context(1, ifCSV);
    // Team 4 needs 22:00 + 26:00 = 48:00 for both legs. 22:00 in field 5, counted from 0, shows
    // that the text line stops after leg 1 as well.
    const QStringList line = ErgInterfaceDataLine(*ctx, {4, 2, 1, 0}).split(QLatin1Char(';'));
    ASSERT_GT(line.size(), 6);
    EXPECT_EQ(line.mid(5, 2), (QStringList{"22:00", "0"}));   // "Zeit", "Wertung"
}
