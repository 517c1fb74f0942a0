/*
 * Implements the Windows test helpers. BuiltFile finds files next to the running executable.
 * ReadText and WriteText move whole files as bytes. Helper owns a started process and ends it if
 * it is still running when destroyed. PendingOperations reads the registry's
 * PendingFileRenameOperations multi-string as from/to pairs, and SimulateRestart runs
 * "wineboot.exe -r" so that those operations are carried out.
 */
#include "SysutilWinTest.h"

#include <cwctype>

namespace systest {

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

std::wstring StripNtPrefix(std::wstring path) {
    if (!path.empty() && path[0] == L'!') path.erase(0, 1);
    if (path.compare(0, 4, L"\\??\\") == 0) path.erase(0, 4);
    return path;
}

}  // namespace

std::wstring BuiltFile(const wchar_t* name) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self);
    // If there is no backslash, npos + 1 wraps to 0 and the whole text is erased, so only `name`
    // is returned.
    path.erase(path.find_last_of(L'\\') + 1);
    return path + name;
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadText(const std::wstring& path) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    // A file that cannot be opened gives this marker text instead of an empty string, so test
    // output shows the failure.
    if (!file) return "<unreadable>";
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    // Reading stops at end of file, where read is 0, or on a failed read. Either way, the bytes
    // read so far are kept.
    while (ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    return text;
}

bool WriteText(const std::wstring& path, const std::string& text) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // CREATE_ALWAYS truncates any existing file. The call succeeds only if one WriteFile call
    // writes every byte.
    return file && WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written,
                             nullptr) && written == text.size();
}

Helper::~Helper() {
    // Only a process that is still running is killed, with exit code 1. The wait lets the process
    // fully end before its handle closes.
    if (process_ && !WaitEnded(0)) {
        TerminateProcess(process_.Get(), 1);
        WaitForSingleObject(process_.Get(), EndedProcessWait());
    }
}

bool Helper::Start(const std::wstring& exe, const std::wstring& arguments) {
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command-line buffer, so it gets a mutable string that
    // starts with the quoted program path.
    if (!CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return false;
    // The thread handle is not needed and is closed at once. Only the process handle and id are
    // kept.
    CloseHandle(info.hThread);
    process_.Reset(info.hProcess);
    id_ = info.dwProcessId;
    return true;
}

bool Helper::WaitEnded(DWORD ms) const {
    return WaitForSingleObject(process_.Get(), ms) == WAIT_OBJECT_0;
}

DWORD Helper::ExitCode() const {
    DWORD code = 0;
    // If the call fails, 0 is returned. While the process runs, the system reports STILL_ACTIVE.
    GetExitCodeProcess(process_.Get(), &code);
    return code;
}

std::vector<PendingOperation> PendingOperations() {
    std::vector<PendingOperation> operations;
    RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS)
        return operations;
    DWORD type = 0;
    DWORD size = 0;
    // The first query only learns the size. A missing key or value gives an empty list.
    if (RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, &type, nullptr,
                         &size) != ERROR_SUCCESS)
        return operations;
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
    if (RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return operations;
    // Pairs of texts; an empty second text means "delete".
    std::vector<std::wstring> texts;
    const size_t count = size / sizeof(wchar_t);
    size_t start = 0;
    // Splits the data at every NUL. Text after the last NUL is dropped. For example, "X\0\0\0"
    // gives texts "X", "" and "", which is one pair that deletes X.
    for (size_t i = 0; i < count; ++i) {
        if (data[i] == L'\0') {
            texts.emplace_back(&data[start], i - start);
            start = i + 1;
        }
    }
    // Texts are taken two at a time. An unpaired last text is ignored.
    for (size_t i = 0; i + 1 < texts.size(); i += 2) {
        if (texts[i].empty()) break;  // the list's final terminator
        operations.push_back({StripNtPrefix(texts[i]), StripNtPrefix(texts[i + 1])});
    }
    return operations;
}

std::vector<PendingOperation> PendingOperationsUnder(const std::wstring& directory) {
    const std::wstring prefix = Lower(directory);
    auto under = [&](const std::wstring& path) {
        // The match is a case-insensitive text prefix, so "C:\Temp" also matches "C:\Temp2\a".
        // Empty targets, which mean deletes, never match.
        return !path.empty() && Lower(path).compare(0, prefix.size(), prefix) == 0;
    };
    std::vector<PendingOperation> selected;
    for (const PendingOperation& op : PendingOperations())
        if (under(op.from) || under(op.to)) selected.push_back(op);
    return selected;
}

bool SimulateRestart() {
    // A writable array, because CreateProcessW may modify its command line.
    wchar_t command[] = L"wineboot.exe -r";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return false;
    CloseHandle(info.hThread);
    UniqueHandle process(info.hProcess);
    // True only if wineboot ends within two minutes. Its exit code is not checked.
    return WaitForSingleObject(process.Get(), 120000) == WAIT_OBJECT_0;
}

}  // namespace systest
