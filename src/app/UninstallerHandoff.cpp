#include "app/UninstallerHandoff.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "appcore/TemporaryNames.h"
#include "appcore/UnattendedSwitches.h"
#include "sysutil/Handles.h"

namespace {

const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// How long a file of an ended process may stay locked: the system releases
// the image shortly after the process object is signalled.
constexpr DWORD kReleaseWaitMs = 10000;
constexpr DWORD kRetryMs = 50;

}  // namespace

ResultCode RunAndWait(const std::u16string& program, const std::u16string& parameters, bool hidden,
                      uint32_t& exitCode) {
    std::u16string line = QuoteArgument(program) + u" " + parameters;
    std::vector<wchar_t> command(line.begin(), line.end());
    command.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = hidden ? SW_HIDE : SW_SHOWNORMAL;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(W(program), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return GetLastError();
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    // The copy may wait for a person (the wizard without /S): no limit.
    if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0) return GetLastError();
    DWORD code = 0;
    if (!GetExitCodeProcess(process.Get(), &code)) return GetLastError();
    exitCode = code;
    return RESULT_OK;
}

bool RemoveEndedProgram(const std::u16string& path) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (DeleteFileW(W(path)) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
        if (GetTickCount() - start >= kReleaseWaitMs) return false;
        Sleep(kRetryMs);
    }
}

bool DeleteAfterExit(const std::u16string& path) {
    // Should the command interpreter come too early, the file goes at the
    // next restart all the same.
    MoveFileExW(W(path), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);

    // The interpreter of the system directory, never %COMSPEC%: this
    // process may run elevated with a user's environment. It runs in the
    // file's directory with only the bare name in its command, which it
    // would otherwise expand (see SelfDeleteCommand).
    wchar_t systemDir[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(systemDir, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    std::u16string text, workingDir;
    if (!SelfDeleteCommand(reinterpret_cast<const char16_t*>(systemDir), path, text, workingDir)) return false;
    std::vector<wchar_t> command(text.begin(), text.end());
    command.push_back(L'\0');

    // No console and no standard handles of whoever started this process:
    // the interpreter's "File Not Found" (the launcher may have deleted the
    // file first) must not land in the output of a deployment tool's
    // command that reads our exit code.
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = nullptr;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW,
                        nullptr, W(workingDir), &startup, &info)) {
        return false;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);

    // This process ends first, so that the file is free when the command
    // interpreter gets to run.
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);
    SetPriorityClass(process.Get(), IDLE_PRIORITY_CLASS);
    ResumeThread(thread.Get());
    return true;
}

bool ParkLauncherImage(const std::u16string& launcherPath, const std::u16string& parkingPath) {
    if (launcherPath.empty() || parkingPath.empty()) return false;
    // Without MOVEFILE_COPY_ALLOWED: a running image can be renamed on its
    // volume, never copied away and deleted.
    return MoveFileExW(W(launcherPath), W(parkingPath), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RestoreLauncherImage(const std::u16string& launcherPath, const std::u16string& parkingPath) {
    const size_t slash = launcherPath.rfind(u'\\');
    if (slash == std::u16string::npos) return false;
    const DWORD attributes = GetFileAttributesW(W(launcherPath.substr(0, slash)));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    return MoveFileExW(W(parkingPath), W(launcherPath), 0) != 0;
}
