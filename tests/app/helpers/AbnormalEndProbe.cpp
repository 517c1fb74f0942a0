// A program built as the installer stub is (without exceptions, with the
// stub's own reports of the C++ runtime's failures) that breaks in the way
// it is told, after it has opened a log and noted a package directory, as
// the installer has by the time its run can break. It must end as the
// installer does: exit code 1603, a line in the log, the directory gone.
//   zs_abnormal_end_probe.exe LOG DIRECTORY HOW
// HOW: at, length, memory, abort, fault, stack, threads. Ends with 2 for bad
// arguments and 3 when it did not break.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/AbnormalEnd.h"
#include "appcore/LogFile.h"
#include "sysutil/Handles.h"
#include "sysutil/StaleTemporaryItems.h"

namespace {

std::u16string U(const wchar_t* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

volatile size_t g_index = 5;
void* volatile g_kept = nullptr;

// Calls itself until the stack runs out.
int Recurse(volatile int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return Recurse(depth + 1) + frame[0];
}

DWORD WINAPI BreakOnThread(void*) {
    std::vector<int> values(2);
    values.at(g_index) = 1;
    return 0;
}

void Break(const std::wstring& how) {
    if (how == L"at") {
        std::vector<int> values(2);
        values.at(g_index) = 1;
    } else if (how == L"length") {
        std::string text;
        text.reserve(text.max_size() + g_index);
    } else if (how == L"memory") {
        // More than a process can ever have, so that new fails at once.
        g_kept = ::operator new(static_cast<size_t>(-1) / 2 - g_index);
    } else if (how == L"abort") {
        abort();
    } else if (how == L"fault") {
        *reinterpret_cast<volatile int*>(g_index) = 1;
    } else if (how == L"stack") {
        Recurse(0);
    } else if (how == L"threads") {
        // Several threads break at once: one ends the process, the others
        // wait for it.
        HANDLE threads[4] = {};
        for (HANDLE& thread : threads) {
            thread = CreateThread(nullptr, 0, BreakOnThread, nullptr, 0, nullptr);
        }
        WaitForMultipleObjects(4, threads, TRUE, 60000);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    InstallAbnormalEndHandlers();
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 4) return 2;
    if (!OpenLogFile(U(arguments[1]))) return 2;
    LogText(u"The probe runs");
    // As a package session does: the directory holds a lock this process
    // keeps open, which the end must let go of before it removes the tree.
    NoteAbnormalEndPackageDir(U(arguments[2]));
    UniqueHandle lock;
    if (LockTemporaryDirectory(U(arguments[2]), lock) != RESULT_OK) return 2;
    NoteAbnormalEndPackageLock(lock.Get());
    Break(arguments[3]);
    return 3;
}
