/*
 * Opens a package from memory, from a private copy or from its stored form, then builds from its
 * listing two maps keyed by folded relative path: one of files and one of directories. Paths that
 * the script names are turned into such keys by cutting off the package directory, bringing
 * separators into one form and folding each character with FoldEntryCase, and the lookups and
 * marks go through those keys. Marks and extractions are flags that run parallel to the listing.
 * ExtractMarked hands the entries that are marked but not yet extracted to the reader and records
 * the ones it wrote. Until ReadListing succeeds and sets open_, every lookup and mark gives null,
 * false or nothing.
 */
#include "package/PackageContent.h"

#include <cstring>
#include <new>

#include "package/PackageFormat.h"
#include "platform/OutOfMemory.h"
#include "text/CodePage.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// '/' as '\', runs of separators as one, none at either end.
std::u16string NormalizeRelative(const std::u16string& text) {
    // Example: "/a//b\" gives "a\b". The leading '/' is dropped because out is still empty, the
    // second '/' because out already ends in '\', and the trailing '\' by the pop below.
    std::u16string out;
    for (char16_t c : text) {
        if (IsSeparator(c)) {
            if (!out.empty() && out.back() != u'\\') out.push_back(u'\\');
        } else {
            out.push_back(c);
        }
    }
    // Runs are already collapsed at this point, so at most one trailing separator can be left.
    if (!out.empty() && out.back() == u'\\') out.pop_back();
    return out;
}

// Unlike NormalizeRelative, this keeps length and positions, since each character maps to exactly
// one. An index into the folded text is therefore an index into the original, which EntriesBelow
// and MarkUse rely on.
std::u16string Fold(const std::u16string& text) {
    std::u16string out(text);
    for (char16_t& c : out) c = IsSeparator(c) ? u'\\' : FoldEntryCase(c);
    return out;
}

// The package directory without its trailing separators, folded.
std::u16string FoldedRoot(const std::u16string& directory) {
    // Trailing separators are dropped so that RelativePath and MarkUse can require a separator, or
    // the end, right after the root.
    std::u16string root = Fold(directory);
    while (!root.empty() && root.back() == u'\\') root.pop_back();
    return root;
}

}  // namespace

uint32_t PackageContent::NameCodePageOf(const PackageInfo& info) {
    // A package of the older form is read in the code page its record
    // names, whatever the system's: its names come out as they were
    // packed on every system. Without a known one, the system's.
    if (info.codePage == PACKAGE_NAMES_UTF8) return CODEPAGE_UTF8;
    // Only these three code pages are taken from the record; any other value falls back to the
    // system's.
    if (info.codePage == 1252 || info.codePage == 936 || info.codePage == 950) return info.codePage;
    return CODEPAGE_ANSI;
}

bool PackageContent::Open(const uint8_t* data, size_t size) {
    nameCodePage_ = CODEPAGE_ANSI;
    // The caller's bytes are used in place, so no copy is kept.
    copy_.reset();
    memory_ = MemoryPackageData(data, size);
    data_ = &memory_;
    return ReadListing();
}

bool PackageContent::OpenStored(const uint8_t* stored, size_t storedSize, const PackageInfo& info) {
    copy_.reset();
    nameCodePage_ = NameCodePageOf(info);
    // A package stored as it is is read in place, the same way Open reads it.
    if (info.storage == PackageStorage::Stored) {
        memory_ = MemoryPackageData(stored, storedSize);
        data_ = &memory_;
        return ReadListing();
    }
    // Cleared first, so a framed open that fails leaves no earlier source behind for ReadEntry or
    // EntryBytes.
    data_ = nullptr;
    if (!framed_.Open(stored, storedSize, info.packageSize, info.frameSize, info.dictionaryBytes,
                      (info.flags & PACKAGE_INFO_X86_BRANCHES) != 0)) {
        open_ = false;
        return false;
    }
    framed_.SetChecked(true);
    data_ = &framed_;
    return ReadListing();
}

