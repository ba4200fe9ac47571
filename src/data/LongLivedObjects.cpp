/*
 * Creates, publishes and frees the three long-lived objects. Each creation first withdraws the
 * published pointer, so the global references are not left on an object being replaced.
 */
#include "data/LongLivedObjects.h"

namespace rdesk {

TRlyAppCfg &TLongLivedObjects::CreateAppCfg()
{
    PublishAppCfg(nullptr);
    appCfg = std::make_unique<TRlyAppCfg>();
    appCfg->ProductKind = 1;
    PublishAppCfg(appCfg.get());
    return *appCfg;
}

TRlyWKCfg &TLongLivedObjects::CreateWKCfg()
{
    PublishWKCfg(nullptr);
    wkCfg = std::make_unique<TRlyWKCfg>();
    PublishWKCfg(wkCfg.get());
    return *wkCfg;
}

TRlyWKDaten &TLongLivedObjects::CreateWKDaten(TEventServices services)
{
    // The old object goes before the new one is built, so a throwing constructor leaves nothing
    // published.
    ReleaseWKDaten();
    wkDaten = std::make_unique<TRlyWKDaten>(std::move(services));
    PublishWKDaten(wkDaten.get());
    return *wkDaten;
}

void TLongLivedObjects::ReleaseWKDaten()
{
    PublishWKDaten(nullptr);
    wkDaten.reset();
}

void TLongLivedObjects::Release()
{
    ReleaseWKDaten();
    PublishWKCfg(nullptr);
    wkCfg.reset();
    PublishAppCfg(nullptr);
    appCfg.reset();
}

} // namespace rdesk
