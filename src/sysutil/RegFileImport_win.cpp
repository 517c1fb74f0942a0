#include "sysutil/RegFileImport.h"

#include <windows.h>

#include <string>

#include "platform/WindowsVersion.h"
#include "sysutil/ProcessUtils.h"
#include "sysutil/RegistryUndo.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the system as wchar_t");

ResultCode RegistryEditorPath(int32_t key64, char16_t* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return ERR_INVALID_PARAMETER;
    buffer[0] = u'\0';
    wchar_t directory[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(directory, MAX_PATH);
    if (length == 0) return GetLastError();
    if (length >= MAX_PATH) return ERR_BUFFER_TOO_SMALL;
    std::u16string editor(reinterpret_cast<const char16_t*>(directory), length);
    if (!editor.empty() && editor.back() == u'\\') editor.pop_back();
    // The editor in the windows directory is the native one; on 64-bit
    // Windows the 32-bit editor, which writes to the 32-bit view, lives in
    // SysWOW64.
    editor += (IsWindows64() && key64 == 0) ? u"\\SysWOW64\\regedit.exe" : u"\\regedit.exe";
    if (editor.size() >= capacity) return ERR_BUFFER_TOO_SMALL;
    editor.copy(buffer, editor.size());
    buffer[editor.size()] = u'\0';
    return RESULT_OK;
}

ResultCode ImportRegFile(const char16_t* path, int32_t key64) {
    if (path == nullptr || path[0] == u'\0') return ERR_INVALID_PARAMETER;
    char16_t editor[MAX_PATH] = {};
    ResultCode rc = RegistryEditorPath(key64, editor, MAX_PATH);
    if (rc != RESULT_OK) return rc;
    // What the script is about to change is saved while the registry is
    // still as it was; the editor itself saves nothing.
    rc = SaveRegFileBeforeImport(path, key64);
    if (rc != RESULT_OK) return rc;
    // Quoted: unquoted, the editor would take 'C:\Program' of a path with
    // spaces as the file and import nothing, and the run would still count
    // as a success since the editor's exit code says nothing.
    std::u16string parameters = u"/s \"";
    parameters += path;
    parameters += u"\"";
    return LaunchProcess(editor, parameters.c_str(), true, INFINITE);
}