bool PackageContent::OpenCopy(const uint8_t* data, size_t size) {
    nameCodePage_ = CODEPAGE_ANSI;
    // A large package may not fit twice into a 32-bit process: a copy that
    // cannot be made is a failure to report, not the end of the installer.
    copy_.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!copy_) {
        open_ = false;
        return false;
    }
    // Copies only when size is non-zero. An empty package then fails in ReadListing because its
    // Size() is 0.
    if (size) std::memcpy(copy_.get(), data, size);
    memory_ = MemoryPackageData(copy_.get(), size);
    data_ = &memory_;
    return ReadListing();
}

std::u16string PackageContent::Key(const std::u16string& relative) { return Fold(relative); }

std::u16string PackageContent::EntryRelative(const PackageEntry& entry) {
    return NormalizeRelative(entry.path);
}

bool PackageContent::ReadListing() {
    // open_ and the maps are cleared first, so a failure at any step below leaves the object
    // closed.
    open_ = false;
    files_.clear();
    directories_.clear();
    reader_ = PackageReader();
    if (!data_ || data_->Size() == 0) return false;
    reader_.Attach(*data_);
    reader_.SetNameCodePage(nameCodePage_);
    if (!reader_.ReadListing(listing_)) return false;
    // emplace does not overwrite, so when two entries fold to the same path, the first index in
    // listing order is kept.
    ZS_TRY_ALLOCATION {
        for (size_t i = 0; i < listing_.size(); ++i) {
            const PackageEntry& entry = listing_[i];
            const std::u16string key = Key(EntryRelative(entry));
            const bool isDirectory = (entry.flags & PACKAGE_FLAG_DIRECTORY) != 0;
            if (!isDirectory) files_.emplace(key, i);
            // Every directory the entry lies in, and an empty directory
            // itself.
            for (size_t at = key.find(u'\\'); at != std::u16string::npos; at = key.find(u'\\', at + 1))
                directories_.emplace(key.substr(0, at), i);
            if (isDirectory) directories_.emplace(key, i);
        }
        marked_.assign(listing_.size(), 0);
        extracted_.assign(listing_.size(), 0);
    } ZS_ON_OUT_OF_MEMORY {
        return false;
    }
    // Set only after both maps and the two flag vectors (sized to the listing) are built, so every
    // index the maps give is valid in marked_ and extracted_.
    open_ = true;
    return true;
}

bool PackageContent::RelativePath(const std::u16string& path, std::u16string& relative) const {
    const std::u16string root = FoldedRoot(directory_);
    // An empty package directory matches nothing, and a path shorter than the root cannot start
    // with it.
    if (root.empty() || path.size() < root.size()) return false;
    // Only the leading root.size() characters are folded here; the rest keeps its case until Key
    // folds it.
    if (Fold(path.substr(0, root.size())) != root) return false;
    // The root must be followed by a separator or the end. With root pkg, pkg2\x is rejected,
    // pkg\x gives x, and pkg itself gives an empty relative path.
    if (path.size() > root.size() && !IsSeparator(path[root.size()])) return false;
    relative = NormalizeRelative(path.substr(root.size()));
    return true;
}

const PackageEntry* PackageContent::FindFile(const std::u16string& path) const {
    std::u16string relative;
    // An empty relative path is the package directory itself and is never a file.
    if (!open_ || !RelativePath(path, relative) || relative.empty()) return nullptr;
    auto found = files_.find(Key(relative));
    return found == files_.end() ? nullptr : &listing_[found->second];
}

bool PackageContent::FindDirectory(const std::u16string& path, std::u16string& relative) const {
    if (!open_ || !RelativePath(path, relative)) return false;
    // An empty relative path is the package root, which counts as a directory whenever the package
    // is open.
    return relative.empty() || directories_.count(Key(relative)) != 0;
}

