// Every way a run can break beyond what a result code carries ends the same:
// exit code 1603, the reason in the log, the package directory removed, and
// no box (the probe is a GUI program, for which the C runtime's abort would
// show one and wait). The probe (tests/app/helpers/AbnormalEndProbe.cpp) is
// built as the installer stub is.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "sysutil/Handles.h"

namespace {

std::wstring W(const std::string& utf8) {
    const std::u16string u = U16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::wstring Probe() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"zs_abnormal_end_probe.exe";
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A package directory as the installer leaves it: files, a read-only one,
// and subdirectories two levels deep.
void MakePackageDir(const std::string& dir) {
    ASSERT_TRUE(CreateDirectoryW(W(dir).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(W(dir + "PackageFiles").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(W(dir + "PackageFiles\\bin").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(dir + "PackageFiles\\SetupScript.xml", "<Config/>"));
    ASSERT_TRUE(WriteFileBytes(dir + "PackageFiles\\bin\\tool.dll", std::string(70000, 'x')));
    ASSERT_TRUE(WriteFileBytes(dir + "readme.txt", "text"));
    ASSERT_TRUE(SetFileAttributesW(W(dir + "readme.txt").c_str(), FILE_ATTRIBUTE_READONLY));
}

struct ProbeRun {
    DWORD exitCode = 0;
    bool ended = false;
};

ProbeRun RunProbe(const std::string& log, const std::string& dir, const wchar_t* how) {
    // The directory ends in a backslash, which is doubled before the quote.
    std::wstring commandLine = L"\"" + Probe() + L"\" \"" + W(log) + L"\" \"" + W(dir) + L"\\\" " + how;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ProbeRun run;
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return run;
    UniqueHandle process(pi.hProcess);
    CloseHandle(pi.hThread);
    // Generous: a loaded machine, an emulated CPU.
    run.ended = WaitForSingleObject(process.Get(), 120000) == WAIT_OBJECT_0;
    if (!run.ended) TerminateProcess(process.Get(), 99);
    GetExitCodeProcess(process.Get(), &run.exitCode);
    return run;
}

TEST(AbnormalEnd, EveryWayOutEndsWith1603ALogLineAndNoPackageDir) {
    ASSERT_TRUE(Exists(Probe())) << "build zs_abnormal_end_probe";
    struct Case {
        const wchar_t* how;
        const char* reason;
    };
    const Case cases[] = {
        {L"at", "out of range"},       // std::vector::at past the end
        {L"length", "length error"},   // a string asked to grow past its largest size
        {L"memory", "out of memory"},  // operator new that cannot be served
        {L"abort", "abort"},           // the C runtime's abort
        {L"fault", "access violation"},
        {L"stack", "stack overflow"},
        {L"threads", "out of range"},  // four threads at once: one line, one end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(std::u16string(c.how, c.how + wcslen(c.how))));
        TempDir temp;
        const std::string dir = temp.Path() + "ZerpaneV2Package_00001234\\";
        MakePackageDir(dir);
        const std::string log = temp.Path() + "Setup.log";

        const ProbeRun run = RunProbe(log, dir, c.how);
        ASSERT_TRUE(run.ended) << "the probe hung (a box?)";
        EXPECT_EQ(1603u, run.exitCode);

        std::string text;
        ASSERT_TRUE(ReadFileBytes(log, text));
        EXPECT_NE(std::string::npos, text.find("  The probe runs\r\n")) << text;
        const std::string line = std::string("  The installer ends abnormally (") + c.reason + ")";
        const size_t at = text.find(line);
        EXPECT_NE(std::string::npos, at) << text;
        EXPECT_EQ(std::string::npos, text.find(line, at + 1)) << "one line only:\n" << text;
        EXPECT_EQ("\r\n", text.substr(text.size() - 2));
        EXPECT_FALSE(Exists(W(dir))) << dir;
    }
}

}  // namespace
