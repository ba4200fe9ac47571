#pragma once
// The three long-lived objects of the program: the settings, the event
// configuration and the event database object. While one lives it is
// published under its three global references (UrAppCfg/NavAppCfg/RlyAppCfg,
// UrWKCfg/NavWKCfg/RlyWKCfg, UrWKDaten/NavWKDaten/RlyWKDaten).
//
// The program block creates them in this order; the holder clears the
// references and frees the objects in the reverse order (event database
// object, event configuration, settings). Tests use the same holder.

#include "data/AppCfgAllg.h"
#include "data/EventServices.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"

#include <memory>

namespace rdesk {

class TLongLivedObjects
{
public:
    TLongLivedObjects() = default;
    ~TLongLivedObjects() { Release(); }
    TLongLivedObjects(const TLongLivedObjects &) = delete;
    TLongLivedObjects &operator=(const TLongLivedObjects &) = delete;

    // The settings, read from the settings file of the program folder;
    // product kind 1 (the relay program).
    TRlyAppCfg &CreateAppCfg();
    TRlyWKCfg &CreateWKCfg();
    // Needs the settings. Throws EWKDatenStartup when the data folder cannot
    // be set up (nothing is published then).
    TRlyWKDaten &CreateWKDaten(TEventServices services = {});

    // Clears the references and frees what exists, in the reverse order.
    void ReleaseWKDaten();
    void Release();

    std::unique_ptr<TRlyAppCfg> appCfg;
    std::unique_ptr<TRlyWKCfg> wkCfg;
    std::unique_ptr<TRlyWKDaten> wkDaten;
};

} // namespace rdesk
