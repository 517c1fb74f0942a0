// Feeds arbitrary bytes to the package listing reader. Besides the
// sanitizers' findings, every listing that is read must keep its promises:
// file bytes inside the package, safe names, paths formed from the names.
//
// An input that starts with "ZPKI" is a package information record (its
// first PACKAGE_INFO_SIZE bytes, whose CRC-32 is made to fit so that the
// fuzzer gets past it) followed by the stored package it describes, read
// as the installer and zpack read it: through the frames' index and the
// decompressor when the record says so, every entry's bytes included.
// Anything else is a package stored as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "package/PackageFormat.h"
#include "package/PackageFrames.h"
#include "package/PackageInfo.h"
#include "package/PackageReader.h"
#include "text/CodePage.h"

namespace {

void CheckListing(const std::vector<PackageEntry>& entries, uint64_t size) {
    for (const PackageEntry& e : entries) {
        if (!IsSafeEntryName(e.name)) std::abort();
        if (static_cast<uint64_t>(e.offset) + e.size > size) std::abort();
        if (e.flags != PACKAGE_FLAG_FILE && e.flags != PACKAGE_FLAG_DIRECTORY) std::abort();
        bool directory = e.flags == PACKAGE_FLAG_DIRECTORY;
        if (directory != (!e.path.empty() && e.path.back() == u'\\')) std::abort();
        if (e.path.find(u"\\\\") != std::u16string::npos) std::abort();
    }
}

void ReadWithRecord(const uint8_t* data, size_t size) {
    uint8_t record[PACKAGE_INFO_SIZE];
    std::memcpy(record, data, sizeof record);
    const uint32_t crc = Crc32(record, PACKAGE_INFO_SIZE - 4);
    for (int i = 0; i < 4; ++i) record[PACKAGE_INFO_SIZE - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    PackageInfo info;
    if (DecodePackageInfo(record, sizeof record, info) != PackageInfoFault::None) return;
    const uint8_t* stored = data + PACKAGE_INFO_SIZE;
    const size_t storedSize = size - PACKAGE_INFO_SIZE;
    if (info.storage != PackageStorage::ZstdFrames) return;

    FramedPackageData framed;
    if (!framed.Open(stored, storedSize, info.packageSize, info.frameSize, info.dictionaryBytes,
                     (info.flags & PACKAGE_INFO_X86_BRANCHES) != 0))
        return;
    PackageReader reader;
    reader.Attach(framed);
    std::vector<PackageEntry> entries;
    if (!reader.ReadListing(entries)) {
        if (!entries.empty()) std::abort();
        return;
    }
    CheckListing(entries, framed.Size());
    for (const PackageEntry& e : entries) {
        uint64_t seen = 0;
        if (e.flags == PACKAGE_FLAG_DIRECTORY) continue;
        const bool read = framed.ReadPieces(e.offset, e.size, [&](const uint8_t* bytes, size_t n) {
            if (!bytes || n == 0) std::abort();
            seen += n;
            return true;
        });
        if (read && seen != e.size) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte's low bit (file data in most packages) picks a Western
    // or a Chinese system, so names are decoded through a single-byte and a
    // double-byte code page.
    SetAnsiCodePage(size > 0 && (data[0] & 1) ? 936 : 1252);

    if (size >= PACKAGE_INFO_SIZE && std::memcmp(data, "ZPKI", 4) == 0) {
        ReadWithRecord(data, size);
        return 0;
    }
    PackageReader reader;
    reader.Attach(data, size);
    std::vector<PackageEntry> entries;
    if (!reader.ReadListing(entries)) {
        if (!entries.empty()) std::abort();
        return 0;
    }
    CheckListing(entries, size);
    return 0;
}
