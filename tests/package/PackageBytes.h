#pragma once
// Builds package blocks by hand, byte by byte in file order, for tests that
// need packages the writer would never produce.
#include <cstdint>
#include <string>
#include <vector>

#include "package/PackageEntry.h"
#include "package/PackageReader.h"

class PackageBytes {
public:
    PackageBytes& Bytes(const std::string& bytes) {
        data_ += bytes;
        return *this;
    }
    PackageBytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) data_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    // offset, size, flags, name, name length.
    PackageBytes& Record(uint32_t offset, uint32_t size, uint8_t flags, const std::string& name) {
        U32(offset).U32(size);
        data_.push_back(static_cast<char>(flags));
        return Bytes(name).U32(static_cast<uint32_t>(name.size()));
    }
    PackageBytes& List(uint32_t base, uint32_t count) { return U32(base).U32(count); }
    PackageBytes& Trailer() { return Bytes("This is a file list .").U32(21); }

    uint32_t Size() const { return static_cast<uint32_t>(data_.size()); }
    const std::string& Str() const { return data_; }

private:
    std::string data_;
};

// Reads the listing of `bytes`; the entries are cleared on failure.
inline bool ReadPackage(const std::string& bytes, std::vector<PackageEntry>& entries) {
    PackageReader reader;
    reader.Attach(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return reader.ReadListing(entries);
}

// The smallest package with a directory: D holding a.txt = "abc", 76 bytes.
inline std::string WorkedExample() {
    return PackageBytes()
        .Bytes("abc")
        .Record(0, 3, 0x00, "a.txt")
        .List(0, 1)
        .Record(0, 29, 0x80, "D")
        .List(0, 1)
        .Trailer()
        .Str();
}
