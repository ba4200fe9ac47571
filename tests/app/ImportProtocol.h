#pragma once
// The import windows of the real program as the tests of the clubs' and the
// categories' options drive them: rows of the event set up as another window
// stores them, the file to read, the protocol the window shows.

#include "OrganiserProgram.h"

#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKInterface.h"
#include "frame/RlyWKImport.h"

namespace rdesk::test {

// Sets fields of the row of `table` whose `key` is `value`.
inline void SetRow(const char *table, const char *key, const QVariant &value,
                   const QList<std::pair<const char *, QVariant>> &values)
{
    db::Table t;
    UrWKDaten->AttachTable(t);
    t.SetTableName(QLatin1String(table));
    t.Open();
    ASSERT_TRUE(t.Locate(QLatin1String(key), value)) << table;
    t.Edit();
    for (const auto &[field, v] : values)
        t.FieldByName(QLatin1String(field)).SetValue(v);
    t.Post();
}

// A team as the team window stores it, with the runner rows of its `legs`.
inline void AddTeam(int id, int startNr, const QString &name, int club, int kat, int legs)
{
    db::Table teiln, teilnSt;
    for (auto [t, table] : {std::pair{&teiln, "Teiln"}, std::pair{&teilnSt, "TeilnSt"}}) {
        UrWKDaten->AttachTable(*t);
        t->SetTableName(QLatin1String(table));
        t->Open();
    }
    teiln.Append();
    RlyWKDaten->SetTeilnDefaults(teiln);
    for (const auto &[field, value] : QList<std::pair<const char *, QVariant>>{
             {"IdNr", id}, {"StartNr", startNr}, {"StBez", name}, {"ClubNr", club}, {"KatNr", kat}})
        teiln.FieldByName(QLatin1String(field)).SetValue(value);
    teiln.Post();
    RlyWKDaten->SyncTeilnSt(teiln, teilnSt, legs);
}

inline void WriteImportFile(const QString &file, const QByteArray &text)
{
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
}

// A line of the event's team file: the 23 team columns `team` (";"-separated,
// ending with ";") and a leg group per runner (family name, given name "Vor").
inline QString TeamLine(const QString &team, std::initializer_list<const char *> runners)
{
    QString line = team;
    for (const char *name : runners)
        line += QStringLiteral("\"%1\";\"Vor\";;;;;;;;;;").arg(QLatin1String(name));
    return line;
}

// The event's team file: its format line and `lines`.
inline void WriteTeamFile(const QString &file, const QStringList &lines)
{
    QString text = RlyWKDaten->WriteTeilnHeader(TInterfaceOptions{}) + QStringLiteral("\r\n");
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    WriteImportFile(file, text.toUtf8());
}

// The protocol of an import window as shown.
inline QStringList Protocol(TChildFormAllg &w)
{
    QStringList rows;
    for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i)
        rows << w.ChildDBReport->Rows.Text(i);
    return rows;
}

// Whether a row of the protocol holds `text` and the translated `message`.
inline bool HasRow(const QStringList &rows, const QString &text, const char *message)
{
    const QString shown = Translate(QLatin1String(message));
    return std::any_of(rows.begin(), rows.end(), [&](const QString &r) { return r.contains(text) && r.contains(shown); });
}

// The three counts of the count row `name` of the event import's protocol;
// none when the protocol has no such row.
inline QStringList CountCells(const QStringList &rows, const char *name)
{
    const QString shown = Translate(QLatin1String(name));
    for (const QString &r : rows) {
        const QStringList cells = r.split(u'\t');
        if (cells.size() >= 4 && cells.first() == shown)
            return cells.mid(1, 3);
    }
    return {};
}

// Runs "Importieren" of the event menu over the team file `file` with the
// options named by their radio buttons, answering the overwrite question;
// the window stays open in report mode.
inline TRlyWKImportForm *RunEventImport(EmptyProgram &program, const QString &file,
                                        std::initializer_list<const char *> options)
{
    auto *w = qobject_cast<TRlyWKImportForm *>(program.openAny("miWKImport"));
    EXPECT_NE(w, nullptr);
    if (!w)
        return nullptr;
    for (const char *option : options)
        w->Option(option)->click();
    w->fld_ImportFilename()->setText(file);
    program.messages.answer(mrYes, Translate(QStringLiteral("Der aktuelle Wettkampf wird ueberschrieben.")));
    w->miReport->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(w->IsReportMode());
    EXPECT_EQ(program.messages.pendingAnswers(), 0);
    return w;
}

} // namespace rdesk::test
