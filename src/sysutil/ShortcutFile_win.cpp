// Shell links through the shell's link object (COM).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>
#include <string>

#include "sysutil/DirectoryUtils.h"
#include "sysutil/FileUndo.h"
#include "sysutil/Handles.h"
#include "sysutil/ShortcutFile.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to Win32 as wchar_t");

namespace {

// Longest link directory and link file, in characters with the terminator;
// longer texts are cut.
constexpr size_t kDirectoryChars = MAX_PATH;
constexpr size_t kLinkFileChars = 500;

const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

std::wstring Text(const char16_t* text) { return text ? std::wstring(W(text)) : std::wstring(); }

void CutTo(std::wstring& text, size_t chars) {
    if (text.size() >= chars) text.resize(chars - 1);
}

// The extension of the text's file name as _wsplitpath takes it: from the
// last '.' after the last path separator, or empty.
std::wstring Extension(const std::wstring& path) {
    size_t nameStart = path.find_last_of(L"\\/");
    nameStart = nameStart == std::wstring::npos ? 0 : nameStart + 1;
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot < nameStart) return std::wstring();
    return path.substr(dot);
}

}  // namespace

ResultCode CreateShortcutFile(int csidl, const char16_t* subfolder, const char16_t* name,
                              const char16_t* target, const char16_t* icon, int iconIndex,
                              const char16_t* arguments) {
    wchar_t folder[MAX_PATH] = {};
    SetLastError(ERROR_SUCCESS);
    if (!SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE)) {
        DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? error : ERROR_PATH_NOT_FOUND;
    }

    // The link directory ends with a backslash, so that every level of the
    // subfolder is created as a directory, also one named like 'Product 1.0'.
    std::wstring directory = folder;
    std::wstring sub = Text(subfolder);
    if (!sub.empty()) directory += L"\\" + sub;
    CutTo(directory, kDirectoryChars - 1);
    if (directory.empty() || directory.back() != L'\\') directory += L'\\';
    ResultCode rc = CreateDirectoryTree(reinterpret_cast<const char16_t*>(directory.c_str()));
    if (rc != RESULT_OK) return rc;

    std::wstring linkFile = directory + Text(name);
    if (_wcsicmp(Extension(linkFile).c_str(), L".lnk") != 0) linkFile += L".lnk";
    CutTo(linkFile, kLinkFileChars);

    std::wstring targetText = Text(target);
    size_t lastSlash = targetText.rfind(L'\\');
    std::wstring workingDirectory = lastSlash == std::wstring::npos ? targetText : targetText.substr(0, lastSlash);
    std::wstring iconFile = icon && icon[0] ? Text(icon) : targetText;

    CoInitScope com;
    if (FAILED(com.Result())) return RESULT_OK;
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                link.ReceiveVoid()))) {
        return RESULT_OK;
    }
    // The link's own answers are not looked at: what matters is the file.
    link->SetPath(targetText.c_str());
    link->SetWorkingDirectory(workingDirectory.c_str());
    link->SetShowCmd(SW_SHOW);
    link->SetIconLocation(iconFile.c_str(), iconIndex);
    if (arguments && arguments[0]) link->SetArguments(W(arguments));
    ComPtr<IPersistFile> file;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid()))) {
        // The link object writes into an existing file: its backup is a copy.
        rc = SaveFileBeforeChange(std::u16string(reinterpret_cast<const char16_t*>(linkFile.c_str())),
                                  UNDO_CHANGE_WRITE, true);
        if (rc != RESULT_OK) return rc;
        file->Save(linkFile.c_str(), TRUE);
    }
    return RESULT_OK;
}
