// A second program for the numbering tests: appends teams to the Teiln table
// of a folder as another computer would, numbering IdNr through TPmDBAutoInc
// and the start number through PostNumbered.
//
//   data_tables_peer <folder> <count> [<busy wait ms>]
//
// Prints "ready", waits for a line "go" on standard input, appends <count>
// teams and prints "done <failures>" (failures: posts that raised an error),
// after one line "raised <team> <code> <message>" for each of them.

#include "data/PmDBComp.h"
#include "data/RlyTables.h"
#include "data/WKDefaults.h"
#include "platform/db/Db.h"

#include <QCoreApplication>
#include <QThread>

#include <iostream>
#include <string>

using namespace rdesk;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (argc > 3)
        db::SetBusyWaitMs(std::atoi(argv[3]));
    CreateTemplateDatabase(folder, TableSet::Event); // made already by the test
    db::Table teiln;
    teiln.SetDatabaseName(folder);
    teiln.SetTableName(QStringLiteral("Teiln"));
    teiln.Open();
    TPmDBAutoInc autoInc;
    autoInc.SetDataSet(&teiln);
    // A window's own checks that run after the numbering: they widen the time
    // between taking a number and writing it, where another program could
    // take the same number unless the write lock is held, and they make a
    // post long beside the gap to the next one, the only moment in which the
    // other program's wait for the write lock could end without turns.
    teiln.BeforePost.add([](db::DataSet &) { QThread::msleep(10); });

    std::cout << "ready" << std::endl;
    std::string line;
    if (!std::getline(std::cin, line) || line != "go")
        return 3;
    const int count = std::atoi(argv[2]);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        try {
            teiln.Append();
            ApplyNewRecordDefaults(QStringLiteral("Teiln"), teiln);
            PostNumbered(teiln, QStringLiteral("StartNr"), QStringLiteral("StartNr"), 1);
        } catch (const db::EDBEngineError &e) {
            ++failures;
            std::cout << "raised " << i << ' ' << e.ErrorCode() << ' ' << e.Detail().toStdString() << std::endl;
            teiln.Cancel();
        } catch (const std::exception &e) {
            ++failures;
            std::cout << "raised " << i << " 0 " << e.what() << std::endl;
            teiln.Cancel();
        }
    }
    std::cout << "done " << failures << std::endl;
    return 0;
}
