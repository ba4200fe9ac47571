#include "entries/imports/MldImportRows.h"

#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "platform/Errors.h"
#include "platform/db/Values.h"

namespace rdesk::mldimport {

db::Field &fld(db::DataSet &t, const char *name)
{
    return t.FieldByName(QLatin1String(name));
}

double readMoney(const QString &text)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

bool isNumber(const QString &text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

void cancelEdit(db::DataSet &t)
{
    try {
        if (t.State() == db::dsEdit || t.State() == db::dsInsert)
            t.Cancel();
    } catch (const std::exception &) {
        logDiscardedError("entry import: cancelling an edit");
    }
}

bool recordDiffers(const db::DataSet &t)
{
    const auto blank = [](const QVariant &v) {
        return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    };
    for (int i = 0; i < t.FieldCount(); ++i) {
        const db::Field &f = t.Fields(i);
        if (f.Calculated())
            continue;
        const QVariant now = f.Value();
        const QVariant was = f.OldValue();
        if (blank(now) && blank(was))
            continue;
        if (blank(now) != blank(was))
            return true;
        if (now.typeId() == QMetaType::QString || was.typeId() == QMetaType::QString) {
            if (now.toString() != was.toString())
                return true;
        } else if (db::compareValues(now, was, true) != 0) {
            return true;
        }
    }
    return false;
}

bool postIfChanged(db::DataSet &t)
{
    if (t.State() == db::dsEdit && !recordDiffers(t)) {
        t.Cancel();
        return false;
    }
    t.Post();
    return true;
}

bool takesRunnerById(db::DataSet &runner, const QString &dbId)
{
    const QString id = fld(runner, "DBIdNr").AsString();
    if (id == dbId)
        return true;
    const QString name = fld(runner, "Name").AsString();
    return id.isEmpty() && fld(runner, "Vorname").AsString().isEmpty()
           && (name.isEmpty() || name == Translate(QStringLiteral("N.N.")));
}

void openTable(db::Table &t, TRlyWKDaten &daten, const QString &name, const QString &index, bool archive)
{
    t.Close();
    if (archive)
        daten.AttachArchiveTable(t);
    else
        daten.AttachTable(t);
    t.SetTableName(name);
    t.SetIndexName(index);
    t.Open();
}

QString femaleWord()
{
    return Translate(QStringLiteral("W_Female")).toUpper();
}

void unlockAndClose(const std::vector<db::Table *> &tables, const char *what)
{
    for (db::Table *t : tables) {
        try {
            if (t->Active()) {
                t->UnlockTable();
                t->Close();
            }
        } catch (const std::exception &) {
            logDiscardedError(what);
        }
    }
}

} // namespace rdesk::mldimport
