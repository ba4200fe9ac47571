#include "entries/imports/MldImportRows.h"

#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "platform/Errors.h"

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

bool takesRunnerById(db::DataSet &runner, const QString &dbId)
{
    const QString id = fld(runner, "DBIdNr").AsString();
    if (id == dbId)
        return true;
    const QString name = fld(runner, "Name").AsString();
    return id.isEmpty() && fld(runner, "Vorname").AsString().isEmpty()
           && (name.isEmpty() || name == Translate(QStringLiteral("N.N.")));
}

namespace {

QString storedText(const db::Field &f, const QString &text)
{
    return f.Size() > 0 ? text.left(f.Size()) : text;
}

} // namespace

QStringList addressValues(const db::DataSet &adress, bool isNew, const QString *texts)
{
    QStringList values;
    for (int i = 0; i < 8; ++i)
        values << texts[i];
    if (isNew)
        return values;
    const db::Field &name = adress.FieldByName(QLatin1String(AddressFields[0]));
    const bool samePerson = texts[0].isEmpty() || name.AsString().isEmpty() || name.AsString() == storedText(name, texts[0]);
    if (!samePerson)
        return values;
    for (int i = 0; i < 8; ++i) {
        if (values[i].isEmpty())
            values[i] = adress.FieldByName(QLatin1String(AddressFields[i])).AsString();
    }
    return values;
}

bool addressDiffers(const db::DataSet &adress, const QStringList &values)
{
    for (int i = 0; i < 8; ++i) {
        const db::Field &f = adress.FieldByName(QLatin1String(AddressFields[i]));
        if (f.AsString() != storedText(f, values.at(i)))
            return true;
    }
    return false;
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
