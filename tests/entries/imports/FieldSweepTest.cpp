// One table over every field that the team, runner and club imports write
// (team file, entry list, runner file, entry list in the runner import): a
// value typed in the program, then the same file read again through the
// import window where the file gives no value, the same value, or another
// value. No value and the same value keep what was typed and count nothing
// as changed; another value replaces it and counts its record as changed.
// Every run compares the whole team, runner, club, address and read-out
// tables, so a field the import writes that the table does not list shows
// up as a change nobody expected; the columns of the team and runner files
// are those of the format lines the program writes, so a column added there
// must be placed in the table here.

#include "ImportWindowFixture.h"

#include "data/RlyWKDaten.h"
#include "data/WKInterface.h"
#include "platform/db/Database.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

#include <set>

using namespace rdesk;

namespace {

enum class Kind { TeamCsv, TeamXml, RunnerCsv, RunnerXml };

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::TeamCsv: return "team file";
    case Kind::TeamXml: return "entry list";
    case Kind::RunnerCsv: return "runner file";
    case Kind::RunnerXml: return "entry list into the runner import";
    }
    return "";
}

// The file has no place for the field: its text is this.
const QString NoPlace = QStringLiteral("<no place>");

struct SweepField
{
    Kind kind;
    QString field;     // "Table.Field" of the row the file stands for
    QVariant typed;    // typed in the program
    QString same;      // its text in the file (NoPlace: none)
    QVariant other;    // another value the file gives (invalid: none)
    QString otherText; // its text
    // Fields of one group are left out of the file together (the others
    // given); -1: the file always gives the field.
    int noneGroup;
    // Fields a change of this one may change with it.
    QStringList alsoChanges = {};

    QString table() const { return field.section(u'.', 0, 0); }
    QString name() const { return field.section(u'.', 1); }
};

class FieldSweep : public test::ImportWindowFixture
{
protected:
    FieldSweep()
    {
        // a club address and a runner address to type into; the runners of
        // legs 2 and 3 as the files give them
        clubAddress = addAddress(QStringLiteral("x"));
        setRow("Club", QStringLiteral("ClubNr"), 7, {{QStringLiteral("AdressIdNr"), clubAddress}});
        runnerAddress = addAddress(QStringLiteral("y"));
        setRow("TeilnSt", QStringLiteral("IdNr"), runner(5, 1, "IdNr").toInt(), {{QStringLiteral("AdressIdNr"), runnerAddress}});
        for (int leg : {2, 3})
            setRow("TeilnSt", QStringLiteral("IdNr"), runner(5, leg, "IdNr").toInt(), {{QStringLiteral("Maennlich"), true}});
        setRow("Teiln", QStringLiteral("StartNr"), 5, {{QStringLiteral("Text3"), QStringLiteral("E5")}});
    }

    // The key of the row a field of `kind` stands in.
    std::pair<QString, QVariant> rowKey(Kind kind, const QString &table)
    {
        if (table == QLatin1String("Teiln"))
            return {QStringLiteral("StartNr"), 5};
        if (table == QLatin1String("TeilnSt"))
            return {QStringLiteral("IdNr"), runner(5, 1, "IdNr").toInt()};
        if (table == QLatin1String("Club"))
            return {QStringLiteral("ClubNr"), 7};
        const bool team = kind == Kind::TeamCsv || kind == Kind::TeamXml;
        return {QStringLiteral("IdNr"), team ? clubAddress : runnerAddress};
    }
    void type(const SweepField &f)
    {
        const auto [key, v] = rowKey(f.kind, f.table());
        setRow(f.table().toLatin1().constData(), key, v, {{f.name(), f.typed}});
    }
    // The row of the table that the fields of `kind` stand in (its row id).
    QString rowOf(Kind kind, const QString &table)
    {
        const auto [key, v] = rowKey(kind, table);
        return reader()->scalar(QStringLiteral("SELECT _rid FROM %1 WHERE %2 = ?").arg(table, key), {v}).toString();
    }
    // One connection of the test's own to read the tables.
    db::Database *reader()
    {
        if (!m_reader)
            m_reader = db::Database::open(daten->EventFolder);
        return m_reader.get();
    }

