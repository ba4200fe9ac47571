/*
 * Rethrows the exception its caller is handling, so that the handler types can choose the message
 * or silence; called outside a catch block, the bare throw would end the program.
 */
#include "data/DbFailure.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"

#include "platform/Errors.h"
#include "platform/db/DbError.h"

#include <exception>

namespace rdesk {

void ShowCaughtDbError(const QString &tableName)
{
    try {
        throw;
    } catch (const ESilentAbort &) {
    } catch (const db::EDBEngineError &e) {
        DbErrorText(e, tableName);
    } catch (const db::EDatabaseError &e) {
        ShowDbError(e.message(), tableName);
    } catch (const std::exception &e) {
        ShowDbError(QString::fromLocal8Bit(e.what()), tableName);
    }
}

} // namespace rdesk
