// Making, starting and finally deleting the temporary uninstaller copy.
#include "app/UninstallerCopy.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "appcore/CommandLine.h"
#include "app/TempNames.h"
#include "appcore/TemporaryNames.h"
#include "sysutil/FileUtils.h"
#include "sysutil/Handles.h"
#include "sysutil/ProcessUtils.h"

namespace {

const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

ResultCode ReserveUninstallerCopyName(const std::u16string& tempDir, uint32_t (*draw)(),
                                      std::u16string& reserved) {
    std::u16string parent = tempDir;
    if (parent.empty() || parent.back() != u'\\') parent.push_back(u'\\');
    for (uint32_t attempt = 0; attempt < MAX_NAME_DRAWS; ++attempt) {
        std::u16string name = UninstallerCopyName(parent, DrawNameNumber(draw));
        // CREATE_NEW fails for a name that is taken, file or directory.
        UniqueHandle file(CreateFileW(W(name), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            reserved = name;
            return RESULT_OK;
        }
        DWORD error = GetLastError();
        if (!IsNameTaken(error, name)) return error != 0 ? error : ERR_FAILED;
    }
    return ERR_FAILED;
}

int RelaunchUninstaller(bool silent, uint32_t (*draw)()) {
    srand(static_cast<unsigned>(time(nullptr)));

    std::u16string temp;
    if (!TemporaryDirectory(temp)) return 0;
    std::u16string module = ModulePath();
    if (module.empty()) return 0;

    // The copy goes to a name that no other installer holds: the name is
    // claimed by creating the file before the copy replaces it.
    std::u16string target;
    if (ReserveUninstallerCopyName(temp, draw, target) != 0) return 0;
    if (CopyFileReplacing(module.c_str(), target.c_str(), false) != 0) {
        DeleteFileW(W(target));
        return 0;
    }

    std::u16string parameters = RelaunchParameters(silent);
    if (LaunchProcess(target.c_str(), parameters.c_str(), silent, 0) != 0) {
        // A copy that never ran would stay in the temporary directory.
        DeleteFileW(W(target));
        return 0;
    }
    return 1;
}

int SelfDelete() {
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
