// The rescue of a damaged database file: any bytes are read without a crash,
// an endless walk or a read past the file, and every rescued row has the
// shape of its table.

#include "platform/db/Salvage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace rdesk::db;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QList<TableDef> defs = [] {
        TableDef team;
        team.name = QStringLiteral("T");
        team.addField("A", FieldType::Integer).addField("B", FieldType::String, 10);
        team.setPrimaryKey("A");
        TableDef runner;
        runner.name = QStringLiteral("R");
        runner.addField("A", FieldType::Integer).addField("B", FieldType::Integer).addField("C", FieldType::Float);
        runner.setPrimaryKey("A");
        return QList<TableDef>{team, runner};
    }();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const SalvagedFile found = SalvageFile(bytes, defs);
    if (found.tables.size() != defs.size())
        std::abort();
    for (const SalvagedTable &table : found.tables) {
        for (const QVector<QVariant> &row : table.rows) {
            if (row.size() != table.columns.size())
                std::abort();
        }
    }
    return 0;
}
