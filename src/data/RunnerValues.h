#pragma once
// What is stored for a runner beyond his name and leg, as the imports name
// it in their protocols when a runner row goes: his card, the rented flag,
// the database id, the year, the sex, the free fields and his address.

#include <QString>

namespace rdesk {

namespace db {
class DataSet;
class Database;
} // namespace db

struct TRunnerValues
{
    int card = -1; // <= 0: none
    bool rented = false;
    QString dbId;
    int year = -1; // < 0: none
    bool female = false;
    int num1 = -1, num2 = -1; // -1: none
    QString text1, text2;
    int address = -1; // <= 0: none
};

// The values of the runner row the table stands on (a NULL as none).
TRunnerValues RunnerValuesOf(db::DataSet &teilnSt);

// The values typed for the runner, for a protocol row: ", Chip 4711,
// gemietet, Id A-1, Jg 85, weiblich, Num1 5, Text1 x, Adresse Name Strasse
// Ort" (the address as stored in `d`); empty when none.
QString DescribeRunnerValues(db::Database &d, const TRunnerValues &v);

} // namespace rdesk
