// The running system's folders and language.
#include <windows.h>
#include <shlobj.h>

#include "platform/SystemLibrary.h"
#include "platform/WindowsVersion.h"
#include "script/FolderProvider.h"

namespace {

// FOLDERID_UserProgramFiles, {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}.
const GUID kUserProgramFiles = {0x5CD7AEE2, 0x2219, 0x4A67, {0xB8, 0x5D, 0x6C, 0x9C, 0xE1, 0x56, 0x60, 0xCB}};

using KnownFolderPathFunction = HRESULT(WINAPI*)(REFGUID, DWORD, HANDLE, PWSTR*);

// The user's program folder as the system knows it (Windows 7 and later),
// created if missing. A failing call's code; E_NOTIMPL where the system
// has no known folders.
ResultCode KnownUserProgramFiles(std::u16string& path) {
    const KnownFolderPathFunction known =
        SystemFunction<KnownFolderPathFunction>(L"shell32.dll", "SHGetKnownFolderPath");
    if (!known) return static_cast<ResultCode>(E_NOTIMPL);
    PWSTR text = nullptr;
    const DWORD kCreate = 0x00008000;  // KF_FLAG_CREATE
    const HRESULT hr = known(kUserProgramFiles, kCreate, nullptr, &text);
    if (SUCCEEDED(hr) && text) path.assign(reinterpret_cast<const char16_t*>(text));
    // The system's buffer is freed on every path that got one.
    if (text) CoTaskMemFree(text);
    if (FAILED(hr)) return static_cast<ResultCode>(hr);
    return path.empty() || path.size() > MAX_PATH ? static_cast<ResultCode>(E_FAIL) : RESULT_OK;
}

class WindowsFolderProvider : public FolderProvider {
public:
    bool IsWindows64() override { return ::IsWindows64(); }
    void SetFsRedirection(bool off) override { ::SetFsRedirection(off); }

    ResultCode FolderPath(int folder, std::u16string& path) override {
        if (folder == FOLDER_USER_PROGRAM_FILES) {
            std::u16string known;
            if (KnownUserProgramFiles(known) == RESULT_OK) {
                path = known;
                return RESULT_OK;
            }
            // Older systems: the same place below the local application
            // data, made as the system would make it.
            std::u16string local;
            const ResultCode rc = FolderPath(FOLDER_LOCAL_APPDATA, local);
            if (rc != RESULT_OK) return rc;
            if (local.empty() || local.back() != u'\\') local.push_back(u'\\');
            local += u"Programs";
            if (local.size() > MAX_PATH) return static_cast<ResultCode>(E_FAIL);
            if (!CreateDirectoryW(reinterpret_cast<const wchar_t*>(local.c_str()), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS)
                return GetLastError();
            path = local;
            return RESULT_OK;
        }
        wchar_t buffer[MAX_PATH + 1] = {};
        // The default location, not a redirected one; created if missing.
        HRESULT hr = SHGetFolderPathW(nullptr, folder | CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_UNEXPAND,
                                      nullptr, SHGFP_TYPE_DEFAULT, buffer);
        if (FAILED(hr)) return static_cast<ResultCode>(hr);
        buffer[MAX_PATH] = 0;
        path.assign(reinterpret_cast<const char16_t*>(buffer));
        return RESULT_OK;
    }

    ResultCode ProgramPath(std::u16string& path) override {
        wchar_t buffer[MAX_PATH + 1] = {};
        DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        if (n == 0) return GetLastError();
        // Older systems leave a cut name unterminated.
        buffer[n < MAX_PATH ? n : MAX_PATH] = 0;
        path.assign(reinterpret_cast<const char16_t*>(buffer));
        return RESULT_OK;
    }

    uint16_t SystemDefaultLangId() override { return GetSystemDefaultLangID(); }
    uint16_t UserInterfaceLangId() override { return GetUserDefaultUILanguage(); }
};

}  // namespace

// Never destroyed: objects destroyed at process end may still ask it.
FolderProvider& SystemFolders() {
    static WindowsFolderProvider* const provider = new WindowsFolderProvider();
    return *provider;
}
