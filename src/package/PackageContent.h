#pragma once
// The installer's package while it runs: its bytes where the system mapped
// them (never copied whole), its listing, the package directory below which
// entries are extracted, and which entries are there already.
//
// The installer writes each file of the product once. A <File> whose source
// is a file or a directory of the package writes the entries straight from
// these bytes to their targets (FindFile, FindDirectory, EntryBytes); such
// entries are never extracted. Everything else that reads the package
// directory finds its files there because the runner, before the first
// action, hands every other path the script names to MarkUse and has the
// marked entries extracted (ExtractMarked).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "package/PackageData.h"
#include "package/PackageEntry.h"
#include "package/PackageFrames.h"
#include "package/PackageInfo.h"
#include "package/PackageReader.h"

class PackageContent {
public:
    PackageContent() = default;
    PackageContent(const PackageContent&) = delete;
    PackageContent& operator=(const PackageContent&) = delete;

    // Reads the listing of the package in `data` (which must outlive this
    // object, as a module's resource does). False for a malformed package.
    bool Open(const uint8_t* data, size_t size);
    // The same from bytes that need only live for the call: they are
    // copied (for packages that do not come from the program's resource).
    bool OpenCopy(const uint8_t* data, size_t size);
    // Reads the package stored as `info` says (checked already, see
    // PackageCheck.h): as it is, or compressed in frames that are
    // decompressed as they are read. `stored` must outlive this object.
    // Names are read as NameCodePageOf(info) says; Open and OpenCopy, for
    // packages without a record, read them in the system's code page.
    bool OpenStored(const uint8_t* stored, size_t storedSize, const PackageInfo& info);
    // The directory that entries are extracted below, ending in a
    // backslash, as the script's srcroot names it.
    void SetDirectory(const std::u16string& packageDir) { directory_ = packageDir; }
    const std::u16string& Directory() const { return directory_; }

    bool IsOpen() const { return open_; }
    const std::vector<PackageEntry>& Listing() const { return listing_; }
    const PackageReader& Reader() const { return reader_; }

    // The path below the package directory that `path` names: false when
    // `path` does not start with the package directory (compared without
    // regard to case). Separators are brought into one form: '/' becomes
    // '\', runs of them become one, and none leads or trails.
    bool RelativePath(const std::u16string& path, std::u16string& relative) const;

    // The file entry that `path` names, or null.
    const PackageEntry* FindFile(const std::u16string& path) const;
    // Whether `path` names a directory of the package (one that holds
    // entries, or an empty one); `relative` receives its relative path.
    bool FindDirectory(const std::u16string& path, std::u16string& relative) const;
    // The entries below the directory of relative path `relative` (all of
    // them for an empty one), in listing order, with each one's path below
    // that directory.
    void EntriesBelow(const std::u16string& relative,
                      std::vector<std::pair<const PackageEntry*, std::u16string>>& out) const;
    // What a <File> with source `source` writes straight from the package:
    // a source ending in '\' or '*' (the '*' dropped) that names a package
    // directory gives Directory with its relative path; any other source
    // that names a file entry gives File with the entry. None otherwise:
    // such a <File> reads its source from the disk.
    enum class SourceKind { None, File, Directory };
    SourceKind ClassifyFileSource(const std::u16string& source, const PackageEntry*& file,
                                  std::u16string& relativeDir) const;

    // The first of an entry's bytes when the package lies in memory as one
    // block (stored as it is), else null: then ReadEntry hands them over.
    const uint8_t* EntryBytes(const PackageEntry& entry) const {
        const uint8_t* block = data_ ? data_->Block() : nullptr;
        return block ? block + entry.offset : nullptr;
    }
    // Hands a file entry's bytes to `piece` in order (see PackageData).
    bool ReadEntry(const PackageEntry& entry, const PackageData::Piece& piece) const {
        return data_ && data_->ReadPieces(entry.offset, entry.size, piece);
    }
    // The package's size (not what it takes stored).
    uint64_t Size() const { return data_ ? data_->Size() : 0; }

    // Marks what a path named by the script needs in the package directory:
    // each place `text` names something in it (anywhere in the text, so a
    // command line counts too), the whole directory it lies in, with every
    // directory below. The directory is the longest run of leading path
    // components that names a package directory; the package root when
    // even the first does not.
    void MarkUse(const std::u16string& text);
    // Marks the one entry at `relativePath` (the setup script).
    bool MarkEntry(const std::u16string& relativePath);
    // The file entry at `relativePath` below the package root (separators
    // and case as MarkEntry takes them), or null.
    const PackageEntry* FindEntry(const std::u16string& relativePath) const;
    // A file entry's bytes, read from the package itself (never from what
    // was extracted: the package directory's files can be changed under
    // us). False when they cannot be read or held.
    bool ReadEntryBytes(const PackageEntry& entry, std::string& bytes) const;
    // Extracts every marked entry that is not extracted yet. False at the
    // first that cannot be written; what was written before stays.
    bool ExtractMarked();
    bool IsMarked(const PackageEntry& entry) const;
    bool IsExtracted(const PackageEntry& entry) const;
    size_t ExtractedCount() const;

    // The code page the reader takes a package's names in: UTF-8 when the
    // record says so, the record's own code page (1252, 936, 950) for a
    // package of the older form, else the system's ANSI code page
    // (CODEPAGE_ANSI).
    static uint32_t NameCodePageOf(const PackageInfo& info);

private:
    bool ReadListing();
    static std::u16string Key(const std::u16string& relative);
    static std::u16string EntryRelative(const PackageEntry& entry);
    // The index of `entry` when it is an element of the listing.
    bool IndexOf(const PackageEntry& entry, size_t& index) const;
    void MarkBelow(const std::u16string& relativeDir);

    std::unique_ptr<uint8_t[]> copy_;
    MemoryPackageData memory_;
    FramedPackageData framed_;
    const PackageData* data_ = nullptr;
    bool open_ = false;
    uint32_t nameCodePage_ = 0;  // CODEPAGE_ANSI
    PackageReader reader_;
    std::vector<PackageEntry> listing_;
    std::u16string directory_;
    // Folded relative path -> index, for files; folded relative path of
    // every directory (with no trailing separator) -> first entry below it.
    std::unordered_map<std::u16string, size_t> files_;
    std::unordered_map<std::u16string, size_t> directories_;
    std::vector<uint8_t> marked_;
    std::vector<uint8_t> extracted_;
};
