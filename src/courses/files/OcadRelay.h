#pragma once
// The OCAD relay export: one line per team and leg with the start number
// and leg ("12.3"), the climb, the start ("S1") and pairs of distance (km)
// and control code up to the finish ("F1"). The courses are derived from the
// legs: per category the controls where all legs meet again end the parts,
// and the different sequences between them are the variants.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace rdesk {

// One leg of an OCAD relay export line.
struct TOcadLeg
{
    QString Line;
    bool NumberOk = false;   // field 3 is "<start number>.<leg>"
    int StartNr = -1, LNr = -1;
    int BahnHm = -1;
    int StartCodeNr = -1;
    QVector<int> Codes;      // numeric codes in running order, at most 64
    QVector<double> Dists;   // km from the previous kept point to each code
    bool HasFinish = false;
    double FinishKm = 0.0;   // to the finish (with dropped pairs before it)
};
// Splits one line (";" and the double quote). A pair whose code is no number
// is dropped and its distance added to the next kept code (or the finish).
TOcadLeg ParseOcadLine(const QString &line);

// The join controls of a category: the codes every leg passes that end a
// part, from the legs' code sequences in the order of start number and leg.
QVector<int> OcadJoinControls(const QList<QVector<int>> &legs);

// Variant letters of the legs for the given join controls and variant count:
// each leg's sequence is split at the join controls; the first leg that runs
// a section fills variant A, the next different sequence B, ... The result
// has one string per leg (empty when the leg fits no variant); `sections`
// receives per part and variant the codes (empty: no leg ran it).
QStringList OcadVariantStrings(const QList<QVector<int>> &legs, const QVector<int> &joins, int variants,
                               QList<QList<QVector<int>>> *sections = nullptr);

} // namespace rdesk
