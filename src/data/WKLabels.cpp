// Label fields of records: the fills of the event database object put the
// values of a category, club, address, course, team or runner into the
// fields of the current label by field id. They never end the label.

#include "data/LabelJob.h"
#include "data/Lookups.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

#include <exception>

namespace rdesk {

namespace {

db::Field &fld(db::DataSet &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

QString intText(db::DataSet &table, const char *name)
{
    return FieldIntToRptStr(fld(table, name), true);
}

QString int0Text(db::DataSet &table, const char *name)
{
    return FieldIntToRptStr(fld(table, name), false);
}

QString text(db::DataSet &table, const char *name)
{
    return fld(table, name).AsString();
}

} // namespace

void TNavWKDaten::FillKatLabel(ILabelJob &job, db::DataSet &kat, bool withFees)
{
    job.SetField(int0Text(kat, "KatNr"), lfKatNr, 0);
    job.SetField(text(kat, "KatKurz"), lfKatKurz, 0);
    job.SetField(text(kat, "KatLang"), lfKatLang, 0);
    job.SetField(text(kat, "KatTx"), lfKatTx, 0);
    if (withFees) {
        job.SetField(MoneyToRptStr(true, fld(kat, "Startgeld").AsFloat()), lfStartgeld, 0);
        job.SetField(MoneyToRptStr(true, fld(kat, "Startgeld2").AsFloat()), lfStartgeld2, 0);
    }
}

void TNavWKDaten::FillClubLabel(ILabelJob &job, db::DataSet &club, bool withNumbers)
{
    job.SetField(intText(club, "ClubNr"), lfClubNr, 0);
    job.SetField(ClubText(club), lfClub, 0);
    job.SetField(text(club, "Nat"), lfNat, 0);
    if (withNumbers) {
        job.SetField(intText(club, "Num1"), lfNum1, 0);
        job.SetField(intText(club, "Num2"), lfNum2, 0);
        job.SetField(text(club, "Text1"), lfText1, 0);
        job.SetField(text(club, "Text2"), lfText2, 0);
    }
}

void TNavWKDaten::FillAdressLabel(ILabelJob &job, db::DataSet &adress, bool withName)
{
    job.SetField(text(adress, "PLZ"), lfPLZ, 0);
    job.SetField(text(adress, "Ort"), lfOrt, 0);
    job.SetField(text(adress, "Strasse"), lfStrasse, 0);
    job.SetField(text(adress, "Zus"), lfZus, 0);
    job.SetField(text(adress, "Tel"), lfTel, 0);
    job.SetField(text(adress, "Fax"), lfFax, 0);
    job.SetField(text(adress, "EMail"), lfEMail, 0);
    if (withName)
        job.SetField(text(adress, "Name"), lfName, 0);
}

void TRlyWKDaten::FillBahnLabel(ILabelJob &job, db::DataSet &bahnen, int k)
{
    job.SetField(int0Text(bahnen, "BahnNr"), lfBahnNr, k);
    job.SetField(text(bahnen, "Bez"), lfBahnBez, k);
}

void TRlyWKDaten::FillTeilnLabel(ILabelJob &job, db::DataSet &teiln, db::DataSet &club)
{
    job.SetField(int0Text(teiln, "StartNr"), lfStartNr, 0);
    job.SetField(intText(teiln, "ClubNr"), lfClubNr, 0);
    // Team name and nationality: a club that cannot be read leaves them out.
    // The name lookup moves the club table to the team's club; a team
    // without club, or whose club is missing, leaves it on another club,
    // whose nationality is not the team's: then the field stays empty.
    try {
        const QString name = TeamDisplayName(teiln, club);
        job.SetField(name, lfClub, 0);
        const db::Field &clubNr = fld(teiln, "ClubNr");
        const bool onTeamsClub = !clubNr.IsNull() && clubNr.AsInteger() >= 0 && !club.IsEmpty()
            && fld(club, "ClubNr").AsInteger() == clubNr.AsInteger();
        job.SetField(onTeamsClub ? text(club, "Nat") : QString(), lfNat, 0);
    } catch (const std::exception &) {
    }
    job.SetField(intText(teiln, "Num1"), lfNum1, 0);
    job.SetField(intText(teiln, "Num2"), lfNum2, 0);
    job.SetField(intText(teiln, "Num3"), lfNum3, 0);
    job.SetField(text(teiln, "Text1"), lfText1, 0);
    job.SetField(text(teiln, "Text2"), lfText2, 0);
    job.SetField(text(teiln, "Text3"), lfText3, 0);
}

void TRlyWKDaten::FillTeilnStLabel(ILabelJob &job, db::DataSet &teilnSt, int nameLayout, bool perLeg)
{
    const db::Field &lnr = fld(teilnSt, "LNr");
    if (lnr.IsNull() || lnr.AsInteger() <= 0 || lnr.AsInteger() > 10)
        return;
    const int leg = lnr.AsInteger();
    const int k = perLeg ? leg : 0;
    job.SetField(QString::number(leg), lfLNr, k);
    job.SetField(PersonName(teilnSt, nameLayout, QString()), lfName, k);
    job.SetField(text(teilnSt, "Name"), lfNachname, k);
    job.SetField(text(teilnSt, "Vorname"), lfVorname, k);
    job.SetField(FieldInt2ToRptStr(fld(teilnSt, "Jgg"), true), lfJgg, k);
    job.SetField(text(teilnSt, "Var"), lfVar, k);
    job.SetField(text(teilnSt, "DBIdNr"), lfDBIdNr, k);
    job.SetField(int0Text(teilnSt, "SIKartenNr"), lfSIKartenNr, k);
}

} // namespace rdesk
