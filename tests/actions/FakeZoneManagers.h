#pragma once
// Internet security and zone managers of the tests' own, put in place of
// the system's for SetTrustedSite. Wine does not implement zone mappings,
// so these are where the switch of the Trusted Sites zone's verification
// flag around a mapping can be watched. They behave like Windows in the
// parts that matter: a mapping that exists answers ERROR_FILE_EXISTS, and
// an "http:" pattern is refused while the zone requires verified servers,
// and a pattern is mapped to one zone at most.
#include <windows.h>
#include <urlmon.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "FakeCom.h"
#include "sysutil/TrustedSiteCom.h"

namespace fakecom {

// The Trusted Sites zone as the fakes keep it, what the tests make the
// calls answer, and what happened, in order.
struct ZoneWorld {
    DWORD flags = 0x47;  // the zone's flags; 0x4 requires verified servers
    std::set<std::wstring> mapped;  // the Trusted Sites zone's patterns
    std::map<DWORD, std::set<std::wstring>> others;  // the other zones' patterns
    HRESULT mappingsAnswer = S_OK;  // GetZoneMappings; anything but S_OK is answered as it is

    std::set<std::wstring>& Zone(DWORD zone) { return zone == URLZONE_TRUSTED ? mapped : others[zone]; }
    bool MappedAnywhere(const std::wstring& pattern) {
        if (mapped.count(pattern)) return true;
        for (auto& zone : others)
            if (zone.second.count(pattern)) return true;
        return false;
    }
    HRESULT createSecurityAnswer = S_OK;
    HRESULT createZoneAnswer = S_OK;
    HRESULT getAttributesAnswer = S_OK;  // a failure leaves the record untouched
    HRESULT mapAnswer = S_OK;            // anything but S_OK is answered as it is
    // "get ZONE", "set ZONE FLAGS", "map ZONE PATTERN MODE while FLAGS",
    // "mappings ZONE"
    std::vector<std::string> log;
    int created = 0;  // objects handed out
    int live = 0;     // objects not yet released to the end
};

// The patterns of one zone, handed out one by one.
class FakeEnumString : public IEnumString {
public:
    FakeEnumString(ZoneWorld& world, std::vector<std::wstring> items) : items_(std::move(items)), world_(world) {
        ++world_.live;
    }
    virtual ~FakeEnumString() { --world_.live; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IEnumString) {
            *out = static_cast<IEnumString*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, LPOLESTR* out, ULONG* fetched) override {
        ULONG n = 0;
        for (; n < count && next_ < items_.size(); ++n, ++next_) {
            const std::wstring& item = items_[next_];
            out[n] = static_cast<LPOLESTR>(CoTaskMemAlloc((item.size() + 1) * sizeof(wchar_t)));
            memcpy(out[n], item.c_str(), (item.size() + 1) * sizeof(wchar_t));
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumString**) override { return E_NOTIMPL; }

private:
    std::vector<std::wstring> items_;
    size_t next_ = 0;

    FAKECOM_REFCOUNT(ZoneWorld)
};

class FakeSecurityManager : public IInternetSecurityManager {
public:
    explicit FakeSecurityManager(ZoneWorld& world) : world_(world) {
        ++world_.created;
        ++world_.live;
    }
    virtual ~FakeSecurityManager() { --world_.live; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IInternetSecurityManager) {
            *out = static_cast<IInternetSecurityManager*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD zone, LPCWSTR pattern, DWORD mode) override {
        world_.log.push_back("map " + std::to_string(zone) + " " + Narrow(pattern) + " " +
                             std::to_string(mode) + " while " + Hex(world_.flags));
        if (world_.mapAnswer != S_OK) return world_.mapAnswer;
        std::wstring text(pattern);
        if (mode == SZM_DELETE) {
            return world_.Zone(zone).erase(text) ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        }
        if (zone == URLZONE_TRUSTED && (world_.flags & ZAFLAGS_REQUIRE_VERIFICATION) &&
            text.compare(0, 5, L"http:") == 0)
            return E_ACCESSDENIED;
        if (world_.MappedAnywhere(text)) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
        world_.Zone(zone).insert(text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD zone, IEnumString** out, DWORD) override {
        world_.log.push_back("mappings " + std::to_string(zone));
        *out = nullptr;
        if (world_.mappingsAnswer != S_OK) return world_.mappingsAnswer;
        const std::set<std::wstring>& patterns = world_.Zone(zone);
        *out = new FakeEnumString(world_, std::vector<std::wstring>(patterns.begin(), patterns.end()));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR, DWORD*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR, BYTE*, DWORD*, DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR, DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD,
                                               DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR, REFGUID, BYTE**, DWORD*, BYTE*, DWORD,
                                                DWORD) override {
        return E_NOTIMPL;
    }

    FAKECOM_REFCOUNT(ZoneWorld)
};

class FakeZoneManager : public IInternetZoneManager {
public:
    explicit FakeZoneManager(ZoneWorld& world) : world_(world) {
        ++world_.created;
        ++world_.live;
    }
    virtual ~FakeZoneManager() { --world_.live; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IInternetZoneManager) {
            *out = static_cast<IInternetZoneManager*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetZoneAttributes(DWORD zone, ZONEATTRIBUTES* attributes) override {
        world_.log.push_back("get " + std::to_string(zone));
        if (world_.getAttributesAnswer != S_OK) return world_.getAttributesAnswer;
        if (zone == URLZONE_TRUSTED) attributes->dwFlags = world_.flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetZoneAttributes(DWORD zone, ZONEATTRIBUTES* attributes) override {
        world_.log.push_back("set " + std::to_string(zone) + " " + Hex(attributes->dwFlags));
        if (zone == URLZONE_TRUSTED) world_.flags = attributes->dwFlags;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetZoneCustomPolicy(DWORD, REFGUID, BYTE**, DWORD*, URLZONEREG) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetZoneCustomPolicy(DWORD, REFGUID, BYTE*, DWORD, URLZONEREG) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetZoneActionPolicy(DWORD, DWORD, BYTE*, DWORD, URLZONEREG) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetZoneActionPolicy(DWORD, DWORD, BYTE*, DWORD, URLZONEREG) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PromptAction(DWORD, HWND, LPCWSTR, LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LogAction(DWORD, LPCWSTR, LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateZoneEnumerator(DWORD*, DWORD*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetZoneAt(DWORD, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DestroyZoneEnumerator(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTemplatePoliciesToZone(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }

    FAKECOM_REFCOUNT(ZoneWorld)
};

// SetTrustedSite uses the fakes of `world` while this lives.
class FakeZoneManagers : public ZoneManagerSource {
public:
    FakeZoneManagers() { SetZoneManagerSource(this); }
    ~FakeZoneManagers() { SetZoneManagerSource(nullptr); }
    FakeZoneManagers(const FakeZoneManagers&) = delete;
    FakeZoneManagers& operator=(const FakeZoneManagers&) = delete;

    HRESULT CreateSecurityManager(IInternetSecurityManager** out) override {
        *out = nullptr;
        if (FAILED(world.createSecurityAnswer)) return world.createSecurityAnswer;
        *out = new FakeSecurityManager(world);
        return S_OK;
    }
    HRESULT CreateZoneManager(IInternetZoneManager** out) override {
        *out = nullptr;
        if (FAILED(world.createZoneAnswer)) return world.createZoneAnswer;
        *out = new FakeZoneManager(world);
        return S_OK;
    }

    ZoneWorld world;
};

}  // namespace fakecom
