/*
 * Turns a list of course variations into parts with variants, whose combinations reproduce the
 * list where the limits permit. SplitCourseVariations drops repeated sequences and hands the
 * distinct ones to a Splitter, which cuts them into atoms at the join controls. Cuts across which
 * the list holds every pairing become part boundaries, and course() turns the resulting blocks
 * into codes and distances. When the limits are not met, coarser and then inexact splits are tried
 * in turn. Splitter keeps a reference to the variations, so the list has to outlive it.
 */
#include "courses/files/CourseForks.h"

#include "courses/files/OcadRelay.h"

#include <QSet>

#include <algorithm>

namespace rdesk {

namespace {

using Codes = QVector<int>;

// Per distinct sequence the end (exclusive) of each atom: the atoms end at the
// join controls, and codes after the last one make a last atom (empty for the
// sequences that end there). One atom when the sequences do not meet in order.
QList<QVector<qsizetype>> atomEnds(const QList<Codes> &seqs)
{
    const QVector<int> joins = OcadJoinControls(seqs);
    QList<QVector<qsizetype>> ends;
    bool trailing = false;
    for (const Codes &s : seqs) {
        QVector<qsizetype> e;
        qsizetype pos = 0;
        for (int join : joins) {
            // The search goes on behind the previous join, because OcadJoinControls checks that a
            // code is present in each sequence, not that the joins come in the same order. With
            // joins 40 and 50 the sequence 50 40 fails at 50, and the whole list falls back to one
            // atom per sequence.
            const qsizetype k = s.indexOf(join, pos);
            if (k < 0) {
                ends.clear();
                for (const Codes &whole : seqs)
                    ends << QVector<qsizetype>{whole.size()};
                return ends;
            }
            e << k + 1;
            pos = k + 1;
        }
        trailing = trailing || pos < s.size();
        ends << e;
    }
    // One sequence with codes behind the last join gives each sequence a last atom. The lists of
    // ends so have equal length, and an atom number means the same stretch in each of them.
    for (qsizetype i = 0; i < seqs.size(); ++i) {
        if (trailing || ends[i].isEmpty())
            ends[i] << seqs.at(i).size();
    }
    return ends;
}

class Splitter
{
public:
    Splitter(const QList<TCourseVariation> &variations, const QList<int> &distinct)
        : m_vars(variations), m_distinct(distinct)
    {
        QList<Codes> seqs;
        for (int i : distinct)
            seqs << variations.at(i).Codes;
        m_ends = atomEnds(seqs);
        m_atoms = m_ends.isEmpty() ? 0 : m_ends.front().size();
    }

    qsizetype atoms() const { return m_atoms; }

    // True when the sequences are every pairing of their codes up to atom
    // `b` with those after it.
    bool validCut(qsizetype b) const
    {
        // The sequences are distinct, so their (before, after) pairs are too, and the product of
        // the two set sizes is reached only when no pairing is missing. Two beginnings and two
        // endings need four sequences; with three of them 2 * 2 != 3 and the cut is refused.
        QSet<Codes> before, after;
        for (qsizetype i = 0; i < m_distinct.size(); ++i) {
            before.insert(key(i, 0, b));
            after.insert(key(i, b + 1, m_atoms - 1));
        }
        return before.size() * after.size() == m_distinct.size();
    }

    struct Block
    {
        qsizetype first = 0, last = 0; // atoms
        QList<int> forks;              // per fork: the index of the first distinct sequence running it
    };

    // The blocks between the cuts (cut b lies after atom b).
    QList<Block> blocks(const QList<bool> &cuts) const
    {
        QList<Block> result;
        qsizetype first = 0;
        for (qsizetype a = 0; a < m_atoms; ++a) {
            if (a + 1 < m_atoms && !cuts.at(a))
                continue;
            Block block{first, a, {}};
            QSet<Codes> seen;
            for (qsizetype i = 0; i < m_distinct.size(); ++i) {
                const Codes k = key(i, first, a);
                if (!seen.contains(k)) {
                    seen.insert(k);
                    block.forks << int(i);
                }
            }
            result << block;
            first = a + 1;
        }
        return result;
    }

