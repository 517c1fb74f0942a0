/*
 * Reads a resource tree recursively from an image, then edits and searches the resulting tree.
 * Each table, name and data record offset, relative to the resource directory, is turned into a
 * file offset through the image's sections. TreeReader carries an entry count across all recursive
 * calls plus a depth argument, and every read goes through At, which rejects ranges outside a
 * section's raw data. PutPayloadResource relies on entries being in the sorted order the header
 * describes, so a binary search finds where to insert.
 */
#include "pe/PeResourceTree.h"

#include <algorithm>

namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kDirectoryHeader = 16;
constexpr uint32_t kEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;

class TreeReader {
public:
    TreeReader(const uint8_t* data, size_t size, const PeImage& image, uint32_t rootRva)
        : data_(data), size_(size), image_(image), rootRva_(rootRva) {}

    ResultCode ReadDirectory(uint32_t offset, unsigned depth, PeResourceDirectory& dir) {
        // Depth 0 is the root, so at most eight nested levels are read.
        if (depth >= PE_RESOURCE_MAX_DEPTH) return ERR_BAD_DATA;
        const uint8_t* p = At(offset, kDirectoryHeader);
        if (!p) return ERR_BAD_DATA;
        dir.characteristics = PeRead32(p);
        dir.timeDateStamp = PeRead32(p + 4);
        dir.majorVersion = PeRead16(p + 8);
        dir.minorVersion = PeRead16(p + 10);
        uint32_t count = static_cast<uint32_t>(PeRead16(p + 12)) + PeRead16(p + 14);
        // entries_ is shared across the whole recursion, so the limit covers the whole tree rather
        // than one table; offsets that loop back to the same table soon exhaust it.
        entries_ += count;
        if (entries_ > PE_RESOURCE_MAX_ENTRIES) return ERR_BAD_DATA;
        // count is at most 131070, so count * 8 cannot overflow 32 bits.
        const uint8_t* table = At(offset + kDirectoryHeader, count * kEntrySize);
        if (!table) return ERR_BAD_DATA;
        dir.entries.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            PeResourceEntry& e = dir.entries[i];
            uint32_t nameField = PeRead32(table + i * kEntrySize);
            uint32_t dataField = PeRead32(table + i * kEntrySize + 4);
            if (nameField & kHighBit) {
                e.named = true;
                // Name and directory offsets have the high bit cleared and are relative to the
                // start of the tree.
                if (!ReadName(nameField & ~kHighBit, e.name)) return ERR_BAD_DATA;
            } else {
                e.id = nameField;
            }
            if (dataField & kHighBit) {
                e.isDirectory = true;
                // A failure deep in the tree is passed up unchanged, and ReadPeResources then
                // clears the whole tree.
                ResultCode rc = ReadDirectory(dataField & ~kHighBit, depth + 1, e.directory);
                if (rc != RESULT_OK) return rc;
            } else if (!ReadLeaf(dataField, e)) {
                return ERR_BAD_DATA;
            }
        }
        return RESULT_OK;
    }

