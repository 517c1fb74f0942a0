#pragma once
// Where SetTrustedSite gets its COM objects: the system's Internet
// security and zone managers unless a test puts objects of its own in
// their place.
#include <windows.h>
#include <urlmon.h>

class ZoneManagerSource {
public:
    // Each answers a new reference in `out` and S_OK, or the failure.
    virtual HRESULT CreateSecurityManager(IInternetSecurityManager** out) = 0;
    virtual HRESULT CreateZoneManager(IInternetZoneManager** out) = 0;

protected:
    ~ZoneManagerSource() = default;
};

// Makes SetTrustedSite use `source` (null: the system's managers again) and
// answers the source used before (null for the system's). Not for use while
// SetTrustedSite runs.
ZoneManagerSource* SetZoneManagerSource(ZoneManagerSource* source);
