// Finding the package resource in the program's own executable.
#include "package/PackageResource.h"

#include <windows.h>

#include "package/PackageInfo.h"

bool MapPackageResource(uint16_t resourceName, const uint8_t*& data, size_t& size) {
    data = nullptr;
    size = 0;
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(resourceName),
                               MAKEINTRESOURCEW(PACKAGE_RESOURCE_TYPE));
    if (!info) return false;
    DWORD length = SizeofResource(module, info);
    if (length == 0) return false;
    // A module's resources need no release: they live as long as the module.
    HGLOBAL loaded = LoadResource(module, info);
    if (!loaded) return false;
    const void* bytes = LockResource(loaded);
    if (!bytes) return false;
    data = static_cast<const uint8_t*>(bytes);
    size = length;
    return true;
}


bool MapPackageWithRecord(uint16_t packageName, const uint8_t*& data, size_t& size, const uint8_t*& record,
                          size_t& recordSize) {
    if (!MapPackageResource(PACKAGE_INFO_RESOURCE_NAME, record, recordSize)) record = nullptr;
    return MapPackageResource(packageName, data, size);
}
