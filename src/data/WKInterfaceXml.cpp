#include "data/WKInterfaceXml.h"

#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/WKCfg.h"
#include "data/WKInterface.h"
#include "data/XMLAllg.h"
#include "platform/Clock.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

#include <cmath>

namespace rdesk {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString open(const QString &name)
{
    return XmlOpenTag(name) + CrLf;
}

QString close(const QString &name)
{
    return XmlCloseTag(name) + CrLf;
}

QString element(const QString &name, const QString &text)
{
    return XmlTextElement(name, text) + CrLf;
}

QString str(db::DataSet &table, const QString &field)
{
    return table.FieldByName(field).AsString();
}

// Clock time of an event time as HH:MM:SS: "" without a time.
QString clockText(WKZeit t)
{
    const WKZeit zero = UrWKCfg ? UrWKCfg->ZT : NoTime;
    return XmlClock(zero, t);
}

// A positive number field as text, "" for NULL, 0 or negative.
QString positive(db::DataSet &table, const QString &field)
{
    const db::Field &f = table.FieldByName(field);
    return !f.IsNull() && f.AsInteger() > 0 ? QString::number(f.AsInteger()) : QString();
}

QString timeText(const TInterfaceOptions &options, WKZeit t, int hourFormat)
{
    return XmlTimeText(InterfaceTime(options, t, hourFormat));
}

QString clockElement(const QString &name, const QString &clock)
{
    return open(name) + element(QStringLiteral("Clock"), clock) + close(name);
}

// The team's finish time of leg `leg` (Ziel<leg>); NoTime when there is no such field.
WKZeit finishOf(db::DataSet &teiln, int leg)
{
    const db::Field *f = teiln.FindField(QStringLiteral("Ziel") + QString::number(leg));
    return f && !f->IsNull() ? f->AsInteger() : NoTime;
}

QString addressAndTele(db::DataSet &adress)
{
    return XmlOpenTag3Attr(QStringLiteral("Address"), QStringLiteral("street"), QStringLiteral("city"),
                           QStringLiteral("zipCode"), str(adress, QStringLiteral("Strasse")),
                           str(adress, QStringLiteral("Ort")), str(adress, QStringLiteral("PLZ")))
        + CrLf + close(QStringLiteral("Address"))
        + XmlOpenTag3Attr(QStringLiteral("Tele"), QStringLiteral("phoneNumber"), QStringLiteral("faxNumber"),
                          QStringLiteral("mailAddress"), str(adress, QStringLiteral("Tel")),
                          str(adress, QStringLiteral("Fax")), str(adress, QStringLiteral("EMail")))
        + CrLf + close(QStringLiteral("Tele"));
}

// The person block of the runner row; with `adress` (entry list) the
// runner's address when it is found.
QString personBlock(db::DataSet &runner, db::DataSet *adress)
{
    const bool male = runner.FieldByName(QStringLiteral("Maennlich")).AsBoolean();
    QString x = XmlOpenTagAttr(QStringLiteral("Person"), QStringLiteral("sex"),
                               male ? QStringLiteral("M") : QStringLiteral("F"))
        + CrLf;
    x += open(QStringLiteral("PersonName"));
    x += element(QStringLiteral("Family"), str(runner, QStringLiteral("Name")));
    x += element(QStringLiteral("Given"), str(runner, QStringLiteral("Vorname")));
    x += close(QStringLiteral("PersonName"));
    // The person element requires its id, so an unknown one stays empty.
    x += element(QStringLiteral("PersonId"), str(runner, QStringLiteral("DBIdNr")));
    // A birth date is a full date (YYYY-MM-DD) unless its Date declares
    // another format. Only the year of birth is known (four digits, or two as
    // many events keep it): the entry list, which other programs read to
    // enter the runner, declares the format "YYYY" or "YY" with it; elsewhere
    // the optional element is left out.
    if (adress) {
        const db::Field &year = runner.FieldByName(QStringLiteral("Jgg"));
        const int y = year.IsNull() ? -1 : year.AsInteger();
        if (y >= 0 && y <= 9999) {
            const bool full = y >= 100;
            x += open(QStringLiteral("BirthDate"));
            x += XmlOpenTagAttr(QStringLiteral("Date"), QStringLiteral("dateFormat"),
                                full ? QStringLiteral("YYYY") : QStringLiteral("YY"))
                + QStringLiteral("%1").arg(y, full ? 4 : 2, 10, QLatin1Char('0')) + close(QStringLiteral("Date"));
            x += close(QStringLiteral("BirthDate"));
        }
    }
    if (adress) {
        const db::Field &ref = runner.FieldByName(QStringLiteral("AdressIdNr"));
        if (!ref.IsNull() && ref.AsInteger() >= 0 && adress->Locate(QStringLiteral("IdNr"), ref.AsInteger()))
            x += addressAndTele(*adress);
    }
    x += close(QStringLiteral("Person"));
    return x;
}

QString cardBlock(db::DataSet &runner)
{
    return open(QStringLiteral("CCard"))
        + element(QStringLiteral("CCardId"), FieldIntToRptStr(runner.FieldByName(QStringLiteral("SIKartenNr")), false))
        + XmlEmptyElementAttr(QStringLiteral("PunchingUnitType"), QStringLiteral("value"), QStringLiteral("SI")) + CrLf
        + close(QStringLiteral("CCard"));
}

// "CourseLength" of the runner's leg: only with a course-part table, a course
// for the leg (above 0) and variant letters. The category table stands on the
// team's category.
QString courseLength(TRlyWKDaten &daten, db::DataSet &runner, db::DataSet &kat, db::DataSet *bahnTeil)
{
    if (!bahnTeil)
        return QString();
    const int leg = runner.FieldByName(QStringLiteral("LNr")).AsInteger();
    const db::Field *course = kat.FindField(QStringLiteral("BahnNr") + QString::number(leg));
    const QString letters = str(runner, QStringLiteral("Var"));
    if (!course || course->IsNull() || course->AsInteger() <= 0 || letters.isEmpty())
        return QString();
    double km = 0;
    int climb = 0;
    int controls = 0;
    daten.BahnTeilData(course->AsInteger(), *bahnTeil, letters, km, climb, controls);
    // Halves go to the even neighbour (the default rounding mode).
    const long metres = std::lrint(km * 1000.0);
    return element(QStringLiteral("CourseLength"), QString::number(metres));
}

// Moves the category table to the team's category; false when it has none.
bool onTeamCategory(db::DataSet &teiln, db::DataSet &kat)
{
    const db::Field &katNr = teiln.FieldByName(QStringLiteral("KatNr"));
    if (katNr.IsNull() || katNr.AsInteger() < 0)
        return false;
    if (!kat.IsEmpty() && kat.FieldByName(QStringLiteral("KatNr")).AsInteger() == katNr.AsInteger())
        return true;
    return kat.Locate(QStringLiteral("KatNr"), katNr.AsInteger());
}

// The Nat of the team's club; empty when the club is missing.
QString teamNat(db::DataSet &teiln, db::DataSet &club)
{
    const db::Field &clubNr = teiln.FieldByName(QStringLiteral("ClubNr"));
    if (clubNr.IsNull() || clubNr.AsInteger() < 0 || !club.Locate(QStringLiteral("ClubNr"), clubNr.AsInteger()))
        return QString();
    return str(club, QStringLiteral("Nat"));
}

// The start of a leg as a start list gives it. The result rules count a
// runner who went off after the category's emergency start from that start;
// a start list names the runner's own start, so a later start of the team's
// leg (a restart computed for the team) stands as it is.
WKZeit listedStart(TRlyWKDaten &daten, int leg, db::DataSet &teiln, db::DataSet &kat)
{
    const WKZeit t = daten.LegStartTime(leg, teiln, kat);
    if (leg <= 1 || t >= NoTime)
        return t;
    const db::Field *own = teiln.FindField(QStringLiteral("Start") + QString::number(leg));
    if (!own || own->IsNull() || own->AsInteger() < 0 || own->AsInteger() > MaxTime)
        return t;
    return own->AsInteger();
}

QString startFragment(TRlyWKDaten &daten, db::DataSet &teiln, db::DataSet &teilnSt,
                      db::DataSet &club, db::DataSet &kat, db::DataSet *bahnTeil)
{
    QString x = open(QStringLiteral("TeamStart"));
    x += element(QStringLiteral("TeamName"), TeamDisplayName(teiln, club));
    x += XmlCountryId(teamNat(teiln, club));
    // The team's start number is every runner's bib and the team's club
    // every runner's club: the team element has no place for them. With the
    // club, a program that reads the list (this one too) gets the club apart
    // from the team name.
    const QString bib = positive(teiln, QStringLiteral("StartNr"));
    const db::Field &clubNr = teiln.FieldByName(QStringLiteral("ClubNr"));
    const QString clubElement = !clubNr.IsNull() && clubNr.AsInteger() >= 0
            && club.Locate(QStringLiteral("ClubNr"), clubNr.AsInteger())
        ? XmlClubElement(club, QString()) + CrLf
        : QString();
    ForEachTeamRunner(teiln, teilnSt, [&] {
        const int leg = teilnSt.FieldByName(QStringLiteral("LNr")).AsInteger();
        x += open(QStringLiteral("PersonStart")) + personBlock(teilnSt, nullptr) + clubElement;
        x += open(QStringLiteral("Start"));
        if (!bib.isEmpty())
            x += element(QStringLiteral("BibNumber"), bib);
        x += cardBlock(teilnSt);
        const QString start = clockText(listedStart(daten, leg, teiln, kat));
        if (!start.isEmpty())
            x += clockElement(QStringLiteral("StartTime"), start);
        const QString sequence = positive(teilnSt, QStringLiteral("LNr"));
        if (!sequence.isEmpty())
            x += element(QStringLiteral("TeamSequence"), sequence);
        const QString length = onTeamCategory(teiln, kat) ? courseLength(daten, teilnSt, kat, bahnTeil) : QString();
        // The start element must hold a course length: an empty one when the
        // leg's course is not known, so that the list still validates.
        x += length.isEmpty() ? element(QStringLiteral("CourseLength"), QString()) : length;
        x += close(QStringLiteral("Start")) + close(QStringLiteral("PersonStart"));
    });
    return x + XmlCloseTag(QStringLiteral("TeamStart"));
}

QString resultFragment(const TInterfaceOptions &options, TRlyWKDaten &daten, int hourFormat, db::DataSet &teiln, db::DataSet &teilnSt,
                       db::DataSet &club, db::DataSet &kat, db::DataSet *bahnTeil)
{
    QString x = open(QStringLiteral("TeamResult"));
    x += element(QStringLiteral("TeamName"), TeamDisplayName(teiln, club));
    const QString nat = teamNat(teiln, club);
    if (!nat.isEmpty())
        x += XmlCountryId(nat);
    x += element(QStringLiteral("StartNumber"), FieldIntToRptStr(teiln.FieldByName(QStringLiteral("StartNr")), false));
    x += clockElement(QStringLiteral("StartTime"), clockText(daten.LegStartTime(1, teiln, kat)));
    const int anzL = onTeamCategory(teiln, kat) ? kat.FieldByName(QStringLiteral("AnzL")).AsInteger() : 0;
    const int legs = options.StandingLegs > 0 && options.StandingLegs < anzL ? options.StandingLegs : anzL;
    x += clockElement(QStringLiteral("FinishTime"), clockText(finishOf(teiln, legs)));
    bool emergency = false;
    int status = 0;
    const QString teamTime =
        timeText(options, daten.ComputeTeamResult(legs > 0 ? legs : MaxLegs, teiln, kat, emergency, status), hourFormat);
    x += element(QStringLiteral("Time"), teamTime);
    x += element(QStringLiteral("ResultPosition"), XmlPlacePlaceholder);
    x += XmlEmptyElementAttr(QStringLiteral("TeamStatus"), QStringLiteral("value"), XmlStatusWord(status, teamTime))
        + CrLf;
    ForEachTeamRunner(teiln, teilnSt, [&] {
        const int leg = teilnSt.FieldByName(QStringLiteral("LNr")).AsInteger();
        if (legs > 0 && leg > legs)
            return;   // not part of the standing
        x += open(QStringLiteral("PersonResult")) + personBlock(teilnSt, nullptr);
        x += open(QStringLiteral("Result")) + cardBlock(teilnSt);
        x += clockElement(QStringLiteral("StartTime"), clockText(daten.LegStartTime(leg, teiln, kat)));
        x += clockElement(QStringLiteral("FinishTime"), clockText(finishOf(teiln, leg)));
        int legStatus = 0;
        const QString legTime = timeText(options, daten.LegResult(leg, teiln, kat, legStatus), hourFormat);
        x += element(QStringLiteral("Time"), legTime);
        x += XmlEmptyElementAttr(QStringLiteral("CompetitorStatus"), QStringLiteral("value"),
                                 XmlStatusWord(legStatus, legTime))
            + CrLf;
        x += element(QStringLiteral("TeamSequence"), FieldIntToRptStr(teilnSt.FieldByName(QStringLiteral("LNr")), false));
        if (onTeamCategory(teiln, kat))
            x += courseLength(daten, teilnSt, kat, bahnTeil);
        x += close(QStringLiteral("Result")) + close(QStringLiteral("PersonResult"));
    });
    return x;
}

} // namespace

