#pragma once
// Where SetTrustedSite gets its COM objects: the system's Internet
// security and zone managers unless a test puts objects of its own in
// their place.
#include <windows.h>
#include <urlmon.h>

#include "sysutil/Handles.h"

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

// The two managers from the source in use: S_OK with both, or the failure
// of the first creation that failed (the other one is then not made or is
// released again).
HRESULT CreateZoneManagers(ComPtr<IInternetSecurityManager>& security, ComPtr<IInternetZoneManager>& zones);

// SetZoneMapping of `pattern` in `zone` with `mode` (SZM_CREATE or
// SZM_DELETE). Windows refuses patterns of non-secure schemes while the
// zone requires server verification, so that requirement is switched off
// around the call and on again afterwards, whatever the call answered.
// Attributes that cannot be read count as a zone without the requirement.
// Answers what SetZoneMapping answered.
HRESULT SetZoneMappingUnverified(IInternetSecurityManager* security, IInternetZoneManager* zones, DWORD zone,
                                 const wchar_t* pattern, DWORD mode);
