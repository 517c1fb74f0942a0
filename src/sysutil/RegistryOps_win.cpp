/*
 * Carries out the registry operations with the Windows registry functions. Each operation that
 * changes the registry first calls the matching RegistryUndo saver and returns that saver's
 * failure before touching the registry; the Unsaved variants skip the saver. Key opens take their
 * mask from RegistryAccessRights, so on 64-bit Windows the view follows key64. Every key deletion
 * goes through DeleteKeyUnsaved, and tree deletion recurses on itself one sub-key at a time.
 */
#include "sysutil/RegistryOps.h"

#include <cstring>
#include <vector>

#include "platform/WindowsVersion.h"
#include "sysutil/Handles.h"
#include "sysutil/RegistryOpsCore.h"
#include "sysutil/RegistryUndo.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the system as wchar_t");

namespace {

// Longest value a string read takes; a longer one gives ERROR_MORE_DATA.
constexpr DWORD kReadBufferBytes = 8192;
// Sub-key names met while deleting a tree; the registry allows 255 characters.
constexpr DWORD kKeyNameChars = 260;

const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

LSTATUS OpenKey(HKEY root, const std::u16string& subKey, REGSAM rights, RegKey& key) {
    return RegOpenKeyExW(root, W(subKey), 0, rights, key.Receive());
}

// Converts a looked-up address to the function's own type.
template <typename Function>
Function ProcAs(FARPROC address) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

typedef LSTATUS(WINAPI* RegDeleteKeyExWFunction)(HKEY, LPCWSTR, REGSAM, DWORD);

// Deletes one key without saving anything. On 32-bit Windows it uses RegDeleteKeyW, which has no
// view choice; on 64-bit Windows it uses RegDeleteKeyExW with the view mask of RegistryDeleteMask.
// Either call deletes only a key that has no sub-keys.
ResultCode DeleteKeyUnsaved(HKEY root, const std::u16string& subKey, int32_t key64) {
    if (!IsWindows64()) return static_cast<ResultCode>(RegDeleteKeyW(root, W(subKey)));

    // Looked up on every call: the view-aware deletion is missing from the
    // oldest 64-bit systems.
    ModuleHandle advapi(LoadLibraryW(L"Advapi32.dll"));
    // A failure to load the library or to find the function is returned as the system's error.
    if (!advapi) return GetLastError();
    FARPROC address = GetProcAddress(advapi.Get(), "RegDeleteKeyExW");
    if (address == nullptr) return GetLastError();
    auto deleteKeyEx = ProcAs<RegDeleteKeyExWFunction>(address);
    return static_cast<ResultCode>(deleteKeyEx(root, W(subKey), RegistryDeleteMask(key64), 0));
}

}  // namespace

// Example: "HKEY_LOCAL_MACHINE" gives 0x80000002, which on 64-bit Windows becomes the handle
// 0xFFFFFFFF80000002.
HKEY RegistryRootKey(const std::u16string& name) {
    uint32_t value = RegistryRootValue(name);
    if (value == 0) return nullptr;
    // Predefined keys are sign-extended 32-bit values, as the system's own
    // definitions make them.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(value)));
}

REGSAM RegistryAccessRights(bool write, int32_t key64) {
    return RegistryAccessMask(write, key64, IsWindows64());
}

// The path is checked before anything is saved, so a path starting with "\" neither saves nor
// creates anything. The save comes before the first key is created, while the registry still holds
// its old state.
ResultCode WriteRegistryValue(HKEY root, const std::u16string& subKey,
                              const std::u16string& valueName, DWORD type,
                              const void* data, DWORD size, int32_t key64) {
    const REGSAM rights = RegistryAccessRights(true, key64);
    std::vector<std::u16string> prefixes;
    if (!RegistryKeyPrefixes(subKey, prefixes)) return ERR_FAILED;
    const ResultCode saved = SaveRegistryValueBeforeChange(root, subKey, valueName, key64, UNDO_CHANGE_WRITE);
    if (saved != RESULT_OK) return saved;

    for (const std::u16string& prefix : prefixes) {
        RegKey key;
        // An existing prefix is only opened to test it, and creation is tried only when the open
        // fails: for "A\B" with "A" present, only "A\B" is created.
        if (OpenKey(root, prefix, rights, key) == ERROR_SUCCESS) continue;
        LSTATUS rc = RegCreateKeyExW(root, W(prefix), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     rights, nullptr, key.Receive(), nullptr);
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    }

    RegKey key;
    // The full path is opened again to set the value, because each handle of the loop ends with
    // its iteration.
    LSTATUS rc = OpenKey(root, subKey, rights, key);
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    rc = RegSetValueExW(key.Get(), W(valueName), 0, type, static_cast<const BYTE*>(data), size);
    return static_cast<ResultCode>(rc);
}

ResultCode WriteRegistryString(const RegistryLocation* location, const std::u16string& text) {
    if (location == nullptr) return ERR_INVALID_PARAMETER;
    // The byte count must fit the registry's 32-bit size.
    if (text.size() >= 0x7FFFFFFFu / sizeof(char16_t)) return ERR_INVALID_PARAMETER;
    const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    return WriteRegistryValue(location->root, location->subKey, location->valueName, REG_SZ,
                              text.c_str(), size, location->key64);
}

