// The journal's record encoding: little-endian, counted, checked.
#include "sysutil/UndoRecord.h"

#include "package/PackageInfo.h"
#include "sysutil/ByteCoding.h"

namespace {

// A record larger than this is taken for damage, never allocated.
constexpr uint32_t kMaxRecordBytes = 64u * 1024u * 1024u;

}  // namespace

// Any index past the end yields a reference to one function-local static empty string, so a caller
// can ask for texts[1] of a record that holds only one text without checking the count first.
const std::u16string& UndoRecord::Text(size_t index) const {
    static const std::u16string empty;
    return index < texts.size() ? texts[index] : empty;
}

// The body goes into its own buffer first because the length and CRC-32 written ahead of it must
// cover exactly its bytes; kind sits in the low 16 bits of the first word and change in the high
// 16, so kind 6 with change 1 is written as 0x00010006.
void EncodeUndoRecord(const UndoRecord& record, std::vector<uint8_t>& out) {
    std::vector<uint8_t> body;
    PutLe32(body, static_cast<uint32_t>(record.kind) | (static_cast<uint32_t>(record.change) << 16));
    PutLe32(body, static_cast<uint32_t>(record.numbers.size()));
    for (uint64_t number : record.numbers) PutLe64(body, number);
    PutLe32(body, static_cast<uint32_t>(record.texts.size()));
    for (const std::u16string& text : record.texts) PutCountedText(body, text);
    PutCountedBytes(body, record.data.data(), record.data.size());

    PutLe32(out, static_cast<uint32_t>(body.size()));
    PutLe32(out, Crc32(body.data(), body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// Nothing is parsed until the header fits, the length is within the cap and within what remains,
// and the CRC matches; decoding goes into a local so `record` stays untouched on every failure.
size_t DecodeUndoRecord(const uint8_t* bytes, size_t size, size_t offset, UndoRecord& record) {
    if (!bytes || offset > size || size - offset < 8) return 0;
    const uint32_t length = GetLe32(bytes + offset);
    const uint32_t check = GetLe32(bytes + offset + 4);
    if (length > kMaxRecordBytes || length > size - offset - 8) return 0;
    const uint8_t* body = bytes + offset + 8;
    if (Crc32(body, length) != check) return 0;

    ByteReader reader(body, length);
    UndoRecord decoded;
    const uint32_t kindAndChange = reader.Get32();
    decoded.kind = static_cast<uint16_t>(kindAndChange);
    decoded.change = static_cast<uint16_t>(kindAndChange >> 16);
    const uint32_t numbers = reader.GetCount(8);
    for (uint32_t i = 0; i < numbers && reader.Ok(); ++i) decoded.numbers.push_back(reader.Get64());
    const uint32_t texts = reader.GetCount(4);
    for (uint32_t i = 0; i < texts && reader.Ok(); ++i) {
        std::u16string text = reader.GetText();
        if (!reader.Ok()) break;
        decoded.texts.push_back(std::move(text));
    }
    reader.GetBytes(decoded.data);
    // A body with bytes left over after the data block is rejected as well, not only one that ran
    // short.
    if (!reader.Ok() || !reader.AtEnd()) return 0;
    record = std::move(decoded);
    // Header plus body, so the caller can add this to `offset` to reach the next record.
    return 8 + static_cast<size_t>(length);
}
