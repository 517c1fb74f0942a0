// Clean-up at the end of a setup: the mutex, the package directory and, for
// the temporary uninstaller copy, the copy itself.
#include "app/SetupController.h"

#include <algorithm>
#include <string>

#include "sysutil/FileUtils.h"
#include "sysutil/Handles.h"

void SetupController::Cleanup() {
    if (mutexHandle) {
        CloseHandle(mutexHandle);
        mutexHandle = nullptr;
    }
    // An action still running may be reading from the package directory
    // (a source file, a .reg file to import): it stays until the run is
    // over. Locked files are left to the next restart; the result does not
    // matter to anyone here.
    if (!IsRunning() && !context.packageDir.IsEmpty()) {
        DeleteDirectoryTree(context.packageDir.Wide());
    }
    if (context.mode == RUN_MODE_UNINSTALL) {
        if (seams.selfDelete) {
            seams.selfDelete();
        } else {
            SelfDelete();
        }
    }
}

int SetupController::SelfDelete() {
    wchar_t path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 0;
    wchar_t comspec[MAX_PATH] = {};
    length = GetEnvironmentVariableW(L"COMSPEC", comspec, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 0;

    // Should the command interpreter come too early, the file goes at the
    // next restart all the same.
    MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);

    length = GetShortPathNameW(path, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 0;

    // "%s /c del %s", cut to the 520 characters of the command buffer.
    std::wstring text = std::wstring(comspec) + L" /c del " + path;
    wchar_t command[2 * MAX_PATH] = {};
    const size_t copied = std::min(text.size(), sizeof(command) / sizeof(command[0]) - 1);
    text.copy(command, copied);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &info)) {
        return 0;
    }
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);

    // This process ends first, so that the executable is free when the
    // command interpreter gets to run.
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    SetPriorityClass(process.Get(), IDLE_PRIORITY_CLASS);
    ResumeThread(thread.Get());
    return 1;
}
