// Saving and putting back a site's zone mapping.
#include "sysutil/ZoneMappingUndo.h"

#include <cwchar>

#include "sysutil/ChangeJournal.h"
#include "sysutil/Handles.h"
#include "sysutil/TrustedSiteCom.h"

// The reinterpret_casts between char16_t and wchar_t text below rely on this.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to Win32 as wchar_t");

namespace {

// The zones whose mappings are looked at: every zone a mapping can name.
constexpr DWORD kFirstZone = URLZONE_LOCAL_MACHINE;
// FindZoneMapping tries every zone number from the first to the last, both included.
constexpr DWORD kLastZone = URLZONE_UNTRUSTED;

// The mapping existed already (a create) or is gone already (a delete):
// the state wanted is there.
constexpr HRESULT kMappingExists = HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
// The undo below counts these results as success, so running the same undo a second time does not
// fail.
constexpr HRESULT kNoMapping = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// Fetches one string at a time and frees each with CoTaskMemFree before the next; S_FALSE or
// nothing fetched ends the list with S_OK, and the first match compared ignoring case stops the
// walk.
HRESULT ListContains(IEnumString* list, const wchar_t* pattern, bool& found) {
    found = false;
    for (;;) {
        LPOLESTR text = nullptr;
        ULONG fetched = 0;
        HRESULT hr = list->Next(1, &text, &fetched);
        if (FAILED(hr)) return hr;
        if (hr != S_OK || fetched == 0) return S_OK;
        if (text && _wcsicmp(text, pattern) == 0) found = true;
        CoTaskMemFree(text);
        if (found) return S_OK;
    }
}

std::u16string TouchKey(const char16_t* pattern) {
    std::u16string key = u"zone:";
    for (; *pattern; ++pattern) {
        char16_t c = *pattern;
        key.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
    }
    return key;
}

}  // namespace

// The first zone whose list holds the pattern wins; a zone that returns no list is skipped, and a
// failed listing ends the search with its HRESULT.
HRESULT FindZoneMapping(IInternetSecurityManager* security, const wchar_t* pattern, bool& mapped, DWORD& zone) {
    mapped = false;
    zone = 0;
    for (DWORD candidate = kFirstZone; candidate <= kLastZone; ++candidate) {
        ComPtr<IEnumString> list;
        HRESULT hr = security->GetZoneMappings(candidate, list.Receive(), 0);
        if (FAILED(hr)) return hr;
        if (!list) continue;
        bool found = false;
        hr = ListContains(list.Get(), pattern, found);
        if (FAILED(hr)) return hr;
        if (found) {
            mapped = true;
            zone = candidate;
            return S_OK;
        }
    }
    return S_OK;
}

ResultCode SaveZoneMapping(IInternetSecurityManager* security, const char16_t* pattern, bool remove) {
    ChangeJournal* journal = ActiveChangeJournal();
    if (!journal) return RESULT_OK;
    // Only the first record in a run holds the mapping as it was before the run, so later changes
    // of the same pattern are not saved again.
    if (!journal->FirstTouch(TouchKey(pattern))) return RESULT_OK;
    bool mapped = false;
    DWORD zone = 0;
    HRESULT hr = FindZoneMapping(security, reinterpret_cast<const wchar_t*>(pattern), mapped, zone);
    // The listing's failure is returned so that the caller leaves the mapping unchanged.
    if (FAILED(hr)) return static_cast<ResultCode>(hr);
    UndoRecord record;
    record.kind = UNDO_ZONE_MAPPING;
    record.change = remove ? UNDO_CHANGE_REMOVE : UNDO_CHANGE_WRITE;
    record.texts.push_back(pattern);
    record.numbers.push_back(mapped ? 1 : 0);
    // Zone is 0 when the pattern had no mapping.
    record.numbers.push_back(zone);
    return journal->Append(record);
}

// Rejects a record whose numbers[0] is neither 0 nor 1, or that claims a mapping to a zone above
// the last one listed.
ResultCode UndoZoneMapping(const UndoRecord& record) {
    if (record.kind != UNDO_ZONE_MAPPING || record.Text(0).empty()) return ERR_BAD_DATA;
    const bool hadMapping = record.Number(0) == 1;
    const uint64_t savedZone = record.Number(1);
    if (record.Number(0) > 1 || (hadMapping && savedZone > kLastZone)) return ERR_BAD_DATA;
    const wchar_t* pattern = reinterpret_cast<const wchar_t*>(record.Text(0).c_str());

    CoInitScope com(COINIT_APARTMENTTHREADED);
    ComPtr<IInternetSecurityManager> security;
    ComPtr<IInternetZoneManager> zones;
    HRESULT hr = CreateZoneManagers(security, zones);
    if (FAILED(hr)) return static_cast<ResultCode>(hr);

    bool mapped = false;
    DWORD zone = 0;
    hr = FindZoneMapping(security.Get(), pattern, mapped, zone);
    if (FAILED(hr)) return static_cast<ResultCode>(hr);
    const DWORD wantedZone = static_cast<DWORD>(savedZone);
    // Nothing to do when the pattern is unmapped as before or mapped to the saved zone, which
    // keeps a repeated undo harmless.
    if (mapped == hadMapping && (!mapped || zone == wantedZone)) return RESULT_OK;

    // What the run mapped goes first (a zone holds a pattern once), then
    // the mapping from before comes back.
    if (mapped) {
        // Example: mapped before to zone 1 and moved by the run to zone 2, it is deleted from zone
        // 2 here and created in zone 1 below; unmapped before, only this delete runs.
        hr = SetZoneMappingUnverified(security.Get(), zones.Get(), zone, pattern, SZM_DELETE);
        if (FAILED(hr) && hr != kNoMapping) return static_cast<ResultCode>(hr);
    }
    if (hadMapping) {
        hr = SetZoneMappingUnverified(security.Get(), zones.Get(), wantedZone, pattern, SZM_CREATE);
        if (FAILED(hr) && hr != kMappingExists) return static_cast<ResultCode>(hr);
    }
    return RESULT_OK;
}
