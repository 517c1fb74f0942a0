// The single-instance mutex seen across processes: a second process of the
// same product must find the first one's mutex, and be let in once the
// first has ended. The other process is a copy of this test executable
// started with "--zs-instance-child" (see InstanceChildMode below).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "app/SetupController.h"
#include "runtime/Runtime.h"

namespace {

constexpr char kProductKey[] = "{ZS-TEST-TWO-PROCESSES}";

// Child: claims the product's mutex, writes "1" or "0" to RESULT, then holds
// the mutex until RELEASE exists (at most 60 s) and ends.
//   --zs-instance-child RESULT RELEASE
int RunInstanceChild(const wchar_t* resultPath, const wchar_t* releasePath) {
    RuntimeStartup();
    SetupController controller;
    const int claimed = controller.AcquireInstance(kProductKey);
    HANDLE file = CreateFileW(resultPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    const char text = claimed ? '1' : '0';
    DWORD written = 0;
    WriteFile(file, &text, 1, &written, nullptr);
    CloseHandle(file);
    for (int i = 0; i < 600 && GetFileAttributesW(releasePath) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(100);
    return claimed ? 0 : 1;
}

struct InstanceChildMode {
    InstanceChildMode() {
        int argc = 0;
        wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        if (argv && argc >= 4 && std::wstring(argv[1]) == L"--zs-instance-child") {
            ExitProcess(static_cast<UINT>(RunInstanceChild(argv[2], argv[3])));
        }
        LocalFree(argv);
    }
} instanceChildMode;

std::wstring W(const std::string& utf8) {
    std::u16string u = U16(utf8);
    return std::wstring(u.begin(), u.end());
}

// Waits until the child has written its answer; '?' on time-out.
char WaitForAnswer(const std::wstring& path) {
    for (int i = 0; i < 300; ++i) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char c = 0;
            DWORD read = 0;
            BOOL ok = ReadFile(file, &c, 1, &read, nullptr);
            CloseHandle(file);
            if (ok && read == 1) return c;
        }
        Sleep(100);
    }
    return '?';
}

// One child process, released and waited for when the owner goes.
class InstanceChild {
public:
    InstanceChild(const std::wstring& result, const std::wstring& release) : release_(release) {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring commandLine =
            L"\"" + std::wstring(self) + L"\" --zs-instance-child \"" + result + L"\" \"" + release + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (CreateProcessW(self, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            process_ = pi.hProcess;
        }
    }
    ~InstanceChild() { Release(); }
    bool started() const { return process_ != nullptr; }

    // Lets the child end and waits for it; its exit code, or -1.
    int Release() {
        if (!process_) return -1;
        HANDLE marker = CreateFileW(release_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (marker != INVALID_HANDLE_VALUE) CloseHandle(marker);
        DWORD code = 0;
        if (WaitForSingleObject(process_, 30000) != WAIT_OBJECT_0) TerminateProcess(process_, 99);
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        process_ = nullptr;
        return static_cast<int>(code);
    }

private:
    std::wstring release_;
    HANDLE process_ = nullptr;
};

TEST(SingleInstance, TwoProcessesSeeEachOthersMutex) {
    RuntimeStartup();
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());

    // First the child holds the product: this process is kept out.
    {
        InstanceChild child(W(dir.Path() + "first.txt"), W(dir.Path() + "first.release"));
        ASSERT_TRUE(child.started());
        ASSERT_EQ('1', WaitForAnswer(W(dir.Path() + "first.txt")));
        SetupController controller;
        EXPECT_EQ(0, controller.AcquireInstance(kProductKey));
        EXPECT_EQ(0, child.Release());
    }

    // The child has ended: now this process gets in, and a new child is kept out.
    SetupController controller;
    ASSERT_EQ(1, controller.AcquireInstance(kProductKey));
    InstanceChild child(W(dir.Path() + "second.txt"), W(dir.Path() + "second.release"));
    ASSERT_TRUE(child.started());
    EXPECT_EQ('0', WaitForAnswer(W(dir.Path() + "second.txt")));
    EXPECT_EQ(1, child.Release());
    controller.Cleanup();
}

}  // namespace
