#pragma once
// Lays a resource tree out as the bytes of a resource section that starts
// at a given RVA: first every directory table (level by level), then the
// data records, then the names, then the leaves' bytes, each on an 8-byte
// boundary, and the package's bytes last so that they can be streamed in
// without knowing their size beforehand.
#include <cstdint>
#include <vector>

#include "ResultCode.h"
#include "pe/PeResourceTree.h"

// Bytes of a leaf to copy from the source image into the section.
struct PeResourceCopy {
    uint64_t sourceOffset;
    uint32_t size;
    uint32_t sectionOffset;
};

struct PeResourceLayout {
    std::vector<uint8_t> head;            // tables, data records and names
    std::vector<PeResourceCopy> copies;   // in ascending section order, after head
    uint32_t payloadOffset = 0;           // where the package starts (the end of all else)
    bool hasPayload = false;
    uint32_t payloadRecordOffset = 0;     // the package's data record within head
};

constexpr uint32_t PE_RESOURCE_DATA_ALIGNMENT = 8;

// ERR_BUFFER_TOO_SMALL when the section would not fit below 4 GiB.
ResultCode LayOutPeResources(const PeResourceDirectory& root, uint32_t sectionRva,
                             PeResourceLayout& layout);

// Writes the size of the package into its data record in `layout.head`.
void SetPayloadSize(PeResourceLayout& layout, uint32_t size);
