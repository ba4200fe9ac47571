#include "platform/db/Collation.h"

#include <sqlite3.h>

#include <array>

namespace rdesk::db {

namespace {

// Folding of one UTF-16 code unit: up to two primary units, an accent weight
// (0 = none) and whether the unit is an upper-case letter.
struct Fold
{
    char16_t p1 = 0;
    char16_t p2 = 0;
    quint16 accent = 0;
    bool upper = false;
};

constexpr char16_t TableSize = 0x250; // Latin-1 and Latin Extended-A/B

std::array<Fold, TableSize> buildTable()
{
    std::array<Fold, TableSize> t{};
    for (char16_t c = 0; c < TableSize; ++c) {
        Fold f;
        const QChar ch(c);
        const QChar lower = ch.toLower();
        f.upper = lower != ch;
        QChar base = lower;
        // strip accents through the canonical decomposition
        for (int guard = 0; guard < 3; ++guard) {
            if (base.decompositionTag() != QChar::Canonical)
                break;
            const QString d = base.decomposition();
            if (d.size() < 2)
                break;
            f.accent = quint16(f.accent * 31 + d.at(1).unicode());
            base = d.at(0);
        }
        f.p1 = base.unicode();
        switch (lower.unicode()) {
        case 0x00DF: f.p1 = u's'; f.p2 = u's'; f.accent = 1; break;    // ß
        case 0x00E6: f.p1 = u'a'; f.p2 = u'e'; f.accent = 2; break;    // æ
        case 0x0153: f.p1 = u'o'; f.p2 = u'e'; f.accent = 2; break;    // œ
        case 0x00F8: f.p1 = u'o'; f.accent = 3; break;                 // ø
        case 0x0111: f.p1 = u'd'; f.accent = 3; break;                 // đ
        case 0x0142: f.p1 = u'l'; f.accent = 3; break;                 // ł
        default: break;
        }
        if (f.accent == 0 && base != lower)
            f.accent = 4;
        t[c] = f;
    }
    return t;
}

const std::array<Fold, TableSize> &table()
{
    static const std::array<Fold, TableSize> t = buildTable();
    return t;
}

inline Fold foldOf(char16_t c, const std::array<Fold, TableSize> &t)
{
    if (c < TableSize)
        return t[c];
    Fold f;
    const QChar ch(c);
    f.p1 = ch.isSurrogate() ? c : ch.toCaseFolded().unicode();
    f.upper = f.p1 != c && ch.isUpper();
    return f;
}

// Walks the primary units of a text, expanding ß and the ligatures.
class PrimaryWalker
{
public:
    PrimaryWalker(const QChar *s, qsizetype n, const std::array<Fold, TableSize> &t) : m_s(s), m_n(n), m_t(t) {}
    // Next primary unit; returns false at the end.
    bool next(char16_t &out)
    {
        if (m_pending) {
            out = m_pending;
            m_pending = 0;
            return true;
        }
        if (m_i >= m_n)
            return false;
        const Fold f = foldOf(m_s[m_i++].unicode(), m_t);
        out = f.p1;
        m_pending = f.p2;
        return true;
    }

private:
    const QChar *m_s;
    qsizetype m_n;
    const std::array<Fold, TableSize> &m_t;
    qsizetype m_i = 0;
    char16_t m_pending = 0;
};

int comparePrimary(const QChar *a, qsizetype na, const QChar *b, qsizetype nb, const std::array<Fold, TableSize> &t)
{
    PrimaryWalker wa(a, na, t), wb(b, nb, t);
    for (;;) {
        char16_t ca = 0, cb = 0;
        const bool ha = wa.next(ca);
        const bool hb = wb.next(cb);
        if (!ha || !hb)
            return ha ? 1 : (hb ? -1 : 0);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}

int compareAccents(const QChar *a, qsizetype na, const QChar *b, qsizetype nb, const std::array<Fold, TableSize> &t)
{
    const qsizetype n = qMin(na, nb);
    for (qsizetype i = 0; i < n; ++i) {
        const quint16 x = foldOf(a[i].unicode(), t).accent;
        const quint16 y = foldOf(b[i].unicode(), t).accent;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

int compareCase(const QChar *a, qsizetype na, const QChar *b, qsizetype nb, const std::array<Fold, TableSize> &t)
{
    const qsizetype n = qMin(na, nb);
    for (qsizetype i = 0; i < n; ++i) {
        const bool x = foldOf(a[i].unicode(), t).upper;
        const bool y = foldOf(b[i].unicode(), t).upper;
        if (x != y)
            return x ? 1 : -1;
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode() ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

inline char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

int sqliteCompare(void *arg, int n1, const void *s1, int n2, const void *s2)
{
    const bool cs = arg != nullptr;
    return compareText(static_cast<const QChar *>(s1), n1 / 2, static_cast<const QChar *>(s2), n2 / 2, cs);
}

} // namespace

int compareText(const QChar *a, qsizetype na, const QChar *b, qsizetype nb, bool caseSensitive)
{
    // fast path: plain ASCII up to the first difference
    const qsizetype n = qMin(na, nb);
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            break;
        const char16_t lx = asciiLower(x);
        const char16_t ly = asciiLower(y);
        if (lx != ly)
            return lx < ly ? -1 : 1;
    }
    const auto &t = table();
    if (i == n) {
        if (na != nb)
            return na < nb ? -1 : 1;
    } else {
        // i > 0 only consumed equal ASCII units, which fold to themselves
        const int p = comparePrimary(a + i, na - i, b + i, nb - i, t);
        if (p != 0)
            return p;
        const int s = compareAccents(a, na, b, nb, t);
        if (s != 0)
            return s;
    }
    return caseSensitive ? compareCase(a, na, b, nb, t) : 0;
}

bool startsWithText(const QString &text, const QString &prefix, bool caseSensitive)
{
    // the shortest leading part of text whose primary units cover the prefix
    const auto &t = table();
    qsizetype units = 0;
    for (QChar c : prefix)
        units += foldOf(c.unicode(), t).p2 ? 2 : 1;
    qsizetype len = 0, covered = 0;
    while (len < text.size() && covered < units) {
        covered += foldOf(text.at(len).unicode(), t).p2 ? 2 : 1;
        ++len;
    }
    return compareText(text.constData(), len, prefix.constData(), prefix.size(), caseSensitive) == 0;
}

bool registerCollations(sqlite3 *handle)
{
    static int csMarker = 1;
    if (!handle)
        return false;
    const int a = sqlite3_create_collation(handle, CollationCI, SQLITE_UTF16_ALIGNED, nullptr, &sqliteCompare);
    const int b = sqlite3_create_collation(handle, CollationCS, SQLITE_UTF16_ALIGNED, &csMarker, &sqliteCompare);
    return a == SQLITE_OK && b == SQLITE_OK;
}

namespace {

// Ids of locales that earlier versions offered by name although they sort
// exactly as the default: tables and settings that carry them stay valid
// and count as the default order.
bool sameAsDefault(int id)
{
    return id == 1031 || id == 2055 || id == 3079;
}

} // namespace

QList<LocaleInfo> availableLocales()
{
    // only orders that really differ are offered; there is one so far
    return {{0, QStringLiteral("Standard")}};
}

QString localeName(int id)
{
    if (sameAsDefault(id))
        id = 0;
    for (const LocaleInfo &l : availableLocales()) {
        if (l.id == id)
            return l.name;
    }
    return {};
}

int localeId(const QString &name)
{
    for (const LocaleInfo &l : availableLocales()) {
        if (l.name.compare(name, Qt::CaseInsensitive) == 0)
            return l.id;
    }
    return -1;
}

bool localeAvailable(int id)
{
    return !localeName(id).isEmpty();
}

} // namespace rdesk::db
