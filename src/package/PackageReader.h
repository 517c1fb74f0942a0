#pragma once
// Reads the listing of a package block and writes its entries to disk.
// The reader only points at the bytes: the caller keeps them alive while it
// reads and extracts, and frees them afterwards. Every operation answers
// success or failure only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "package/PackageData.h"
#include "package/PackageEntry.h"

class PackageReader {
public:
    PackageReader() = default;

    // Points the reader at a package. Zero data or a zero size leaves the
    // reader empty, and every later operation then fails.
    void Attach(const uint8_t* data, size_t size);
    // The same for a package read through `data` (a compressed one), which
    // must outlive the reader's use.
    void Attach(const PackageData& data);
    // What the reader reads; null when it is empty.
    const PackageData* Data() const;

    // The code page of the entry names: CODEPAGE_ANSI (the system's ANSI
    // code page, for packages without a record) unless set, CODEPAGE_UTF8
    // for packages whose record says so, or the one the record names. A
    // UTF-8 name that is not valid UTF-8 fails the listing.
    void SetNameCodePage(uint32_t codePage) { nameCodePage_ = codePage; }
    uint32_t NameCodePage() const { return nameCodePage_; }

    // Fills `entries` (emptied first) with the flattened tree: depth first,
    // each list in reading order. Fails on the first malformed item, and
    // also when an entry name is not one Windows creates as written
    // (IsSafeEntryName: a device name, a final dot or space, a reserved or
    // control character, a separator, "." or ".."), when two names of one
    // directory differ only in case (FoldEntryCase), when a file's bytes or
    // a directory's span lie outside the package (a directory's span must
    // lie inside its parent's, before the parent's list), when the flags
    // are neither a file's nor a directory's, or when directories nest
    // deeper than PACKAGE_MAX_DEPTH. On failure `entries` is left empty.
    bool ReadListing(std::vector<PackageEntry>& entries) const;

    // Writes the entries below `destinationDir`. The destination of an entry
    // is `destinationDir` immediately followed by its path (no separator is
    // added or removed). With an empty `wantedPath` every entry is written in
    // listing order; otherwise only the first entry whose path equals
    // `wantedPath` without regard to case, and no match is a failure.
    // Stops at the first directory that cannot be created or file that cannot
    // be written; what was written before stays. `failedIndex`, when given,
    // receives the index of the entry that failed.
    bool Extract(const std::vector<PackageEntry>& entries, const std::u16string& wantedPath,
                 const std::u16string& destinationDir, size_t* failedIndex = nullptr) const;

    // Writes, in listing order, the entries whose element of `selected` is
    // not zero, as Extract writes them. Stops at the first failure.
    bool ExtractSelected(const std::vector<PackageEntry>& entries, const std::vector<uint8_t>& selected,
                         const std::u16string& destinationDir, size_t* failedIndex = nullptr) const;

    // Writes one file entry's bytes to `destination`, replacing any file
    // there, through a 16384-byte stream buffer. Fails for an empty reader,
    // an empty destination, a directory entry, bytes outside the package, or
    // a file that cannot be opened or fully written.
    bool WriteEntryFile(const PackageEntry& entry, const std::u16string& destination) const;

private:
    template <typename Wanted>
    bool WriteEntries(const std::vector<PackageEntry>& entries, Wanted wanted,
                      const std::u16string& destinationDir, size_t* failedIndex) const;

    MemoryPackageData memory_;
    const PackageData* external_ = nullptr;
    bool attached_ = false;
    uint32_t nameCodePage_ = 0;  // CODEPAGE_ANSI
};