QString XmlStatusWord(int status, const QString &formattedTime)
{
    switch (status) {
    case 0: return formattedTime.isEmpty() ? QStringLiteral("Inactive") : QStringLiteral("OK");
    case 1: return QStringLiteral("DidNotStart");
    case 2: return QStringLiteral("DidNotFinish");
    case 3: return QStringLiteral("MisPunch");
    case 4: return QStringLiteral("Disqualified");
    case 5: return QStringLiteral("OverTime"); // the standard's spelling; "Overtime" does not validate
    case 10: return QStringLiteral("NotCompeting");
    // The user-defined codes have no word of their own; a number would not
    // validate, and they all mean "no valid result".
    default: return QStringLiteral("DidNotFinish");
    }
}

int XmlHourFormat(int format)
{
    switch (format) {
    case MMMSS: return SSMMSS;
    case MMM: return SSMM;
    case MMMSSZ: return SSMMSSZ;
    default: return format;
    }
}

QString XmlContactElement(db::DataSet &adress)
{
    QString x = open(QStringLiteral("Contact")) + open(QStringLiteral("Person")) + open(QStringLiteral("PersonName"));
    x += element(QStringLiteral("Family"), str(adress, QStringLiteral("Name")));
    x += element(QStringLiteral("Given"), QString());
    x += close(QStringLiteral("PersonName"));
    x += element(QStringLiteral("PersonId"), QStringLiteral("0"));
    x += addressAndTele(adress);
    x += close(QStringLiteral("Person"));
    x += XmlEmptyElementAttr(QStringLiteral("ContactType"), QStringLiteral("value"), QStringLiteral("entry")) + CrLf;
    return x + close(QStringLiteral("Contact"));
}

