// The team entry window's reports on a fixture event, built with the shipped
// factory layouts: entries by club, category and team with their runners,
// rented chips, entry counts, addresses; labels through a recording label
// job; interface lines and the IOF XML entry list (validated by xmllint when
// it is installed).

#include "TeamWindowFixture.h"

#include "../../frame/ModalDriver.h"
#include "support/FactoryLayouts.h"
#include "ui_RlyMldTeilnehmer.h"

#include "data/AppCfgAllg.h"
#include "data/LabelJob.h"
#include "data/WKCfg.h"
#include "entries/dialogs/BerAdress.h"
#include "entries/dialogs/BerMeldTz.h"
#include "entries/dialogs/RlyBerTeiln.h"
#include "frame/BerAusw.h"
#include "frame/PmDBGrid.h"
#include "platform/Codec.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"
#include "report/RptPreview.h"

#include "ui_RlyBerTeiln.h"
#include "support/TestFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace rdesk;

// Lists compared as text, one item a line, so that failures read well.
std::string joined(const QStringList &list)
{
    // The leading line break puts the first item on a line of its own below the text of the
    // failure message.
    return "\n" + list.join(QLatin1Char('\n')).toStdString();
}

namespace {

// A label job that prints nothing and keeps each label as a map from (field id, k) to text. In the
// team labels k is the leg number for the fields of a leg and 0 for those of the whole team.
struct RecordingLabels final : ILabelJob
{
    QList<QMap<QPair<int, int>, QString>> labels;
    void SetField(const QString &text, int fieldId, int k) override
    {
        // The first field opens a label by itself. A job that got no call therefore has no labels
        // at all, which is how the test of the deleted team recognises that nothing was written.
        if (labels.isEmpty())
            labels.append(QMap<QPair<int, int>, QString>());
        labels.last()[{fieldId, k}] = text;
    }
    void NextLabel() override { labels.append(QMap<QPair<int, int>, QString>()); }
};

// Runs the window's report commands on three teams with eleven legs and compares what they leave
// behind: the rows of ChildDBReport, the ids of the reported teams, labels and interface files. A
// test opens the window, starts a report through report() or entries(), which answer the range
// dialog, and then reads the result. Labels and single interface lines are made for the current
// record of ReportMemDB, so that has to be positioned first. miReportEndeClick() leaves the report
// before the next one is started.
class TeamReports : public test::TeamWindowFixture
{
protected:
    TeamReports()
    {
        // The shipped factory layouts, where a fresh installation finds them.
        for (int number : {1, 11, 12, 2, 21, 3, 31, 32, 4})
            EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, TRlyMldTeilnehmerForm::EntryHelpContext, number));
        const int adress = addAddress(QStringLiteral("Jörg Müller"), QStringLiteral("Bülach"));
        // Club 12 "OLM Müllheim": teams 1 and 3 (H21); club 7 "OLZ Zürich": team 2 (D21).
        addTeam(1, 1, 1, 12, QStringLiteral("Eins"));
        addTeam(2, 2, 2, 7, QStringLiteral("Zwei"));
        addTeam(3, 3, 1, 12, QStringLiteral("Drei"));
        // The names carry the characters that files have to protect: a semicolon and a quote for
        // CSV, an ampersand for XML, and umlauts for the encoding. Runner 12 has chip number -1,
        // which the report shows as an empty cell.
        addRunner(11, 1, 1, QStringLiteral("Müller;Meier"), QStringLiteral("Jörg"), 2080712, adress);
        addRunner(12, 1, 2, QStringLiteral("O\"Neil"), QStringLiteral("Zoë"), -1);
        addRunner(13, 1, 3, QStringLiteral("Weiß & Söhne"), QStringLiteral("Ann"), 501);
        addRunner(14, 1, 4, QStringLiteral("N.N."));
        addRunner(21, 2, 1, QStringLiteral("Ångström"), QStringLiteral("Björn"), 601);
        addRunner(22, 2, 2, QStringLiteral("N.N."));
        addRunner(23, 2, 3, QStringLiteral("N.N."));
        for (int leg = 1; leg <= 4; ++leg)
            addRunner(30 + leg, 3, leg, QStringLiteral("N.N."));
        // Runner 12 and runner 22 rent a chip.
        setStored(QStringLiteral("TeilnSt"), 12, QStringLiteral("MietSIKarte"), true);
        // The two rented chips belong to different clubs, so the list of rented chips gets two
        // groups. Runner 22 is an "N.N.", so a leg without a real name must be listed too.
        setStored(QStringLiteral("TeilnSt"), 22, QStringLiteral("MietSIKarte"), true);
        setStored(QStringLiteral("Teiln"), 1, QStringLiteral("Bezahlt"), true);
        setStored(QStringLiteral("Teiln"), 1, QStringLiteral("IstStartgeld"), 40.0);
        setStored(QStringLiteral("Club"), 12, QStringLiteral("Nat"), QStringLiteral("SUI"), QStringLiteral("ClubNr"));
    }

    // Changes one field of a stored record. `keyField` is there for tables not searched by "IdNr",
    // such as "Club" with "ClubNr". A failed ASSERT leaves only this helper; the calling test runs
    // on with the failure recorded.
    void setStored(const QString &tableName, int key, const QString &field, const QVariant &value,
                   const QString &keyField = QStringLiteral("IdNr"))
    {
        db::Table &t = table(tableName);
        ASSERT_TRUE(t.Locate(keyField, key)) << tableName.toStdString() << key;
        t.Edit();
        t.FieldByName(field).SetValue(value);
        t.Post();
    }

    // Runs a report command; `choose` sets up its range dialog before OK.
    template <class D>
    void report(void (TRlyMldTeilnehmerForm::*command)(), std::function<void(D &)> choose)
    {
        // The handler is set up first because the command waits inside its dialog. It takes
        // `choose` by value and so keeps a copy of its own. An empty `choose` accepts the dialog
        // as it opens; calling it without the test would throw.
        test::whenModal<D>([choose](D &dialog) {
            if (choose)
                choose(dialog);
            dialog.OkClicked();
        });
        (w().*command)();
        ASSERT_TRUE(w().IsReportMode());
    }
    // `byClub` wins over `byKat`, and with both false the teams are listed singly. Type and names
    // together decide the layout: by club with names is report 12, by category without names is
    // 11, single teams without names is 1.
    void entries(bool byClub, bool byKat, bool withNames)
    {
        report<TBereichRlyTeilnForm>(&TRlyMldTeilnehmerForm::miReportClick, [=](TBereichRlyTeilnForm &d) {
            if (byClub)
                d.rb_TypClubClick();
            else if (byKat)
                d.rb_TypKatClick();
            else
                d.rb_TypTeilnClick();
            // Set after the type has been chosen, so that the caller's value stands whatever the
            // click on the type does to the check box.
            d.ui->fld_MitNamen->setChecked(withNames);
        });
    }

    // The report's rows: "keep N", "blank", "title a|b|c", "row text", and
    // for rows of layout lines the cells of `ids` joined by "|".
    QStringList rows(const QList<int> &line1, const QList<int> &line2 = {}, const QList<int> &title = {})
    {
        const TReportGrid &g = *w().ChildDBReport;
        QStringList out;
        // The report grid's own blank row at the top of every report.
        EXPECT_GT(g.Rows.Count(), 0);
        EXPECT_EQ(g.Rows.Kind(0), rkBlank);
        // Starts at 1 because row 0 is the blank row checked just above; the expected lists leave
        // it out.
        for (int i = 1; i < g.Rows.Count(); ++i) {
            const int kind = g.Rows.Kind(i);
            const QString text = g.Rows.Text(i);
            if (kind == rkKeepTogether) {
                out << QStringLiteral("keep ") + text;
            } else if (kind == rkBlank) {
                out << QStringLiteral("blank");
            } else if (kind == rkData) {
                out << text;
            } else {
                // Titles use `title`, rows of the second layout line use `line2`, and the
                // remaining layout rows use `line1`. For the entries by club that means the club,
                // its runners and its teams.
                const QList<int> &ids = kind == rkTitle ? title : kind == rkLine + 2 ? line2 : line1;
                const TRptLabelListe &layout = g.LayoutOfKind(kind);
                // Empty cells are kept by the split, so a cell's index stays equal to the index of
                // its column in the layout.
                const QStringList cells = text.split(QLatin1Char('\t'));
                QStringList picked;
                for (int id : ids) {
                    const int c = layout.IndexOf(id, 0);
                    picked << (c >= 0 && c < cells.size() ? cells.at(c) : QStringLiteral("<none>"));
                }
                out << (kind == rkTitle ? QStringLiteral("title ") : QString()) + picked.join(QLatin1Char('|'));
            }
        }
        return out;
    }

    QString readFile(const QString &path)
    {
        // Opened without text mode, so the "\r\n" line ends reach the tests, which split at them
        // and look for them.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return decodeWin1252(f.readAll());
    }
};

} // namespace

