#pragma once
// Whether the Windows tests run under Wine, for the few checks that record
// what Wine answers where Windows answers otherwise.
#include <windows.h>

// True under Wine (its ntdll exports wine_get_version).
inline bool RunsUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
