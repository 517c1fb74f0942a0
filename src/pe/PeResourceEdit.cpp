/*
 * Edits a resource tree in place. PutMemoryResource finds or makes the type and name directories
 * through NumberedDirectory, then replaces the name directory's contents with a single leaf that
 * points at caller-owned bytes. RemovePeResourceType drops top-level entries by numeric id.
 */
#include "pe/PeResourceEdit.h"

#include <algorithm>

namespace {

PeResourceEntry* FindNumbered(PeResourceDirectory& directory, uint32_t id) {
    for (PeResourceEntry& entry : directory.entries)
        if (!entry.named && entry.id == id) return &entry;
    return nullptr;
}

// The numbered directory entry `id`, made when missing; numbered entries
// stay in ascending order after the named ones.
PeResourceEntry& NumberedDirectory(PeResourceDirectory& directory, uint32_t id) {
    // A matching entry that is a leaf is reset into an empty directory, and its data record is
    // discarded.
    if (PeResourceEntry* found = FindNumbered(directory, id)) {
        if (!found->isDirectory) {
            *found = PeResourceEntry();
            found->id = id;
            found->isDirectory = true;
        }
        return *found;
    }
    // Inserting before the first numeric entry with a larger id keeps ascending order; when no
    // entry is larger, `at` is end and the new entry goes last.
    auto at = std::find_if(directory.entries.begin(), directory.entries.end(),
                           [id](const PeResourceEntry& e) { return !e.named && e.id > id; });
    PeResourceEntry entry;
    entry.id = id;
    entry.isDirectory = true;
    return *directory.entries.insert(at, std::move(entry));
}

}  // namespace

uint32_t PutMemoryResource(PeResourceDirectory& root, uint32_t type, uint32_t name, uint32_t language,
                       const uint8_t* bytes, uint32_t size) {
    PeResourceEntry& typeEntry = NumberedDirectory(root, type);
    PeResourceEntry& nameEntry = NumberedDirectory(typeEntry.directory, name);
    // Only a numeric leaf lends its language; named leaves and subdirectories are passed over.
    for (const PeResourceEntry& old : nameEntry.directory.entries)
        if (!old.isDirectory && !old.named) {
            language = old.id;
            break;
        }
    PeResourceEntry leaf;
    leaf.id = language;
    leaf.memory = bytes;
    leaf.dataSize = size;
    // The clear must come after the loop above, which still reads the old entries.
    nameEntry.directory.entries.clear();
    nameEntry.directory.entries.push_back(std::move(leaf));
    return language;
}

void RemovePeResourceType(PeResourceDirectory& root, uint32_t type) {
    root.entries.erase(std::remove_if(root.entries.begin(), root.entries.end(),
                                      [type](const PeResourceEntry& e) { return !e.named && e.id == type; }),
                       root.entries.end());
}