QString XmlClubElement(db::DataSet &club, const QString &contacts)
{
    const QString abk = str(club, QStringLiteral("Abk"));
    const QString ort = str(club, QStringLiteral("Ort"));
    QString x = open(QStringLiteral("Club"));
    x += element(QStringLiteral("ClubId"), FieldIntToRptStr(club.FieldByName(QStringLiteral("ClubNr")), true));
    // The name as the program shows the club; the short name is its
    // abbreviation, or the name itself when the club has none.
    const QString name = abk.isEmpty() ? ort : abk + QLatin1Char(' ') + ort;
    x += element(QStringLiteral("Name"), name);
    x += element(QStringLiteral("ShortName"), abk.isEmpty() ? ort : abk);
    x += XmlCountryId(str(club, QStringLiteral("Nat")));
    x += contacts;
    return x + XmlCloseTag(QStringLiteral("Club"));
}

QString XmlTeilnRecord(const TInterfaceOptions &options, TRlyWKDaten &daten, int format, db::DataSet &teiln,
                       db::DataSet &teilnSt, db::DataSet &club, db::DataSet &kat, db::DataSet *bahnTeil)
{
    const QString &list = options.XmlList;
    const int hourFormat = XmlHourFormat(format);
    if (list == QLatin1String("StartList"))
        return startFragment(daten, teiln, teilnSt, club, kat, bahnTeil);
    if (list == QLatin1String("ResultList"))
        return resultFragment(options, daten, hourFormat, teiln, teilnSt, club, kat, bahnTeil);
    // The entry list has no start-number element: the entry id carries it.
    const QString startNr = positive(teiln, QStringLiteral("StartNr"));
    return open(QStringLiteral("Entry"))
        + (startNr.isEmpty() ? QString() : element(QStringLiteral("EntryId"), startNr))
        + element(QStringLiteral("TeamName"), str(teiln, QStringLiteral("StBez")));
}

