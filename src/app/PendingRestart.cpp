/*
 * Reads the file operations left for the next restart from the Session Manager key.
 * PendingRestartOperationsSize asks only for the value's size. PendingRestartOperations reads the
 * whole value and parses it. Both give an empty answer (0, or no operations) when the key or the
 * value cannot be read.
 */
#include "app/PendingRestart.h"

#include <windows.h>

#include "sysutil/Handles.h"

uint32_t PendingRestartOperationsSize() {
    RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, nullptr, nullptr,
                         &size) != ERROR_SUCCESS) {
        return 0;
    }
    return size;
}

std::vector<PendingOperation> PendingRestartOperations() {
    RegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
        return {};
    }
    // The value may grow between the two reads: try again with the new size.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        DWORD type = 0;
        if (RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, &type, nullptr,
                             &size) != ERROR_SUCCESS ||
            type != REG_MULTI_SZ) {
            return {};
        }
        // One char16_t beyond the reported size, zero-filled, so the list ends in a terminator
        // even when the stored value lacks its final nul: 10 bytes give 6 elements.
        std::vector<char16_t> data(size / sizeof(char16_t) + 1, 0);
        DWORD got = static_cast<DWORD>((data.size()) * sizeof(char16_t));
        LONG rc = RegQueryValueExW(key.Get(), L"PendingFileRenameOperations", nullptr, &type,
                                   reinterpret_cast<BYTE*>(data.data()), &got);
        // The value grew since its size was asked; after four such tries the result is no
        // operations.
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return {};
        // `got` counts the bytes actually written, halved here to characters for the parser.
        return ParsePendingOperations(data.data(), got / sizeof(char16_t));
    }
    return {};
}
