/*
 * Maps root-key names to predefined handle values and computes the access masks, key prefixes and
 * string counts that the Windows registry code uses. Each function works only on its arguments.
 */
#include "sysutil/RegistryOpsCore.h"

namespace {

struct RootName {
    const char16_t* name;
    uint32_t value;
};

const RootName kRootNames[] = {
    {u"HKEY_CLASSES_ROOT", REGISTRY_ROOT_CLASSES_ROOT},
    {u"HKEY_CURRENT_USER", REGISTRY_ROOT_CURRENT_USER},
    {u"HKEY_LOCAL_MACHINE", REGISTRY_ROOT_LOCAL_MACHINE},
    {u"HKEY_USERS", REGISTRY_ROOT_USERS},
    {u"HKEY_CURRENT_CONFIG", REGISTRY_ROOT_CURRENT_CONFIG},
};

}  // namespace

uint32_t RegistryRootValue(const std::u16string& name) {
    for (const RootName& root : kRootNames)
        if (name == root.name) return root.value;
    return 0;
}

uint32_t RegistryAccessMask(bool write, int32_t key64, bool windows64) {
    uint32_t mask = write ? REGISTRY_ALL_ACCESS : REGISTRY_READ_ACCESS;
    // Example: writing in the 32-bit view on 64-bit Windows gives 0xF003F | 0x200 = 0xF023F.
    if (windows64) mask |= key64 != 0 ? REGISTRY_VIEW_64 : REGISTRY_VIEW_32;
    return mask;
}

uint32_t RegistryDeleteMask(int32_t key64) {
    return REGISTRY_ALL_ACCESS | (key64 != 0 ? REGISTRY_VIEW_64 : REGISTRY_VIEW_32);
}

bool RegistryKeyPrefixes(const std::u16string& subKey, std::vector<std::u16string>& prefixes) {
    prefixes.clear();
    for (size_t i = 0; i < subKey.size(); ++i) {
        if (subKey[i] != u'\\') continue;
        // Index 0 is checked before anything is pushed, so prefixes is still empty when false is
        // returned.
        if (i == 0) return false;
        prefixes.push_back(subKey.substr(0, i));
    }
    prefixes.push_back(subKey);
    return true;
}

uint32_t RegistryStringCount(uint32_t bytes) {
    // Example: 6 bytes (two characters and a terminator) give 4.
    return bytes == 0 ? 0 : bytes / 2 + 1;
}
