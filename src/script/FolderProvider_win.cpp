// The running system's folders and language.
#include <windows.h>
#include <shlobj.h>

#include "platform/WindowsVersion.h"
#include "script/FolderProvider.h"

namespace {

class WindowsFolderProvider : public FolderProvider {
public:
    bool IsWindows64() override { return ::IsWindows64(); }
    void SetFsRedirection(bool off) override { ::SetFsRedirection(off); }

    ResultCode FolderPath(int folder, std::u16string& path) override {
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
};

}  // namespace

// Never destroyed: objects destroyed at process end may still ask it.
FolderProvider& SystemFolders() {
    static WindowsFolderProvider* const provider = new WindowsFolderProvider();
    return *provider;
}
