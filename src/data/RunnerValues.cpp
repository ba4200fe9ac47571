/*
 * Copies a runner row into a plain struct and turns that struct into protocol text. The struct
 * does not depend on the cursor, so the values can be read before the row is deleted and described
 * afterwards. Only the address is looked up while describing, so its row must still exist then.
 */
#include "data/RunnerValues.h"

#include "data/PmMLComp.h"
#include "platform/db/DataSet.h"
#include "platform/db/Database.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>

namespace rdesk {

TRunnerValues RunnerValuesOf(db::DataSet &teilnSt)
{
    // A null number becomes -1, which the description leaves out.
    const auto number = [&](const char *name) {
        const db::Field &f = teilnSt.FieldByName(QLatin1String(name));
        return f.IsNull() ? -1 : f.AsInteger();
    };
    const auto text = [&](const char *name) { return teilnSt.FieldByName(QLatin1String(name)).AsString(); };
    TRunnerValues v;
    v.card = number("SIKartenNr");
    v.rented = teilnSt.FieldByName(QStringLiteral("MietSIKarte")).AsBoolean();
    v.dbId = text("DBIdNr");
    v.year = number("Jgg");
    const db::Field &male = teilnSt.FieldByName(QStringLiteral("Maennlich"));
    // A null sex counts as not female, so it adds no "weiblich".
    v.female = !male.IsNull() && !male.AsBoolean();
    v.num1 = number("Num1");
    v.num2 = number("Num2");
    v.text1 = text("Text1");
    v.text2 = text("Text2");
    v.address = number("AdressIdNr");
    return v;
}

QString DescribeRunnerValues(db::Database &d, const TRunnerValues &v)
{
    QStringList parts;
    if (v.card > 0)
        parts << Translate(QStringLiteral("Chip")) + u' ' + QString::number(v.card);
    if (v.rented)
        parts << Translate(QStringLiteral("gemietet"));
    if (!v.dbId.isEmpty())
        parts << QStringLiteral("Id ") + v.dbId;
    // Year 0 is a value, hence >= 0; the width of two pads 5 to "05" and leaves 1985 whole.
    if (v.year >= 0)
        parts << Translate(QStringLiteral("Jg")) + u' ' + QStringLiteral("%1").arg(v.year, 2, 10, QLatin1Char('0'));
    if (v.female)
        parts << Translate(QStringLiteral("weiblich"));
    // Only -1 means none here, so 0 is named as well.
    if (v.num1 != -1)
        parts << QStringLiteral("Num1 ") + QString::number(v.num1);
    if (v.num2 != -1)
        parts << QStringLiteral("Num2 ") + QString::number(v.num2);
    if (!v.text1.isEmpty())
        parts << QStringLiteral("Text1 ") + v.text1;
    if (!v.text2.isEmpty())
        parts << QStringLiteral("Text2 ") + v.text2;
    if (v.address > 0) {
        QSqlQuery q = d.run(QStringLiteral("SELECT COALESCE(Name, ''), COALESCE(Strasse, ''), COALESCE(Ort, '') FROM Adress "
                                           "WHERE IdNr = ?"),
                            {v.address}, QStringLiteral("Adress"));
        // An address number without a row adds nothing. Blank columns are dropped before joining,
        // so "Name", "", "Ort" gives "Name Ort" with a single blank between.
        if (q.next())
            parts << Translate(QStringLiteral("Adresse")) + u' '
                         + QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}
                               .filter(QRegularExpression(QStringLiteral("\\S")))
                               .join(QStringLiteral(" "));
    }
    // The leading comma lets a caller append the result straight to the runner's name.
    return parts.isEmpty() ? QString() : QStringLiteral(", ") + parts.join(QStringLiteral(", "));
}

} // namespace rdesk
