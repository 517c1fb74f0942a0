// Reading a package's listing. Everything is read backwards: a cursor starts
// at the end of the bytes and only ever moves down past what it has read,
// never below the floor of the span it is reading in.
#include "package/PackageReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "package/PackageFormat.h"
#include "platform/OutOfMemory.h"
#include "text/CodePage.h"

namespace {

class ListingWalk {
public:
    ListingWalk(const PackageData& data, uint32_t codePage, std::vector<PackageEntry>& out)
        : data_(data), block_(data.Block()), size_(static_cast<size_t>(data.Size())), codePage_(codePage),
          out_(out) {}

    bool Run() {
        size_t cursor = size_;
        std::u16string trailer;
        if (!ReadName(cursor, 0, trailer) || trailer != u"This is a file list .") return false;

        std::vector<PackageEntry> top;
        uint32_t base = 0;
        size_t listStart = 0;
        if (!ReadList(cursor, 0, top, base, listStart)) return false;
        for (PackageEntry& entry : top) {
            if (!MakeAbsolute(entry, base)) return false;
            if (entry.flags == PACKAGE_FLAG_DIRECTORY) {
                if (!ReadDirectory(entry, u"\\", 0, listStart, 1)) return false;
            } else {
                entry.path = entry.name;
                out_.push_back(entry);
            }
        }
        return true;
    }

private:
    // Copies `size` bytes at `at`: from the block when the package lies in
    // memory as one, else through its frames.
    bool Fetch(size_t at, void* out, size_t size) const {
        if (block_) {
            std::memcpy(out, block_ + at, size);
            return true;
        }
        return data_.Read(at, out, size);
    }

    bool ReadU32(size_t& cursor, size_t floor, uint32_t& value) const {
        if (cursor - floor < 4) return false;
        cursor -= 4;
        uint8_t p[4];
        if (!Fetch(cursor, p, 4)) return false;
        value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        return true;
    }

    // A length below 260, then that many bytes in the names' code page. A
    // zero byte inside the name ends it.
    bool ReadName(size_t& cursor, size_t floor, std::u16string& name) const {
        uint32_t length = 0;
        if (!ReadU32(cursor, floor, length)) return false;
        if (length >= PACKAGE_MAX_NAME_BYTES || length > cursor - floor) return false;
        cursor -= length;
        char buffer[PACKAGE_MAX_NAME_BYTES] = {};
        if (!Fetch(cursor, buffer, length)) return false;
        const size_t bytes = std::strlen(buffer);
        if (!DecodeToWide(codePage_, buffer, bytes, name)) return false;
        if (codePage_ != CODEPAGE_UTF8) return true;
        // The decoder replaces bytes that are not UTF-8; a name is sound
        // only when it encodes back to the very bytes stored.
        std::string back;
        return EncodeFromWideExact(CODEPAGE_UTF8, name.data(), name.size(), back) && back.size() == bytes &&
               std::memcmp(back.data(), buffer, bytes) == 0;
    }

    bool ReadEntry(size_t& cursor, size_t floor, PackageEntry& entry) const {
        if (!ReadName(cursor, floor, entry.name)) return false;
        if (cursor - floor < 9) return false;
        cursor -= 1;
        if (!Fetch(cursor, &entry.flags, 1)) return false;
        if (!ReadU32(cursor, floor, entry.size) || !ReadU32(cursor, floor, entry.offset)) return false;
        // The name becomes a path component on disk; flags other than a
        // file's or a directory's are never written.
        if (!IsSafeEntryName(entry.name)) return false;
        return entry.flags == PACKAGE_FLAG_FILE || entry.flags == PACKAGE_FLAG_DIRECTORY;
    }

