#pragma once
// The headers of a Windows executable (PE32 or PE32+) as the packer needs
// them: where the section table and the fields it rewrites lie, the
// sections, and the resource and certificate directories. Parsing only
// looks at bytes in memory and never reads past them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ResultCode.h"

constexpr size_t PE_SECTION_HEADER_SIZE = 40;
constexpr uint32_t PE_DIRECTORY_RESOURCE = 2;
constexpr uint32_t PE_DIRECTORY_SECURITY = 4;

struct PeSection {
    char name[8];
    uint32_t virtualSize;
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
    uint32_t characteristics;
};

struct PeDataDirectory {
    uint32_t address;  // an RVA; for the certificate table a file offset
    uint32_t size;
};

struct PeImage {
    bool is64 = false;
    // File offsets of the parts the packer rewrites.
    uint32_t fileHeaderOffset = 0;      // the COFF header after "PE\0\0"
    uint32_t optionalHeaderOffset = 0;
    uint32_t sectionTableOffset = 0;
    uint32_t checksumOffset = 0;
    uint32_t dataDirectoryOffset = 0;
    uint32_t dataDirectoryCount = 0;    // at most 16
    uint32_t sectionAlignment = 0;
    uint32_t fileAlignment = 0;
    uint32_t sizeOfImage = 0;
    uint32_t sizeOfHeaders = 0;
    uint32_t sizeOfInitializedData = 0;
    PeDataDirectory directories[16] = {};  // the first dataDirectoryCount are real
    std::vector<PeSection> sections;    // in table order

    // The data directory entry `index`, or an empty one when the image
    // has fewer entries.
    PeDataDirectory Directory(uint32_t index) const;
    // File offset of data directory entry `index` (it must exist).
    uint32_t DirectoryOffset(uint32_t index) const { return dataDirectoryOffset + 8 * index; }
};

// Offsets inside the optional header.
constexpr uint32_t PE_OPT_SIZE_OF_INITIALIZED_DATA = 8;
constexpr uint32_t PE_OPT_SIZE_OF_IMAGE = 56;

// Reads the headers. ERR_BAD_DATA when the bytes are not a PE32 or PE32+
// image or its headers or section table run past `size` or contradict each
// other (alignments that are not powers of two, a section table outside the
// headers).
ResultCode ParsePeImage(const uint8_t* data, size_t size, PeImage& image);

// The file offset of `size` bytes at `rva`, when they lie wholly in the raw
// data of one section and inside the file of `fileSize` bytes.
bool PeRvaToFileOffset(const PeImage& image, uint32_t rva, uint32_t size, uint64_t fileSize,
                       uint64_t& offset);

// Little-endian access to bytes whose bounds the caller has checked.
inline uint16_t PeRead16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t PeRead32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void PeWrite16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PeWrite32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
