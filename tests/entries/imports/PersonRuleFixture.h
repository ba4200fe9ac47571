#pragma once
// The fixture of the tests of who the runners of a file are: team 5 of the
// import fixture read by each kind of file (team file, entry list, runner
// file, entry list through the runner window), with what was typed for its
// runners.

#include "ImportWindowFixture.h"

#include "platform/db/Database.h"

namespace rdesk::test::personrule {

class PersonMatch : public ImportWindowFixture
{
protected:
    enum class Kind { TeamCsv, EntryList, RunnerCsv, RunnerList };
    struct FileLeg
    {
        int leg;
        QString name, vorname, id = {}, card = {};
    };
    // A runner of an entry list: her name, id and card, and her leg.
    static QString entryPerson(const FileLeg &l)
    {
        return QStringLiteral("<Person><PersonName><Family>%1</Family>%2</PersonName>%3</Person>%4"
                              "<TeamSequence>%5</TeamSequence>")
            .arg(l.name, l.vorname.isEmpty() ? QString() : QStringLiteral("<Given>%1</Given>").arg(l.vorname),
                 l.id.isEmpty() ? QString() : QStringLiteral("<PersonId>%1</PersonId>").arg(l.id),
                 l.card.isEmpty() ? QString()
                                  : QStringLiteral("<CCard><CCardId>%1</CCardId><PunchingUnitType "
                                                   "value=\"SI\"/></CCard>")
                                        .arg(l.card))
            .arg(l.leg);
    }
    struct KindCase
    {
        const char *name;
        Kind kind;
    };
    static constexpr KindCase AllKinds[] = {
        {"team file", Kind::TeamCsv}, {"entry list", Kind::EntryList}, {"runner file", Kind::RunnerCsv}};
    // with the entry list through the runner window
    static constexpr KindCase EveryPath[] = {{"team file", Kind::TeamCsv},
                                             {"entry list", Kind::EntryList},
                                             {"runner file", Kind::RunnerCsv},
                                             {"entry list, runner window", Kind::RunnerList}};

    // A file of team 5 ("alt", club 7, entry E5) in category `kat` (1 H21,
    // 2 D21) giving the legs listed (a team file gives them in order from
    // leg 1).
    QString file(Kind kind, const QList<FileLeg> &legs, int kat = 1)
    {
        if (kind == Kind::TeamCsv) {
            QList<Columns> groups;
            for (const FileLeg &l : legs)
                groups << Columns{{LcName, l.name}, {LcVorname, l.vorname}, {LcChip, l.card}, {LcDbId, l.id}};
            return write("teams.csv", teamFile({teamLine({{TcStnr, "5"}, {TcBez, "alt"}, {TcClubNr, "7"},
                                                          {TcKatNr, QString::number(kat)}},
                                                         groups)}));
        }
        if (kind == Kind::RunnerCsv) {
            QString text = daten->WriteTeilnStHeader(TInterfaceOptions{}) + QStringLiteral("\r\n");
            for (const FileLeg &l : legs)
                text += QStringLiteral("5;%1;%2;%3;;;%4;;%5;;;;;;;;\r\n").arg(l.leg).arg(l.name, l.vorname, l.card, l.id);
            return write("runners.csv", text.toUtf8());
        }
        QString persons;
        for (const FileLeg &l : legs)
            persons += entryPerson(l);
        return write("list.xml",
                     doc(olz(entry(QStringLiteral("E5"), QStringLiteral("OLZ Zürich alt"), persons, kat == 1 ? "H21" : "D21"))));
    }
    Run read(Kind kind, const QString &path)
    {
        if (kind == Kind::RunnerCsv || kind == Kind::RunnerList)
            return importRunners(path, kind == Kind::RunnerCsv ? ifCSV : ifXML);
        return importTeams(path, kind == Kind::TeamCsv ? ifCSV : ifXML);
    }
    static bool runnerWindow(Kind kind) { return kind == Kind::RunnerCsv || kind == Kind::RunnerList; }
    // Team 5 keeps its entry id, as after an entry list read before.
    void entryIdFive() { setRow("Teiln", QStringLiteral("StartNr"), 5, {{QStringLiteral("Text3"), QStringLiteral("E5")}}); }
    void setRunner(int leg, const QVariantMap &values)
    {
        setRow("TeilnSt", QStringLiteral("IdNr"), runner(5, leg, "IdNr").toInt(), values);
    }
    QStringList cardsOfTeamFive()
    {
        QStringList cards;
        for (int leg = 1; leg <= 3; ++leg)
            cards << runner(5, leg, "SIKartenNr");
        return cards;
    }
    static QString gone() { return QStringLiteral("Laeufer nicht mehr in der Staffel: seine Angaben geloescht"); }
};

// What was typed for the runner of a leg, as the tests type it: card,
// rented flag, year and a free field (each of her own, from her card).
inline QVariantMap typedValues(int card, const QString &id)
{
    return {{QStringLiteral("SIKartenNr"), card}, {QStringLiteral("MietSIKarte"), true}, {QStringLiteral("Jgg"), card % 100},
            {QStringLiteral("Text1"), QStringLiteral("frei%1").arg(card)}, {QStringLiteral("DBIdNr"), id}};
}

class PersonRule : public PersonMatch
{
protected:
    // `body` on each path, each time in the event as fillEvent makes it, team
    // 5 keeping its entry id.
    template <typename Body>
    void eachPath(const char *what, Body body, const QList<KindCase> &paths = {std::begin(EveryPath), std::end(EveryPath)})
    {
        for (const KindCase &k : paths) {
            SCOPED_TRACE(what);
            SCOPED_TRACE(k.name);
            freshEvent();
            entryIdFive();
            body(k.kind);
        }
    }
    // The event of the tests as fillEvent makes it, in the event already
    // open (a new event for each case costs more than the case).
    void freshEvent()
    {
        {
            const auto d = db::Database::open(daten->EventFolder);
            for (const char *name : {"Teiln", "TeilnSt", "SITeiln", "Adress", "Club", "Kat"})
                d->run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(name)));
        }
        fillEvent();
    }
    // The runner of a leg of team 5 with what was typed for her: name,
    // card, rented flag, year, free field, id.
    QStringList stored(int leg)
    {
        QStringList values;
        for (const char *name : {"Name", "Vorname", "SIKartenNr", "MietSIKarte", "Jgg", "Text1", "DBIdNr"})
            values << runner(5, leg, name);
        return values;
    }
    static QStringList person(const QString &name, const QString &vorname, int card, const QString &id)
    {
        return {name, vorname, QString::number(card), QStringLiteral("True"), QString::number(card % 100),
                QStringLiteral("frei%1").arg(card), id};
    }
    static QStringList newcomer(const QString &name, const QString &vorname, const QString &id)
    {
        return {name, vorname, QStringLiteral("-1"), QStringLiteral("False"), QStringLiteral("-1"), QString(), id};
    }
    static QString contradiction()
    {
        return QStringLiteral("Id der Datei gehoert einem Laeufer anderen Namens: nicht derselbe Laeufer, jeder behaelt seine "
                              "Angaben");
    }
    static QString unlinked()
    {
        return QStringLiteral("Chip-Auslesung eines Laeufers, der seine Strecke verlassen hat: keinem Laeufer mehr zugeordnet");
    }
    static QString displaced()
    {
        return QStringLiteral("Laeufer der Datei nicht eindeutig und ihre Strecken anders besetzt: Laeufer der Staffel nicht "
                              "geaendert");
    }
};

} // namespace rdesk::test::personrule
