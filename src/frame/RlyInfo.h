#pragma once
// The about box of the relay program: "Info ueber Rdesk3".

#include "frame/Info.h"

namespace rdesk {

class TRlyHilfeInfoBox : public THilfeInfoBox
{
    Q_OBJECT

public:
    explicit TRlyHilfeInfoBox(QWidget *owner);
};

} // namespace rdesk
