// Loading the package resource from the program's own executable.
#include "package/PackageResource.h"

#include <new>

#include <windows.h>

bool LoadPackageResource(uint16_t resourceName, std::vector<uint8_t>& data) {
    data.clear();
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(resourceName),
                               MAKEINTRESOURCEW(PACKAGE_RESOURCE_TYPE));
    if (!info) return false;
    DWORD size = SizeofResource(module, info);
    if (size == 0) return false;
    // A module's resources need no release: they live as long as the module.
    HGLOBAL loaded = LoadResource(module, info);
    if (!loaded) return false;
    const void* bytes = LockResource(loaded);
    if (!bytes) return false;
    try {
        const uint8_t* first = static_cast<const uint8_t*>(bytes);
        data.assign(first, first + size);
    } catch (const std::bad_alloc&) {
        data.clear();
        return false;
    }
    return true;
}
