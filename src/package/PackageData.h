#pragma once
// The bytes of a package as its reader sees them, wherever they lie: in
// memory as one block (a package stored as it is, mapped with the program's
// image), or stored compressed in frames (PackageFrames.h) that are
// decompressed as they are read. Readers take them piece by piece, so a
// file's bytes go to their target without the whole package ever being in
// memory.
#include <cstddef>
#include <cstdint>
#include <functional>

class PackageData {
public:
    // Receives one piece of a range; false stops the read.
    using Piece = std::function<bool(const uint8_t* bytes, size_t size)>;

    virtual ~PackageData() = default;
    virtual uint64_t Size() const = 0;
    // Hands the bytes [offset, offset + size) to `piece` in order, in one
    // or more pieces that are valid only during the call. False when the
    // range does not lie inside the package, when the bytes cannot be had
    // (a frame that does not decompress, no memory) or when `piece` says
    // stop. An empty range inside the package calls nothing and succeeds.
    virtual bool ReadPieces(uint64_t offset, uint64_t size, const Piece& piece) const = 0;
    // The whole package as one block when it lies in memory so, else null.
    virtual const uint8_t* Block() const { return nullptr; }

    // Copies [offset, offset + size) to `out`.
    bool Read(uint64_t offset, void* out, size_t size) const;
};

// A package that lies in memory as it is; the bytes must outlive it.
class MemoryPackageData : public PackageData {
public:
    MemoryPackageData() = default;
    MemoryPackageData(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
    uint64_t Size() const override { return size_; }
    bool ReadPieces(uint64_t offset, uint64_t size, const Piece& piece) const override;
    const uint8_t* Block() const override { return data_; }

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
