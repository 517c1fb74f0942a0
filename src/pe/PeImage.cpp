/*
 * Parses the DOS header pointer, COFF header, optional header, data directories and section table
 * of a PE32 or PE32+ image held in memory, checking each range against the buffer size before
 * reading from it. It records the file offsets that other code rewrites. PeRvaToFileOffset then
 * maps addresses through the sections parsed here, and Directory gives bounded access to the
 * directory array filled here.
 */
#include "pe/PeImage.h"

#include <cstring>

namespace {

constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kMaxDirectories = 16;

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// Entries past the count read from the header come back empty, so callers can ask for the resource
// or certificate entry without checking the count first.
PeDataDirectory PeImage::Directory(uint32_t index) const {
    return index < dataDirectoryCount ? directories[index] : PeDataDirectory{0, 0};
}

ResultCode ParsePeImage(const uint8_t* data, size_t size, PeImage& image) {
    // Resetting first means a failed parse leaves no fields behind from an earlier image.
    image = PeImage();
    if (!data || size < 0x40 || data[0] != 'M' || data[1] != 'Z') return ERR_BAD_DATA;
    // The 32-bit value at 0x3C is the offset of the "PE\0\0" signature; holding it in 64 bits
    // keeps the sums below from wrapping.
    uint64_t pe = PeRead32(data + 0x3C);
    if (pe + 4 + kFileHeaderSize > size || std::memcmp(data + pe, "PE\0\0", 4) != 0) return ERR_BAD_DATA;
    const uint8_t* fh = data + pe + 4;
    uint16_t sectionCount = PeRead16(fh + 2);
    uint16_t optionalSize = PeRead16(fh + 16);
    uint64_t opt = pe + 4 + kFileHeaderSize;
    if (opt + optionalSize > size || optionalSize < 2) return ERR_BAD_DATA;
    const uint8_t* oh = data + opt;
    uint16_t magic = PeRead16(oh);
    uint32_t countField, directories;
    // PE32+ moves the directory count from 92 to 108 and the directory array from 96 to 112,
    // because its optional header fields before them are wider.
    if (magic == kMagicPe32) {
        countField = 92;
        directories = 96;
    } else if (magic == kMagicPe32Plus) {
        countField = 108;
        directories = 112;
        image.is64 = true;
    } else {
        return ERR_BAD_DATA;
    }
    if (optionalSize < directories) return ERR_BAD_DATA;
    uint32_t count = PeRead32(oh + countField);
    // A larger count is cut to 16 rather than rejected, so only the entries kept need to fit in
    // the optional header.
    if (count > kMaxDirectories) count = kMaxDirectories;
    if (directories + 8ull * count > optionalSize) return ERR_BAD_DATA;

    image.fileHeaderOffset = static_cast<uint32_t>(pe + 4);
    image.optionalHeaderOffset = static_cast<uint32_t>(opt);
    image.checksumOffset = static_cast<uint32_t>(opt + 64);
    image.dataDirectoryOffset = static_cast<uint32_t>(opt + directories);
    image.dataDirectoryCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        image.directories[i].address = PeRead32(oh + directories + 8 * i);
        image.directories[i].size = PeRead32(oh + directories + 8 * i + 4);
    }
    image.sizeOfInitializedData = PeRead32(oh + PE_OPT_SIZE_OF_INITIALIZED_DATA);
    image.sectionAlignment = PeRead32(oh + 32);
    image.fileAlignment = PeRead32(oh + 36);
    image.sizeOfImage = PeRead32(oh + PE_OPT_SIZE_OF_IMAGE);
    image.sizeOfHeaders = PeRead32(oh + 60);
    if (!IsPowerOfTwo(image.sectionAlignment) || !IsPowerOfTwo(image.fileAlignment) ||
        image.fileAlignment > image.sectionAlignment)
        return ERR_BAD_DATA;

    // The section table starts where the file header's optional-header size says, not at the end
    // of the directories read above.
    uint64_t table = opt + optionalSize;
    uint64_t tableEnd = table + PE_SECTION_HEADER_SIZE * sectionCount;
    // Each section header is 40 bytes. For example, three sections after a table starting at 0x178
    // end at 0x1F0, which must lie inside both the buffer and SizeOfHeaders.
    if (tableEnd > size || tableEnd > image.sizeOfHeaders) return ERR_BAD_DATA;
    image.sectionTableOffset = static_cast<uint32_t>(table);
    image.sections.resize(sectionCount);
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint8_t* sh = data + table + PE_SECTION_HEADER_SIZE * i;
        PeSection& s = image.sections[i];
        std::memcpy(s.name, sh, 8);
        s.virtualSize = PeRead32(sh + 8);
        s.virtualAddress = PeRead32(sh + 12);
        s.rawSize = PeRead32(sh + 16);
        s.rawOffset = PeRead32(sh + 20);
        s.characteristics = PeRead32(sh + 36);
    }
    return RESULT_OK;
}

bool PeRvaToFileOffset(const PeImage& image, uint32_t rva, uint32_t size, uint64_t fileSize,
                       uint64_t& offset) {
    for (const PeSection& s : image.sections) {
        if (rva < s.virtualAddress) continue;
        // Bytes past the raw data are zero-filled in memory and absent
        // from the file, so only the raw part can be read here.
        uint64_t within = rva - s.virtualAddress;
        // For example, virtualSize 0x1200 with rawSize 0x1400 gives an extent of 0x1200, while a
        // virtualSize of 0 means rawSize is used.
        uint64_t extent = s.virtualSize != 0 && s.virtualSize < s.rawSize ? s.virtualSize : s.rawSize;
        if (within >= extent) continue;
        // A range that starts in this section but runs past its raw part fails outright; it is not
        // tried against later sections.
        if (within + size > extent) return false;
        uint64_t at = s.rawOffset + within;
        if (at + size > fileSize) return false;
        offset = at;
        return true;
    }
    return false;
}