TEST_F(TeamReports, EntriesByClubListTeamsWithTheirRunnersClubByClub)
{
    openWindow();
    entries(true, false, true);
    EXPECT_EQ(w().ReportNumber, 12);
    // team: group number, start number, category, name; runner: leg, name, year, chip, rented, address
    const QStringList expected = {
        QStringLiteral("keep 6"),
        QStringLiteral("title 7|OLZ Zürich|"),
        QStringLiteral("blank"),
        QStringLiteral("keep 4"),
        QStringLiteral("1|2|D21|Zwei"),
        QStringLiteral("1|Björn Ångström|601|"),
        QStringLiteral("2|N.N.||X"),
        QStringLiteral("3|N.N.||"),
        QStringLiteral("blank"),
        QStringLiteral("blank"),
        QStringLiteral("blank"),
        QStringLiteral("keep 10"),
        QStringLiteral("title 12|OLM Müllheim|SUI"),
        QStringLiteral("blank"),
        QStringLiteral("keep 5"),
        QStringLiteral("1|1|H21|Eins"),
        QStringLiteral("1|Jörg Müller;Meier|2080712|"),
        QStringLiteral("2|Zoë O\"Neil||X"),
        QStringLiteral("3|Ann Weiß & Söhne|501|"),
        QStringLiteral("4|N.N.||"),
        QStringLiteral("blank"),
        QStringLiteral("keep 5"),
        QStringLiteral("2|3|H21|Drei"),
        QStringLiteral("1|N.N.||"),
        QStringLiteral("2|N.N.||"),
        QStringLiteral("3|N.N.||"),
        QStringLiteral("4|N.N.||"),
        QStringLiteral("blank"),
        QStringLiteral("blank"),
        QStringLiteral("blank"),
    };
    // Club 7 comes before club 12 although Zürich follows Müllheim in the alphabet, and the group
    // number starts again at 1 in each club. A team's "keep" counts its own row and its runners: 1
    // + 3 = 4 for D21 and 1 + 4 = 5 for H21.
    QStringList got = rows({61, 5, 15, 83}, {30, 1, 25, 62}, {6, 2, 46});
    EXPECT_EQ(joined(got), joined(expected));
    // the address of runner 11 on one line
    const TReportGrid &g = *w().ChildDBReport;
    // The address is in none of the columns picked above, so the unpicked text of each row is
    // searched for the town.
    bool addressShown = false;
    for (int i = 0; i < g.Rows.Count(); ++i)
        addressShown = addressShown || g.Rows.Text(i).contains(QStringLiteral("Bülach"));
    EXPECT_TRUE(addressShown);
    // the teams of the report in order, for labels and interface files
    EXPECT_EQ(w().ReportIds(), (std::vector<int>{2, 1, 3}));
    w().miReportEndeClick();
    EXPECT_FALSE(w().IsReportMode());
}

