#pragma once
// The texts that name the program: its title, version, date, and the banner
// that reports carry in their page heads and file heads. Constants of the
// program, the same in every window and output.

#include <QDate>
#include <QString>

namespace rdesk {

// The product title, the program's application title ("Rdesk3").
QString ProductTitle();
// "Rdesk3 <version>" as shown in the splash window, the main window and the
// about box.
QString ProgramNameAndVersion();
// The day the program was built, and that day as the main window shows it
// at its bottom (the short date format).
QDate ProgramBuildDate();
QString ProgramDate();
// The program title of captions: the application's display name (the
// product title unless the application was given another one).
QString ProgramTitle();
// The report banner, untranslated (the outputs translate it).
QString ProgramBanner();
// Target of the banner link in HTML reports; empty gives a link without
// target.
QString ProgramWebSite();

} // namespace rdesk
