#pragma once
// The pictures of the frame, drawn at run time: the program icon, the logos of
// the two chip systems and the tool bar icons (the product texts shown beside
// them are platform/ProgramInfo.h).

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace rdesk {

// Makes the product title the application's name and gives it the program
// icon. No display name is set: the desktop would add it to every caption
// ("Fehler — Rdesk3"), and the captions read as the program gives them.
void SetApplicationTitle();

QPixmap ProgramIconPixmap(int size);
QIcon ProgramIcon();
QPixmap SILogoPixmap();
QPixmap EmitLogoPixmap();
// A tool bar icon: `letters` on a rounded square of `colour`.
QIcon LetterIcon(const QString &letters, const QColor &colour);

} // namespace rdesk
