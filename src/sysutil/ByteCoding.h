#pragma once
// ByteCoding: the little-endian, counted encoding shared by the engine's own
// formats (the journal's header and records, a saved key tree, the install
// record). Numbers are 32 or 64 bits little-endian, texts UTF-16
// little-endian, a counted text or block its 32-bit count first. Portable.
//
// Reading is done by ByteReader, which checks every count against the bytes
// that are left before anything is allocated for it: damaged bytes make the
// reader fail, never read past the end nor reserve what is not there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Appends `value` as 4 (8) bytes, the lowest first.
void PutLe32(std::vector<uint8_t>& out, uint32_t value);
void PutLe64(std::vector<uint8_t>& out, uint64_t value);

// Appends the text's UTF-16 units, two bytes each, without a count.
void PutUtf16(std::vector<uint8_t>& out, const std::u16string& text);

// Appends the number of units (32 bits), then the units.
void PutCountedText(std::vector<uint8_t>& out, const std::u16string& text);

// Appends the number of bytes (32 bits), then the bytes.
void PutCountedBytes(std::vector<uint8_t>& out, const uint8_t* bytes, size_t size);

// The 32-bit number at `at` (4 bytes the caller has checked are there).
uint32_t GetLe32(const uint8_t* at);

// The `units` UTF-16 units at `at` (2 * units bytes the caller has checked
// are there).
std::u16string GetUtf16(const uint8_t* at, size_t units);

// Reads `size` bytes from the start. The first read that would pass the end
// (or a count the bytes left cannot hold) makes the reader fail for good:
// from then on Ok() is false and every read answers 0, an empty text or
// nullptr, so a decoder may read on and check Ok() once at the end.
class ByteReader {
public:
    ByteReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool Ok() const { return ok_; }
    // Whether every byte has been read.
    bool AtEnd() const { return offset_ == size_; }
    // Makes the reader fail, for a value the bytes hold but the format
    // does not allow.
    void Fail() { ok_ = false; }

    uint32_t Get32();
    uint64_t Get64();
    // A count of items of at least `unit` bytes each: the reader fails when
    // the bytes left cannot hold that many (a `unit` of 0 is not checked).
    uint32_t GetCount(size_t unit);
    // The next `count` bytes, or nullptr when fewer are left.
    const uint8_t* Take(size_t count);
    // A counted text as PutCountedText writes it.
    std::u16string GetText();
    // A counted block as PutCountedBytes writes it; false (and `data`
    // left alone) when the reader fails.
    bool GetBytes(std::vector<uint8_t>& data);

private:
    bool Need(size_t count);

    const uint8_t* bytes_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};
