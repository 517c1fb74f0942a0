#include <gtest/gtest.h>

#include "SysutilWinTest.h"
#include "TestSupport.h"
#include "platform/WindowsVersion.h"
#include "sysutil/FileUtils.h"

using namespace systest;

namespace {

std::u16string WindowsDir() {
    wchar_t directory[MAX_PATH] = {};
    GetWindowsDirectoryW(directory, MAX_PATH);
    return U(directory);
}

TEST(RegisterServer, CommandLines) {
    EXPECT_EQ(u"\"C:\\p\\tool.EXE\" /regserver",
              RegisterServerCommandLine(u"C:\\p\\tool.EXE", false, true));
    EXPECT_EQ(u"\"C:\\p\\tool.exe\" /unregserver",
              RegisterServerCommandLine(u"C:\\p\\tool.exe", true, false));

    // A 32-bit caller under WOW64 takes the 32-bit program unless it asks
    // for the native one.
    const std::u16string wow = IsWow64() ? u"\\SysWow64" : u"\\System32";
    const std::u16string native = WindowsDir() + u"\\System32\\regsvr32.exe";
    EXPECT_EQ(WindowsDir() + wow + u"\\regsvr32.exe /s \"C:\\p\\a.dll\"",
              RegisterServerCommandLine(u"C:\\p\\a.dll", false, true));
    EXPECT_EQ(WindowsDir() + wow + u"\\regsvr32.exe /u  /s \"C:\\p\\a.dll\"",
              RegisterServerCommandLine(u"C:\\p\\a.dll", false, false));
    EXPECT_EQ(native + u" /s \"C:\\p\\a.dll\"", RegisterServerCommandLine(u"C:\\p\\a.dll", true, true));
    // Only the text after the last dot counts.
    EXPECT_EQ(WindowsDir() + wow + u"\\regsvr32.exe /s \"C:\\p.exe\\a.ocx\"",
              RegisterServerCommandLine(u"C:\\p.exe\\a.ocx", false, true));
}

TEST(RegisterServer, RunsTheServerAndIgnoresItsExitCode) {
    TempDir temp;
    const std::wstring dir = W(temp.WidePath()) + L"with space\\";
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    const std::wstring server = dir + L"server.exe";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_proc_helper.exe").c_str(), server.c_str(), FALSE));

    EXPECT_EQ(0u, RegisterServer(U(server), false, true));
    EXPECT_TRUE(Exists(server + L".regserver"));
    EXPECT_EQ(0u, RegisterServer(U(server), false, false));
    EXPECT_TRUE(Exists(server + L".unregserver"));

    // A DLL without registration entry points: regsvr32 fails, which is not
    // examined.
    const std::wstring dll = dir + L"plain.dll";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_VersionOld.dll").c_str(), dll.c_str(), FALSE));
    EXPECT_EQ(0u, RegisterServer(U(dll), false, true));

    EXPECT_NE(0u, RegisterServer(U(dir + L"missing.exe"), false, true));
    EXPECT_EQ(ERR_INVALID_PARAMETER, RegisterServer(u"", false, true));
}

// A registration that takes longer than a few seconds (a large server, a
// loaded or slow machine) has ended when RegisterServer returns.
TEST(RegisterServer, WaitsForASlowRegistrationToEnd) {
    TempDir temp;
    const std::wstring server = W(temp.WidePath()) + L"slow.exe";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_proc_helper.exe").c_str(), server.c_str(), FALSE));
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZS_HELPER_REGISTER_DELAY", L"8000"));
    const ResultCode rc = RegisterServer(U(server), false, true);
    SetEnvironmentVariableW(L"ZS_HELPER_REGISTER_DELAY", nullptr);
    EXPECT_EQ(0u, rc);
    EXPECT_TRUE(Exists(server + L".regserver"));
}

}  // namespace