TEST_F(TeamReports, EntriesByCategoryAndSingleTeams)
{
    struct Case
    {
        bool byKat;
        bool names;
        int number;
        QStringList rows;
    };
    const Case cases[] = {
        {true, false, 11,
         {QStringLiteral("keep 6"), QStringLiteral("title 1|Kategorie H21|H21"), QStringLiteral("blank"),
          QStringLiteral("1|1|OLM Müllheim|<none>"), QStringLiteral("2|3|OLM Müllheim|<none>"), QStringLiteral("blank"),
          QStringLiteral("blank"), QStringLiteral("keep 6"), QStringLiteral("title 2|Kategorie D21|D21"),
          QStringLiteral("blank"), QStringLiteral("1|2|OLZ Zürich|<none>"), QStringLiteral("blank"),
          QStringLiteral("blank")}},
        // single teams in start number order: club and category both given
        {false, false, 1,
         {QStringLiteral("<none>|1|OLM Müllheim|H21"), QStringLiteral("<none>|2|OLZ Zürich|D21"),
          QStringLiteral("<none>|3|OLM Müllheim|H21")}},
    };
    openWindow();
    for (const Case &c : cases) {
        entries(false, c.byKat, c.names);
        EXPECT_EQ(w().ReportNumber, c.number);
        // The same ids serve both layouts, and the missing columns tell them apart. By category
        // the team rows lack the category, which is in the title; single teams lack the group
        // number, as there are no groups.
        EXPECT_EQ(joined(rows({61, 5, 2, 15}, {}, {9, 3, 15})), joined(c.rows)) << c.number;
        w().miReportEndeClick();
    }
}