ResultCode WriteRegistryDword(const RegistryLocation* location, uint32_t value) {
    if (location == nullptr) return ERR_INVALID_PARAMETER;
    // Example: 0x12345678 is stored as 78 56 34 12.
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return WriteRegistryValue(location->root, location->subKey, location->valueName, REG_DWORD,
                              bytes, sizeof(bytes), location->key64);
}

ResultCode WriteRegistryBinary(const RegistryLocation* location, const void* bytes, DWORD size) {
    if (location == nullptr) return ERR_INVALID_PARAMETER;
    return WriteRegistryValue(location->root, location->subKey, location->valueName, REG_BINARY,
                              bytes, size, location->key64);
}

ResultCode DeleteRegistryValue(const RegistryLocation* location) {
    // An empty name is refused, so this never deletes the default value.
    if (location == nullptr || location->valueName.empty()) return ERR_INVALID_PARAMETER;
    const ResultCode saved = SaveRegistryValueBeforeChange(location->root, location->subKey,
                                                           location->valueName, location->key64,
                                                           UNDO_CHANGE_REMOVE);
    if (saved != RESULT_OK) return saved;
    RegKey key;
    LSTATUS rc = OpenKey(location->root, location->subKey,
                         RegistryAccessRights(true, location->key64), key);
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    return static_cast<ResultCode>(RegDeleteValueW(key.Get(), W(location->valueName)));
}

ResultCode DeleteRegistryKey(HKEY root, const std::u16string& subKey, int32_t key64) {
    // The whole tree below the key is saved, though only the key itself is deleted here.
    const ResultCode saved = SaveRegistryTreeBeforeDelete(root, subKey, key64);
    if (saved != RESULT_OK) return saved;
    return DeleteKeyUnsaved(root, subKey, key64);
}

ResultCode DeleteRegistryTree(const RegistryLocation* location) {
    if (location == nullptr || location->subKey.empty()) return ERR_INVALID_PARAMETER;
    const ResultCode saved = SaveRegistryTreeBeforeDelete(location->root, location->subKey,
                                                          location->key64);
    if (saved != RESULT_OK) return saved;
    return DeleteRegistryTreeUnsaved(location->root, location->subKey, location->key64);
}

// The direct deletion is tried first and succeeds for a key without sub-keys. Otherwise the
// sub-keys are deleted depth first and the key last, and that last deletion's result is returned
// whatever happened to the children.
ResultCode DeleteRegistryTreeUnsaved(HKEY root, const std::u16string& subKey, int32_t key64) {
    if (subKey.empty()) return ERR_INVALID_PARAMETER;
    if (DeleteKeyUnsaved(root, subKey, key64) == RESULT_OK) return RESULT_OK;

    const REGSAM rights = RegistryAccessRights(true, key64);
    RegKey key;
    LSTATUS rc = OpenKey(root, subKey, rights, key);
    if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);

    std::u16string parent = subKey;
    // Children are named by their full path from the root: for "A", a child "X" becomes "A\X".
    if (parent.back() != u'\\') parent += u'\\';

    // Always the first sub-key: each one is gone before the next is asked
    // for, and the key is reopened so that the enumeration starts afresh.
    for (;;) {
        wchar_t name[kKeyNameChars];
        // On input, the buffer size in characters; on output, the name's length without its
        // terminator.
        DWORD length = kKeyNameChars;
        if (RegEnumKeyExW(key.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        const std::u16string child = parent + std::u16string(reinterpret_cast<const char16_t*>(name), length);
        // A child that cannot be deleted ends the loop, since index 0 would otherwise return the
        // same child again and again.
        if (DeleteRegistryTreeUnsaved(root, child, key64) != RESULT_OK) break;
        if (OpenKey(root, subKey, rights, key) != ERROR_SUCCESS) break;
    }
    key.Reset();
    return DeleteKeyUnsaved(root, subKey, key64);
}

ResultCode ReadRegistryString(const RegistryLocation* location, char16_t* buffer, uint32_t* count) {
    if (location == nullptr || count == nullptr) return ERR_INVALID_PARAMETER;

    // The value is read into this local buffer first, so its size is known before the caller's
    // buffer is touched.
    BYTE data[kReadBufferBytes] = {};
    DWORD size = kReadBufferBytes;
    {
        RegKey key;
        LSTATUS rc = OpenKey(location->root, location->subKey,
                             RegistryAccessRights(false, location->key64), key);
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
        // The type is not asked for, so a number or binary value is returned as characters too.
        rc = RegQueryValueExW(key.Get(), W(location->valueName), nullptr, nullptr, data,
                              &size);
        if (rc != ERROR_SUCCESS) return static_cast<ResultCode>(rc);
    }

    // Example: the 6-byte value "ab" with its terminator needs 4 characters; 8 bytes of the buffer
    // are zeroed and 6 are copied.
    const uint32_t needed = RegistryStringCount(size);
    if (buffer == nullptr) {
        *count = needed;
        return RESULT_OK;
    }
    // The capacity is read before count is overwritten with the need, and the caller gets the need
    // back even on failure.
    const uint32_t capacity = *count;
    *count = needed;
    // A value of 0 bytes needs 0 characters, so nothing, not even a terminator, is written into
    // the buffer.
    if (capacity < needed) return ERR_BUFFER_TOO_SMALL;
    // needed characters always hold the value's bytes and a terminator.
    std::memset(buffer, 0, needed * sizeof(char16_t));
    std::memcpy(buffer, data, size);
    return RESULT_OK;
}