    // Every value of the tables an import may write, by "Table.Field" and
    // row.
    using Snapshot = QHash<QString, QHash<QString, QString>>;
    Snapshot snapshot()
    {
        Snapshot out;
        for (const char *table : {"Teiln", "TeilnSt", "Club", "Adress", "SITeiln"}) {
            QSqlQuery q = reader()->run(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
            while (q.next()) {
                const QSqlRecord r = q.record();
                const QString row = q.value(QStringLiteral("_rid")).toString();
                for (int i = 0; i < r.count(); ++i) {
                    if (!r.fieldName(i).startsWith(u'_'))
                        out[QLatin1String(table) + u'.' + r.fieldName(i)][row] = q.value(i).toString();
                }
            }
        }
        return out;
    }
    // The fields whose value changed in any row (a row added or removed
    // changes every field of its table).
    static std::set<QString> changed(const Snapshot &before, const Snapshot &after)
    {
        std::set<QString> fields;
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (before.value(it.key()) != it.value())
                fields.insert(it.key());
        }
        return fields;
    }
    // A value as text, in the kind of `like` (flags as 0/1, numbers as
    // numbers).
    static QString shownValue(const QVariant &v, const QVariant &like)
    {
        if (like.typeId() == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        if (like.typeId() == QMetaType::Double)
            return QString::number(v.toDouble());
        return v.toString();
    }
    static QString join(const std::set<QString> &fields)
    {
        return QStringList(fields.begin(), fields.end()).join(QStringLiteral(", "));
    }

    // The file of `kind` with the texts of `given` ("Table.Field" -> text; a
    // field not in it: no value).
    QByteArray file(Kind kind, const QHash<QString, QString> &given)
    {
        switch (kind) {
        case Kind::TeamCsv: return teamCsv(given);
        case Kind::RunnerCsv: return runnerCsv(given);
        default: return entryList(given);
        }
    }
    // The team format line the program writes, the team line under it.
    QByteArray teamCsv(const QHash<QString, QString> &given)
    {
        Columns team{{TcStnr, QStringLiteral("5")}, {TcClubNr, QStringLiteral("7")}, {TcKatNr, QStringLiteral("1")}};
        Columns first;
        for (auto it = teamColumns().begin(); it != teamColumns().end(); ++it) {
            if (given.contains(it.value()))
                team[it.key()] = given.value(it.value());
        }
        for (auto it = legColumns().begin(); it != legColumns().end(); ++it) {
            if (given.contains(it.value()))
                first[it.key()] = given.value(it.value());
        }
        const QList<Columns> legs{first, {{LcName, QStringLiteral("Alt2")}, {LcVorname, QStringLiteral("Vor")}},
                                  {{LcName, QStringLiteral("Alt3")}, {LcVorname, QStringLiteral("Vor")}}};
        return (daten->WriteTeilnHeader(TInterfaceOptions{}) + QStringLiteral("\r\n") + teamLine(team, legs)
                + QStringLiteral("\r\n"))
            .toUtf8();
    }
    QByteArray runnerCsv(const QHash<QString, QString> &given)
    {
        QString line = QStringLiteral("5;1;");
        for (int i = 2; i < 17; ++i)
            line += given.value(runnerColumns().value(i)) + u';';
        return (daten->WriteTeilnStHeader(TInterfaceOptions{}) + QStringLiteral("\r\n") + line + QStringLiteral("\r\n"))
            .toUtf8();
    }
    // Club 7 with its address (the club's own, its contact's name) and the
    // entry of team 5 (id E5) with its three runners.
    static QByteArray entryList(const QHash<QString, QString> &g)
    {
        const auto attr = [&](const char *name, const QString &field) {
            return g.contains(field) ? QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), g.value(field)) : QString();
        };
        const QString abk = g.value(QStringLiteral("Club.Abk"));
        const QString clubName = (abk + u' ' + g.value(QStringLiteral("Club.Ort"))).trimmed();
        QString club = QStringLiteral("<Club><ClubId>7</ClubId><Name>%1</Name>").arg(clubName);
        if (!abk.isEmpty())
            club += QStringLiteral("<ShortName>%1</ShortName>").arg(abk);
        if (g.contains(QStringLiteral("Club.Nat")))
            club += QStringLiteral("<CountryId value=\"%1\"/>").arg(g.value(QStringLiteral("Club.Nat")));
        const QString postal = attr("street", QStringLiteral("Adress.Strasse")) + attr("zipCode", QStringLiteral("Adress.PLZ"))
                               + attr("city", QStringLiteral("Adress.Ort"));
        const QString tele = attr("phoneNumber", QStringLiteral("Adress.Tel")) + attr("mailAddress", QStringLiteral("Adress.EMail"));
        // the runner's address in the runner import, else the club's
        const bool runners = g.contains(QStringLiteral("runners"));
        const QString address = (postal.isEmpty() ? QString() : QStringLiteral("<Address%1/>").arg(postal))
                                + (tele.isEmpty() ? QString() : QStringLiteral("<Tele%1/>").arg(tele));
        if (!runners) {
            club += address;
            if (g.contains(QStringLiteral("Adress.Name")))
                club += QStringLiteral("<Contact><Person><PersonName><Family>%1</Family></PersonName></Person>"
                                       "<ContactType value=\"entry\"/></Contact>")
                            .arg(g.value(QStringLiteral("Adress.Name")));
        }
        club += QStringLiteral("</Club>");
        const auto element = [&](const char *name, const QString &field) {
            return g.contains(field) ? QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), g.value(field)) : QString();
        };
        QString first = QStringLiteral("<Person sex=\"%1\"><PersonName>%2%3</PersonName>%4%5%6</Person>%7")
                            .arg(g.value(QStringLiteral("TeilnSt.Maennlich")),
                                 element("Family", QStringLiteral("TeilnSt.Name")),
                                 element("Given", QStringLiteral("TeilnSt.Vorname")),
                                 element("PersonId", QStringLiteral("TeilnSt.DBIdNr")),
                                 g.contains(QStringLiteral("TeilnSt.Jgg"))
                                     ? QStringLiteral("<BirthDate><Date>%1-05-01</Date></BirthDate>")
                                           .arg(g.value(QStringLiteral("TeilnSt.Jgg")))
                                     : QString(),
                                 runners ? address : QString(),
                                 g.contains(QStringLiteral("TeilnSt.SIKartenNr"))
                                     ? QStringLiteral("<CCard><CCardId>%1</CCardId><PunchingUnitType value=\"SI\"/></CCard>")
                                           .arg(g.value(QStringLiteral("TeilnSt.SIKartenNr")))
                                     : QString());
        first += QStringLiteral("<TeamSequence>1</TeamSequence>");
        QString others;
        for (int leg : {2, 3})
            others += QStringLiteral("<Person sex=\"M\"><PersonName><Family>Alt%1</Family><Given>Vor</Given></PersonName>"
                                     "</Person><TeamSequence>%1</TeamSequence>")
                          .arg(leg);
        const QString team = (clubName + u' ' + g.value(QStringLiteral("Teiln.StBez"))).trimmed();
        return doc(QStringLiteral("<ClubEntry>") + club
                   + QStringLiteral("<Entry><EntryId>E5</EntryId><BibNumber>5</BibNumber><TeamName>%1</TeamName>%2%3"
                                    "<EntryClass><ClassShortName>H21</ClassShortName></EntryClass></Entry></ClubEntry>")
                         .arg(team, first, others));
    }

    // The columns of the team line (team part and one leg group) that
    // stand for a field; the others are listed with what they are.
    static const QMap<int, QString> &teamColumns()
    {
        static const QMap<int, QString> c{
            {TcBez, "Teiln.StBez"},     {TcBlock, "Teiln.StBlock"}, {TcAK, "Teiln.AKKen"},    {TcAbk, "Club.Abk"},
            {TcOrt, "Club.Ort"},        {TcNat, "Club.Nat"},        {TcNum1, "Teiln.Num1"},   {TcNum1 + 1, "Teiln.Num2"},
            {TcNum1 + 2, "Teiln.Num3"}, {TcText1, "Teiln.Text1"},   {TcText1 + 1, "Teiln.Text2"},
            {TcText1 + 2, "Teiln.Text3"}, {TcFee, "Teiln.IstStartgeld"}, {TcPaid, "Teiln.Bezahlt"}};
        return c;
    }
    static const QMap<int, QString> &legColumns()
    {
        static const QMap<int, QString> c{{LcName, "TeilnSt.Name"},       {LcVorname, "TeilnSt.Vorname"},
                                          {LcJg, "TeilnSt.Jgg"},          {LcSex, "TeilnSt.Maennlich"},
                                          {LcChip, "TeilnSt.SIKartenNr"}, {LcRented, "TeilnSt.MietSIKarte"},
                                          {LcDbId, "TeilnSt.DBIdNr"}};
        return c;
    }
    static const QMap<int, QString> &runnerColumns()
    {
        static const QMap<int, QString> c{
            {2, "TeilnSt.Name"},    {3, "TeilnSt.Vorname"},     {4, "TeilnSt.Jgg"},  {5, "TeilnSt.Maennlich"},
            {6, "TeilnSt.SIKartenNr"}, {7, "TeilnSt.MietSIKarte"}, {8, "TeilnSt.DBIdNr"}, {9, "Adress.Name"},
            {10, "Adress.Strasse"}, {11, "Adress.Zus"},         {12, "Adress.PLZ"},  {13, "Adress.Ort"},
            {14, "Adress.Tel"},     {15, "Adress.Fax"},         {16, "Adress.EMail"}};
        return c;
    }

    // How many records of `table` the run counts as changed.
    static int counted(Kind kind, const QString &table, const Run &run)
    {
        const auto number = [](const QStringList &row, int i) { return row.size() > i ? row.at(i).toInt() : -1; };
        if (kind == Kind::RunnerCsv || kind == Kind::RunnerXml)
            return number(table == QLatin1String("TeilnSt") ? run.laeufers : run.addresses, 0);
        if (table == QLatin1String("Teiln"))
            return number(run.staffeln, 1);
        if (table == QLatin1String("TeilnSt"))
            return number(run.laeufers, 1);
        return int(run.messages.count(Translate(table == QLatin1String("Club") ? QStringLiteral("Verein geaendert")
                                                                                 : QStringLiteral("Adresse geaendert"))));
    }
    Run read(Kind kind, const QHash<QString, QString> &given)
    {
        const bool xml = kind == Kind::TeamXml || kind == Kind::RunnerXml;
        QHash<QString, QString> g = given;
        if (kind == Kind::RunnerXml)
            g.insert(QStringLiteral("runners"), QString());
        const QString name = xml ? QStringLiteral("sweep.xml") : QStringLiteral("sweep.csv");
        const QString path = write(name.toLatin1().constData(), file(kind, g));
        const TInterfaceFormat format = xml ? ifXML : ifCSV;
        return kind == Kind::TeamCsv || kind == Kind::TeamXml ? importTeams(path, format) : importRunners(path, format);
    }

    int clubAddress = 0, runnerAddress = 0;
    std::shared_ptr<db::Database> m_reader;
};

