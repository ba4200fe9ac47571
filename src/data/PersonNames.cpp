#include "data/PersonNames.h"

#include "data/PmMLComp.h"

namespace rdesk {

namespace {

// The letters other systems write out, and how (lower case).
const char *writtenOut(char16_t c)
{
    switch (c) {
    case 0xE4: // ä
    case 0xE6: // æ
        return "ae";
    case 0xF6: // ö
    case 0xF8: // ø
        return "oe";
    case 0xFC: // ü
        return "ue";
    case 0xDF: // ß
        return "ss";
    case 0xE5: // å
        return "aa";
    default:
        return nullptr;
    }
}

// Appends the spelling of `text` as compared (blanks trimmed, cut to `size`,
// lower case) to `spelled`; true where it holds a letter other systems write
// out.
bool appendSpelled(const QString &text, int size, QString &spelled)
{
    const QChar *b = text.constData(), *e = b + text.size();
    while (b < e && b->isSpace())
        ++b;
    while (e > b && (e - 1)->isSpace())
        --e;
    if (e - b > size)
        e = b + size;
    const qsizetype at = spelled.size();
    spelled.resize(at + (e - b));
    QChar *out = spelled.data() + at;
    bool special = false;
    for (const QChar *c = b; c < e; ++c, ++out) {
        const char16_t u = c->unicode();
        if (u < 0x80) {
            *out = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
        } else {
            *out = c->toLower();
            special = special || writtenOut(out->unicode());
        }
    }
    return special;
}

// The length of `spelled` with the letters other systems write out written
// out (each as two letters).
qsizetype writtenOutSize(QStringView spelled)
{
    qsizetype size = spelled.size();
    for (const QChar c : spelled)
        if (writtenOut(c.unicode()))
            ++size;
    return size;
}

// `spelled` with the letters other systems write out written out.
QString writtenOutOf(QStringView spelled)
{
    QString folded(writtenOutSize(spelled), Qt::Uninitialized);
    QChar *out = folded.data();
    for (const QChar c : spelled) {
        if (const char *w = writtenOut(c.unicode())) {
            *out++ = QLatin1Char(w[0]);
            *out++ = QLatin1Char(w[1]);
        } else {
            *out++ = c;
        }
    }
    return folded;
}

} // namespace

QString spelledName(const QString &text, int size)
{
    QString spelled;
    appendSpelled(text, size, spelled);
    return spelled;
}

QString foldedName(const QString &text, int size)
{
    QString spelled;
    return appendSpelled(text, size, spelled) ? writtenOutOf(spelled) : spelled;
}

TNameKeys TNameKeys::Of(const QString &name, const QString &vorname, const QString &dbId)
{
    TNameKeys k;
    k.whole.reserve(name.size() + vorname.size() + 1);
    const bool familySpecial = appendSpelled(name, NameSize, k.whole);
    k.familySize = k.whole.size();
    k.whole.append(u'|');
    const bool givenSpecial = appendSpelled(vorname, GivenSize, k.whole);
    if (familySpecial || givenSpecial) {
        k.foldedWhole = writtenOutOf(k.whole);
        k.foldedFamilySize = familySpecial ? writtenOutSize(k.family()) : k.familySize;
    } else {
        k.foldedWhole = k.whole;
        k.foldedFamilySize = k.familySize;
    }
    k.id = dbId.trimmed().left(DbIdSize);
    return k;
}

bool NobodyYet(const QString &name, const QString &vorname, const QString &dbId)
{
    return dbId.isEmpty() && vorname.isEmpty() && (name.isEmpty() || name == Translate(QStringLiteral("N.N.")));
}

bool NamesNobody(const QString &name, const QString &vorname)
{
    return vorname.trimmed().isEmpty() && (name.trimmed().isEmpty() || name == Translate(QStringLiteral("N.N.")));
}

TPersonFit PersonFitOf(const QString &storedName, const QString &storedVorname, const QString &storedId,
                       const QString &name, const QString &vorname, const QString &dbId)
{
    if (NobodyYet(storedName, storedVorname, storedId))
        return TPersonFit::None;
    return FitNameKeys(TNameKeys::Of(storedName, storedVorname, storedId), NamesNobody(storedName, storedVorname),
                       TNameKeys::Of(name, vorname, dbId));
}

} // namespace rdesk
