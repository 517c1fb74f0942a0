#include "platform/SystemLibrary.h"

#include <cwchar>

namespace {

// Flags of SetDefaultDllDirectories and LoadLibraryExW; older SDK headers
// lack them, and Windows 7 has them only with its DLL-search update.
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// True when the system takes kSearchSystem32: it then has
// SetDefaultDllDirectories, which came with the flag.
bool SystemKnowsSearchFlags() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel != nullptr && GetProcAddress(kernel, "SetDefaultDllDirectories") != nullptr;
}

}  // namespace

void LimitDllSearchToSystemDirectory() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return;
    auto setDirectories = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDirectories != nullptr) setDirectories(kSearchSystem32);
}

HMODULE LoadSystemLibrary(const wchar_t* fileName) {
    if (fileName == nullptr || fileName[0] == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (SystemKnowsSearchFlags()) {
        return LoadLibraryExW(fileName, nullptr, kSearchSystem32);
    }
    // Without the flag: the full path in the system directory, so that no
    // search takes place at all.
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    const size_t nameLength = wcslen(fileName);
    if (length == 0 || length + 1 + nameLength >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    path[length] = L'\\';
    wmemcpy(path + length + 1, fileName, nameLength + 1);
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC SystemFunctionAddress(const wchar_t* fileName, const char* name) {
    HMODULE module = LoadSystemLibrary(fileName);
    return module != nullptr ? GetProcAddress(module, name) : nullptr;
}
