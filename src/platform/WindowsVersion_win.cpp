// Platform queries. Every function older systems may lack is looked up at
// run time, so that the program starts everywhere; a missing one answers
// "no".
#include <windows.h>

#include "platform/WindowsVersion.h"

namespace {

// Pointer types for the functions that are looked up at run time.
typedef void(WINAPI* GetNativeSystemInfoFn)(LPSYSTEM_INFO);
typedef BOOL(WINAPI* IsWow64ProcessFn)(HANDLE, PBOOL);
typedef BOOL(WINAPI* Wow64DisableFn)(PVOID*);
typedef BOOL(WINAPI* Wow64RevertFn)(PVOID);
typedef void(WINAPI* RtlGetNtVersionNumbersFn)(DWORD*, DWORD*, DWORD*);

// Process-wide, filled on first use and never freed. Written without a
// lock: a second writer stores the same values.
HMODULE g_kernel = nullptr;
Wow64DisableFn g_disableRedirection = nullptr;
Wow64RevertFn g_revertRedirection = nullptr;
// One saved redirection value for the whole process: switch-offs and
// switch-backs come in pairs on one thread.
PVOID g_savedRedirection = nullptr;
// Set after the first lookup, so a system without RtlGetNtVersionNumbers is asked only once and
// later calls go straight to GetVersionExW.
bool g_versionLookedUp = false;
RtlGetNtVersionNumbersFn g_versionNumbers = nullptr;

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
    // A missing module gives null, so callers only test the function pointer.
    if (!module) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

bool IsWindows64() {
    // GetNativeSystemInfo reports the machine's real architecture even to a 32-bit WOW64 process,
    // where GetSystemInfo would report x86.
    GetNativeSystemInfoFn getInfo =
        Lookup<GetNativeSystemInfoFn>(GetModuleHandleA("kernel32"), "GetNativeSystemInfo");
    if (!getInfo) return false;
    SYSTEM_INFO info = {};
    getInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

bool IsWow64() {
    IsWow64ProcessFn isWow64 =
        Lookup<IsWow64ProcessFn>(GetModuleHandleA("kernel32"), "IsWow64Process");
    if (!isWow64) return false;
    BOOL flag = FALSE;
    // A failed query counts as not WOW64.
    if (!isWow64(GetCurrentProcess(), &flag)) return false;
    return flag != FALSE;
}

void SetFsRedirection(bool off) {
    // 32-bit Windows has no redirection, so both directions do nothing there.
    if (!IsWindows64()) return;
    if (!g_kernel) {
        g_kernel = GetModuleHandleW(L"kernel32");
        if (!g_kernel) return;
    }
    // Looked up again until both are found; with either one missing, the call does nothing.
    if (!g_disableRedirection || !g_revertRedirection) {
        g_disableRedirection = Lookup<Wow64DisableFn>(g_kernel, "Wow64DisableWow64FsRedirection");
        g_revertRedirection = Lookup<Wow64RevertFn>(g_kernel, "Wow64RevertWow64FsRedirection");
    }
    if (!g_disableRedirection || !g_revertRedirection) return;
    if (off) {
        g_disableRedirection(&g_savedRedirection);
    } else {
        g_revertRedirection(g_savedRedirection);
    }
}

uint32_t GetWindowsVersionCode() {
    if (!g_versionLookedUp) {
        g_versionNumbers =
            Lookup<RtlGetNtVersionNumbersFn>(GetModuleHandleA("ntdll.dll"), "RtlGetNtVersionNumbers");
        g_versionLookedUp = true;
    }
    // RtlGetNtVersionNumbers comes first because GetVersionExW can report an older version to a
    // process whose manifest does not name the newer system. Only 10.0, 6.3 and 6.2 are answered
    // here; everything else falls through.
    if (g_versionNumbers) {
        DWORD major = 0, minor = 0, build = 0;
        g_versionNumbers(&major, &minor, &build);
        build &= 0xFFFF;
        if (major == 10 && minor == 0) return 0x1000;
        if (major == 6 && minor == 3) return 0x603;
        if (major == 6 && minor == 2) return 0x408;
    }

    OSVERSIONINFOEXW info = {};
    // Sized as the extended structure so that wProductType is filled in.
    info.dwOSVersionInfoSize = sizeof info;  // 284 bytes
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
    DWORD major = info.dwMajorVersion;
    DWORD minor = info.dwMinorVersion;
    bool workstation = info.wProductType == VER_NT_WORKSTATION;
    switch (major) {
    case 6:
        // For example, 6.1 on a workstation gives 0x407 and on a server 0x128, the same code as a
        // 6.0 server.
        if (minor == 1) return workstation ? 0x407 : 0x128;
        if (minor == 0) return workstation ? 0x225 : 0x128;
        break;
    case 5:
        // 5.2 on a workstation takes the same code as 5.1.
        if (minor == 2) return workstation ? 0x121 : 0x123;
        if (minor == 1) return 0x121;
        if (minor == 0) return 0x120;
        break;
    case 4:
        if (minor == 10) return 0x98;
        if (minor == 0) {
            // Version 4.0 exists on both platforms; dwPlatformId tells them apart.
            if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return 0x104;
            if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return 0x95;
        }
        break;
    default: break;
    }
    // Also reached when GetVersionExW fails and leaves the numbers at zero, or when it reports
    // 10.0 because RtlGetNtVersionNumbers was missing.
    return 0xFFFFFFFF;
}
