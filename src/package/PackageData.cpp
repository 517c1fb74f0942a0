/*
 * Implements Read by copying the pieces that ReadPieces gives, and the in-memory ReadPieces, which
 * checks the range and hands it over as one piece.
 */
#include "package/PackageData.h"

#include <cstring>

bool PackageData::Read(uint64_t offset, void* out, size_t size) const {
    uint8_t* at = static_cast<uint8_t*>(out);
    return ReadPieces(offset, size, [&](const uint8_t* bytes, size_t n) {
        std::memcpy(at, bytes, n);
        at += n;
        return true;
    });
}

bool MemoryPackageData::ReadPieces(uint64_t offset, uint64_t size, const Piece& piece) const {
    // offset is checked first so that size_ - offset cannot wrap. Example: with size_ 10 and
    // offset 8, size may be at most 2.
    if (offset > size_ || size > size_ - offset) return false;
    if (size == 0) return true;
    return piece(data_ + offset, static_cast<size_t>(size));
}
