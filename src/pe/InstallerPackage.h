#pragma once
// Finds the package inside a built installer, for tools that read an
// installer's package from the file without running it.
#include <cstddef>
#include <cstdint>

#include "ResultCode.h"

// The file range of the package resource (type PACKAGE_RESOURCE_TYPE, name
// PACKAGE_RESOURCE_NAME) of the executable in `data`. ERR_BAD_DATA when the
// bytes are not a PE32 or PE32+ image or its resource tree is damaged;
// ERR_NOT_FOUND when the image carries no package.
ResultCode LocateInstallerPackage(const uint8_t* data, size_t size, uint64_t& offset, uint32_t& length);

// The file range of the resource of type PACKAGE_RESOURCE_TYPE and numeric
// name `name` (the package information record, say), with the same results.
ResultCode LocateInstallerResource(const uint8_t* data, size_t size, uint16_t name, uint64_t& offset,
                                   uint32_t& length);
