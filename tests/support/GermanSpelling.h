#pragma once
// What a German text must not show: umlauts spelled out ("ae", "oe", "ue"
// for ä, ö, ü). Shared by the check of the language table and the check of
// the texts the windows show.

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace rdesk::test {

// Words whose "ae", "oe" or "ue" is no umlaut.
inline const QSet<QString> &NoUmlautWords()
{
    static const QSet<QString> words{
        QStringLiteral("aktuell"), QStringLiteral("aktuelle"), QStringLiteral("aktuellen"),
        QStringLiteral("aktueller"), QStringLiteral("neu"), QStringLiteral("neue"), QStringLiteral("neuen"),
        QStringLiteral("neuer"), QStringLiteral("neues"), QStringLiteral("neueste"), QStringLiteral("neuesten"),
        QStringLiteral("neueingabe"), QStringLiteral("frequenz"), QStringLiteral("quer"),
        QStringLiteral("teamsequence"), // the IOF XML element
        QStringLiteral("wettkampfdauer"), QStringLiteral("dauer"), QStringLiteral("anschauen"),
        QStringLiteral("individuell"), QStringLiteral("manuell"), QStringLiteral("manuelle"),
        QStringLiteral("manuellen"), QStringLiteral("sequenz"), QStringLiteral("steuer"), QStringLiteral("feuer"),
        QStringLiteral("abenteuer"), QStringLiteral("treue"), QStringLiteral("israel"), QStringLiteral("michael"),
        QStringLiteral("raphael"), QStringLiteral("poet"), QStringLiteral("aerobic"), QStringLiteral("queue"),
        QStringLiteral("blue"), QStringLiteral("true"), QStringLiteral("value"), QStringLiteral("eventuell"),
        QStringLiteral("eventuelle"), QStringLiteral("virtuell"), QStringLiteral("virtuelle"),
        QStringLiteral("bauer"), QStringLiteral("mauer"), QStringLiteral("trauer"), QStringLiteral("genauer"),
        QStringLiteral("zuerst"), QStringLiteral("zueinander"), QStringLiteral("duell"),
    };
    return words;
}

// The words of `text` that spell an umlaut out. Names in capitals (file
// formats, devices) are left alone.
inline QStringList SpelledOutUmlauts(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-zÄÖÜäöüß]+"));
    static const QRegularExpression umlautSpelling(QStringLiteral("ae|oe|ue"),
                                                   QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (w.size() > 1 && w == w.toUpper())
            continue;
        if (umlautSpelling.match(w).hasMatch() && !NoUmlautWords().contains(w.toLower()))
            found << w;
    }
    return found;
}

} // namespace rdesk::test
