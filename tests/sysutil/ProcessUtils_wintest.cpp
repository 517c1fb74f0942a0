#include <gtest/gtest.h>

#include "SysutilWinTest.h"
#include "TestSupport.h"
#include "sysutil/ProcessUtils.h"

using namespace systest;

namespace {

class ProcessUtilsTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = W(temp_.WidePath());
        ASSERT_FALSE(dir_.empty());
        helper_ = BuiltFile(L"zs_proc_helper.exe");
        ASSERT_TRUE(Exists(helper_)) << "build zs_proc_helper";
    }

    // A copy of the helper program under the test directory.
    std::wstring HelperCopy(const std::wstring& relative) {
        const std::wstring path = dir_ + relative;
        const size_t slash = path.find_last_of(L'\\');
        CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
        EXPECT_TRUE(CopyFileW(helper_.c_str(), path.c_str(), FALSE));
        return path;
    }

    // Starts `exe` sleeping and waits until the system can name its
    // executable's path, as a search by path reads it (on a slow machine a
    // new process takes a while to get there).
    void StartSleeper(Helper& helper, const std::wstring& exe) {
        ASSERT_TRUE(helper.Start(exe, L"sleep 60000"));
        ASSERT_TRUE(WaitFor([&] { return !ImagePath(helper.Id()).empty() || helper.WaitEnded(0); }, 60000));
        ASSERT_FALSE(helper.WaitEnded(0)) << "the helper ended with " << helper.ExitCode();
    }

    static std::wstring ImagePath(DWORD processId) {
        UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
        wchar_t path[MAX_PATH] = {};
        DWORD length = MAX_PATH;
        if (!process || !QueryFullProcessImageNameW(process.Get(), 0, path, &length)) return std::wstring();
        return std::wstring(path, length);
    }

    TempDir temp_;
    std::wstring dir_;
    std::wstring helper_;
};

TEST_F(ProcessUtilsTest, LaunchProcessWaitsOnlyWhenAsked) {
    const std::wstring marker = dir_ + L"launched.txt";
    // The program ends with exit code 7 after creating the marker; the
    // result does not depend on that code.
    EXPECT_EQ(0u, LaunchProcess(U(helper_), U(L"touch \"" + marker + L"\" 200"), true, INFINITE));
    EXPECT_TRUE(Exists(marker)) << "returned before the program ended";

    // The programs below write their marker only once the test has looked
    // (the file "go"), however slow the machine: a launch that waited for
    // them would wait the whole minute and find no marker afterwards.
    const std::wstring go = dir_ + L"go";
    const std::wstring late = dir_ + L"late.txt";
    EXPECT_EQ(0u, LaunchProcess(U(helper_), U(L"await \"" + go + L"\" \"" + late + L"\" 60000"), true, 0));
    EXPECT_FALSE(Exists(late)) << "waited although the wait time was 0";
    ASSERT_TRUE(WriteText(go, "go"));
    EXPECT_TRUE(WaitFor([&] { return Exists(late); }, ScaledWait(20000)));
    ASSERT_TRUE(DeleteFileW(go.c_str()));

    // A bounded wait returns although the program still runs.
    const std::wstring bounded = dir_ + L"bounded.txt";
    EXPECT_EQ(0u, LaunchProcess(U(helper_), U(L"await \"" + go + L"\" \"" + bounded + L"\" 60000"), true, 200));
    EXPECT_FALSE(Exists(bounded));
    ASSERT_TRUE(WriteText(go, "go"));
    EXPECT_TRUE(WaitFor([&] { return Exists(bounded); }, ScaledWait(20000)));
}

TEST_F(ProcessUtilsTest, LaunchProcessReportsWhatCannotStart) {
    EXPECT_EQ(static_cast<ResultCode>(ERROR_FILE_NOT_FOUND),
              LaunchProcess(U(dir_ + L"missing.exe"), nullptr, true, 0));
    EXPECT_EQ(ERR_INVALID_PARAMETER, LaunchProcess(u"", u"", true, 0));
}

TEST_F(ProcessUtilsTest, KillByFullPathEndsOnlyThatFile) {
    const std::wstring a = HelperCopy(L"a\\tool.exe");
    const std::wstring b = HelperCopy(L"b\\tool.exe");
    Helper first, second;
    StartSleeper(first, a);
    StartSleeper(second, b);

    std::wstring upper = a;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    EXPECT_EQ(0u, KillProcessesByPath(U(upper)));
    EXPECT_TRUE(first.WaitEnded(EndedProcessWait()));
    EXPECT_EQ(0u, first.ExitCode());  // terminated with exit code 0
    EXPECT_FALSE(second.WaitEnded(0)) << "a process of another file was ended";

    // A bare name ends it wherever it lies.
    EXPECT_EQ(0u, KillProcessesByPath(u"TOOL.exe"));
    EXPECT_TRUE(second.WaitEnded(EndedProcessWait()));
}

// The installer is a 32-bit program that must reach the 64-bit programs of a
// product as well.
TEST_F(ProcessUtilsTest, KillByPathReachesA64BitProcess) {
    const std::wstring helper64 = BuiltFile(L"zs_proc_helper64.exe");
    if (!Exists(helper64)) GTEST_SKIP() << "no 64-bit helper was built";
    const std::wstring tool = dir_ + L"wide\\tool64.exe";
    CreateDirectoryW((dir_ + L"wide").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(helper64.c_str(), tool.c_str(), FALSE));
    Helper wide;
    if (!wide.Start(tool, L"sleep 60000")) GTEST_SKIP() << "this system runs no 64-bit programs";
    ASSERT_TRUE(WaitFor([&] { return !ImagePath(wide.Id()).empty() || wide.WaitEnded(0); }, 60000));
    ASSERT_FALSE(wide.WaitEnded(0)) << "the 64-bit helper ended with " << wide.ExitCode();

    EXPECT_EQ(0u, KillProcessesByPath(U(tool)));
    EXPECT_TRUE(wide.WaitEnded(EndedProcessWait())) << "a 64-bit process was not found by its path";
}

