#pragma once
// The package that the installer carries in its own executable.
#include <cstdint>
#include <vector>

// The resource type of the package.
constexpr uint16_t PACKAGE_RESOURCE_TYPE = 256;
// The resource name the installer's package is stored under.
constexpr uint16_t PACKAGE_RESOURCE_NAME = 170;

// Copies the resource of type PACKAGE_RESOURCE_TYPE and numeric name
// `resourceName` from the program's own module into `data` (replaced).
// Fails, leaving `data` empty, when the resource is missing, cannot be
// loaded or locked, is empty, or the copy cannot be allocated. (Windows only.)
bool LoadPackageResource(uint16_t resourceName, std::vector<uint8_t>& data);
