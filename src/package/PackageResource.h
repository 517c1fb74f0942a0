#pragma once
// The package that the installer carries in its own executable.
#include <cstddef>
#include <cstdint>

// The resource type of the package.
constexpr uint16_t PACKAGE_RESOURCE_TYPE = 256;
// The resource name the installer's package is stored under.
constexpr uint16_t PACKAGE_RESOURCE_NAME = 170;

// Finds the resource of type PACKAGE_RESOURCE_TYPE and numeric name
// `resourceName` in the program's own module and gives its bytes where the
// system loaded them, without a copy: they stay valid as long as the module
// (for the program's own executable, the process). The system maps them
// from the file, so they cost no private memory however large the package.
// Fails, leaving `data` null and `size` 0, when the resource is missing,
// cannot be loaded or locked, or is empty. (Windows only.)
bool MapPackageResource(uint16_t resourceName, const uint8_t*& data, size_t& size);

// The package `packageName` as above and its information record beside it
// (PACKAGE_INFO_RESOURCE_NAME; `record` null and `recordSize` 0 when there
// is none: an installer of a packer that wrote none). Fails only without
// the package. (Windows only.)
bool MapPackageWithRecord(uint16_t packageName, const uint8_t*& data, size_t& size, const uint8_t*& record,
                          size_t& recordSize);