PackageContent::SourceKind PackageContent::ClassifyFileSource(const std::u16string& source,
                                                              const PackageEntry*& file,
                                                              std::u16string& relativeDir) const {
    file = nullptr;
    relativeDir.clear();
    if (source.empty()) return SourceKind::None;
    if (source.back() == u'*' || source.back() == u'\\') {
        std::u16string directory = source;
        // Only the '*' is removed. A trailing '\' stays and is dropped later by NormalizeRelative
        // inside RelativePath.
        if (directory.back() == u'*') directory.pop_back();
        return FindDirectory(directory, relativeDir) ? SourceKind::Directory : SourceKind::None;
    }
    file = FindFile(source);
    return file ? SourceKind::File : SourceKind::None;
}

void PackageContent::EntriesBelow(const std::u16string& relative,
                                  std::vector<std::pair<const PackageEntry*, std::u16string>>& out) const {
    out.clear();
    // The prefix ends in '\', so a sibling whose name merely starts with the same text (ab beside
    // a) is not taken. For the root the prefix is empty and every entry matches.
    const std::u16string prefix = relative.empty() ? std::u16string() : Key(relative) + u"\\";
    for (const PackageEntry& entry : listing_) {
        const std::u16string entryRelative = EntryRelative(entry);
        // The comparison uses the folded key, but the cut below takes the unfolded path at the
        // same position, which works because Fold keeps lengths.
        if (Key(entryRelative).compare(0, prefix.size(), prefix) != 0) continue;
        // An empty directory that is the directory asked for holds nothing.
        if (entryRelative.size() <= prefix.size()) continue;
        std::u16string below = entryRelative.substr(prefix.size());
        // Directory entries get a trailing '\', so the caller can tell them from files by their
        // path alone.
        if (entry.flags & PACKAGE_FLAG_DIRECTORY) below.push_back(u'\\');
        out.emplace_back(&entry, below);
    }
}

void PackageContent::MarkBelow(const std::u16string& relativeDir) {
    const std::u16string key = Key(relativeDir);
    for (size_t i = 0; i < listing_.size(); ++i) {
        // An empty relativeDir means the package root, and every entry is marked.
        if (key.empty()) {
            marked_[i] = 1;
            continue;
        }
        const std::u16string entryKey = Key(EntryRelative(listing_[i]));
        // An entry is marked when its key equals the directory's key or continues it after a '\'.
        // For a\b, both a\b and a\b\c match, but a\bc does not.
        if (entryKey.compare(0, key.size(), key) == 0 &&
            (entryKey.size() == key.size() || entryKey[key.size()] == u'\\'))
            marked_[i] = 1;
    }
}

void PackageContent::MarkUse(const std::u16string& text) {
    if (!open_) return;
    const std::u16string root = FoldedRoot(directory_);
    if (root.empty()) return;
    const std::u16string folded = Fold(text);
    // Each occurrence of the root in the folded text is handled in turn. Searching from at + 1
    // also finds occurrences that overlap.
    for (size_t at = folded.find(root); at != std::u16string::npos; at = folded.find(root, at + 1)) {
        const size_t restAt = at + root.size();
        // An occurrence must be followed by a separator or the end of the text. Reading the
        // unfolded text at restAt works because Fold keeps positions.
        if (restAt < text.size() && !IsSeparator(text[restAt])) continue;
        // The longest run of leading components that names a directory of
        // the package: a program's siblings, a .reg file's neighbours.
        std::u16string directory;
        size_t start = restAt;
        while (start < text.size()) {
            while (start < text.size() && IsSeparator(text[start])) ++start;
            size_t end = start;
            while (end < text.size() && !IsSeparator(text[end])) ++end;
            if (end == start) break;
            std::u16string candidate = directory.empty() ? std::u16string() : directory + u"\\";
            candidate += text.substr(start, end - start);
            // Stops at the first component that does not extend a known directory. Example: for
            // root\bin\app.exe /q with bin a directory, bin is taken, and bin\app.exe is not a
            // directory (nor is the component before the '/'), so everything below bin is marked.
            if (directories_.count(Key(candidate)) == 0) break;
            directory = candidate;
            start = end;
        }
        // If not even the first component matched, directory is empty here and MarkBelow marks the
        // whole listing.
        MarkBelow(directory);
    }
}

