#pragma once
// Registry operations over UTF-16 texts. Every operation takes a
// `RegistryLocation`; on 64-bit Windows each key open selects the 64-bit or
// the 32-bit registry view explicitly from the location's key64 flag, on
// 32-bit Windows no view is selected and key64 changes nothing.
//
// While a run's transaction is open, every operation that changes the
// registry first saves what undoes the change (RegistryUndo.h); when that
// fails it makes no change and returns the saver's failure. With no
// transaction nothing is saved.
//
// Each operation returns a ResultCode: 0 on success, ERR_INVALID_PARAMETER
// for a null location, and the error of a failing registry function
// unchanged (2 when a key or value does not exist, 5 access denied, 6 the
// invalid-handle error for a null root, 234 ERROR_MORE_DATA).
#include <windows.h>

#include <cstdint>
#include <string>

#include "ResultCode.h"

// Root key, sub-key path, value name and view of one registry operation.
struct RegistryLocation {
    HKEY root = nullptr;         // one of the five predefined keys, or null
    std::u16string subKey;       // path below the root, components split by "\"
    std::u16string valueName;    // empty: the key's default value when writing
    int32_t key64 = 0;           // 1: 64-bit view, 0: 32-bit view (64-bit Windows)
};

// The predefined key named exactly "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
// "HKEY_LOCAL_MACHINE", "HKEY_USERS" or "HKEY_CURRENT_CONFIG"; null for any
// other text (the registry calls then fail with the invalid-handle error).
HKEY RegistryRootKey(const std::u16string& name);

// KEY_ALL_ACCESS for writing, KEY_READ for reading; on 64-bit Windows with
// KEY_WOW64_64KEY when key64 is non-zero and KEY_WOW64_32KEY when it is zero.
REGSAM RegistryAccessRights(bool write, int32_t key64);

// Sets one value, creating first every key of the path that does not exist
// yet, from the left. ERR_FAILED when the path begins with "\" (nothing is
// created). A write that fails part way leaves the keys created before the
// failing step in place.
ResultCode WriteRegistryValue(HKEY root, const std::u16string& subKey,
                              const std::u16string& valueName, DWORD type,
                              const void* data, DWORD size, int32_t key64);

// REG_SZ: the text with its terminating NUL, 2 * (length + 1) bytes.
ResultCode WriteRegistryString(const RegistryLocation* location, const std::u16string& text);
// REG_DWORD: 4 bytes, little-endian.
ResultCode WriteRegistryDword(const RegistryLocation* location, uint32_t value);
// REG_BINARY: the given bytes.
ResultCode WriteRegistryBinary(const RegistryLocation* location, const void* bytes, DWORD size);

// Deletes location.valueName under location.subKey. ERR_INVALID_PARAMETER for
// an empty value name; 2 when the key or the value does not exist.
ResultCode DeleteRegistryValue(const RegistryLocation* location);

// Deletes location.subKey with all its sub-keys (valueName is ignored).
// ERR_INVALID_PARAMETER for an empty sub-key; 2 when the key does not exist.
// Sub-keys deleted before a failure stay deleted; the result is then the
// error of the final deletion of the key itself.
ResultCode DeleteRegistryTree(const RegistryLocation* location);

// Deletes one key that has no sub-keys, in the chosen view on 64-bit Windows.
ResultCode DeleteRegistryKey(HKEY root, const std::u16string& subKey, int32_t key64);

// DeleteRegistryTree without saving what undoes it: for the undo itself,
// which puts back what the journal holds and must not add to it.
ResultCode DeleteRegistryTreeUnsaved(HKEY root, const std::u16string& subKey, int32_t key64);

// Reads a string value (its type is not examined) of at most 8192 bytes;
// a longer one gives ERROR_MORE_DATA. `count` (in: the capacity of `buffer`
// in characters; out: the characters needed) is set to 0 for an empty value
// and to bytes / 2 + 1 otherwise. With a null buffer only the count is
// reported (result 0); a buffer smaller than the count gives
// ERR_BUFFER_TOO_SMALL and is left alone. ERR_INVALID_PARAMETER for a null
// count.
ResultCode ReadRegistryString(const RegistryLocation* location, char16_t* buffer, uint32_t* count);
