#include "finish/results/ErgIofXml.h"

#include "data/Allgemein.h"
#include "data/EventUi.h"
#include "data/Lookups.h"
#include "data/XMLAllg.h"
#include "platform/Errors.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Field.h"
#include "platform/db/Table.h"
#include "report/InterfaceFile.h"

namespace rdesk {

namespace {

const QString ResultList = QStringLiteral("ResultList");
const QString ClassResult = QStringLiteral("ClassResult");

int intOr(db::DataSet &table, const QString &field, int fallback)
{
    const db::Field *f = table.FindField(field);
    return f && !f->IsNull() ? f->AsInteger() : fallback;
}

// The group of the current team: its key and the name of its ClassResult.
struct TGroup
{
    int key = -1;
    QString name;
};

TGroup groupOf(TErgExportContext &ctx, bool byCourse)
{
    TGroup g;
    const int katNr = intOr(ctx.teiln, QStringLiteral("KatNr"), -1);
    const bool katFound = katNr >= 0 && ctx.kat.Locate(QStringLiteral("KatNr"), katNr);
    g.name = MissingText;
    if (!byCourse) {
        g.key = katNr;
        if (katFound)
            g.name = ctx.kat.FieldByName(QStringLiteral("KatLang")).AsString();
        return g;
    }
    g.key = katFound ? intOr(ctx.kat, QStringLiteral("BahnNr1"), -1) : -1;
    if (g.key >= 0 && ctx.bahnen.Locate(QStringLiteral("BahnNr"), g.key))
        g.name = ctx.bahnen.FieldByName(QStringLiteral("Bez")).AsString();
    return g;
}

} // namespace

void WriteErgResultListBody(TErgExportContext &ctx, const std::vector<TErgMemRow> &rows,
                            const std::function<void(const QString &)> &write, IProgressBox *box)
{
    PrepareErgExportTables(ctx);
    ctx.options.Format = ifXML;
    ctx.options.XmlList = ResultList;
    const bool byCourse = ErgXmlByCourse(ctx.reportMode);
    if (box)
        box->SetRange(1, int(rows.size()));
    // Whether a group is open is kept apart from its key: a team without a
    // category (or, by course, without a course) has no key of its own and
    // still gets a group that is closed again.
    bool open = false;
    int current = -1;
    int n = 0;
    for (const TErgMemRow &row : rows) {
        if (box) {
            box->SetText(QString::number(++n));
            box->StepIt();
        }
        TGroup group;
        try {
            if (!ctx.teiln.Locate(QStringLiteral("IdNr"), row.IdNr))
                continue;   // deleted meanwhile
            group = groupOf(ctx, byCourse);
        } catch (const db::EDatabaseError &) {
            RethrowErgReadError(byCourse ? QStringLiteral("Bahnen") : QStringLiteral("Kat"));
        }
        if (!open || group.key != current) {
            if (open)
                write(XmlCloseTag(ClassResult));
            write(XmlOpenTag(ClassResult));
            write(XmlTextElement(QStringLiteral("ClassShortName"), group.name));
            open = true;
            current = group.key;
        }
        write(InterfaceErgLine(ctx, row.IdNr, row.Platz, row.LNr));
    }
    if (open)
        write(XmlCloseTag(ClassResult));
    // The team writer leaves the runner table filtered on the last team.
    ctx.teilnSt.SetFilter(QString());
}

bool ExportErgResultList(const QString &fileName, TErgExportContext &ctx, const std::vector<TErgMemRow> &rows,
                         IProgressBox *box)
{
    try {
        TInterfaceFileOut out(fileName, ifXML, ResultList);
        out.Begin(QString());
        WriteErgResultListBody(ctx, rows, [&out](const QString &text) { out.WriteRecord(text); }, box);
        out.Finish();
        return true;
    } catch (const EUserError &e) {
        ShowError(e.message());
        return false;
    }
}

} // namespace rdesk