bool PackageContent::MarkEntry(const std::u16string& relativePath) {
    if (!open_) return false;
    // A linear scan over the listing. Unlike FindEntry it also matches directory entries, and only
    // the first match in listing order is marked.
    const std::u16string key = Key(NormalizeRelative(relativePath));
    for (size_t i = 0; i < listing_.size(); ++i) {
        if (Key(EntryRelative(listing_[i])) == key) {
            marked_[i] = 1;
            return true;
        }
    }
    return false;
}

const PackageEntry* PackageContent::FindEntry(const std::u16string& relativePath) const {
    if (!open_) return nullptr;
    // Looks only in files_, so a path that names a directory gives null.
    auto found = files_.find(Key(NormalizeRelative(relativePath)));
    return found == files_.end() ? nullptr : &listing_[found->second];
}

bool PackageContent::ReadEntryBytes(const PackageEntry& entry, std::string& bytes) const {
    if (!data_ || (entry.flags & PACKAGE_FLAG_DIRECTORY)) return false;
    // The end of the range is computed in 64 bits before it is compared with the package size.
    if (static_cast<uint64_t>(entry.offset) + entry.size > data_->Size()) return false;
    ZS_TRY_ALLOCATION {
        bytes.clear();
        bytes.reserve(static_cast<size_t>(entry.size));
        return data_->ReadPieces(entry.offset, entry.size, [&](const uint8_t* piece, size_t count) {
            // Each piece is appended as it arrives. An allocation failure while appending goes to
            // the branch below, which gives false.
            bytes.append(reinterpret_cast<const char*>(piece), count);
            return true;
        });
    } ZS_ON_OUT_OF_MEMORY {
        return false;
    }
}

bool PackageContent::ExtractMarked() {
    if (!open_) return false;
    // pending holds the entries that are marked but not yet written, so a later call writes only
    // what was marked since the last one.
    std::vector<uint8_t> pending(listing_.size(), 0);
    bool any = false;
    for (size_t i = 0; i < listing_.size(); ++i) {
        pending[i] = marked_[i] && !extracted_[i];
        any = any || pending[i];
    }
    // When nothing is pending, the call succeeds without calling the reader.
    if (!any) return true;
    // Pending entries with an index below failed are recorded as extracted. failed starts at the
    // listing size, so if the reader leaves it unchanged, every pending entry counts as extracted.
    size_t failed = listing_.size();
    const bool ok = reader_.ExtractSelected(listing_, pending, directory_, &failed);
    for (size_t i = 0; i < listing_.size() && i < failed; ++i)
        if (pending[i]) extracted_[i] = 1;
    return ok;
}

bool PackageContent::IndexOf(const PackageEntry& entry, size_t& index) const {
    // Compares addresses to tell whether entry is an element of listing_. An entry held anywhere
    // else, including a copy, gives false.
    if (listing_.empty() || &entry < &listing_.front() || &entry > &listing_.back()) return false;
    index = static_cast<size_t>(&entry - &listing_.front());
    return true;
}

bool PackageContent::IsMarked(const PackageEntry& entry) const {
    size_t index = 0;
    return IndexOf(entry, index) && marked_[index] != 0;
}

bool PackageContent::IsExtracted(const PackageEntry& entry) const {
    size_t index = 0;
    return IndexOf(entry, index) && extracted_[index] != 0;
}

size_t PackageContent::ExtractedCount() const {
    size_t count = 0;
    // Each flag is 0 or 1, so their sum is the count.
    for (uint8_t e : extracted_) count += e;
    return count;
}
