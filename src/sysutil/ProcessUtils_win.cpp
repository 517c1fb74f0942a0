#include "sysutil/ProcessUtils.h"

#include <psapi.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cwchar>
#include <string>

#include "sysutil/Handles.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 is wchar_t on Windows");

namespace {

const wchar_t* Wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

ResultCode LastError() {
    const DWORD error = GetLastError();
    return error != 0 ? error : ERR_FAILED;
}

// The file name of a path: its last component, less one trailing backslash.
std::wstring BareFileName(const wchar_t* path) {
    std::wstring copy(path);
    copy.push_back(L'\0');  // PathStripPathW works in place
    PathStripPathW(&copy[0]);
    copy.resize(wcslen(copy.c_str()));
    if (!copy.empty() && copy.back() == L'\\') {
        copy.pop_back();
    }
    return copy;
}

// The full path of a process's executable; empty when the process cannot
// be opened or its path cannot be read. The system's own record of the
// image comes first: it needs only limited rights, answers for a program of
// the other bitness (a 32-bit installer cannot list the modules of a 64-bit
// process) and is there from the moment the process exists. The first module
// in the process's list is the fallback.
std::wstring ExecutablePath(DWORD processId) {
    wchar_t path[MAX_PATH] = {};
    UniqueHandle limited(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (limited) {
        DWORD length = MAX_PATH;
        if (QueryFullProcessImageNameW(limited.Get(), 0, path, &length) && length > 0 && length < MAX_PATH) {
            return std::wstring(path, length);
        }
    }
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process) {
        return std::wstring();
    }
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!EnumProcessModules(process.Get(), modules, sizeof(modules), &needed) ||
        needed < sizeof(HMODULE)) {
        return std::wstring();
    }
    if (GetModuleFileNameExW(process.Get(), modules[0], path, MAX_PATH) == 0) {
        return std::wstring();
    }
    path[MAX_PATH - 1] = L'\0';
    return path;
}

// Opens a process for ending it. SYNCHRONIZE lets the caller wait for the
// end it asked for; without it every wait fails at once.
UniqueHandle OpenForTermination(DWORD processId) {
    return UniqueHandle(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
}

}  // namespace

ResultCode LaunchProcess(const char16_t* program, const char16_t* parameters, bool hidden,
                         uint32_t waitMs) {
    if (program == nullptr || program[0] == u'\0') {
        return ERR_INVALID_PARAMETER;
    }
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = nullptr;
    info.lpVerb = nullptr;
    info.lpFile = Wide(program);
    info.lpParameters = parameters != nullptr ? Wide(parameters) : L"";
    info.lpDirectory = nullptr;
    info.nShow = hidden ? SW_HIDE : SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        return LastError();
    }
    UniqueHandle process(info.hProcess);  // null when the shell handed the file to a running program
    if (waitMs != 0 && process) {
        WaitForSingleObject(process.Get(), waitMs);
    }
    return RESULT_OK;
}

ResultCode KillProcessesByPath(const char16_t* name) {
    if (name == nullptr || name[0] == u'\0') {
        return ERR_INVALID_PARAMETER;
    }
    const wchar_t* wanted = Wide(name);
    const std::wstring bareName = BareFileName(wanted);
    const bool isFullPath = _wcsicmp(wanted, bareName.c_str()) != 0;

    EnablePrivilege(u"SeDebugPrivilege", true);

    DWORD processIds[1024];
    DWORD returned = 0;
    if (!EnumProcesses(processIds, sizeof(processIds), &returned)) {
        return LastError();
    }
    const DWORD self = GetCurrentProcessId();
    ResultCode result = RESULT_OK;
    const DWORD count = returned / sizeof(DWORD);
    for (DWORD i = 0; i < count; ++i) {
        const DWORD processId = processIds[i];
        // Ending ourselves would stop an installation half-way, so a name
        // that denotes the running program leaves it alone.
        if (processId == self) {
            continue;
        }
        const std::wstring path = ExecutablePath(processId);
        if (path.empty()) {
            continue;
        }
        bool matches = _wcsicmp(path.c_str(), wanted) == 0;
        if (!matches && !isFullPath) {
            matches = _wcsicmp(BareFileName(path.c_str()).c_str(), wanted) == 0;
        }
        if (!matches) {
            continue;
        }
        UniqueHandle process = OpenForTermination(processId);
        if (!process) {
            continue;
        }
        if (HWND window = FindProcessWindow(processId)) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            Sleep(500);
        }
        if (!TerminateProcess(process.Get(), 0)) {
            result = LastError();
        }
        const DWORD wait = WaitForSingleObject(process.Get(), 1000);
        if (wait == WAIT_OBJECT_0 || wait == WAIT_FAILED) {
            result = RESULT_OK;
        }
    }
    return result;
}

bool KillProcessById(uint32_t processId) {
    EnablePrivilege(u"SeDebugPrivilege", true);
    UniqueHandle process = OpenForTermination(processId);
    if (!process) {
        return false;
    }
    if (HWND window = FindProcessWindow(processId)) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.Get(), 500) == WAIT_OBJECT_0) {
            return true;
        }
    }
    TerminateProcess(process.Get(), 0);
    return WaitForSingleObject(process.Get(), 500) == WAIT_OBJECT_0;
}

bool EnablePrivilege(const char16_t* name, bool enable) {
    if (name == nullptr || name[0] == u'\0') {
        return false;
    }
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.Receive())) {
        return false;
    }
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    if (!LookupPrivilegeValueW(nullptr, Wide(name), &privileges.Privileges[0].Luid)) {
        return false;
    }
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof(privileges), nullptr,
                               nullptr)) {
        return false;
    }
    return GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

namespace {

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK MatchWindowOwner(HWND window, LPARAM context) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId) {
        return TRUE;
    }
    search->found = window;
    return FALSE;
}

}  // namespace

HWND FindProcessWindow(uint32_t processId) {
    // EnumWindows takes the list of top-level windows at once; walking it
    // with GetWindow can stop early, or never end, while other programs
    // create and destroy windows.
    WindowSearch search = {processId, nullptr};
    EnumWindows(MatchWindowOwner, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
