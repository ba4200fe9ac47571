#pragma once
// The order of texts in keys, ranges, filters and sorted memory tables.
//
// Texts compare letter by letter after folding: letter case is ignored,
// accented letters sort with their base letter (ä with a, ö with o, ü with u,
// é with e) and ß as "ss". Texts equal after folding are ordered by their
// accents (a before ä, ss before ß), so "Müller" and "Muller" stay different
// keys that sort next to each other. The case-sensitive variant finally orders
// by letter case (lower before upper) and then by code, so its equality is
// exact equality.
//
// The same comparison is registered with SQLite as the collations
// "RDESK_CI" and "RDESK_CS", so that indexes, ORDER BY and the cursor's own
// binary searches agree.

#include <QList>
#include <QString>

struct sqlite3;

namespace rdesk::db {

inline constexpr const char *CollationCI = "RDESK_CI";
inline constexpr const char *CollationCS = "RDESK_CS";

int compareText(const QChar *a, qsizetype na, const QChar *b, qsizetype nb, bool caseSensitive);
inline int compareText(const QString &a, const QString &b, bool caseSensitive)
{
    return compareText(a.constData(), a.size(), b.constData(), b.size(), caseSensitive);
}

// True when `text` begins with `prefix` in the sense of the comparison
// (the prefix compares equal to the text's first characters).
bool startsWithText(const QString &text, const QString &prefix, bool caseSensitive);

// Registers both collations on a connection. Returns false on failure.
bool registerCollations(sqlite3 *handle);

// Locales (collation choices) a table can carry. Only orders that really
// differ are offered: so far the one comparison above, id 0 "Standard". The
// ids 1031, 2055 and 3079 (German of Germany, Switzerland, Austria), which
// earlier versions offered though they sort the same, stay available as
// names of that order: localeName gives "Standard" for them.
struct LocaleInfo
{
    int id;
    QString name;
};
QList<LocaleInfo> availableLocales();
QString localeName(int id);            // empty for an unknown id
int localeId(const QString &name);     // -1 for an unknown name (case-insensitive)
bool localeAvailable(int id);

} // namespace rdesk::db
