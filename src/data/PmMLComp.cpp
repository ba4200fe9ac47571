#include "data/PmMLComp.h"

namespace rdesk {

QString Translate(const QString &key)
{
    return key;
}

} // namespace rdesk