    TForkedCourse course(const QList<Block> &blocks, bool exact) const
    {
        TForkedCourse c;
        c.Exact = exact;
        for (const Block &b : blocks)
            c.Variants = std::max(c.Variants, int(b.forks.size()));
        for (qsizetype p = 0; p < blocks.size(); ++p) {
            const Block &b = blocks.at(p);
            QList<TForkedCourse::PartVariant> part;
            for (int j = 0; j < c.Variants; ++j) {
                // A part with fewer forks starts again from its first: with 2 forks and 3
                // variants, j = 0, 1, 2 takes forks 0, 1, 0.
                const int i = b.forks.at(j % b.forks.size());
                const TCourseVariation &v = m_vars.at(m_distinct.at(i));
                const qsizetype from = start(i, b.first), to = m_ends[i][b.last];
                TForkedCourse::PartVariant pv;
                pv.Codes = v.Codes.mid(from, to - from);
                // LegKm may be shorter than Codes; codes without a distance add nothing.
                for (qsizetype k = from; k < to && k < v.LegKm.size(); ++k)
                    pv.Km += v.LegKm.at(k);
                if (p + 1 == blocks.size() && v.FinishKm > 0.0)
                    pv.Km += v.FinishKm;
                part << pv;
            }
            c.Parts << part;
        }
        return c;
    }

private:
    qsizetype start(qsizetype i, qsizetype atom) const { return atom == 0 ? 0 : m_ends[i][atom - 1]; }
    Codes key(qsizetype i, qsizetype first, qsizetype last) const
    {
        const qsizetype from = start(i, first);
        return m_vars.at(m_distinct.at(i)).Codes.mid(from, m_ends[i][last] - from);
    }

    const QList<TCourseVariation> &m_vars;
    QList<int> m_distinct; // indexes of the variations with a sequence of their own
    QList<QVector<qsizetype>> m_ends;
    qsizetype m_atoms = 0;
};

bool fits(const QList<Splitter::Block> &blocks, int maxParts, int maxVariants)
{
    return blocks.size() <= maxParts
           && std::all_of(blocks.begin(), blocks.end(), [&](const Splitter::Block &b) { return b.forks.size() <= maxVariants; });
}

} // namespace

TForkedCourse SplitCourseVariations(const QList<TCourseVariation> &variations, int maxParts, int maxVariants)
{
    if (variations.isEmpty() || maxParts < 1 || maxVariants < 1)
        return {};
    QList<int> distinct;
    QSet<Codes> seen;
    for (qsizetype i = 0; i < variations.size(); ++i) {
        if (!seen.contains(variations.at(i).Codes)) {
            seen.insert(variations.at(i).Codes);
            distinct << int(i);
        }
    }
    const Splitter splitter(variations, distinct);
    const qsizetype atoms = splitter.atoms();
    if (distinct.size() == 1) {
        // One way through the course: one part, a variant per variation.
        TForkedCourse c = splitter.course(splitter.blocks(QList<bool>(atoms, false)), true);
        // There is a single fork here; it is repeated, so three equal variations give three equal
        // variants, capped at maxVariants.
        c.Variants = int(std::min<qsizetype>(variations.size(), maxVariants));
        c.Parts[0] = QList<TForkedCourse::PartVariant>(c.Variants, c.Parts[0][0]);
        return c;
    }
    QList<bool> cuts(atoms, false);
    for (qsizetype b = 0; b + 1 < atoms; ++b)
        cuts[b] = splitter.validCut(b);
    QList<Splitter::Block> blocks = splitter.blocks(cuts);
    // Too many parts: a single-fork part joins its neighbour.
    while (blocks.size() > maxParts) {
        const auto single = std::find_if(blocks.begin(), blocks.end(), [](const Splitter::Block &b) { return b.forks.size() == 1; });
        if (single == blocks.end())
            break;
        // The first part loses the cut behind it, a later one the cut before it, so each round
        // leaves one part fewer. A single fork multiplies nothing: the neighbour keeps its fork
        // count and the combinations stay the same.
        cuts[single == blocks.begin() ? single->last : single->first - 1] = false;
        blocks = splitter.blocks(cuts);
    }
    if (fits(blocks, maxParts, maxVariants))
        return splitter.course(blocks, true);
    if (distinct.size() <= maxVariants)
        return splitter.course(splitter.blocks(QList<bool>(atoms, false)), true);
    blocks = splitter.blocks(QList<bool>(atoms, true));
    if (fits(blocks, maxParts, maxVariants))
        return splitter.course(blocks, false);
    // Parts stays empty while Exact keeps its default true, so callers tell this case by Parts.
    return {};
}

} // namespace rdesk