// What another person on the leg changes besides his name or id: he takes
// nothing typed for the runner before him (the rented flag, which some
// files have no place for) and not his address.
const QStringList kOtherPerson{"TeilnSt.MietSIKarte", "TeilnSt.AdressIdNr", "Adress.IdNr", "Adress.Name",
                               "Adress.Strasse",      "Adress.Zus",         "Adress.PLZ",  "Adress.Ort",
                               "Adress.Tel",          "Adress.Fax",         "Adress.EMail"};

// The fields, typed values and texts of each kind of file.
QList<SweepField> sweepFields()
{
    const QString w = Translate(QStringLiteral("W_Female"));
    const QString m = Translate(QStringLiteral("M_Male"));
    QList<SweepField> f;
    // team file: team, club (named by the team line) and first runner
    const Kind tc = Kind::TeamCsv;
    f << SweepField{tc, "Teiln.StBez", "Typed", "Typed", "Anders", "Anders", 0}
      << SweepField{tc, "Teiln.StBlock", 3, "3", 4, "4", 0}
      << SweepField{tc, "Teiln.AKKen", true, "X", false, "0", 0}
      << SweepField{tc, "Teiln.Num1", 11, "11", 12, "12", 0}
      << SweepField{tc, "Teiln.Num2", 21, "21", 22, "22", 0}
      << SweepField{tc, "Teiln.Num3", 31, "31", 32, "32", 0}
      << SweepField{tc, "Teiln.Text1", "t1", "t1", "u1", "u1", 0}
      << SweepField{tc, "Teiln.Text2", "t2", "t2", "u2", "u2", 0}
      << SweepField{tc, "Teiln.Text3", "t3", "t3", "u3", "u3", 0}
      << SweepField{tc, "Teiln.IstStartgeld", 42.5, "42,50", 33.0, "33.00", 0}
      << SweepField{tc, "Teiln.Bezahlt", true, "X", false, "0", 0}
      << SweepField{tc, "Club.Abk", "OLZ", "OLZ", "OLG", "OLG", 0}
      << SweepField{tc, "Club.Ort", "Zürich", "Zürich", "Zurich", "Zurich", 0}
      << SweepField{tc, "Club.Nat", "SUI", "SUI", "FRA", "FRA", 0}
      << SweepField{tc, "TeilnSt.Name", "Typed", "Typed", "Anders", "Anders", 0, kOtherPerson}
      << SweepField{tc, "TeilnSt.Vorname", "Tina", "Tina", "Tanja", "Tanja", 1, kOtherPerson}
      << SweepField{tc, "TeilnSt.Jgg", 80, "1980", 81, "1981", 1}
      << SweepField{tc, "TeilnSt.Maennlich", false, w, true, m, 1}
      << SweepField{tc, "TeilnSt.SIKartenNr", 123456, "123456", 654321, "654321", 1}
      << SweepField{tc, "TeilnSt.MietSIKarte", true, "X", false, "0", 1}
      << SweepField{tc, "TeilnSt.DBIdNr", "D1", "D1", "D2", "D2", 1, kOtherPerson};
    // entry list: the same team, its club with the club's address
    const Kind tx = Kind::TeamXml;
    f << SweepField{tx, "Teiln.StBez", "Typed", "Typed", "Anders", "Anders", 0};
    for (const char *none : {"Teiln.StBlock", "Teiln.AKKen", "Teiln.Num1", "Teiln.Num2", "Teiln.Num3", "Teiln.Text1",
                             "Teiln.Text2", "Teiln.IstStartgeld", "Teiln.Bezahlt", "Club.Num1", "Club.Num2",
                             "Club.Text1", "Club.Text2", "TeilnSt.MietSIKarte", "Adress.Zus", "Adress.Fax"}) {
        const QString field = QLatin1String(none);
        const QVariant typed = field.endsWith(QLatin1String("Startgeld")) ? QVariant(42.5)
                               : field.contains(QLatin1String("Num")) || field.endsWith(QLatin1String("Block")) ? QVariant(7)
                               : field.endsWith(QLatin1String("AKKen")) || field.endsWith(QLatin1String("Bezahlt"))
                                       || field.endsWith(QLatin1String("Karte"))
                                   ? QVariant(true)
                                   : QVariant(QStringLiteral("typed"));
        f << SweepField{tx, field, typed, NoPlace, {}, {}, 0};
    }
    f << SweepField{tx, "Club.Abk", "OLZ", "OLZ", "OLG", "OLG", 0}
      << SweepField{tx, "Club.Ort", "Zürich", "Zürich", "Zurich", "Zurich", -1}
      << SweepField{tx, "Club.Nat", "SUI", "SUI", "FRA", "FRA", 0}
      << SweepField{tx, "Adress.Strasse", "Weg 1", "Weg 1", "Weg 2", "Weg 2", 0}
      << SweepField{tx, "Adress.PLZ", "8000", "8000", "8001", "8001", 0}
      << SweepField{tx, "Adress.Ort", "Zürich", "Zürich", "Bern", "Bern", 0}
      << SweepField{tx, "Adress.Tel", "044 1", "044 1", "044 2", "044 2", 1}
      << SweepField{tx, "Adress.EMail", "a@x.ch", "a@x.ch", "b@x.ch", "b@x.ch", 1}
      << SweepField{tx, "TeilnSt.Name", "Typed", "Typed", "Anders", "Anders", 0, kOtherPerson}
      << SweepField{tx, "TeilnSt.Vorname", "Tina", "Tina", "Tanja", "Tanja", 1, kOtherPerson}
      << SweepField{tx, "TeilnSt.Jgg", 80, "1980", 81, "1981", 1}
      << SweepField{tx, "TeilnSt.Maennlich", false, "F", true, "M", -1}
      << SweepField{tx, "TeilnSt.SIKartenNr", 123456, "123456", 654321, "654321", 1}
      << SweepField{tx, "TeilnSt.DBIdNr", "D1", "D1", "D2", "D2", 1, kOtherPerson}
      // another contact person: the address is that person's, what the
      // list has no place for is not the old person's any more
      << SweepField{tx, "Adress.Name", "Kontakt", "Kontakt", "Anderer", "Anderer", 1, {"Adress.Zus", "Adress.Fax"}};
    // runner file: the first runner with his address
    const Kind rc = Kind::RunnerCsv;
    f << SweepField{rc, "TeilnSt.Name", "Typed", "Typed", "Anders", "Anders", 0, kOtherPerson}
      << SweepField{rc, "TeilnSt.Vorname", "Tina", "Tina", "Tanja", "Tanja", 1, kOtherPerson}
      << SweepField{rc, "TeilnSt.Jgg", 80, "1980", 81, "1981", 1}
      << SweepField{rc, "TeilnSt.Maennlich", false, w, true, m, 1}
      << SweepField{rc, "TeilnSt.SIKartenNr", 123456, "123456", 654321, "654321", 1}
      << SweepField{rc, "TeilnSt.MietSIKarte", true, "X", false, "0", 1}
      << SweepField{rc, "TeilnSt.DBIdNr", "D1", "D1", "D2", "D2", 1, kOtherPerson}
      << SweepField{rc, "Adress.Name", "Typed Tina", "Typed Tina", "Anna Anders", "Anna Anders", 1}
      << SweepField{rc, "Adress.Strasse", "Weg 1", "Weg 1", "Weg 2", "Weg 2", 0}
      << SweepField{rc, "Adress.Zus", "Hof", "Hof", "Haus", "Haus", 0}
      << SweepField{rc, "Adress.PLZ", "8000", "8000", "8001", "8001", 0}
      << SweepField{rc, "Adress.Ort", "Zürich", "Zürich", "Bern", "Bern", 0}
      << SweepField{rc, "Adress.Tel", "044 1", "044 1", "044 2", "044 2", 1}
      << SweepField{rc, "Adress.Fax", "044 9", "044 9", "044 8", "044 8", 1}
      << SweepField{rc, "Adress.EMail", "a@x.ch", "a@x.ch", "b@x.ch", "b@x.ch", 1};
    // entry list into the runner import: the person with the address; its
    // name is the address's name
    const Kind rx = Kind::RunnerXml;
    f << SweepField{rx, "TeilnSt.Jgg", 80, "1980", 81, "1981", 0}
      << SweepField{rx, "TeilnSt.Maennlich", false, "F", true, "M", -1}
      << SweepField{rx, "TeilnSt.SIKartenNr", 123456, "123456", 654321, "654321", 0}
      << SweepField{rx, "TeilnSt.DBIdNr", "D1", "D1", "D2", "D2", 0, kOtherPerson}
      << SweepField{rx, "TeilnSt.MietSIKarte", true, NoPlace, {}, {}, 0}
      << SweepField{rx, "Adress.Name", "Typed Tina", NoPlace, {}, {}, -1}
      << SweepField{rx, "Adress.Zus", "Hof", NoPlace, {}, {}, 0}
      << SweepField{rx, "Adress.Fax", "044 9", NoPlace, {}, {}, 0}
      << SweepField{rx, "Adress.Strasse", "Weg 1", "Weg 1", "Weg 2", "Weg 2", 0}
      << SweepField{rx, "Adress.PLZ", "8000", "8000", "8001", "8001", 0}
      << SweepField{rx, "Adress.Ort", "Zürich", "Zürich", "Bern", "Bern", 0}
      << SweepField{rx, "Adress.Tel", "044 1", "044 1", "044 2", "044 2", 1}
      << SweepField{rx, "Adress.EMail", "a@x.ch", "a@x.ch", "b@x.ch", "b@x.ch", 1}
      // another name is another person
      << SweepField{rx, "TeilnSt.Vorname", "Tina", "Tina", "Tanja", "Tanja", -1, kOtherPerson}
      << SweepField{rx, "TeilnSt.Name", "Typed", "Typed", "Anders", "Anders", -1, kOtherPerson};
    return f;
}

