#pragma once
// What the units of the course import run share (BahnImport.cpp: the run and
// mode 0; BahnImportLines.cpp: course and part lines; BahnImportControls.cpp:
// the controls; BahnImportOcad.cpp: the OCAD relay export): its tables and
// small helpers over their rows. Not for use outside the import.

#include "courses/files/BahnImport.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/PostenCode.h"
#include "platform/Errors.h"
#include "platform/db/Table.h"

#include <QString>
#include <QVector>

namespace rdesk {

struct TCourseImport::Tables
{
    db::Table bahnen, bahnTeil, kat, posBes, teiln, teilnSt, posReserv;
    QList<db::Table *> all() { return {&bahnen, &posBes, &kat, &teilnSt, &teiln, &bahnTeil, &posReserv}; }
};

namespace courseimport {

inline const QString kBahnNrField = QStringLiteral("BahnNr");


// A line refused for the reason given (already counted where it is thrown).
struct LineRejected
{
    QString message;
};

inline QString codeField(int i)
{
    return QStringLiteral("CodeNr") + QString::number(i);
}

inline QString rejectText(const QString &reason)
{
    return QStringLiteral("+++ ") + Translate(QStringLiteral("Nicht importiert")) + QStringLiteral(": ") + Translate(reason);
}

// The codes of a line or row up to the first empty one.
inline QVector<int> codesUpToEmpty(const QVector<int> &codes)
{
    QVector<int> result;
    for (int code : codes) {
        if (code <= 0)
            break;
        result << code;
    }
    return result;
}

// The codes of the current part row up to the first empty one.
inline QVector<int> partCodesOf(db::DataSet &bt)
{
    QVector<int> codes;
    for (int i = 1; i <= MaxPartCodes; ++i) {
        const int code = FieldAsIntDef(bt.FieldByName(codeField(i)));
        if (code <= 0)
            break;
        codes << code;
    }
    return codes;
}

inline void cancelQuietly(db::DataSet &t)
{
    try {
        if (t.State() == db::DataSetState::Edit || t.State() == db::DataSetState::Insert)
            t.Cancel();
    } catch (const std::exception &) {
        logDiscardedError("course import");
    }
}

} // namespace courseimport

} // namespace rdesk
