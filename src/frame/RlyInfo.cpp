/*
 * Takes over the general about box and sets its own window title.
 */
#include "frame/RlyInfo.h"

#include "data/PmMLComp.h"

namespace rdesk {

TRlyHilfeInfoBox::TRlyHilfeInfoBox(QWidget *owner) : THilfeInfoBox(owner)
{
    setWindowTitle(Translate(QStringLiteral("Info ueber Rdesk3")));
}

} // namespace rdesk
