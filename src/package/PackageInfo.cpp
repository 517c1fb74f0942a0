/*
 * Writes and reads the package information record, with integers little-endian at fixed offsets,
 * and computes the CRC-32 that guards it. Encoding fills every field and writes the CRC of bytes
 * 0-75 last. Decoding checks magic, version, size and CRC in that order, reads the fields into a
 * local copy and checks them against the storage method. Only then does it copy them to the
 * caller, so a fault leaves `info` untouched.
 */
#include "package/PackageInfo.h"

#include <cstring>

namespace {

constexpr uint8_t kMagic[4] = {'Z', 'P', 'K', 'I'};
// The CRC covers everything before its own field at the record's end: 80 - 4 = 76 bytes.
constexpr size_t kCheckedBytes = PACKAGE_INFO_SIZE - 4;
// Frames hold at least a page and at most 16 MiB, so that the reader's
// cache stays small whatever a record says.
constexpr uint32_t kMinFrameSize = 4096;
constexpr uint32_t kMaxFrameSize = 16u << 20;
constexpr uint64_t kMaxPackageSize = 0xFFFFFFFFu;

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    // Builds from the last byte down so that p[0] lands lowest: bytes 01 02 03 04 give 0x04030201.
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool KnownCodePage(uint32_t codePage) {
    return codePage == PACKAGE_NAMES_UTF8 || codePage == 1252 || codePage == 936 || codePage == 950;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is xored in only after a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void EncodePackageInfo(const PackageInfo& info, uint8_t (&out)[PACKAGE_INFO_SIZE]) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, kMagic, sizeof kMagic);
    Put16(out + 4, info.version);
    Put16(out + 6, static_cast<uint16_t>(PACKAGE_INFO_SIZE));
    Put32(out + 8, info.codePage);
    Put32(out + 12, static_cast<uint32_t>(info.storage));
    Put32(out + 16, info.frameSize);
    Put32(out + 20, info.flags);
    Put64(out + 24, info.packageSize);
    Put64(out + 32, info.storedSize);
    std::memcpy(out + 40, info.digest, SHA256_DIGEST_SIZE);
    Put32(out + 72, info.dictionaryBytes);
    Put32(out + kCheckedBytes, Crc32(out, kCheckedBytes));
}

PackageInfoFault DecodePackageInfo(const uint8_t* data, size_t size, PackageInfo& info) {
    // Eight bytes are enough to read the magic, version and size fields, so a short record of a
    // later version still reports Version rather than Size.
    if (!data || size < 8) return PackageInfoFault::Size;
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0) return PackageInfoFault::Magic;
    // A later version may be larger; this reader cannot use it anyway.
    if (Get16(data + 4) > PACKAGE_INFO_VERSION || Get16(data + 4) == 0) return PackageInfoFault::Version;
    if (size != PACKAGE_INFO_SIZE || Get16(data + 6) != PACKAGE_INFO_SIZE) return PackageInfoFault::Size;
    // The CRC is checked before any field is trusted, so a damaged record reports Check, never
    // Values.
    if (Get32(data + kCheckedBytes) != Crc32(data, kCheckedBytes)) return PackageInfoFault::Check;

    PackageInfo read;
    read.version = Get16(data + 4);
    read.codePage = Get32(data + 8);
    const uint32_t method = Get32(data + 12);
    read.frameSize = Get32(data + 16);
    read.flags = Get32(data + 20);
    read.packageSize = Get64(data + 24);
    read.storedSize = Get64(data + 32);
    std::memcpy(read.digest, data + 40, SHA256_DIGEST_SIZE);
    read.dictionaryBytes = Get32(data + 72);
    if (!KnownCodePage(read.codePage) || (read.flags & ~PACKAGE_INFO_X86_BRANCHES) != 0)
        return PackageInfoFault::Values;
    if (read.packageSize > kMaxPackageSize || read.storedSize > kMaxPackageSize)
        return PackageInfoFault::Values;
    if (method == static_cast<uint32_t>(PackageStorage::Stored)) {
        if (read.frameSize != 0 || read.storedSize != read.packageSize || read.dictionaryBytes != 0 || read.flags != 0)
            return PackageInfoFault::Values;
        read.storage = PackageStorage::Stored;
    } else if (method == static_cast<uint32_t>(PackageStorage::ZstdFrames)) {
        if (read.frameSize < kMinFrameSize || read.frameSize > kMaxFrameSize) return PackageInfoFault::Values;
        // Whole frames, fewer than the package holds, at most 16 MiB.
        if (read.dictionaryBytes % read.frameSize != 0 || read.dictionaryBytes > kMaxFrameSize ||
            (read.dictionaryBytes != 0 && read.dictionaryBytes >= read.packageSize))
            return PackageInfoFault::Values;
        // For example, 8 MiB frames with a 16 MiB dictionary (two frames) pass only for a package
        // larger than 16 MiB. A dictionary of 0 passes every test.
        read.storage = PackageStorage::ZstdFrames;
    } else {
        return PackageInfoFault::Values;
    }
    // Reached only when every check has passed; this is the one place `info` is written.
    info = read;
    return PackageInfoFault::None;
}

const char* PackageStorageName(PackageStorage storage) {
    // Any value other than ZstdFrames is named "stored".
    return storage == PackageStorage::ZstdFrames ? "zstd frames" : "stored";
}

std::string DigestHex(const uint8_t (&digest)[SHA256_DIGEST_SIZE]) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}
