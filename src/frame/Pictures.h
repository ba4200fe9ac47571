#pragma once
// The pictures of the frame, drawn at run time: the program icon, the logos of
// the two chip systems and the tool bar icons. Also the product texts shown
// beside them.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace rdesk {

// The product title, the program's application title ("Rdesk3").
QString ProductTitle();
// Makes the product title the application's name and gives it the program
// icon. No display name is set: the desktop would add it to every caption
// ("Fehler — Rdesk3"), and the captions read as the program gives them.
void SetApplicationTitle();
// "Rdesk3 <version>" as shown in the splash window, the main window and the
// about box.
QString ProgramNameAndVersion();
// The program date shown at the bottom of the main window.
QString ProgramDate();

QPixmap ProgramIconPixmap(int size);
QIcon ProgramIcon();
QPixmap SILogoPixmap();
QPixmap EmitLogoPixmap();
// A tool bar icon: `letters` on a rounded square of `colour`.
QIcon LetterIcon(const QString &letters, const QColor &colour);

} // namespace rdesk