private:
    // The bytes at `offset` from the start of the tree, when all `length`
    // of them are in the file.
    const uint8_t* At(uint64_t offset, uint64_t length) {
        uint64_t rva = rootRva_ + offset;
        // Checking the sum before narrowing keeps an offset near 4 GiB from wrapping into a
        // valid-looking RVA.
        if (rva + length > 0xFFFFFFFFull) return nullptr;
        uint64_t at = 0;
        if (!PeRvaToFileOffset(image_, static_cast<uint32_t>(rva), static_cast<uint32_t>(length), size_, at))
            return nullptr;
        return data_ + at;
    }

    bool ReadName(uint32_t offset, std::u16string& name) {
        const uint8_t* p = At(offset, 2);
        if (!p) return false;
        uint32_t length = PeRead16(p);
        // The count is in UTF-16 units of two bytes each, and the characters follow the 2-byte
        // count.
        const uint8_t* chars = At(offset + 2ull, 2ull * length);
        if (!chars) return false;
        name.resize(length);
        for (uint32_t i = 0; i < length; ++i) name[i] = static_cast<char16_t>(PeRead16(chars + 2 * i));
        return true;
    }

    bool ReadLeaf(uint32_t offset, PeResourceEntry& e) {
        const uint8_t* p = At(offset, kDataEntrySize);
        if (!p) return false;
        uint32_t rva = PeRead32(p);
        e.dataSize = PeRead32(p + 4);
        e.codePage = PeRead32(p + 8);
        e.reserved = PeRead32(p + 12);
        // A data record's RVA is absolute, not relative to the tree, and all dataSize bytes must
        // lie within one section's raw data.
        return PeRvaToFileOffset(image_, rva, e.dataSize, size_, e.dataOffset);
    }

    const uint8_t* data_;
    size_t size_;
    const PeImage& image_;
    uint32_t rootRva_;
    size_t entries_ = 0;
};

// Named entries sort before numeric ones; numeric ones by value.
bool IdBefore(const PeResourceEntry& e, uint32_t id) { return e.named || e.id < id; }

PeResourceEntry& SubDirectory(PeResourceDirectory& dir, uint32_t id) {
    // With IdBefore, lower_bound skips the named entries and stops at the first numeric entry not
    // below id; this depends on the sorted order being kept.
    auto at = std::lower_bound(dir.entries.begin(), dir.entries.end(), id, IdBefore);
    if (at == dir.entries.end() || at->named || at->id != id || !at->isDirectory) {
        // A numeric leaf with the same id is erased, and a fresh directory takes its place.
        if (at != dir.entries.end() && !at->named && at->id == id) at = dir.entries.erase(at);
        PeResourceEntry e;
        e.id = id;
        e.isDirectory = true;
        at = dir.entries.insert(at, std::move(e));
    }
    return *at;
}

const PeResourceEntry* FindId(const PeResourceDirectory& dir, uint32_t id) {
    for (const PeResourceEntry& e : dir.entries)
        if (!e.named && e.id == id) return &e;
    return nullptr;
}

}  // namespace

ResultCode ReadPeResources(const uint8_t* data, size_t size, const PeImage& image,
                           PeResourceDirectory& root) {
    root = PeResourceDirectory();
    PeDataDirectory where = image.Directory(PE_DIRECTORY_RESOURCE);
    // An RVA of zero means the image has no resources; the directory's size field is not
    // consulted.
    if (where.address == 0) return RESULT_OK;
    TreeReader reader(data, size, image, where.address);
    ResultCode rc = reader.ReadDirectory(0, 0, root);
    // Clearing on failure means the caller never gets a half-read tree.
    if (rc != RESULT_OK) root = PeResourceDirectory();
    return rc;
}

void PutPayloadResource(PeResourceDirectory& root, uint32_t type, uint32_t name, uint32_t language) {
    PeResourceEntry& typeEntry = SubDirectory(root, type);
    PeResourceEntry& nameEntry = SubDirectory(typeEntry.directory, name);
    PeResourceEntry leaf;
    leaf.id = language;
    leaf.payload = true;
    nameEntry.directory.entries.clear();
    nameEntry.directory.entries.push_back(std::move(leaf));
}

const PeResourceEntry* FindPeResource(const PeResourceDirectory& root, uint32_t type, uint32_t name) {
    const PeResourceEntry* t = FindId(root, type);
    if (!t || !t->isDirectory) return nullptr;
    const PeResourceEntry* n = FindId(t->directory, name);
    if (!n) return nullptr;
    // When the name entry is itself a leaf, in a two-level tree, it is returned directly.
    if (!n->isDirectory) return n;
    const PeResourceEntry* first = nullptr;
    for (const PeResourceEntry& e : n->directory.entries)
        if (!e.isDirectory && (!first || (!e.named && (first->named || e.id < first->id)))) first = &e;
    return first;
}
