/*
 * Finds help pages on disk and hands them to an opener, the desktop's unless another was set. Page
 * lookups end in OpenUrl, the one place that chooses between the two.
 */
#include "data/Help.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace rdesk {

namespace {

UrlOpener g_opener;

bool openPage(const QString &page)
{
    if (!QFileInfo(page).isFile()) {
        // A path says nothing to the user: the help pages are simply missing.
        ShowInfo(QStringLiteral("Hilfe"), QStringLiteral("Die Hilfe ist auf diesem Rechner nicht installiert."));
        return false;
    }
    return OpenUrl(QUrl::fromLocalFile(page));
}

} // namespace

QString HelpFolder()
{
    return paths::findCaseInsensitive(paths::programFolder(), QStringLiteral("Help"));
}

bool ShowHelpContents()
{
    return openPage(paths::findCaseInsensitive(HelpFolder(), QStringLiteral("index.html")));
}

bool ShowHelpContext(int context)
{
    const QString page = paths::findCaseInsensitive(HelpFolder(), QString::number(context) + QStringLiteral(".html"));
    // A context without a page of its own, say 42 with no 42.html, falls back to the contents, so
    // the message about missing help appears only when index.html is absent too.
    return QFileInfo(page).isFile() ? OpenUrl(QUrl::fromLocalFile(page)) : ShowHelpContents();
}

bool OpenUrl(const QUrl &url)
{
    return g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
}

UrlOpener SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

} // namespace rdesk
