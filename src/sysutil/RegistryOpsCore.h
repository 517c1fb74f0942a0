#pragma once
// The pure decisions under the registry operations: which predefined key a
// root name stands for, which access mask a key open asks for, and how a
// sub-key path is walked when its keys are created. No system calls here, so
// the rules are checked on every build.
#include <cstdint>
#include <string>
#include <vector>

// Handle values of the five predefined root keys (as 32-bit values; on a
// 64-bit system the handle is the sign-extended value).
constexpr uint32_t REGISTRY_ROOT_CLASSES_ROOT = 0x80000000u;
constexpr uint32_t REGISTRY_ROOT_CURRENT_USER = 0x80000001u;
constexpr uint32_t REGISTRY_ROOT_LOCAL_MACHINE = 0x80000002u;
constexpr uint32_t REGISTRY_ROOT_USERS = 0x80000003u;
constexpr uint32_t REGISTRY_ROOT_CURRENT_CONFIG = 0x80000005u;

// Access masks, with the values the system gives them.
constexpr uint32_t REGISTRY_ALL_ACCESS = 0xF003Fu;   // KEY_ALL_ACCESS
constexpr uint32_t REGISTRY_READ_ACCESS = 0x20019u;  // KEY_READ
constexpr uint32_t REGISTRY_VIEW_64 = 0x100u;        // KEY_WOW64_64KEY
constexpr uint32_t REGISTRY_VIEW_32 = 0x200u;        // KEY_WOW64_32KEY

// The handle value of the root key named exactly (case-sensitive)
// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
// "HKEY_USERS" or "HKEY_CURRENT_CONFIG"; 0 (no key) for any other text.
uint32_t RegistryRootValue(const std::u16string& name);

// The access mask of a key open: full access for writing, read access
// otherwise; on 64-bit Windows the view is always chosen explicitly, the
// 64-bit one when key64 is non-zero and the 32-bit one when it is zero. On
// 32-bit Windows no view flag is added.
uint32_t RegistryAccessMask(bool write, int32_t key64, bool windows64);

// The access mask of a key deletion on 64-bit Windows: full access with the
// view flag (0xF013F for the 64-bit view, 0xF023F for the 32-bit one).
uint32_t RegistryDeleteMask(int32_t key64);

// The keys a write creates, in order: the prefix before each "\" and then the
// whole path ("A\B\C" gives "A", "A\B", "A\B\C"). Returns false, and leaves
// `prefixes` empty, when a prefix would be empty, i.e. when the path begins
// with "\": such a path names no key below the root.
bool RegistryKeyPrefixes(const std::u16string& subKey, std::vector<std::u16string>& prefixes);

// The character count a string read reports for a value of `bytes` bytes:
// 0 for an empty value, otherwise bytes / 2 + 1 (room for a terminator even
// when the stored text has none).
uint32_t RegistryStringCount(uint32_t bytes);
