#include <windows.h>

#include <string>
#include <vector>

#include "platform/WindowsVersion.h"
#include "sysutil/FileUtils.h"
#include "sysutil/ChangeJournal.h"
#include "sysutil/FileUtilsCommon_win.h"
#include "sysutil/Handles.h"

using namespace fileutil;

namespace {

// True when the text from the path's last '.' is ".exe" in any case.
bool HasExeExtension(const std::u16string& path) {
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos) {
        return false;
    }
    return _wcsicmp(Wide(path.c_str() + dot), L".exe") == 0;
}

// How long a registration may take. The actions after it (and the program
// the finish list starts) may depend on the server being registered, or on
// its file being free again, so the wait ends only with the registration;
// the limit keeps a server that never ends (an executable that ignores
// /regserver and opens its window) from holding the run up for good. A
// few seconds are not enough on a loaded or slow machine, where starting a
// process alone can take that long.
constexpr DWORD kRegistrationWaitMs = 60000;

std::u16string WindowsDirectory() {
    wchar_t directory[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return std::u16string();
    }
    return FromWide(std::wstring(directory, length));
}

}  // namespace

std::u16string RegisterServerCommandLine(const char16_t* path16, bool native64, bool reg) {
    const std::u16string path = path16 != nullptr ? path16 : u"";
    std::u16string command;
    if (HasExeExtension(path)) {
        // A self-registering executable.
        command = u"\"" + path + u"\"";
        command += reg ? u" /regserver" : u" /unregserver";
        return command;
    }
    // A 32-bit caller under WOW64 uses the 32-bit registration program unless
    // it asks for the native one with redirection switched off.
    command = WindowsDirectory();
    command += IsWow64() && !native64 ? u"\\SysWow64\\regsvr32.exe" : u"\\System32\\regsvr32.exe";
    if (!reg) {
        command += u" /u ";
    }
    command += u" /s \"" + path + u"\"";
    return command;
}

ResultCode RegisterServer(const char16_t* path, bool native64, bool reg) {
    if (IsEmpty(path)) {
        return ERR_INVALID_PARAMETER;
    }
    const std::u16string command = RegisterServerCommandLine(path, native64, reg);
    std::vector<wchar_t> commandLine(command.begin(), command.end());
    commandLine.push_back(L'\0');  // CreateProcessW may write into its command line

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return LastError();
    }
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    // A started registration counts as done; its exit code is not examined.
    WaitForSingleObject(processHandle.Get(), kRegistrationWaitMs);
    return RESULT_OK;
}

ResultCode SaveServerRegistration(const char16_t* path, bool native64, bool registeredBefore) {
    ChangeJournal* journal = ActiveChangeJournal();
    if (!journal || !path || !*path) return RESULT_OK;
    UndoRecord record;
    record.kind = UNDO_SERVER_REGISTRATION;
    record.change = registeredBefore ? UNDO_CHANGE_REMOVE : UNDO_CHANGE_WRITE;
    record.numbers = {native64 ? 1u : 0u, registeredBefore ? 1u : 0u};
    record.texts = {path};
    return journal->Append(record);
}

ResultCode UndoServerRegistration(const UndoRecord& record) {
    const std::u16string& path = record.Text(0);
    if (path.empty()) return ERR_BAD_DATA;
    // A file that is not there (never made, or gone already) has nothing
    // to register or unregister.
    if (GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.c_str())) == INVALID_FILE_ATTRIBUTES)
        return RESULT_OK;
    return RegisterServer(path.c_str(), record.Number(0) != 0, record.Number(1) != 0);
}