TEST_F(TeamReports, RentedChipsAreListedAndCounted)
{
    openWindow();
    report<TBereichRlyTeilnForm>(&TRlyMldTeilnehmerForm::miRptRentedClick,
                                 [](TBereichRlyTeilnForm &d) { d.rb_TypClubClick(); });
    EXPECT_EQ(w().ReportNumber, 32);
    // The cells are start number, leg, club with team name, runner and rented mark. Only clubs
    // with a rented chip get a title. The count is a plain data row, so rows() returns its whole
    // text whatever ids are asked for.
    EXPECT_EQ(joined(rows({5, 30, 82, 1, 62}, {}, {6, 2})), joined(QStringList{QStringLiteral("keep 6"), QStringLiteral("title 7|OLZ Zürich"), QStringLiteral("blank"),
                           QStringLiteral("2|2|OLZ Zürich Zwei|N.N.|X"), QStringLiteral("blank"),
                           QStringLiteral("blank"), QStringLiteral("keep 6"), QStringLiteral("title 12|OLM Müllheim"),
                           QStringLiteral("blank"), QStringLiteral("1|2|OLM Müllheim Eins|Zoë O\"Neil|X"),
                           QStringLiteral("blank"), QStringLiteral("blank"), QStringLiteral("Anzahl Chips: 2"),
                           QStringLiteral("blank")}));
    // e-mail offered for the rented chips by club, labels and files not
    EXPECT_TRUE(w().miSendEMails->isEnabled());
    EXPECT_FALSE(w().miLabelReport->isEnabled());
    EXPECT_FALSE(w().miInterfaceReport->isEnabled());
    w().miReportEndeClick();

    // nobody rents a chip: only the count
    setStored(QStringLiteral("TeilnSt"), 12, QStringLiteral("MietSIKarte"), false);
    // Changed in the stored tables after the first report has ended; the second run has to read
    // them again and must not reuse the earlier rows.
    setStored(QStringLiteral("TeilnSt"), 22, QStringLiteral("MietSIKarte"), false);
    report<TBereichRlyTeilnForm>(&TRlyMldTeilnehmerForm::miRptRentedClick,
                                 [](TBereichRlyTeilnForm &d) { d.rb_TypClubClick(); });
    EXPECT_EQ(joined(rows({5})), joined(QStringList{QStringLiteral("Anzahl Chips: 0"), QStringLiteral("blank")}));
}

