// The built installer executable started as a program: the command line,
// the file-name rule with the relaunch from a temporary copy, the box of a
// failed relaunch and the exit codes. The stub carries no package, so every
// run that gets as far as the wizard ends with a failed preparation.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

std::wstring Wide(const std::string& utf8) {
    std::u16string text = U16(utf8);
    return std::wstring(text.begin(), text.end());
}

// The build tree's installer stub, through Wine's drive Z:.
std::wstring StubPath() {
    std::wstring path = L"Z:" + Wide(ZS_BINARY_DIR) + L"/SetupStub.exe";
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// The process's environment with TEMP and TMP pointing at `temp`.
std::vector<wchar_t> EnvironmentWithTemp(const std::wstring& temp) {
    std::vector<wchar_t> block;
    wchar_t* current = GetEnvironmentStringsW();
    for (const wchar_t* p = current; *p; p += wcslen(p) + 1) {
        if (_wcsnicmp(p, L"TEMP=", 5) == 0 || _wcsnicmp(p, L"TMP=", 4) == 0) continue;
        block.insert(block.end(), p, p + wcslen(p) + 1);
    }
    FreeEnvironmentStringsW(current);
    for (const wchar_t* name : {L"TEMP=", L"TMP="}) {
        std::wstring entry = name + temp;
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    block.push_back(0);
    return block;
}

struct Started {
    PROCESS_INFORMATION info = {};
    bool ok = false;
    ~Started() {
        if (info.hProcess) CloseHandle(info.hProcess);
        if (info.hThread) CloseHandle(info.hThread);
    }
};

void Start(Started& started, const std::wstring& exe, const std::wstring& arguments, const std::wstring& temp) {
    std::wstring commandLine = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    std::vector<wchar_t> environment = EnvironmentWithTemp(temp);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    started.ok = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                                CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                                &started.info) != FALSE;
}

DWORD WaitForExit(Started& started, DWORD timeoutMs) {
    if (WaitForSingleObject(started.info.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(started.info.hProcess, 99);
        return 0xFFFFFFFF;
    }
    DWORD code = 0;
    GetExitCodeProcess(started.info.hProcess, &code);
    return code;
}

// Names in `dir` that start with `prefix`.
std::vector<std::wstring> NamesStartingWith(const std::wstring& dir, const wchar_t* prefix) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((dir + prefix + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

std::vector<std::wstring> UninstallerCopies(const std::wstring& dir) {
    return NamesStartingWith(dir, L"Uninstallation_");
}

class SetupStubTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetFileAttributesW(StubPath().c_str()), INVALID_FILE_ATTRIBUTES) << "build SetupStub first";
        programDir = Wide(programs.Path());
        temp = Wide(tempDir.Path());
    }
    // A copy of the stub under `name` in a directory of its own.
    std::wstring Copy(const std::wstring& name) {
        std::wstring target = programDir + name;
        EXPECT_TRUE(CopyFileW(StubPath().c_str(), target.c_str(), FALSE));
        return target;
    }

    TempDir programs;
    TempDir tempDir;
    std::wstring programDir;
    std::wstring temp;
};

struct BoxSearch {
    DWORD processId;
    const wchar_t* textPart;
    HWND box;
};

BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
    BoxSearch* search = reinterpret_cast<BoxSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
    wchar_t text[1024] = {};
    GetDlgItemTextW(window, 0xFFFF, text, 1024);
    if (wcsstr(text, search->textPart) == nullptr) return TRUE;
    search->box = window;
    return FALSE;
}

// The process's message box whose text holds `textPart`; null when none
// came within `timeoutMs`.
HWND WaitForBox(const Started& run, const wchar_t* textPart, DWORD timeoutMs) {
    BoxSearch search = {run.info.dwProcessId, textPart, nullptr};
    DWORD start = GetTickCount();
    while (search.box == nullptr && GetTickCount() - start < timeoutMs) {
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (search.box == nullptr) Sleep(100);
    }
    return search.box;
}