QString XmlTeilnStRecord(const TInterfaceOptions &options, db::DataSet &teiln, db::DataSet &teilnSt,
                         db::DataSet &kat, db::DataSet &adress)
{
    if (options.XmlList != QLatin1String("EntryList"))
        return QString();
    QString x;
    ForEachTeamRunner(teiln, teilnSt, [&] {
        x += personBlock(teilnSt, &adress);
        x += cardBlock(teilnSt);
        x += element(QStringLiteral("TeamSequence"), FieldIntToRptStr(teilnSt.FieldByName(QStringLiteral("LNr")), true));
    });
    // The standard allows one class reference per EntryClass: the short name.
    const db::Field &katNr = teiln.FieldByName(QStringLiteral("KatNr"));
    x += XmlOpenTagAttr(QStringLiteral("EntryClass"), QStringLiteral("sequence"), QStringLiteral("1")) + CrLf;
    x += element(QStringLiteral("ClassShortName"), KatKurzById(katNr.IsNull() ? -1 : katNr.AsInteger(), kat));
    x += close(QStringLiteral("EntryClass"));
    x += open(QStringLiteral("EntryDate"));
    x += element(QStringLiteral("Date"), XmlDate(Clock::instance().today()));
    x += close(QStringLiteral("EntryDate"));
    return x + XmlCloseTag(QStringLiteral("Entry"));
}

} // namespace rdesk