TEST_F(TeamReports, EntryCountsPerCategoryAndPerClub)
{
    openWindow();
    report<TBereichMeldungTzForm>(&TRlyMldTeilnehmerForm::miMldTeilnehmerzahlenClick,
                                  [](TBereichMeldungTzForm &d) { d.rb_TypKatClick(); });
    EXPECT_EQ(w().ReportNumber, 2);
    // The last two cells are teams and legs, and legs still named "N.N." count as well: two H21
    // teams give 2 * 4 = 8, one D21 team gives 3, together 3 teams and 11 legs. A category without
    // teams is listed with zeros.
    EXPECT_EQ(joined(rows({9, 3, 60, 81})), joined(QStringList{QStringLiteral("blank"), QStringLiteral("1|Kategorie H21|2|8"),
                           QStringLiteral("2|Kategorie D21|1|3"), QStringLiteral("3|Kategorie Mix|0|0"),
                           QStringLiteral("blank"), QStringLiteral("|Gesamt|3|11"), QStringLiteral("blank"),
                           QStringLiteral("|Anzahl Kategorien|3/3|")}));
    EXPECT_FALSE(w().miLabelReport->isEnabled());
    w().miReportEndeClick();

    report<TBereichMeldungTzForm>(&TRlyMldTeilnehmerForm::miMldTeilnehmerzahlenClick,
                                  [](TBereichMeldungTzForm &d) { d.rb_TypClubClick(); });
    EXPECT_EQ(w().ReportNumber, 21);
    // Only chosen rows are checked here, so further clubs in the event do not matter. The name
    // column joins club and nation with a blank, which is why "OLZ Zürich " ends in one: that club
    // has no nation.
    const QStringList got = rows({6, 2, 60, 81});
    EXPECT_TRUE(got.contains(QStringLiteral("12|OLM Müllheim SUI|2|8"))) << got.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("7|OLZ Zürich |1|3")));
    EXPECT_TRUE(got.contains(QStringLiteral("|Gesamt|3|11")));
    EXPECT_TRUE(got.last().startsWith(QStringLiteral("|Anzahl Vereine|")));
}

TEST_F(TeamReports, AddressesAreListedWithTheirLabelsAndLines)
{
    openWindow();
    report<TBereichAdressForm>(&TRlyMldTeilnehmerForm::miRptAdressenClick,
                               [](TBereichAdressForm &d) { d.rb_TypTeilnClick(); });
    EXPECT_EQ(w().ReportNumber, 4);
    // Runner 11 is the only one with an address, so the ten other legs must not produce a row.
    EXPECT_EQ(joined(rows({1, 8})), joined(QStringList{QStringLiteral("Jörg Müller|Bülach")}));
    EXPECT_TRUE(w().miLabelReport->isEnabled());
    RecordingLabels job;
    // The label and the interface line below are both built from the current record of
    // ReportMemDB, so the position is set once for the two.
    w().ReportMemDB.First();
    w().FillEntryLabel(job);
    ASSERT_EQ(job.labels.size(), 1);
    EXPECT_EQ(job.labels[0].value({lfName, 0}), QStringLiteral("Jörg Müller"));
    EXPECT_EQ(job.labels[0].value({lfOrt, 0}), QStringLiteral("Bülach"));
    // the interface line of the address report is the address's line
    QString line;
    w().InterfaceDataLine(InterfaceOptions(*UrAppCfg, ifCSV), line);
    EXPECT_TRUE(line.startsWith(QStringLiteral("\"Jörg Müller\";"))) << line.toStdString();
}

TEST_F(TeamReports, TeamLabelsCarryTheTeamItsCategoryAndEachLeg)
{
    openWindow();
    entries(false, false, false);
    RecordingLabels job;
    // The single teams are in start number order, so the first record is team 1 and the last one,
    // used further down, is team 3.
    w().ReportMemDB.First(); // team 1
    w().FillEntryLabel(job);
    ASSERT_EQ(job.labels.size(), 1);
    const auto &label = job.labels[0];
    EXPECT_EQ(label.value({12, 0}), RlyWKCfg->Name);
    EXPECT_EQ(label.value({lfStartNr, 0}), QStringLiteral("1"));
    // Club and team name share one field: "OLM Müllheim" and "Eins" become "OLM Müllheim Eins".
    EXPECT_EQ(label.value({lfClub, 0}), QStringLiteral("OLM Müllheim Eins"));
    EXPECT_EQ(label.value({lfKatKurz, 0}), QStringLiteral("H21"));
    EXPECT_EQ(label.value({lfNachname, 1}), QStringLiteral("Müller;Meier"));
    EXPECT_EQ(label.value({lfNachname, 3}), QStringLiteral("Weiß & Söhne"));
    EXPECT_EQ(label.value({lfSIKartenNr, 3}), QStringLiteral("501"));
    // Only the presence of the field counts here, even for leg 4, whose runner is an "N.N."; its
    // text is not compared.
    EXPECT_TRUE(label.contains({16, 4})); // a leg result field for each leg
    // a team that has gone meanwhile: an empty label and the line "???"
    table(QStringLiteral("Teiln")).Locate(QStringLiteral("IdNr"), 3);
    w().ReportMemDB.Last();
    w().RptDB.Refresh();
    {
        db::Table &t = table(QStringLiteral("Teiln"));
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), 3));
        // Deleted behind the report's back: ReportMemDB still stands on team 3 while its record in
        // "Teiln" is gone. The refresh of RptDB that follows lets the window notice this.
        t.Delete();
    }
    w().RptDB.Refresh();
    RecordingLabels gone;
    w().FillEntryLabel(gone);
    EXPECT_TRUE(gone.labels.isEmpty());
    QString line;
    w().InterfaceDataLine(InterfaceOptions(*UrAppCfg, ifCSV), line);
    // The missing team still gets a line of its own, so the line is not left empty.
    EXPECT_EQ(line, QStringLiteral("???"));
}

