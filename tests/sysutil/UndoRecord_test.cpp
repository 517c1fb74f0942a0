// The journal's records: what is written reads back the same, and a
// journal cut or damaged anywhere reads up to its last whole record.
#include <gtest/gtest.h>

#include <vector>

#include "sysutil/UndoRecord.h"

namespace {

UndoRecord Sample(uint16_t kind, const std::u16string& path, size_t dataSize) {
    UndoRecord record;
    record.kind = kind;
    record.change = UNDO_CHANGE_REMOVE;
    record.numbers = {0x20, 0x01D9A1B2C3D4E5F6ull, 0};
    record.texts = {path, u"", u"C:\\Backup\\b1"};
    for (size_t i = 0; i < dataSize; ++i) record.data.push_back(static_cast<uint8_t>(i * 7));
    return record;
}

void ExpectSame(const UndoRecord& a, const UndoRecord& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.change, b.change);
    EXPECT_EQ(a.numbers, b.numbers);
    EXPECT_EQ(a.texts, b.texts);
    EXPECT_EQ(a.data, b.data);
}

std::vector<UndoRecord> ReadAll(const std::vector<uint8_t>& bytes) {
    std::vector<UndoRecord> out;
    size_t offset = 0;
    UndoRecord record;
    while (size_t used = DecodeUndoRecord(bytes.data(), bytes.size(), offset, record)) {
        out.push_back(record);
        offset += used;
    }
    return out;
}

TEST(UndoRecord, RecordsReadBackInOrder) {
    const std::vector<UndoRecord> written = {
        Sample(UNDO_FILE_SAVED, u"C:\\Program Files\\Acme\\\u7528\u6237.txt", 0),
        UndoRecord(),  // nothing but a kind of 0
        Sample(UNDO_REGISTRY_KEY_SAVED, u"SOFTWARE\\Acme", 70000),
    };
    std::vector<uint8_t> bytes;
    for (const UndoRecord& record : written) EncodeUndoRecord(record, bytes);
    const std::vector<UndoRecord> read = ReadAll(bytes);
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) ExpectSame(read[i], written[i]);
    EXPECT_EQ(read[1].Text(5), u"");
    EXPECT_EQ(read[1].Number(3), 0u);
}

// A power loss leaves the last record torn at any byte; a flipped bit
// anywhere in a record makes it and everything after it unreadable.
TEST(UndoRecord, ATornOrDamagedTailEndsTheJournal) {
    std::vector<uint8_t> first;
    EncodeUndoRecord(Sample(UNDO_FILE_CREATED, u"C:\\a", 3), first);
    std::vector<uint8_t> whole = first;
    EncodeUndoRecord(Sample(UNDO_FILE_CREATED, u"C:\\b", 40), whole);
    for (size_t cut = first.size(); cut < whole.size(); ++cut) {
        std::vector<uint8_t> torn(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(ReadAll(torn).size(), 1u) << cut;
    }
    for (size_t at = first.size(); at < whole.size(); ++at) {
        std::vector<uint8_t> damaged = whole;
        damaged[at] ^= 0x10;
        EXPECT_EQ(ReadAll(damaged).size(), 1u) << at;
    }
}

// Counts are checked against the bytes before anything is made of them: a
// length that promises more than is there is refused, never allocated.
TEST(UndoRecord, CountsBeyondTheBytesAreRefused) {
    std::vector<uint8_t> bytes;
    EncodeUndoRecord(Sample(UNDO_FILE_SAVED, u"C:\\a", 2), bytes);
    UndoRecord record;
    EXPECT_EQ(DecodeUndoRecord(bytes.data(), bytes.size(), bytes.size(), record), 0u);
    EXPECT_EQ(DecodeUndoRecord(bytes.data(), bytes.size(), bytes.size() + 5, record), 0u);
    EXPECT_EQ(DecodeUndoRecord(nullptr, 0, 0, record), 0u);
    std::vector<uint8_t> huge = bytes;
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;  // the record's length
    EXPECT_EQ(DecodeUndoRecord(huge.data(), huge.size(), 0, record), 0u);
}

}  // namespace
