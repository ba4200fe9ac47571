#pragma once
// An event with money in it, German texts and German money format: three
// clubs (7 "OLZ Zürich" with two teams, a lump sum, rented chips and special
// fees; 8 "OLB Bern" without teams or fees; 9 "OLV Thun" with one team) and
// the vacant club 0 with a team of its own.
//
// Fee settings: special fees "Zelt" 10, "Essen" 12.50, "Karte" 3, "Dusche" 0,
// "Parken" -2 (a discount); a rented chip 5.

#include "../EntriesFixture.h"

#include "data/LabelJob.h"
#include "data/PmMLComp.h"
#include "data/WKZeit.h"
#include "entries/fees/FeeReports.h"
#include "platform/Paths.h"
#include "report/RptGrids.h"
#include "support/QtTestHelpers.h"

#include <QFile>
#include <QLocale>

#include <memory>

namespace rdesk::test {

// A label job that keeps what was put on each label, as "id:k=text".
class RecordingLabelJob : public ILabelJob
{
public:
    void SetField(const QString &text, int fieldId, int k) override
    {
        if (labels.isEmpty())
            labels.append(QStringList());
        QString t = text;
        t.replace(QChar(0x00A0), QLatin1Char(' '));
        labels.last() << QStringLiteral("%1:%2=%3").arg(fieldId).arg(k).arg(t);
    }
    void NextLabel() override { labels.append(QStringList()); }

    QList<QStringList> labels;
};

// The rows of a report as text: "B" blank, "K<n>" keep together, "P" page
// break, "T <cells>" section title, "<line> <cells>" a row of a layout line;
// cells joined by "|", trailing empty cells cut, fixed blanks as blanks.
inline QStringList rowsOf(const TReportGrid &g)
{
    QStringList out;
    for (int i = 0; i < g.Rows.Count(); ++i) {
        const int kind = g.Rows.Kind(i);
        QString cells = g.Rows.Text(i);
        cells.replace(QLatin1Char('\t'), QLatin1Char('|'));
        cells.replace(QChar(0x00A0), QLatin1Char(' '));
        while (cells.endsWith(QLatin1Char('|')))
            cells.chop(1);
        switch (kind) {
        case rkBlank: out << QStringLiteral("B"); break;
        case rkKeepTogether: out << QStringLiteral("K") + cells; break;
        case rkPageBreak: out << QStringLiteral("P"); break;
        case rkTitle: out << QStringLiteral("T ") + cells; break;
        default: out << QString::number(LineOfKind(kind)) + QLatin1Char(' ') + cells;
        }
    }
    return out;
}

// The factory layout of a report of the fee window.
inline QString shippedLayout(int report)
{
    return QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/002060%1.rpf").arg(report, 3, 10, QLatin1Char('0'));
}

class FeeEventFixture : public EntriesFixture
{
protected:
    FeeEventFixture()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        paths::setProgramName(QStringLiteral("rdesk3"));
        QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
        EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
        folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
        translator = std::make_unique<TMLTranslator>();
        translator->SetLanguage(3);

        cfg->Name = QStringLiteral("Stadtstaffel");
        const QStringList names{"Zelt", "Essen", "Karte", "Dusche", "Parken"};
        const double prices[] = {10, 12.5, 3, 0, -2};
        for (int k = 1; k <= 5; ++k) {
            cfg->EFName[k] = names[k - 1];
            cfg->EFAmount[k] = prices[k - 1];
        }
        cfg->RentSIPrice = 5;
        cfg->Save();
        times.Format = SSMMSS;

        addKat(1, QStringLiteral("H21"), 3);
        setField(QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("StartZ1"), 36000);
        add(QStringLiteral("Adress"), {{QStringLiteral("Name"), QStringLiteral("Anna Kassier")},
                                       {QStringLiteral("Strasse"), QStringLiteral("Seestrasse 1")},
                                       {QStringLiteral("PLZ"), QStringLiteral("8000")},
                                       {QStringLiteral("Ort"), QStringLiteral("Zürich")},
                                       {QStringLiteral("EMail"), QStringLiteral("kasse@olz.ch")}});
        const int olzAdress = lastAdress();
        addClub(0, QStringLiteral("Vakant"), QString());
        addClub(7, QStringLiteral("Zürich"), QStringLiteral("OLZ"), olzAdress);
        addClub(8, QStringLiteral("Bern"), QStringLiteral("OLB"));
        addClub(9, QStringLiteral("Thun"), QStringLiteral("OLV"));
        setClub(7, {0, 3, 0, 0, 1}, 50);
        setClub(9, {2, 0, 0, 0, 0}, 0);
        addTeam(1, 101, 1, 7);
        addTeam(2, 102, 1, 7);
        addTeam(3, 103, 1, 9);
        addTeam(4, 104, 1, 0);
        setTeam(1, 90, true);
        setTeam(2, 80, false);
        setTeam(3, 70, false);
        setTeam(4, 60, true);
        addRunner(11, 1, 1, QStringLiteral("Huber"), QStringLiteral("Eva"));
        addRunner(13, 1, 3, QStringLiteral("Meier"), QStringLiteral("Urs"));
        addRunner(32, 3, 2, QStringLiteral("Keller"), QStringLiteral("Jon"));
        addRunner(39, 3, 11, QStringLiteral("Reserve"), QString());
        for (int runner : {11, 13, 32, 39})
            setField(QStringLiteral("TeilnSt"), QStringLiteral("IdNr"), runner, QStringLiteral("MietSIKarte"), true);
        for (db::Table *t : {&club, &teiln, &teilnSt, &kat, &adress})
            t->Refresh();
    }
    ~FeeEventFixture() override
    {
        translator.reset();
        paths::setProgramName({});
        QLocale::setDefault(QLocale::system());
    }

    void setField(const QString &tableName, const QString &key, int value, const QString &field, const QVariant &v)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(tableName);
        t.Open();
        ASSERT_TRUE(t.Locate(key, value));
        t.Edit();
        t.FieldByName(field).SetValue(v);
        t.Post();
    }
    void setClub(int nr, const std::array<int, 5> &counts, double paid)
    {
        for (int k = 1; k <= 5; ++k)
            setField(QStringLiteral("Club"), QStringLiteral("ClubNr"), nr, QStringLiteral("SGAnz") + QString::number(k),
                     counts[std::size_t(k - 1)]);
        setField(QStringLiteral("Club"), QStringLiteral("ClubNr"), nr, QStringLiteral("SG1"), paid);
    }
    void setTeam(int id, double fee, bool paid)
    {
        setField(QStringLiteral("Teiln"), QStringLiteral("IdNr"), id, QStringLiteral("IstStartgeld"), fee);
        setField(QStringLiteral("Teiln"), QStringLiteral("IdNr"), id, QStringLiteral("Bezahlt"), paid);
    }
    int lastAdress()
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("Adress"));
        t.Open();
        t.Last();
        return t.FieldByName(QStringLiteral("IdNr")).AsInteger();
    }

    std::unique_ptr<TMLTranslator> translator;
    TFeeTimeFormat times;
    db::Table &club = table(QStringLiteral("Club"));
    db::Table &teiln = table(QStringLiteral("Teiln"));
    db::Table &teilnSt = table(QStringLiteral("TeilnSt"), QStringLiteral("StLNr"));
    db::Table &kat = table(QStringLiteral("Kat"));
    db::Table &adress = table(QStringLiteral("Adress"));
};

} // namespace rdesk::test
