#include "courses/files/BahnImport.h"

#include "courses/files/BahnImportRows.h"
#include "courses/descriptions/IOFSymbols.h"
#include "courses/network/PostenNetz.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"

#include <iterator>

namespace rdesk {

using namespace courseimport;

void TCourseImport::setImportedControl(db::Table &p, int code)
{
    m_daten.SetPosBesDefaults(p);
    p.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(code);
    p.FieldByName(QStringLiteral("PBes")).SetAsString(Translate(QStringLiteral("Importiert")));
}

void TCourseImport::ensureControl(int code)
{
    // "controls anew": a control found is made anew once the lines are read
    // (settleControls)
    m_fileCodes.insert(code);
    db::Table &p = m_t->posBes;
    if (p.Locate(QStringLiteral("CodeNr"), code)) {
        ++m_counts.ControlsFound;
        return;
    }
    try {
        p.Append();
        setImportedControl(p, code);
        p.Post();
        ++m_counts.ControlsInserted;
    } catch (const std::exception &) {
        m_fileCodes.erase(code);
        logDiscardedError("course import");
        cancelQuietly(p);
        ++m_counts.ControlsFailed;
        throw LineRejected{QStringLiteral("Posten konnte nicht angelegt werden")};
    }
}

namespace {

// The values of a control that the user types, as the log names them.
enum class ControlValueKind { Text, Kind, Symbol, Dimension };

struct ControlValueField
{
    const char *name;
    ControlValueKind kind;
};

constexpr ControlValueField kControlValueFields[] = {
    {"PBes", ControlValueKind::Text},      {"PTyp", ControlValueKind::Kind},       {"IOFSymC", ControlValueKind::Symbol},
    {"IOFSymD", ControlValueKind::Symbol}, {"IOFSymE", ControlValueKind::Symbol},  {"IOFSymF", ControlValueKind::Symbol},
    {"IOFSymG", ControlValueKind::Symbol}, {"IOFSymH", ControlValueKind::Symbol},  {"IOFSymWert", ControlValueKind::Dimension},
};

// "<caption>: <value>" of a control's value: the kind as its text, a
// symbol by its code, the dimension text on one line.
QString controlValueText(const ControlValueField &f, const QString &value)
{
    const QString symbol = Translate(QStringLiteral("IOF-Symbol"));
    switch (f.kind) {
    case ControlValueKind::Text:
        return Translate(QStringLiteral("Beschreibung (Text)")) + QStringLiteral(": ") + value;
    case ControlValueKind::Kind: {
        const int kind = value.toInt();
        return Translate(QStringLiteral("Typ")) + QStringLiteral(": ")
               + Translate(kind == 1 ? QStringLiteral("Start") : kind == 2 ? QStringLiteral("Pflichtstrecke") : QStringLiteral("Posten"));
    }
    case ControlValueKind::Symbol:
        return symbol + u' ' + QLatin1String(f.name).right(1) + QStringLiteral(": ") + QString::number(IOFSymCode(value));
    case ControlValueKind::Dimension:
        break;
    }
    return symbol + QStringLiteral(" F ") + Translate(QStringLiteral("Wert")) + QStringLiteral(": ")
           + QString(value).replace(u'\t', u' ');
}

} // namespace

void TCourseImport::logControlValues(db::Table &p, int code, const QString &message, bool withText)
{
    // (m_freshControl: the values a control the import makes has)
    for (qsizetype i = 0; i < qsizetype(std::size(kControlValueFields)); ++i) {
        const ControlValueField &f = kControlValueFields[i];
        const QString value = p.FieldByName(QLatin1String(f.name)).AsString();
        if (value != m_freshControl.at(i) && (withText || f.kind != ControlValueKind::Text))
            log(QString::number(code) + u' ' + controlValueText(f, value), message);
    }
}

void TCourseImport::renewControl(db::Table &p, int code)
{
    // Each value typed for it is named; a control already as the import
    // makes it is not written.
    logControlValues(p, code, QStringLiteral("Angabe nicht uebernommen: Posten neu erzeugt"), true);
    p.Edit();
    setImportedControl(p, code);
    if (PostIfChanged(p))
        ++m_counts.ControlsRenewed;
}

void TCourseImport::settleControls()
{
    if (!m_options.ControlsNew)
        return;
    // The controls the file uses are made anew; the others go, but for those
    // a course that stays or a spare-control pair still uses. (Nothing of
    // this is written for a run that takes no course.)
    const TCodesInUse used = CodesInUse(m_t->bahnen, m_t->bahnTeil, &m_t->posReserv);
    db::Table &p = m_t->posBes;
    // the values a control the import makes has, as the log compares them
    m_freshControl.clear();
    p.Append();
    setImportedControl(p, 0);
    for (const ControlValueField &f : kControlValueFields)
        m_freshControl << p.FieldByName(QLatin1String(f.name)).AsString();
    p.Cancel();
    QList<int> gone;
    for (p.First(); !p.Eof(); p.Next()) {
        const int code = p.FieldByName(QStringLiteral("CodeNr")).AsInteger();
        if (m_fileCodes.count(code) > 0) {
            renewControl(p, code);
            continue;
        }
        const QString text = QString::number(code) + u' ' + p.FieldByName(QStringLiteral("PBes")).AsString().trimmed();
        if (used.Courses.count(code) > 0)
            log(text, QStringLiteral("Posten wird noch in einer Bahn verwendet: nicht geloescht"));
        else if (used.Spares.count(code) > 0)
            log(text, QStringLiteral("Posten wird noch als Reserveposten verwendet: nicht geloescht"));
        else
            gone << code;
    }
    for (int code : std::as_const(gone)) {
        if (!p.Locate(QStringLiteral("CodeNr"), code))
            continue;
        log(QString::number(code) + u' ' + p.FieldByName(QStringLiteral("PBes")).AsString().trimmed(),
            QStringLiteral("Posten geloescht"));
        logControlValues(p, code, QStringLiteral("Angabe nicht uebernommen: Posten geloescht"), false);
        p.Delete();
        ++m_counts.ControlsDeleted;
    }
}

} // namespace rdesk
