// Little-endian numbers, UTF-16 texts and counted items, written and read
// back with every count checked.
#include "sysutil/ByteCoding.h"

// The lowest byte goes first: 0x11223344 appends 44 33 22 11.
void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutLe64(std::vector<uint8_t>& out, uint64_t value) {
    PutLe32(out, static_cast<uint32_t>(value));
    PutLe32(out, static_cast<uint32_t>(value >> 32));
}

void PutUtf16(std::vector<uint8_t>& out, const std::u16string& text) {
    for (char16_t unit : text) {
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
}

void PutCountedText(std::vector<uint8_t>& out, const std::u16string& text) {
    PutLe32(out, static_cast<uint32_t>(text.size()));
    PutUtf16(out, text);
}

void PutCountedBytes(std::vector<uint8_t>& out, const uint8_t* bytes, size_t size) {
    PutLe32(out, static_cast<uint32_t>(size));
    // An empty block appends only its zero count, so `bytes` may then be null.
    if (size != 0) out.insert(out.end(), bytes, bytes + size);
}

uint32_t GetLe32(const uint8_t* at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}

std::u16string GetUtf16(const uint8_t* at, size_t units) {
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
    return text;
}

uint32_t ByteReader::Get32() {
    const uint8_t* at = Take(4);
    return at ? GetLe32(at) : 0;
}

uint64_t ByteReader::Get64() {
    // The low half is read in its own statement so that it comes before the high half; within one
    // expression the two calls could run in either order.
    const uint64_t low = Get32();
    return low | (static_cast<uint64_t>(Get32()) << 32);
}

uint32_t ByteReader::GetCount(size_t unit) {
    const uint32_t count = Get32();
    // Dividing the bytes left by `unit` avoids the overflow a product could reach: with 10 bytes
    // left and a unit of 2, a count of 6 fails because 6 > 5.
    if (ok_ && unit != 0 && count > (size_ - offset_) / unit) ok_ = false;
    return ok_ ? count : 0;
}

const uint8_t* ByteReader::Take(size_t count) {
    if (!Need(count)) return nullptr;
    const uint8_t* at = bytes_ + offset_;
    offset_ += count;
    return at;
}

std::u16string ByteReader::GetText() {
    const uint32_t units = GetCount(2);
    // Widened before doubling so that a large count cannot wrap; after a failed GetCount the
    // reader has already failed and Take answers nullptr.
    const uint8_t* at = Take(static_cast<size_t>(units) * 2);
    return at ? GetUtf16(at, units) : std::u16string();
}

bool ByteReader::GetBytes(std::vector<uint8_t>& data) {
    const uint32_t count = GetCount(1);
    const uint8_t* at = Take(count);
    if (!at) return false;
    data.assign(at, at + count);
    return true;
}

bool ByteReader::Need(size_t count) {
    // offset_ only moves by counts checked here, so size_ - offset_ never wraps below zero.
    if (!ok_ || size_ - offset_ < count) ok_ = false;
    return ok_;
}