    // The list that ends at `end`: its records, then base and count. The
    // list's bytes run from `listStart` to `end`.
    bool ReadList(size_t end, size_t floor, std::vector<PackageEntry>& entries, uint32_t& base,
                  size_t& listStart) {
        size_t cursor = end;
        uint32_t count = 0;
        if (cursor - floor < PACKAGE_LIST_FIXED_BYTES) return false;
        ReadU32(cursor, floor, count);
        ReadU32(cursor, floor, base);
        entries.clear();
        for (uint32_t i = 0; i < count; ++i) {
            PackageEntry entry;
            if (!ReadEntry(cursor, floor, entry)) return false;
            entries.push_back(entry);
        }
        listStart = cursor;
        if (HasCaseTwins(entries)) return false;
        // Lists of a sound package never share bytes, so all lists together
        // are no longer than the package. Packages whose directories share
        // spans would otherwise be walked again and again.
        listBytes_ += end - listStart;
        return listBytes_ <= size_;
    }

    // True when two names of one list differ only in case: Windows would
    // write both to one file (or a file into the directory of the other),
    // so the second would silently replace the first.
    static bool HasCaseTwins(const std::vector<PackageEntry>& entries) {
        if (entries.size() < 2) return false;
        std::vector<std::u16string> folded;
        folded.reserve(entries.size());
        for (const PackageEntry& entry : entries) {
            folded.push_back(entry.name);
            for (char16_t& c : folded.back()) c = FoldEntryCase(c);
        }
        std::sort(folded.begin(), folded.end());
        return std::adjacent_find(folded.begin(), folded.end()) != folded.end();
    }

    bool MakeAbsolute(PackageEntry& entry, uint32_t base) const {
        uint64_t offset = static_cast<uint64_t>(entry.offset) + base;
        if (offset + entry.size > size_ || offset > 0xFFFFFFFFu) return false;
        entry.offset = static_cast<uint32_t>(offset);
        return true;
    }

    // A directory whose offset is absolute. Its span must lie within
    // [regionStart, regionEnd): inside its parent's span, before the
    // parent's list. That also makes every nested span end strictly lower,
    // so no span can nest into itself.
    bool ReadDirectory(const PackageEntry& dir, const std::u16string& parentPath, size_t regionStart,
                       size_t regionEnd, unsigned depth) {
        if (depth > PACKAGE_MAX_DEPTH) return false;
        size_t spanEnd = static_cast<size_t>(dir.offset) + dir.size;
        if (dir.offset < regionStart || spanEnd > regionEnd) return false;

        std::u16string path = parentPath;
        if (path.empty() || path.back() != u'\\') path.push_back(u'\\');
        path += dir.name;

        std::vector<PackageEntry> children;
        uint32_t base = 0;
        size_t listStart = 0;
        if (!ReadList(spanEnd, dir.offset, children, base, listStart)) return false;
        if (children.empty()) {
            PackageEntry self = dir;
            self.path = path + u"\\";
            out_.push_back(self);
            return true;
        }
        for (PackageEntry& child : children) {
            if (!MakeAbsolute(child, base)) return false;
            if (child.flags & PACKAGE_FLAG_DIRECTORY) {
                if (!ReadDirectory(child, path, dir.offset, listStart, depth + 1)) return false;
            } else {
                child.path = path + u"\\" + child.name;
                out_.push_back(child);
            }
        }
        return true;
    }

    const PackageData& data_;
    const uint8_t* block_;
    size_t size_;
    uint32_t codePage_;
    std::vector<PackageEntry>& out_;
    size_t listBytes_ = 0;
};

}  // namespace

void PackageReader::Attach(const uint8_t* data, size_t size) {
    if (!data || size == 0) return;
    memory_ = MemoryPackageData(data, size);
    external_ = nullptr;
    attached_ = true;
}

void PackageReader::Attach(const PackageData& data) {
    // Offsets in a package are 32-bit.
    if (data.Size() == 0 || data.Size() > 0xFFFFFFFFu) return;
    external_ = &data;
    attached_ = true;
}

const PackageData* PackageReader::Data() const {
    if (!attached_) return nullptr;
    return external_ ? external_ : &memory_;
}

bool PackageReader::ReadListing(std::vector<PackageEntry>& entries) const {
    entries.clear();
    const PackageData* data = Data();
    if (!data) return false;
    bool ok = false;
    ZS_TRY_ALLOCATION {
        ok = ListingWalk(*data, nameCodePage_, entries).Run();
    } ZS_ON_OUT_OF_MEMORY {
        ok = false;
    }
    if (!ok) entries.clear();
    return ok;
}
