// The temporary directory and the program's own path.
#include "app/TempNames.h"

bool TemporaryDirectory(std::u16string& out) {
    wchar_t buffer[MAX_PATH] = {};
    DWORD length = GetTempPathW(MAX_PATH, buffer);
    // A zero length means the call failed; a length of MAX_PATH or more is the size the path would
    // need, so the buffer holds no usable path.
    if (length == 0 || length >= MAX_PATH) return false;
    out.assign(reinterpret_cast<const char16_t*>(buffer), length);
    return true;
}

std::u16string ModulePath() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A count equal to MAX_PATH means the name was cut off to fit the buffer.
    if (n == 0 || n >= MAX_PATH) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(path), n);
}