TEST_F(FieldSweep, AFileReadAgainKeepsWhatItDoesNotGiveAndCountsOnlyWhatItChanges)
{
    const QList<SweepField> fields = sweepFields();

    // The files are those the program writes: every column of its format
    // lines is a field of the table, or known to be none.
    const QStringList teamTitles = daten->WriteTeilnHeader(TInterfaceOptions{}).split(u';');
    ASSERT_EQ(teamTitles.size(), TeamColumns + 3 * LegColumns + 1)
        << "the team format line has columns the sweep does not know: " << teamTitles.join(u';').toStdString();
    const std::set<int> teamNone{TcStnr, 4, 5, 6, TcClubNr, TcKatNr, TcKurz, 13, 14}; // keys and columns not read
    for (int i = 0; i < TeamColumns; ++i)
        EXPECT_NE(teamColumns().contains(i), teamNone.count(i) > 0) << "team column " << i << ' ' << teamTitles.at(i).toStdString();
    for (int i = 0; i < LegColumns; ++i)
        EXPECT_NE(legColumns().contains(i), i >= 4 && i <= 7) << "leg column " << i << ' ' << teamTitles.at(TeamColumns + i).toStdString();
    const QStringList runnerTitles = daten->WriteTeilnStHeader(TInterfaceOptions{}).split(u';');
    ASSERT_EQ(runnerTitles.size(), 17) << runnerTitles.join(u';').toStdString();
    for (const SweepField &f : fields) {
        const QList<QString> columns = f.kind == Kind::TeamCsv ? teamColumns().values() + legColumns().values()
                                       : f.kind == Kind::RunnerCsv ? runnerColumns().values()
                                                                   : QList<QString>{f.field};
        EXPECT_TRUE(columns.contains(f.field)) << kindName(f.kind) << ": " << f.field.toStdString();
    }
    for (const QMap<int, QString> *map : {&teamColumns(), &legColumns()})
        for (const QString &field : *map)
            EXPECT_TRUE(std::any_of(fields.begin(), fields.end(),
                                    [&](const SweepField &f) { return f.kind == Kind::TeamCsv && f.field == field; }))
                << field.toStdString();

    for (const Kind kind : {Kind::TeamCsv, Kind::TeamXml, Kind::RunnerCsv, Kind::RunnerXml}) {
        SCOPED_TRACE(kindName(kind));
        QList<SweepField> mine;
        for (const SweepField &f : fields)
            if (f.kind == kind)
                mine << f;
        // the entry lists find team 5 by the entry's id
        setRow("Teiln", QStringLiteral("StartNr"), 5, {{QStringLiteral("Text3"), QStringLiteral("E5")}});
        // the first runner's address (another person on his leg took it
        // away in the kind before)
        if (field("Adress", "IdNr", runnerAddress, "IdNr") == QLatin1String("<none>"))
            runnerAddress = addAddress(QStringLiteral("y"));
        setRow("TeilnSt", QStringLiteral("IdNr"), runner(5, 1, "IdNr").toInt(), {{QStringLiteral("AdressIdNr"), runnerAddress}});
        QHash<QString, QString> rows; // of each table
        for (const char *table : {"Teiln", "TeilnSt", "Club", "Adress"})
            rows[QLatin1String(table)] = rowOf(kind, QLatin1String(table));
        QHash<QString, QVariant> expected; // what each field holds now
        QHash<QString, QString> texts;     // the file that gives every field as it is
        for (const SweepField &f : std::as_const(mine)) {
            type(f);
            expected[f.field] = f.typed;
            if (f.same != NoPlace)
                texts[f.field] = f.same;
        }
        // One run: the fields hold what `expected` says, the tables changed
        // only in `changes` (at most one field of a table) and the fields
        // that may go with them, and each table counts one record changed
        // where it has a field of `changes`, none where it has none.
        const auto check = [&](const char *what, const QHash<QString, QString> &given, const QStringList &changes = {},
                               const QStringList &mayChange = {}) {
            SCOPED_TRACE(what);
            const Snapshot before = snapshot();
            const Run run = read(kind, given);
            const Snapshot after = snapshot();
            std::set<QString> unexpected = changed(before, after);
            const auto value = [&](const SweepField &f) { return QVariant(after.value(f.field).value(rows.value(f.table()))); };
            for (const QString &field : changes) {
                EXPECT_EQ(unexpected.erase(field), 1u) << field.toStdString() << " did not change\n" << shown(run);
            }
            for (const QString &may : mayChange)
                unexpected.erase(may);
            EXPECT_TRUE(unexpected.empty()) << "changed as well: " << join(unexpected).toStdString() << '\n' << shown(run);
            for (const SweepField &f : std::as_const(mine)) {
                if (mayChange.contains(f.field))
                    expected[f.field] = value(f); // whatever it became
                else
                    EXPECT_EQ(shownValue(value(f), f.typed), shownValue(expected.value(f.field), f.typed))
                        << f.field.toStdString();
            }
            for (const char *table : {"Teiln", "TeilnSt", "Club", "Adress"}) {
                const bool own = std::any_of(changes.begin(), changes.end(),
                                             [&](const QString &c) { return c.startsWith(QLatin1String(table) + u'.'); });
                const bool may = std::any_of(mayChange.begin(), mayChange.end(),
                                             [&](const QString &m) { return m.startsWith(QLatin1String(table) + u'.'); });
                const int n = counted(kind, QLatin1String(table), run);
                if (kind != Kind::TeamCsv && kind != Kind::TeamXml && QLatin1String(table) != QLatin1String("TeilnSt")
                    && QLatin1String(table) != QLatin1String("Adress"))
                    continue; // the runner import counts runners and addresses only
                if (own || may)
                    EXPECT_TRUE(n == 1 || (may && !own && n == 0)) << table << ' ' << n << '\n' << shown(run);
                else
                    EXPECT_EQ(n, 0) << table << '\n' << shown(run);
            }
        };

        check("the same values", texts);
        std::set<int> groups;
        for (const SweepField &f : std::as_const(mine))
            if (f.noneGroup >= 0 && f.same != NoPlace)
                groups.insert(f.noneGroup);
        for (int group : groups) {
            QHash<QString, QString> given = texts;
            QStringList left;
            for (const SweepField &f : std::as_const(mine)) {
                if (f.noneGroup == group) {
                    given.remove(f.field);
                    left << f.field;
                }
            }
            check(qPrintable(QStringLiteral("no value for ") + left.join(QStringLiteral(", "))), given);
        }
        // One field after the other takes another value, one field of each
        // table in a run (each table counts its own record); a field that
        // changes others with it runs alone.
        QMap<QString, QList<SweepField>> byTable;
        QList<SweepField> alone;
        for (const SweepField &f : std::as_const(mine)) {
            if (f.other.isValid())
                (f.alsoChanges.isEmpty() ? byTable[f.table()] : alone) << f;
        }
        QList<QList<SweepField>> runs;
        for (qsizetype i = 0;; ++i) {
            QList<SweepField> run;
            for (const QList<SweepField> &table : std::as_const(byTable))
                if (i < table.size())
                    run << table.at(i);
            if (run.isEmpty())
                break;
            runs << run;
        }
        for (const SweepField &f : std::as_const(alone))
            runs << QList<SweepField>{f};
        for (const QList<SweepField> &run : std::as_const(runs)) {
            QStringList changes, mayChange;
            for (const SweepField &f : run) {
                texts[f.field] = f.otherText;
                expected[f.field] = f.other;
                changes << f.field;
                mayChange << f.alsoChanges;
            }
            check(qPrintable(QStringLiteral("another value for ") + changes.join(QStringLiteral(", "))), texts, changes,
                  mayChange);
        }
    }
    EXPECT_EQ(service.pendingAnswers(), 0);
}

} // namespace
