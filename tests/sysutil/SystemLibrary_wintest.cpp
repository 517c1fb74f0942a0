#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>

#include "SysutilWinTest.h"
#include "TestSupport.h"
#include "platform/SystemLibrary.h"

using namespace systest;

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The current directory for the life of the owner.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::wstring& dir) {
        wchar_t saved[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, saved);
        saved_ = saved;
        ok_ = SetCurrentDirectoryW(dir.c_str()) != FALSE;
    }
    ~CurrentDirectory() { SetCurrentDirectoryW(saved_.c_str()); }
    bool Ok() const { return ok_; }

private:
    std::wstring saved_;
    bool ok_ = false;
};

// A DLL planted in the current directory (as in a download folder) is found
// by an ordinary load, never by LoadSystemLibrary, which takes the system's.
TEST(SystemLibrary, LoadsFromTheSystemDirectoryOnly) {
    TempDir temp;
    const std::wstring dir = W(temp.WidePath());
    const std::wstring planted = dir + L"zsplanted.dll";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_VersionOld.dll").c_str(), planted.c_str(), FALSE));
    CurrentDirectory inPlantedDir(dir);
    ASSERT_TRUE(inPlantedDir.Ok());

    // The precondition: the ordinary search takes the planted file.
    HMODULE ordinary = LoadLibraryW(L"zsplanted.dll");
    ASSERT_NE(nullptr, ordinary);
    FreeLibrary(ordinary);

    SetLastError(0);
    EXPECT_EQ(nullptr, LoadSystemLibrary(L"zsplanted.dll"));
    EXPECT_NE(0u, GetLastError());
    EXPECT_EQ(nullptr, SystemFunctionAddress(L"zsplanted.dll", "DllMain"));

    // A system DLL comes from the system directory.
    HMODULE version = LoadSystemLibrary(L"version.dll");
    ASSERT_NE(nullptr, version);
    wchar_t system[MAX_PATH] = {};
    wchar_t loaded[MAX_PATH] = {};
    ASSERT_NE(0u, GetSystemDirectoryW(system, MAX_PATH));
    ASSERT_NE(0u, GetModuleFileNameW(version, loaded, MAX_PATH));
    EXPECT_EQ(Lower(std::wstring(system) + L"\\version.dll"), Lower(loaded));

    auto query = SystemFunction<decltype(&VerQueryValueW)>(L"version.dll", "VerQueryValueW");
    EXPECT_EQ(reinterpret_cast<FARPROC>(reinterpret_cast<void*>(query)), GetProcAddress(version, "VerQueryValueW"));
    EXPECT_EQ(nullptr, SystemFunctionAddress(L"version.dll", "NoSuchFunction"));
    EXPECT_EQ(nullptr, LoadSystemLibrary(L""));
}

}  // namespace
