#include "app/UninstallerHandoff.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "appcore/HandoverRules.h"
#include "appcore/LogFile.h"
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
                      HANDLE inherited, uint32_t& exitCode) {
    std::u16string line = QuoteArgument(program) + u" " + parameters;
    std::vector<wchar_t> command(line.begin(), line.end());
    command.push_back(L'\0');
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = hidden ? SW_HIDE : SW_SHOWNORMAL;

    // The one handle the program is to have, and no other inheritable
    // handle of this process: where the system cannot restrict it so, it
    // inherits them all, as any child would.
    DWORD flags = 0;
    std::vector<unsigned char> attributes;
    if (inherited != nullptr) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (size != 0 && InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherited,
                                          sizeof inherited, nullptr, nullptr)) {
                startup.lpAttributeList = list;
                startup.StartupInfo.cb = sizeof startup;
                flags |= EXTENDED_STARTUPINFO_PRESENT;
            } else {
                DeleteProcThreadAttributeList(list);
            }
        }
    }
    PROCESS_INFORMATION info = {};
    const BOOL started = CreateProcessW(W(program), command.data(), nullptr, nullptr, inherited != nullptr,
                                        flags, nullptr, nullptr, &startup.StartupInfo, &info);
    const DWORD startError = GetLastError();
    if (startup.lpAttributeList != nullptr) DeleteProcThreadAttributeList(startup.lpAttributeList);
    if (!started) return startError;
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
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return MoveFileExW(W(parkingPath), W(launcherPath), 0) != 0;
}

bool ReadCompletion(HANDLE readEnd, uint32_t& exitCode) {
    // Whatever the copy wrote is in the pipe by now: the copy has ended, so
    // nothing is waited for. A copy that was killed wrote nothing.
    DWORD available = 0;
    if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) || available == 0) return false;
    uint8_t bytes[4 * COMPLETION_RECORD_SIZE];
    DWORD read = 0;
    const DWORD wanted = available < sizeof bytes ? available : static_cast<DWORD>(sizeof bytes);
    if (!ReadFile(readEnd, bytes, wanted, &read, nullptr)) return false;
    // More than one record's bytes is no record.
    return available == read && ReadCompletionRecord(bytes, read, exitCode);
}

void SettleParkedImage(const std::u16string& launcherPath, const std::u16string& parkingPath,
                       bool deleteImage) {
    WIN32_FILE_ATTRIBUTE_DATA parked = {};
    if (!GetFileAttributesExW(W(parkingPath), GetFileExInfoStandard, &parked)) return;
    const bool holdsImage = parked.nFileSizeHigh != 0 || parked.nFileSizeLow != 0;
    const bool launcherInPlace = GetFileAttributesW(W(launcherPath)) != INVALID_FILE_ATTRIBUTES;
    if (!deleteImage && holdsImage && !launcherInPlace) {
        if (RestoreLauncherImage(launcherPath, parkingPath)) {
            LogText(u"The uninstaller's image is back in place: " + launcherPath);
            return;
        }
        LogResult(u"The uninstaller's image cannot be put back to " + launcherPath, GetLastError());
    }
    // The empty reservation, or an image that is done with. An image that
    // is running cannot be deleted: the command interpreter does it once
    // this process has ended.
    if (!DeleteFileW(W(parkingPath)) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        DeleteAfterExit(parkingPath);
    }
}
