// Trusted Sites zone mappings through the Internet security and zone
// managers (COM).
#include <windows.h>
#include <urlmon.h>

#include "sysutil/Handles.h"
#include "sysutil/TrustedSite.h"
#include "sysutil/TrustedSiteCom.h"
#include "sysutil/ZoneMappingUndo.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to Win32 as wchar_t");

namespace {

class SystemZoneManagers : public ZoneManagerSource {
public:
    HRESULT CreateSecurityManager(IInternetSecurityManager** out) override {
        return CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IInternetSecurityManager, reinterpret_cast<void**>(out));
    }
    HRESULT CreateZoneManager(IInternetZoneManager** out) override {
        return CoCreateInstance(CLSID_InternetZoneManager, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IInternetZoneManager, reinterpret_cast<void**>(out));
    }
};

SystemZoneManagers g_systemZoneManagers;
ZoneManagerSource* g_zoneManagers = &g_systemZoneManagers;

// The zone whose mappings the installer changes.
constexpr DWORD kTrustedZone = URLZONE_TRUSTED;

}  // namespace

ZoneManagerSource* SetZoneManagerSource(ZoneManagerSource* source) {
    ZoneManagerSource* previous = g_zoneManagers;
    g_zoneManagers = source ? source : &g_systemZoneManagers;
    return previous == &g_systemZoneManagers ? nullptr : previous;
}

HRESULT CreateZoneManagers(ComPtr<IInternetSecurityManager>& security, ComPtr<IInternetZoneManager>& zones) {
    HRESULT hr = g_zoneManagers->CreateSecurityManager(security.Receive());
    if (FAILED(hr)) return hr;
    hr = g_zoneManagers->CreateZoneManager(zones.Receive());
    if (FAILED(hr)) security.Reset();
    return hr;
}

HRESULT SetZoneMappingUnverified(IInternetSecurityManager* security, IInternetZoneManager* zones, DWORD zone,
                                 const wchar_t* pattern, DWORD mode) {
    // A record the manager cannot fill stays zeroed: no verification flag,
    // so the mapping is then tried as it is.
    ZONEATTRIBUTES attributes = {};
    attributes.cbSize = sizeof(attributes);
    zones->GetZoneAttributes(zone, &attributes);
    if ((attributes.dwFlags & ZAFLAGS_REQUIRE_VERIFICATION) == 0) {
        return security->SetZoneMapping(zone, pattern, mode);
    }
    // Windows refuses "http:" patterns while the zone requires verified
    // servers: lift the requirement for the change only, and put it back
    // whatever the change answered.
    attributes.dwFlags &= ~static_cast<DWORD>(ZAFLAGS_REQUIRE_VERIFICATION);
    zones->SetZoneAttributes(zone, &attributes);
    HRESULT hr = security->SetZoneMapping(zone, pattern, mode);
    attributes.dwFlags |= ZAFLAGS_REQUIRE_VERIFICATION;
    zones->SetZoneAttributes(zone, &attributes);
    return hr;
}

ResultCode SetTrustedSite(const char16_t* pattern, bool remove) {
    // COM for this call only; a thread that has it already keeps it as it was.
    CoInitScope com(COINIT_APARTMENTTHREADED);
    if (pattern == nullptr || pattern[0] == u'\0') return ERR_INVALID_PARAMETER;

    ComPtr<IInternetSecurityManager> security;
    ComPtr<IInternetZoneManager> zones;
    HRESULT hr = CreateZoneManagers(security, zones);
    if (FAILED(hr)) return static_cast<ResultCode>(hr);

    // What undoes the change first; no change when it cannot be saved.
    ResultCode saved = SaveZoneMapping(security.Get(), pattern, remove);
    if (saved != RESULT_OK) return saved;

    const wchar_t* wide = reinterpret_cast<const wchar_t*>(pattern);
    return static_cast<ResultCode>(
        SetZoneMappingUnverified(security.Get(), zones.Get(), kTrustedZone, wide, remove ? SZM_DELETE : SZM_CREATE));
}