TEST_F(ProcessUtilsTest, KillMatchesExecutablesNotDlls) {
    const std::wstring tool = HelperCopy(L"host.exe");
    const std::wstring dll = dir_ + L"module.dll";
    ASSERT_TRUE(CopyFileW(BuiltFile(L"zs_VersionOld.dll").c_str(), dll.c_str(), FALSE));
    Helper host;
    ASSERT_TRUE(host.Start(tool, L"load \"" + dll + L"\" 60000"));
    ASSERT_TRUE(WaitFor([&] { return Exists(dll + L".loaded") || host.WaitEnded(0); }, ScaledWait(60000)));
    ASSERT_FALSE(host.WaitEnded(0)) << "the helper could not load the DLL (exit code " << host.ExitCode() << ")";

    EXPECT_EQ(0u, KillProcessesByPath(U(dll)));
    EXPECT_EQ(0u, KillProcessesByPath(u"module.dll"));
    EXPECT_EQ(0u, KillProcessesByPath(U(dir_ + L"nothing-runs-here.exe")));
    EXPECT_FALSE(host.WaitEnded(300));
    EXPECT_EQ(ERR_INVALID_PARAMETER, KillProcessesByPath(u""));
}

TEST_F(ProcessUtilsTest, KillNeverEndsTheCaller) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring selfPath(self);
    const std::wstring selfName = selfPath.substr(selfPath.find_last_of(L'\\') + 1);

    // Another process with the caller's file name is ended; the caller stays.
    const std::wstring twin = HelperCopy(L"twin\\" + selfName);
    Helper other;
    StartSleeper(other, twin);
    EXPECT_EQ(0u, KillProcessesByPath(U(selfName)));
    EXPECT_TRUE(other.WaitEnded(EndedProcessWait()));
    EXPECT_EQ(0u, KillProcessesByPath(U(selfPath)));
    SUCCEED() << "still running";
}

TEST_F(ProcessUtilsTest, KillProcessByIdReportsTheEnd) {
    Helper sleeper;
    StartSleeper(sleeper, helper_);
    EXPECT_TRUE(KillProcessById(sleeper.Id()));
    EXPECT_TRUE(sleeper.WaitEnded(0));

    // An id that names no process cannot be ended.
    EXPECT_FALSE(KillProcessById(0xFFFFFFF0u));
}

TEST_F(ProcessUtilsTest, WindowedProcessGetsCloseFirst) {
    const std::wstring byPath = dir_ + L"closed-by-path.txt";
    const std::wstring byId = dir_ + L"closed-by-id.txt";
    const std::wstring tool = HelperCopy(L"windowed.exe");
    Helper first, second;
    ASSERT_TRUE(first.Start(tool, L"window \"" + byPath + L"\" 60000"));
    ASSERT_TRUE(second.Start(helper_, L"window \"" + byId + L"\" 60000"));
    // A helper that is only slow to start, on a busy machine, is waited
    // for as long as it takes. Its marker, not the window list, says that
    // it has its window: Wine lists a window that is still being made. The
    // tests run where windows can be made (under Wine on a display of
    // their own); a helper that ends instead could not make its window.
    const DWORD kWindowWait = ScaledWait(60000);
    ASSERT_TRUE(WaitFor([&] { return Exists(byPath + L".ready") || first.WaitEnded(0); },
                        kWindowWait));
    ASSERT_FALSE(first.WaitEnded(0)) << "the first helper ended with " << first.ExitCode()
                                     << " before its window showed (no window system?)";
    ASSERT_TRUE(WaitFor([&] { return Exists(byId + L".ready") || second.WaitEnded(0); },
                        kWindowWait));
    ASSERT_FALSE(second.WaitEnded(0)) << "the second helper ended with " << second.ExitCode()
                                      << " before its window showed";
    ASSERT_NE(nullptr, FindProcessWindow(first.Id()));
    ASSERT_NE(nullptr, FindProcessWindow(second.Id()));

    EXPECT_EQ(0u, KillProcessesByPath(U(tool)));
    ASSERT_TRUE(first.WaitEnded(kWindowWait));
    EXPECT_TRUE(Exists(byPath));
    EXPECT_EQ(42u, first.ExitCode()) << "terminated before it could close";

    EXPECT_TRUE(KillProcessById(second.Id()));
    EXPECT_TRUE(Exists(byId));
    EXPECT_EQ(42u, second.ExitCode());
}

TEST(ProcessUtils, FindProcessWindowOfAWindowlessProcessIsNone) {
    EXPECT_EQ(nullptr, FindProcessWindow(0xFFFFFFF0u));
}

TEST(ProcessUtils, EnablePrivilegeKnowsTheDebugPrivilege) {
    // The installer runs as an administrator, who holds the privilege.
    EXPECT_TRUE(EnablePrivilege(u"SeDebugPrivilege", true));
    EXPECT_FALSE(EnablePrivilege(u"SeNoSuchPrivilege", true));
    EXPECT_FALSE(EnablePrivilege(u"", true));
}

}  // namespace
