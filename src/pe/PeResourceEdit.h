#pragma once
// Changes of a resource tree that the packer makes for a built installer:
// a resource whose bytes it made itself, and the removal of a whole type.
#include <cstdint>

#include "pe/PeResourceTree.h"

// Resource types of the executable format.
constexpr uint32_t PE_RT_ICON = 3;
constexpr uint32_t PE_RT_RCDATA = 10;
constexpr uint32_t PE_RT_GROUP_ICON = 14;
constexpr uint32_t PE_RT_VERSION = 16;

// Makes `bytes` the only resource of `type` and numeric `name`: any earlier
// one of that type and name is dropped, and the new leaf takes the language
// of the first dropped leaf (`language` when there was none). The bytes
// must stay valid until the tree is written. Returns the language used.
uint32_t PutMemoryResource(PeResourceDirectory& root, uint32_t type, uint32_t name, uint32_t language,
                       const uint8_t* bytes, uint32_t size);

// Drops every resource of numeric `type`.
void RemovePeResourceType(PeResourceDirectory& root, uint32_t type);
