#pragma once
// The help of the program: HTML pages in the folder "Help" of the program
// folder. "index.html" is the contents; "<context>.html" is the page of a help
// context (the number a window or dialog carries).
//
// Links and help pages are opened by the desktop; tests replace the opener.

#include <QString>
#include <QUrl>

#include <functional>

namespace rdesk {

// <program folder>/Help
QString HelpFolder();
// The contents page; when it is missing the user is told that the help is
// not installed. False when nothing was opened.
bool ShowHelpContents();
// The page of the help context, or the contents when the context has no
// page of its own.
bool ShowHelpContext(int context);

// Opens a web address, an e-mail address or a file with the desktop.
bool OpenUrl(const QUrl &url);
// Replaces the opener (empty restores the desktop); returns the previous one.
using UrlOpener = std::function<bool(const QUrl &)>;
UrlOpener SetUrlOpener(UrlOpener opener);

} // namespace rdesk
