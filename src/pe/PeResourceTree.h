#pragma once
// The resource tree of a Windows executable, read into memory so that the
// packer can add the package to it and write it out again. Leaves do not
// hold their bytes: they point at them in the image they came from, or say
// that the bytes are the package, streamed in after everything else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ResultCode.h"
#include "pe/PeImage.h"

struct PeResourceEntry;

struct PeResourceDirectory {
    uint32_t characteristics = 0;
    uint32_t timeDateStamp = 0;
    uint16_t majorVersion = 0;
    uint16_t minorVersion = 0;
    // Named entries first, then numeric ones in ascending order: the loader
    // finds entries by binary search.
    std::vector<PeResourceEntry> entries;
};

struct PeResourceEntry {
    bool named = false;
    uint32_t id = 0;           // when not named
    std::u16string name;       // when named
    bool isDirectory = false;
    PeResourceDirectory directory;  // when a directory
    // A leaf: where its bytes lie in the source image, and its record.
    uint64_t dataOffset = 0;
    uint32_t dataSize = 0;
    uint32_t codePage = 0;
    uint32_t reserved = 0;
    bool payload = false;      // the bytes are the package, written last
};

// Directories nest at most this deep (the loader uses three levels: type,
// name, language) and a tree holds at most this many entries; both bounds
// keep a damaged tree whose offsets loop from taking the reader with it.
constexpr unsigned PE_RESOURCE_MAX_DEPTH = 8;
constexpr size_t PE_RESOURCE_MAX_ENTRIES = 65536;

// Reads the resource tree of `image` (whose bytes are `data`, `size`).
// An image without resources gives an empty tree. ERR_BAD_DATA when a
// directory, name or data record lies outside the raw data of the image's
// sections, or the tree breaks the bounds above.
ResultCode ReadPeResources(const uint8_t* data, size_t size, const PeImage& image,
                           PeResourceDirectory& root);

// Makes the package the only resource of `type` and numeric `name`, in
// language `language`: any earlier resource of that type and name, in any
// language, is dropped.
void PutPayloadResource(PeResourceDirectory& root, uint32_t type, uint32_t name, uint32_t language);

// The first leaf (lowest language) of the resource of numeric `type` and
// `name`, or null.
const PeResourceEntry* FindPeResource(const PeResourceDirectory& root, uint32_t type, uint32_t name);
