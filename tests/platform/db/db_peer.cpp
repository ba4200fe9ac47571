// A second program for the two-process tests: works on a table as told by
// lines on standard input and answers each with one line ("ok", "ok <value>"
// or "err <code>").
//
//   open <folder> <table> <exclusive 0|1>   open a cursor (primary index)
//   lock / unlock                           table lock on the open cursor
//   close                                   close the cursor
//   get <keyField> <key> <field>            locate and read a field
//   set <keyField> <key> <field> <int>      locate, edit, set and post
//   append <keyField> <key> <field> <text>  append a row with a key and a text
//   probe <folder>                          the lock probe: "ok" or "refused <what failed>"
//   busywait <ms>                           the wait for another program's lock
//   quit

#include "platform/db/Db.h"
#include "platform/db/LockProbe.h"

#include <QCoreApplication>

#include <iostream>
#include <memory>
#include <string>

using namespace rdesk::db;

namespace {

QString handle(std::unique_ptr<Table> &table, const QStringList &w)
{
    const QString cmd = w.value(0);
    if (cmd == QLatin1String("probe")) {
        const LockProbeResult probe = ProbeFolderLocks(w.value(1));
        return probe.locksHold ? QStringLiteral("ok") : QStringLiteral("refused ") + probe.detail;
    }
    if (cmd == QLatin1String("busywait")) {
        SetBusyWaitMs(w.value(1).toInt());
        return QStringLiteral("ok");
    }
    if (cmd == QLatin1String("open")) {
        table = std::make_unique<Table>();
        table->SetDatabaseName(w.value(1));
        table->SetTableName(w.value(2));
        table->SetExclusive(w.value(3) == QLatin1String("1"));
        table->Open();
        return QStringLiteral("ok");
    }
    if (!table)
        return QStringLiteral("err 0");
    if (cmd == QLatin1String("lock")) {
        table->LockTable();
    } else if (cmd == QLatin1String("unlock")) {
        table->UnlockTable();
    } else if (cmd == QLatin1String("close")) {
        table.reset();
    } else if (cmd == QLatin1String("get")) {
        table->Refresh();
        if (!table->Locate(w.value(1), QVariant(w.value(2).toInt())))
            return QStringLiteral("err -1");
        return QStringLiteral("ok ") + table->FieldByName(w.value(3)).AsString();
    } else if (cmd == QLatin1String("set")) {
        table->Refresh();
        if (!table->Locate(w.value(1), QVariant(w.value(2).toInt())))
            return QStringLiteral("err -1");
        table->Edit();
        table->FieldByName(w.value(3)).SetAsInteger(w.value(4).toInt());
        table->Post();
    } else if (cmd == QLatin1String("append")) {
        table->Append();
        table->FieldByName(w.value(1)).SetAsInteger(w.value(2).toInt());
        table->FieldByName(w.value(3)).SetAsString(w.value(4));
        table->Post();
    } else {
        return QStringLiteral("err 0");
    }
    return QStringLiteral("ok");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::unique_ptr<Table> table;
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.value(0) == QLatin1String("quit"))
            break;
        QString reply;
        try {
            reply = handle(table, words);
        } catch (const EDBEngineError &e) {
            reply = QStringLiteral("err %1").arg(e.ErrorCode());
        } catch (const std::exception &) {
            reply = QStringLiteral("err 1");
        }
        std::cout << reply.toStdString() << std::endl;
    }
    return 0;
}