TEST_F(TeamReports, InterfaceFilesHoldTeamsOrTheirLegs)
{
    openWindow();
    entries(false, false, false);
    const QString file = folder.file(QStringLiteral("entries.csv"));
    // With the question switched off, the command writes straight to the type and path set on the
    // report grid in the next two lines.
    w().AskInterfaceDialog = false;
    w().ChildDBReport->CSVType = ifCSV;
    w().ChildDBReport->CSV = file;
    EXPECT_FALSE(w().InterfaceOption()); // XML only for the entries by club
    w().miInterfaceReportStandardClick();
    // The file ends with a line break, which would otherwise count as one more, empty line.
    QStringList lines = readFile(file).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4); // format line and three teams
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1;\"Eins\";"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("2;\"Zwei\";")));

    w().miInterfaceReportLegsOnlyClick();
    // The command for legs switches LegsOnly on just for its own run. If it stayed on, the next
    // standard file would hold legs instead of teams.
    EXPECT_FALSE(w().LegsOnly); // only for the command
    lines = readFile(file).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The format line and then one line per leg: four for team 1, three for team 2 and four for
    // team 3, which makes 12.
    ASSERT_EQ(lines.size(), 1 + 4 + 3 + 4);
    // a name with ";" and a quote stays one field each
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1;1;\"Müller;Meier\";\"Jörg\";"))) << lines[1].toStdString();
    // Inside a quoted field the quote is doubled, so O"Neil is written as "O""Neil" and the field
    // does not end early.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("1;2;\"O\"\"Neil\";\"Zoë\";"))) << lines[2].toStdString();
    // back to team lines
    w().miInterfaceReportStandardClick();
    // Four lines again, and not 12 + 4, because the command replaces the file instead of adding to
    // it.
    EXPECT_EQ(readFile(file).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 4);
}

TEST_F(TeamReports, TheEntryListGroupsTeamsByClubAndValidates)
{
    openWindow();
    entries(true, false, false);
    // The entry list needs its teams grouped by club, so XML is offered for this report but not
    // for the single teams tested above.
    ASSERT_TRUE(w().InterfaceOption());
    const QString file = folder.file(QStringLiteral("entries.xml"));
    w().ChildDBReport->CSVType = ifXML;
    w().ChildDBReport->XML = file;
    w().WriteInterfaceFile();
    const QString xml = readFile(file);
    // clubs 7 then 12, each club entry opened with its club
    EXPECT_EQ(xml.count(QStringLiteral("<ClubEntry>")), 2);
    EXPECT_EQ(xml.count(QStringLiteral("</ClubEntry>")), 2);
    EXPECT_EQ(xml.count(QStringLiteral("<Entry>")), 3);
    const qsizetype zurich = xml.indexOf(QStringLiteral("<ClubId>7</ClubId>"));
    const qsizetype muellheim = xml.indexOf(QStringLiteral("<ClubId>12</ClubId>"));
    // indexOf gives -1 for a missing text. Once Zürich is known to be found, a larger position for
    // Müllheim also proves that this club is there.
    ASSERT_GE(zurich, 0);
    EXPECT_GT(muellheim, zurich);
    EXPECT_GT(xml.indexOf(QStringLiteral("<TeamName>Drei</TeamName>")), muellheim);
    // The report was made without names, yet the runners are in the XML file, with "&" and the
    // quote written as entities.
    EXPECT_TRUE(xml.contains(QStringLiteral("<Family>Weiß &amp; Söhne</Family>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Family>O&quot;Neil</Family>")));
    EXPECT_TRUE(xml.trimmed().endsWith(QStringLiteral("</EntryList>")));
    // each element on a line of its own
    EXPECT_TRUE(xml.contains(QStringLiteral("</Entry>\r\n")));

    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // Skips only the validation. The checks above have already run, and a failure among them still
    // fails the test.
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint not installed";
    QProcess p;
    p.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--dtdvalid"),
                      test::requireRefFile(QStringLiteral("iof/IOFdata.dtd")), file});
    // An ASSERT, because the exit code tells nothing if xmllint did not start or is still running
    // after 30 seconds.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

