#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/WindowsVersion.h"

namespace {

bool Is64BitProcess() { return sizeof(void*) == 8; }

// The prefix the harness runs us in: "win64" or "win32". Without it, a
// 64-bit process can only be on 64-bit Windows.
std::string PrefixKind() {
    const char* kind = std::getenv("ZS_PREFIX_KIND");
    if (kind && *kind) return kind;
    return Is64BitProcess() ? "win64" : "";
}

TEST(WindowsVersion, BitnessAsThePrefixIs) {
    std::string kind = PrefixKind();
    if (kind.empty()) GTEST_SKIP() << "ZS_PREFIX_KIND not set";
    EXPECT_EQ(kind == "win64", IsWindows64());
    // Only a 32-bit program on 64-bit Windows runs under WOW64.
    EXPECT_EQ(kind == "win64" && !Is64BitProcess(), IsWow64());
    EXPECT_EQ(IsWindows64(), IsWindows64());
}

TEST(WindowsVersion, CodeOfTheReportedVersion) {
    typedef void(WINAPI * VersionNumbers)(DWORD*, DWORD*, DWORD*);
    VersionNumbers numbers = reinterpret_cast<VersionNumbers>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetNtVersionNumbers")));
    ASSERT_NE(nullptr, numbers);
    DWORD major = 0, minor = 0, build = 0;
    numbers(&major, &minor, &build);
    uint32_t code = GetWindowsVersionCode();
    EXPECT_EQ(code, GetWindowsVersionCode());
    struct Case {
        DWORD major, minor;
        uint32_t workstation, server;
    } cases[] = {{10, 0, 0x1000, 0x1000}, {6, 3, 0x603, 0x603}, {6, 2, 0x408, 0x408},
                 {6, 1, 0x407, 0x128},    {6, 0, 0x225, 0x128}, {5, 2, 0x121, 0x123},
                 {5, 1, 0x121, 0x121}};
    bool known = false;
    for (const Case& c : cases) {
        if (c.major != major || c.minor != minor) continue;
        known = true;
        EXPECT_TRUE(code == c.workstation || code == c.server)
            << major << "." << minor << " gave 0x" << std::hex << code;
    }
    if (!known) {
        EXPECT_EQ(0xFFFFFFFFu, code) << major << "." << minor;
    }
}

TEST(WindowsVersion, RedirectionSwitchesAndComesBack) {
    wchar_t windows[MAX_PATH];
    ASSERT_NE(0u, GetWindowsDirectoryW(windows, MAX_PATH));
    wchar_t probe[MAX_PATH];
    _snwprintf(probe, MAX_PATH, L"%ls\\system32\\zs-redirect-probe-%lu.txt", windows,
               static_cast<unsigned long>(GetCurrentProcessId()));
    probe[MAX_PATH - 1] = 0;

    // Written with redirection off, the probe lands in the native system
    // folder.
    SetFsRedirection(true);
    HANDLE file = CreateFileW(probe, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
    CloseHandle(file);
    SetFsRedirection(false);

    // Back on, a WOW64 process sees the 32-bit system folder instead; any
    // other process sees the same folder either way.
    bool visible = GetFileAttributesW(probe) != INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(!IsWow64(), visible);

    SetFsRedirection(true);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(probe));
    EXPECT_TRUE(DeleteFileW(probe));
    SetFsRedirection(false);
}

}  // namespace