// Silent: no box, 1603 at once. With a window: a box that names the reason.
TEST_F(SetupStubTest, InstallerWithoutPackageFails) {
    for (const wchar_t* arguments : {L"/S", L"/REPAIR /s"}) {
        Started run;
        Start(run, Copy(L"Setup.exe"), arguments, temp);
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(WaitForExit(run, 60000), 1603u) << arguments;
        EXPECT_TRUE(UninstallerCopies(temp).empty()) << arguments;
    }
    for (const wchar_t* arguments : {L"", L"/ALLOWDOWNGRADE"}) {
        Started run;
        Start(run, Copy(L"Setup.exe"), arguments, temp);
        ASSERT_TRUE(run.ok);
        HWND box = WaitForBox(run, L"carries no package", 60000);
        ASSERT_NE(box, nullptr) << arguments << ": no box naming the missing package";
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_EQ(WaitForExit(run, 60000), 1603u) << arguments;
    }
}

TEST_F(SetupStubTest, UninstallerWaitsForItsTemporaryCopy) {
    for (const wchar_t* name : {L"Uninstall.exe", L"UNINSTALL.EXE", L"MyUninstall.exe.bak"}) {
        Started run;
        const std::wstring exe = Copy(name);
        Start(run, exe, L"/S", temp);
        ASSERT_TRUE(run.ok);
        // The copy runs (and fails: no package); its code is passed on.
        EXPECT_EQ(WaitForExit(run, 60000), 1603u) << name;
        // The command interpreter that deletes the last file may still run.
        DWORD start = GetTickCount();
        while (!UninstallerCopies(temp).empty() && GetTickCount() - start < 60000) Sleep(200);
        EXPECT_TRUE(UninstallerCopies(temp).empty()) << name << ": a copy was left";
        EXPECT_NE(GetFileAttributesW(exe.c_str()), INVALID_FILE_ATTRIBUTES)
            << name << ": the uninstaller itself went";
    }
}

TEST_F(SetupStubTest, UninstallSwitchRunsInPlace) {
    Started run;
    Start(run, Copy(L"Uninstall.exe"), L"/UNINSTALL /S", temp);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(WaitForExit(run, 60000), 1603u);
    EXPECT_TRUE(UninstallerCopies(temp).empty());
}

// A command line that cannot be used ends with 1639 before anything is
// made: no package directory, no uninstaller copy, and in silent mode no
// box (one would wait here until the test's time runs out).
TEST_F(SetupStubTest, UnusableCommandLineDoesNothing) {
    const struct {
        const wchar_t* name;
        const wchar_t* arguments;
    } cases[] = {
        {L"Setup.exe", L"/BOGUS /S"},
        {L"Setup.exe", L"/ALLUSERS /CURRENTUSER /S"},
        {L"Setup.exe", L"/S /D=C:\\a b /UNINSTALL"},
        {L"Setup.exe", L"/PASSIVE /LOG="},
        {L"Setup.exe", L"/S /UNINSTALL=1"},
        {L"Uninstall.exe", L"-s --silent"},
    };
    for (const auto& c : cases) {
        Started run;
        Start(run, Copy(c.name), c.arguments, temp);
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(WaitForExit(run, 60000), 1639u) << c.arguments;
        EXPECT_TRUE(UninstallerCopies(temp).empty()) << c.arguments;
        EXPECT_TRUE(NamesStartingWith(temp, L"ZerpaneV2Package_").empty()) << c.arguments;
    }

    // With a window: a box names the argument, with the help beneath it.
    Started run;
    Start(run, Copy(L"Setup.exe"), L"/BOGUS", temp);
    ASSERT_TRUE(run.ok);
    HWND box = WaitForBox(run, L"\"/BOGUS\" is not a switch", 60000);
    ASSERT_NE(box, nullptr) << "no box naming the argument";
    wchar_t text[4096] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 4096);
    EXPECT_NE(wcsstr(text, L"/PASSIVE"), nullptr) << "the help is missing";
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(WaitForExit(run, 60000), 1639u);
    EXPECT_TRUE(NamesStartingWith(temp, L"ZerpaneV2Package_").empty());
}

TEST_F(SetupStubTest, FailedRelaunchShowsTheBoxAndFails) {
    // A temporary directory below a file: nothing can be made there.
    const std::wstring blocker = temp + L"a-file";
    HANDLE file = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    Started run;
    Start(run, Copy(L"Uninstall.exe"), L"", blocker + L"\\missing\\");
    ASSERT_TRUE(run.ok);
    HWND box = WaitForBox(run, L"HandleCmdLine Fail", 30000);
    ASSERT_NE(box, nullptr) << "no \"HandleCmdLine Fail\" box";
    wchar_t caption[64] = {L'x'};
    GetWindowTextW(box, caption, 64);
    EXPECT_STREQ(caption, L"");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(WaitForExit(run, 30000), 1603u);
}

}  // namespace