TEST_F(TeamReports, AnEmptyEntryListIsStillADocument)
{
    addClub(20, QStringLiteral("Leer"), QString());
    openWindow();
    // only a club without teams: nothing reported
    report<TBereichRlyTeilnForm>(&TRlyMldTeilnehmerForm::miReportClick, [](TBereichRlyTeilnForm &d) {
        // The type comes first, since VisibleFrame() returns the selection frame that belongs to
        // the chosen type.
        d.rb_TypClubClick();
        TBerAuswFrame *frame = d.VisibleFrame();
        ASSERT_TRUE(d.ClubDB.Locate(QStringLiteral("ClubNr"), 20));
        frame->Grid()->ClearSelection();
        // RecNo counts from 1 and grid rows from 0, so the third club is row 2. The old selection
        // is cleared beforehand, leaving the club without teams as the only one chosen.
        frame->Grid()->SelectRow(d.ClubDB.RecNo() - 1, true);
        frame->UpdateCounter(false);
    });
    // The report is still entered without any team: report() has already checked the report mode.
    EXPECT_TRUE(w().ReportIds().empty());
    const QString file = folder.file(QStringLiteral("empty.xml"));
    w().ChildDBReport->CSVType = ifXML;
    w().ChildDBReport->XML = file;
    w().WriteInterfaceFile();
    const QString xml = readFile(file);
    EXPECT_TRUE(xml.contains(QStringLiteral("<EntryList>")));
    EXPECT_TRUE(xml.trimmed().endsWith(QStringLiteral("</EntryList>")));
    // Searched without brackets, so that neither an opening nor a closing tag of a club entry gets
    // by.
    EXPECT_FALSE(xml.contains(QStringLiteral("ClubEntry")));
}

TEST_F(TeamReports, ReportPreviewScreenshot)
{
    openWindow();
    entries(true, false, true);
    w().resize(900, 600);
    w().show();
    // Lets the shown window handle its pending layout and paint events before the picture is
    // taken.
    QCoreApplication::processEvents();
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w().grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/TRlyMldTeilnehmerForm_Report12.png")));
    w().hide();
}

TEST_F(TeamReports, EveryReportAndLabelLayoutOfTheWindowIsShippedAndLoads)
{
    // The same numbers as in the fixture's constructor; a new layout has to be added to both
    // lists.
    for (int number : {1, 11, 12, 2, 21, 3, 31, 32, 4}) {
        SCOPED_TRACE(number);
        TReportGrid grid;
        // The number is filled up to three digits, so 2 becomes "002010002.rpf" and 12 becomes
        // "002010012.rpf".
        ASSERT_TRUE(grid.LoadLayout(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/002010%1.rpf")
                                        .arg(number, 3, 10, QLatin1Char('0'))));
        EXPECT_TRUE(grid.LineHasColumns(1));
        // Only the three entry reports have a second line, the one for the runners below their
        // team. The other layouts must not have one.
        EXPECT_EQ(grid.LineHasColumns(2), number == 1 || number == 11 || number == 12);
        // an A4 portrait page: 180 mm of columns
        EXPECT_LE(grid.Line(1).ContentRight(), 1800);
    }
    for (const char *name : {"Meldungen Staffel", "Meldungen Adresse"}) {
        SCOPED_TRACE(name);
        TLabelLayout layout(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/%1.lmf").arg(QLatin1String(name)));
        EXPECT_FALSE(layout.FileName.isEmpty());
        // A lower bound and not an exact count, so fields can be added to a label while an almost
        // empty layout still fails.
        EXPECT_GE(layout.Fields.size(), 5);
    }
}
