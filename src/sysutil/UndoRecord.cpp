// The journal's record encoding: little-endian, counted, checked.
#include "sysutil/UndoRecord.h"

#include "package/PackageInfo.h"

namespace {

// A record larger than this is taken for damage, never allocated.
constexpr uint32_t kMaxRecordBytes = 64u * 1024u * 1024u;

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void Put64(std::vector<uint8_t>& out, uint64_t value) {
    Put32(out, static_cast<uint32_t>(value));
    Put32(out, static_cast<uint32_t>(value >> 32));
}

// Reads counted items from the record's body; any read past its end makes
// the reader fail for good.
class BodyReader {
public:
    BodyReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return offset_ == size_; }
    uint32_t Get32() {
        if (!Need(4)) return 0;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes_[offset_ + i]) << (8 * i);
        offset_ += 4;
        return value;
    }
    uint64_t Get64() {
        const uint64_t low = Get32();
        return low | (static_cast<uint64_t>(Get32()) << 32);
    }
    // A count of items of at least `unit` bytes each: never more than the
    // bytes left can hold.
    uint32_t GetCount(size_t unit) {
        const uint32_t count = Get32();
        if (ok_ && unit != 0 && count > (size_ - offset_) / unit) ok_ = false;
        return ok_ ? count : 0;
    }
    const uint8_t* Take(size_t count) {
        if (!Need(count)) return nullptr;
        const uint8_t* at = bytes_ + offset_;
        offset_ += count;
        return at;
    }

private:
    bool Need(size_t count) {
        if (!ok_ || size_ - offset_ < count) ok_ = false;
        return ok_;
    }
    const uint8_t* bytes_;
    size_t size_;
    size_t offset_ = 0;
    bool ok_ = true;
};

}  // namespace

const std::u16string& UndoRecord::Text(size_t index) const {
    static const std::u16string empty;
    return index < texts.size() ? texts[index] : empty;
}

void EncodeUndoRecord(const UndoRecord& record, std::vector<uint8_t>& out) {
    std::vector<uint8_t> body;
    Put32(body, static_cast<uint32_t>(record.kind) | (static_cast<uint32_t>(record.change) << 16));
    Put32(body, static_cast<uint32_t>(record.numbers.size()));
    for (uint64_t number : record.numbers) Put64(body, number);
    Put32(body, static_cast<uint32_t>(record.texts.size()));
    for (const std::u16string& text : record.texts) {
        Put32(body, static_cast<uint32_t>(text.size()));
        for (char16_t unit : text) {
            body.push_back(static_cast<uint8_t>(unit));
            body.push_back(static_cast<uint8_t>(unit >> 8));
        }
    }
    Put32(body, static_cast<uint32_t>(record.data.size()));
    body.insert(body.end(), record.data.begin(), record.data.end());

    Put32(out, static_cast<uint32_t>(body.size()));
    Put32(out, Crc32(body.data(), body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

size_t DecodeUndoRecord(const uint8_t* bytes, size_t size, size_t offset, UndoRecord& record) {
    if (!bytes || offset > size || size - offset < 8) return 0;
    BodyReader head(bytes + offset, 8);
    const uint32_t length = head.Get32();
    const uint32_t check = head.Get32();
    if (length > kMaxRecordBytes || length > size - offset - 8) return 0;
    const uint8_t* body = bytes + offset + 8;
    if (Crc32(body, length) != check) return 0;

    BodyReader reader(body, length);
    UndoRecord decoded;
    const uint32_t kindAndChange = reader.Get32();
    decoded.kind = static_cast<uint16_t>(kindAndChange);
    decoded.change = static_cast<uint16_t>(kindAndChange >> 16);
    const uint32_t numbers = reader.GetCount(8);
    for (uint32_t i = 0; i < numbers && reader.Ok(); ++i) decoded.numbers.push_back(reader.Get64());
    const uint32_t texts = reader.GetCount(4);
    for (uint32_t i = 0; i < texts && reader.Ok(); ++i) {
        const uint32_t units = reader.GetCount(2);
        const uint8_t* at = reader.Take(static_cast<size_t>(units) * 2);
        if (!at) break;
        std::u16string text(units, u'\0');
        for (uint32_t u = 0; u < units; ++u)
            text[u] = static_cast<char16_t>(at[2 * u] | (at[2 * u + 1] << 8));
        decoded.texts.push_back(std::move(text));
    }
    const uint32_t dataSize = reader.GetCount(1);
    const uint8_t* data = reader.Take(dataSize);
    if (!reader.Ok() || !reader.AtEnd()) return 0;
    if (dataSize) decoded.data.assign(data, data + dataSize);
    record = std::move(decoded);
    return 8 + static_cast<size_t>(length);
}
