// The temporary directory, the program's own path and free names.
#include "app/TempNames.h"

#include <cstdlib>

uint32_t DrawNameNumber(uint32_t (*draw)()) {
    return draw ? draw() : static_cast<uint32_t>(std::rand());
}

bool IsNameTaken(DWORD error, const std::u16string& name) {
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return true;
    return GetFileAttributesW(reinterpret_cast<const wchar_t*>(name.c_str())) !=
           INVALID_FILE_ATTRIBUTES;
}

bool TemporaryDirectory(std::u16string& out) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetTempPathW(MAX_PATH, buffer);
    if (length == 0 || length >= MAX_PATH) return false;
    out.assign(reinterpret_cast<const char16_t*>(buffer), length);
    return true;
}

std::u16string ModulePath() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(path), n);
}
