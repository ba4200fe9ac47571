#include "courses/model/Iofsym.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"

#include "platform/Errors.h"
#include "platform/MessageService.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QWidget>

namespace rdesk {

std::function<QStringList()> InstalledFontFamilies = [] { return QFontDatabase::families(); };

QString IOFTextFontFamily(const QStringList &installed)
{
    QStringList candidates{IOFTextFont};
    candidates += IOFTextFontSubstitutes;
    candidates += QFont::substitutes(IOFTextFont);
    for (const QString &wanted : candidates)
        for (const QString &family : installed)
            if (family.compare(wanted, Qt::CaseInsensitive) == 0)
                return family;
    return QString();
}

bool CheckIOFFonts()
{
    // The symbols of the descriptions are drawn by the program itself
    // (courses/descriptions/IOFSymbols.h); only the text font comes from the
    // system, itself or a family with its metrics. One text, translated
    // once, so the blanks around the font name stay inside it.
    const QString family = IOFTextFontFamily(InstalledFontFamilies ? InstalledFontFamilies() : QStringList());
    if (!family.isEmpty()) {
        if (family.compare(IOFTextFont, Qt::CaseInsensitive) != 0
            && !QFont::substitutes(IOFTextFont).contains(family, Qt::CaseInsensitive))
            QFont::insertSubstitution(IOFTextFont, family);
        return true;
    }
    ShowError(QStringLiteral("Fuer die korrekte Ausgabe der IOF-Postenbeschreibungen wird der Font \"ARIAL Narrow\" "
                             "benoetigt.\\nUeberpruefen Sie, ob er korrekt auf Ihrem System installiert ist."));
    return false;
}

namespace {

// The notice of a missing font belongs to the window being opened, which
// has the keyboard again when it is closed (the window may not have been
// activated yet when the notice came up).
void checkFontsFor(QWidget *window)
{
    const ScopedMessageOwner owner(window);
    runGuarded([] { CheckIOFFonts(); });
}

// Waits for the first show of its window, then checks the fonts once the
// window has come up, and goes.
class TFontCheckOnShow : public QObject
{
public:
    explicit TFontCheckOnShow(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            auto *window = static_cast<QWidget *>(watched);
            QMetaObject::invokeMethod(
                window, [window] { checkFontsFor(window); }, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void CheckIOFFontsWhenShown(QWidget *window)
{
    if (window->isVisible())
        checkFontsFor(window);
    else
        new TFontCheckOnShow(window);
}

} // namespace rdesk
