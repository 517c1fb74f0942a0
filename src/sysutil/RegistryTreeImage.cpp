// A key tree as counted, little-endian bytes, read back with every count
// checked against the bytes that are left.
#include "sysutil/RegistryTreeImage.h"

#include "platform/OutOfMemory.h"

namespace {

// The fewest bytes a value takes (name length, type, data length) and a
// sub-key takes (name length, value count, sub-key count).
constexpr size_t kMinValueBytes = 12;
constexpr size_t kMinKeyBytes = 12;

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
    Put32(out, static_cast<uint32_t>(text.size()));
    for (char16_t unit : text) {
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
}

void PutKey(std::vector<uint8_t>& out, const RegistryKeyImage& key) {
    Put32(out, static_cast<uint32_t>(key.values.size()));
    for (const RegistryValueImage& value : key.values) {
        PutText(out, value.name);
        Put32(out, value.type);
        Put32(out, static_cast<uint32_t>(value.data.size()));
        out.insert(out.end(), value.data.begin(), value.data.end());
    }
    Put32(out, static_cast<uint32_t>(key.subKeys.size()));
    for (const RegistryKeyImage& sub : key.subKeys) {
        PutText(out, sub.name);
        PutKey(out, sub);
    }
}

// Reads the image; any read past the end makes it fail for good.
class ImageReader {
public:
    ImageReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return offset_ == size_; }

    uint32_t Get32() {
        if (!Need(4)) return 0;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes_[offset_ + i]) << (8 * i);
        offset_ += 4;
        return value;
    }
    // A count of items of at least `unit` bytes each, never more than the
    // bytes left can hold.
    uint32_t GetCount(size_t unit) {
        const uint32_t count = Get32();
        if (ok_ && count > (size_ - offset_) / unit) ok_ = false;
        return ok_ ? count : 0;
    }
    bool GetText(std::u16string& text) {
        const uint32_t units = GetCount(2);
        if (!Need(static_cast<size_t>(units) * 2)) return false;
        text.resize(units);
        for (uint32_t u = 0; u < units; ++u)
            text[u] = static_cast<char16_t>(bytes_[offset_ + 2 * u] | (bytes_[offset_ + 2 * u + 1] << 8));
        offset_ += static_cast<size_t>(units) * 2;
        return true;
    }
    bool GetBytes(std::vector<uint8_t>& data) {
        const uint32_t count = GetCount(1);
        if (!ok_) return false;
        data.assign(bytes_ + offset_, bytes_ + offset_ + count);
        offset_ += count;
        return true;
    }
    bool GetKey(RegistryKeyImage& key, uint32_t depth) {
        if (depth > kRegistryImageMaxDepth) return ok_ = false;
        const uint32_t values = GetCount(kMinValueBytes);
        key.values.resize(values);
        for (RegistryValueImage& value : key.values) {
            if (!GetText(value.name)) return false;
            value.type = Get32();
            if (!GetBytes(value.data)) return false;
        }
        const uint32_t subKeys = GetCount(kMinKeyBytes);
        key.subKeys.resize(subKeys);
        for (RegistryKeyImage& sub : key.subKeys) {
            if (!GetText(sub.name) || !GetKey(sub, depth + 1)) return false;
        }
        return ok_;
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

void EncodeRegistryTree(const RegistryKeyImage& tree, std::vector<uint8_t>& out) {
    PutKey(out, tree);
}

bool DecodeRegistryTree(const uint8_t* bytes, size_t size, RegistryKeyImage& tree) {
    if (bytes == nullptr && size != 0) return false;
    ZS_TRY_ALLOCATION {
        static const uint8_t kNone = 0;
        ImageReader reader(bytes ? bytes : &kNone, size);
        RegistryKeyImage decoded;
        if (!reader.GetKey(decoded, 1) || !reader.AtEnd()) return false;
        decoded.name = tree.name;
        tree = std::move(decoded);
        return true;
    } ZS_ON_OUT_OF_MEMORY {
        return false;
    }
}
