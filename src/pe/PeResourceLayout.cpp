/*
 * Turns an in-memory resource tree into section bytes in three passes. The first queues every
 * directory breadth first, fixing each table's offset and collecting leaves and named entries. The
 * second places leaf data after the aligned head and lists the copies the caller must make from
 * the source image. The third writes the tables, names and data records into head. The package's
 * record is written with size zero, and SetPayloadSize patches it once the streamed package's
 * length is known.
 */
#include "pe/PeResourceLayout.h"

namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint64_t kLimit = 0xFFFFFFFFull;

uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

struct Pending {
    const PeResourceDirectory* dir;
    uint64_t offset;
};

}  // namespace

ResultCode LayOutPeResources(const PeResourceDirectory& root, uint32_t sectionRva,
                             PeResourceLayout& layout) {
    layout = PeResourceLayout();
    // Pass 1: place the tables breadth first and count leaves and name bytes.
    std::vector<Pending> tables{{&root, 0}};
    // Each table is 16 header bytes plus 8 per entry, with child tables following in queue order.
    // For a root holding one type, which holds one name, which holds one leaf, the tables sit at
    // 0, 24 and 48; end is 72, the record fills 72 to 88, and headSize is 88.
    uint64_t end = 16 + 8ull * root.entries.size();
    std::vector<const PeResourceEntry*> leaves;
    std::vector<const PeResourceEntry*> names;
    uint64_t nameBytes = 0;
    for (size_t i = 0; i < tables.size(); ++i) {
        size_t namedCount = 0;
        for (const PeResourceEntry& e : tables[i].dir->entries) namedCount += e.named ? 1 : 0;
        // The table header stores the named and numeric counts in 16 bits each, so either count
        // above 0xFFFF cannot be written.
        if (namedCount > 0xFFFF || tables[i].dir->entries.size() - namedCount > 0xFFFF) return ERR_BUFFER_TOO_SMALL;
        for (const PeResourceEntry& e : tables[i].dir->entries) {
            if (e.named) {
                names.push_back(&e);
                nameBytes += 2 + 2ull * e.name.size();
            }
            if (e.isDirectory) {
                tables.push_back({&e.directory, end});
                end += 16 + 8ull * e.directory.entries.size();
            } else {
                leaves.push_back(&e);
            }
        }
    }
    uint64_t recordsAt = end;
    uint64_t namesAt = recordsAt + 16ull * leaves.size();
    uint64_t headSize = AlignUp(namesAt + nameBytes, PE_RESOURCE_DATA_ALIGNMENT);
    // Data records hold 32-bit RVAs, so the section's start plus every byte placed so far must
    // stay at or below 0xFFFFFFFF.
    if (sectionRva + headSize > kLimit) return ERR_BUFFER_TOO_SMALL;

    // Pass 2: place the data: the stub's leaves in tree order, the package last.
    uint64_t dataEnd = headSize;
    std::vector<uint64_t> dataAt(leaves.size(), 0);
    for (size_t i = 0; i < leaves.size(); ++i) {
        // Package leaves get no place yet; below they take the final dataEnd, after every other
        // leaf.
        if (leaves[i]->payload) continue;
        dataAt[i] = dataEnd;
        dataEnd = AlignUp(dataEnd + leaves[i]->dataSize, PE_RESOURCE_DATA_ALIGNMENT);
        if (sectionRva + dataEnd > kLimit) return ERR_BUFFER_TOO_SMALL;
        // Empty leaves still get an offset but need no copy.
        if (leaves[i]->dataSize != 0)
            layout.copies.push_back({leaves[i]->dataOffset, leaves[i]->dataSize, static_cast<uint32_t>(dataAt[i])});
    }
    for (size_t i = 0; i < leaves.size(); ++i)
        if (leaves[i]->payload) dataAt[i] = dataEnd;
    layout.payloadOffset = static_cast<uint32_t>(dataEnd);

    // Pass 3: write the head.
    std::vector<uint8_t>& h = layout.head;
    h.assign(static_cast<size_t>(headSize), 0);
    uint64_t nameAt = namesAt;
    size_t leaf = 0;
    // Tables are visited in the order pass 1 appended them, so each t.offset matches the space
    // reserved for that table.
    for (const Pending& t : tables) {
        uint8_t* p = h.data() + t.offset;
        const PeResourceDirectory& d = *t.dir;
        uint16_t namedCount = 0;
        for (const PeResourceEntry& e : d.entries) namedCount += e.named ? 1 : 0;
        PeWrite32(p, d.characteristics);
        PeWrite32(p + 4, d.timeDateStamp);
        PeWrite16(p + 8, d.majorVersion);
        PeWrite16(p + 10, d.minorVersion);
        PeWrite16(p + 12, namedCount);
        PeWrite16(p + 14, static_cast<uint16_t>(d.entries.size() - namedCount));
        p += 16;
        for (const PeResourceEntry& e : d.entries) {
            if (e.named) {
                // A named entry sets the high bit and points at a length-prefixed UTF-16 string;
                // nameAt walks the names area in the same table-then-entry order in which pass 1
                // counted it.
                PeWrite32(p, kHighBit | static_cast<uint32_t>(nameAt));
                PeWrite16(h.data() + nameAt, static_cast<uint16_t>(e.name.size()));
                for (size_t c = 0; c < e.name.size(); ++c) PeWrite16(h.data() + nameAt + 2 + 2 * c, e.name[c]);
                nameAt += 2 + 2ull * e.name.size();
            } else {
                PeWrite32(p, e.id);
            }
            p += 8;
        }
    }
    // Second walk in the same order to fill each entry's target: directories
    // in the order they were queued, leaves in the order they were met.
    size_t nextTable = 1;
    for (const Pending& t : tables) {
        uint8_t* p = h.data() + t.offset + 16;
        for (const PeResourceEntry& e : t.dir->entries) {
            if (e.isDirectory) {
                PeWrite32(p + 4, kHighBit | static_cast<uint32_t>(tables[nextTable++].offset));
            } else {
                uint64_t record = recordsAt + 16ull * leaf;
                PeWrite32(p + 4, static_cast<uint32_t>(record));
                uint8_t* r = h.data() + record;
                PeWrite32(r, static_cast<uint32_t>(sectionRva + dataAt[leaf]));
                // The package's size stays zero here until SetPayloadSize writes it.
                PeWrite32(r + 4, e.payload ? 0 : e.dataSize);
                PeWrite32(r + 8, e.codePage);
                PeWrite32(r + 12, e.reserved);
                if (e.payload) {
                    layout.hasPayload = true;
                    layout.payloadRecordOffset = static_cast<uint32_t>(record);
                }
                ++leaf;
            }
            p += 8;
        }
    }
    return RESULT_OK;
}

void SetPayloadSize(PeResourceLayout& layout, uint32_t size) {
    // Does nothing when the tree has no package leaf.
    if (layout.hasPayload) PeWrite32(layout.head.data() + layout.payloadRecordOffset + 4, size);
}
