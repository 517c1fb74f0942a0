// A key tree as counted, little-endian bytes, read back with every count
// checked against the bytes that are left.
#include "sysutil/RegistryTreeImage.h"

#include "platform/OutOfMemory.h"
#include "sysutil/ByteCoding.h"

namespace {

// The fewest bytes a value takes (name length, type, data length) and a
// sub-key takes (name length, value count, sub-key count).
constexpr size_t kMinValueBytes = 12;
constexpr size_t kMinKeyBytes = 12;

void PutKey(std::vector<uint8_t>& out, const RegistryKeyImage& key) {
    PutLe32(out, static_cast<uint32_t>(key.values.size()));
    for (const RegistryValueImage& value : key.values) {
        PutCountedText(out, value.name);
        PutLe32(out, value.type);
        PutCountedBytes(out, value.data.data(), value.data.size());
    }
    PutLe32(out, static_cast<uint32_t>(key.subKeys.size()));
    for (const RegistryKeyImage& sub : key.subKeys) {
        PutCountedText(out, sub.name);
        PutKey(out, sub);
    }
}

// Reads a key with everything below it; false once the reader has failed.
bool GetKey(ByteReader& reader, RegistryKeyImage& key, uint32_t depth) {
    if (depth > kRegistryImageMaxDepth) {
        reader.Fail();
        return false;
    }
    const uint32_t values = reader.GetCount(kMinValueBytes);
    key.values.resize(values);
    for (RegistryValueImage& value : key.values) {
        value.name = reader.GetText();
        value.type = reader.Get32();
        if (!reader.GetBytes(value.data)) return false;
    }
    const uint32_t subKeys = reader.GetCount(kMinKeyBytes);
    key.subKeys.resize(subKeys);
    for (RegistryKeyImage& sub : key.subKeys) {
        sub.name = reader.GetText();
        if (!reader.Ok() || !GetKey(reader, sub, depth + 1)) return false;
    }
    return reader.Ok();
}

}  // namespace

void EncodeRegistryTree(const RegistryKeyImage& tree, std::vector<uint8_t>& out) {
    PutKey(out, tree);
}

bool DecodeRegistryTree(const uint8_t* bytes, size_t size, RegistryKeyImage& tree) {
    if (bytes == nullptr && size != 0) return false;
    ZS_TRY_ALLOCATION {
        static const uint8_t kNone = 0;
        ByteReader reader(bytes ? bytes : &kNone, size);
        RegistryKeyImage decoded;
        if (!GetKey(reader, decoded, 1) || !reader.AtEnd()) return false;
        decoded.name = tree.name;
        tree = std::move(decoded);
        return true;
    } ZS_ON_OUT_OF_MEMORY {
        return false;
    }
}
