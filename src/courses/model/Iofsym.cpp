#include "courses/model/Iofsym.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"

#include "platform/Errors.h"

#include <QEvent>
#include <QFontDatabase>
#include <QWidget>

namespace rdesk {

bool CheckIOFFonts()
{
    const QStringList installed = QFontDatabase::families();
    auto has = [&installed](const QString &name) { return installed.contains(name, Qt::CaseInsensitive); };
    if (has(IOFTextFont) && has(IOFSymbolFont))
        return true;
    // One text, translated once: the table's texts lose their leading and
    // trailing blanks, so the blanks around the font names stay inside it.
    ShowError(QStringLiteral("Fuer die korrekte Ausgabe der IOF-Postenbeschreibungen werden die Fonts \"ARIAL Narrow\" "
                             "und \"Trelvan IOF Symbols\" benoetigt.\\\\nUeberpruefen Sie, ob beide korrekt auf "
                             "Ihrem System installiert sind."));
    return false;
}

namespace {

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
            QMetaObject::invokeMethod(
                watched, [] { runGuarded([] { CheckIOFFonts(); }); }, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void CheckIOFFontsWhenShown(QWidget *window)
{
    if (window->isVisible())
        CheckIOFFonts();
    else
        new TFontCheckOnShow(window);
}

} // namespace rdesk
